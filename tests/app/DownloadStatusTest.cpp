// 下载 after the seller picked another status and never had it listed (the 查询 that 下载 runs
// first refused the value box): once the download and its merge end, the list shows the orders
// of the status that was downloaded, not those of the status listed before.
#include "tests/app/LandingShop.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

class DownloadStatus : public vt::test::LandingShop {
protected:
    // Beside the waiting orders T1-T3, S1 was shipped (its waybill not printed).
    void addOrders(vt::db::Connection& c) override
    {
        LandingShop::addOrders(c);
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,手机,"
               "省,城市,区,详细地址,内件信息,品名,数量,总数量,channel,cod,type,快单打印,已发货,sendtime,快递,快递单号,refound) "
               "values ('S1','S1',1,1,0,0,'已发货','2024-03-05 11:00:00','2024-03-05 11:00:00','2024-03-05 11:00:00',"
               "'收件人9','收件人9','13900000009','浙江省','宁波市','鄞州区','中山路9号','杯子*1','杯子',1,1,'TB',false,"
               "'fixed',false,true,0,'电子面单','YD-S1',0)");
    }
};

TEST_F(DownloadStatus, TheListShowsTheDownloadedStatusThoughItsQueryWasRefused)
{
    // The list shows the shipped orders.
    vt::test::pickFromList(form->ComboBox5, QStringLiteral("已发货"));
    press(form->SpeedButton22); // 查询
    ASSERT_TRUE(vt::test::waitUntil([&] { return !form->OrderListLoading() && listed("S1"); }));
    ASSERT_FALSE(listed("T1"));
    // A number field's value box holds text that is no number; the seller picks 等待发货 and
    // downloads.
    vt::test::pickFromList(form->ComboBox6, QStringLiteral("商品总数"));
    vt::test::enter(form->ComboBox7, QStringLiteral("abc"));
    vt::test::pickFromList(form->ComboBox5, QStringLiteral("等待发货"));
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("此项必须输入有效的数字！")}) << shown();
    letLand();
    // The download and its merge have ended, and the list read after them is in.
    ASSERT_TRUE(vt::test::waitUntil([&] { return orderWorkDone() && !form->OrderListLoading(); })) << shown();
    QApplication::processEvents();
    EXPECT_TRUE(listed("T1") && listed(latestTrade()))
        << "the download of 等待发货 ended, but the list does not show the waiting orders";
    EXPECT_FALSE(listed("S1")) << "the download of 等待发货 ended, but the list still shows the shipped order";
    EXPECT_EQ(form->ComboBox7->currentText(), QStringLiteral("全部"));
}

} // namespace
