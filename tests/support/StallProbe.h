#pragma once
// The longest time the GUI thread went without turning while it was watched: a 5 ms timer's
// longest gap between two of its ticks, less the time the thread stood ready in the scheduler's
// queue meanwhile. A busy machine holds a ready thread back for seconds; that is not the
// program's doing, while work done or a wait held on the GUI thread still counts in full.
#include "tests/support/Sanitizer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace vt::test {

class StallProbe {
public:
    // Longest stall a test accepts: large work done on the GUI thread instead of a worker, or a
    // wait held there, stalls it for seconds.
    static constexpr qint64 kLimitMs = 500 * kSanitizerFactor;

    StallProbe()
    {
        clock_.start();
        lastQueued_ = queuedMs();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            const qint64 queued = queuedMs();
            // A figure below the last one is a read that failed (0): nothing is left out of this
            // gap, and the next good figure is taken against the last good one.
            worst_ = std::max(worst_, (now - last_) - queuedSince(lastQueued_, queued));
            last_ = now;
            lastQueued_ = std::max(lastQueued_, queued);
        });
        timer_.start();
    }
    qint64 worst() const { return worst_; }

    // Milliseconds the calling thread has stood ready to run but waiting for a processor (the
    // second figure of /proc/thread-self/schedstat); 0 where the kernel keeps no such figure.
    static qint64 queuedMs()
    {
        std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
        if (!f)
            return 0;
        unsigned long long ran = 0, waited = 0;
        const int read = std::fscanf(f, "%llu %llu", &ran, &waited);
        std::fclose(f);
        return read == 2 ? qint64(waited / 1000000) : 0;
    }

    // Queued time between two figures; none when the second read failed.
    static qint64 queuedSince(qint64 before, qint64 after) { return after >= before ? after - before : 0; }

    // How long f held the calling thread, less the time the thread stood queued meanwhile.
    template <typename F>
    static qint64 heldMs(F&& f)
    {
        QElapsedTimer clock;
        const qint64 queued = queuedMs();
        clock.start();
        f();
        return clock.elapsed() - queuedSince(queued, queuedMs());
    }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 lastQueued_ = 0;
    qint64 worst_ = 0;
};

} // namespace vt::test
