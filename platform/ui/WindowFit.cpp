#include "platform/ui/WindowFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

namespace vt::ui {

namespace {

const char* const kEscapeButton = "vtEscapeButton";
const char* const kBusyWindow = "vtBusyWindow";

QShortcut* escapeShortcut(QWidget* window)
{
    // One Esc binding per window: a second would make the key ambiguous, and Qt then runs neither.
    for (QShortcut* s : window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        if (s->key() == QKeySequence(Qt::Key_Escape))
            delete s;
    auto* s = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    s->setContext(Qt::WindowShortcut);
    return s;
}

bool takesFocus(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_ShowWithoutActivating) ||
        w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

// Activates the window once it is on the screen: asked from inside the show it would reach a
// window the display has not mapped yet.
void activateSoon(QWidget* window)
{
    QPointer<QWidget> w(window);
    QMetaObject::invokeMethod(
        window,
        [w] {
            if (!w || !w->isVisible() || w->isActiveWindow())
                return;
            // A window shown behind a modal one must not take the keyboard from it.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w && !modal->isAncestorOf(w))
                return;
            w->activateWindow();
        },
        Qt::QueuedConnection);
}

class FocusOnShow : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            if (takesFocus(w))
                activateSoon(w);
        }
        return false;
    }
};

} // namespace

void focusShownWindows()
{
    static QPointer<QObject> filter;
    if (filter || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    filter = new FocusOnShow;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

void showAndFocus(QWidget* window)
{
    window->show();
    window->raise();
    activateSoon(window);
}

void setBusyWindow(QWidget* window, bool busy)
{
    window->setProperty(kBusyWindow, busy ? QVariant(true) : QVariant());
}

int hideBusyWindows()
{
    int hidden = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->property(kBusyWindow).toBool()) {
            w->hide();
            ++hidden;
        }
        setBusyWindow(w, false);
    }
    return hidden;
}

void pressOnEscape(QWidget* window, QAbstractButton* cancel)
{
    QShortcut* s = escapeShortcut(window);
    QPointer<QAbstractButton> button(cancel);
    QObject::connect(s, &QShortcut::activated, window, [window, button] {
        // A hidden or disabled button cannot be pressed, so neither can its key.
        if (button && button->isEnabled() && button->isVisibleTo(window))
            button->click();
    });
    window->setProperty(kEscapeButton, QVariant::fromValue<QObject*>(cancel));
}

void ignoreEscape(QWidget* window)
{
    escapeShortcut(window);
    window->setProperty(kEscapeButton, QVariant());
}

QAbstractButton* escapeButton(const QWidget* window)
{
    return qobject_cast<QAbstractButton*>(window->property(kEscapeButton).value<QObject*>());
}

QSize availableSize(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

QSize fittingSize(const QWidget* window, QSize wanted)
{
    // Room for a caption bar and borders the window manager may add.
    const QSize room = availableSize(window) - QSize(16, 40);
    return wanted.boundedTo(room.expandedTo(QSize(200, 150)));
}

} // namespace vt::ui
