// 删除订单 answered after the order list was read again while its question was open: the order
// asked about goes, and only that one.
#include "orderlist/OrderGridModel.h"
#include "tests/support/ListSettle.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"

#include <QMenu>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

class DeleteQuestionHeld : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "D1", "D2", 0);
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        listAroundToday();
        ASSERT_EQ(orderPageTids(), QStringList({"D1", "D2"}));
        script.clear(); // the login of the start
    }

    // A download lands: orders paid a minute before and a minute after the others are stored and
    // the list is opened again, so whichever way it sorts a new order stands on its first row. A
    // minute keeps both inside the listed days at any hour (the list ends at 00:00:59 tomorrow).
    void downloadLands()
    {
        const QDateTime now = vt::text::Clock::now();
        for (const auto& [tid, at] : {std::pair{"N1", now.addSecs(-60)}, std::pair{"N2", now.addSecs(60)}})
            work.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,creatime,pay_time,姓名,手机,省,城市,区,"
                      "详细地址,地址,品名,数量) values (:id,:id,1,1,0,'等待发货',:t,:t,'新买家','13800000009','浙江省',"
                      "'杭州市','西湖区','文三路9号','浙江省 杭州市 西湖区 文三路9号','商品',1)",
                      {{":id", QString::fromLatin1(tid)}, {":t", vt::text::dateTimeText(at)}});
        Form1->OpenGridTable();
        vt::test::settleOrderList();
    }

    vt::db::Connection work;
};

TEST_F(DeleteQuestionHeld, AListReadAgainDuringTheQuestionDeletesTheOrderAskedAbout)
{
    QTableView* grid = Form1->DBGridEh1;
    int row = -1;
    for (int r = 0; r < Form1->GridRowCount(); ++r)
        if (Form1->GridValue(r + 1, "tid").toString() == QLatin1String("D1"))
            row = r;
    ASSERT_GE(row, 0);
    QString firstWhileOpen;
    script.holdQuestion([&] {
        downloadLands();
        firstWhileOpen = Form1->GridValue(Form1->GridRecNo(), "tid").toString();
        return int(vt::ui::Yes);
    });
    const QRect at = grid->visualRect(grid->model()->index(row, 1));
    ASSERT_TRUE(at.isValid());
    vt::test::press(grid->viewport(), at.center());
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, "N9", row)); // 删除订单
    EXPECT_TRUE(script.wasShown(QStringLiteral("确实要删除订单吗？")));
    // The list read again keeps its current order.
    EXPECT_EQ(firstWhileOpen, QStringLiteral("D1"));
    EXPECT_EQ(work.scalar("select group_concat(tid) from (select tid from shou order by tid)").toString(),
              QStringLiteral("D2,N1,N2"));
    EXPECT_EQ(orderPageTids(), QStringList({"D2", "N1", "N2"}));
}

} // namespace
