// From the program as it starts: the order menu's 单号向下递增 and 单号向下递减, which number the
// ticked orders below the current one from its waybill number, and the ✎ (编辑添加) button beside
// the courier tabs, which opens the template window on the tab's template.
#include "app/TForm1.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/Clock.h"
#include "platform/text/DateText.h"
#include "platform/text/IniFile.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/ListSettle.h"
#include "tests/support/OrderGrid.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class OrderMenuNumbers : public vt::test::ShownProgram {
protected:
    // Three waiting orders, R1 the newest (listed first) with the waybill number YT00000010;
    // two courier tabs, 圆通快递 and 电子面单.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const QDateTime now = vt::text::Clock::now();
        for (int i = 1; i <= 3; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,creatime,pay_time,姓名,手机,省,城市,区,"
                   "详细地址,地址,品名,数量,快递单号) values (:t,:t,1,1,0,0,'等待发货',:p,:p,'王小明','13800000001','浙江省',"
                   "'杭州市','西湖区','文三路1号','浙江省 杭州市 西湖区 文三路1号','商品',1,:n)",
                   {{":t", QStringLiteral("R%1").arg(i)},
                    {":p", vt::text::dateTimeText(now.addSecs(-600 * i))},
                    {":n", i == 1 ? QStringLiteral("YT00000010") : QString()}});
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 2);
        ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
        ini.writeString("sec", "item1", QStringLiteral("电子面单"));
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        listAroundToday();
        ASSERT_EQ(listed(), QStringList({"R1", "R2", "R3"}));
        script.clear();
    }

    static QStringList listed()
    {
        QStringList out;
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            out << Form1->GridValue(r + 1, "tid").toString();
        return out;
    }
    static int rowOf(const QString& tid) { return int(listed().indexOf(tid)); }

    // A press on a cell of the order's row: in the tick column it ticks the order, elsewhere it
    // makes the order the current one.
    static void pressOrder(const QString& tid, bool tick)
    {
        const int row = rowOf(tid);
        ASSERT_GE(row, 0) << tid.toStdString();
        const QStringList columns = vt::test::gridFields(*Form1);
        int col = -1;
        for (int c = 0; c < columns.size() && col < 0; ++c)
            if ((columns[c] == QLatin1String("gid")) == tick && !Form1->DBGridEh1->isColumnHidden(c))
                col = c;
        ASSERT_GE(col, 0);
        QTableView* grid = Form1->DBGridEh1;
        const QModelIndex cell = Form1->DBGridEh1->model()->index(row, col);
        grid->scrollTo(cell);
        press(grid->viewport(), grid->visualRect(cell).center());
    }

    // The waybill number of the order as stored, and as its row in the list shows it.
    static QString stored(const char* tid)
    {
        return Form1->ADOConnection2.scalar("select 快递单号 from shou where tid=:t", {{":t", QString::fromLatin1(tid)}})
            .toString();
    }
    static QString shown(const char* tid)
    {
        return Form1->GridValue(rowOf(QString::fromLatin1(tid)) + 1, "快递单号").toString();
    }
};

// R2 and R3 ticked, R1 current: 单号向下递增 numbers them up from R1's number, 单号向下递减 down;
// the list shows the numbers written.
TEST_F(OrderMenuNumbers, RunsNumberTheTickedOrdersBelowTheCurrentOne)
{
    ASSERT_NO_FATAL_FAILURE(pressOrder("R2", true));
    ASSERT_NO_FATAL_FAILURE(pressOrder("R3", true));
    ASSERT_EQ(Form1->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 2);
    const struct {
        const char* entry;
        const char* second;
        const char* third;
    } cases[] = {{"N19", "YT00000011", "YT00000012"}, {"N20", "YT00000009", "YT00000008"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_NO_FATAL_FAILURE(pressOrder("R1", false));
        ASSERT_EQ(Form1->GridRecNo(), rowOf("R1") + 1);
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QString::fromLatin1(c.entry)));
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(stored("R1"), "YT00000010");
        EXPECT_EQ(stored("R2"), c.second);
        EXPECT_EQ(stored("R3"), c.third);
        EXPECT_EQ(shown("R2"), c.second);
        EXPECT_EQ(shown("R3"), c.third);
    }
}

