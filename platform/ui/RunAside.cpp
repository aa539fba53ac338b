#include "platform/ui/RunAside.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace vt::ui {

void runAside(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    struct State {
        std::atomic<bool> done{false};
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, &work] {
        try {
            work();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        // Wakes the GUI thread's wait.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    while (!state->done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace vt::ui
