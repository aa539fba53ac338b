/*
 * Cuts shop fields out of reply texts by finding a key and reading from a fixed distance behind it
 * to a stop character; only the gateway verdict parses JSON. The results are column and value
 * pairs that the grant confirmation writes into the shop row. An absent key usually gives no pair,
 * so the row keeps its value, while keys marked emptyWhenAbsent give an empty one that clears the
 * column. The distances assume no blanks around the colon.
 */
#include "download/GrantReplies.h"
#include "orderlist/Relay.h"

#include <json/json.h>
#include <memory>

namespace vt::download {

namespace {

// The value at index start, up to the next stop character; empty when none follows.
QString valueFrom(const QString& s, qsizetype start, QChar stop)
{
    if (start > s.size())
        return {};
    const qsizetype end = s.indexOf(stop, start);
    // Without a stop character the value is empty, yet find still reports the key as present, so
    // the column is written empty.
    return end < 0 ? QString() : s.mid(start, end - start);
}

// A key searched as given; its value starts offset characters after the key's position.
bool find(const QString& reply, const QString& key, int offset, QChar stop, QString* value)
{
    const qsizetype p = reply.indexOf(key);
    if (p < 0)
        return false;
    *value = valueFrom(reply, p + offset, stop);
    return true;
}

} // namespace

AddrReply readAddrReply(const QString& reply)
{
    AddrReply r;
    const QChar dq = QLatin1Char('"');
    QString v;
    // In "nick":"X" the quoted key takes 6 characters, colon and quote 2 more, so the value starts
    // at 8.
    r.hasNick = find(reply, QStringLiteral("\"nick\""), 8, dq, &r.nick);
    // The number has no quotes, so it starts at 10 and runs to the closing brace: "user_id":123}
    // gives 123.
    if (find(reply, QStringLiteral("\"user_id\""), 10, QLatin1Char('}'), &v))
        r.columns << qMakePair(QStringLiteral("seller_id"), v);
    QString type;
    find(reply, QStringLiteral("\"type\""), 8, dq, &type);
    r.columns << qMakePair(QStringLiteral("type"), type == QLatin1String("B") ? QStringLiteral("TM") : QStringLiteral("TB"));

    struct Key { const char* text; bool quoted; const char* column; bool emptyWhenAbsent; };
    // "phone" is searched with its quotes because the bare word would also match inside
    // mobile_phone.
    static const Key keys[] = {
        {"addr", true, "详址", false},          {"city", false, "城市", false},
        {"contact_name", false, "姓名", false}, {"country", false, "区县", true},
        {"mobile_phone", false, "手机", false}, {"phone", true, "固话", false},
        {"province", false, "省", false},       {"seller_company", false, "单位名称", false},
        {"zip_code", false, "邮编", false},     {"town", false, "街道", false},
    };
    for (const Key& k : keys) {
        const QString key = QString::fromLatin1(k.text);
        const QString search = k.quoted ? dq + key + dq : key;
        // For "addr":"X" the search starts at the opening quote, giving 4 + 4 = 8; for city":"X it
        // starts at the c, giving 4 + 3 = 7.
        const int offset = int(key.size()) + (k.quoted ? 4 : 3);
        const QString column = QString::fromUtf8(k.column);
        if (find(reply, search, offset, dq, &v))
            r.columns << qMakePair(column, v);
        else if (k.emptyWhenAbsent)
            r.columns << qMakePair(column, QString());
    }

    if (reply.contains(QStringLiteral("'name'"))) {
        static const char* const block[][2] = {
            {"name", "姓名"}, {"unit", "单位名称"}, {"addr", "地址"},     {"phon", "固话"},     {"zip", "邮编"},
            {"sign", "签名"}, {"url", "网址"},      {"cust1", "自定义1"}, {"cust2", "自定义2"}, {"mob", "手机"},
            {"star", "始发地"}, {"mp", "电话"},     {"mem", "备注"},
        };
        for (const auto& b : block) {
            const QString key = QLatin1Char('\'') + QString::fromLatin1(b[0]) + QLatin1Char('\'');
            if (find(reply, key, int(key.size()) + 2, QLatin1Char('\''), &v))
                r.block << qMakePair(QString::fromUtf8(b[1]), v == QLatin1String("null") ? QString() : v);
        }
    }
    return r;
}

GatewayVerdict gatewayVerdict(const QString& reply)
{
    // Tested before parsing, so an early false refuses even when the text is not valid JSON; in
    // {"success":false it stands at index 11.
    if (reply.left(25).contains(QLatin1String("false")))
        return GatewayVerdict::Refused;
    const QByteArray bytes = reply.toUtf8();
    Json::Value root;
    if (!vt::orderlist::parseJson(bytes, root) || !root.isObject())
        return GatewayVerdict::Unknown;
    const Json::Value& ok = root["success"];
    if ((ok.isBool() && ok.asBool()) || (ok.isString() && ok.asString() == "true"))
        return GatewayVerdict::Granted;
    // Valid JSON with success missing or of another kind, such as the number 1, also counts as
    // Unknown.
    return GatewayVerdict::Unknown;
}

ColumnValues readSubscriptionReply(const QString& reply)
{
    struct Key { const char* text; const char* column; bool emptyWhenAbsent; };
    static const Key keys[] = {
        {"detail", "详址", false}, {"district", "区县", true}, {"city", "城市", true},
        {"town", "街道", true},    {"cpCode", "快递", false},  {"province", "省", false},
    };
    ColumnValues out;
    QString v;
    for (const Key& k : keys) {
        const QString key = QString::fromLatin1(k.text);
        const QString column = QString::fromUtf8(k.column);
        // The first occurrence of each key is used, so of several addresses in a reply the first
        // one supplies the value.
        if (find(reply, key, int(key.size()) + 3, QLatin1Char('"'), &v))
            out << qMakePair(column, v);
        else if (k.emptyWhenAbsent)
            out << qMakePair(column, QString());
    }
    return out;
}

} // namespace vt::download
