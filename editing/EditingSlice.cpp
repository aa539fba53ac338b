#include "editing/EditingSlice.h"

#include "orderlist/GridOrder.h"
#include "orderlist/TForm3.h"
#include "editing/OrderEdit.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListClauses.h"
#include "orderlist/OrderPageWidgets.h"
#include "orderlist/OrderTargets.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RunAside.h"
#include "platform/ui/WindowFit.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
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
    const struct { QAction* action; void (EditingSlice::*run)(); } commands[] = {
        {N11, &EditingSlice::N11Click}, {N27, &EditingSlice::N27Click},
        {MenuItem3, &EditingSlice::MenuItem3Click}, {N22, &EditingSlice::N22Click},
        {N9, &EditingSlice::N9Click}, {N40, &EditingSlice::N40Click}, {N42, &EditingSlice::N42Click},
    };
    for (const auto& c : commands)
        if (c.action)
            QObject::connect(c.action, &QAction::triggered, MainWindow, [this, run = c.run] { (this->*run)(); });
    // The order-details window, made with the main window; the list fills it and, while it
    // shows, refills it for each other row clicked (with the online state when it is asked for).
    Form7 = new TForm7(MainWindow);
    OrderDetailsWindow = Form7;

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
            if (Edit22 && FilterBarGroups[i]->isAncestorOf(Edit22)) // the search group
                at = i + 1;
        FilterBarGroups.insert(at, g);
        ArrangeFilterBar();
    }
}

void EditingSlice::SpeedButton58Click()
{
    N11Click();
}

void EditingSlice::OrderDetailsRefresh()
{
    if (!OrderDetailsWindow || !OrderDetailsWindow->isShown())
        return;
    fm7show();
    if (OrderDetailsWindow->checksOnline())
        fm7onlne();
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
        orders().setTime(vt::orderlist::timeClause(
            QStringLiteral("pay_time"), DateTimePicker1->date(), ComboBox1->currentText(),
            ComboBox2->currentText(), DateTimePicker2->date(), ComboBox3->currentText(),
            ComboBox4->currentText()));
    }
    s.timeClause = orders().condition().timeClause();
    return s;
}

vt::orderlist::ContentsSnapshot EditingSlice::TakeContentsSnapshot()
{
    vt::orderlist::ContentsSnapshot s;
    s.options = ContentsOptionsSource();
    vt::db::Dataset& goods = ADOQuery4;
    if (goods.active()) {
        const int z = goods.fieldIndex("zid"), t = goods.fieldIndex("品名"), n = goods.fieldIndex("简称");
        for (int r = 1; r <= goods.recordCount(); ++r)
            s.goods.append({goods.valueAt(r, z).toString(), goods.valueAt(r, t).toString(), goods.valueAt(r, n).toString()});
    }
    s.timeClause = orders().condition().timeClause();
    s.sortClause = orders().condition().sortClause();
    return s;
}

void EditingSlice::StatusTabReset()
{
    if (EditedRowId == 0 && TabControl2 && TabControl5
        && vt::orderlist::selectedTab(TabControl5) < 0 && vt::orderlist::selectedTab(TabControl2) > 1) {
        // Setting the index from code runs no change handler (the tabs react to clicks).
        TabControl2->setCurrentIndex(1);
        orders().setTab(vt::orderlist::statusTabClause(1));
    }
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
        RunOrderList(orders().condition().statement(), false);
    }
    if (printedNotes)
        TabControlc5();
    if (deliveryTab() < 1)
        FillGridTable();
}

EditingSlice::~EditingSlice()
{
    if (MergeRun && MergeRun->worker)
        MergeRun->worker->wait();
    if (MergeCursorShown && qobject_cast<QApplication*>(qApp))
        QApplication::restoreOverrideCursor();
}

bool EditingSlice::RefusedDuringMerge()
{
    if (!MergeRunning())
        return false;
    vt::ui::showMessage(QStringLiteral("正在合并订单，请等合并完成后再试！"));
    return true;
}

