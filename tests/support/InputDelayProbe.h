#pragma once
// How long the seller's input waits before the program takes it: a mouse move posted through the
// platform's input queue at a steady rate, and the longest time from when a move was due to when
// it was delivered. On the offscreen platform QCursor::setPos posts the move as a window-system
// event, as a real mouse does, so a wait that sets user input aside
// (processEvents with ExcludeUserInputEvents) holds it as it holds a click; work on the window's
// thread holds the timer that posts the moves, and a move posted late counts from when it was
// due. The moves go to a small window of the probe's own, off the screen, of a kind no modal
// window blocks: they reach no control of the program, and a dialog's own loop delivers them.
// Time the machine kept the thread queued meanwhile is left out (StallProbe::queuedMs).
#include "tests/support/StallProbe.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>

namespace vt::test {

class InputDelayProbe {
public:
    // A move every `periodMs`.
    explicit InputDelayProbe(int periodMs = 20) : period_(periodMs), window_(std::make_unique<Target>(this))
    {
        clock_.start();
        // The offscreen platform's cursor posts a move to the window under it; elsewhere the
        // pointer is the machine's own and is not moved.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        active_ = true;
        window_->show();
        due_ = period_;
        lastQueued_ = StallProbe::queuedMs();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(period_);
        QObject::connect(&timer_, &QTimer::timeout, [this] { post(); });
        timer_.start();
    }
    ~InputDelayProbe() { timer_.stop(); }
    InputDelayProbe(const InputDelayProbe&) = delete;
    InputDelayProbe& operator=(const InputDelayProbe&) = delete;

    // The longest wait of a move so far, a move still waiting counted up to now; -1 on another
    // platform than offscreen, where no move is posted.
    qint64 worst() const
    {
        if (!active_)
            return -1;
        qint64 w = worst_;
        const qint64 now = clock_.elapsed();
        const qint64 queued = StallProbe::queuedMs();
        for (const auto& [seq, m] : waiting_)
            w = std::max(w, now - m.due - StallProbe::queuedSince(m.queued, queued));
        return std::max<qint64>(w, 0);
    }
    // Moves delivered so far.
    int delivered() const { return delivered_; }

private:
    struct Move {
        int count = 0;     // moves posted before it
        qint64 due = 0;    // when it was due, on clock_
        qint64 queued = 0; // the thread's queued time then
    };

    // The moves' window: 64 x 64 pixels far off the screen; a move's place in it is its number.
    class Target : public QWindow {
    public:
        explicit Target(InputDelayProbe* probe) : probe_(probe)
        {
            setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
            setGeometry(kOrigin.x(), kOrigin.y(), kSide, kSide);
        }

    protected:
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::MouseMove) {
                const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
                probe_->delivered(at.y() * kSide + at.x());
            }
            return QWindow::event(e);
        }

    private:
        InputDelayProbe* probe_;
    };

    static constexpr int kSide = 64;
    static constexpr QPoint kOrigin{20000, 20000};

    void post()
    {
        const qint64 now = clock_.elapsed();
        const qint64 queued = StallProbe::queuedMs();
        if (now < due_ || !window_->isExposed()) {
            lastQueued_ = std::max(lastQueued_, queued);
            return;
        }
        // A tick held back by work on the thread posts the move that was due first; the moves
        // due meanwhile would have waited no longer.
        const int seq = posted_ % (kSide * kSide);
        waiting_[seq] = Move{posted_, due_, lastQueued_};
        due_ += period_ * ((now - due_) / period_ + 1);
        lastQueued_ = std::max(lastQueued_, queued);
        ++posted_;
        QCursor::setPos(kOrigin + QPoint(seq % kSide, seq / kSide));
    }

    void delivered(int seq)
    {
        const auto it = waiting_.find(seq);
        if (it == waiting_.end())
            return;
        const qint64 now = clock_.elapsed();
        const Move m = it->second;
        worst_ = std::max(worst_, now - m.due - StallProbe::queuedSince(m.queued, StallProbe::queuedMs()));
        ++delivered_;
        // Moves come in the order posted: one posted before this one and not delivered was
        // dropped on the way, and waits no more.
        std::erase_if(waiting_, [&](const auto& w) { return w.second.count <= m.count; });
    }

    const int period_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::unique_ptr<Target> window_;
    std::map<int, Move> waiting_; // posted, not yet delivered, by number
    qint64 due_ = 0;
    qint64 lastQueued_ = 0;
    qint64 worst_ = 0;
    bool active_ = false;
    int posted_ = 0;
    int delivered_ = 0;
};

} // namespace vt::test
