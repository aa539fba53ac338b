#pragma once
// How long the seller's clicks are refused: a left press and release given through the platform's
// input path (as QTest's QWindow overloads give it) at a steady rate to a small window
// of the probe's own, and the longest time from when a click was due to when a press reached that
// window. A wait that takes input and refuses it (vt::ui::InputRefusal) drops the click: it waits
// on until a later click is taken. Work on the window's thread that holds back the timer giving
// the clicks is the stall probe's to count. No click is given while a pop-up
// (a menu, an open list) is open, which a click elsewhere would close. Time the machine kept the
// thread queued meanwhile is left out (StallProbe::queuedMs).
#include "tests/support/StallProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTest> // qt_handleMouseEvent
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>

namespace vt::test {

class ClickDelayProbe {
public:
    // A click every `periodMs`.
    explicit ClickDelayProbe(int periodMs = 20) : period_(periodMs), window_(std::make_unique<Target>(this))
    {
        clock_.start();
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        active_ = true;
        window_->show();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(period_);
        QObject::connect(&timer_, &QTimer::timeout, [this] { click(); });
        timer_.start();
    }
    ~ClickDelayProbe() { timer_.stop(); }
    ClickDelayProbe(const ClickDelayProbe&) = delete;
    ClickDelayProbe& operator=(const ClickDelayProbe&) = delete;

    // The longest a click waited so far, one still refused counted up to now; -1 on another
    // platform than offscreen, where no click is given.
    qint64 worst() const
    {
        if (!active_)
            return -1;
        qint64 w = worst_;
        if (oldest_)
            w = std::max(w, waited(*oldest_));
        return std::max<qint64>(w, 0);
    }
    // Clicks taken so far.
    int taken() const { return taken_; }

private:
    struct Due {
        qint64 at = 0;     // when it was due, on clock_
        qint64 queued = 0; // the thread's queued time then
    };

    class Target : public QWindow {
    public:
        explicit Target(ClickDelayProbe* probe) : probe_(probe)
        {
            setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
            setGeometry(21000, 21000, 16, 16);
        }

    protected:
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                probe_->pressed();
            return QWindow::event(e);
        }

    private:
        ClickDelayProbe* probe_;
    };

    qint64 waited(const Due& d) const
    {
        return clock_.elapsed() - d.at - StallProbe::queuedSince(d.queued, StallProbe::queuedMs());
    }

    void click()
    {
        if (!window_->isExposed() || QApplication::activePopupWidget() || inClick_)
            return;
        // Work on the thread that holds the timer back is the stall probe's to count.
        if (!oldest_)
            oldest_ = Due{clock_.elapsed(), StallProbe::queuedMs()};
        // Given as the platform gives a click, without turning the events here (as QTest's
        // overloads do), which would take input a wait holds back. Far apart in time: no
        // double click.
        inClick_ = true;
        const QPointF at(8, 8);
        const QPointF global = window_->mapToGlobal(at);
        stamp_ += 10000;
        qt_handleMouseEvent(window_.get(), at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, stamp_);
        qt_handleMouseEvent(window_.get(), at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, stamp_ + 1);
        inClick_ = false;
    }

    void pressed()
    {
        if (!oldest_)
            return;
        worst_ = std::max(worst_, waited(*oldest_));
        ++taken_;
        oldest_.reset();
    }

    const int period_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::unique_ptr<Target> window_;
    std::optional<Due> oldest_;  // the first click given and not yet taken
    qint64 worst_ = 0;
    bool active_ = false;
    bool inClick_ = false;
    int taken_ = 0;
    int stamp_ = 0;
};

} // namespace vt::test
