#pragma once
// Input as a hand gives it: mouse clicks and keys sent through the window that holds the widget,
// so the platform delivers them as it delivers the seller's own.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace vt::test {

// Runs after each press, key and typed text below: a fixture of the program sets it to wait until
// the work the input started in the background has shown its result (the order list read again),
// as the seller looks once the list shows. Empty by default.
inline std::function<void()>& afterInput()
{
    static std::function<void()> settle;
    return settle;
}

inline void settleInput()
{
    if (afterInput())
        afterInput()();
}

// A click at a point of w (its centre by default), once w is in view and its window shows on the
// screen: a control the seller cannot see fails the test instead of taking a click elsewhere.
inline void press(QWidget* w, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not in view";
    QWidget* top = w->window();
    ASSERT_NE(top->windowHandle(), nullptr) << top->objectName().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top->windowHandle())) << top->objectName().toStdString();
    if (at == QPoint(-1, -1))
        at = w->rect().center();
    QTest::mouseClick(top->windowHandle(), button, {}, w->mapTo(top, at));
    QApplication::processEvents();
    settleInput();
}

// A click in the middle of a link label's text (a wide label's middle may lie past it).
inline void pressLink(QLabel* l)
{
    const int w = QFontMetrics(l->font()).horizontalAdvance(QTextDocumentFragment::fromHtml(l->text()).toPlainText());
    press(l, QPoint(l->contentsRect().left() + qMin(w / 2, l->width() / 2), l->height() / 2));
}

// A key with modifiers sent to the window of w, which passes it to its focused control.
inline void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = {})
{
    QTest::keyClick(w->window()->windowHandle(), k, m);
    QApplication::processEvents();
    settleInput();
}

// Text typed key by key into the window, which passes it to its focused control; any
// character, Chinese too, as an input method hands it over.
inline void typeText(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QApplication::processEvents();
    settleInput();
}

// A key typed where the keyboard is: the window that has the focus.
inline void type(Qt::Key key)
{
    if (QWindow* focus = QGuiApplication::focusWindow())
        QTest::keyClick(focus, key);
}

// The text typed into a box as a seller enters Chinese: clicked, all selected, pasted.
inline void enter(QWidget* box, const QString& text)
{
    press(box);
    QApplication::clipboard()->setText(text);
    key(box, Qt::Key_A, Qt::ControlModifier);
    key(box, Qt::Key_V, Qt::ControlModifier);
}

// The row of an item view clicked in its first visible column.
inline void pressRow(QAbstractItemView* view, int row, int column = 0)
{
    const QRect r = view->visualRect(view->model()->index(row, column));
    press(view->viewport(), r.center());
}

// A combo box opened with a click and its item chosen with a click in the list.
inline void choose(QComboBox* box, int index)
{
    press(box);
    QAbstractItemView* list = box->view();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QRect r = list->visualRect(list->model()->index(index, box->modelColumn()));
    press(list->viewport(), r.center());
}

} // namespace vt::test
