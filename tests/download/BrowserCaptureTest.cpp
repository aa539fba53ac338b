// The two-browser window's capture: the decision table for both interface modes, and codes
// captured from pages of a loopback server into the authorisation window.
#include "app/TForm1.h"
#include "download/BrowserCapture.h"
#include "download/GrantCapture.h"
#include "download/TForm6.h"
#include "download/TForm9.h"
#include "platform/browser/Browser.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/PreparedBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vt::download;
using vt::test::HttpReply;

using vt::test::waitUntil;

namespace {

// Names under .example never belong to a real site. The decision table only compares address text,
// so none of these hosts is contacted.
BrowserSites testSites()
{
    BrowserSites s;
    s.helpHost = "help.example";
    s.orderHubHost = "hub.example";
    s.grantHost = "lcp.example";
    return s;
}

// captureStep decides from its four arguments alone: the interface mode, which browser loaded the
// page, the address and the known hosts. No window or server is needed, and each row is
// independent of the others.
TEST(BrowserCapture, DecisionTable)
{
    using A = CaptureStep::Action;
    // platform is the interface mode and first tells the first browser from the second. target is
    // filled only for steps that send the browser on, code only when the address itself carries
    // the tokens.
    struct Case {
        bool platform, first;
        QString address;
        A action;
        QString target, code;
    };
    // Only two of the values are kept: access_token=AT1 and refresh_token=RT1 become the code
    // "AT1&RT1", while the type and the expiry times are dropped.
    const QString tokens = "#access_token=AT1&token_type=Bearer&expires_in=1&refresh_token=RT1&re_expires_in=2";
    // The same address can lead to different steps. In "cncode.jspext=121?accessCode=abc" the
    // question mark is misplaced: the first browser is sent to
    // "cncode.jsp?ext=121&accessCode=abc", whose own row then reads the code, while the second
    // browser reads it at once. A foreign host gives Nothing even when the path or the tokens fit,
    // and so does a token address in the gateway mode.
    const Case cases[] = {
        {true, true, "http://help.example/Corvane/code.html" + tokens, A::PlatformTokens, "", "AT1&RT1"},
        {true, false, "http://help.example/Corvane/code.html" + tokens, A::PlatformTokens, "", "AT1&RT1"},
        {true, true, "http://evil.example/code.html" + tokens, A::Nothing, "", ""},
        {true, true, "http://help.example/Corvane/code.html#error", A::Nothing, "", ""},
        {false, true, "http://hub.example/x?cainiaoRegisterSuccess=1&accessCode=9", A::PressGrant, "", ""},
        {false, true, "https://lcp.example/permission/isv/grantpage.do?error=1", A::RetryGrantPage,
         testSites().gatewayGrantPage(), ""},
        {false, false, "https://lcp.example/permission/isv/grantpage.do?error=1", A::Nothing, "", ""},
        {false, true, "http://hub.example/ordhub/cncode.jspext=121?accessCode=abc", A::Navigate,
         "http://hub.example/ordhub/cncode.jsp?ext=121&accessCode=abc", ""},
        {false, false, "http://hub.example/ordhub/cncode.jspext=121?accessCode=abc", A::ReadGatewayCode, "", ""},
        {false, true, "http://hub.example/ordhub/cncode.jsp?ext=121&accessCode=abc", A::ReadGatewayCode, "", ""},
        {false, true, "http://evil.example/cncode.jsp?accessCode=abc", A::Nothing, "", ""},
        {false, true, "http://hub.example/ordhub/other.jsp", A::Nothing, "", ""},
        {false, true, "http://help.example/Corvane/code.html" + tokens, A::Nothing, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const CaptureStep s = captureStep(c.platform, c.first, c.address, testSites());
        EXPECT_EQ(s.action, c.action);
        EXPECT_EQ(s.target, c.target);
        EXPECT_EQ(s.code, c.code);
    }
}

// The code is the text between the fe_text assignment's opening quote and the next quote. Its
// length does not matter, as "SHORT" shows, but without the closing quote or without the marker
// the result is empty.
TEST(BrowserCapture, GatewayCodeFromThePageText)
{
    const QString code30 = QString(30, QLatin1Char('C'));
    struct Case {
        QString page, code;
    };
    const Case cases[] = {
        {"<p>x</p><script>e('fe_text').innerHTML='" + code30 + "';</script>", code30},
        {"e('fe_text').innerHTML='SHORT';", "SHORT"},
        {"e('fe_text').innerHTML='" + code30 + "</script>", ""},
        {"<html><body>" + QString(200, QLatin1Char('x')) + "</body></html>", ""}, // no marker: no code
    };
    for (const Case& c : cases)
        EXPECT_EQ(gatewayCodeFromPage(c.page), c.code);
}

// Runs the real forms and embedded browsers against the loopback server, with the script answering
// the dialogs.
class TwoBrowserTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer web;
    vt::ui::Script script;

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(web.start());
        const QString host = web.baseUrl().mid(7);
        // Written before the forms exist, so the loopback host already counts as the help and the
        // order hub site when pages are judged.
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("browser", "help", host);
        ini.writeString("browser", "ordhub", host);
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        Form6 = new TForm6;
    }
    void TearDown() override
    {
        delete Form9;
        delete Form6;
        Form6 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }
};

