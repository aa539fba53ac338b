#include "orderlist/OrderListLoad.h"

#include "platform/ui/Dialogs.h"

namespace vt::orderlist {

OrderListLoad::OrderListLoad(const QString& path, const QString& statement, const vt::db::Params& params)
    : rows_(std::make_unique<vt::db::Dataset>(&connection_))
{
    thread_ = std::thread([this, path, statement, params] { run(path, statement, params); });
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
}

void OrderListLoad::run(QString path, QString statement, vt::db::Params params)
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
            vt::db::Dataset& q = *rows_;
            q.setSql(statement);
            for (const auto& p : params)
                q.setParam(p.first, p.second);
            q.open();
        }
    } catch (const vt::db::DbError& e) {
        if (!stop_)
            error_ = e;
    }
    // The rows stay in memory; the file is let go at once.
    connection_.close();
    done_ = true;
    // Wakes the GUI thread's wait.
    vt::ui::postToGuiThread([] {});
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
