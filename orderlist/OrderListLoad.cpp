#include "orderlist/OrderListLoad.h"

namespace vt::orderlist {

namespace {

struct HoldState {
    std::mutex m;
    std::condition_variable changed;
    bool held = false;
    int waiting = 0;
};

HoldState& holdState()
{
    static HoldState state;
    return state;
}

// Where a read waits while a ListReadHold lives; a release of the read itself ends the wait too.
void passHold(const std::atomic<bool>& stop)
{
    HoldState& h = holdState();
    std::unique_lock g(h.m);
    if (!h.held)
        return;
    ++h.waiting;
    h.changed.notify_all();
    h.changed.wait(g, [&] { return !h.held || stop.load(); });
    --h.waiting;
    h.changed.notify_all();
}

// A read released while it waits at the hold goes on at once.
void wakeHold()
{
    HoldState& h = holdState();
    std::lock_guard g(h.m);
    h.changed.notify_all();
}

} // namespace

ListReadHold::ListReadHold()
{
    HoldState& h = holdState();
    std::lock_guard g(h.m);
    h.held = true;
}

ListReadHold::~ListReadHold() { release(); }

int ListReadHold::waiting() const
{
    HoldState& h = holdState();
    std::lock_guard g(h.m);
    return h.waiting;
}

bool ListReadHold::held()
{
    HoldState& h = holdState();
    std::lock_guard g(h.m);
    return h.held;
}

void ListReadHold::release()
{
    HoldState& h = holdState();
    std::lock_guard g(h.m);
    h.held = false;
    h.changed.notify_all();
}

OrderListLoad::OrderListLoad(const QString& path, const QString& statement, const vt::db::Params& params,
                             std::function<void()> landed)
    : rows_(std::make_unique<vt::db::Dataset>(&connection_))
{
    thread_ = std::thread([this, path, statement, params, landed = std::move(landed)] { run(path, statement, params, landed); });
}

OrderListLoad::~OrderListLoad()
{
    release();
    if (thread_.joinable())
        thread_.join();
}

void OrderListLoad::release()
{
    {
        std::lock_guard g(lock_);
        stop_ = true;
    }
    released_.notify_all();
    wakeHold();
}

void OrderListLoad::run(QString path, QString statement, vt::db::Params params, std::function<void()> landed)
{
    try {
        QString why;
        // The connection is this thread's alone, from its opening to its closing.
        connection_.setOneThread(true);
        if (!connection_.open(path, &why))
            throw vt::db::DbError(QStringLiteral("打开订单数据库失败。"), why);
        connection_.setStopFlag(&stop_);
        // The connection is made for this one read and closed after it: a page cache that grows
        // to the size of the file allocates fresh memory for every page read, and is thrown away.
        const vt::db::DefaultPageCache cache(connection_);
        if (!stop_) {
            // One read transaction: the file is held from the first row read until the rows are
            // all in, as one statement would hold it, and let go right after.
            connection_.execNative(QStringLiteral("BEGIN"));
            vt::db::Dataset& q = *rows_;
            q.setSql(statement);
            for (const auto& p : params)
                q.setParam(p.first, p.second);
            q.open();
            passHold(stop_);
            connection_.execNative(QStringLiteral("COMMIT"));
        }
    } catch (const vt::db::DbError& e) {
        if (!stop_)
            error_ = e;
    }
    // The rows stay in memory; the file is let go at once.
    connection_.close();
    done_ = true;
    if (!stop_ && landed)
        landed();
    {
        std::unique_lock g(lock_);
        released_.wait(g, [this] { return stop_.load(); });
    }
    // Whatever rows are held now (the list's former ones, or rows nobody took) go here, not on
    // the GUI thread.
    rows_.reset();
    finished_ = true;
}

} // namespace vt::orderlist