TEST_F(TwoBrowserTest, GatewayCodeIsCapturedFromTheRedirectPage)
{
    // "AC" and thirty sevens make 32 characters, so a code cut short would not compare equal.
    const QString code = "AC" + QString(30, QLatin1Char('7'));
    // The page answers every request for it: the engine may ask again (a retry under load).
    const QByteArray page = vt::text::toGbk(
        "<!DOCTYPE html><html><body><div id=\"fe_text\"></div><script>document.getElementById('fe_text').innerHTML='"
        + code + "';</script></body></html>");
    web.on("GET", "/ordhub/cncode.jsp", [page](const vt::test::HttpRequest&) { return HttpReply::bytes(page); });
    // Item 1 is the gateway mode, in which the code is read from the page's text; item 0, used in
    // the next test, takes the tokens from the address.
    Form6->RadioGroup2->setItemIndex(1);
    // Prepared before the page opens, since the question comes up while waitUntil is processing
    // events.
    script.answer(vt::ui::No);
    twoBrowserWindow()->OpenPage(web.baseUrl() + "/ordhub/cncode.jsp?ext=121&accessCode=1");
    ASSERT_TRUE(waitUntil([&] { return !Form6->Edit2->text().isEmpty(); }));
    EXPECT_EQ(Form6->Edit2->text(), code);
    // Waited for on its own, because the field may be filled before the window is hidden.
    ASSERT_TRUE(waitUntil([&] { return !Form9->isVisible(); }));
    EXPECT_EQ(script.texts(), QStringList{grantCapturedQuestion()});
}

// The page clicks its own link after 200 ms, and target="_blank" asks for a new window, which the
// second browser takes. The tokens stand after the "#", a part browsers do not send to the server,
// so they can only come from the browser's address.
TEST_F(TwoBrowserTest, PlatformTokensFromTheRedirectAddressAndANewWindowInTheSecondBrowser)
{
    web.queue("/open.html", HttpReply::bytes(
        "<html><body><a id=\"a\" target=\"_blank\" href=\"/Corvane/code.html#access_token=AT9&token_type=x"
        "&refresh_token=RT9&re_expires_in=1\">go</a><script>setTimeout(function(){document.getElementById('a').click();},200);"
        "</script></body></html>"));
    // Answers the link's target, for which no page is queued; its content does not matter here.
    web.setFallback(HttpReply::bytes("<html><body>ok</body></html>"));
    Form6->RadioGroup2->setItemIndex(0);
    script.answer(vt::ui::No);
    twoBrowserWindow()->OpenPage(web.baseUrl() + "/open.html");
    ASSERT_TRUE(waitUntil([&] { return !Form6->Edit2->text().isEmpty(); }));
    EXPECT_EQ(Form6->Edit2->text(), "AT9&RT9");
    EXPECT_FALSE(Form9->isVisible());
    // Exactly one question: the capture must not be reported a second time.
    EXPECT_EQ(script.texts(), QStringList{grantCapturedQuestion()});
}

} // namespace