// The order menu opened with a right press on R1 (R2 and R3 ticked); while it stands open another
// machine writes and the list is read again; then 单号向下递增 is picked. The run numbers from R1,
// found by its key, the ticked orders listed below it as the list now shows them (a newer ticked
// order now listed above R1 keeps its empty number; the second line of the merge R3 is passed
// over); when R1 has left the list nothing is written and the seller is told.
TEST_F(OrderMenuNumbers, ARunNumbersFromTheOrderTheMenuOpenedOn)
{
    const struct {
        const char* name;
        bool r1Leaves;
    } cases[] = {{"newer and older orders listed", false}, {"R1 shipped meanwhile", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::db::Connection other;
        ASSERT_TRUE(other.open(pf.file("order.dba")));
        other.exec("update shou set gid=0,statu='等待发货'");
        other.exec("delete from shou where tid not in ('R1','R2','R3') or orderno<>1");
        other.exec("update shou set 快递单号='',ordercount=1 where tid<>'R1'");
        Form1->OpenGridTable();
        vt::test::settleOrderList();
        ASSERT_EQ(listed(), QStringList({"R1", "R2", "R3"}));
        ASSERT_NO_FATAL_FAILURE(pressOrder("R2", true));
        ASSERT_NO_FATAL_FAILURE(pressOrder("R3", true));
        script.clear();

        QTableView* grid = Form1->DBGridEh1;
        const QModelIndex cell = grid->model()->index(rowOf("R1"), 1);
        grid->scrollTo(cell);
        QWidget* top = grid->window();
        QTest::mouseClick(top->windowHandle(), Qt::RightButton, {},
                          grid->viewport()->mapTo(top, grid->visualRect(cell).center()));
        ASSERT_TRUE(vt::test::waitUntil([] { return Form1->PopupMenu2->isVisible(); }));

        // Meanwhile: a newer ticked order R0, an older ticked one R4, R3 merged with a second line.
        const QDateTime now = vt::text::Clock::now();
        const auto add = [&](const char* tid, int orderno, int gid, int minutesAgo) {
            other.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,creatime,pay_time,姓名,手机,省,城市,区,"
                       "详细地址,地址,品名,数量,快递单号) values (:t,:t,:o,:o,:g,0,'等待发货',:p,:p,'王小明','13800000001',"
                       "'浙江省','杭州市','西湖区','文三路1号','浙江省 杭州市 西湖区 文三路1号','商品',1,'')",
                       {{":t", QString::fromLatin1(tid)}, {":o", orderno}, {":g", gid},
                        {":p", vt::text::dateTimeText(now.addSecs(-60 * minutesAgo))}});
        };
        add("R0", 1, 1, 1);
        add("R4", 1, 1, 40);
        other.exec("update shou set ordercount=2 where tid='R3'");
        add("R3", 2, 2, 30);
        if (c.r1Leaves)
            other.exec("update shou set statu='已发货' where tid='R1'");
        Form1->OpenGridTable();
        vt::test::settleOrderList();
        ASSERT_EQ(rowOf("R1") < 0, c.r1Leaves) << listed().join(',').toStdString();
        ASSERT_LT(rowOf("R0"), rowOf("R2"));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickMenuEntry(Form1->PopupMenu2, vt::test::orderMenuAction(Form1, "N19")));

        const auto number = [&](const char* tid, int orderno) {
            return Form1->ADOConnection2
                .scalar("select 快递单号 from shou where tid=:t and orderno=:o",
                        {{":t", QString::fromLatin1(tid)}, {":o", orderno}})
                .toString();
        };
        EXPECT_EQ(number("R1", 1), "YT00000010");
        EXPECT_EQ(number("R0", 1), "");
        EXPECT_EQ(number("R3", 2), "");
        if (c.r1Leaves) {
            EXPECT_TRUE(messages().contains(QStringLiteral("选中的订单已不在列表中，未录入单号，请查询后重试。")))
                << messages().join('|').toStdString();
            for (const char* tid : {"R2", "R3", "R4"})
                EXPECT_EQ(number(tid, 1), "") << tid;
        } else {
            EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
            EXPECT_EQ(number("R2", 1), "YT00000011");
            EXPECT_EQ(number("R3", 1), "YT00000012");
            EXPECT_EQ(number("R4", 1), "YT00000013");
        }
    }
}

