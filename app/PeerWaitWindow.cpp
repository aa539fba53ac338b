/*
 * Shows a small frameless wait dialog, but only after a delay of kShowAfterMs, so a step that
 * finishes sooner shows no window. InputHold, an event filter on the whole application, is in
 * force from the constructor, and so during the delay too, until finish() or destruction removes
 * it. The text comes from the caller, who must call finish() or destroy the object to end the
 * wait.
 */
#include "app/PeerWaitWindow.h"

#include "platform/ui/Session.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vt::app {

// Holds back the user's input to every window but the wait window.
class PeerWaitWindow::InputHold : public QObject {
public:
    explicit InputHold(QWidget* allowed) : allowed_(allowed) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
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
        case QEvent::ShortcutOverride: {
            auto* w = qobject_cast<QWidget*>(o);
            return !(w && allowed_ && (w == allowed_ || allowed_->isAncestorOf(w)));
        }
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> allowed_;
};

PeerWaitWindow::PeerWaitWindow(const QString& what)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PeerWait"));
    setWindowTitle(QStringLiteral("请稍等"));
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet(QStringLiteral("#PeerWait { background: #ffffff; border: 1px solid #3c7fd6; }"));
    auto* text = new QLabel(what + QStringLiteral("，请稍等..."));
    auto* bar = new QProgressBar;
    // Equal bounds make the bar run without a percentage, as no progress is known.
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
        // Emitted before show(), so directly connected listeners act while the window is still off
        // the screen.
        emit appearing();
        show();
        raise();
    });
    showTimer_.start(kShowAfterMs);
}

PeerWaitWindow::~PeerWaitWindow() = default;

void PeerWaitWindow::finish()
{
    // Stopped first: a timeout still pending would bring the window up after the wait has ended.
    showTimer_.stop();
    hold_.reset();
    hide();
}

void PeerWaitWindow::reject()
{
    // QDialog calls this on Escape. The base version is not called, so the dialog stays until
    // finish().
    stop->click();
}

} // namespace vt::app
