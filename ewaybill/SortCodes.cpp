/*
 * Supplies sorting marks in steps: regionQuery finds the region code, regionRowIndex picks the
 * result row, areaServicePath asks the service for that code and areaServiceMark reads the answer.
 * The caller runs the query and the transfer, as nothing here touches a database or the network.
 * stepNumber stands apart and counts form numbers up or down.
 */
#include "ewaybill/SortCodes.h"

#include "ewaybill/JsonText.h"
#include "platform/text/Gbk.h"

#include <QStringDecoder>

namespace vt::ewaybill {

// Goes from the narrowest match to the widest: city and district, city alone, province and
// district, then province alone, even when that is empty.
RegionQuery regionQuery(const Row& o)
{
    const QString city = field(o, QStringLiteral("城市"));
    const QString area = field(o, QStringLiteral("区"));
    const QString prov = field(o, QStringLiteral("省"));
    if (!city.isEmpty() && !area.isEmpty())
        return {QStringLiteral("select 代码 from code where 城市=:city and 地区=:area"), {{":city", city}, {":area", area}}};
    if (!city.isEmpty())
        return {QStringLiteral("select 代码 from code where 城市=:city"), {{":city", city}}};
    if (!area.isEmpty() && !prov.isEmpty())
        return {QStringLiteral("select 代码 from code where 省份=:prov and 地区=:area"), {{":prov", prov}, {":area", area}}};
    return {QStringLiteral("select 代码 from code where 省份=:prov"), {{":prov", prov}}};
}

int regionRowIndex(int rowCount) { return rowCount > 2 ? 2 : 0; }

QString areaServicePath(const QString& regionCode)
{
    return QStringLiteral("/zto/api_utf8/baseArea?msg_type=GET_AREA&data=") + regionCode;
}

namespace {

// A member's value as text: a string, or a whole number written without quotes; blanks around
// it dropped. Empty for anything else.
QString areaText(const Json::Value& object, const char* key)
{
    // jsoncpp's find takes the key as a begin and end pointer and gives null for a missing member.
    const Json::Value* v = object.find(key, key + qstrlen(key));
    if (!v)
        return QString();
    if (v->isString())
        return QString::fromStdString(v->asString()).trimmed();
    if (v->isIntegral())
        return QString::fromStdString(v->asString());
    return QString();
}

} // namespace

AreaMark areaServiceMark(const QByteArray& replyUtf8, const QString& carrierCode)
{
    AreaMark out;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result in a QString is what runs the decoder, so hasError means something only
    // after this line. Stateless makes a sequence cut off at the end count as an error too.
    const QString text = utf8.decode(replyUtf8);
    if (utf8.hasError())
        return out;
    const std::optional<Json::Value> reply = parseJsonText(replyUtf8);
    if (!reply || !reply->isObject())
        return out;
    // From here the reply is a readable object, so each early return below reports NoMark along
    // with the message.
    out.kind = AreaMark::NoMark;
    out.message = areaText(*reply, "message").left(kAreaMessageChars);
    // The region's object: the result itself, or the first of a list.
    static constexpr char kResult[] = "result";
    const Json::Value* result = reply->find(kResult, kResult + sizeof kResult - 1);
    if (result && result->isArray())
        result = result->empty() ? nullptr : &(*result)[0];
    if (!result || !result->isObject())
        return out;
    QString mark;
    if (carrierCode.contains(QLatin1String("ZTO")))
        mark = areaText(*result, "printMark");
    // Also the fallback for a ZTO template whose printMark is missing or empty.
    if (mark.isEmpty())
        mark = areaText(*result, "mark");
    if (mark.isEmpty())
        return out;
    out.kind = AreaMark::Mark;
    out.mark = vt::text::gbkLeft(mark, kAreaMarkBytes);
    return out;
}

// YT00000099 with step 1 splits into YT and 00000099 and gives YT00000100. A number of eight
// characters or fewer is all tail.
std::optional<QString> stepNumber(const QString& number, qint64 step)
{
    const int tailLen = qMin<int>(8, number.size());
    const QString prefix = number.left(number.size() - tailLen);
    const QString tail = number.right(tailLen);
    if (tail.isEmpty())
        return std::nullopt;
    // Checked by hand because toLongLong would also accept a sign or surrounding blanks.
    for (const QChar c : tail)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 value = tail.toLongLong(&ok);
    if (!ok || value + step < 0)
        return std::nullopt;
    // The width is a minimum: 99999999 plus 1 grows to nine digits.
    return prefix + QStringLiteral("%1").arg(value + step, tail.size(), 10, QLatin1Char('0'));
}

} // namespace vt::ewaybill
