// The program under a window manager (openbox on its own Xvfb screen, in a child process of this
// binary): 应用授权 shows one caption bar, its own; the progress window's messages stand where the
// first one stood, over the main window, with their caption bar on the screen, however many follow.
#include "app/TForm1.h"
#include "download/TForm6.h"
#include "orderlist/TForm14.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/BareScreen.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const char* const kManagedChild = "VT_MANAGED_WINDOWS_CHILD";

TEST(ManagedWindows, UnderAWindowManager)
{
    vt::test::expectChildPassed(vt::test::runUnderWindowManager(QStringLiteral("ManagedWindowsChild.*"), kManagedChild, 240000), 2);
}

class ManagedWindowsChild : public vt::test::StartedOnXScreen {
protected:
    ManagedWindowsChild() : StartedOnXScreen(kManagedChild) {}
    void SetUp() override
    {
        StartedOnXScreen::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    // The window's place on the screen, caption bar included, once the program and the X server
    // agree on it (the manager has framed and placed it, and the program has heard). Measured on
    // the X server alone: Qt keeps the frame margins it read while the manager's frame was still
    // being built, so its own frame size can be stale.
    static QRect shownFrame(QWidget* w)
    {
        QRect frame;
        vt::test::waitUntil(
            [&] {
                if (!w->windowHandle() || !w->windowHandle()->isExposed())
                    return false;
                const QRect window = vt::test::x11::geometryOf(w->winId());
                frame = vt::test::x11::geometryOf(vt::test::x11::topLevelOf(w->winId()));
                return window == w->geometry() && frame.contains(window);
            },
            60000);
        return frame;
    }
};

TEST_F(ManagedWindowsChild, GrantWindowHasOneCaptionBar)
{
    bool seen = false;
    script.onModal("TForm6", [&](QDialog* d) {
        [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Form6->windowHandle()));
            // The manager adds no caption bar of its own: the window's frame is the window.
            EXPECT_EQ(shownFrame(Form6), Form6->geometry());
            seen = true;
        }();
        return d->result();
    });
    press(Form1->SpeedButton2); // 基础设置
    press(Form1->SpeedButton7); // 获取授权
    EXPECT_TRUE(seen);
}

// Messages one after another, as a download, an import or a merge ends and the next one runs,
// each answered with the window's OK.
TEST_F(ManagedWindowsChild, ProgressMessagesStayOnTheScreenOverTheMainWindow)
{
    const QRect screen = Form1->screen()->availableGeometry();
    const QStringList texts = {QStringLiteral("下载完成，共下载新订单 3 个。"),
                               QStringLiteral("导入完成！\n共导入订单 12 个，其中 2 个已存在。"),
                               QStringLiteral("合并完成。"), QStringLiteral("下载完成，没有新订单。")};
    QList<int> tops;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        Form14->ShowProgress(QStringLiteral("订单下载中，请耐心等待..."));
        Form14->ShowFinalMessage(text);
        const QRect frame = shownFrame(Form14);
        tops << frame.top();
        EXPECT_GE(frame.top(), screen.top()) << "the caption bar is off the screen";
        EXPECT_LT(frame.top(), Form14->geometry().top()) << "the manager draws its caption bar";
        const QPoint centre = Form14->mapToGlobal(Form14->rect().center());
        EXPECT_EQ(vt::test::x11::topWindowAt(centre.x(), centre.y()), vt::test::x11::topLevelOf(Form14->winId()))
            << "the message is not on top";
        ASSERT_TRUE(Form14->Button1->isVisible());
        press(Form14->Button1); // OK
        ASSERT_TRUE(vt::test::waitUntil([] { return !Form14->isVisible(); }, 5000));
    }
    for (int top : tops)
        EXPECT_EQ(top, tops.first()) << "a later message moved";
}


} // namespace
