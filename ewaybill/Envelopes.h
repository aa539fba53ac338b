#pragma once
// The bodies that carry a waybill request to the relay, the logistics gateway and the e-order
// service: joined "key=value" pairs sent as raw bytes, nothing URL-encoded.
#include <QByteArray>
#include <QString>

namespace vt::ewaybill {

// "sess=" + sess + "&argu=" + request, in GBK.
QByteArray relayBody(const QString& sess, const QString& request);
// "logistic_provider_id=...&msg_type=...&logistics_interface=...&data_digest=..." in GBK; the
// digest goes in as the library gave it (already URL-encoded).
QByteArray gatewayBody(const QString& providerId, const QString& msgType, const QString& content,
                       const QByteArray& digest);
// Request text as the main program sends it to the e-order service: CR LF pairs become ";", UTF-8.
QByteArray eorderRequestText(const QString& requestData);
// DataSign: Base64 of the lower-case hexadecimal MD5 of request text + AppKey (44 characters).
QByteArray DataSign(const QByteArray& requestUtf8, const QByteArray& appKey);
QByteArray eorderBody(const QByteArray& requestUtf8, const QString& businessId, const QString& requestType,
                      const QByteArray& appKey);

} // namespace vt::ewaybill
