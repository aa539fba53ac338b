#pragma once
// The longest time the GUI thread went without turning while it was watched: a 5 ms timer's
// longest gap between two of its ticks.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vt::test {

class StallProbe {
public:
    // Longest stall a test accepts: a busy machine holds the GUI thread back now and then by a
    // few hundred milliseconds; large work done on it instead of a worker stalls it for seconds.
    static constexpr qint64 kLimitMs = 500;

    StallProbe()
    {
        clock_.start();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
        timer_.start();
    }
    qint64 worst() const { return worst_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

} // namespace vt::test
