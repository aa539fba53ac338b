// Busy, progress, wait and splash windows.
#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "app/TForm14.h"
#include "app/TForm22.h"
#include "app/TForm3.h"
#include "app/TForm30.h"
#include "orderlist/TForm15.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Checks the small windows shown while the program works: their captions, sizes and buttons, and
// how two of them pass control on. The windows are driven by direct calls and clicks and read
// straight after, without waiting for a timer. The final message of TForm14 and the splash act on
// other windows through the globals Form1 and Form15, so those must be set before the call and
// cleared before the next test.
TEST(ProgressWindow, CaptionWithoutPatienceIsReplacedOnShow)
{
    TForm14 w;
    struct Case { const char* caption; const char* shown; };
    for (const Case& c : {Case{"订单下载中，请耐心等待...", "订单下载中，请耐心等待..."},
                          Case{"数据处理中...", "数据处理中，请稍等..."}}) {
        // The label and button are put in the wrong state first; otherwise a fresh window could
        // pass without ShowProgress() resetting anything.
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
    auto* grant = new QToolButton(&main);
    grant->setObjectName("SpeedButton7");
    // Counts the clicks handed on: still 0 after the plain message, 1 after the one about
    // authorisation.
    QObject::connect(grant, &QToolButton::clicked, [&] { ++pressed; });

    TForm14 w;
    w.ShowFinalMessage("下载完成");
    EXPECT_TRUE(w.windowTitle().isEmpty());
    EXPECT_FALSE(w.Button1->isHidden());
    // The width follows the message: a fixed scaled 100 plus whatever the label needs.
    EXPECT_EQ(w.width(), vt::ui::scaled(100) + w.Label1->width());
    w.Button1->click();
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(w.isVisible());

    w.ShowFinalMessage("授权已过期，请在基础设置中获取授权！");
    w.Button1->click();
    EXPECT_EQ(pressed, 1);
    // main is a local, so the global would dangle once the test returns.
    Form1 = nullptr;
}

TEST(BusyWindow, ResultModeThenBusyMode)
{
    TForm3 w;
    w.ShowResult("已提交！");
    EXPECT_FALSE(w.Button1->isHidden());
    w.Button1->click();
    EXPECT_FALSE(w.isVisible());
    // isHidden() is the button's own flag: the click hides the button as well as the window, ready
    // for busy mode.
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
    w.ShowWait("正在压缩数据库...", vt::ui::scaled(50));
    EXPECT_EQ(w.height(), vt::ui::scaled(50));
    EXPECT_EQ(w.windowTitle(), "正在压缩数据库...");
}

// The login window the splash hands over to; the hand-over centres it on the screen.
class LoginWindowAway {
public:
    LoginWindowAway()
    {
        Form15 = new TForm15;
        // Parked far off the screen, so centring the window is bound to change its position, which
        // is what handedOver() looks for.
        Form15->move(kAway);
    }
    ~LoginWindowAway()
    {
        delete Form15;
        Form15 = nullptr;
    }
    // A copy's destructor would delete the shared window while the other object still relies on
    // it.
    LoginWindowAway(const LoginWindowAway&) = delete;
    LoginWindowAway& operator=(const LoginWindowAway&) = delete;
    bool handedOver() const { return Form15->pos() != kAway; }

private:
    static constexpr QPoint kAway{-2000, -2000};
};

TEST(Splash, HandsOverOnTheFirstTickPastTheFullBarOnceLoginShows)
{
    TForm22 s;
    LoginWindowAway login;
    const int step = vt::ui::scaled(20);
    // Nine ticks fill the bar, yet nothing is handed over while LoginShown is unset.
    for (int tick = 1; tick <= 9; ++tick) {
        s.Timer1Timer();
        EXPECT_FALSE(login.handedOver());
    }
    EXPECT_GT(s.Image2->width(), vt::ui::scaled(139));
    // The bar stops within one step past the full mark: at scale 1 its width lies between 140 and
    // 159, however many ticks follow.
    EXPECT_LE(s.Image2->width(), vt::ui::scaled(139) + step);
    s.LoginShown = 1;
    s.Timer1Timer();
    EXPECT_TRUE(login.handedOver());
    EXPECT_FALSE(s.Timer1->isActive());
}

} // namespace
