/*
 * Hands one piece of work at a time to a long-lived thread through a pointer and a done flag
 * guarded by mutex_. run() sets them and sleeps; loop() runs the work unlocked, keeps any
 * exception and sets done_, which wakes run() to rethrow it.
 */
#include "printlib/PageThread.h"

#include <utility>

namespace vt::printlib {

PageThread::PageThread() : thread_([this] { loop(); }) {}

PageThread::~PageThread()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PageThread::run(const std::function<void()>& work)
{
    // A second caller waits for the first's work to end, never replaces it.
    std::lock_guard one(callers_);
    std::unique_lock lock(mutex_);
    work_ = &work;
    done_ = false;
    error_ = nullptr;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_; });
    work_ = nullptr;
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

void PageThread::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Testing done_ keeps finished work from running again before run() has cleared work_.
        wake_.wait(lock, [this] { return stop_ || (work_ && !done_); });
        if (work_ && !done_) {
            // Stays valid while unlocked, since run() cannot return before done_ is set.
            const std::function<void()>& work = *work_;
            lock.unlock();
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            done_ = true;
            wake_.notify_all();
            continue;
        }
        if (stop_)
            return;
    }
}

} // namespace vt::printlib
