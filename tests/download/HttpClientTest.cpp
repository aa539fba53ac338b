// The HTTP client against a loopback peer: bytes on the wire, failures, time-outs.
#include "platform/net/HttpClient.h"
#include "platform/text/Gbk.h"
#include "tests/support/FakeHttpServer.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

using vt::net::HttpClient;
using vt::net::HttpError;
using vt::test::FakeHttpServer;
using vt::test::HttpReply;

namespace {

// Each test gets its own server and client from this fixture: it queues a reply under a path, lets
// the client ask for that path, and compares what came back with what the server recorded in
// lastRequest(). The reply has to be queued before the call, because post, get and download hold
// the test until they return or throw HttpError. SetUp starts the server first, since url() builds
// on its address, and gives the client limits that the time-out and abort tests replace with their
// own. Tests that queue a hanging reply stop the server themselves at the end.
struct HttpClientTest : ::testing::Test {
    FakeHttpServer server;
    HttpClient client;
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        client.setTimeouts(2000, 2000);
    }
    QString url(const char* path) const { return server.baseUrl() + QString::fromLatin1(path); }
};

TEST_F(HttpClientTest, PostSendsTheBodyByteForByteAsHttp10WithTheRelayHeaders)
{
    server.queue("/ordhub/qx/order.jsp", HttpReply::bytes(vt::text::toGbk(QStringLiteral("{\"ok\":\"收到\"}"))));
    // The body mixes a raw space, colons, Chinese, a plus and a ready-made %20. Encoding it again
    // would turn %20 into %2520, and decoding it would lose the plus, so either shows up in the
    // comparison with r.body.
    const QByteArray body = vt::text::toGbk(QStringLiteral("sess=ab c&start=2015-12-16 17:00:00&name=张三&x=a+b%20"));
    const QByteArray reply = client.post(url("/ordhub/qx/order.jsp"), body);

    EXPECT_EQ(vt::text::fromGbk(reply), QStringLiteral("{\"ok\":\"收到\"}"));
    const auto r = server.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.header("Accept"), "text/html, */*");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded;charset=gbk");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_TRUE(r.header("Expect").isEmpty());
}

// A large post goes out at once at either version, never waiting for "100 Continue".
TEST_F(HttpClientTest, ALargePostNeverWaitsForAContinue)
{
    const QByteArray body(2 * 1024 * 1024, 'a');
    for (const bool http10 : {true, false}) {
        // The settings are changed in a copy, so the fields not named here keep their values; the
        // client sees the change only through setSettings.
        vt::net::HttpSettings s = client.settings();
        s.postAsHttp10 = http10;
        s.contentType = "application/octet-stream"; // the peer takes form bodies up to 8 KiB only
        client.setSettings(s);
        server.queue("/big", HttpReply::bytes("ok"));
        EXPECT_EQ(client.post(url("/big"), body), "ok");
        const auto r = server.lastRequest();
        // Proves that the switch took effect; otherwise both rounds could run at the same version
        // and the missing Expect header would say nothing about the other.
        EXPECT_EQ(r.version, http10 ? "HTTP/1.0" : "HTTP/1.1");
        EXPECT_TRUE(r.header("Expect").isEmpty()) << r.version.constData();
        EXPECT_EQ(r.body.size(), body.size());
    }
}

TEST_F(HttpClientTest, EmptyBodyIsStillAPost)
{
    server.queue("/p", HttpReply::bytes("x"));
    // A client that picked its method by whether there is a body would send a GET here.
    EXPECT_EQ(client.post(url("/p"), QByteArray()), "x");
    EXPECT_EQ(server.lastRequest().method, "POST");
    EXPECT_TRUE(server.lastRequest().body.isEmpty());
}

TEST_F(HttpClientTest, FailingAnswersRaiseWithTheirStatus)
{
    // A redirect counts as a failure for a post, just like 404 and 500: the caller gets the 302 as
    // the error's status.
    for (int status : {404, 500, 302}) {
        server.queue("/f", HttpReply::bytes("no", "text/plain", status));
        try {
            client.post(url("/f"), "a=1");
            ADD_FAILURE() << "no error for " << status;
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status(), status);
        }
    }
}

TEST_F(HttpClientTest, APeerThatNeverAnswersEndsWithinTheTimeout)
{
    client.setTimeouts(1000, 400);
    server.queue("/hang", HttpReply::hang());
    QElapsedTimer t;
    t.start();
    try {
        client.post(url("/hang"), "a=1");
        FAIL() << "no time-out";
    } catch (const HttpError& e) {
        EXPECT_TRUE(e.timedOut());
    }
    // The bound is well above both limits together, 1000 + 400 ms, so a slow machine does not fail
    // the test, while a request that ignores them does.
    EXPECT_LT(t.elapsed(), 3000);
    server.stop();
}

TEST_F(HttpClientTest, GetUsesTheConfiguredTimeoutToo)
{
    client.setTimeouts(1000, 300);
    server.queue("/g", HttpReply::hang());
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(client.get(url("/g")), HttpError);
    EXPECT_LT(t.elapsed(), 3000);
    server.stop();
}

TEST_F(HttpClientTest, NoListenerFailsAtOnce)
{
    // The address is taken while the server runs, so it names a port that was really in use; after
    // stop() nothing listens there.
    const QString dead = server.baseUrl() + "/x";
    server.stop();
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(client.post(dead, "a"), HttpError);
    EXPECT_LT(t.elapsed(), 3000);
}

