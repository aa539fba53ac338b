#pragma once
// Input as a hand gives it: sent to the native window under the pointer or with the keyboard,
// so it passes through Qt's whole delivery path and every event filter on the way.
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vt::test {

// A left click on the middle of `w`, through its top-level window.
inline void press(QWidget* w)
{
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
}

// A key typed where the keyboard is: the window that has the focus.
inline void type(Qt::Key key)
{
    if (QWindow* focus = QGuiApplication::focusWindow())
        QTest::keyClick(focus, key);
}

} // namespace vt::test
