#pragma once
// The two web-service transports that are not the relay: the logistics gateway and the e-order
// service. Their addresses and the e-order account are settings of vsxut.dba; the account's
// AppKey is a secret and never goes into a log, a message or a caption.
#include <QByteArray>
#include <QString>

namespace vt::waybill {

// "网络连接错误！"
QString networkErrorText();

// Settings: [gateway] host and [eorder] host, appkey, ebusinessid of vsxut.dba, each with the
// shipped value when the key is missing or blank. Hosts come without a trailing "/".
struct TransportSettings {
    QString gatewayHost;
    QString eorderHost;
    QByteArray eorderAppKey;
    QString eorderBusinessId;

    QString gatewayUrl() const; // host + "/gateway/link.do"
    QString eorderUrl() const;  // host + "/api/Eorderservice"
};
TransportSettings transportSettings(const QString& programFolder);

// The gateway body as GBK bytes, nothing URL-encoded; digest goes in as the library gave it.
QByteArray gatewayBody(const QString& providerId, const QString& msgType, const QString& content,
                       const QByteArray& digest);

// Request text as sent to the e-order service: every CR LF pair becomes ";", then UTF-8.
QByteArray eorderRequestText(const QString& requestData);
// DataSign: Base64 of the lower-case hexadecimal MD5 of request text + AppKey (44 characters).
QByteArray DataSign(const QByteArray& requestUtf8, const QByteArray& appKey);
QByteArray eorderBody(const QByteArray& requestUtf8, const QString& businessId, const QString& requestType,
                      const QByteArray& appKey);

// Leading and trailing blanks and control characters removed.
QString trimReply(const QString& s);

} // namespace vt::waybill
