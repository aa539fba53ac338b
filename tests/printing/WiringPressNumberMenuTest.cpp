// The waybill-number cell's drop-down on the order page, pressed through the window from the
// program as it starts: the button in the 快递单号 cell of the current row opens the menu, and its
// entries answer as the seller sees them; on the 电子面单 tab 获取单号 asks the relay for the account.
#include "orderlist/Relay.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"

#include <QMenu>
#include <QTabBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

class NumberMenu : public vt::test::ShownProgram {
protected:
    // One unprinted order whose city the region table does not know.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,省,城市,区,地址,品名,内件信息,数量,pay_time,statu,货单打印,快递单号) "
               "values ('A1','A1',1,1,0,0,'王五','浙江省','无此市','西湖区','文三路1号','帽子','帽子',1,:pay,'等待发货',0,'')",
               {{":pay", vt::text::dateTimeText(vt::text::Clock::now().addSecs(-600))}});
    }
};

// Each entry picked from the menu shows the seller its answer.
TEST_F(NumberMenu, EntriesOfTheNumberCellMenuAnswer)
{
    ASSERT_EQ(Form1->GridRowCount(), 1);
    const struct {
        const char* entry;
        const char* shown;
    } cases[] = {
        {"N26", "地址录入不规范，无法获取大头笔！"},       // 获取大头笔 for an unknown city
        {"N4", "该类型面单未曾打印，普通面单只能从历史单号中自动获取！"}, // 获取单号, template never printed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(Form1, QString::fromLatin1(c.entry), 0));
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.shown))) << script.texts().join('|').toStdString();
    }
}

class NumberMenuOnTheWaybillTab : public NumberMenu {
protected:
    void prepareFolder() override
    {
        NumberMenu::prepareFolder();
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), relay->host());
    }
    void SetUp() override
    {
        NumberMenu::SetUp();
        if (HasFatalFailure())
            return;
        Form1->ServerBaseUrl = relay->base();
    }
    void TearDown() override
    {
        NumberMenu::TearDown();
        vt::orderlist::relayHttp().reset();
    }
    std::unique_ptr<vt::test::FakeRelay> relay;
};

// 获取单号 on the 电子面单 tab's template asks the relay for the account before the get-number
// window opens.
TEST_F(NumberMenuOnTheWaybillTab, GetNumberAsksForTheAccount)
{
    QTabBar* couriers = Form1->TabControl1;
    const int tab = Form1->CourierTabs().indexOf(QStringLiteral("电子面单"));
    ASSERT_GE(tab, 0);
    press(couriers, couriers->tabRect(tab).center());
    ASSERT_EQ(couriers->currentIndex(), tab);
    relay->reply("waybserch1.jsp", QStringLiteral("{\"cainiao_waybill_ii_search_response\":{}}"));
    ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(Form1, QStringLiteral("N4"), 0));
    EXPECT_EQ(relay->bodies("waybserch1.jsp").size(), 1)
        << relay->endpoints().join(',').toStdString() << " " << script.texts().join('|').toStdString();
    if (Form12)
        Form12->hide();
}

} // namespace

namespace {

// 获取单号 on the 圆通快递 tab, a template that printed before: the next number of its series.
class NumberMenuNextNumber : public NumberMenu {
protected:
    virtual QString storedNumber() const { return QStringLiteral("YT00000012"); }
    void prepareFolder() override
    {
        NumberMenu::prepareFolder();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update report set numbo=:n where name='圆通快递'", {{":n", storedNumber()}});
    }
    // 获取单号 picked; only what it shows is left in the script.
    void pickGetNumber()
    {
        script.clear();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(Form1, QStringLiteral("N4"), 0));
    }
    QString storedNumbo() const
    {
        return Form1->ADOConnection2.scalar("select numbo from report where name='圆通快递'").toString();
    }
    static QString cell() { return Form1->GridValue(1, "快递单号").toString(); }
};

// The number handed out moves the series on in report; a refused write leaves both as they were
// and tells the seller.
TEST_F(NumberMenuNextNumber, TheSeriesMovesOnOnlyWhenStored)
{
    ASSERT_EQ(Form1->CourierTabs().value(Form1->TabControl1->currentIndex()), QStringLiteral("圆通快递"));
    ASSERT_NO_FATAL_FAILURE(pickGetNumber());
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(cell(), QStringLiteral("YT00000013"));
    EXPECT_EQ(storedNumbo(), QStringLiteral("YT00000013"));

    Form1->ADOConnection2.execNative("create trigger refuse before update on report begin select raise(abort,'磁盘写入被拒绝'); end");
    ASSERT_NO_FATAL_FAILURE(pickGetNumber());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("磁盘写入被拒绝"))) << messages()[0].toStdString();
    EXPECT_EQ(cell(), QStringLiteral("YT00000013"));
    EXPECT_EQ(storedNumbo(), QStringLiteral("YT00000013"));
}

class NumberMenuBrokenSeries : public NumberMenuNextNumber {
protected:
    QString storedNumber() const override { return QStringLiteral("YTABC12X"); }
};

TEST_F(NumberMenuBrokenSeries, ANumberWithoutDigitsIsRefusedInWords)
{
    ASSERT_NO_FATAL_FAILURE(pickGetNumber());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("\"YTABC12X\" is not a valid integer value")});
    EXPECT_EQ(cell(), QString());
    EXPECT_EQ(storedNumbo(), QStringLiteral("YTABC12X"));
}

} // namespace
