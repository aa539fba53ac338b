#include "editing/EditingSlice.h"

#include "app/TForm1.h"
#include "app/TForm3.h"
#include "editing/TForm10.h"
#include "orderlist/OrderListClauses.h"
#include "orderlist/OrderPageWidgets.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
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
    if (QAction* a = OrderMenuAction(QStringLiteral("N11")))
        QObject::connect(a, &QAction::triggered, MainWindow, [this] { N11Click(); });
    if (QAction* a = OrderMenuAction(QStringLiteral("N27")))
        QObject::connect(a, &QAction::triggered, MainWindow, [this] { N27Click(); });
    // 订单录入 joins the filter bar behind the search group.
    if (Panel1 && !SpeedButton58) {
        SpeedButton58 = new QToolButton;
        SpeedButton58->setObjectName(QStringLiteral("SpeedButton58"));
        SpeedButton58->setText(QStringLiteral("订单录入"));
        SpeedButton58->setToolTip(QStringLiteral("添加自由订单"));
        QObject::connect(SpeedButton58, &QToolButton::clicked, MainWindow, [this] { SpeedButton58Click(); });
        auto* g = new QWidget(Panel1);
        g->setObjectName(QStringLiteral("FilterOrderEntry"));
        auto* l = new QHBoxLayout(g);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(SpeedButton58);
        int at = int(FilterBarGroups.size());
        for (int i = 0; i < FilterBarGroups.size(); ++i)
            if (FilterBarGroups[i]->objectName() == QLatin1String("FilterSearch"))
                at = i + 1;
        FilterBarGroups.insert(at, g);
        ArrangeFilterBar();
    }
}

void EditingSlice::SpeedButton58Click()
{
    N11Click();
}

void EditingSlice::N11Click()
{
    if (!Form10) {
        Form10 = new TForm10(MainWindow);
        Form10->FormCreate();
    }
    Form10->OpenNewOrder();
}

void EditingSlice::CopyHistoryOrder(const vt::db::Dataset& history)
{
    if (!Form10) {
        Form10 = new TForm10(MainWindow);
        Form10->FormCreate();
    }
    if (Form10->OpenNewOrder() && history.recNo() > 0)
        Form10->CopyHistoryRow(history);
}

MergeSnapshot EditingSlice::TakeMergeSnapshot()
{
    MergeSnapshot s;
    s.pending = NewOrdersPending == 1;
    s.autoMerge = CheckBox47 && CheckBox47->isChecked();
    s.mergePrinted = CheckBox49 && CheckBox49->isChecked();
    s.status = ComboBox5 ? ComboBox5->currentText() : QString();
    if (mergeGate(s) && s.mergePrinted && DateTimePicker1 && DateTimePicker2) {
        TimeClause = vt::orderlist::timeClause(
            QStringLiteral("pay_time"), DateTimePicker1->date(), ComboBox1->currentText(),
            ComboBox2->currentText(), DateTimePicker2->date(), ComboBox3->currentText(),
            ComboBox4->currentText());
    }
    s.timeClause = TimeClause;
    return s;
}

ContentsSnapshot EditingSlice::TakeContentsSnapshot()
{
    ContentsSnapshot s;
    s.options = ContentsOptionsSource ? ContentsOptionsSource()
                                      : readContentsOptions(vt::text::IniFile(ProgramFolder + "vsxut.dba"));
    vt::db::Dataset& goods = ADOQuery4;
    if (goods.active()) {
        const int z = goods.fieldIndex("zid"), t = goods.fieldIndex("品名"), n = goods.fieldIndex("简称");
        for (int r = 1; r <= goods.recordCount(); ++r)
            s.goods.append({goods.valueAt(r, z).toString(), goods.valueAt(r, t).toString(), goods.valueAt(r, n).toString()});
    }
    s.timeClause = TimeClause;
    s.sortClause = SortClause;
    return s;
}

void EditingSlice::StatusTabReset()
{
    if (EditedRowId == 0 && TabControl2 && TabControl5
        && vt::orderlist::selectedTab(TabControl5) < 0 && vt::orderlist::selectedTab(TabControl2) > 1) {
        // Setting the index from code runs no change handler (the tabs react to clicks).
        TabControl2->setCurrentIndex(1);
        TabClause = vt::orderlist::statusTabClause(1);
    }
    EditedRowId = 0;
}

void EditingSlice::RefreshOrderList(bool worker)
{
    const QString status = ComboBox5 ? ComboBox5->currentText() : QString();
    auto deliveryTab = [this] { return TabControl5 ? vt::orderlist::selectedTab(TabControl5) : -1; };
    if (status != kWaiting) {
        if (SpeedButton22)
            SpeedButton22->click();
        return;
    }
    const bool printedNotes = deliveryTab() > 0;
    if (worker || !printedNotes) {
        ResetListState();
        RunOrderList(ListStatement + SortClause, false);
    }
    if (printedNotes)
        TabControlc5();
    if (deliveryTab() < 1)
        FillGridTable();
}

bool EditingSlice::jont()
{
    // 订单自动合并 goes back to the user's choice after a single run, whatever happens.
    struct RestoreOption {
        EditingSlice* form;
        ~RestoreOption()
        {
            if (form->MergeOnce == 0) {
                if (form->CheckBox47)
                    form->CheckBox47->setChecked(false);
                form->MergeOnce = 1;
            }
        }
    } restore{this};
    std::unique_lock lock(RunLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        vt::ui::showMessage(QStringLiteral("正在处理订单，请稍后再试！"));
        return false;
    }
    bool ok = true;
    QString failed;
    try {
        failed = QStringLiteral("合并订单失败！");
        MergeRecipientOrders(ADOConnection2, TakeMergeSnapshot());
        StatusTabReset();
        failed = QStringLiteral("生成内件信息失败！");
        ContentsText(ADOConnection2, TakeContentsSnapshot());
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
    if (!odedit())
        return;
    MergeOnce = 1;
    if (CheckBox47 && !CheckBox47->isChecked()) {
        CheckBox47->setChecked(true);
        MergeOnce = 0;
    }
    NewOrdersPending = 1;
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
