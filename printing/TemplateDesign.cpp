/*
 * Both functions guard an action on one template: the print task is passed on only when TaskKeys
 * and TaskKeysById are both set, and the restore runs only after the user answers yes.
 */
#include "printing/TemplateDesign.h"
#include "printing/PrintingSlice.h"
#include "printing/TemplateFiles.h"
#include "printing/TemplateList.h"
#include "platform/ui/Dialogs.h"

#include <QMainWindow>

namespace vt::printing {

void runTemplateTask(int kind, const QString& templateId, const QString& templateName, int dpi)
{
    PrintingSlice* f = printingSlice();
    if (!f->TaskKeys || !f->TaskKeysById) {
        vt::ui::showMessage(QStringLiteral("文件缺失，请重新安装程序！"));
        return;
    }
    f->CallTemplateTask(kind, templateId, templateName, f->HeadOrderIdText(), QString(), f->ADOTable1.recNo(), dpi);
}

void restoreCurrentTemplate(const TemplateList& list)
{
    // recNo() is 0 for an empty list; without this check the question would name no template.
    if (list.recNo() < 1)
        return;
    if (vt::ui::messageBox(QStringLiteral("模板-") + list.asString(QStringLiteral("name"))
                               + QStringLiteral("将被恢复到初始状态，是否继续？"),
                           QString(), vt::ui::Buttons::YesNo, vt::ui::Icon::Question) != vt::ui::Yes)
        return;
    restoreTemplate(printingSlice()->ProgramFolder, list.asString(QStringLiteral("id")));
}

} // namespace vt::printing
