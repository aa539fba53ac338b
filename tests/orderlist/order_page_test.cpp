// The order page of the main window driven as a user would: query, tabs, ticks, typed numbers,
// select-all, column widths.
#include "OrderFixture.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderPageWidgets.h"
#include "orderlist/Settings.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test starts with the page already listed for 2024-03-05 10:00:00 to the end of 2024-03-06,
// built on a seeded database in its own temporary folder. If an ASSERT in SetUp fails, the test
// body is skipped but TearDown still runs, so it has to cope with a form that was not yet made.
class OrderPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::app::resetTerminated();
        folder.createDatabases();
        {
            // The seeding connection lives in its own block, so it is gone before the form opens
            // the same order.dba.
            vt::db::Connection c;
            ASSERT_TRUE(c.open(folder.file("order.dba")));
            vt::test::insertFixture(c);
        }
        // The order list's own start-up steps on a connected working database.
        Form1 = form = new TForm1;
        // The folder has to be set before ReadStartupSettings, because the settings file is found
        // through it.
        form->ProgramFolder = folder.path();
        ASSERT_TRUE(form->ADOConnection2.open(folder.file("order.dba")));
        form->ADOQuery1.setConnection(&form->ADOConnection2);
        form->ADOQuery3.setConnection(&form->ADOConnection2);
        form->ADOTable1.setConnection(&form->ADOConnection2);
        form->ADOTable1.setTable("tuser");
        form->ADOTable1.open();
        form->ReadStartupSettings();
        form->OpenDefaultOrderList();
        form->OpenGridTable();
        ASSERT_TRUE(form->ADOQuery1.active());
        // Start takes a date, an hour and a minute; the end date counts to 23:59:59. The click on
        // SpeedButton22 then runs the query with these values.
        form->DateTimePicker1->setDate(QDate(2024, 3, 5));
        form->ComboBox1->setCurrentText("10");
        form->ComboBox2->setCurrentText("00");
        form->DateTimePicker2->setDate(QDate(2024, 3, 6));
        form->SpeedButton22->click();
    }
    void TearDown() override
    {
        // The form goes first, while the folder holding its open database still exists. Clearing
        // Form1 keeps the next test from reaching the deleted window.
        delete form;
        Form1 = nullptr;
    }

    // Gives the listed rows as "tid/orderno" in grid order, so one comparison checks both which
    // rows are there and how they are sorted.
    QStringList gridRows() const
    {
        QStringList out;
        for (int r = 0; r < form->MemTableEh1->recordCount(); ++r)
            out << form->MemTableEh1->value(r, "tid").toString() + "/" + form->MemTableEh1->value(r, "orderno").toString();
        return out;
    }
    // A merged order has several rows under one tid, so both parts must match. Gives -1 when the
    // row is not listed.
    int rowOf(const QString& tid, int orderno = 1) const
    {
        for (int r = 0; r < form->MemTableEh1->recordCount(); ++r)
            if (form->MemTableEh1->value(r, "tid").toString() == tid && form->MemTableEh1->value(r, "orderno").toInt() == orderno)
                return r;
        return -1;
    }
    // Reads the stored value from the database, not from the grid, so a test can tell a saved
    // change from one that is only displayed. The column name is pasted into the statement, while
    // tid and orderno are bound.
    QVariant shou(const QString& column, const QString& tid, int orderno = 1)
    {
        return form->ADOConnection2.scalar("select " + column + " from shou where tid=:t and orderno=:n",
                                           {{":t", tid}, {":n", orderno}});
    }
    // Calls the click handler directly for column 0, the tick column; no mouse event is involved.
    // A second call on the same row takes the tick off again.
    void clickTick(int row)
    {
        form->DBGridEh1CellClick(form->MemTableEh1->index(row, 0));
    }

    vt::test::TempProgramFolder folder;
    vt::ui::Script script;
    TForm1* form = nullptr;
};

