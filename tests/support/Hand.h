#pragma once
// Input as a hand gives it: mouse clicks and keys sent through the window that holds the widget,
// so the platform delivers them as it delivers the seller's own.
#include "platform/browser/Browser.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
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
    // The first browser window's engine starts in steps after the press that asked for it; the
    // seller, under the busy cursor, waits for its window as well.
    if (vt::browser::engineStarting())
        EXPECT_TRUE(waitUntil([] { return !vt::browser::engineStarting(); }, 60000)) << "the browser engine never started";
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

// Shows the window of w when it is not shown, and waits until it takes input.
inline void showWindowOf(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QWidget* top = w->window();
    if (!top->isVisible())
        top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top->windowHandle())) << top->objectName().toStdString();
}

// The scrolled pages holding w scrolled until w is in their view, as the seller scrolls to it.
inline void scrollTo(QWidget* w)
{
    for (QWidget* c = w->parentWidget(); c && !c->isWindow(); c = c->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(c))
            scroll->ensureWidgetVisible(w);
    QApplication::processEvents();
}

// Entry a of a shown menu picked with a click on its rectangle through the menu's window; an
// entry that takes the click closes the menu.
inline void pickMenuEntry(QMenu* menu, QAction* a)
{
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(a, nullptr) << menu->objectName().toStdString() << ": no such entry";
    const std::string entry = a->text().toStdString();
    ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); })) << entry << ": the menu is not shown";
    const QRect r = menu->actionGeometry(a);
    ASSERT_TRUE(r.isValid() && a->isVisible()) << entry << " is no entry of " << menu->objectName().toStdString();
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    if (a->isEnabled() && !a->isSeparator())
        ASSERT_FALSE(menu->isVisible()) << entry << ": the menu stayed open";
    settleInput();
}

// Opens `menu` with a right press on row `row` of the grid (its current row when below 0, its
// first row when none is current, the empty grid when it has no rows), in column `column`, and
// picks `a` with a press on its entry. The grid's window is shown first when it is not.
inline void pickFromGridMenu(QTableView* grid, QMenu* menu, QAction* a, int row = -1, int column = 1)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NO_FATAL_FAILURE(showWindowOf(grid));
    QWidget* top = grid->window();
    ASSERT_TRUE(grid->isVisible()) << grid->objectName().toStdString();
    QPoint at = grid->viewport()->rect().center();
    if (grid->model() && grid->model()->rowCount() > 0) {
        if (row < 0)
            row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
        const QModelIndex cell = grid->model()->index(row, column);
        ASSERT_TRUE(cell.isValid()) << grid->objectName().toStdString() << " row " << row << " column " << column;
        grid->scrollTo(cell);
        QApplication::processEvents();
        at = grid->visualRect(cell).center();
    }
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, grid->viewport()->mapTo(top, at));
    ASSERT_NO_FATAL_FAILURE(pickMenuEntry(menu, a));
}

// The point of a drop-down box that opens its list: its arrow (a press in the text of an
// editable box only places the cursor).
inline QPoint listArrow(QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box).center();
}

// A drop-down box opened as the seller opens it: its window shown, the box scrolled into view and
// its arrow pressed (a box may build its list, or show a panel of its own, then).
inline void openList(QComboBox* box)
{
    ASSERT_NO_FATAL_FAILURE(showWindowOf(box));
    scrollTo(box);
    ASSERT_NO_FATAL_FAILURE(press(box, listArrow(box)));
}

// Row `index` of a box's open list pressed, scrolled into the list's view first; the list closes.
inline void pickOpenListRow(QComboBox* box, int index)
{
    QAbstractItemView* list = box->view();
    const std::string name = box->objectName().toStdString();
    ASSERT_TRUE(waitUntil([list] { return list->isVisible(); })) << name << ": no list opened";
    const QModelIndex row = list->model()->index(index, box->modelColumn(), box->rootModelIndex());
    ASSERT_TRUE(row.isValid()) << name << ": no row " << index << " among " << box->count();
    list->scrollTo(row);
    QApplication::processEvents();
    // A row wider than a narrow list is pressed on its part in view.
    const QRect shown = list->visualRect(row) & list->viewport()->rect();
    ASSERT_FALSE(shown.isEmpty()) << name << ": row " << index << " out of the list's view";
    ASSERT_NO_FATAL_FAILURE(press(list->viewport(), shown.center()));
    ASSERT_TRUE(waitUntil([list] { return !list->isVisible(); })) << name << ": the list stayed open";
}

// An entry of a drop-down box picked as the seller picks it: the list opened with a press on the
// box's arrow, then a press on row `index` of it.
inline void pickFromList(QComboBox* box, int index)
{
    ASSERT_NO_FATAL_FAILURE(openList(box));
    ASSERT_NO_FATAL_FAILURE(pickOpenListRow(box, index));
}

// The same for the entry `text`, looked up once the list is open: a box may build its list then.
inline void pickFromList(QComboBox* box, const QString& text)
{
    ASSERT_NO_FATAL_FAILURE(openList(box));
    ASSERT_TRUE(waitUntil([box] { return box->view()->isVisible(); })) << box->objectName().toStdString() << ": no list opened";
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << box->objectName().toStdString() << ": no entry " << text.toStdString();
    ASSERT_NO_FATAL_FAILURE(pickOpenListRow(box, index));
}

} // namespace vt::test
