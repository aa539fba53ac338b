#include "platform/ui/PeerWaitWindow.h"

#include "platform/ui/Session.h"
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace vt::ui {

// Holds back the user's input to every window but the newest wait window. Qt hands real input
// to the native window first and then to the widget under it, so both the wait window's own
// QWindow and its widgets pass; nested waits share the one filter, and only the innermost wait,
// the one the program stands in, can be stopped.
class PeerWaitWindow::InputHold : public QObject {
public:
    explicit InputHold(PeerWaitWindow* allowed) : allowed_(allowed)
    {
        if (holds().isEmpty())
            qApp->installEventFilter(filter());
        holds().append(this);
    }
    ~InputHold() override
    {
        holds().removeAll(this);
        if (holds().isEmpty() && qApp) {
            qApp->removeEventFilter(filter());
            // The closes held meanwhile are asked now, from the event loop, as the window system
            // gives them (a wait begun meanwhile holds them again).
            const QList<QPointer<QWindow>> closes = std::exchange(heldCloses(), {});
            for (const QPointer<QWindow>& w : closes)
                if (w)
                    QTimer::singleShot(0, w, [w] {
                        if (w && !vt::ui::terminated())
                            w->close();
                    });
        }
    }

private:
    static QList<InputHold*>& holds()
    {
        static QList<InputHold*> h;
        return h;
    }
    // Windows the window system asked to close during the holds, each once.
    static QList<QPointer<QWindow>>& heldCloses()
    {
        static QList<QPointer<QWindow>> c;
        return c;
    }

    // The one filter on the application for every hold.
    class Filter : public QObject {
    public:
        bool eventFilter(QObject* o, QEvent* e) override
        {
            switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return !holds().isEmpty() && !holds().constLast()->receives(o);
            case QEvent::Close:
                // A window closed from outside (its title bar, the window manager) while a wait
                // window shows: held and asked once the wait is over, never dropped. Before any
                // shows, the close is asked at once and stops the waits.
                if (!holds().isEmpty() && e->spontaneous() && o->isWindowType() && anyShown()
                    && !holds().constLast()->receives(o)) {
                    auto* w = static_cast<QWindow*>(o);
                    if (!heldCloses().contains(w))
                        heldCloses().append(w);
                    e->ignore();
                    return true;
                }
                return false;
            default:
                return false;
            }
        }
    };
    static Filter* filter()
    {
        static Filter* f = new Filter;
        return f;
    }

    static bool anyShown()
    {
        for (const InputHold* h : holds())
            if (h->allowed_ && h->allowed_->isVisible())
                return true;
        return false;
    }

    bool receives(QObject* o) const
    {
        if (!allowed_)
            return false;
        if (auto* w = qobject_cast<QWidget*>(o))
            return w == allowed_ || allowed_->isAncestorOf(w);
        if (auto* win = qobject_cast<QWindow*>(o))
            return win == allowed_->windowHandle();
        return false;
    }

    QPointer<PeerWaitWindow> allowed_;
};

PeerWaitWindow::PeerWaitWindow(const QString& what)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PeerWait"));
    setWindowTitle(QStringLiteral("请稍等"));
    // Not modal: the hold below keeps the input from other windows, and a close asked of them
    // meanwhile reaches the hold (a modal window would make the window system drop it).
    setStyleSheet(QStringLiteral("#PeerWait { background: #ffffff; border: 1px solid #3c7fd6; }"));
    auto* text = new QLabel(what + QStringLiteral("，请稍等..."));
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(vt::ui::scaled(10));
    stop = new QPushButton(QStringLiteral("停止"));
    stop->setObjectName(QStringLiteral("PeerWaitStop"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(stop);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(vt::ui::scaled(20), vt::ui::scaled(14), vt::ui::scaled(20), vt::ui::scaled(12));
    box->addWidget(text);
    box->addWidget(bar);
    box->addLayout(row);
    setMinimumWidth(vt::ui::scaled(300));

    if (qApp)
        hold_ = std::make_unique<InputHold>(this);
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, [this] {
        emit appearing();
        vt::ui::showAndFocus(this);
    });
    showTimer_.start(kShowAfterMs);
}

PeerWaitWindow::~PeerWaitWindow() = default;

void PeerWaitWindow::finish()
{
    showTimer_.stop();
    hold_.reset();
    hide();
}

int PeerWaitWindow::stopAll()
{
    int stopped = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* wait = qobject_cast<PeerWaitWindow*>(w);
        if (!wait || !wait->hold_)
            continue;
        QPointer<PeerWaitWindow> guard(wait);
        wait->stop->click();
        if (guard)
            guard->finish();
        ++stopped;
    }
    return stopped;
}

void PeerWaitWindow::reject()
{
    stop->click();
}

} // namespace vt::ui
