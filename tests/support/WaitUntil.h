#pragma once
// Runs the event loop until a condition holds or the time is up; true when it holds. A wait ends
// on its event: the limit only keeps a hung test from running for ever, and leaves a busy machine
// (the whole suite in parallel beside other work) all the room it needs.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace vt::test {

inline bool waitUntil(const std::function<bool()>& done, int ms = 180000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        // What the condition saw is the answer: a state that holds only for a moment is reached
        // even when the turn that follows moves on from it.
        const bool held = done();
        if (held || t.elapsed() >= ms) {
            QCoreApplication::processEvents();
            return held;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace vt::test
