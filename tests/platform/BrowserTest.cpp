// The embedded browser against pages of the loopback server: load, before-navigate, page text.
#include "platform/browser/Browser.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "platform/webengine/WebEngine.h"
#include "tests/support/BareScreen.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/PreparedBrowser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using vt::browser::BrowserView;
using vt::test::FakeHttpServer;
using vt::test::HttpReply;

namespace {

// Waits for the next load-finished report; the address it gave, empty on time-out.
QString waitLoaded(BrowserView& b, int timeoutMs = 20000)
{
    // Stays empty unless a report arrives, so a caller comparing it with the expected address
    // fails on a time-out instead of hanging.
    QString address;
    QEventLoop loop;
    // The handler writes to locals by reference, so the connection must not outlive this call. It
    // is dropped before returning, and having the loop as context object would end it as well.
    auto c = QObject::connect(&b, &BrowserView::loadFinished, &loop, [&](const QString& a, bool) {
        address = a;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return address;
}

TEST(BrowserTest, LoadsReadsTheRootAndCancelsNavigationsItRefuses)
{
    FakeHttpServer server;
    ASSERT_TRUE(server.start());
    // The page is sent in GBK to check that Chinese text is decoded by the declared charset. Its
    // script redirects at once, which supplies the second navigation to be judged.
    server.queue("/grant", HttpReply::bytes(vt::text::toGbk(QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"></head><body><p>授权 O'Brien</p>"
        "<script>location.href='/next?accessCode=1';</script></body></html>"))));
    server.setFallback(HttpReply::bytes("<html><body>quirks 100%</body></html>"));

    BrowserView b;
    QList<QUrl> asked;
    // Records each address it is asked about; returning false cancels that navigation.
    b.beforeNavigate = [&](const QUrl& u) {
        asked << u;
        return !u.path().startsWith("/next");
    };
    b.resize(400, 300);
    b.show();
    b.navigate(server.baseUrl() + "/grant");
    ASSERT_EQ(waitLoaded(b), server.baseUrl() + "/grant");
    const QString html = b.PageText();
    // With a doctype the root element is html, so the text starts there; the doctype itself is not
    // part of it.
    EXPECT_TRUE(html.startsWith("<html>")) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("授权 O'Brien")));
    // The script's redirect was asked about and refused: it never reached the server.
    QElapsedTimer t;
    t.start();
    // The redirect may be asked about only after the load report, so events are pumped until a
    // second address is recorded, for at most three minutes.
    while (asked.size() < 2 && t.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.last().path(), "/next");
    EXPECT_TRUE(server.requests("/next").isEmpty());

    // A page without a doctype: the body is the root.
    b.beforeNavigate = nullptr;
    // With no handler set, the navigation goes ahead unasked.
    b.navigate(server.baseUrl() + "/plain");
    ASSERT_EQ(waitLoaded(b), server.baseUrl() + "/plain");
    EXPECT_EQ(b.PageText(), "<body>quirks 100%</body>");
}