TEST_F(OrderPage, QueryListsTheWindowAndKeepsTheCondition)
{
    // Newest payment first: M1 comes before A1, and orderno puts the two rows of M1 in sequence.
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2", "A1/1"}));
    // Single orders are kept when 退款 is empty or null, orders of several rows when refound is
    // below 2. The sort is held apart in SortClause, so another order can be appended to this
    // text.
    EXPECT_EQ(form->ListStatement,
              "select * from shou where pay_time>='2024-03-05 10:00:00' and pay_time<='2024-03-06 23:59:59'"
              " and statu='等待发货' and 快单打印=false and ((ordercount<2 and (退款 is null or 退款='')) or "
              "(ordercount>1 and refound<2))");
    EXPECT_EQ(form->SortClause, " order by pay_time DESC,tid,orderno");
    EXPECT_EQ(form->MemTableEh1->headerData(3, Qt::Horizontal).toString(), "时间");
}

TEST_F(OrderPage, FieldFilterAndNumberCheck)
{
    form->ComboBox6->setCurrentText("电话");
    // The typed value is trimmed before use, and the box then shows the trimmed text.
    form->ComboBox7->setEditText("  0571 ");
    form->SpeedButton22->click();
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
    EXPECT_EQ(form->ComboBox7->currentText(), "0571");

    form->ComboBox6->setCurrentText("总重");
    // 总重 takes numbers only. "5公斤" brings up the message and the query is not replaced, so the row
    // found by 0571 is still listed.
    form->ComboBox7->setEditText("5公斤");
    form->SpeedButton22->click();
    EXPECT_TRUE(script.wasShown("此项必须输入有效的数字！"));
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});

    form->ComboBox6->setCurrentText("快递单号");
    form->ComboBox7->setEditText("YT");
    form->SpeedButton22->click();
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2"}));
    EXPECT_TRUE(form->ListStatement.endsWith(")"));
    // A status tab keeps the whole-order form and the filter.
    form->TabControl2->setCurrentIndex(0);
    // QTabBar reports a change only when the index really changes, so the handler is called by
    // hand to run in either case.
    form->TabControl2Change();
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2"}));
    // -1 means no tab is selected: choosing a status tab releases the delivery tabs.
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl5), -1);
}

TEST_F(OrderPage, SearchClearsTicksAndFindsTypedTextLiterally)
{
    // A1 is ticked first and is also found by the search below, so a gid of 0 afterwards shows
    // that the search clears ticks even on rows it lists.
    clickTick(rowOf("A1"));
    ASSERT_EQ(shou("gid", "A1").toInt(), 1);
    // The apostrophe must reach the statement as text; unquoted it would end the literal early.
    form->Edit22->setText("O'Neil");
    form->SpeedButton67->click();
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
    EXPECT_EQ(shou("gid", "A1").toInt(), 0);
    // A search drops the tab condition and goes back to the first status tab.
    EXPECT_EQ(form->TabClause, "");
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl2), 0);
    EXPECT_TRUE(form->SearchText.isEmpty());

    // As a wildcard, % would match the other rows as well. Finding A1 alone shows it is looked up
    // as a plain character.
    form->Edit22->setText("%");
    form->SpeedButton67->click();
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
}

TEST_F(OrderPage, TickGoesToTheRowWithTheSameId)
{
    // The order-list query is re-read in another order behind the grid's back.
    form->ADOQuery1.close();
    // Without DESC the query now runs A1/1, M1/1, M1/2 while the grid still has A1 in row 2. A
    // tick placed by row number would land on M1/2, so the row must be found by its id.
    form->ADOQuery1.setSql(form->ListStatement + " order by pay_time,tid,orderno");
    form->ADOQuery1.open();
    const int a1 = rowOf("A1");
    clickTick(a1);
    EXPECT_EQ(shou("gid", "A1").toInt(), 1);
    EXPECT_EQ(shou("gid", "M1").toInt(), 0);
    EXPECT_EQ(form->MemTableEh1->value(a1, "gid").toInt(), 1);
    clickTick(a1);
    EXPECT_EQ(shou("gid", "A1").toInt(), 0);
    // A further row of a merged order is never ticked.
    clickTick(rowOf("M1", 2));
    // 3 is the mark on a further row of a merged order. Clicks and select-all both leave it as it
    // is.
    EXPECT_EQ(shou("gid", "M1", 2).toInt(), 3);
}

