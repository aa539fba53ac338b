#include "ewaybill/SortCodes.h"

#include "platform/text/Gbk.h"

namespace vt::ewaybill {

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

std::optional<QString> areaServiceMark(const QByteArray& replyUtf8, const QString& carrierCode)
{
    QByteArray r = replyUtf8;
    qsizetype b = 0;
    while (b < r.size() && (r.at(b) == ' ' || r.at(b) == '\t' || r.at(b) == '\r' || r.at(b) == '\n'))
        ++b;
    r = r.mid(b);
    const qsizetype m = r.indexOf("mark");
    r = r.mid(m < 0 ? 0 : m, 200);
    const QByteArray g = vt::text::toGbk(QString::fromUtf8(r));
    auto read = [&](const char* key, int offset) -> std::optional<QString> {
        const qsizetype p = g.indexOf(key);
        if (p < 0)
            return std::nullopt;
        QByteArray v = g.mid(p + offset, 100);
        const qsizetype q = v.indexOf('"');
        if (q >= 0)
            v.truncate(q);
        return vt::text::fromGbk(v);
    };
    if (carrierCode.contains(QLatin1String("ZTO"))) {
        const auto pm = read("printMark", 12);
        if (pm && !pm->isEmpty())
            return pm;
    }
    return read("mark", 7);
}

std::optional<QString> stepNumber(const QString& number, qint64 step)
{
    const int tailLen = qMin<int>(8, number.size());
    const QString prefix = number.left(number.size() - tailLen);
    const QString tail = number.right(tailLen);
    if (tail.isEmpty())
        return std::nullopt;
    for (const QChar c : tail)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 value = tail.toLongLong(&ok);
    if (!ok || value + step < 0)
        return std::nullopt;
    return prefix + QStringLiteral("%1").arg(value + step, tail.size(), 10, QLatin1Char('0'));
}

} // namespace vt::ewaybill
