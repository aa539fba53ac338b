/*
 * Runs database jobs on one worker thread, strictly in the order they were queued, over a
 * connection opened on that thread. post() appends a job and wakes the worker; run() posts a
 * wrapped job and gets its end or its exception back through a shared record. waitFor() is the
 * wait behind both run() and drain(). lock_ guards the queue and the running_ and stop_ flags,
 * while wake_ signals new jobs as well as finished ones.
 */
#include "printlib/MarkWriter.h"

#include "platform/ui/RunAside.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <memory>

namespace vt::printlib {

MarkWriter::MarkWriter(QString path) : path_(std::move(path))
{
    thread_ = std::thread([this] { loop(); });
}

MarkWriter::~MarkWriter()
{
    {
        std::lock_guard g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MarkWriter::loop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock g(lock_);
            wake_.wait(g, [this] { return stop_ || !jobs_.empty(); });
            // Stopping alone does not end the loop: jobs still queued when stop_ is set run first.
            if (jobs_.empty())
                break; // stopped with nothing left to do
            job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
        }
        if (!connection_.isOpen()) {
            QString why;
            if (!connection_.open(path_, &why)) {
                // The job learns it from the connection it is given.
            }
        }
        // Runs without lock_, so other threads can post meanwhile. A connection that failed to
        // open is passed on closed: run()'s wrapper turns that into a DbError, a posted job must
        // check for itself.
        job(connection_);
        {
            std::lock_guard g(lock_);
            running_ = false;
        }
        wake_.notify_all();
    }
    // What a last job left open is kept: the marks of the last group land before the end.
    try {
        if (connection_.isOpen() && connection_.inTransaction())
            connection_.commit();
    } catch (const vt::db::DbError&) {
    }
    connection_.close();
}

void MarkWriter::post(Job job)
{
    {
        std::lock_guard g(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

bool MarkWriter::busy() const
{
    std::lock_guard g(lock_);
    return running_ || !jobs_.empty();
}

// Must not be called from inside a job: the worker would wait for a job that only it can run.
void MarkWriter::run(const Job& job)
{
    struct Outcome {
        std::mutex m;
        bool ended = false;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    const QString path = path_;
    // job can be captured by reference because run() does not return before ended is set; outcome
    // is shared because the worker still holds this closure after that.
    post([outcome, &job, path](vt::db::Connection& c) {
        try {
            if (!c.isOpen())
                throw vt::db::DbError(QStringLiteral("数据库无法打开：%1").arg(path));
            job(c);
        } catch (...) {
            std::lock_guard g(outcome->m);
            outcome->error = std::current_exception();
        }
        std::lock_guard g(outcome->m);
        outcome->ended = true;
    });
    waitFor([outcome] {
        std::lock_guard g(outcome->m);
        return outcome->ended;
    });
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

bool MarkWriter::idleWithin(int ms)
{
    std::unique_lock g(lock_);
    return wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return !running_ && jobs_.empty(); });
}

void MarkWriter::drain()
{
    waitFor([this] { return !busy(); });
}

void MarkWriter::waitFor(const std::function<bool()>& ended)
{
    const bool gui = qApp && QThread::currentThread() == qApp->thread();
    if (!gui) {
        std::unique_lock g(lock_);
        wake_.wait(g, [&] {
            // ended() may take lock_ itself, as drain()'s does through busy(), and the mutex is
            // not recursive, so it is released around the call.
            g.unlock();
            const bool e = ended();
            g.lock();
            return e;
        });
        return;
    }
    {
        // A worker that is free ends a quick job before the window would notice a wait.
        std::unique_lock g(lock_);
        wake_.wait_for(g, std::chrono::milliseconds(20), [&] {
            g.unlock();
            const bool e = ended();
            g.lock();
            return e;
        });
    }
    if (ended())
        return;
    // Longer (a commit still on the disk): the window goes on turning, input refused.
    vt::ui::runAside([&] {
        std::unique_lock g(lock_);
        wake_.wait(g, [&] {
            g.unlock();
            const bool e = ended();
            g.lock();
            return e;
        });
    });
}

} // namespace vt::printlib
