/*
 * Builds relay addresses, posts GBK form bodies, and turns the replies into text, JSON or new shop
 * tokens. The RelayPost overloads end in the one that takes a client, which converts to GBK on the
 * way out and back on the way in. parsePage chooses between two encodings for the JSON reader and
 * reports its choice. refreshTokens combines the age test, the post and a text search, and changes
 * the tokens only once the whole reply has been accepted.
 */
#include "orderlist/Relay.h"

#include "ewaybill/Settings.h"
#include "orderlist/SettingsSlice.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"

#include <QLabel>
#include <QThread>
#include <json/json.h>
#include <memory>

namespace vt::orderlist {

QString networkFailureText()
{
    return QStringLiteral("数据获取失败！请检查网络是否已连接？");
}

QString refusalText()
{
    return QStringLiteral("店铺首次使用或授权已失效，需在基础设置中获取授权！");
}

QString relayHost(const QString& programFolder)
{
    return vt::ewaybill::serviceSettings(programFolder).relayHost;
}

QString relayBase(const QString& host)
{
    return host + QStringLiteral("/ordhub/");
}

QString relayBaseNewer(const QString& host)
{
    return host + QStringLiteral("/ordhub/qx/");
}

vt::net::HttpClient& relayHttp()
{
    // Created on the first call and shared by all callers of relayHttp().
    static vt::net::HttpClient client;
    return client;
}

QString RelayPost(const vt::net::HttpClient& client, const QString& base, const QString& endpoint, const QString& body)
{
    return vt::text::fromGbk(client.post(base + endpoint, vt::text::toGbk(body)));
}

QString RelayPost(const QString& base, const QString& endpoint, const QString& body)
{
    return RelayPost(relayHttp(), base, endpoint, body);
}

QString RelayPost(const QString& endpoint, const QString& body)
{
    // ServerBaseUrl is the caption of Label61 as it stands now (the authorisation may change it).
    QString base;
    if (SettingsSlice* f = settingsSlice()) {
        base = f->ServerBaseUrl;
        // A widget may only be read on its own thread, so other threads use ServerBaseUrl. Without
        // a settings slice the base stays empty.
        if (f->Label61 && QThread::currentThread() == f->Label61->thread())
            base = f->Label61->text();
    }
    return RelayPost(base, endpoint, body);
}

bool RelayRefusal(const QString& reply)
{
    return reply.left(13).contains(QLatin1String("error_"));
}

namespace {

// True when a GBK character of the bytes has a backslash as its second byte.
bool hasBackslashTrail(const QByteArray& b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Bytes below 0x81 stand alone, so a plain ASCII backslash, as in a JSON escape, does not
        // count.
        if (p[i] < 0x81 || p[i] == 0xFF)
            continue;
        if (i + 1 >= n)
            break;
        if (p[i + 1] >= 0x30 && p[i + 1] <= 0x39) { // four-byte sequence
            // Three here and one from the loop step over all four bytes.
            i += 3;
            continue;
        }
        if (p[i + 1] == 0x5C)
            return true;
        // Steps over the second byte, which must not be taken for the start of another character.
        ++i;
    }
    return false;
}

} // namespace

bool parseJson(const QByteArray& bytes, Json::Value& root)
{
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    // Parsed into a local value, so that root keeps its content when parsing fails.
    Json::Value v;
    std::string errs;
    try {
        if (!r->parse(bytes.constData(), bytes.constData() + bytes.size(), &v, &errs))
            return false;
    } catch (const Json::Exception&) {
        return false; // nested past the reader's depth limit
    }
    root.swap(v);
    return true;
}

bool parsePage(const QByteArray& gbkBytes, Json::Value& root, bool* wasUtf8)
{
    // The flag tells the caller how to decode strings in root: GBK bytes when false, UTF-8 when
    // true. When neither form parses, root and the flag are unchanged.
    if (!hasBackslashTrail(gbkBytes) && parseJson(gbkBytes, root)) {
        *wasUtf8 = false;
        return true;
    }
    if (parseJson(vt::text::fromGbk(gbkBytes).toUtf8(), root)) {
        *wasUtf8 = true;
        return true;
    }
    return false;
}

bool parsePage(const QString& replyText, Json::Value& root, bool* wasUtf8)
{
    return parsePage(vt::text::toGbk(replyText), root, wasUtf8);
}

qint64 tokenAgeMinutes(const QString& retime, const QDateTime& now)
{
    const QDateTime t = vt::text::parseDateTimeText(retime);
    if (!t.isValid())
        return -1;
    const qint64 ms = qAbs(t.msecsTo(now));
    // Whole minutes, rounded down: 119 seconds count as 1.
    return ms / 60000;
}

bool tokenRefreshDue(const QString& retime, const QDateTime& now)
{
    const qint64 age = tokenAgeMinutes(retime, now);
    // An age of 4290 is not yet due, 4291 is. The -1 for an unreadable time counts as due.
    return age < 0 || age > 4290;
}

RefreshOutcome refreshTokens(const vt::net::HttpClient& client, const QString& base, ShopTokens& t,
                             const QDateTime& now)
{
    if (!tokenRefreshDue(t.retime, now))
        return RefreshOutcome::NotDue;
    QString reply;
    try {
        reply = RelayPost(client, base, QStringLiteral("token.jsp"), QStringLiteral("resess=") + t.resess);
    } catch (const vt::net::HttpError&) {
        return RefreshOutcome::NetworkFailure;
    }
    reply = vt::text::trimLeadingControls(reply);
    // This key marks an accepted reply; without it the tokens are not looked for.
    if (!reply.contains(QLatin1String("r2_expires_in")))
        return RefreshOutcome::Refused;
    // Compact JSON: the value starts right behind the key, its quote, the colon and a quote.
    const qsizetype a = reply.indexOf(QLatin1String("access_token"));
    if (a < 0)
        return RefreshOutcome::Refused;
    // The key has 12 characters and the quote, colon and quote add 3, so the text starts at the
    // value. For refresh_token it is 13 + 3 = 16.
    const QString afterAccess = reply.mid(a + 15);
    const qsizetype aEnd = afterAccess.indexOf(QLatin1Char('"'));
    // Searched behind the access token, so a reply with the two in reverse order is refused.
    const qsizetype r = afterAccess.indexOf(QLatin1String("refresh_token"));
    if (aEnd < 0 || r < 0)
        return RefreshOutcome::Refused;
    const QString afterRefresh = afterAccess.mid(r + 16);
    const qsizetype rEnd = afterRefresh.indexOf(QLatin1Char('"'));
    if (rEnd < 0)
        return RefreshOutcome::Refused;
    const QString access = afterAccess.left(aEnd);
    const QString refresh = afterRefresh.left(rEnd);
    if (access.isEmpty())
        return RefreshOutcome::Refused;
    // Assigned only after every check has passed, so a refused reply cannot leave a mix of old and
    // new tokens.
    t.sess = access;
    t.resess = refresh;
    t.retime = vt::text::dateTimeText(now);
    return RefreshOutcome::Refreshed;
}

} // namespace vt::orderlist
