// The import dialog's help panel, opened from the started program on a 1024x768 screen: every
// button reads whole inside the panel, and the help text wraps inside its box.
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

class ImportHelpPanel : public vt::test::ShownProgram {};

TEST_F(ImportHelpPanel, ButtonsAndTextReadWhole)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton57); // 订单导入
    ASSERT_TRUE(Form18 && Form18->isVisible());
    press(Form18->SpeedButton9); // 帮 助
    ASSERT_TRUE(Form18->Panel4->isVisible());
    if (!qEnvironmentVariableIsEmpty("VT_SHOTS"))
        Form18->grab().save(qEnvironmentVariable("VT_SHOTS") + "/import-help.png");

    const QRect panel = Form18->Panel4->rect();
    QList<QRect> taken;
    for (QPushButton* b : {Form18->SpeedButton7, Form18->SpeedButton3, Form18->SpeedButton28, Form18->SpeedButton4,
                           Form18->Button1}) {
        const std::string caption = b->text().toStdString();
        EXPECT_TRUE(b->isVisible()) << caption;
        // The caption fits: the button is as wide as its text needs.
        EXPECT_GE(b->width(), b->sizeHint().width()) << caption;
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << caption;
        const QRect r(b->mapTo(Form18->Panel4, QPoint(0, 0)), b->size());
        EXPECT_TRUE(panel.contains(r)) << caption;
        for (const QRect& other : taken)
            EXPECT_FALSE(other.intersects(r)) << caption;
        taken << r;
    }

    // The text wraps at the box's width: nothing runs past it sideways.
    EXPECT_EQ(Form18->Memo1->horizontalScrollBar()->maximum(), 0);
    // The two points as paragraphs, without the breaks and empty lines of a narrower box.
    EXPECT_EQ(Form18->Memo1->document()->blockCount(), 3) << Form18->Memo1->toPlainText().toStdString();
}

} // namespace
