// The embedded browser against pages of the loopback server: load, before-navigate, root HTML.
#include "platform/browser/Browser.h"
#include "platform/text/Gbk.h"
#include "tests/support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using vt::browser::BrowserView;
using vt::test::FakeHttpServer;
using vt::test::HttpReply;

namespace {

// Before main makes the application object: the engine's sandbox cannot run as root, where the
// tests run in containers.
const bool prepared = (qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"), vt::browser::prepareApplication(), true);

// Waits for the next load-finished report; the address it gave, empty on time-out.
QString waitLoaded(BrowserView& b, int timeoutMs = 20000)
{
    QString address;
    QEventLoop loop;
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
    server.queue("/grant", HttpReply::bytes(vt::text::toGbk(QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"></head><body><p>授权 O'Brien</p>"
        "<script>location.href='/next?accessCode=1';</script></body></html>"))));
    server.setFallback(HttpReply::bytes("<html><body>quirks 100%</body></html>"));

    BrowserView b;
    QList<QUrl> asked;
    b.beforeNavigate = [&](const QUrl& u) {
        asked << u;
        return !u.path().startsWith("/next");
    };
    b.resize(400, 300);
    b.show();
    b.navigate(server.baseUrl() + "/grant");
    ASSERT_EQ(waitLoaded(b), server.baseUrl() + "/grant");
    const QString html = b.rootHtml();
    EXPECT_TRUE(html.startsWith("<html>")) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("授权 O'Brien")));
    // The script's redirect was asked about and refused: it never reached the server.
    QElapsedTimer t;
    t.start();
    while (asked.size() < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked.last().path(), "/next");
    EXPECT_TRUE(server.requests("/next").isEmpty());

    // A page without a doctype: the body is the root.
    b.beforeNavigate = nullptr;
    b.navigate(server.baseUrl() + "/plain");
    ASSERT_EQ(waitLoaded(b), server.baseUrl() + "/plain");
    EXPECT_EQ(b.rootHtml(), "<body>quirks 100%</body>");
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
