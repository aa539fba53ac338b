// The history page's number panel (打印记录, a number field, its list's second entry) told a value
// that is not a whole number: the seller is told so, for the first box and for the second.
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class NumberPanel : public vt::test::ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        press(Form1->SpeedButton3); // 打印记录
        script.clear();             // the login of the start
    }

    // The number panel of 总重 (typed as the field), opened with 自定义 of the value list.
    static void openPanel()
    {
        vt::test::enter(Form1->ComboBox17, QStringLiteral("总重"));
        vt::test::pickFromList(Form1->ComboBox18, QStringLiteral("自定义"));
        ASSERT_TRUE(Form1->Panel31->isVisible());
    }
};

TEST_F(NumberPanel, AValueThatIsNoNumberIsTold)
{
    const struct {
        const char* first;
        const char* second; // nullptr: the second box stays off
    } cases[] = {{"abc", nullptr}, {"5", "x1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_NO_FATAL_FAILURE(openPanel());
        vt::test::enter(Form1->Edit16, QString::fromUtf8(c.first));
        if (c.second) {
            press(Form1->CheckBox82, QPoint(6, Form1->CheckBox82->height() / 2));
            ASSERT_TRUE(Form1->CheckBox82->isChecked());
            vt::test::enter(Form1->Edit17, QString::fromUtf8(c.second));
        }
        script.clear();
        press(Form1->Button10); // 确定
        EXPECT_EQ(script.texts().join('|').toStdString(), "输入内容必须是数字！");
    }
}

} // namespace
