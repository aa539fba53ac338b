// The shops on the basic-settings page: sender block, shop switch, applied box, deletion.
#include "app/TForm1.h"
#include "download/TFormqr.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/download/DownloadFixture.h"
#include "tests/support/PressShown.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A key typed by the user: the box's edit signal, as a keystroke gives it.
void type(QLineEdit* box, const QString& text)
{
    // setText wouldn't do here, because QLineEdit doesn't emit textEdited for it. The text goes in
    // at the cursor.
    box->insert(text);
}

class ShopsTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
    vt::db::Connection db;

    // tuser holds admin (row 1) and the given further shops in this order.
    void open(const QList<QPair<QString, QString>>& shops) // name, 密码
    {
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        // No condition is needed, since admin is the only row at this point.
        db.exec("update tuser set 姓名='管理员',sess='S-admin',type='TB',密码='1'");
        int i = 0;
        for (const auto& [name, applied] : shops) {
            // Counted up before use, so the first further shop gets type OT, the second TB, and so
            // on in turn.
            ++i;
            // Names and addresses may hold an apostrophe, so the values are bound as parameters
            // and not written into the statement.
            db.exec("insert into tuser (用户名,type,sess,密码,姓名,地址,手机) values (:n,:t,:s,:p,:k,:a,'139')",
                    {{":n", name}, {":t", i % 2 ? "OT" : "TB"}, {":s", "S-" + name}, {":p", applied},
                     {":k", "寄件" + name}, {":a", "地址'" + name}});
        }
        ASSERT_NO_FATAL_FAILURE(vt::test::openMainWindow(pf));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickShop(pf, "admin"));
    }
    void TearDown() override
    {
        // Form1 is a global that outlives the test. It is deleted here, before the fixture's
        // members go, so the window is gone while its program folder still exists.
        delete Form1;
        Form1 = nullptr;
    }
    QString column(const QString& shop, const QString& col)
    {
        // A separate connection shows what was really stored, not what the window's tables hold.
        // For a shop that doesn't exist the result is an empty string, which the deletion test
        // relies on.
        vt::db::Connection c;
        c.open(pf.file("order.dba"));
        vt::db::Dataset q(&c);
        q.setSql("select * from tuser where 用户名=:n");
        q.setParam(":n", shop);
        q.open();
        return q.asString(col);
    }
    void pick(int index)
    {
        // The index counts from 0 with admin first, while record numbers count from 1: pick(1)
        // leads to record 2.
        ASSERT_NO_FATAL_FAILURE(vt::test::bringIntoView(Form1->DBLookupComboBox1));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(Form1->DBLookupComboBox1, Form1->DBLookupComboBox1->itemText(index)));
    }
};

TEST_F(ShopsTest, SaveWritesTheBoxesAndJoinsThePhones)
{
    open({});
    struct Case { QString fixed, mobile, phone; };
    // The joined phone is the fixed number, a space and the mobile; with just one of them there is
    // no stray space. The second row follows a filled one, so it also checks that emptied boxes
    // overwrite the stored number.
    const Case cases[] = {
        {"0571-1234", "", "0571-1234"},
        {"", "", ""},
        {"0571-1234", "139", "0571-1234 139"},
        {"", "5'--", "5'--"},
    };
    for (const Case& c : cases) {
        // Each round starts with a typed key, so that SenderChanged is 1 and the save has
        // something to reset. The setText below replaces the "x".
        type(Form1->Edit1, "x");
        EXPECT_EQ(Form1->SenderChanged, 1);
        Form1->Edit1->setText("O'Brien");
        Form1->Edit3->setText("100%棉 路1号");
        Form1->Edit4->setText(c.fixed);
        Form1->Edit10->setText(c.mobile);
        Form1->Edit12->setText("备注'--");
        vt::test::pressShown(Form1->SpeedButton9);
        EXPECT_EQ(Form1->SenderChanged, 0);
        EXPECT_EQ(column("admin", "姓名"), "O'Brien");
        EXPECT_EQ(column("admin", "地址"), "100%棉 路1号");
        EXPECT_EQ(column("admin", "固话"), c.fixed);
        EXPECT_EQ(column("admin", "手机"), c.mobile);
        EXPECT_EQ(column("admin", "电话"), c.phone);
        EXPECT_EQ(column("admin", "备注"), "备注'--");
    }
}

