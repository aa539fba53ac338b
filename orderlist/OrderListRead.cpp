// The order list's reads: the statement runs off the GUI thread on a connection of its own while
// the window goes on taking input. The rows shown stay, and what the seller does meanwhile acts on
// them, until the new rows replace them; a read asked meanwhile replaces the one under way, and a
// write of the window's own connection makes it start again, so the rows shown hold that write.
#include "orderlist/OrderListSlice.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/RunAside.h"
#include "platform/ui/Session.h"

#include <QApplication>
#include <QMainWindow>
#include <optional>
#include <QPointer>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWidget>


namespace {

bool onGuiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

} // namespace

void OrderListSlice::RunOrderList(const QString& statement, bool reportErrors, std::function<void()> then)
{
    // A number typed and not yet left reaches its order before the rows are replaced.
    PostGridEdit();
    OrderListJustOpened = false;
    if (then)
        ListThen.push_back(std::move(then));
    const vt::orderlist::ListCondition& c = List->condition();
    const ListRead read{statement, c.params(), c.condition(), c.sortClause(),
                        reportErrors ? ListFailure::ReadFailed : ListFailure::Silent};
    if (ListReadableAside()) {
        StartListRead(read);
        return;
    }
    ReadWithoutWorker(read);
}

void OrderListSlice::OpenGridTable(std::function<void()> then)
{
    PostGridEdit();
    if (then)
        ListThen.push_back(std::move(then));
    if (!ListReading && OrderListJustOpened && ADOQuery1.active()) {
        OrderListJustOpened = false;
        FillGridTable();
        ListReadEnded();
        return;
    }
    if (!ListReading && ADOQuery1.sql().isEmpty()) {
        FillGridTable();
        ListReadEnded();
        return;
    }
    // A row being edited in the query is written before its rows are replaced.
    if (ADOQuery1.active() && ADOQuery1.editing())
        ADOQuery1.post();
    OrderListJustOpened = false;
    // During another read its statement is the list's: that read gives way to this one.
    ListRead read = ListReading ? AwaitedRead : ListRead{ADOQuery1.sql(), List->rowsParams(), List->shownCondition(), List->shownSort()};
    if (read.failure == ListFailure::Silent)
        read.failure = ListFailure::Plain;
    if (ListReadableAside()) {
        StartListRead(read);
        return;
    }
    // On the window's connection, inside its transaction: a failure goes to the caller.
    List->dropRead();
    ListReading = false;
    ListReadYielded = false;
    try {
        ReadListHere(read.statement, read.params);
    } catch (...) {
        SetListBusy(false);
        throw;
    }
    ShowListRows(read);
    ListReadEnded();
}

void OrderListSlice::WhenListShown(std::function<void()> then)
{
    if (!then)
        return;
    if (ListReading)
        ListThen.push_back(std::move(then));
    else
        then();
}

bool OrderListSlice::ListReadableAside() const
{
    return onGuiThread() && ListNotifier && ADOConnection2.isOpen() && !ADOConnection2.path().isEmpty()
           && !ADOConnection2.inTransaction() && !vt::ui::terminated();
}

void OrderListSlice::StartListRead(const ListRead& read)
{
    // A replaced read's failure is still shown when the read replacing it would keep silent.
    const ListFailure failure = ListReading && read.failure == ListFailure::Silent ? AwaitedRead.failure : read.failure;
    List->dropRead();
    AwaitedRead = read;
    AwaitedRead.failure = failure;
    ListReading = true;
    ListReadYielded = false;
    // While 选择/取消 writes its ticks the read waits for them to land (TickAllLanded starts it):
    // it would hold the write back and miss it.
    if (!TickRun) {
        ListReadPath = ADOConnection2.path();
        ListReadChanges = ADOConnection2.totalChanges();
        List->startRead(ListReadPath, read.statement, read.params);
    }
    // Last, once this read's state is whole: a read asked while the cursor changes replaces it.
    SetListBusy(true);
}

