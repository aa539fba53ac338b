// 一单多包: the messages for a relay or gateway reply without a number, and the window opened
// from the order menu of the started program (its requests: WaybillPeersTest).
#include "waybill/TForm27.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Turns replies without a number into a message and a next step, then opens the parcels window
// from the started program. The first test feeds parcelFailure a table of cases and needs no
// program. The other has prepareFolder write three orders, queries them into the grid, and lets
// chooseParcels find each row and open Form27. That window is a global shared by all the openings,
// so it is hidden before the next one.
TEST(ParcelFailure, RepliesWithoutANumber)
{
    using vt::waybill::ParcelFailure;
    struct Case {
        const char* province;
        const char* address;
        const char* reply;
        const char* text;
        ParcelFailure::Then then;
    };
    // The order of the checks shows here: an empty province wins over an empty address and over
    // the reply, and an empty address wins over the reply. A reply that matches no known text
    // comes back unchanged, markup included.
    const Case cases[] = {
        {"", "", "waybill account not enough", "单号获取失败！省份必须输入。", ParcelFailure::ModifyOrder},
        {"浙江", "", "x", "单号获取失败！具体地址必须输入。", ParcelFailure::ModifyOrder},
        {"浙江", "路1号", "shipping address cannot match any service", "发货地址已更改，请重试！", ParcelFailure::AccountQuery},
        {"浙江", "路1号", "Invalid session key", "店铺授权不存在或已过期，请在基础设置中获取授权！", ParcelFailure::Nothing},
        {"浙江", "路1号", "<b>oops</b>", "<b>oops</b>", ParcelFailure::Nothing},
    };
    for (const Case& c : cases) {
        const ParcelFailure f = vt::waybill::parcelFailure(QString::fromUtf8(c.province), QString::fromUtf8(c.address),
                                                           QString::fromUtf8(c.reply));
        EXPECT_EQ(f.text, QString::fromUtf8(c.text));
        EXPECT_EQ(f.then, c.then) << c.text;
    }
}

class ParcelChooser : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const QString now = vt::text::dateTimeText(vt::text::Clock::now());
        // 重量 holds the parcel count the window opens with; 0 and the two-digit 12 are the edge
        // values.
        for (const auto& [tid, weight] : {std::pair{"W1", 3}, std::pair{"W2", 0}, std::pair{"W3", 12}})
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,creatime,pay_time,姓名,手机,省,城市,区,详细地址,"
                   "地址,品名,数量,重量) values (:t,:t,1,1,0,0,'等待发货',:n,:n,'王小明','13800000001','浙江省','杭州市','西湖区',"
                   "'文三路1号','浙江省 杭州市 西湖区 文三路1号','商品',1,:w)",
                   {{":t", QString::fromLatin1(tid)}, {":n", now}, {":w", weight}});
    }
    // A right click on the order's row, then 一单多包 in the order menu.
    void chooseParcels(const QString& tid)
    {
        TForm1* f = Form1;
        int row = -1;
        // GridValue counts rows from 1, the menu helper from 0. Without a match row stays -1.
        for (int r = 0; r < f->GridRowCount(); ++r)
            if (f->GridValue(r + 1, "tid").toString() == tid)
                row = r;
        ASSERT_GE(row, 0) << tid.toStdString();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(f, QStringLiteral("N30"), row));
        ASSERT_TRUE(vt::test::waitUntil([] { return Form27 && Form27->isVisible(); }));
    }
};

TEST_F(ParcelChooser, OpensWithTheOrdersParcelCount)
{
    showAt1024x768();
    Form1->CheckBox48->setChecked(false);
    vt::test::press(Form1->SpeedButton22); // 查询
    ASSERT_EQ(Form1->GridRowCount(), 3);
    // W2 comes after W3, so a 12 left in the box would fail the check for 0.
    for (const auto& [tid, count] : {std::pair{"W1", "3"}, std::pair{"W3", "12"}, std::pair{"W2", "0"}}) {
        chooseParcels(QString::fromLatin1(tid));
        // A fatal assertion leaves only chooseParcels, so the test has to stop here itself.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Form27->Edit1->text(), QString::fromLatin1(count)) << tid;
        // A window still visible would satisfy the next wait at once.
        Form27->hide();
    }
}

} // namespace