void EditingSlice::jont(std::function<void(bool)> then)
{
    if (MergeRun) {
        // Nothing starts beside the run under way: this caller's run follows it.
        MergeAgain.push_back(std::move(then));
        return;
    }
    std::vector<std::function<void(bool)>> callers;
    callers.push_back(std::move(then));
    // 订单自动合并 goes back to the user's choice once the run has taken it, or was refused.
    const auto restoreOption = [this] {
        if (MergeOnce == 0) {
            if (CheckBox47)
                CheckBox47->setChecked(false);
            MergeOnce = 1;
        }
    };
    std::unique_lock lock(RunLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        // A download's or an import's run holds the orders.
        restoreOption();
        vt::ui::showMessage(QStringLiteral("正在处理订单，请稍后再试！"));
        for (const auto& c : callers)
            if (c)
                c(false);
        return;
    }
    QString failed;
    const MergeSnapshot merge = TakeMergeSnapshot();
    restoreOption();
    StatusTabReset();
    const vt::orderlist::ContentsSnapshot contents = TakeContentsSnapshot();
    const bool gui = qobject_cast<QApplication*>(qApp) && QThread::currentThread() == qApp->thread();
    if (gui && WorkingFileFree()) {
        // Off the window's thread, on a connection of its own, in one transaction that reads
        // the rows it writes; the window takes input meanwhile.
        if (!MergeNotifier)
            MergeNotifier = std::make_unique<QObject>();
        MergeRun.emplace();
        MergeWork& run = *MergeRun;
        run.merge = merge;
        run.contents = contents;
        run.path = ADOConnection2.path();
        MergeThen = std::move(callers);
        // The worker takes the lock itself: one that a download's run took meanwhile goes first.
        lock.unlock();
        run.worker.reset(QThread::create([&run] {
            std::lock_guard held(RunLock());
            run.failed = mergeGate(run.merge) ? QStringLiteral("合并订单失败！") : QStringLiteral("生成内件信息失败！");
            try {
                vt::db::Connection c;
                QString why;
                if (!c.open(run.path, &why))
                    throw vt::db::DbError(QStringLiteral("打开订单数据库失败。"), why);
                MergeAndContentsRun(c, run.merge, run.contents, {}, {}, run.failed);
            } catch (const vt::db::DbError& e) {
                run.error = e;
            }
        }));
        QObject::connect(run.worker.get(), &QThread::finished, MergeNotifier.get(), [this] { MergeRunLanded(); });
        QApplication::setOverrideCursor(Qt::BusyCursor);
        MergeCursorShown = true;
        run.worker->start();
        return;
    }
    // Here, on the window's connection: it holds a transaction of its own, or no window runs.
    QString failure;
    try {
        MergeAndContentsRun(ADOConnection2, merge, contents, {}, {}, failed);
    } catch (const vt::db::DbError& e) {
        failure = failed + QStringLiteral("\n") + e.message();
    }
    lock.unlock();
    MergeThen = std::move(callers);
    MergeRunEnded(failure);
}

void EditingSlice::MergeRunLanded()
{
    if (!MergeRun || !MergeRun->worker->isFinished())
        return;
    // Nothing shown changes under a handler that waits aside: the run lands after it.
    if (vt::ui::waitingAside()) {
        vt::ui::whenWaitsEnd(MergeNotifier.get(), [this] { MergeRunLanded(); });
        return;
    }
    MergeRun->worker->wait();
    const QString failure = MergeRun->error ? MergeRun->failed + QStringLiteral("\n") + MergeRun->error->message() : QString();
    MergeRun.reset();
    if (MergeCursorShown) {
        MergeCursorShown = false;
        QApplication::restoreOverrideCursor();
    }
    MergeRunEnded(failure);
}

void EditingSlice::MergeRunEnded(const QString& failure)
{
    // Ticks clicked during the run act first, on the rows the seller saw when clicking: an order
    // the merge changed is refused by name.
    WriteAsideLanded();
    if (!failure.isEmpty())
        vt::ui::showMessage(failure);
    std::vector<std::function<void(bool)>> callers;
    callers.swap(MergeThen);
    const bool ok = failure.isEmpty();
    RefreshOrderList(false);
    WhenListShown([this, ok, callers] {
        for (const auto& c : callers)
            if (c)
                c(ok);
        if (!MergeRun && !MergeAgain.empty()) {
            std::vector<std::function<void(bool)>> next;
            next.swap(MergeAgain);
            jont([next](bool done) {
                for (const auto& c : next)
                    if (c)
                        c(done);
            });
        }
    });
}

