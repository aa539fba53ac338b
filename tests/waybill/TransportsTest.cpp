// The gateway and e-order transports against loopback fakes: the bytes on the wire, the
// signatures, the retry and the failure messages.
#include "app/TForm1.h"
#include "ewaybill/Envelopes.h"
#include "ewaybill/Settings.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "waybill/WaybillSlice.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

using vt::test::FakeHttpServer;
using vt::test::HttpReply;
using namespace vt::waybill;

namespace {

const QByteArray kAppKey = "0f3a9c1e-5b7d-4e2a-8c6f-1d9e0b2a4c8d";


// Stands in for the printing library's digest export: records its arguments.
QByteArray gotArgs;
const char* fakeDigest(const char* a, const char* b, const char* c)
{
    // Joined with a bar, so one comparison covers the three arguments and their order.
    gotArgs = QByteArray(a) + '|' + b + '|' + c;
    // Static, because the caller gets a bare pointer that must outlive this call.
    static QByteArray out;
    // Already percent-encoded: a second encoding would turn %2B into %252B and fail the body
    // check.
    out = "ZGln%2BZXN0";
    return out.constData();
}

class TransportsTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    FakeHttpServer gateway;
    FakeHttpServer eorder;
    vt::ui::Script script;
    // Declared last, so it is destroyed first, while the folder, servers and script still exist.
    TForm1 w;

