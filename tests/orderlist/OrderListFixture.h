#pragma once
// A main window over a temporary program folder, with steps to connect its databases and open
// the order list as start-up does; and a small picture for fake picture hosts.
#include "OrderFixture.h"
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "tests/support/Hand.h"
#include "tests/support/ListSettle.h"
#include "tests/support/PressShown.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>

namespace vt::test {

// A PNG of side x side pixels in one colour.
inline QByteArray pngBytes(int side, Qt::GlobalColor colour)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override { openWindow(); }
    void TearDown() override
    {
        delete form;
        Form1 = nullptr;
    }

    // A new main window (in place of any earlier one) that uses the program folder.
    void openWindow()
    {
        delete form;
        Form1 = form = new TForm1;
        form->ProgramFolder = folder.path();
    }

    // Fresh databases with the small order list in order.dba; `more` changes them further.
    void createOrders(const std::function<void(vt::db::Connection&)>& more = {})
    {
        folder.createDatabases();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(folder.file("order.dba")));
        insertFixture(c);
        if (more)
            more(c);
    }

    // The working database, with the shop's tuser row open.
    [[nodiscard]] bool connectOrders()
    {
        if (!form->ADOConnection2.open(folder.file("order.dba")))
            return false;
        form->ADOTable1.setConnection(&form->ADOConnection2);
        form->ADOTable1.setTable("tuser");
        form->ADOTable1.open();
        return true;
    }

    [[nodiscard]] bool connectBackup()
    {
        if (!form->ADOConnection1.open(folder.file("backup.dba")))
            return false;
        form->ADOQuery4.setConnection(&form->ADOConnection1);
        return true;
    }

    // The order list's own start-up steps on the connected working database.
    void openOrderList()
    {
        form->orders().rows().setConnection(&form->ADOConnection2);
        form->ADOQuery3.setConnection(&form->ADOConnection2);
        form->ReadStartupSettings();
        form->OpenDefaultOrderList();
        form->OpenGridTable();
        vt::test::settleOrderList();
    }

    // Queries the orders paid from 2024-03-05 10:00 up to 2024-03-06.
    void queryFixtureWindow()
    {
        form->DateTimePicker1->setDate(QDate(2024, 3, 5));
        form->ComboBox1->setCurrentText("10");
        form->ComboBox2->setCurrentText("00");
        form->DateTimePicker2->setDate(QDate(2024, 3, 6));
        ASSERT_NO_FATAL_FAILURE(showWindow());
        vt::test::press(form->SpeedButton22);
    }

    // The window shown as a seller sees it (1024x768 unless it is on show already).
    void showWindow()
    {
        if (!form->isVisible()) {
            form->resize(1024, 768);
            form->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->windowHandle()));
    }

    // The basic-settings page shown with a press on 基础设置.
    void showSettingsPage()
    {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        vt::test::press(form->SpeedButton2);
        ASSERT_TRUE(form->TabSheet3->isVisible());
    }

    // A press on a control of the scrolling settings page, scrolled into view first.
    void pressOnPage(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        if (auto* scroll = form->findChild<QScrollArea*>("SettingsScroll"))
            scroll->ensureWidgetVisible(w);
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        vt::test::press(w, at);
    }

    // A tick box or choice pressed on its box: a wide row's middle lies past its text.
    void tick(QAbstractButton* b) { ASSERT_NO_FATAL_FAILURE(pressOnPage(b, QPoint(6, b->height() / 2))); }

    // A tab of a tab row pressed; the whole tab lies in the row at the window's size.
    void pressTab(QTabBar* bar, int index)
    {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        const QRect tab = bar->tabRect(index);
        ASSERT_TRUE(bar->isTabVisible(index) && bar->rect().contains(tab)) << bar->objectName().toStdString() << " tab " << index;
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(bar, tab.center()));
    }

    // A cell of the order grid pressed, scrolled into view first; the first columns lie under
    // their frozen overlay, which takes the press.
    void pressCell(int row, int column)
    {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QTableView* grid = form->DBGridEh1;
        const QModelIndex cell = grid->model()->index(row, column);
        ASSERT_TRUE(cell.isValid()) << row << "," << column;
        grid->scrollTo(cell);
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(grid, grid->viewport()->mapTo(grid, grid->visualRect(cell).center())));
    }

    // The title of a grid column pressed.
    void pressTitle(int column)
    {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QTableView* grid = form->DBGridEh1;
        QHeaderView* titles = grid->horizontalHeader();
        grid->scrollTo(grid->model()->index(0, column));
        QApplication::processEvents();
        const QPoint inTitles(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2, titles->height() / 2);
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(grid, titles->viewport()->mapTo(grid, inTitles)));
    }

    // An entry of the sort menu picked: 排序方式 pressed and the entry pressed in the menu.
    void pickSortEntry(QAction* entry)
    {
        ASSERT_NE(entry, nullptr);
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(form->SpeedButton33));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickMenuEntry(form->PopupMenu4, entry));
    }

    TempProgramFolder folder;
    TForm1* form = nullptr;
    SettleOrderListAfterInput settleList;
};

} // namespace vt::test