TEST_F(OrderPage, TypedWaybillNumberIsStoredWithOrWithoutACourierTab)
{
    form->SetGridReadOnly(false);
    const int col = form->MemTableEh1->columnOf("快递单号");
    const int a1 = rowOf("A1");
    // setData is the call a cell editor makes when a typed value is committed, so this takes the
    // same path as typing.
    EXPECT_TRUE(form->MemTableEh1->setData(form->MemTableEh1->index(a1, col), "SF0001"));
    EXPECT_EQ(shou("快递单号", "A1").toString(), "SF0001");
    // With no courier tabs present the number is stored and the courier stays empty.
    EXPECT_EQ(shou("快递", "A1").toString(), "");

    // Being a child of the form, the tab bar is deleted with it. Tab 1 is current, so the next
    // typed number should also store 圆通速递 as the courier, in the database and in the grid.
    auto* couriers = new QTabBar(form);
    couriers->setObjectName("TabControl1");
    couriers->addTab("中通快递");
    couriers->addTab("圆通速递");
    couriers->setCurrentIndex(1);
    EXPECT_TRUE(form->MemTableEh1->setData(form->MemTableEh1->index(a1, col), "YT0002"));
    EXPECT_EQ(shou("快递单号", "A1").toString(), "YT0002");
    EXPECT_EQ(shou("快递", "A1").toString(), "圆通速递");
    EXPECT_EQ(form->MemTableEh1->value(a1, "快递").toString(), "圆通速递");
    EXPECT_EQ(form->WaybillNumberTyped, 0);
}

TEST_F(OrderPage, SelectAllHonoursPageSize)
{
    form->TabControl2->setCurrentIndex(0);
    form->TabControl2Change();
    ASSERT_EQ(gridRows(), (QStringList{"B1/1", "M1/1", "M1/2", "A3/1", "A1/1"}));
    form->ComboBox16->setCurrentText("2");
    form->CheckBox1->click();
    // Page size 2 takes the first two rows that can be ticked in grid order: B1/1 and M1/1.
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 2);
    EXPECT_EQ(shou("gid", "B1").toInt(), 1);
    EXPECT_EQ(shou("gid", "M1").toInt(), 1);
    EXPECT_EQ(form->MemTableEh1->value(rowOf("B1"), "gid").toInt(), 1);

    form->ComboBox16->setCurrentText("全部");
    form->CheckBox1->click(); // unticked now
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 0);
    form->CheckBox1->click();
    // Five rows are listed, but M1/2 keeps its 3, which leaves four with gid 1.
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 4);
    EXPECT_EQ(shou("gid", "M1", 2).toInt(), 3);
    EXPECT_EQ(shou("gid", "C1").toInt(), 0); // outside the window

    // A page size that is not a plain number ends in an error box.
    form->ComboBox16->setCurrentText("2;");
    form->CheckBox1->click();
    EXPECT_EQ(script.shown().last().kind, vt::ui::Shown::Error);
}

TEST_F(OrderPage, DeliveryTabsAndStatusTabsExcludeEachOther)
{
    form->TabControl5->setCurrentIndex(1);
    form->TabControl5Change();
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl2), -1);
    EXPECT_EQ(form->TabClause, " and 货单打印=true");
    // No fixture row in this window has its delivery list printed, so the tab lists nothing.
    EXPECT_TRUE(gridRows().isEmpty());
    form->TabControl2->setCurrentIndex(1);
    form->TabControl2Change();
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl5), -1);
    // The delivery condition is gone again; otherwise this list would be empty too.
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2", "A1/1"}));
}

TEST_F(OrderPage, SortAndStatusSwitchTheTimeColumn)
{
    form->DBGridEh1TitleClick(3);
    // Only the time changes direction. tid and orderno stay ascending, so M1/1 precedes M1/2 in
    // both orders.
    EXPECT_EQ(form->SortClause, " order by pay_time,tid,orderno");
    EXPECT_EQ(form->tmod, 1);
    EXPECT_EQ(gridRows(), (QStringList{"A1/1", "M1/1", "M1/2"}));
    // For shipped orders both the heading and the time window move from pay_time to creatime.
    form->ComboBox5->setCurrentText("已发货");
    form->SpeedButton22->click();
    EXPECT_EQ(form->MemTableEh1->headerData(3, Qt::Horizontal).toString(), "创建时间");
    EXPECT_TRUE(form->TimeClause.startsWith("creatime>="));
    form->DBGridEh1TitleClick(3); // creatime: nothing
    EXPECT_EQ(form->tmod, 1);
}

