// Busy, progress and wait windows.
#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "orderlist/TForm3.h"
#include "platform/ui/TForm30.h"
#include "tests/support/Hand.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Both cases run on one window, so the second show also has to replace what the first left behind.
// A caption that already asks for patience stays as given, while "数据处理中..." comes out as
// "数据处理中，请稍等...".
TEST(ProgressWindow, CaptionWithoutPatienceIsReplacedOnShow)
{
    TForm14 w;
    struct Case { const char* caption; const char* shown; };
    for (const Case& c : {Case{"订单下载中，请耐心等待...", "订单下载中，请耐心等待..."},
                          Case{"数据处理中...", "数据处理中，请稍等..."}}) {
        // Stale text and a shown button are planted first; without them the checks below would
        // also pass on a window that clears nothing.
        w.Label1->setText("old");
        w.Button1->show();
        w.ShowProgress(QString::fromUtf8(c.caption));
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(w.Label1->text().isEmpty());
        EXPECT_TRUE(w.Button1->isHidden());
        EXPECT_EQ(w.width(), vt::ui::scaled(290));
        w.hide();
    }
}

TEST(ProgressWindow, FinalMessageAndAuthorisationHandOver)
{
    TForm1 main;
    Form1 = &main;
    int pressed = 0;
    // 获取授权 of the basic-settings page; only counted, its window is the download's.
    QToolButton* grant = main.SpeedButton7;
    ASSERT_TRUE(grant);
    // Drops every connection of the button, so a press reaching it only raises the counter and
    // starts no real authorisation.
    grant->disconnect();
    QObject::connect(grant, &QToolButton::clicked, [&] { ++pressed; });

    TForm14 w;
    w.ShowFinalMessage("下载完成");
    EXPECT_TRUE(w.windowTitle().isEmpty());
    EXPECT_FALSE(w.Button1->isHidden());
    // Here the width follows the message, unlike the fixed scaled(290) of progress mode.
    EXPECT_EQ(w.width(), vt::ui::scaled(100) + w.Label1->width());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    vt::test::press(w.Button1);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(w.isVisible());

    // The same button now also clicks 获取授权 on Form1, taking the count from 0 to 1; the plain
    // message above only closed the window.
    w.ShowFinalMessage("授权已过期，请在基础设置中获取授权！");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    vt::test::press(w.Button1);
    EXPECT_EQ(pressed, 1);
    // The global points at a local of this test, so it is cleared before that object goes.
    Form1 = nullptr;
}

TEST(BusyWindow, ResultModeThenBusyMode)
{
    TForm3 w;
    w.ShowResult("已提交！");
    EXPECT_FALSE(w.Button1->isHidden());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    vt::test::press(w.Button1);
    EXPECT_FALSE(w.isVisible());
    // isHidden() reads the button's own flag, not its parent's, so this proves that closing the
    // result hides the button itself.
    EXPECT_TRUE(w.Button1->isHidden());
    w.ShowBusy("正在导出...");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Button1->isHidden());
    EXPECT_EQ(w.windowTitle(), "正在导出...");
    EXPECT_EQ(w.Timer1->interval(), 300);
    EXPECT_FALSE(w.Timer1->isActive());
}

TEST(WaitWindow, CallerSetsCaptionAndHeight)
{
    TForm30 w;
    EXPECT_EQ(w.windowTitle(), "正在处理，请稍等...");
    // The height is passed already scaled and is expected back unchanged.
    w.ShowWait("正在压缩数据库...", vt::ui::scaled(50));
    EXPECT_EQ(w.height(), vt::ui::scaled(50));
    EXPECT_EQ(w.windowTitle(), "正在压缩数据库...");
}

} // namespace
