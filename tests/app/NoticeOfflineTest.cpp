// 公告 from the program as it starts, with the maker's host out of reach: the notice window says
// so in Chinese, as the help page does offline, never with the browser engine's own error page.
#include "platform/browser/Browser.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

class NoticeOffline : public vt::test::ShownProgram {};

TEST_F(NoticeOffline, SaysInChineseThatTheNoticesNeedTheNetwork)
{
    // A closed port on this machine: refused at once, as a host without the network is.
    Form1->ServerBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    press(Form1->SpeedButton56); // 公告
    ASSERT_TRUE(Form17 && Form17->isVisible());
    if (!Form17->CppWebBrowser1->view())
        GTEST_SKIP() << "the browser engine cannot start here";

    QString html;
    const bool shown = vt::test::waitUntil(
        [&] {
            html = Form17->CppWebBrowser1->PageText(2000);
            return html.contains(QStringLiteral("未能连接到服务器")) || html.contains(QStringLiteral("ERR_"));
        },
        60000);
    ASSERT_TRUE(shown) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("未能连接到服务器，暂时无法显示公告。"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("ERR_"))) << html.toStdString();

    // Pressed again once the host answers, the notice itself shows.
    vt::test::FakeHttpServer maker;
    ASSERT_TRUE(maker.start());
    maker.setFallback(vt::test::HttpReply::bytes("<html><head><meta charset=\"utf-8\"></head><body>今日公告</body></html>", "text/html; charset=utf-8"));
    Form1->ServerBaseUrl = maker.baseUrl() + "/";
    press(Form17->SpeedButton1); // ×
    ASSERT_FALSE(Form17->isVisible());
    press(Form1->SpeedButton56); // 公告
    ASSERT_TRUE(vt::test::waitUntil(
        [&] {
            html = Form17->CppWebBrowser1->PageText(2000);
            return html.contains(QStringLiteral("今日公告"));
        },
        60000))
        << html.toStdString();
}

} // namespace