TEST_F(ShopsTest, SwitchLoadsTheRowAndNeverWritesTheAppliedBoxIntoIt)
{
    open({{"小店'A", ""}, {"小店B", "1"}});
    // Admin was stored with 密码 '1', so the box starts checked. The switch to a shop with an empty
    // value then has to uncheck it, which is the change that must not be written back.
    EXPECT_TRUE(Form1->CheckBox83->isChecked());

    pick(1);
    EXPECT_EQ(Form1->ADOTable1.recNo(), 2);
    EXPECT_EQ(Form1->Edit1->text(), "寄件小店'A");
    EXPECT_EQ(Form1->Edit3->text(), "地址'小店'A");
    EXPECT_EQ(Form1->ShopSession, "S-小店'A");
    // The first further shop has type OT, which gives 2; the second has TB, which gives 1.
    EXPECT_EQ(Form1->WaybillApiKind, 2);
    EXPECT_FALSE(Form1->CheckBox83->isChecked());
    EXPECT_EQ(Form1->DBLookupComboBox2->currentText(), "小店'A");
    EXPECT_EQ(column("小店'A", "密码"), ""); // not turned into "0" by the switch

    pick(2);
    EXPECT_EQ(Form1->WaybillApiKind, 1);
    EXPECT_TRUE(Form1->CheckBox83->isChecked());

    // Typed but unsaved text is replaced by reopening the same shop; the flag stays.
    type(Form1->Edit1, "zz");
    pick(2);
    EXPECT_EQ(Form1->Edit1->text(), "寄件小店B");
    EXPECT_EQ(Form1->SenderChanged, 1);

    // The user's own change of the box is written, unless the guard is up.
    vt::test::pressShown(Form1->CheckBox83);
    // The box was checked for this shop, so the press unchecks it and "0" is stored.
    EXPECT_EQ(column("小店B", "密码"), "0");
    // With the guard up the next press checks the box again, but the column must stay "0" instead
    // of becoming "1".
    Form1->AppliedBoxGuard = 1;
    vt::test::pressShown(Form1->CheckBox83);
    EXPECT_EQ(column("小店B", "密码"), "0");
    EXPECT_EQ(column("admin", "密码"), "1");
}

TEST_F(ShopsTest, DeleteRefusesTheOnlyShopAndMovesToANeighbour)
{
    open({});
    vt::test::pressShown(Form1->SpeedButton32);
    // This is the one text shown: the refusal comes in place of the question, not after it.
    EXPECT_EQ(script.texts(), QStringList{"只有一个店铺无法删除！"});
    EXPECT_EQ(column("admin", "用户名"), "admin");
}

TEST_F(ShopsTest, DeletingTheLastRowMakesThePreviousCurrentAndNoKeepsIt)
{
    open({{"店A", "0"}, {"店B", "0"}});
    pick(2);
    // The answer has to be waiting before the press, because the question comes up while the press
    // is being handled.
    script.answer(vt::ui::No);
    vt::test::pressShown(Form1->SpeedButton32);
    EXPECT_EQ(column("店B", "用户名"), "店B");

    script.answer(vt::ui::Yes);
    vt::test::pressShown(Form1->SpeedButton32);
    // Empty because the row is gone: column finds no shop of that name.
    EXPECT_EQ(column("店B", "用户名"), "");
    // The deleted shop was record 3 of 3, so the row before it, 店A, becomes current.
    EXPECT_EQ(Form1->ADOTable1.recNo(), 2);
    EXPECT_EQ(Form1->Edit1->text(), "寄件店A");
    EXPECT_EQ(Form1->DBLookupComboBox1->count(), 2);
    EXPECT_EQ(Form1->DBLookupComboBox1->currentText(), "店A");
}

} // namespace

namespace {

TEST_F(ShopsTest, QrPictureOfTheTypedAddress)
{
    open({});
    // The address mixes a quote, query characters, a percent sign and a Chinese character; none of
    // them may stop the picture from being made.
    Form1->Edit7->setText("https://shop.example.cn/?id=5'--&t=100%棉");
    vt::test::pressShown(Form1->SpeedButton19);
    // The QR window shows the picture; only its 确定 writes the file.
    ASSERT_NE(Formqr, nullptr);
    EXPECT_TRUE(Formqr->isVisible());
    ASSERT_NE(Formqr->Picture->pixmap().isNull(), true);
    EXPECT_EQ(Formqr->Picture->pixmap().size(), QSize(120, 120));
    EXPECT_EQ(Formqr->SpeedButton1->text(), QStringLiteral("确定"));
    EXPECT_TRUE(Formqr->SpeedButton1->isEnabled());
    EXPECT_FALSE(QFile::exists(pf.file("qr.bmp")));
    vt::test::pressShown(Formqr->SpeedButton1);
    EXPECT_FALSE(Formqr->isVisible());
    QImage a(pf.file("qr.bmp"));
    ASSERT_FALSE(a.isNull());
    // The file has its own size: 85 by 85, against 120 by 120 in the window.
    EXPECT_EQ(a.size(), QSize(85, 85));
    // The corner pixel lies in the white margin around the code.
    EXPECT_EQ(a.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(a.pixelColor(5, 5), QColor(Qt::black)); // the finder pattern's corner

    Form1->Edit7->setText("https://shop.example.cn/other");
    vt::test::pressShown(Form1->SpeedButton19);
    vt::test::pressShown(Formqr->SpeedButton1);
    // The second confirmation must replace the existing file with the picture of the new address.
    EXPECT_NE(QImage(pf.file("qr.bmp")), a);
    EXPECT_TRUE(script.texts().isEmpty());

    // An empty address gives one message and no window. The check just above makes sure no earlier
    // text is in the list.
    Form1->Edit7->clear();
    vt::test::pressShown(Form1->SpeedButton19);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("二维码生成失败，请检查店铺网址！")});
    EXPECT_FALSE(Formqr->isVisible());
}

} // namespace
