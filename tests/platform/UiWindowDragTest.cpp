#include "platform/ui/WindowDrag.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

using namespace vt::ui;

namespace {

// A borderless window with a caption bar on top; it counts the presses that reach it.
class Window : public QWidget {
public:
    Window() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        bar = new QWidget(this);
        bar->setFixedHeight(30);
        l->addWidget(bar);
        l->addStretch(1);
        resize(400, 300);
        move(100, 100);
    }
    QWidget* bar;
    int pressesSeen = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++pressesSeen;
        QWidget::mousePressEvent(e);
    }
};

void send(QWidget* w, QEvent::Type t, QPoint local, Qt::MouseButton b, Qt::MouseButtons bs)
{
    QMouseEvent e(t, QPointF(local), QPointF(w->mapToGlobal(local)), b, bs, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses at `at` of the bar with `button`, moves by (30, 20) with it held and lets go.
void drag(QWidget* bar, QPoint at, Qt::MouseButton button)
{
    send(bar, QEvent::MouseButtonPress, at, button, button);
    send(bar, QEvent::MouseMove, at + QPoint(30, 20), Qt::NoButton, button);
    send(bar, QEvent::MouseButtonRelease, at + QPoint(30, 20), button, Qt::NoButton);
}

TEST(WindowDrag, LeftButtonOnTheHandleMovesTheWindow)
{
    const auto leftHalf = [](const QPoint& p) { return p.x() < 200; };
    struct Case {
        const char* name;
        DragOptions options;
        QPoint at;
        Qt::MouseButton button;
        bool moves;
        bool windowSeesPress;
    } cases[] = {
        {"plain", {}, {50, 10}, Qt::LeftButton, true, true},
        {"at the window's corner", {}, {0, 0}, Qt::LeftButton, true, true},
        {"right button", {}, {50, 10}, Qt::RightButton, false, true},
        {"inside the area", {.inside = leftHalf}, {50, 10}, Qt::LeftButton, true, true},
        {"outside the area", {.inside = leftHalf}, {250, 10}, Qt::LeftButton, false, true},
        {"system move falls back to following", {.systemMove = true}, {50, 10}, Qt::LeftButton, true, true},
        {"consumed", {.consume = true}, {50, 10}, Qt::LeftButton, true, false},
        {"consumed only when dragging", {.inside = leftHalf, .consume = true}, {250, 10}, Qt::LeftButton, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        dragWindowBy(w.bar, &w, c.options);
        const QPoint start = w.pos();
        drag(w.bar, c.at, c.button);
        EXPECT_EQ(w.pos(), c.moves ? start + QPoint(30, 20) : start);
        EXPECT_EQ(w.pressesSeen > 0, c.windowSeesPress);
    }
}

TEST(WindowDrag, EndsWithTheRelease)
{
    Window w;
    dragWindowBy(w.bar, &w, {.consume = true});
    const QPoint start = w.pos();
    drag(w.bar, {50, 10}, Qt::LeftButton);
    // A move with the button held that the handle gets without a press of its own (as from a
    // child button the press went to) leaves the window where it is.
    send(w.bar, QEvent::MouseMove, {120, 25}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.pos(), start + QPoint(30, 20));
}

TEST(WindowDrag, WindowGoneBeforeItsHandle)
{
    Window host;
    auto* moved = new QWidget(nullptr, Qt::Window);
    dragWindowBy(host.bar, moved);
    delete moved;
    const QPoint start = host.pos();
    drag(host.bar, {50, 10}, Qt::LeftButton);
    EXPECT_EQ(host.pos(), start);
}

} // namespace
