#pragma once
// Keys and sizes every window shares: Esc does what the window's 取消 or × does, and a window
// is never larger than the screen it opens on.
#include <QSize>

class QAbstractButton;
class QWidget;

namespace vt::ui {

// Esc anywhere in `window` presses `cancel`, so the key closes or cancels the window exactly as
// that button does (a dialog's own Esc would skip what the button does, and a browser in the
// window would swallow the key).
void pressOnEscape(QWidget* window, QAbstractButton* cancel);
// A window without 取消 or × (busy and progress windows): Esc leaves it as it is.
void ignoreEscape(QWidget* window);
// The button Esc presses in `window`; null when Esc does nothing there or was never bound.
QAbstractButton* escapeButton(const QWidget* window);

// The space for windows on the screen `window` opens on (the primary one without a window).
QSize availableSize(const QWidget* window);
// `wanted`, shrunk to what fits on that screen with room for a window frame.
QSize fittingSize(const QWidget* window, QSize wanted);

} // namespace vt::ui