    void SetUp() override
    {
        ASSERT_TRUE(gateway.start());
        ASSERT_TRUE(eorder.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        // This host ends in a slash and the e-order host does not; the gateway path must still
        // come out with a single slash.
        ini.writeString("gateway", "host", gateway.baseUrl() + "/");
        ini.writeString("eorder", "host", eorder.baseUrl());
        ini.writeString("eorder", "appkey", QString::fromLatin1(kAppKey));
        ini.writeString("eorder", "ebusinessid", "1234567");
        w.ProgramFolder = pf.path();
        w.md5Basegw = fakeDigest;
        // Short limits let the reply that hangs fail soon.
        w.IdHTTP1.setTimeouts(1000, 1500);
        // A global outlives the fixture, so arguments from an earlier test are dropped.
        gotArgs.clear();
    }

    // Computes the expected signature apart from the program: MD5 over the text followed by the
    // key, as hex digits, then Base64 of those digits.
    static QByteArray sign(const QByteArray& text)
    {
        return QCryptographicHash::hash(text + kAppKey, QCryptographicHash::Md5).toHex().toBase64();
    }
};

TEST_F(TransportsTest, GatewayPostsTheSignedGbkBodyAndReturnsTheTrimmedReply)
{
    gateway.queue("/gateway/link.do",
                  HttpReply::bytes(vt::text::toGbk(QStringLiteral(" \r\n{\"success\":\"true\",\"msg\":\"成功\"}\r\n\t"))));
    const QString content = QStringLiteral("{\"name\":\"O'Brien 100%棉\"}");
    const QString reply = w.waybget(QStringLiteral("5'--"), content, "TMS_WAYBILL_SUBSCRIPTION_QUERY");

    EXPECT_EQ(reply, QStringLiteral("{\"success\":\"true\",\"msg\":\"成功\"}"));
    // The digest is taken over the GBK bytes that are sent, not over UTF-8.
    EXPECT_EQ(gotArgs, "5'--|" + vt::text::toGbk(content) + "|TMS_WAYBILL_SUBSCRIPTION_QUERY");
    ASSERT_EQ(gateway.requestCount(), 1);
    const auto r = gateway.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded;charset=gbk");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    // The quote and the percent sign travel as they are, without form encoding.
    EXPECT_EQ(r.body, "logistic_provider_id=5'--&msg_type=TMS_WAYBILL_SUBSCRIPTION_QUERY&logistics_interface="
                          + vt::text::toGbk(content) + "&data_digest=ZGln%2BZXN0");
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(TransportsTest, GatewayFailureShowsOneMessageAndGivesAnEmptyReply)
{
    // The first reply has a success body under status 500, so the status must decide; the second
    // never arrives.
    for (const HttpReply& failing : {HttpReply::bytes("{\"success\":\"true\"}", "text/plain", 500), HttpReply::hang()}) {
        script.clear();
        gateway.queue("/gateway/link.do", failing);
        EXPECT_EQ(w.waybget("P1", "{}", "TMS_WAYBILL_DISCARD"), QString());
        EXPECT_EQ(script.texts(), QStringList{QStringLiteral("网络连接错误！")});
    }
    EXPECT_EQ(gateway.requestCount(), 2); // no second attempt
}

TEST_F(TransportsTest, EorderBodyJoinsLinesSignsAndSendsValuesUnchanged)
{
    eorder.queue("/api/Eorderservice", HttpReply::bytes("{\"Success\":true}"));
    // Only CR LF pairs become a semicolon: the one after the comma gives ",;" and the last one
    // gives "};", while the lone LF stays. The doubled quote stays doubled.
    const QString data = QStringLiteral("{'A':'100%棉&x',\r\n'B':'O''Brien'\n}\r\n");
    EXPECT_EQ(w.waybgetk(data, "1007"), "{\"Success\":true}");

    const QByteArray text = QStringLiteral("{'A':'100%棉&x',;'B':'O''Brien'\n};").toUtf8();
    const QByteArray sig = sign(text);
    // The MD5 has 32 hex digits; Base64 turns 32 bytes into 44 characters, the last one a padding
    // sign.
    EXPECT_EQ(sig.size(), 44);
    EXPECT_TRUE(sig.endsWith('='));
    EXPECT_EQ(vt::ewaybill::DataSign(text, kAppKey), sig);
    EXPECT_EQ(eorder.lastRequest().body,
              "RequestData=" + text + "&EBusinessID=1234567&RequestType=1007&DataSign=" + sig + "&DataType=2");
    EXPECT_EQ(eorder.lastRequest().version, "HTTP/1.0");
}

TEST_F(TransportsTest, EorderRetriesOnceSilentlyThenGivesErr)
{
    // First fails, second answers in UTF-8: the normal reply, no message, the same body twice.
    eorder.queue("/api/Eorderservice", HttpReply::bytes("down", "text/plain", 503));
    eorder.queue("/api/Eorderservice", HttpReply::bytes(QStringLiteral("  {\"Reason\":\"余额不足\"}\n").toUtf8()));
    EXPECT_EQ(w.waybgetk("{'a':1}", "1127"), QStringLiteral("{\"Reason\":\"余额不足\"}"));
    EXPECT_TRUE(script.shown().isEmpty());
    const auto reqs = eorder.requests("/api/Eorderservice");
    ASSERT_EQ(reqs.size(), 2);
    // The retry must repeat the request byte for byte, signature included.
    EXPECT_EQ(reqs[0].body, reqs[1].body);

    // Both fail: exactly one message and "err"; the key appears in no message.
    eorder.clearRequests();
    // Two failures use up the first try and its single retry, so the count below is 2 with only
    // one message.
    eorder.queue("/api/Eorderservice", HttpReply::bytes("x", "text/plain", 500));
    eorder.queue("/api/Eorderservice", HttpReply::bytes("x", "text/plain", 502));
    EXPECT_EQ(w.waybgetk("{'a':1}", "1127"), "err");
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("网络连接错误！")});
    EXPECT_EQ(eorder.requestCount(), 2);
    EXPECT_FALSE(script.texts().join(' ').contains(QString::fromLatin1(kAppKey)));
}

TEST(TransportSettingsTest, MissingOrBlankKeysGiveTheShippedValues)
{
    vt::test::TempProgramFolder pf;
    vt::text::IniFile ini(pf.file("vsxut.dba"));
    // A key of blanks must count as missing; the other settings are not written at all.
    ini.writeString("eorder", "appkey", "   ");
    const vt::ewaybill::ServiceSettings s = vt::ewaybill::serviceSettings(pf.path());
    EXPECT_TRUE(s.gatewayUrl().endsWith("/gateway/link.do"));
    // The ending alone would also match a doubled slash, so that is ruled out separately.
    EXPECT_FALSE(s.gatewayUrl().contains("//gateway"));
    EXPECT_TRUE(s.eorderUrl().endsWith("/api/Eorderservice"));
    // Only the shape of the default is checked, so another key of the same form would pass.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(QString::fromLatin1(s.eorderAppKey)).hasMatch());
    EXPECT_TRUE(QRegularExpression("^[0-9]{7}$").match(s.eorderBusinessId).hasMatch());
}

} // namespace
