// 应用授权: the tail of a confirmed grant, on the template list of the template window.
#include "download/TForm6.h"

#include "download/DownloadSlice.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "printing/CloudPrintClient.h"
#include "printing/PrintingSlice.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"

#include <QTabBar>

namespace {

const QString kThermal = QStringLiteral("热敏");

// 1-based row of the list whose fields hold the values, or 0.
int findRow(const vt::printing::TemplateList& list, const QString& field, const QString& value,
            const QString& field2 = QString(), const QString& value2 = QString())
{
    for (int r = 1; r <= list.recordCount(); ++r)
        if (list.valueAt(r, field).toString() == value
            && (field2.isEmpty() || list.valueAt(r, field2).toString() == value2))
            return r;
    return 0;
}

// Whether the cloud-print component is there: the client's own test, its folder setting.
bool cloudPrintComponentInstalled()
{
    return !vt::printing::CloudPrintSettings::read(downloadSlice()->ProgramFolder).folder.isEmpty();
}

} // namespace

void TForm6::ConfirmTail(const QString& carrier)
{
    if (!printingSlice() || !Form2 || !Form2->MemTableEh1->active())
        return;
    vt::printing::TemplateList& list = *Form2->MemTableEh1;
    // The list stands on the carrier's thermal template; without one it stays where it was.
    if (const int r = findRow(list, QStringLiteral("gname"), carrier, QStringLiteral("group"), kThermal))
        list.moveTo(r);
    if (list.recNo() < 1)
        return;

    const int bookmark = list.recNo();
    const QString name = list.asString(QStringLiteral("name"));
    const QString variant = name + QStringLiteral("-菜鸟");
    const int variantRow = findRow(list, QStringLiteral("name"), variant);
    list.moveTo(variantRow ? variantRow : bookmark);

    bool component = false;
    if (RadioGroup4->itemIndex() != 0 && RadioGroup3->itemIndex() != 0 && cloudPrintComponentInstalled()) {
        component = true;
        list.moveTo(bookmark);
    }
    bool inserted = Form2->InsertCommonTabFirst(list.asString(QStringLiteral("name")));

    const int second = findRow(list, QStringLiteral("name"), component ? variant : name);
    list.moveTo(second ? second : bookmark);
    inserted = Form2->InsertCommonTabFirst(list.asString(QStringLiteral("name"))) || inserted;

    if (inserted) {
        Form2->Renumber();
        try {
            list.applyUpdates();
            Form2->Changed = 0;
            if (Form2->ADOQuery1.active())
                Form2->ADOQuery1.requery();
        } catch (const vt::db::DbError& e) {
            vt::ui::showMessage(QStringLiteral("模版顺序保存失败！\n") + e.message());
        }
        list.moveTo(bookmark);
        // The main window's courier tabs, sized to their rows plus 30, and their copy.
        printingSlice()->SetCourierTabs(Form2->CommonTemplates());
    }
    Form2->MoveQueryToList();
}
