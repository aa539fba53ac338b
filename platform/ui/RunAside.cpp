#include "platform/ui/RunAside.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vt::ui {

namespace {

bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// The waits aside running on the GUI thread, one inside another, and what waits for their end.
int g_waits = 0;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_afterWaits;

} // namespace

bool waitingAside() { return g_waits > 0; }

void whenWaitsEnd(QObject* context, std::function<void()> f)
{
    if (g_waits == 0) {
        if (context)
            f();
        return;
    }
    g_afterWaits.emplace_back(QPointer<QObject>(context), std::move(f));
}

struct InputRefusal::Impl : QObject {
    int level = 0;
    QTimer cursorTimer;
    bool cursorShown = false;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Input reaches a window first (QWindow), then its widget: both are refused here, and only
        // at the wait's own loop level.
        // A shortcut goes to its action, not to a window.
        if (!isUserInput(e->type()) || !(o->isWindowType() || o->isWidgetType() || e->type() == QEvent::Shortcut))
            return false;
        return QThread::currentThread()->loopLevel() <= level;
    }
};

InputRefusal::InputRefusal(int cursorAfterMs) : d_(new Impl)
{
    QThread* gui = qApp ? qApp->thread() : nullptr;
    if (!gui || QThread::currentThread() != gui)
        return;
    // The wait's own loop runs one level deeper than the caller.
    d_->level = gui->loopLevel() + 1;
    qApp->installEventFilter(d_);
    d_->cursorTimer.setSingleShot(true);
    d_->cursorTimer.setInterval(cursorAfterMs);
    QObject::connect(&d_->cursorTimer, &QTimer::timeout, d_, [d = d_] {
        if (qobject_cast<QApplication*>(qApp)) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            d->cursorShown = true;
        }
    });
    d_->cursorTimer.start();
}

InputRefusal::~InputRefusal()
{
    if (d_->cursorShown)
        QApplication::restoreOverrideCursor();
    delete d_;
}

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
    ++g_waits;
    struct Leave {
        ~Leave()
        {
            if (--g_waits > 0)
                return;
            std::vector<std::pair<QPointer<QObject>, std::function<void()>>> after;
            after.swap(g_afterWaits);
            for (auto& [context, f] : after)
                if (context)
                    QMetaObject::invokeMethod(context, [f = std::move(f)] { f(); }, Qt::QueuedConnection);
        }
    } leave;
    QEventLoop loop;
    std::thread worker([state, &work, &loop] {
        try {
            work();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        // Ends the GUI thread's wait; the loop lives until the worker is joined.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // For a moment the input waits, as it does while any handler works. A quit of the application
    // ends every loop running; the wait goes on until the work has ended.
    bool moment = false;
    QTimer momentTimer;
    momentTimer.setSingleShot(true);
    momentTimer.setInterval(kBusyCursorAfterMs);
    QObject::connect(&momentTimer, &QTimer::timeout, &loop, [&] {
        moment = true;
        loop.quit();
    });
    momentTimer.start();
    while (!state->done && !moment)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    momentTimer.stop();
    if (!state->done) {
        // Longer: the busy cursor shows, and input is taken and refused.
        const InputRefusal refusal(0);
        while (!state->done)
            loop.exec();
    }
    worker.join();
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace vt::ui
