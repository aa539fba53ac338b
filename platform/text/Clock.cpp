/*
 * Serves all readings from one process-wide atomic that holds either a pinned moment in
 * milliseconds or a marker that the system clock runs.
 */
#include "Clock.h"

#include <atomic>
#include <limits>

namespace vt::text {

namespace {

// The smallest qint64 is the marker, so 0 (the epoch) and earlier moments can still be pinned.
constexpr qint64 kRunning = std::numeric_limits<qint64>::min();
std::atomic<qint64> pinnedMs{kRunning};

} // namespace

qint64 Clock::msecsSinceEpoch()
{
    // Loaded once: a second load after the test could return the marker itself if release() ran in
    // between.
    const qint64 pinned = pinnedMs.load(std::memory_order_relaxed);
    return pinned == kRunning ? QDateTime::currentMSecsSinceEpoch() : pinned;
}

QDateTime Clock::now()
{
    const qint64 pinned = pinnedMs.load(std::memory_order_relaxed);
    return pinned == kRunning ? QDateTime::currentDateTime() : QDateTime::fromMSecsSinceEpoch(pinned);
}

QDateTime Clock::nowUtc()
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch(), Qt::UTC);
}

QDate Clock::today()
{
    return now().date();
}

QTime Clock::time()
{
    return now().time();
}

void Clock::pin(const QDateTime& at)
{
    pinnedMs.store(at.toMSecsSinceEpoch(), std::memory_order_relaxed);
}

void Clock::advance(qint64 ms)
{
    qint64 pinned = pinnedMs.load(std::memory_order_relaxed);
    if (pinned == kRunning)
        return;
    while (!pinnedMs.compare_exchange_weak(pinned, pinned + ms, std::memory_order_relaxed))
        ;
}

void Clock::release()
{
    pinnedMs.store(kRunning, std::memory_order_relaxed);
}

} // namespace vt::text
