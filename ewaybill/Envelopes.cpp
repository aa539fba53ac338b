/*
 * Concatenates prepared values into request bodies; any escaping a value needs has to happen
 * before the call. The relay and gateway forms are encoded to GBK value by value, while the
 * e-order form stays UTF-8: eorderRequestText makes the bytes, and eorderBody must sign the same
 * bytes that it places in the body.
 */
#include "ewaybill/Envelopes.h"

#include "platform/text/Gbk.h"
#include <QCryptographicHash>

namespace vt::ewaybill {

QByteArray relayBody(const QString& sess, const QString& request)
{
    return "sess=" + vt::text::toGbk(sess) + "&argu=" + vt::text::toGbk(request);
}

QByteArray gatewayBody(const QString& providerId, const QString& msgType, const QString& content,
                       const QByteArray& digest)
{
    using vt::text::toGbk;
    return "logistic_provider_id=" + toGbk(providerId) + "&msg_type=" + toGbk(msgType) + "&logistics_interface="
        + toGbk(content) + "&data_digest=" + digest;
}

QByteArray eorderRequestText(const QString& requestData)
{
    QString text = requestData;
    // A lone LF stays: "a\r\nb\nc" becomes "a;b\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
    return text.toUtf8();
}

QByteArray DataSign(const QByteArray& requestUtf8, const QByteArray& appKey)
{
    return QCryptographicHash::hash(requestUtf8 + appKey, QCryptographicHash::Md5).toHex().toBase64();
}

QByteArray eorderBody(const QByteArray& requestUtf8, const QString& businessId, const QString& requestType,
                      const QByteArray& appKey)
{
    return "RequestData=" + requestUtf8 + "&EBusinessID=" + businessId.toUtf8() + "&RequestType="
        + requestType.toUtf8() + "&DataSign=" + DataSign(requestUtf8, appKey) + "&DataType=2";
}

} // namespace vt::ewaybill