TEST_F(HttpClientTest, AbortEndsARequestInFlightAndRefusesNewOnesUntilReset)
{
    // The 30000 ms limit lies far beyond the 5000 ms checked below, so an early end can only come
    // from abort().
    client.setTimeouts(1000, 30000);
    server.queue("/hang", HttpReply::hang());
    std::thread stopper([&] {
        // Waits until the server has the request. An abort before that would meet a client with
        // nothing in flight, and the post would merely be refused.
        server.waitForRequests(1, 5000);
        client.abort();
    });
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(client.post(url("/hang"), "a"), HttpError);
    EXPECT_LT(t.elapsed(), 5000);
    // The thread must be joined before its object goes out of scope, or the program terminates; it
    // also ensures that abort() has returned before reset() is called.
    stopper.join();
    EXPECT_THROW(client.get(url("/any")), HttpError);
    client.reset();
    server.queue("/ok", HttpReply::bytes("fine"));
    EXPECT_EQ(client.get(url("/ok")), "fine");
    server.stop();
}

// What the seller reads of a failure is Chinese first, the library's text after it at most.
TEST_F(HttpClientTest, FailuresAreSaidInChineseFirst)
{
    client.setTimeouts(1000, 400);
    server.queue("/hang", HttpReply::hang());
    server.queue("/f", HttpReply::bytes("no", "text/plain", 500));
    // A second server is started and stopped just to get an address nobody listens on, because the
    // fixture's own server must stay up for the other cases.
    const QString dead = [] {
        FakeHttpServer closed;
        closed.start();
        const QString u = closed.baseUrl() + "/x";
        closed.stop();
        return u;
    }();
    struct Case {
        const char* what;
        QString url;
        const char* says;
    };
    // Names under .invalid are reserved and never resolve, so the first case does not depend on
    // some real host being absent.
    const Case cases[] = {
        {"host not found", "http://no-such-host.invalid/x", "找不到服务器"},
        {"refused", dead, "服务器拒绝连接"},
        {"timed out", url("/hang"), "连接服务器超时"},
        {"failing answer", url("/f"), "服务器未能处理请求"},
        {"no address", "gopherz://x", "服务器地址不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            client.get(c.url);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
    client.abort();
    try {
        client.get(url("/any"));
    } catch (const HttpError& e) {
        // Compared whole, not by its beginning as above: a cancelled request carries no library
        // text after the Chinese.
        EXPECT_EQ(e.message(), QStringLiteral("请求已取消。"));
    }
    server.stop();
}

TEST_F(HttpClientTest, GetAndDownload)
{
    QByteArray blob(70000, '\0');
    // As 7 is odd, the low byte of i * 7 runs through all 256 values, zero and line ends included;
    // i = 37 gives 259, stored as 3. Stopping at a zero or converting line ends would change the
    // file.
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 7);
    server.queue("/rept/5.zip", HttpReply::bytes(blob, "application/zip"));
    server.queue("/page", HttpReply::bytes("<html>页</html>"));
    QTemporaryDir dir;
    const QString file = dir.path() + "/5.rmf";
    client.download(url("/rept/5.zip"), file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), blob);
    EXPECT_EQ(client.get(url("/page")), QByteArray("<html>页</html>"));
    EXPECT_EQ(server.lastRequest().method, "GET");

    server.queue("/missing.zip", HttpReply::bytes("no", "text/plain", 404));
    // A new name, since 5.rmf exists from the first download and would hide whether the failed one
    // left a file.
    const QString other = dir.path() + "/6.rmf";
    EXPECT_THROW(client.download(url("/missing.zip"), other), HttpError);
    EXPECT_FALSE(QFile::exists(other));
}

// An answer past the client's byte limit, endless or announced, is refused in Chinese naming the
// limit, without reading on; an answer at the limit is taken whole. A download leaves no file.
TEST_F(HttpClientTest, AnAnswerPastItsLimitIsRefused)
{
    vt::net::HttpSettings s = client.settings();
    // 4096 bytes is the 4KB of the message below. The announced replies are 4097 bytes, one over.
    s.maxBodyBytes = 4096;
    client.setSettings(s);
    QTemporaryDir dir;
    const QString file = dir.path() + "/app.zip";
    const struct {
        const char* what;
        HttpReply reply;
        bool download;
    } cases[] = {
        {"endless GET", HttpReply::endlessBody(QByteArray(1000, '9')), false},
        {"endless download", HttpReply::endlessBody(QByteArray(1000, '9')), true},
        {"announced GET", HttpReply::bytes(QByteArray(4097, 'x')), false},
        {"announced download", HttpReply::bytes(QByteArray(4097, 'x')), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.queue("/big", c.reply);
        try {
            if (c.download)
                client.download(url("/big"), file);
            else
                client.get(url("/big"));
            ADD_FAILURE() << "taken";
        } catch (const HttpError& e) {
            EXPECT_TRUE(e.tooLarge());
            EXPECT_EQ(e.message(), QStringLiteral("服务器的回复超过4KB，已拒收。"));
        }
        EXPECT_FALSE(QFile::exists(file));
    }
    // Exactly 4096 bytes must pass, so the client may refuse only what is greater than the limit,
    // not what equals it.
    server.queue("/full", HttpReply::bytes(QByteArray(4096, 'x')));
    EXPECT_EQ(client.get(url("/full")).size(), 4096);
    server.queue("/full", HttpReply::bytes(QByteArray(4096, 'y')));
    client.download(url("/full"), file, 4096);
    EXPECT_EQ(QFileInfo(file).size(), 4096);
}

} // namespace
