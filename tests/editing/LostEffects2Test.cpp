// What the order-entry window tells a seller about the text to paste: each format picked shows
// the order in which its lines are read.
#include "editing/TForm10.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"

#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

class PasteFormatHint : public vt::test::ShownProgram {};

TEST_F(PasteFormatHint, EachFormatPickedShowsItsLines)
{
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    const struct {
        QRadioButton* TForm10::*format;
        const char* hint;
    } cases[] = {
        {&TForm10::RadioButton2, "商品名称\n姓名电话省市区县乡镇街道具体地址"},
        {&TForm10::RadioButton3, "姓名电话省市区县乡镇街道具体地址\n商品名称"},
        {&TForm10::RadioButton1, "省市区县乡镇街道具体地址 收件人 电话"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        QRadioButton* b = Form10->*c.format;
        press(b, QPoint(6, b->height() / 2));
        ASSERT_TRUE(b->isChecked());
        EXPECT_EQ(Form10->Label13->text().toStdString(), c.hint);
    }
}

// The format kept from the last time the window was used shows its hint on opening.
class KeptPasteFormat : public vt::test::ShownProgram {
protected:
    void prepareFolder() override { vt::text::IniFile(pf.file("vsxut.dba")).writeInteger("pacid", "f10rd", 4); }
};

TEST_F(KeptPasteFormat, ShowsItsHintOnOpening)
{
    press(Form1->SpeedButton58); // 订单录入
    ASSERT_TRUE(Form10 && Form10->isVisible());
    EXPECT_TRUE(Form10->RadioButton2->isChecked());
    EXPECT_EQ(Form10->Label13->text().toStdString(), "商品名称\n姓名电话省市区县乡镇街道具体地址");
}

} // namespace
