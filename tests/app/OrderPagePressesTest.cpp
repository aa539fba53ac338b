// The order page's own controls pressed through the window, from the program as it starts, each
// checked by what the seller then sees: the column titles sort, the delivery-note tabs filter,
// the field filter's value list offers the field's values and a pick filters, and a double-click
// on a buyer in the grid's frozen columns opens that order's details.
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderPageGrid.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "platform/text/Clock.h"
#include "tests/support/OrderGrid.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString paidMinutesAgo(int minutes, const QDateTime& now)
{
    return vt::text::dateTimeText(now.addSecs(-60 * minutes));
}

class OrderPagePresses : public vt::test::ShownProgram {
protected:
    // Three unprinted orders: paid 30, 20 and 10 minutes ago; A2's delivery note is printed and
    // it carries a waybill number.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const struct { const char* tid; const char* contents; int minutes; bool notePrinted; const char* number; } orders[] = {
            {"A1", "b-帽子", 30, false, ""}, {"A2", "c-围巾", 20, true, "7500002"}, {"A3", "a-手套", 10, false, ""}};
        const QDateTime now = vt::text::Clock::now();
        for (const auto& o : orders)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,省,品名,内件信息,数量,pay_time,statu,货单打印,快递单号) "
                   "values (:t,:t,1,1,0,0,'王五','浙江省',:i,:i,1,:pay,'等待发货',:np,:no)",
                   {{":t", QString::fromUtf8(o.tid)}, {":i", QString::fromUtf8(o.contents)}, {":pay", paidMinutesAgo(o.minutes, now)},
                    {":np", o.notePrinted}, {":no", QString::fromUtf8(o.number)}});
    }

    static QStringList tids()
    {
        QStringList out;
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            out << Form1->GridValue(r + 1, "tid").toString();
        return out;
    }

    static int columnOf(const QString& field)
    {
        const QStringList columns = vt::test::gridFields(*Form1);
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c] == field)
                return c;
        return -1;
    }

    // A press on a column title where the seller sees it (the frozen columns' copy included).
    static void pressTitle(const QString& field)
    {
        const int c = columnOf(field);
        ASSERT_GE(c, 0) << field.toStdString();
        QHeaderView* h = Form1->DBGridEh1->horizontalHeader();
        press(h->viewport(), QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
    }

};

TEST_F(OrderPagePresses, TitlesAndDeliveryNoteTabsOrderAndFilterTheRows)
{
    ASSERT_EQ(tids(), QStringList({"A3", "A2", "A1"})); // newest payment first
    struct Case {
        const char* what;
        std::function<void()> press;
        QStringList rows;
    };
    const Case cases[] = {
        {"付款时间 title: oldest first", [] { pressTitle("paytime"); }, {"A1", "A2", "A3"}},
        {"付款时间 title again: newest first", [] { pressTitle("paytime"); }, {"A3", "A2", "A1"}},
        {"品名 title: by contents", [] { pressTitle(QStringLiteral("品名")); }, {"A3", "A1", "A2"}},
        {"品名 title again: by contents, descending", [] { pressTitle(QStringLiteral("品名")); }, {"A2", "A1", "A3"}},
        {"已打印 tab: printed notes", [] { pressTab(Form1->TabControl5, QStringLiteral("已打印")); }, {"A2"}},
        {"未打印 tab: notes to print", [] { pressTab(Form1->TabControl5, QStringLiteral("未打印")); }, {"A1", "A3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.press();
        EXPECT_EQ(tids(), c.rows) << script.texts().join('|').toStdString();
    }
}

TEST_F(OrderPagePresses, TheValueListOffersTheFieldsValuesAndItsPickFilters)
{
    vt::test::pickFromList(Form1->ComboBox6, QStringLiteral("快递单号"));
    ASSERT_EQ(Form1->ComboBox6->currentText(), QStringLiteral("快递单号"));
    vt::test::openList(Form1->ComboBox7);
    QStringList offered;
    for (int i = 0; i < Form1->ComboBox7->count(); ++i)
        offered << Form1->ComboBox7->itemText(i);
    Form1->ComboBox7->hidePopup();
    EXPECT_EQ(offered, QStringList({QStringLiteral("全部"), QStringLiteral("空"), QStringLiteral("非空")}));

    struct Case {
        const char* value;
        QStringList rows;
    };
    for (const Case& c : {Case{"非空", {"A2"}}, Case{"空", {"A3", "A1"}}}) {
        SCOPED_TRACE(c.value);
        vt::test::pickFromList(Form1->ComboBox7, QString::fromUtf8(c.value));
        QTest::keyClick(Form1->windowHandle(), Qt::Key_Return); // Enter in the box runs 查询
        QApplication::processEvents();
        vt::test::settleInput();
        EXPECT_EQ(tids(), c.rows) << script.texts().join('|').toStdString();
    }

    // 自定义, the last value of 到达省份, opens the province boxes.
    vt::test::pickFromList(Form1->ComboBox6, QStringLiteral("到达省份"));
    vt::test::openList(Form1->ComboBox7);
    const int last = Form1->ComboBox7->count() - 1;
    ASSERT_GT(last, 0);
    EXPECT_EQ(Form1->ComboBox7->itemText(last), QStringLiteral("自定义"));
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOpenListRow(Form1->ComboBox7, last));
    QWidget* panel = Form1->findChild<QWidget*>(QStringLiteral("Panel16"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
}

// The 买家ID column stands in the grid's frozen columns, which lie over the grid's own cells: a
// double-click there opens the details of that row's order.
TEST_F(OrderPagePresses, DoubleClickOnABuyerOpensThatOrdersDetails)
{
    auto* grid = qobject_cast<vt::orderlist::OrderGridView*>(Form1->DBGridEh1);
    ASSERT_NE(grid, nullptr);
    QTableView* frozen = grid->frozenView();
    const int buyer = columnOf(QStringLiteral("昵称"));
    ASSERT_GE(buyer, 0);
    ASSERT_LT(buyer, grid->frozenColumns());
    for (const char* tid : {"A1", "A3"}) {
        SCOPED_TRACE(tid);
        const int row = int(tids().indexOf(QString::fromUtf8(tid)));
        ASSERT_GE(row, 0);
        const QRect cell = frozen->visualRect(Form1->DBGridEh1->model()->index(row, buyer));
        ASSERT_TRUE(frozen->isVisible() && cell.isValid());
        // Closed first: a single click on a row only refreshes details already open.
        if (Form7 && Form7->isVisible())
            press(Form7->SpeedButton3);
        ASSERT_FALSE(Form7 && Form7->isVisible());
        QTest::qWait(QApplication::doubleClickInterval() + 50); // no click before joins in
        QTest::mouseDClick(Form1->windowHandle(), Qt::LeftButton, {}, frozen->viewport()->mapTo(Form1, cell.center()));
        QApplication::processEvents();
        ASSERT_TRUE(Form7 && Form7->isVisible()) << script.texts().join('|').toStdString();
        EXPECT_EQ(Form7->Edit1->text(), QString::fromUtf8(tid)); // 订单编号
    }
}

} // namespace