// ✎ beside the courier tabs opens the template window on the template of the tab pressed.
TEST_F(OrderMenuNumbers, EditButtonOpensTheTabsTemplate)
{
    ASSERT_NE(Form2, nullptr);
    ASSERT_FALSE(Form2->isVisible());
    QTabBar* tabs = Form1->TabControl1;
    for (const QString& tab : {QStringLiteral("电子面单"), QStringLiteral("圆通快递")}) {
        SCOPED_TRACE(tab.toStdString());
        ASSERT_NO_FATAL_FAILURE(pressTab(tabs, tab));
        press(Form1->SpeedButton15); // ✎
        ASSERT_TRUE(Form2->isVisible());
        EXPECT_EQ(Form2->Edit1->text(), tab);
        EXPECT_EQ(Form2->MemTableEh1->asString("name"), tab);
        Form2->hide();
    }
}

// R2 and R3 ticked, R1 current; another machine merges R3 into R2 before the run is picked (the
// list still shows R3 as an order of its own). The run checks each order's shape at its write:
// nothing of it is written and the seller is told which order changed.
TEST_F(OrderMenuNumbers, ARunWritesNothingOnAnOrderMergedElsewhereAndNamesIt)
{
    ASSERT_NO_FATAL_FAILURE(pressOrder("R2", true));
    ASSERT_NO_FATAL_FAILURE(pressOrder("R3", true));
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(pf.file("order.dba")));
        other.exec("update shou set ordercount=2 where tid='R2'");
        other.exec("update shou set tid='R2',gid=3,orderno=2,ordercount=2,姓名='已合并' where 订单号='R3'");
    }
    ASSERT_NO_FATAL_FAILURE(pressOrder("R1", false));
    script.clear();
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("N19")));
    const auto number = [](const char* orderNumber) {
        return Form1->ADOConnection2.scalar("select 快递单号 from shou where 订单号=:n", {{":n", QString::fromLatin1(orderNumber)}})
            .toString();
    };
    EXPECT_EQ(number("R1"), "YT00000010");
    EXPECT_EQ(number("R2"), "");
    EXPECT_EQ(number("R3"), "");
    ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
    // The first order of the run that no longer has its listed shape is named: R2, which R3 joined.
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("订单R2"))) << messages()[0].toStdString();
}

