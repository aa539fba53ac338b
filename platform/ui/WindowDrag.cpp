/*
 * Moves a window by mouse events caught on another widget. A press either hands the drag to the
 * window system or records where the window was gripped; moves then reposition it from that grip
 * until a release. The filter belongs to the handle and ends with it.
 */
#include "platform/ui/WindowDrag.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace vt::ui {

namespace {

class WindowDragFilter : public QObject {
public:
    WindowDragFilter(QWidget* handle, QWidget* window, DragOptions options)
        : QObject(handle), window_(window), options_(std::move(options))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (!window_
            || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
            return false;
        // The three types above are mouse events.
        auto* m = static_cast<QMouseEvent*>(e);
        switch (type) {
        case QEvent::MouseButtonPress:
            if (m->button() != Qt::LeftButton || (options_.inside && !options_.inside(m->position().toPoint())))
                return false;
            // When the system takes the move, following_ stays false and later moves pass through
            // untouched. A window with no native handle yet is followed here instead.
            following_ = !(options_.systemMove && window_->windowHandle() && window_->windowHandle()->startSystemMove());
            // Pressed at (510, 320) with the frame corner at (500, 300), the offset is (10, 20); a
            // move to (600, 400) puts the corner at (590, 380).
            if (following_)
                offset_ = m->globalPosition().toPoint() - window_->frameGeometry().topLeft();
            return options_.consume;
        case QEvent::MouseMove:
            if (!following_ || !(m->buttons() & Qt::LeftButton))
                return false;
            window_->move(m->globalPosition().toPoint() - offset_);
            return options_.consume;
        case QEvent::MouseButtonRelease:
            following_ = false;
            return false;
        default:
            return false;
        }
    }

private:
    // Becomes null if the window is destroyed before the handle; events then pass through.
    QPointer<QWidget> window_;
    DragOptions options_;
    bool following_ = false;
    QPoint offset_;
};

} // namespace

QObject* dragWindowBy(QWidget* handle, QWidget* window, DragOptions options)
{
    auto* filter = new WindowDragFilter(handle, window, std::move(options));
    handle->installEventFilter(filter);
    return filter;
}

} // namespace vt::ui
