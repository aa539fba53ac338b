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
    stop();
}

void OrderListLoad::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    done_ = true;
}

void OrderListLoad::run(QString path, QString statement, vt::db::Params params)
{
    try {
        QString why;
        if (!connection_.open(path, &why))
            throw vt::db::DbError(QStringLiteral("打开订单数据库失败。"), why);
        connection_.setStopFlag(&stop_);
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
}

} // namespace vt::orderlist
