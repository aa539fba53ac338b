#pragma once
// The order list's statement run off the GUI thread: a worker of its own opens its own connection
// on the working database, reads every row into a dataset and hands it to the GUI thread, which
// takes the rows into the list query.
#include "platform/db/Dataset.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vt::orderlist {

class OrderListLoad {
public:
    // Starts at once. path: the working database; statement and params: the list's.
    OrderListLoad(const QString& path, const QString& statement, const vt::db::Params& params);
    // Stops the worker (see stop()).
    ~OrderListLoad();
    OrderListLoad(const OrderListLoad&) = delete;
    OrderListLoad& operator=(const OrderListLoad&) = delete;

    // The rows are read or the statement failed; also true once stopped.
    bool done() const { return done_; }
    // Ends the worker's statement at its next steps and waits for the worker.
    void stop();
    bool stopped() const { return stop_; }
    // After done(): the statement's failure, when it failed.
    const std::optional<vt::db::DbError>& error() const { return error_; }
    // After done(): the rows, for Dataset::takeRows.
    vt::db::Dataset& rows() { return *rows_; }

private:
    void run(QString path, QString statement, vt::db::Params params);

    vt::db::Connection connection_; // the worker's own, closed once the rows are read
    std::unique_ptr<vt::db::Dataset> rows_;
    std::optional<vt::db::DbError> error_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace vt::orderlist