void EditingSlice::N27Click()
{
    if (!odedit() || RefusedDuringMerge())
        return;
    MergeOnce = 1;
    if (CheckBox47 && !CheckBox47->isChecked()) {
        CheckBox47->setChecked(true);
        MergeOnce = 0;
    }
    NewOrdersPending = 1;
    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在处理，请稍等..."));
    jont([](bool) {
        if (Form3)
            Form3->hide();
    });
}

void EditingSlice::GoToOrder(qint64 id)
{
    vt::orderlist::OrderTargets::moveListTo(orders(), id);
}

void EditingSlice::MenuItem3Click()
{
    if (!odedit() || RefusedDuringMerge())
        return;
    // The order the seller picked, by its key: the head of the current order's merge.
    const qint64 head = orders().headOf(orders().currentId());
    if (head == 0) {
        vt::ui::showMessage(QStringLiteral("请先录入订单！"));
        return;
    }
    if (!Form10) {
        Form10 = new TForm10(MainWindow);
        Form10->FormCreate();
    }
    // The window holds the order by its key from here on; the list goes to its head row.
    EditedRowId = head;
    GoToOrder(EditedRowId);
    try {
        Form10->LoadStoredOrder(orders(), head);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

void EditingSlice::N22Click()
{
    if (RefusedDuringMerge())
        return;
    if (!Form10) {
        Form10 = new TForm10(MainWindow);
        Form10->FormCreate();
    }
    if (!Form10->DBGridEh1->isVisible() && Form10->SpeedButton12->text() == QStringLiteral("更多︾"))
        Form10->SpeedButton12Click();
    MenuItem3Click();
}

QString EditingSlice::HistoryPath() const
{
    return ADOConnection1.isOpen() ? ADOConnection1.path() : ProgramFolder + QStringLiteral("backup.dba");
}

void EditingSlice::N9Click()
{
    if (!odedit() || RefusedDuringMerge())
        return;
    if (!orders().rows().active() || orders().rows().recordCount() == 0)
        return;
    // The orders to delete are taken by their keys, with their shape, before the question: while
    // it is open a download or a merge may reopen the list or fold an order into another.
    PostGridEdit();
    const QList<qint64> chosen = chosenOrders(orders());
    if (chosen.isEmpty()) {
        vt::ui::showMessage(vt::orderlist::noCurrentOrderMessage());
        return;
    }
    vt::orderlist::OrderTargets orders;
    try {
        orders = vt::orderlist::OrderTargets::listed(ADOConnection2, *List, chosen);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    if (vt::ui::messageBox(QStringLiteral("确实要删除订单吗？"), QStringLiteral("提示信息"), vt::ui::Buttons::YesNo,
                           vt::ui::Icon::Question) != vt::ui::Yes)
        return;
    try {
        deleteOrders(ADOConnection2, orders);
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.summary());
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    try {
        OpenGridTable();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    if (CheckBox1 && CheckBox1->isChecked())
        CheckBox1->setChecked(false);
}

static void openBatchPanel(EditingSlice& f, const QString& mode, BatchField field)
{
    if (!f.odedit() || f.RefusedDuringMerge())
        return;
    // The orders are taken now, with their shape and the column the panel sets: a download or
    // merge landing while the panel is open reads the list again (after which the current row is
    // another order) or folds an order into another.
    f.PostGridEdit();
    f.BatchOrders = {};
    try {
        if (f.orders().rows().active())
            f.BatchOrders = batchTargets(f.ADOConnection2, f.orders(), field);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    if (!f.Panel63) {
        QWidget* client = f.DBGridEh1 ? f.DBGridEh1->parentWidget() : f.MainWindow;
        f.Panel63 = new QFrame(client);
        f.Panel63->setObjectName(QStringLiteral("Panel63"));
        f.Panel63->setFrameShape(QFrame::Box);
        f.Panel63->setAutoFillBackground(true);
        auto* g = new QGridLayout(f.Panel63);
        f.Label69 = new QLabel;
        f.SpeedButton72 = new QToolButton;
        f.SpeedButton72->setText(QStringLiteral("×"));
        f.Edit25 = new QLineEdit;
        f.Button6 = new QPushButton(QStringLiteral("确定"));
        f.Button7 = new QPushButton(QStringLiteral("取消"));
        g->addWidget(f.Label69, 0, 0, 1, 2);
        g->addWidget(f.SpeedButton72, 0, 2, Qt::AlignRight);
        g->addWidget(f.Edit25, 1, 0, 1, 3);
        g->addWidget(f.Button6, 2, 1);
        g->addWidget(f.Button7, 2, 2);
        QObject::connect(f.Button6, &QPushButton::clicked, f.MainWindow, [&f] { f.Button6Click(); });
        QObject::connect(f.Button7, &QPushButton::clicked, f.MainWindow, [&f] { f.Button7Click(); });
        QObject::connect(f.SpeedButton72, &QToolButton::clicked, f.MainWindow, [&f] { f.SpeedButton72Click(); });
        // Keys as in a dialog: Enter in the box confirms, Esc is 取消.
        QObject::connect(f.Edit25, &QLineEdit::returnPressed, f.MainWindow, [&f] {
            if (f.Panel63->isVisible())
                f.Button6->click();
        });
        vt::ui::pressOnEscapeInPanel(f.Panel63, f.Button7);
        f.Panel63->resize(360, 110);
        f.Panel63->hide();
    }
    f.Label69->setText(mode);
    QWidget* client = f.Panel63->parentWidget();
    f.Panel63->move(std::max(0, (client->width() - f.Panel63->width()) / 2), f.Panel63->y());
    f.Panel63->show();
    f.Panel63->raise();
    // What the seller types next is the value, not an edit of the grid's cell.
    f.Edit25->setFocus(Qt::OtherFocusReason);
    f.Edit25->selectAll();
}

void EditingSlice::N40Click()
{
    openBatchPanel(*this, QStringLiteral("将所有被选订单统一备注为："), BatchField::Remark);
}

void EditingSlice::N42Click()
{
    openBatchPanel(*this, QStringLiteral("将所有被选订单总重(公斤)统一设置为："), BatchField::Weight);
}

void EditingSlice::Button7Click()
{
    Panel63->hide();
}

void EditingSlice::SpeedButton72Click()
{
    Panel63->hide();
}

void EditingSlice::Button6Click()
{
    if (!odedit() || RefusedDuringMerge())
        return;
    Panel63->hide();
    PostGridEdit();
    const bool remark = Label69->text() == QStringLiteral("将所有被选订单统一备注为：");
    const QString text = Edit25->text();
    QVariant value = text;
    if (!remark) {
        const auto weight = vt::editing::integerOf(text);
        if (!weight) {
            Panel63->show();
            vt::ui::showMessage(QStringLiteral("总重量必须输入一个有效的纯数字！"));
            return;
        }
        value = *weight;
    }
    // An order gone, merged or changed since the panel opened stops the whole batch; the value
    // stays in the panel.
    try {
        batchSet(ADOConnection2, HistoryPath(), BatchOrders, remark ? BatchField::Remark : BatchField::Weight, value);
    } catch (const vt::orderlist::OrderRefused& e) {
        Panel63->show();
        vt::ui::showMessage(e.summary());
        return;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    BatchOrders = {};
    try {
        OpenGridTable();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

void EditingSlice::RefreshShownRow(qint64)
{
    if (!orders().rows().active())
        return;
    try {
        OpenGridTable();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

void EditingSlice::OrderEntryItemNames(const QStringList& names)
{
    if (!Form10)
        return;
    Form10->ComboBox5->clear();
    for (const QString& name : names)
        Form10->ComboBox5->addItem(name);
    Form10->ComboBox5->setCurrentIndex(Form10->ComboBox5->count() > 0 ? 0 : -1);
}
