// What a seller sees of the order page's edits, pressed through the started program: the list
// after 删除订单, and the details window's messages when its save cannot be made.
#include "editing/EditingSlice.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace {

class EditsSeen : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "D1", "D2", 0);
        c.exec("update shou set gid=1 where tid='D1'");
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

    static int gridRow(const QString& tid)
    {
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            if (Form1->GridValue(r + 1, "tid").toString() == tid)
                return r;
        return -1;
    }


    // The details window of the order `tid`, opened with 详单 on its row.
    static TForm7* openDetails(const QString& tid)
    {
        const int row = gridRow(tid);
        EXPECT_GE(row, 0) << tid.toStdString();
        if (row < 0)
            return nullptr;
        vt::test::pressRow(Form1->DBGridEh1, row, 1);
        press(Form1->SpeedButton17); // 详单
        EXPECT_TRUE(Form7 && Form7->isVisible());
        return Form7 && Form7->isVisible() ? Form7 : nullptr;
    }

    vt::db::Connection work;
};

// The ticked order goes from the list the seller sees, not only from the file.
TEST_F(EditsSeen, DeletedOrderLeavesTheListShown)
{
    script.answer(vt::ui::Yes);
    vt::test::pickOrderMenu(Form1, "N9", 0); // 删除订单
    EXPECT_TRUE(script.wasShown(QStringLiteral("确实要删除订单吗？")));
    EXPECT_EQ(work.scalar("select group_concat(tid) from shou").toString(), QStringLiteral("D2"));
    EXPECT_EQ(orderPageTids().join(',').toStdString(), "D2");
    EXPECT_EQ(Form1->DBGridEh1->model()->rowCount(), 1);
}

// Order menu commands whose writes the file refuses (a full disk, a locked file): the seller is
// told why, and the list and the file keep their orders.
TEST_F(EditsSeen, OrderMenuWritesTheFileRefusesAreTold)
{
    for (const char* t : {"update", "delete"})
        work.execNative(QStringLiteral("create trigger refuse_%1 before %1 on shou begin select raise(abort,'磁盘写入被拒绝'); end")
                            .arg(QString::fromLatin1(t)));
    const struct {
        const char* entry;
        const char* typed; // into the batch panel, which 确定 closes
    } cases[] = {{"N9", nullptr}, {"N40", "加急"}, {"N42", "3"}}; // 删除订单, 统一备注, 统一重量
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        script.clear();
        if (!c.typed)
            script.answer(vt::ui::Yes); // 确实要删除订单吗？
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, c.entry, 0));
        if (c.typed) {
            ASSERT_TRUE(Form1->Panel63->isVisible());
            vt::test::enter(Form1->Edit25, QString::fromUtf8(c.typed));
            press(Form1->Button6); // 确定
        }
        EXPECT_TRUE(script.texts().join('|').contains(QStringLiteral("磁盘写入被拒绝")))
            << script.texts().join('|').toStdString();
        EXPECT_EQ(orderPageTids().join(',').toStdString(), "D1,D2");
    }
    EXPECT_EQ(work.scalar("select group_concat(tid||'/'||ifnull(卖家备注,'')||'/'||ifnull(总重,0)) from shou").toString(),
              QStringLiteral("D1//0,D2//0"));
}

// 修改订单 on a list without orders: the seller is asked to enter one first.
TEST_F(EditsSeen, ModifyOnAnEmptyListAsksForAnOrder)
{
    work.exec("delete from shou");
    listAroundToday();
    ASSERT_TRUE(orderPageTids().isEmpty());
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("MenuItem3")));
    EXPECT_EQ(script.texts().join('|').toStdString(), "请先录入订单！");
    EXPECT_FALSE(Form10 && Form10->isVisible());
}

// 自动合并订单 while another run (a download's merge on its worker) holds the orders: the seller
// is told to try again, and nothing is merged meanwhile.
TEST_F(EditsSeen, MergeWhileAnotherRunHoldsTheOrdersIsPutOff)
{
    std::promise<void> held, release;
    std::thread other([&] {
        std::lock_guard lock(EditingSlice::RunLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    vt::test::pickOrderMenu(Form1, "N27", 0); // 自动合并订单
    release.set_value();
    other.join();
    EXPECT_EQ(script.texts().join('|').toStdString(), "正在处理订单，请稍后再试！");
    EXPECT_EQ(work.scalar("select count(*) from shou where gid=3").toInt(), 0);
}

// 申通 in the details window looks the province's code up in the region table: a table the
// working file cannot read is told.
TEST_F(EditsSeen, CourierSiteWithoutARegionTableIsTold)
{
    TForm7* d = openDetails("D1");
    ASSERT_NE(d, nullptr);
    work.execNative("alter table code rename to code_gone");
    script.clear();
    press(d->SpeedButton4); // 申通
    EXPECT_TRUE(script.texts().join('|').contains(QStringLiteral("code"))) << script.texts().join('|').toStdString();
}

// A save the file refuses is told to the seller, for both 确认修改 of the details window.
TEST_F(EditsSeen, DetailsSaveTheFileRefusesIsTold)
{
    TForm7* d = openDetails("D1");
    ASSERT_NE(d, nullptr);
    work.exec("create trigger refuse before update on shou begin select raise(abort,'磁盘写入被拒绝'); end");
    for (QToolButton* save : {d->SpeedButton1, d->SpeedButton2}) {
        SCOPED_TRACE(save == d->SpeedButton1 ? "receiver" : "flag and memo");
        script.clear();
        if (save == d->SpeedButton1)
            vt::test::enter(d->Edit5, QStringLiteral("赵六"));
        else
            vt::test::enter(d->ComboBox1, QStringLiteral("新备注"));
        press(save);
        EXPECT_TRUE(script.texts().join('|').contains(QStringLiteral("磁盘写入被拒绝")))
            << script.texts().join('|').toStdString();
    }
    EXPECT_EQ(work.scalar("select 姓名 from shou where tid='D1'").toString(), QStringLiteral("王小明"));
}

// An order without an order number cannot be found again by the save: the seller is told so,
// for both 确认修改, and nothing is written.
TEST_F(EditsSeen, DetailsOfAnOrderWithoutNumberAreNotSaved)
{
    work.exec("update shou set 订单号='' where tid='D1'");
    listAroundToday();
    TForm7* d = openDetails("D1");
    ASSERT_NE(d, nullptr);
    for (QToolButton* save : {d->SpeedButton1, d->SpeedButton2}) {
        SCOPED_TRACE(save == d->SpeedButton1 ? "receiver" : "flag and memo");
        script.clear();
        if (save == d->SpeedButton1)
            vt::test::enter(d->Edit5, QStringLiteral("赵六"));
        else
            vt::test::enter(d->ComboBox1, QStringLiteral("新备注"));
        press(save);
        EXPECT_EQ(script.texts().join('|').toStdString(), "订单列表中没有这个订单，无法保存！");
    }
    EXPECT_EQ(work.scalar("select 姓名 from shou where tid='D1'").toString(), QStringLiteral("王小明"));
}

} // namespace