void OrderListSlice::ListReadLanded(int run)
{
    if (run != List->readRun() || !List->readUnderWay() || !List->readUnderWay()->done() || vt::ui::terminated())
        return;
    // A wait aside runs a handler that is not done yet, and the seller's input may wait for its
    // end: the rows shown stay until then, so that input acts on them.
    if (vt::ui::waitingAside()) {
        vt::ui::whenWaitsEnd(ListNotifier.get(), [this, run] { ListReadLanded(run); });
        return;
    }
    // A number typed and not yet left, or a row being edited, reaches its order first; that write
    // makes this read give way to a new one.
    PostGridEdit();
    if (ADOQuery1.active() && ADOQuery1.editing()) {
        try {
            ADOQuery1.post();
        } catch (const vt::db::DbError& e) {
            ADOQuery1.cancel();
            vt::ui::showError(e.message());
        }
    }
    if (run != List->readRun() || !List->readUnderWay())
        return;
    // Read before a change of the window's own connection, or on another file: read again.
    if (ADOConnection2.path() != ListReadPath || ADOConnection2.totalChanges() != ListReadChanges) {
        if (ListReadableAside())
            StartListRead(AwaitedRead);
        else
            ReadWithoutWorker(AwaitedRead);
        return;
    }
    const ListRead read = AwaitedRead;
    ListReading = false;
    if (const std::optional<vt::db::DbError> error = List->takeRead(read.params)) {
        // The grid keeps the rows it had.
        ShowListFailure(read.failure, *error);
        ListReadEnded();
        return;
    }
    ShowListRows(read);
    ListReadEnded();
}

void OrderListSlice::ListReadYield()
{
    // Called inside the write's statement: touches no connection, only lets the worker go.
    if (!onGuiThread() || !ListReading || !List->readUnderWay())
        return;
    List->dropRead(); // its landing, posted or not, is let pass
    if (ListReadYielded)
        return;
    ListReadYielded = true;
    QMetaObject::invokeMethod(ListNotifier.get(), [this] { RestartListRead(); }, Qt::QueuedConnection);
}

void OrderListSlice::RestartListRead()
{
    if (!ListReadYielded)
        return; // a newer read has started meanwhile
    ListReadYielded = false;
    if (!ListReading)
        return;
    if (ListReadableAside())
        StartListRead(AwaitedRead);
    else
        ReadWithoutWorker(AwaitedRead);
}

void OrderListSlice::ReadWithoutWorker(const ListRead& read)
{
    // Here its connection is the only one that sees its changes.
    List->dropRead();
    ListReading = false;
    ListReadYielded = false;
    try {
        ReadListHere(read.statement, read.params);
    } catch (const vt::db::DbError& e) {
        ShowListFailure(read.failure, e);
        ListReadEnded();
        return;
    }
    ShowListRows(read);
    ListReadEnded();
}

void OrderListSlice::ShowListFailure(ListFailure failure, const vt::db::DbError& e)
{
    if (failure == ListFailure::ReadFailed)
        vt::ui::showError(QStringLiteral("读取订单列表失败。") + QStringLiteral("\n（数据库信息：%1）").arg(e.message()));
    else if (failure == ListFailure::Plain)
        vt::ui::showError(e.message());
}

void OrderListSlice::ShowListRows(const ListRead& read)
{
    // The grid showed the rows when they replaced the list's.
    List->setShown(read.condition, read.sort);
}

void OrderListSlice::ListReadEnded()
{
    if (ListReading)
        return;
    SetListBusy(false);
    std::vector<std::function<void()>> steps;
    steps.swap(ListThen);
    for (const auto& step : steps) {
        try {
            step();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
        }
    }
}

void OrderListSlice::ReadListHere(const QString& statement, const vt::db::Params& params)
{
    List->readHere(statement, params);
}

void OrderListSlice::SetListBusy(bool busy)
{
    // Over every window, wherever the pointer is, until the rows and the ticks are shown.
    if (busy == ListBusyShown || (!busy && TickRun) || !qobject_cast<QApplication*>(qApp))
        return;
    ListBusyShown = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void OrderListSlice::StopOrderListLoad()
{
    List->stopReads();
    ListReading = false;
    ListReadYielded = false;
    ListThen.clear();
    SetListBusy(false);
}

void OrderListSlice::ListWaitEnded()
{
    if (--ListWaitDepth > 0)
        return;
    if (CloseAfterListRun) {
        CloseAfterListRun = false;
        QMetaObject::invokeMethod(MainWindow, [w = QPointer<QWidget>(MainWindow)] { if (w) w->close(); },
                                  Qt::QueuedConnection);
    }
}

void OrderListSlice::WaitAside(const std::function<void()>& work)
{
    ++ListWaitDepth;
    struct Ended {
        OrderListSlice* s;
        ~Ended() { s->ListWaitEnded(); }
    } ended{this};
    vt::ui::runAside(work);
}

void OrderListSlice::PrepareListReads()
{
    ListNotifier = std::make_unique<QObject>();
    ADOConnection2.setChangeHook([this] { ListReadYield(); });
    QObject::connect(List.get(), &vt::orderlist::OrderList::readLanded, ListNotifier.get(),
                     [this](int run) { ListReadLanded(run); });
}

OrderListSlice::~OrderListSlice()
{
    // The widgets may be gone already: only the hook and the workers are ended here.
    ADOConnection2.setChangeHook({});
    List->stopReads();
    if (TickRun)
        TickRun->worker->wait();
    TickRun.reset();
    SetListBusy(false);
}