TEST(BrowserTest, OnlyWebAddressesGoOutside)
{
    struct Case { const char* text; bool web; };
    const Case cases[] = {
        {"http://example.cn/a?b=1", true},
        {"https://example.cn", true},
        {"  https://example.cn/x  ", true},
        {"http://", false},
        {"httpx://example.cn", false},
        {"http;rm -rf ~", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http 5'--", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vt::browser::isWebAddress(QString::fromLatin1(c.text)), c.web) << c.text;
    EXPECT_FALSE(vt::browser::openOutside("file:///etc/passwd"));
}

} // namespace

namespace {

// Runs one test of this binary in a fresh process, as scripts/run.sh starts the program: no
// sandbox variable and no engine switches in its environment. The child's output, or why not.
bool runChild(const QString& test, const QStringList& extraEnv, QString* output, int* exitCode,
              const QString& program = QCoreApplication::applicationFilePath())
{
    // Gives false only when the child did not start or did not end in time, and then leaves
    // exitCode untouched. A child that crashed still gives true, with exitCode -1, so callers must
    // check both.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    env.remove(QStringLiteral("VT_TEST_RUNTIME_SHARED"));
    // Marks the process as the child. BrowserStart tests run only with it and BrowserStartTest
    // tests only without it, which also keeps a child from starting children of its own.
    env.insert(QStringLiteral("VT_BROWSER_CHILD"), QStringLiteral("1"));
    // Splits at the first '=' only, so "A=b=c" sets A to "b=c".
    for (const QString& kv : extraEnv)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(env);
    // Standard error is merged in, since warnings and engine notes go there and the callers search
    // for them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QStringLiteral("--gtest_filter=BrowserStart.") + test});
    if (!p.waitForStarted(10000) || !p.waitForFinished(90000)) {
        // After the kill a short wait lets the process end, so the output gathered so far can
        // still be read and reported.
        p.kill();
        p.waitForFinished(5000);
        *output = QString::fromLocal8Bit(p.readAll());
        return false;
    }
    *output = QString::fromLocal8Bit(p.readAll());
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return true;
}

bool inChild() { return qEnvironmentVariableIsSet("VT_BROWSER_CHILD"); }

TEST(BrowserStart, LoadsAPageInAFreshProcess)
{
    if (!inChild())
        GTEST_SKIP() << "runs in the child of BrowserStartTest";
    // Confirms that the parent really removed the variable; with it set, the start below would
    // prove nothing about running without it.
    EXPECT_TRUE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty());
    // An empty text means the engine is ready; otherwise it holds the reason.
    EXPECT_TRUE(vt::browser::prepareEngine().isEmpty()) << vt::browser::prepareEngine().toStdString();
    FakeHttpServer server;
    ASSERT_TRUE(server.start());
    server.setFallback(HttpReply::bytes("<html><body>started</body></html>"));
    BrowserView b;
    b.resize(300, 200);
    b.show();
    b.navigate(server.baseUrl() + "/page");
    ASSERT_EQ(waitLoaded(b), server.baseUrl() + "/page");
    EXPECT_TRUE(b.PageText().contains("started"));
}

TEST(BrowserStart, AMissingEngineIsReportedAndTheProgramGoesOn)
{
    if (!inChild())
        GTEST_SKIP() << "runs in the child of BrowserStartTest";
    vt::ui::Script script;
    BrowserView b;
    // A second view is made on purpose: the message must still have been shown only once.
    BrowserView second;
    EXPECT_EQ(b.view(), nullptr);
    // Without an engine there is no inner view. Navigating is then a no-op, and the address and
    // page text stay empty.
    b.navigate("http://127.0.0.1:9/");
    EXPECT_EQ(b.address(), QString());
    EXPECT_EQ(b.PageText(100), QString());
    // Said once, in Chinese, naming what is missing and what to do.
    ASSERT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
    const QString text = script.texts().first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("内置浏览器无法启动"))) << text.toStdString();
    // This is the path the parent test passes in QTWEBENGINEPROCESS_PATH.
    EXPECT_TRUE(text.contains("/nonexistent/QtWebEngineProcess"));
    EXPECT_TRUE(text.contains(QStringLiteral("重新安装")));
}

TEST(BrowserStart, AnEngineModuleOfAnotherVersionIsRefused)
{
    if (!inChild())
        GTEST_SKIP() << "runs in the child of BrowserStartTest";
    vt::ui::Script script;
    BrowserView b;
    b.show();
    EXPECT_FALSE(b.ready());
    EXPECT_EQ(b.view(), nullptr);
    b.navigate("http://127.0.0.1:9/");
    ASSERT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
    const QString text = script.texts().first();
    EXPECT_TRUE(text.contains(QStringLiteral("浏览器模块 libvt_webengine.so 无法载入"))) << text.toStdString();
    // The module beside this copy of the program is one interface version ahead, and the message
    // must name the module's number, not the program's.
    EXPECT_TRUE(text.contains(QStringLiteral("接口版本 %1").arg(VT_WEBENGINE_INTERFACE + 1))) << text.toStdString();
}

TEST(BrowserStart, DrawsAPageWithoutOpenGL)
{
    if (!inChild())
        GTEST_SKIP() << "runs in the child of BrowserStartTest";
    FakeHttpServer server;
    ASSERT_TRUE(server.start());
    server.setFallback(HttpReply::bytes("<html><body style=\"background:#00ff00\">drawn</body></html>"));
    BrowserView b;
    b.resize(300, 200);
    b.show();
    // Waits until the window is really on screen, so the page is drawn and not just loaded.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    b.navigate(server.baseUrl() + "/page");
    ASSERT_EQ(waitLoaded(b), server.baseUrl() + "/page");
    EXPECT_TRUE(b.PageText().contains("drawn"));
    // repaint draws at once and grab renders the window again. A crash in either ends the child
    // and shows up in the parent's check.
    b.repaint();
    EXPECT_FALSE(b.grab().isNull());
}

