// 保存 beside the server name: tests the server's share by writing and reading back temp.ini,
// then stores the name for the next start.
#include "app/NavigationSlice.h"
#include "orderlist/Settings.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QLineEdit>

void NavigationSlice::SpeedButton62Click()
{
    const QString name = Edit21->text();
    const QString settings = vt::orderlist::settingsPath(ProgramFolder);
    const QString failed = QStringLiteral("服务器连接设置错误,请检查服务器名称和网络设置！");
    try {
        if (name.trimmed().isEmpty()) {
            // An empty or blank name is stored as empty, without a share test and without a
            // message.
            vt::text::IniFile(settings).writeString(QStringLiteral("rname"), QStringLiteral("id"), QString());
            return;
        }
        QString readBack;
        try {
            // This inner try covers the share alone, so a failure there gives the server message;
            // trouble with the program's own settings file goes to the outer handler.
            vt::text::IniFile test(vt::orderlist::shareTestPath(ProgramFolder, name));
            test.writeString(QStringLiteral("rname"), QStringLiteral("id"), name);
            readBack = test.readString(QStringLiteral("rname"), QStringLiteral("id"), QString());
        } catch (const vt::text::IniFileError&) {
            vt::ui::showMessage(failed);
            return;
        }
        // Compared with the name as typed, not trimmed, so it must come back character for
        // character.
        if (readBack != name) {
            vt::ui::showMessage(failed);
            return;
        }
        // Reached only after the test has passed; until then the stored name is unchanged.
        vt::text::IniFile(settings).writeString(QStringLiteral("rname"), QStringLiteral("id"), name);
        vt::ui::showMessage(QStringLiteral("服务器连接设置成功，重新启动软件后生效！"));
    } catch (const vt::text::IniFileError& e) {
        vt::ui::showError(e.message());
    }
}
