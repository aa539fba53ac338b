#include "waybill/Transports.h"

#include "ewaybill/Envelopes.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"

namespace vt::waybill {

namespace {

const char* const kShippedGatewayHost = "http://link.cainiao.com";
const char* const kShippedEorderHost = "http://api.kdniao.com";
const char* const kShippedEorderAppKey = "56da2cf8-c8a2-44b2-b6fa-476cd7d1ba17";
const char* const kShippedEorderBusinessId = "1237100";

QString host(const vt::text::IniFile& ini, const char* section, const char* shipped)
{
    QString h = ini.readString(QString::fromLatin1(section), QStringLiteral("host")).trimmed();
    if (h.isEmpty())
        h = QString::fromLatin1(shipped);
    while (h.endsWith(QLatin1Char('/')))
        h.chop(1);
    return h;
}

} // namespace

QString networkErrorText()
{
    return QStringLiteral("网络连接错误！");
}

QString TransportSettings::gatewayUrl() const
{
    return gatewayHost + QStringLiteral("/gateway/link.do");
}

QString TransportSettings::eorderUrl() const
{
    return eorderHost + QStringLiteral("/api/Eorderservice");
}

TransportSettings transportSettings(const QString& programFolder)
{
    const vt::text::IniFile ini(programFolder + QStringLiteral("vsxut.dba"));
    TransportSettings s;
    s.gatewayHost = host(ini, "gateway", kShippedGatewayHost);
    s.eorderHost = host(ini, "eorder", kShippedEorderHost);
    const QString key = ini.readString(QStringLiteral("eorder"), QStringLiteral("appkey")).trimmed();
    s.eorderAppKey = key.isEmpty() ? QByteArray(kShippedEorderAppKey) : key.toUtf8();
    const QString id = ini.readString(QStringLiteral("eorder"), QStringLiteral("ebusinessid")).trimmed();
    s.eorderBusinessId = id.isEmpty() ? QString::fromLatin1(kShippedEorderBusinessId) : id;
    return s;
}

QByteArray gatewayBody(const QString& providerId, const QString& msgType, const QString& content,
                       const QByteArray& digest)
{
    return vt::ewaybill::gatewayBody(providerId, msgType, content, digest);
}

QByteArray eorderRequestText(const QString& requestData) { return vt::ewaybill::eorderRequestText(requestData); }

QByteArray DataSign(const QByteArray& requestUtf8, const QByteArray& appKey)
{
    return vt::ewaybill::DataSign(requestUtf8, appKey);
}

QByteArray eorderBody(const QByteArray& requestUtf8, const QString& businessId, const QString& requestType,
                      const QByteArray& appKey)
{
    return vt::ewaybill::eorderBody(requestUtf8, businessId, requestType, appKey);
}

QString trimReply(const QString& s)
{
    int b = 0;
    int e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

} // namespace vt::waybill
