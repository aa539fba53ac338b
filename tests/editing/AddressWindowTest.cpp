// The paste box of the order-entry window: pasted recipient text fills its fields.
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "orderlist/TForm3.h"
#include "download/Regions.h"
#include "editing/TForm10.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/editing/EditingFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/BuildPaths.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Feeds recipient text to the paste box and checks where each part lands. SetUp() fills the region
// table and copies the dictionary file before opening the windows, then takes w from Form10, so w
// is usable only after that. A test puts text on the clipboard or in Memo1, presses a button, and
// compares fields(), one string for the eight address boxes, and script.texts(), the messages
// shown.
class PasteWindowTest : public vt::test::EditingWindows {
protected:
    TForm10* w = nullptr;

    void SetUp() override
    {
        // A failed ASSERT in a called function returns only from that function, so each stage is
        // wrapped to stop SetUp() before it uses a window that never opened.
        ASSERT_NO_FATAL_FAILURE(EditingWindows::SetUp());
        // The row count is checked here so that a missing or cut-off region file fails at once,
        // not later as an address that is not recognised.
        ASSERT_GT(vt::download::loadRegionTable(db, vt::test::sourceDir() + "/data/region/code.csv"), 3000);
        QFile::copy(vt::test::sourceDir() + "/data/nav.dc", pf.file("nav.dc"));
        ASSERT_NO_FATAL_FAILURE(openMainWindow());
        ASSERT_NO_FATAL_FAILURE(press(Form1->SpeedButton22)); // 查询
        openSideWindows();
        ASSERT_NO_FATAL_FAILURE(openEntryWindow());
        w = Form10;
    }

    // A radio button pressed on its dot: the middle of a wide button is past its text.
    static void pressDot(QRadioButton* b) { press(b, QPoint(6, b->height() / 2)); }

    // The order is recipient, mobile, landline, province, city, district, town, address. An empty
    // box leaves two bars side by side: "李四|13912345678||北京市" has no landline.
    std::string fields() const
    {
        return QStringList{w->Edit5->text(), w->Edit13->text(), w->Edit14->text(), w->ComboBox1->currentText(),
                           w->ComboBox2->currentText(), w->ComboBox3->currentText(), w->Edit11->text(),
                           w->Edit9->text()}
            .join('|')
            .toStdString();
    }
};

TEST_F(PasteWindowTest, PasteButtonRecognisesTheClipboard)
{
    QGuiApplication::clipboard()->setText(
        QStringLiteral("收货人: 李四\n手机号码: 13912345678\n所在地区: 北京市 北京市 朝阳区 建外街道\n详细地址: 建国路88号"));
    press(w->SpeedButton5);
    EXPECT_EQ(fields(), "李四|13912345678||北京市|北京市|朝阳区|建外街道|建国路88号");
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join(',').toStdString();
    EXPECT_EQ(w->EntryChanged, 1);
}

// Words of numbers and other data before the region, and a dotted name behind the address: the
// recipient is the name, 具体地址 holds only the address, and the data is named to the seller.
TEST_F(PasteWindowTest, LabelsAndDataBeforeTheRegionStayOutOfTheAddress)
{
    QGuiApplication::clipboard()->setText(QStringLiteral(
        "订单号：3456789012345678\n座机：0571-88886666\n微信号：abc123\n新疆乌鲁木齐市天山区解放南路1号 热依拉·买买提 13800138000"));
    press(w->SpeedButton5);
    // The short 新疆 must come out as the full province name, and the town stays empty because the
    // text names none.
    EXPECT_EQ(fields(), "热依拉·买买提|13800138000|0571-88886666|新疆维吾尔自治区|乌鲁木齐市|天山区||解放南路1号");
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("以下内容未填入，请核实：订单号 3456789012345678 微信号 abc123")})
        << script.texts().join(',').toStdString();
}

TEST_F(PasteWindowTest, GoodsFirstFormatFillsTheItemFields)
{
    pressDot(w->RadioButton2);
    // The chosen format is kept in the main form: 4 for goods first, and 3 again once RadioButton1
    // is pressed at the end.
    EXPECT_EQ(Form1->f10rd, 4);
    EXPECT_TRUE(w->Label13->text().startsWith(QStringLiteral("商品名称")));
    // The first line splits at its blanks into name, specification and quantity; the second is the
    // recipient, where 广东深圳 without suffixes must still give 广东省 and 深圳市.
    w->Memo1->setPlainText(QStringLiteral("保温杯 500ml 2\n张三 13800138000 广东深圳南山区科技园路1号"));
    press(w->SpeedButton4);
    EXPECT_EQ(fields(), "张三|13800138000||广东省|深圳市|南山区||科技园路1号");
    EXPECT_EQ(w->ComboBox5->currentText(), QStringLiteral("保温杯"));
    EXPECT_EQ(w->Edit15->text(), QStringLiteral("500ml"));
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("2"));
    // The name must reach the current row of the item table too, not just the box.
    EXPECT_EQ(w->MemTableEh1->row(w->CurrentItemRow()).title, QStringLiteral("保温杯"));
    pressDot(w->RadioButton1);
    EXPECT_EQ(Form1->f10rd, 3);
}

TEST_F(PasteWindowTest, UnplacedAddressIsReportedAndKept)
{
    w->Memo1->setPlainText(QStringLiteral("张三 13800138000 科技园路1号"));
    press(w->SpeedButton4);
    // The text names no province, city or district, so the region cannot be placed, yet the
    // address must stay in its box for the user to correct.
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("地址录入有误，请核实是否有错别字！")});
    EXPECT_EQ(w->Edit9->text(), QStringLiteral("科技园路1号"));
}

TEST_F(PasteWindowTest, MissingDictionaryIsReported)
{
    // Removed after the window has opened, so the loss must be noticed when the text is
    // recognised. Only the copy in the test's folder goes.
    QFile::remove(pf.file("nav.dc"));
    w->Memo1->setPlainText(QStringLiteral("广东省深圳市南山区科技园路1号张三13800138000"));
    press(w->SpeedButton4);
    EXPECT_TRUE(script.wasShown(QStringLiteral("文件缺失，请重新安装程序！")));
    // The mobile number touches the name with no blank between, and must be found even without the
    // dictionary.
    EXPECT_EQ(w->Edit13->text(), QStringLiteral("13800138000"));
}

TEST_F(PasteWindowTest, PasteGestureArmsTheNextChange)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("张三\r\n13800138000"));
    ASSERT_NO_FATAL_FAILURE(press(w->Memo1));
    vt::test::key(w->Memo1, Qt::Key_V, Qt::ControlModifier);
    // The armed flag is used up by the one change the paste makes, which is why the typed x below
    // leaves PastedText alone.
    EXPECT_EQ(w->PasteArmed, 0); // the paste changed the box
    EXPECT_EQ(w->PastedText, QStringLiteral("张三\n13800138000"));
    w->Memo1->insertPlainText(QStringLiteral("x")); // typing changes nothing
    EXPECT_EQ(w->PastedText, QStringLiteral("张三\n13800138000"));
}

TEST_F(PasteWindowTest, OrderEntryButtonOpensTheWindowForANewOrder)
{
    ASSERT_TRUE(Form1->SpeedButton58);
    EXPECT_EQ(Form1->SpeedButton58->text(), QStringLiteral("订单录入"));
    // A leftover name, so that a button which merely showed the hidden window again would fail the
    // last check.
    w->Edit5->setText(QStringLiteral("张三"));
    w->hide();
    press(Form1->SpeedButton58);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Edit5->text().isEmpty());
}

} // namespace
