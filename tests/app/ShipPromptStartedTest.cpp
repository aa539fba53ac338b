// The ship question after a single 快递单打印, in the program as it starts: the print goes through
// the program's own print library to a private PDF queue, and 是 opens the ship window on the
// printed orders, standing on the order that was printed.
#include "StartedProgram.h"
#include "tests/support/ListSettle.h"
#include "platform/text/IniFile.h"
#include "printing/TForm5.h"
#include "tests/support/PrivatePdfQueue.h"
#include "tests/support/WaitUntil.h"
#include "tests/waybill/PressOrderPage.h"
#include "waybill/TForm11.h"
#include "waybill/TForm29.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>

namespace {

using vt::test::press;

class ShipPromptAfterOnePrint : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::text::IniFile(pf.file("vsxut.dba")).writeInteger("pacid", "f1ck48", 1); // 打印后提示发货
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        // P0 and P2 printed before, P1 and U1 not yet; all paid now.
        const QString now = vt::text::dateTimeText(vt::text::Clock::now());
        for (const auto& [tid, printed] : {std::pair{"P0", 1}, std::pair{"P1", 0}, std::pair{"P2", 1}, std::pair{"U1", 0}})
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,快单打印,已发货,statu,creatime,pay_time,"
                   "姓名,手机,省,城市,区,详细地址,地址,品名,数量) values (:id,:id,1,1,0,:outb,:p,false,'等待发货',:t,:t,"
                   "'王小明','13800000001','浙江省','杭州市','西湖区','文三路1号','浙江省 杭州市 西湖区 文三路1号','商品',1)",
                   {{":id", QString::fromLatin1(tid)}, {":outb", printed}, {":p", printed == 1}, {":t", now}});
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Form1->CheckBox48->isChecked());
        listAroundToday();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressTabInView(Form1->TabControl2, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
        const int row = rowOf("P1");
        ASSERT_GE(row, 0);
        vt::test::pressRow(Form1->DBGridEh1, row, 2);
        ASSERT_EQ(Form1->GridValue(Form1->GridRecNo(), "tid").toString(), "P1");
    }

    void TearDown() override
    {
        if (Form1 && Form1->TaskKeys)
            Form1->TaskKeys(0, 0, "0", "", 0, 0);
        StartedProgram::TearDown();
    }

    static int rowOf(const QString& tid)
    {
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            if (Form1->GridValue(r + 1, "tid").toString() == tid)
                return r;
        return -1;
    }

    // 快递单打印 on the current order, 确定 in the print window on the test's queue; `answer`
    // takes the ship question.
    void printCurrentOrder(const vt::test::PrivatePdfQueue& queue, const std::function<int()>& answer)
    {
        script.onModal("TForm5", [&queue](QDialog* d) {
            auto* dialog = static_cast<TForm5*>(d);
            vt::test::enter(dialog->ComboBox1, queue.name());
            press(dialog->BitBtn2); // 确定
            return d->result();
        });
        script.onModal("TForm29", [answer](QDialog*) { return answer(); });
        press(Form1->SpeedButton5); // 快递单打印
        ASSERT_TRUE(vt::test::waitUntil([&] { return !queue.pdfs().isEmpty(); })) << script.texts().join('|').toStdString();
        EXPECT_TRUE(Form1->ADOConnection2.scalar("select 快单打印 from shou where tid='P1'").toBool());
    }

    // After 是: the printed orders listed, the printed order current, the ship window open.
    static void expectShipWindowOnP1()
    {
        EXPECT_EQ(Form1->TabControl2->currentIndex(), 2);
        EXPECT_EQ(rowOf("U1"), -1); // the list shows the printed orders
        EXPECT_GE(rowOf("P0"), 0);
        EXPECT_EQ(Form1->GridValue(Form1->GridRecNo(), "tid").toString(), "P1");
        ASSERT_NE(Form11, nullptr);
        EXPECT_TRUE(Form11->isVisible());
    }
};

TEST_F(ShipPromptAfterOnePrint, YesShowsThePrintedOrdersOnTheOneJustPrinted)
{
    const vt::test::PrivatePdfQueue queue;
    if (!queue.why().isEmpty())
        GTEST_SKIP() << queue.why().toStdString();
    int tagSeen = -1;
    ASSERT_NO_FATAL_FAILURE(printCurrentOrder(queue, [&] {
        tagSeen = Form29->Tag;
        press(Form29->BitBtn2); // 是
        return int(QDialog::Accepted);
    }));
    EXPECT_EQ(tagSeen, 1) << script.texts().join('|').toStdString();
    EXPECT_EQ(Form29->Tag, 0);
    expectShipWindowOnP1();
}

// A download lands while the question is open and the list is read again: it keeps the printed
// order current, and 是 opens the ship window on it.
TEST_F(ShipPromptAfterOnePrint, YesAfterAListRefreshStandsOnTheOrderPrinted)
{
    const vt::test::PrivatePdfQueue queue;
    if (!queue.why().isEmpty())
        GTEST_SKIP() << queue.why().toStdString();
    QString standingOn;
    ASSERT_NO_FATAL_FAILURE(printCurrentOrder(queue, [&] {
        Form1->OpenGridTable();
        vt::test::settleOrderList();
        standingOn = Form1->orders().rows().asString("tid");
        press(Form29->BitBtn2); // 是
        return int(QDialog::Accepted);
    }));
    EXPECT_FALSE(standingOn.isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(standingOn, "P1");
    expectShipWindowOnP1();
}

} // namespace
