#include "editing/EditingSlice.h"

#include "app/TForm1.h"
#include "app/TForm3.h"
#include "orderlist/OrderListClauses.h"
#include "orderlist/OrderPageWidgets.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTabBar>
#include <QToolButton>

using namespace vt::editing;

namespace {

const QString kWaiting = QStringLiteral("等待发货");

} // namespace

std::mutex& EditingSlice::RunLock()
{
    static std::mutex m;
    return m;
}

void EditingSlice::AttachMenu()
{
    if (QAction* a = form_->OrderMenuAction(QStringLiteral("N27")))
        QObject::connect(a, &QAction::triggered, form_, [this] { N27Click(); });
}

MergeSnapshot EditingSlice::TakeMergeSnapshot()
{
    MergeSnapshot s;
    s.pending = form_->NewOrdersPending == 1;
    s.autoMerge = form_->CheckBox47 && form_->CheckBox47->isChecked();
    s.mergePrinted = CheckBox49 && CheckBox49->isChecked();
    s.status = form_->ComboBox5 ? form_->ComboBox5->currentText() : QString();
    if (mergeGate(s) && s.mergePrinted && form_->DateTimePicker1 && form_->DateTimePicker2) {
        form_->TimeClause = vt::orderlist::timeClause(
            QStringLiteral("pay_time"), form_->DateTimePicker1->date(), form_->ComboBox1->currentText(),
            form_->ComboBox2->currentText(), form_->DateTimePicker2->date(), form_->ComboBox3->currentText(),
            form_->ComboBox4->currentText());
    }
    s.timeClause = form_->TimeClause;
    return s;
}

ContentsSnapshot EditingSlice::TakeContentsSnapshot()
{
    ContentsSnapshot s;
    s.options = ContentsOptionsSource ? ContentsOptionsSource()
                                      : readContentsOptions(vt::text::IniFile(form_->ProgramFolder + "vsxut.dba"));
    vt::db::Dataset& goods = form_->ADOQuery4;
    if (goods.active()) {
        const int z = goods.fieldIndex("zid"), t = goods.fieldIndex("品名"), n = goods.fieldIndex("简称");
        for (int r = 1; r <= goods.recordCount(); ++r)
            s.goods.append({goods.valueAt(r, z).toString(), goods.valueAt(r, t).toString(), goods.valueAt(r, n).toString()});
    }
    s.timeClause = form_->TimeClause;
    s.sortClause = form_->SortClause;
    return s;
}

void EditingSlice::StatusTabReset()
{
    if (EditedRowId == 0 && form_->TabControl2 && form_->TabControl5
        && vt::orderlist::selectedTab(form_->TabControl5) < 0 && vt::orderlist::selectedTab(form_->TabControl2) > 1) {
        // Setting the index from code runs no change handler (the tabs react to clicks).
        form_->TabControl2->setCurrentIndex(1);
        form_->TabClause = vt::orderlist::statusTabClause(1);
    }
    EditedRowId = 0;
}

void EditingSlice::RefreshOrderList(bool worker)
{
    const QString status = form_->ComboBox5 ? form_->ComboBox5->currentText() : QString();
    auto deliveryTab = [this] { return form_->TabControl5 ? vt::orderlist::selectedTab(form_->TabControl5) : -1; };
    if (status != kWaiting) {
        if (form_->SpeedButton22)
            form_->SpeedButton22->click();
        return;
    }
    const bool printedNotes = deliveryTab() > 0;
    if (worker || !printedNotes) {
        form_->ListHead = vt::orderlist::rowHead() + form_->TimeClause + form_->StatusClause;
        form_->FieldFilterClause.clear();
        form_->ListStatement = form_->ListHead + form_->TabClause;
        if (form_->ComboBox7)
            form_->ComboBox7->setEditText(QStringLiteral("全部"));
        form_->RunOrderList(form_->ListStatement + form_->SortClause, false);
    }
    if (printedNotes)
        form_->TabControlc5();
    if (deliveryTab() < 1)
        form_->FillGridTable();
}

bool EditingSlice::jont()
{
    // 订单自动合并 goes back to the user's choice after a single run, whatever happens.
    struct RestoreOption {
        TForm1* form;
        ~RestoreOption()
        {
            if (form->MergeOnce == 0) {
                if (form->CheckBox47)
                    form->CheckBox47->setChecked(false);
                form->MergeOnce = 1;
            }
        }
    } restore{form_};
    std::unique_lock lock(RunLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        vt::ui::showMessage(QStringLiteral("正在处理订单，请稍后再试！"));
        return false;
    }
    bool ok = true;
    QString failed;
    try {
        failed = QStringLiteral("合并订单失败！");
        MergeRecipientOrders(form_->ADOConnection2, TakeMergeSnapshot());
        StatusTabReset();
        failed = QStringLiteral("生成内件信息失败！");
        ContentsText(form_->ADOConnection2, TakeContentsSnapshot());
    } catch (const vt::db::DbError& e) {
        ok = false;
        EditedRowId = 0;
        vt::ui::showMessage(failed + QStringLiteral("\n") + e.message());
    }
    lock.unlock();
    RefreshOrderList(false);
    return ok;
}

void EditingSlice::N27Click()
{
    if (!form_->odedit())
        return;
    form_->MergeOnce = 1;
    if (form_->CheckBox47 && !form_->CheckBox47->isChecked()) {
        form_->CheckBox47->setChecked(true);
        form_->MergeOnce = 0;
    }
    form_->NewOrdersPending = 1;
    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在处理，请稍等..."));
    struct HideBusy {
        ~HideBusy()
        {
            if (Form3)
                Form3->hide();
        }
    } hideBusy;
    jont();
}
