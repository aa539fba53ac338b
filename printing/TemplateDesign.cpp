#include "printing/TemplateDesign.h"
#include "app/TForm1.h"
#include "printing/TemplateFiles.h"
#include "printing/TemplateList.h"
#include "platform/ui/Dialogs.h"

namespace vt::printing {

void runTemplateTask(int kind, int templatePos, int dpi)
{
    if (!Form1->TaskKeys) {
        vt::ui::showMessage(QStringLiteral("文件缺失，请重新安装程序！"));
        return;
    }
    const QByteArray order = Form1->HeadOrderIdText().toLatin1();
    Form1->TaskKeys(kind, templatePos, order.constData(), "", Form1->ADOTable1.recNo(), dpi);
}

void restoreCurrentTemplate(const TemplateList& list)
{
    if (list.recNo() < 1)
        return;
    if (vt::ui::messageBox(QStringLiteral("模板-") + list.asString(QStringLiteral("name"))
                               + QStringLiteral("将被恢复到初始状态，是否继续？"),
                           QString(), vt::ui::Buttons::YesNo, vt::ui::Icon::Question) != vt::ui::Yes)
        return;
    restoreTemplate(Form1->ProgramFolder, list.asString(QStringLiteral("id")));
}

} // namespace vt::printing
