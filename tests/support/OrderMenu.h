#pragma once
// The order menu's actions by the names they are built with, and a grid's menu reached as a seller
// reaches it: a right press on the grid's row, then a press on the entry.
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace vt::test {

template <class Slice>
QAction* orderMenuAction(Slice* slice, const QString& name)
{
    return slice->PopupMenu2 ? slice->PopupMenu2->template findChild<QAction*>(name) : nullptr;
}

// Opens `menu` with a right press on the grid's current row (its first row when none is current,
// the empty grid when it has no rows) and picks `a` with a press on its entry. The grid's window is
// shown first when it is not.
inline void pickFromGridMenu(QTableView* grid, QMenu* menu, QAction* a)
{
    ASSERT_NE(a, nullptr);
    QWidget* top = grid->window();
    if (!top->isVisible())
        top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top->windowHandle())) << top->objectName().toStdString();
    ASSERT_TRUE(grid->isVisible()) << grid->objectName().toStdString();
    QPoint at = grid->viewport()->rect().center();
    if (grid->model() && grid->model()->rowCount() > 0) {
        const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
        const QModelIndex cell = grid->model()->index(row, 1);
        grid->scrollTo(cell);
        at = grid->visualRect(cell).center();
    }
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, grid->viewport()->mapTo(top, at));
    ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); })) << a->text().toStdString();
    ASSERT_TRUE(menu->actionGeometry(a).isValid()) << a->text().toStdString();
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(a).center());
    QApplication::processEvents();
    settleInput();
}

// The order menu opened on the order grid and its entry `name` picked.
template <class Slice>
void pickOrderMenu(Slice* slice, const QString& name)
{
    QAction* a = orderMenuAction(slice, name);
    ASSERT_NE(a, nullptr) << name.toStdString();
    pickFromGridMenu(slice->DBGridEh1, slice->PopupMenu2, a);
}

} // namespace vt::test
