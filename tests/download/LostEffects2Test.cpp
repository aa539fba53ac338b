// The two-browser window's help bar: 帮助 shows where the print component is downloaded, its
// 关闭 hides the bar again, and the window's own close button closes the window.
#include "download/TForm9.h"
#include "platform/browser/Browser.h"
#include "tests/support/Hand.h"
#include "tests/support/PreparedBrowser.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(TwoBrowserHelp, HelpShowsTheBarAndItsCloseHidesIt)
{
    TForm9 w(nullptr);
    w.resize(800, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    ASSERT_FALSE(w.Panel2->isVisible());
    vt::test::press(w.SpeedButton2); // 帮助
    ASSERT_TRUE(w.Panel2->isVisible());
    EXPECT_TRUE(w.Label2->isVisible());
    EXPECT_EQ(w.Label2->text().toStdString(), "https://cloudprint.cainiao.com/waybill-print/client/CNPrintSetup.exe");
    vt::test::press(w.Button1); // 关闭 of the bar
    EXPECT_FALSE(w.Panel2->isVisible());
    EXPECT_TRUE(w.isVisible());
    vt::test::press(w.SpeedButton4); // the window's 关闭
    EXPECT_FALSE(w.isVisible());
}

} // namespace
