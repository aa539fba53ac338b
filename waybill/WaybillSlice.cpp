/*
 * Carries the gateway and e-order requests over the shared IdHTTP1. Both transports read the
 * service settings, build a body, wait in postAndWait and return the reply as trimmed text. They
 * differ in encoding and in failure: waybget reads GBK, posts once and returns an empty string,
 * while waybgetk reads UTF-8, may post twice and returns "err". A wait the user stopped gives the
 * same failure value but no message, so callers must test for the value of the transport they use.
 */
#include "waybill/WaybillSlice.h"

#include "ewaybill/Envelopes.h"
#include "ewaybill/Settings.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"
#include "platform/ui/Dialogs.h"
#include "waybill/PeerWait.h"

using namespace vt::waybill;

namespace {

// What a gateway message waits for, and how long it may take.
QString gatewayWait(const QString& msgType, int* timeoutMs)
{
    *timeoutMs = PeerTimeouts::kAccountMs;
    if (msgType == QLatin1String("TMS_WAYBILL_DISCARD")) {
        *timeoutMs = PeerTimeouts::kCancelMs;
        return QStringLiteral("正在取消电子面单号");
    }
    if (msgType == QLatin1String("TMS_WAYBILL_UPDATE")) {
        *timeoutMs = PeerTimeouts::kUpdateMs;
        return QStringLiteral("正在更新电子面单信息");
    }
    // Differs from the fallback in its caption alone; both keep the kAccountMs set at the top.
    if (msgType == QLatin1String("TMS_WAYBILL_SUBSCRIPTION_QUERY"))
        return QStringLiteral("正在查询电子面单账户");
    return QStringLiteral("正在连接物流服务");
}

} // namespace

QString WaybillSlice::waybget(const QString& providerId, const QString& content, const QString& msgType)
{
    // Stays empty when md5Basegw is null or returns null; the message is posted in either case.
    QByteArray digest;
    if (md5Basegw) {
        // The digest is taken over GBK bytes because the gateway body goes out in GBK too.
        const QByteArray p = vt::text::toGbk(providerId);
        const QByteArray c = vt::text::toGbk(content);
        const QByteArray m = vt::text::toGbk(msgType);
        // Copied at once: the library's buffer is reused by its next call.
        const char* d = md5Basegw(p.constData(), c.constData(), m.constData());
        digest = d ? QByteArray(d) : QByteArray();
    }
    const vt::ewaybill::ServiceSettings s = vt::ewaybill::serviceSettings(ProgramFolder);
    int timeoutMs = 0;
    const QString what = gatewayWait(msgType, &timeoutMs);
    const PeerReply r = postAndWait(IdHTTP1, s.gatewayUrl(), vt::ewaybill::gatewayBody(providerId, msgType, content, digest), timeoutMs, what);
    if (!r.answered() && !r.stopped())
        vt::ui::showMessage(QStringLiteral("网络连接错误！"));
    // An answer with an empty body also gives an empty string, so the caller cannot tell it from a
    // failed post.
    return r.answered() ? vt::text::trimControls(vt::text::fromGbk(r.body)) : QString();
}

QString WaybillSlice::waybgetk(const QString& requestData, const QString& requestType)
{
    return waybgetk(requestData, requestType, {});
}

QString WaybillSlice::waybgetk(const QString& requestData, const QString& requestType, const LateReply& late)
{
    const vt::ewaybill::ServiceSettings s = vt::ewaybill::serviceSettings(ProgramFolder);
    const QByteArray body = vt::ewaybill::eorderBody(vt::ewaybill::eorderRequestText(requestData), s.eorderBusinessId, requestType,
                                                 s.eorderAppKey);
    // Type 1007 fetches a number and gets its own time limit and caption; other types share the
    // account limit.
    const bool number = requestType == QLatin1String("1007");
    const int timeoutMs = number ? PeerTimeouts::kNumberMs : PeerTimeouts::kAccountMs;
    const QString what = number ? QStringLiteral("正在获取单号") : QStringLiteral("正在连接快递鸟服务");
    // One more attempt only after a quick failure: a peer that ran out of time or a wait the
    // user stopped is not asked again.
    PeerReply r = postAndWait(IdHTTP1, s.eorderUrl(), body, timeoutMs, what, late);
    // The second result replaces the first, and there is no third attempt. The error message waits
    // until after this, so two failures show it once.
    if (r.worthRetry())
        r = postAndWait(IdHTTP1, s.eorderUrl(), body, timeoutMs, what, late);
    if (!r.answered()) {
        if (!r.stopped())
            vt::ui::showMessage(QStringLiteral("网络连接错误！"));
        // Also returned after a stopped wait. An answered but empty reply comes back as an empty
        // string, not as "err".
        return QStringLiteral("err");
    }
    return vt::text::trimControls(QString::fromUtf8(r.body));
}
