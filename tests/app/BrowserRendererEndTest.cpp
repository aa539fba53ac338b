// The built-in browser's page process ending under a shown window (killed, crashed): the seller
// is told the page cannot be shown and what to do, instead of looking at a blank page.
#include "download/SellerPages.h"
#include "download/TForm19.h"
#include "platform/browser/Browser.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class BrowserRendererEnd : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        // The browser download's pages come from a closed local port.
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, QStringLiteral("http://127.0.0.1:9"));
    }
};

TEST_F(BrowserRendererEnd, APageProcessKilledUnderTheDownloadWindowIsReported)
{
    // A killed page never answers a read: the window's read of it ends by the program's own bound.
    struct Bound {
        const int was = vt::download::sellerPageReadMs;
        Bound() { vt::download::sellerPageReadMs = 30000; }
        ~Bound() { vt::download::sellerPageReadMs = was; }
    } bound;
    press(Form1->SpeedButton10); // 下载
    ASSERT_TRUE(Form19 && Form19->isVisible());
    QWebEnginePage* page = Form19->CppWebBrowser1->view()->page();
    ASSERT_TRUE(vt::test::waitUntil([&] { return page->renderProcessPid() > 0; }, 60000));
    const QString ended = QStringLiteral("内置浏览器的网页进程意外结束");
    ASSERT_FALSE(messages().join('|').contains(ended));

    // The window heard of the end before this later connection: the message stands by then.
    bool endSeen = false;
    bool toldAtEnd = false;
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [&] {
        endSeen = true;
        toldAtEnd = messages().join('|').contains(ended);
    });
    ASSERT_EQ(::kill(static_cast<pid_t>(page->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(vt::test::waitUntil([&] { return endSeen; }, 60000)) << "the engine never told of the killed page process";
    EXPECT_TRUE(toldAtEnd) << "the page process ended, but the seller was not told: " << messages().join('|').toStdString();
    Form19->hide();
}

// True while the process runs (neither gone nor a zombie left to be reaped).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && text.size() > end + 2 && text[end + 2] != 'Z' && text[end + 2] != 'X';
}

// A page looping in a script in the 授权 window: closed with Esc, the window ends the page, and
// its page process with it; no script goes on burning the processor after its window is gone.
TEST_F(BrowserRendererEnd, ClosingTheGrantWindowEndsAPageLoopingInAScript)
{
    vt::test::FakeHttpServer web;
    ASSERT_TRUE(web.start());
    web.on("GET", "/looping", [](const vt::test::HttpRequest&) { return vt::test::HttpReply::bytes("looping"); });
    web.setFallback(vt::test::HttpReply::bytes("<html><body>授权<script>var x=new XMLHttpRequest();"
                                               "x.open('GET','/looping',false);x.send();for(;;){}</script></body></html>"));
    TForm9* window = twoBrowserWindow();
    window->OpenPage(web.baseUrl() + "/grant");
    // The page's script told the server it is about to loop.
    ASSERT_TRUE(vt::test::waitUntil([&] { return web.requests("/looping").size() == 1; }, 60000));
    const qint64 pid = window->CppWebBrowser1->view()->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(processRuns(pid));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    vt::test::key(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(vt::test::waitUntil([&] { return !processRuns(pid); }, 60000))
        << "the window was closed, but its page goes on looping in process " << pid;
}

bool engineModuleLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libvt_webengine.so");
}

// The engine is loaded when the first browser window is made, not at the start: loading it alone
// took most of the start-up.
TEST_F(BrowserRendererEnd, TheEngineLoadsWithTheFirstBrowserWindow)
{
    // Run alone (as ctest runs each test), nothing else in the process can have made one.
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1 && engineModuleLoaded())
        GTEST_SKIP() << "an earlier test of this process may have opened a browser window";
    EXPECT_FALSE(engineModuleLoaded()) << "the browser engine was loaded before any browser window was made";
    press(Form1->SpeedButton10); // 下载
    ASSERT_TRUE(Form19 && Form19->isVisible());
    EXPECT_TRUE(Form19->CppWebBrowser1->ready());
    EXPECT_TRUE(engineModuleLoaded());
    Form19->hide();
}

// The first 下载 loads the browser engine with its window, which holds the window's thread: the
// busy cursor stands before the first browser view is made, and is gone once the window shows.
TEST_F(BrowserRendererEnd, TheFirstDownloadShowsTheBusyCursorWhileTheEngineLoads)
{
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1 && engineModuleLoaded())
        GTEST_SKIP() << "an earlier test of this process may have opened a browser window";
    // What the cursor was at the first event the first browser view gets, as it is made.
    struct FirstView : QObject {
        bool seen = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (!seen && qobject_cast<vt::browser::BrowserView*>(o)) {
                seen = true;
                const QCursor* c = QGuiApplication::overrideCursor();
                cursor = c ? c->shape() : Qt::ArrowCursor;
            }
            return QObject::eventFilter(o, e);
        }
    } watch;
    qApp->installEventFilter(&watch);
    press(Form1->SpeedButton10); // 下载
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(Form19 && Form19->isVisible());
    ASSERT_TRUE(watch.seen);
    EXPECT_EQ(watch.cursor, Qt::WaitCursor) << "the engine loaded under the arrow cursor";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stayed after the window showed";
    Form19->hide();
}

// The first 下载 returns to the window at once: the engine starts in steps after the press, under
// the busy cursor, and a second 下载 meanwhile starts nothing more; the window stands once the
// engine has started.
TEST_F(BrowserRendererEnd, TheFirstDownloadStartsTheEngineAfterThePressReturns)
{
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1 && engineModuleLoaded())
        GTEST_SKIP() << "an earlier test of this process may have opened a browser window";
    // The click as the platform delivers it, without a hand's wait for the window.
    auto click = [] {
        QWidget* top = Form1->SpeedButton10->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                          Form1->SpeedButton10->mapTo(top, Form1->SpeedButton10->rect().center()));
    };
    click(); // 下载
    EXPECT_EQ(Form19, nullptr) << "the press waited for the browser engine";
    EXPECT_TRUE(vt::browser::engineStarting());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    click(); // 下载 again while the engine starts
    ASSERT_TRUE(vt::test::waitUntil([] { return Form19 && Form19->isVisible(); }, 60000));
    EXPECT_FALSE(vt::browser::engineStarting());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stayed after the window showed";
    EXPECT_EQ(Form1->findChildren<TForm19*>().size(), 1);
    Form19->hide();
}

} // namespace