TEST(BrowserStart, EngineNotesStayOffTheTerminal)
{
    if (!inChild())
        GTEST_SKIP() << "runs in the child of BrowserStartTest";
    EXPECT_TRUE(vt::browser::prepareEngine().isEmpty()) << vt::browser::prepareEngine().toStdString();
    FakeHttpServer server;
    ASSERT_TRUE(server.start());
    // The page writes to both console channels; the parent looks for "page console" to catch
    // either one.
    server.setFallback(HttpReply::bytes("<html><body>quiet<script>console.log('page console line');"
                                        "console.error('page console error');</script></body></html>"));
    BrowserView b;
    b.resize(300, 200);
    b.show();
    b.navigate(server.baseUrl() + "/page");
    ASSERT_EQ(waitLoaded(b), server.baseUrl() + "/page");
    EXPECT_TRUE(b.PageText().contains("quiet"));
    // This line must get through, which shows that the engine's notes are filtered and the output
    // is not simply muted.
    qWarning("Vantrel: the program's own line");
}

TEST(BrowserStartTest, TheTerminalKeepsToTheProgramsOwnLines)
{
    if (inChild())
        GTEST_SKIP();
    QString out;
    int code = -1;
    ASSERT_TRUE(runChild("EngineNotesStayOffTheTerminal", {}, &out, &code)) << out.toStdString();
    EXPECT_EQ(code, 0) << out.toStdString();
    // Exit code 0 is not enough: a skipped test, or a filter that matches nothing, also ends with
    // 0. Only a test that ran and passed is counted in this line.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    EXPECT_TRUE(out.contains("Vantrel: the program's own line")) << out.toStdString();
    for (const char* noise : {"qt.webenginecontext", "GL Type", "Init Parameters", "page console"})
        EXPECT_FALSE(out.contains(QLatin1String(noise))) << noise << "\n" << out.toStdString();
}

TEST(BrowserStartTest, TheBrowserStartsAsRootWithoutTheSandboxVariable)
{
    if (inChild())
        GTEST_SKIP();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the engine refuses its sandbox only there";
    QString out;
    int code = -1;
    ASSERT_TRUE(runChild("LoadsAPageInAFreshProcess", {}, &out, &code)) << out.toStdString();
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// A module of another interface version beside the program (an older or newer build's): the
// first browser window says the module cannot be loaded and the program goes on, instead of
// calling into it and ending.
TEST(BrowserStartTest, AnEngineModuleOfAnotherVersionBesideTheProgramIsRefused)
{
    if (inChild())
        GTEST_SKIP();
    const QString folder = QStringLiteral(VT_OTHER_ENGINE_DIR);
    ASSERT_TRUE(QFileInfo::exists(folder + "/libvt_webengine.so"));
    // This program, beside that module.
    const QString program = folder + "/platform_tests";
    // A link left by an interrupted run would make the next link call fail.
    QFile::remove(program);
    // A hard link, because the program's path is resolved through symbolic links and would lead
    // back to the original folder. Where linking fails, such as across file systems, the file is
    // copied.
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(), QFile::encodeName(program).constData()) != 0)
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QString out;
    int code = -1;
    // The result is kept so that the linked program is removed before an ASSERT can leave the
    // test.
    const bool ended = runChild("AnEngineModuleOfAnotherVersionIsRefused", {}, &out, &code, program);
    QFile::remove(program);
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// On an X screen without OpenGL (as some remote desktops give) the first browser window shows
// its page instead of taking the program down as it is drawn.
TEST(BrowserStartTest, WithoutOpenGLTheFirstBrowserWindowShowsItsPage)
{
    if (inChild())
        GTEST_SKIP();
    // Set in this process so that the child inherits it, and removed before the checks so that
    // later tests do not run with it.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    const vt::test::BareScreenRun run = vt::test::runOnBareScreen("BrowserStart.DrawsAPageWithoutOpenGL", "VT_BROWSER_CHILD");
    qunsetenv("QT_XCB_GL_INTEGRATION");
    vt::test::expectChildPassed(run, 1);
}

TEST(BrowserStartTest, AnEngineThatCannotStartLeavesTheProgramRunning)
{
    if (inChild())
        GTEST_SKIP();
    QString out;
    int code = -1;
    // The path names a program that does not exist, so the engine cannot start, and the child
    // expects to find this same path in the message.
    ASSERT_TRUE(runChild("AMissingEngineIsReportedAndTheProgramGoesOn",
                         {QStringLiteral("QTWEBENGINEPROCESS_PATH=/nonexistent/QtWebEngineProcess")}, &out, &code))
        << out.toStdString();
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
