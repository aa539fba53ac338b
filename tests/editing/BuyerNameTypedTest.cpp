// The buyer's name (昵称) of a stored order typed by hand in the order-entry window that 修改订单
// opens: 确定 stores it, though no other box was touched.
#include "editing/TForm10.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"

#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Changes only the buyer's name of a stored order and checks that confirming writes it.
// prepareFolder() leaves a single order, N7, which SetUp() lists; modifyTheOrder() opens it
// through the list's context menu, and storedBuyer() reads the name from the table. The window is
// opened a second time to see that it shows the stored name.
class BuyerNameTyped : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        // With the table emptied first, N7 is the sole order, so the record count is 1 and row 0
        // must be it.
        c.exec("delete from shou");
        // The pay time is the current time because SetUp() lists the orders around today; a fixed
        // date would drop out of that range.
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,creatime,pay_time,paytime,昵称,姓名,name,手机,"
               "固话,省,城市,区,town,详细地址,地址,品名,商家编码,单价,数量) values ('N7','N7',1,1,0,'等待发货',:t,:t,:t,"
               "'oldnick','李雷','李雷','13800000007','','江苏省','南京市','玄武区','','中山路7号',"
               "'江苏省南京市玄武区中山路7号','茶杯','C7',12,1)",
               {{":t", vt::text::dateTimeText(QDateTime::currentDateTime())}});
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        listAroundToday();
        ASSERT_EQ(Form1->MemTableEh1->recordCount(), 1);
    }

    // The order's row right-clicked in the list, 修改订单 picked from its menu.
    static void modifyTheOrder()
    {
        QTableView* list = Form1->DBGridEh1;
        // visualRect() gives viewport coordinates, so the press below goes to the viewport and not
        // to the table itself. An invalid rectangle means there is no such cell to click.
        const QRect r = list->visualRect(list->model()->index(0, 1));
        ASSERT_TRUE(r.isValid());
        vt::test::press(list->viewport(), r.center(), Qt::RightButton);
        ASSERT_TRUE(Form1->PopupMenu2->isVisible());
        QAction* modify = Form1->OrderMenuAction(QStringLiteral("MenuItem3"));
        ASSERT_NE(modify, nullptr);
        pickFromMenu(Form1->PopupMenu2, modify);
        ASSERT_TRUE(Form10 && Form10->isVisible());
        // The test sends keys to this window's handle, so it waits until the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form10->windowHandle()));
    }

    QString storedBuyer()
    {
        vt::db::Dataset d(&Form1->ADOConnection2);
        d.setSql(QStringLiteral("select 昵称 from shou where tid='N7'"));
        d.open();
        // A missing row gives an empty string, which fails the comparison instead of reading a
        // field where there is no record.
        return d.isEmpty() ? QString() : d.asString(QStringLiteral("昵称"));
    }
};

TEST_F(BuyerNameTyped, ConfirmStoresTheBuyerNameTypedAlone)
{
    ASSERT_NO_FATAL_FAILURE(modifyTheOrder());
    QLineEdit* buyer = Form10->Edit10;
    ASSERT_EQ(buyer->text(), QStringLiteral("oldnick"));
    press(buyer);
    ASSERT_TRUE(buyer->hasFocus());
    vt::test::key(buyer, Qt::Key_A, Qt::ControlModifier);
    // A plain string literal in a range loop would also yield its closing null character as a key;
    // the byte array holds just the seven letters.
    for (const char c : QByteArrayLiteral("tea_fan"))
        QTest::keyClick(Form10->windowHandle(), c);
    QApplication::processEvents();
    ASSERT_EQ(buyer->text(), QStringLiteral("tea_fan"));

    press(Form10->SpeedButton8); // 确定
    // If the window stays open, the messages shown are printed as the likely reason.
    ASSERT_FALSE(Form10->isVisible()) << messages().join('|').toStdString();
    EXPECT_EQ(storedBuyer(), QStringLiteral("tea_fan"));

    // Opened afresh, the box must show the stored name; the window is then left by 取消, so nothing
    // more is confirmed.
    ASSERT_NO_FATAL_FAILURE(modifyTheOrder());
    EXPECT_EQ(Form10->Edit10->text(), QStringLiteral("tea_fan"));
    press(Form10->SpeedButton10); // 取消
}

} // namespace
