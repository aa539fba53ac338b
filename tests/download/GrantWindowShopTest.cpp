// The authorisation window in the program as it starts: what it offers follows the shop that is
// current when it opens, also after the seller switched shop.
#include "download/TForm6.h"
#include "platform/db/Database.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

using vt::test::press;

namespace {

class ShopsOfBothKinds : public vt::test::StartedProgram {
protected:
    // The first shop may choose its interface; the second is a platform shop already.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set 用户名='小店',type='',ver=0,姓名='张三'");
        c.exec("insert into tuser (用户名,type,ver,姓名,密码) values ('天猫店','TM',0,'李四','0')");
    }

    // 获取授权 on the basic-settings page: whether the opened window offers the interface
    // choice and its help, or -1 when it did not open. The seller picks the item `pick` of the
    // choice when it is offered and pick is not -1.
    int offersChoice(int pick = -1)
    {
        press(Form1->SpeedButton2); // 基础设置
        int offered = -1;
        script.onModal("TForm6", [&](QDialog* d) {
            const bool choice = Form6->RadioGroup2->box->isVisible(), help = Form6->SpeedButton9->isVisible();
            EXPECT_EQ(choice, help);
            offered = choice ? 1 : 0;
            if (choice && pick >= 0)
                press(Form6->RadioGroup2->box->findChildren<QRadioButton*>().at(pick));
            press(Form6->SpeedButton5); // the title bar's close button
            return d->result();
        });
        press(Form1->SpeedButton7);
        return offered;
    }

    void switchShop(const QString& name)
    {
        press(Form1->SpeedButton1); // 订单处理
        QComboBox* shops = Form1->DBLookupComboBox2;
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(shops, name));
        ASSERT_EQ(Form1->ADOTable1.asString(QStringLiteral("用户名")), name);
    }
};

TEST_F(ShopsOfBothKinds, EveryOpeningDecidesForTheCurrentShop)
{
    showAt1024x768();
    EXPECT_EQ(offersChoice(1), 1); // 非淘菜鸟接口
    EXPECT_EQ(Form6->RadioGroup2->itemIndex(), 1);
    ASSERT_NO_FATAL_FAILURE(switchShop(QStringLiteral("天猫店")));
    EXPECT_EQ(offersChoice(), 0);
    EXPECT_EQ(Form6->RadioGroup2->itemIndex(), 0); // 淘宝天猫接口
    ASSERT_NO_FATAL_FAILURE(switchShop(QStringLiteral("小店")));
    EXPECT_EQ(offersChoice(), 1);
}

} // namespace
