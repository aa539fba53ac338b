#pragma once
// Dragging a borderless window by a caption widget of its own.
#include <QPoint>
#include <functional>

class QObject;
class QWidget;

namespace vt::ui {

struct DragOptions {
    // Only a press at such a point of the handle starts a drag; empty: anywhere on it.
    std::function<bool(const QPoint&)> inside = {};
    // The window system is asked to move the window first, as a drag of a caption would;
    // the window follows the mouse itself only where it cannot.
    bool systemMove = false;
    // The press that starts a drag and the moves of the drag go no further than the filter.
    bool consume = false;
};

// A left-button press on `handle` and moves with the button held move `window` by as much as
// the mouse moved; any button's release ends the drag. Returns the event filter, owned by handle.
QObject* dragWindowBy(QWidget* handle, QWidget* window, DragOptions options = {});

} // namespace vt::ui
