#pragma once
// The order list's statement run off the GUI thread: a worker of its own opens its own connection
// on the working database, reads every row into a dataset and waits while the GUI thread takes
// them; it then frees what it holds (the list's former rows, exchanged for the new ones) and ends.
#include "platform/db/Dataset.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vt::orderlist {

class OrderListLoad {
public:
    // Starts at once. path: the working database; statement and params: the list's. landed runs
    // on the worker once the rows are read or the statement failed (not after a release()).
    OrderListLoad(const QString& path, const QString& statement, const vt::db::Params& params,
                  std::function<void()> landed);
    // Releases the worker and waits for it.
    ~OrderListLoad();
    OrderListLoad(const OrderListLoad&) = delete;
    OrderListLoad& operator=(const OrderListLoad&) = delete;

    // The rows are read or the statement failed.
    bool done() const { return done_; }
    // After done(): the statement's failure, when it failed.
    const std::optional<vt::db::DbError>& error() const { return error_; }
    // After done() and before release(): the rows, for Dataset::swapRows.
    vt::db::Dataset& rows() { return *rows_; }
    // Ends the statement at its next steps, or lets the worker go once the rows are read: it
    // frees the rows it then holds and ends. Does not wait.
    void release();
    bool finished() const { return finished_; }

private:
    void run(QString path, QString statement, vt::db::Params params, std::function<void()> landed);

    vt::db::Connection connection_; // the worker's own, closed once the rows are read
    std::unique_ptr<vt::db::Dataset> rows_;
    std::optional<vt::db::DbError> error_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> finished_{false};
    std::mutex lock_;
    std::condition_variable released_;
    std::thread thread_;
};

// Test seam: while one lives, every read started meanwhile waits once its rows are read and
// while it still holds the file (as a long read does), until release() or the end of the hold
// (or its own release). waiting() counts the reads that wait there now.
class ListReadHold {
public:
    ListReadHold();
    ~ListReadHold();
    ListReadHold(const ListReadHold&) = delete;
    ListReadHold& operator=(const ListReadHold&) = delete;
    int waiting() const;
    void release();
    // A hold lives and holds.
    static bool held();
};

} // namespace vt::orderlist
