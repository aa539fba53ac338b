#pragma once
// The print marks' writer: a worker of its own with its own connection to order.dba, running the
// jobs it is given one after another in the order given. The window's thread waits for a job only
// when it must (a mark's statements, which are quick), and then goes on turning (input refused);
// the commits, which wait for the disk, run on the worker while the window goes on.
#include "platform/db/Database.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vt::printlib {

class MarkWriter {
public:
    using Job = std::function<void(vt::db::Connection&)>;

    // path: the database the jobs work on; the connection is opened by the first job (and again
    // after close()).
    explicit MarkWriter(QString path);
    // Runs the jobs still queued, commits a transaction left open and ends.
    ~MarkWriter();
    MarkWriter(const MarkWriter&) = delete;
    MarkWriter& operator=(const MarkWriter&) = delete;

    // Runs job after every job given before and waits for it; throws what it threw (a
    // DbError when the connection cannot be opened).
    void run(const Job& job);
    // Queues job without waiting; it handles its own failures.
    void post(Job job);
    // Jobs queued or running.
    bool busy() const;
    // Waits until every job given has ended, the window going on turning meanwhile.
    void drain();
    // Off the window's thread: waits at most ms for every job given to end; true when they have.
    bool idleWithin(int ms);

private:
    void loop();
    void waitFor(const std::function<bool()>& ended);

    const QString path_;
    vt::db::Connection connection_; // the worker's own
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool running_ = false; // a job runs now
    bool stop_ = false;
    std::thread thread_;
};

} // namespace vt::printlib
