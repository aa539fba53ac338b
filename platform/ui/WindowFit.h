#pragma once
// Keys, focus and sizes every window shares: Esc does what the window's 取消 or × does, a
// window the program opens takes the keyboard, and a window is never larger than the screen it
// opens on.
#include <QSize>

class QAbstractButton;
class QObject;
class QWidget;

namespace vt::ui {

// Esc anywhere in `window` presses `cancel`, so the key closes or cancels the window exactly as
// that button does (a dialog's own Esc would skip what the button does, and a browser in the
// window would swallow the key).
void pressOnEscape(QWidget* window, QAbstractButton* cancel);
// While `panel` (a picker or list that opens inside a window) shows, Esc presses its `close` and
// leaves the window alone; the next Esc acts on the window. Works in windows whose Esc is bound.
void pressOnEscapeWhileShown(QWidget* panel, QAbstractButton* close);
// A panel in a window whose Esc is bound to nothing (the main window): while `panel` shows, Esc
// presses its `close`; otherwise the key goes where it went before (an edit in the window's grid).
void pressOnEscapeInPanel(QWidget* panel, QAbstractButton* close);
// A window without 取消 or × (busy and progress windows): Esc leaves it as it is.
void ignoreEscape(QWidget* window);
// The button Esc presses in `window`; null when Esc does nothing there or was never bound.
QAbstractButton* escapeButton(const QWidget* window);

// From now on every window the program shows takes the keyboard as it appears, with or without
// a window manager (without one nothing gives a new window the focus). Windows that must not take
// it (splash, tool tips, popups, Qt::WA_ShowWithoutActivating) are left alone. A window opens with
// the focus on its first control, never on its caption bar's ×; a focused button or list is framed
// so the seller sees where the keyboard is; Enter presses the focused button, as Space does.
void focusShownWindows();
// Esc hides `window`, which has no 取消 or × of its own to press.
void hideOnEscape(QWidget* window);
// Shows `window` on top and gives it the keyboard.
void showAndFocus(QWidget* window);

// Marks `window` as a busy or wait window the program shows while it works, or no longer.
void setBusyWindow(QWidget* window, bool busy);
// Hides every busy window still showing (the work behind it was cut short); returns how many.
int hideBusyWindows();

// The widget an event to `o` is for: the object itself, the window of a native window, or the
// nearest widget among its parents (a timer's or a worker's owner); null when there is none.
QWidget* widgetOf(QObject* o);

// The space for windows on the screen `window` opens on (the primary one without a window).
QSize availableSize(const QWidget* window);
// `wanted`, shrunk to what fits on that screen with room for a window frame.
QSize fittingSize(const QWidget* window, QSize wanted);

} // namespace vt::ui