// R2 merged (its further line R2-2 listed away from it once the list is sorted by 内件信息 with
// the 品名 title, either way), R2 holding YT00000020, R1, R3 and R4 ticked. 单号向下递增 picked on
// the further line numbers from R2, its order, the ticked orders listed below R2; the line itself
// and the orders above R2 get nothing.
TEST_F(OrderMenuNumbers, ARunPickedOnAFurtherLineNumbersFromItsOrderInEitherSort)
{
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(pf.file("order.dba")));
        other.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,creatime,pay_time,姓名,手机,省,城市,区,"
                   "详细地址,地址,品名,数量,快递单号) select tid,'R2-2',2,2,3,outb,statu,creatime,pay_time,'已合并',手机,省,"
                   "城市,区,详细地址,地址,品名,数量,'' from shou where tid='R2'");
        other.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,creatime,pay_time,姓名,手机,省,城市,区,"
                   "详细地址,地址,品名,数量,快递单号) select 'R4','R4',1,1,0,outb,statu,creatime,pay_time,姓名,手机,省,"
                   "城市,区,详细地址,地址,品名,数量,'' from shou where tid='R3'");
        other.exec("update shou set ordercount=2,快递单号='YT00000020' where tid='R2' and orderno=1");
        other.exec("update shou set 快递单号='' where tid='R1'");
        other.exec("update shou set 内件信息=case 订单号 when 'R2-2' then 'a' when 'R1' then 'b' when 'R2' then 'c' "
                   "when 'R3' then 'd' else 'e' end");
    }
    const struct {
        const char* way;
        QStringList order; // the list's order numbers, top to bottom
        QStringList numbered;
    } cases[] = {
        {"ascending", {"R2-2", "R1", "R2", "R3", "R4"}, {"R3", "R4"}},
        {"descending", {"R4", "R3", "R2", "R1", "R2-2"}, {"R1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        Form1->ADOConnection2.exec("update shou set 快递单号='' where 订单号<>'R2'");
        Form1->ADOConnection2.exec("update shou set gid=1 where 订单号 in ('R1','R3','R4')");
        const int title = vt::test::gridColumn(*Form1, QStringLiteral("品名"));
        ASSERT_GE(title, 0);
        QTableView* grid = Form1->DBGridEh1;
        grid->scrollTo(grid->model()->index(0, title));
        QHeaderView* h = grid->horizontalHeader();
        press(h->viewport(), QPoint(h->sectionViewportPosition(title) + h->sectionSize(title) / 2, h->height() / 2));
        vt::test::settleOrderList();
        QStringList numbers;
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            numbers << Form1->GridValue(r + 1, "订单号").toString();
        ASSERT_EQ(numbers, c.order);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("N19"), int(numbers.indexOf("R2-2"))));
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        QStringList got;
        for (const QString& n : c.order)
            got << n + "=" + Form1->ADOConnection2.scalar("select 快递单号 from shou where 订单号=:n", {{":n", n}}).toString();
        QStringList want;
        int next = 21;
        for (const QString& n : c.order)
            want << n + "="
                        + (n == "R2"                 ? QStringLiteral("YT00000020")
                           : c.numbered.contains(n) ? QStringLiteral("YT%1").arg(next++, 8, 10, QChar('0'))
                                                    : QString());
        EXPECT_EQ(got.join(' ').toStdString(), want.join(' ').toStdString());
    }
}

// R1 current with YT00000010, R2 and R3 ticked; another machine writes a waybill number onto R1,
// or onto R3, after the list was read. The run writes over no number it did not show: nothing of
// the run is written, the other machine's number stays, and the order is named.
TEST_F(OrderMenuNumbers, ARunWritesOverNoNumberAnotherMachineWroteMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(pressOrder("R2", true));
    ASSERT_NO_FATAL_FAILURE(pressOrder("R3", true));
    for (const char* changed : {"R1", "R3"}) {
        SCOPED_TRACE(changed);
        Form1->ADOConnection2.exec("update shou set 快递单号=case tid when 'R1' then 'YT00000010' else '' end");
        Form1->OpenGridTable();
        vt::test::settleOrderList();
        ASSERT_NO_FATAL_FAILURE(pressOrder("R1", false));
        {
            vt::db::Connection other;
            ASSERT_TRUE(other.open(pf.file("order.dba")));
            other.exec("update shou set 快递单号='YD-X' where tid=:t", {{":t", QString::fromLatin1(changed)}});
        }
        script.clear();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("N19")));
        EXPECT_EQ(stored(changed).toStdString(), "YD-X");
        EXPECT_EQ(stored("R2"), "");
        if (QLatin1String(changed) != QLatin1String("R3"))
            EXPECT_EQ(stored("R3"), "");
        ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
        EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("订单") + QString::fromLatin1(changed)))
            << messages()[0].toStdString();
    }
}

} // namespace
