#include "platform/ui/WindowFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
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
const char* const kPanelEscape = "vtPanelEscapeButton";

const char* const kWindowEscape = "vtWindowEscape";

// Esc typed while a list drops down (or a menu or calendar pops up) is the list's: it closes the
// list alone. A combo box closes its list as the key's shortcut check reaches it, without taking
// the key, and the window's Esc would then fire for the same press; seen here first, before any
// window's own filter, the press is marked as the list's and the window's binding does not fire.
class EscapeForOpenList : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            // The check goes from the window to the list, which may close on the way: the press
            // stays the list's once the list was seen open.
            if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape)
                listOpen_ = false;
            else if (QApplication::activePopupWidget())
                listOpen_ = true;
            break;
        case QEvent::Shortcut:
            if (listOpen_ && o->property(kWindowEscape).toBool()) {
                listOpen_ = false;
                // A popup that did not close itself on the way closes now, as its own Esc would.
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                return true;
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            listOpen_ = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool listOpen_ = false;
};

void watchEscapeForOpenLists()
{
    static QPointer<QObject> filter;
    if (filter || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    filter = new EscapeForOpenList;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

QShortcut* escapeShortcut(QWidget* window)
{
    watchEscapeForOpenLists();
    // One Esc binding per window: a second would make the key ambiguous, and Qt then runs neither.
    for (QShortcut* s : window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        if (s->key() == QKeySequence(Qt::Key_Escape))
            delete s;
    auto* s = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    s->setContext(Qt::WindowShortcut);
    s->setProperty(kWindowEscape, true);
    return s;
}

// A picker open inside the window takes Esc first: the key closes it alone and what was typed in
// the window stays. A second Esc then acts on the window.
bool closeOpenPanel(QWidget* window)
{
    for (QWidget* panel : window->findChildren<QWidget*>()) {
        auto* close = qobject_cast<QAbstractButton*>(panel->property(kPanelEscape).value<QObject*>());
        if (close && panel->isVisible() && close->isEnabled() && close->isVisibleTo(panel)) {
            close->click();
            return true;
        }
    }
    return false;
}

bool takesFocus(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_ShowWithoutActivating) ||
        w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return false;
    // Tool windows too: the program's borderless stay-on-top windows (数据备份, 公告) are tools,
    // and the seller types and presses Esc in them as in any dialog.
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

// Windows asked to take the keyboard that have not had it yet.
QList<QPointer<QWidget>>& awaitingFocus()
{
    static QList<QPointer<QWidget>> windows;
    windows.removeAll(nullptr);
    return windows;
}

// Activates the window once it is on the screen: asked from inside the show it would reach a
// window the display has not mapped yet.
void activateSoon(QWidget* window)
{
    if (!awaitingFocus().contains(window))
        awaitingFocus() << window;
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

// A caption bar's close button.
bool captionClose(const QWidget* w)
{
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    return b && b->text() == QStringLiteral("×");
}

// The first control of the window's Tab walk that is not its ×; null when it has none.
QWidget* firstControl(QWidget* window)
{
    for (QWidget* c = window->nextInFocusChain(); c && c != window; c = c->nextInFocusChain()) {
        if (c->window() == window && (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && c->isEnabled()
            && c->isVisibleTo(window) && !captionClose(c))
            return c;
    }
    return nullptr;
}

// A window opens with the keyboard on its first control, never on the ×: a window whose focus is
// nowhere (the first in its Tab walk may be its caption bar's ×), or still on the ×, starts at
// the first control after it; one with no other control (a page in a browser) holds it itself.
void focusFirstControl(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    if (focus && focus != window && !captionClose(focus))
        return;
    if (QWidget* first = firstControl(window))
        first->setFocus(Qt::ActiveWindowFocusReason);
    else
        window->setFocus(Qt::ActiveWindowFocusReason);
}

// A push or tool button with the keyboard: Enter presses it, as Space does.
QAbstractButton* buttonForEnter(QObject* o, QEvent* e)
{
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || k->isAutoRepeat()
        || (k->modifiers() & ~Qt::KeypadModifier))
        return nullptr;
    if (!qobject_cast<QPushButton*>(o) && !qobject_cast<QToolButton*>(o))
        return nullptr;
    auto* b = static_cast<QAbstractButton*>(o);
    return b->hasFocus() && b->isEnabled() && b->isVisible() ? b : nullptr;
}

void press(QAbstractButton* b)
{
    if (auto* t = qobject_cast<QToolButton*>(b); t && t->menu())
        t->showMenu();
    else if (auto* p = qobject_cast<QPushButton*>(b); p && p->menu())
        p->showMenu();
    else
        b->click();
}

// The keyboard's place drawn as a frame round the focused button or list: styles draw their own
// only after a Tab, and not at all on the program's styled buttons.
bool framedWhenFocused(const QWidget* w)
{
    if (!w || w->isWindow())
        return false;
    if (qobject_cast<const QAbstractButton*>(w))
        return true;
    const auto* c = qobject_cast<const QComboBox*>(w);
    return c && !c->isEditable();
}

// The frame: a child laid over the whole control, drawn on top of it and deaf to the mouse, so it
// lives and dies with the control it marks and follows its size.
class FocusMark : public QWidget {
public:
    FocusMark()
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void mark(QWidget* control)
    {
        if (parentWidget() != control) {
            if (parentWidget())
                parentWidget()->removeEventFilter(this);
            setParent(control);
            control->installEventFilter(this);
        }
        setGeometry(control->rect());
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QPen pen(palette().color(QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

void frameFocus(QWidget* now)
{
    static QPointer<FocusMark> frame;
    if (!framedWhenFocused(now)) {
        if (frame)
            frame->hide();
        return;
    }
    if (!frame)
        frame = new FocusMark;
    frame->mark(now);
}

class FocusOnShow : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        switch (e->type()) {
        case QEvent::KeyPress:
            if (QAbstractButton* b = buttonForEnter(o, e)) {
                press(b);
                return true;
            }
            break;
        case QEvent::Show:
            if (takesFocus(w)) {
                focusFirstControl(w);
                activateSoon(w);
            }
            break;
        case QEvent::WinIdChange:
            // A window holding a browser gets a new native window as the browser first shows,
            // after it was activated: the new one is activated again.
            if (w->isWindow() && w->isVisible() && awaitingFocus().contains(w))
                activateSoon(w);
            break;
        case QEvent::WindowActivate:
            // Controls enabled after the window showed (二维码's 确定 once its picture is made)
            // take the keyboard the window held for want of one.
            if (w->isWindow() && w->focusWidget() == w)
                focusFirstControl(w);
            awaitingFocus().removeAll(w);
            break;
        case QEvent::Hide:
            awaitingFocus().removeAll(w);
            break;
        default:
            break;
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
    // The frame follows once the event that moved the focus is delivered: moved into another
    // parent while a click is on its way, it would cost the clicked button its click.
    QObject::connect(
        qApp, &QApplication::focusChanged, filter,
        [](QWidget*, QWidget* now) {
            QPointer<QWidget> w(now);
            QMetaObject::invokeMethod(qApp, [w] { frameFocus(w && w->hasFocus() ? w.data() : nullptr); }, Qt::QueuedConnection);
        });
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
        if (closeOpenPanel(window))
            return;
        // A hidden or disabled button cannot be pressed, so neither can its key.
        if (button && button->isEnabled() && button->isVisibleTo(window))
            button->click();
    });
    window->setProperty(kEscapeButton, QVariant::fromValue<QObject*>(cancel));
}

void pressOnEscapeWhileShown(QWidget* panel, QAbstractButton* close)
{
    panel->setProperty(kPanelEscape, QVariant::fromValue<QObject*>(close));
}

void ignoreEscape(QWidget* window)
{
    QObject::connect(escapeShortcut(window), &QShortcut::activated, window, [window] { closeOpenPanel(window); });
    window->setProperty(kEscapeButton, QVariant());
}

void hideOnEscape(QWidget* window)
{
    QObject::connect(escapeShortcut(window), &QShortcut::activated, window, [window] {
        if (!closeOpenPanel(window))
            window->hide();
    });
    window->setProperty(kEscapeButton, QVariant());
}

void pressOnEscapeInPanel(QWidget* panel, QAbstractButton* close)
{
    watchEscapeForOpenLists();
    // Bound on the panel: the key is taken only while the panel shows in the active window.
    auto* s = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
    s->setContext(Qt::WindowShortcut);
    s->setProperty(kWindowEscape, true);
    QPointer<QAbstractButton> button(close);
    QObject::connect(s, &QShortcut::activated, panel, [panel, button] {
        if (button && button->isEnabled() && button->isVisibleTo(panel))
            button->click();
    });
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

QWidget* widgetOf(QObject* o)
{
    for (; o; o = o->parent()) {
        if (o->isWidgetType())
            return static_cast<QWidget*>(o);
        if (auto* window = qobject_cast<QWindow*>(o)) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowHandle() == window)
                    return w;
            return nullptr;
        }
    }
    return nullptr;
}

} // namespace vt::ui
