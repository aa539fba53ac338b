#pragma once
// The designer worked by hand: a tool picked with its toolbar button, and mouse gestures on the
// canvas at page positions in millimetres, sent through the designer's window.
#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerWindow.h"
#include "tests/support/Hand.h"

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>

namespace vt::test {

// The designer shown as its user sees it.
inline void showDesigner(vt::report::DesignerWindow& w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
}

// The toolbar button of a tool pressed.
inline void pressTool(vt::report::DesignerWindow& w, QAction* tool)
{
    QWidget* button = nullptr;
    for (QToolBar* bar : w.findChildren<QToolBar*>())
        if ((button = bar->widgetForAction(tool)))
            break;
    ASSERT_NE(button, nullptr) << tool->text().toStdString();
    ASSERT_TRUE(button->isVisible()) << tool->text().toStdString();
    press(button);
}

struct CanvasHand {
    vt::report::DesignerCanvas* c;
    QPoint at(double x, double y) const { return c->toPixel(QPointF(x, y)).toPoint(); }
    QPoint inWindow(QPointF mm) const { return c->mapTo(c->window(), at(mm.x(), mm.y())); }
    QWindow* window() const { return c->window()->windowHandle(); }
    // The part of the page a gesture spans scrolled into view, as its user scrolls there first.
    void bringIntoView(QPointF from, QPointF to) const
    {
        auto* area = qobject_cast<QScrollArea*>(c->parentWidget() ? c->parentWidget()->parentWidget() : nullptr);
        if (!area)
            return;
        const QRect r = QRect(at(from.x(), from.y()), at(to.x(), to.y())).normalized();
        area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 10, r.height() / 2 + 10);
        QApplication::processEvents();
    }
    void drag(QPointF from, QPointF to) const
    {
        bringIntoView(from, to);
        QTest::mousePress(window(), Qt::LeftButton, {}, inWindow(from));
        QTest::mouseMove(window(), inWindow((from + to) / 2));
        QTest::mouseMove(window(), inWindow(to));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, inWindow(to));
    }
    void click(double x, double y) const { drag({x, y}, {x, y}); }
};

} // namespace vt::test
