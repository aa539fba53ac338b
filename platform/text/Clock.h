#pragma once
// The wall clock the program reads for the dates and times it stamps, shows and compares. Tests
// pin it to a fixed moment and move it on by hand, so no outcome depends on the hour a test runs.
// Spans of time (timeouts, waits, pacing) are measured with QElapsedTimer, never with this clock.
#include <QDateTime>

namespace vt::text {

class Clock {
public:
    static QDateTime now(); // local time
    static QDateTime nowUtc();
    static QDate today();
    static QTime time();
    static qint64 msecsSinceEpoch();

    // The clock stands at `at` until moved on or released (safe to read from any thread).
    static void pin(const QDateTime& at);
    static void advance(qint64 ms);
    static void release();
};

} // namespace vt::text
