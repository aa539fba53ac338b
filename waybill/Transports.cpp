/*
 * Gives vt::waybill its own names for the body building, signing and settings that vt::ewaybill
 * implements, and adds the service paths to the hosts. For an e-order request, eorderRequestText
 * comes first: its bytes are what DataSign and eorderBody take as requestUtf8.
 */
#include "waybill/Transports.h"

#include "ewaybill/Envelopes.h"
#include "ewaybill/Settings.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/text/Trim.h"

namespace vt::waybill {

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
    const vt::ewaybill::ServiceSettings services = vt::ewaybill::serviceSettings(programFolder);
    // Copied field by field, so a further setting needs a member in TransportSettings and a line
    // here.
    TransportSettings s;
    s.gatewayHost = services.gatewayHost;
    s.eorderHost = services.eorderHost;
    s.eorderAppKey = services.eorderAppKey;
    s.eorderBusinessId = services.eorderBusinessId;
    return s;
}

QByteArray gatewayBody(const QString& providerId, const QString& msgType, const QString& content,
                       const QByteArray& digest)
{
    // The full qualification is needed here and in the forwarders below: the bare name would find
    // this function itself and recurse without end.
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

QString trimReply(const QString& s) { return vt::text::trimControls(s); }

} // namespace vt::waybill
