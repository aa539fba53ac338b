#pragma once
// The order relay service: form posts with raw GBK bodies, the refusal test, the reply pages
// and the refresh of a shop's platform access token.
#include "platform/net/HttpClient.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace Json { class Value; }

namespace vt::orderlist {

// "数据获取失败！请检查网络是否已连接？"
QString networkFailureText();
// Text shown when the relay refuses the shop's access token; contains "获取授权".
QString refusalText();

// Relay host (scheme, host and port, no path): vsxut.dba [relay] host, or the shipped one.
QString relayHost(const QString& programFolder);
// The two bases: host + "/ordhub/" and host + "/ordhub/qx/".
QString relayBase(const QString& host);
QString relayBaseNewer(const QString& host);

// The relay's HTTP client (accept, content type and user agent of the relay, posts as HTTP/1.0,
// connect time-out 10 s, whole request 60 s).
vt::net::HttpClient& relayHttp();

// One form POST: base + endpoint, body sent as GBK bytes without URL encoding; the whole
// reply as GBK text, untrimmed. Throws vt::net::HttpError when the request cannot be completed.
QString RelayPost(const QString& base, const QString& endpoint, const QString& body);
// Same, through the given client (a worker's own, which stopping the worker aborts).
QString RelayPost(const vt::net::HttpClient& client, const QString& base, const QString& endpoint, const QString& body);
// Same, on the main window's current base (ServerBaseUrl).
QString RelayPost(const QString& endpoint, const QString& body);

// A reply whose first 13 characters contain "error_".
bool RelayRefusal(const QString& reply);

// Parses JSON text; false for text that is not JSON or nests deeper than the reader allows
// (no exception leaves it).
bool parseJson(const QByteArray& bytes, Json::Value& root);

// Parses a trimmed page reply: its GBK bytes first, the UTF-8 form when that fails or when a
// GBK character of the page carries a backslash as its second byte (jsoncpp would read it as
// an escape). Returns false when neither parses.
bool parsePage(const QString& replyText, Json::Value& root, bool* wasUtf8);
// Same, on the reply's GBK bytes as they came.
bool parsePage(const QByteArray& gbkBytes, Json::Value& root, bool* wasUtf8);


// Tokens of a shop row. The access and refresh tokens never go into logs or messages.
struct ShopTokens {
    QString sess;
    QString resess;
    QString retime;
};

enum class RefreshOutcome { NotDue, Refreshed, NetworkFailure, Refused };

// Age of retime against now in whole minutes (absolute); -1 when retime is not a date-time.
qint64 tokenAgeMinutes(const QString& retime, const QDateTime& now);
// More than 4290 minutes (71 h 30 min) old, or in the future by as much, or unreadable.
bool tokenRefreshDue(const QString& retime, const QDateTime& now);

// The refresh: when due, posts token.jsp "resess=" + resess and on an accepted reply puts the
// new tokens and now into t. On NetworkFailure and Refused t is left as it was.
RefreshOutcome refreshTokens(const vt::net::HttpClient& client, const QString& base, ShopTokens& t,
                             const QDateTime& now);

} // namespace vt::orderlist
