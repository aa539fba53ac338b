#include "waybill/WaybillSlice.h"

#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "waybill/Transports.h"

using namespace vt::waybill;

QString WaybillSlice::waybget(const QString& providerId, const QString& content, const QString& msgType)
{
    QByteArray digest;
    if (md5Basegw) {
        const QByteArray p = vt::text::toGbk(providerId);
        const QByteArray c = vt::text::toGbk(content);
        const QByteArray m = vt::text::toGbk(msgType);
        // Copied at once: the library's buffer is reused by its next call.
        const char* d = md5Basegw(p.constData(), c.constData(), m.constData());
        digest = d ? QByteArray(d) : QByteArray();
    }
    const TransportSettings s = transportSettings(ProgramFolder);
    QByteArray reply;
    try {
        reply = IdHTTP1.post(s.gatewayUrl(), gatewayBody(providerId, msgType, content, digest));
    } catch (const vt::net::HttpError&) {
        vt::ui::showMessage(networkErrorText());
        reply.clear();
    }
    return trimReply(vt::text::fromGbk(reply));
}

QString WaybillSlice::waybgetk(const QString& requestData, const QString& requestType)
{
    const TransportSettings s = transportSettings(ProgramFolder);
    const QByteArray body = eorderBody(eorderRequestText(requestData), s.eorderBusinessId, requestType, s.eorderAppKey);
    QByteArray reply;
    try {
        reply = IdHTTP1.post(s.eorderUrl(), body);
    } catch (const vt::net::HttpError&) {
        try {
            reply = IdHTTP1.post(s.eorderUrl(), body);
        } catch (const vt::net::HttpError&) {
            vt::ui::showMessage(networkErrorText());
            return QStringLiteral("err");
        }
    }
    return trimReply(QString::fromUtf8(reply));
}
