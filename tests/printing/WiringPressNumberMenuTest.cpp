// The waybill-number cell's drop-down on the order page, pressed through the window from the
// program as it starts: the button in the 快递单号 cell of the current row opens the menu, and its
// entries answer as the seller sees them; on the 电子面单 tab 获取单号 asks the relay for the account.
#include "orderlist/Relay.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/FakeRelay.h"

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
               {{":pay", vt::text::dateTimeText(QDateTime::currentDateTime().addSecs(-600))}});
    }

    // Presses the button of the 快递单号 cell of the first row, as the seller opens the menu.
    static void openMenu()
    {
        QTableView* grid = Form1->DBGridEh1;
        int col = -1;
        for (int c = 0; c < Form1->MemTableEh1->columns().size(); ++c)
            if (Form1->MemTableEh1->columns()[c].field == QStringLiteral("快递单号"))
                col = c;
        ASSERT_GE(col, 0);
        const QModelIndex cell = Form1->MemTableEh1->index(0, col);
        grid->scrollTo(cell);
        press(grid->viewport(), grid->visualRect(Form1->MemTableEh1->index(0, 1)).center()); // the row made current
        const QRect r = grid->visualRect(cell);
        press(grid->viewport(), QPoint(r.right() - 3, r.center().y()));
        ASSERT_TRUE(Form1->PopupMenu1->isVisible());
    }
};

// Each entry picked from the menu shows the seller its answer.
TEST_F(NumberMenu, EntriesOfTheNumberCellMenuAnswer)
{
    ASSERT_EQ(Form1->MemTableEh1->recordCount(), 1);
    const struct {
        const char* entry;
        const char* shown;
    } cases[] = {
        {"N26", "地址录入不规范，无法获取大头笔！"},       // 获取大头笔 for an unknown city
        {"N4", "该类型面单未曾打印，普通面单只能从历史单号中自动获取！"}, // 获取单号, template never printed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_NO_FATAL_FAILURE(openMenu());
        QAction* a = Form1->PopupMenu1->findChild<QAction*>(QString::fromLatin1(c.entry));
        ASSERT_NE(a, nullptr);
        pickFromMenu(Form1->PopupMenu1, a);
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
    ASSERT_NO_FATAL_FAILURE(openMenu());
    pickFromMenu(Form1->PopupMenu1, Form1->PopupMenu1->findChild<QAction*>(QStringLiteral("N4")));
    EXPECT_EQ(relay->bodies("waybserch1.jsp").size(), 1)
        << relay->endpoints().join(',').toStdString() << " " << script.texts().join('|').toStdString();
    if (Form12)
        Form12->hide();
}

} // namespace
