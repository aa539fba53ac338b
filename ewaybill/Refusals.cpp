#include "ewaybill/Refusals.h"
#include "ewaybill/JsonText.h"
#include "platform/text/Gbk.h"

#include <QStringDecoder>
#include <json/json.h>

#include <optional>

namespace vt::ewaybill {

namespace {

constexpr qsizetype kMaxRefusalBytes = 64 * 1024; // a refusal is a short reply
constexpr qsizetype kMaxRefusalChars = 100;

// The reply's text: UTF-8 as the gateway and the e-order service send it, else GBK as the relay
// does. A UTF-8 reply with a few bytes that are no UTF-8 stays UTF-8, those bytes left out: a GBK
// text read as UTF-8 reads hardly a character beyond ASCII.
QString refusalReplyText(const QByteArray& body)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    qsizetype read = 0, unread = 0;
    for (const QChar ch : std::as_const(text))
        if (ch == QChar::ReplacementCharacter)
            ++unread;
        else if (ch.unicode() >= 0x80)
            ++read;
    if (read <= unread)
        return vt::text::fromGbk(body);
    return text.remove(QChar::ReplacementCharacter);
}

// The first non-empty text member named `name` in v or below it.
QString refusalMember(const Json::Value& v, const char* name, int depth = 0)
{
    if (depth > 64)
        return {};
    if (v.isObject())
        if (const Json::Value* m = v.find(name, name + qstrlen(name)); m && m->isString() && !m->asString().empty())
            return QString::fromStdString(m->asString()).trimmed();
    if (v.isObject() || v.isArray())
        for (const Json::Value& child : v)
            if (const QString t = refusalMember(child, name, depth + 1); !t.isEmpty())
                return t;
    return {};
}

// The message a JSON reply gives, under the names the services use for it.
QString refusalReplyMessage(const QByteArray& body)
{
    if (body.size() > kMaxRefusalBytes)
        return {};
    const std::optional<Json::Value> v = parseJsonText(refusalReplyText(body).trimmed().toUtf8());
    if (!v)
        return {};
    for (const char* name : {"sub_msg", "errorMsg", "error_msg", "Reason", "message", "msg"})
        if (const QString t = refusalMember(*v, name); !t.isEmpty())
            return t.left(kMaxRefusalChars);
    return {};
}

} // namespace

QString rateRefusalReason(int status, const QByteArray& body)
{
    const QString message = refusalReplyMessage(body);
    if (status == 429)
        return message.isEmpty() ? QStringLiteral("请求过于频繁（HTTP 429）") : message;
    if (message.contains(QStringLiteral("调用频率超限")))
        return message;
    return {};
}

QString rateRefusalMessage(const QString& reason)
{
    return QStringLiteral("获取电子面单号失败：%1，请稍后再试！").arg(reason);
}

} // namespace vt::ewaybill