TEST_F(OrderPage, ColumnWidthsAndRowHeightPersist)
{
    // Column 5 lies before the picture column, which goes in at 11, so its index stays the same
    // when that column appears.
    form->DBGridEh1->setColumnWidth(5, 150);
    form->CheckBox4->click(); // picture column: 25 columns, row height 80
    ASSERT_EQ(form->MemTableEh1->columnCount(), 25);
    EXPECT_EQ(form->MemTableEh1->columnOf("pic"), 11);
    form->WriteExitSettings();
    vt::text::IniFile ini(vt::orderlist::settingsPath(folder.path()));
    // The row height is stored in scaled pixels, the column width exactly as it was set.
    EXPECT_EQ(ini.readInteger("grid", "rowheight"), vt::app::scaled(80));
    EXPECT_EQ(ini.readInteger("grid", "col5"), 150);
    // 25 columns are numbered from 0, so col24 is the last one.
    EXPECT_TRUE(ini.valueExists("grid", "col24"));
    // The picture column is switched off after the settings were written, so the file still holds
    // the tall rows, and the second form below must read them back.
    form->CheckBox4->click();
    EXPECT_EQ(form->MemTableEh1->columnCount(), 24);

    TForm1 second;
    second.ProgramFolder = folder.path();
    second.ReadStartupSettings();
    EXPECT_EQ(second.DBGridEh1->columnWidth(5), 150);
    EXPECT_EQ(second.DBGridEh1->verticalHeader()->defaultSectionSize(), vt::app::scaled(80));
}

TEST_F(OrderPage, FilterPanelsWriteTheValueBox)
{
    form->ComboBox6->setCurrentText("总重");
    // No popup opens here, so the drop-down and close-up handlers are called by hand. A number
    // field offers two entries, and picking the second opens the range panel on close-up.
    form->ComboBox7DropDown();
    EXPECT_EQ(form->ComboBox7->count(), 2);
    form->ComboBox7->setCurrentIndex(1);
    form->ComboBox7CloseUp();
    // isHidden reads the panel's own flag; isVisible would also depend on the main window being on
    // screen.
    EXPECT_FALSE(form->Panel17->isHidden());
    form->ComboBox8->setCurrentText(">");
    form->Edit13->setText("5");
    // This box adds the second bound, so >5 and <10 are joined by 并且.
    form->CheckBox39->click();
    form->ComboBox9->setCurrentText("<");
    form->Edit14->setText("10");
    form->Button4->click();
    EXPECT_EQ(form->ComboBox7->currentText(), ">5 并且 <10");
    EXPECT_TRUE(form->Panel17->isHidden());

    // The × resets the condition without re-running the list.
    form->SpeedButton22->click();
    const QStringList rows = gridRows();
    form->SpeedButton25Click();
    EXPECT_EQ(form->ComboBox7->currentText(), "全部");
    EXPECT_TRUE(form->FieldFilterClause.isEmpty());
    // The condition is empty now, but the rows are still those of the last query.
    EXPECT_EQ(gridRows(), rows);
}

} // namespace

namespace {

// The main window with the fixture list; VT_SCREENSHOT names a PNG file to write it to.
TEST_F(OrderPage, MainWindowPicture)
{
    form->DateTimePicker1->setDate(QDate(2024, 3, 5));
    form->ComboBox1->setCurrentText("09");
    form->TabControl2->setCurrentIndex(0);
    form->SpeedButton22->click();
    form->TabControl2Change();
    form->CheckBox2->click();
    form->DBGridEh1CellClick(form->MemTableEh1->index(rowOf("A1"), 0));
    form->PageControl1->tabBar()->hide();
    form->resize(1280, 720);
    form->show();
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage img = form->grab().toImage();
    EXPECT_FALSE(img.isNull());
    const QByteArray out = qgetenv("VT_SCREENSHOT");
    if (!out.isEmpty())
        EXPECT_TRUE(img.save(QString::fromLocal8Bit(out), "PNG"));
}

} // namespace
