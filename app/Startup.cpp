#include "app/Startup.h"
#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "app/TForm22.h"
#include "app/Windows.h"
#include "platform/os/Os.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QTimer>
#include <QLocale>
#include <exception>
#include <memory>

namespace vt::app {

int runCorvane(const QStringList& args)
{
    // Held until the process ends; the kernel drops it after a crash too.
    static std::unique_ptr<os::SingleInstance> instance;
    if (!instance)
        instance = std::make_unique<os::SingleInstance>(QStringLiteral("RunOnlyOneInstance"));
    const QString firstArg = args.size() > 1 ? args.at(1) : QString();
    if (!instance->acquired() && firstArg.isEmpty()) {
        ui::messageBox(QStringLiteral("软件已经启动，不能重复打开！"), QStringLiteral("Vantrel"), ui::Buttons::Ok);
        return 0;
    }

    try {
        ui::setApplicationTitle(QStringLiteral("Vantrel"));
        QApplication::setApplicationName(QStringLiteral("Vantrel"));
        // The program's own date and time formats; the system locale is left alone.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

        Form22 = new TForm22;
        Form22->show();
        Form22->repaint();
        Form22->LoginShown = 0;
        Form22->Timer1->start();

        createWindows();
        if (vt::ui::terminated() || !Form1)
            return 0;

        Form1->showMaximized();
        QApplication::exec();
    } catch (const std::exception& e) {
        ui::showError(QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace vt::app
