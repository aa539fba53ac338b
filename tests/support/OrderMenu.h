#pragma once
// The order list's menus reached as a seller reaches them: the order menu with a right press on a
// row of the grid, the number menu with a press on the button of a row's 快递单号 cell; then a
// press on the entry.
#include "tests/support/Hand.h"
#include "tests/support/OrderGrid.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QTableView>
#include <gtest/gtest.h>

namespace vt::test {

template <class Slice>
QAction* orderMenuAction(Slice* slice, const QString& name)
{
    return slice->PopupMenu2 ? slice->PopupMenu2->template findChild<QAction*>(name) : nullptr;
}

// The order menu opened on the order grid (see pickFromGridMenu) and its entry `name` picked.
template <class Slice>
void pickOrderMenu(Slice* slice, const QString& name, int row = -1, int column = 1)
{
    QAction* a = orderMenuAction(slice, name);
    ASSERT_NE(a, nullptr) << name.toStdString();
    ASSERT_NO_FATAL_FAILURE(pickFromGridMenu(slice->DBGridEh1, slice->PopupMenu2, a, row, column));
}

// The number menu opened with a press on the button at the right end of the 快递单号 cell (of row
// `row`, pressed first to make it current, or of the current row when below 0) and its entry
// `name` picked.
template <class Slice>
void pickNumberMenu(Slice* slice, const QString& name, int row = -1)
{
    QTableView* grid = slice->DBGridEh1;
    QMenu* menu = slice->PopupMenu1;
    ASSERT_NE(menu, nullptr);
    QAction* a = menu->template findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name.toStdString();
    ASSERT_NO_FATAL_FAILURE(showWindowOf(grid));
    if (row >= 0) {
        const QModelIndex first = grid->model()->index(row, 1);
        grid->scrollTo(first);
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(press(grid->viewport(), grid->visualRect(first).center()));
    }
    ASSERT_TRUE(grid->currentIndex().isValid()) << "no current row";
    const int col = vt::test::gridColumn(*slice, QStringLiteral("快递单号"));
    ASSERT_GE(col, 0);
    const QModelIndex cell = grid->model()->index(grid->currentIndex().row(), col);
    grid->scrollTo(cell);
    QApplication::processEvents();
    const QRect r = grid->visualRect(cell);
    ASSERT_NO_FATAL_FAILURE(press(grid->viewport(), QPoint(r.right() - 3, r.center().y())));
    ASSERT_NO_FATAL_FAILURE(pickMenuEntry(menu, a));
}

} // namespace vt::test
