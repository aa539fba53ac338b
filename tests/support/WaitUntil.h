#pragma once
// Runs the event loop until a condition holds or the time is up; true when it holds.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace vt::test {

inline bool waitUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return done();
}

} // namespace vt::test
