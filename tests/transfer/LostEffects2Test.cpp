// The history page's number panel (打印记录, a number field, 自定义 of its value list) left with
// its × button: the panel goes and the value list is back at 全部.
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"

#include <QComboBox>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class NumberPanelLeft : public vt::test::ShownProgram {};

TEST_F(NumberPanelLeft, TheCrossHidesThePanelAndTheValueIsAllAgain)
{
    press(Form1->SpeedButton3); // 打印记录
    vt::test::enter(Form1->ComboBox17, QStringLiteral("总重"));
    vt::test::pickFromList(Form1->ComboBox18, QStringLiteral("自定义"));
    ASSERT_TRUE(Form1->Panel31->isVisible());
    ASSERT_NE(Form1->ComboBox18->currentText(), QStringLiteral("全部"));
    press(Form1->SpeedButton40); // ×
    EXPECT_FALSE(Form1->Panel31->isVisible());
    EXPECT_EQ(Form1->ComboBox18->currentText().toStdString(), "全部");
}

} // namespace
