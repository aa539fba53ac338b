// The library's own waybill number fetch for a thermal label of an order without a number: the
// request of the template's route, the post with one retry, and the number with its sorting and
// consolidation codes written together with the print marks.
#include "printlib/WaybillFetch.h"

#include "ewaybill/Envelopes.h"
#include "ewaybill/Replies.h"
#include "ewaybill/Requests.h"
#include "ewaybill/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/os/Os.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "printlib/BatchPrintDialog.h"
#include "printlib/Md5.h"
#include "printlib/PrintSettings.h"
#include "printlib/ReportModule.h"

#include <QDateTime>
#include <QTimer>

namespace vt::printlib {

using namespace vt::ewaybill;

namespace {

using vt::db::rowOf;

vt::net::HttpClient& client()
{
    static vt::net::HttpClient c;
    return c;
}

void stopBatch(ReportModule& m)
{
    if (m.batchDialog() && m.batchDialog()->Timer1)
        m.batchDialog()->Timer1->stop();
}

// Two attempts; nullopt when both failed.
std::optional<QByteArray> postTwice(const QString& url, const QByteArray& body)
{
    for (int i = 0; i < 2; ++i) {
        try {
            return client().post(url, body);
        } catch (const vt::net::HttpError&) {
        }
    }
    return std::nullopt;
}

QByteArray trimmed(const QByteArray& b)
{
    return b.trimmed();
}

} // namespace

QByteArray PostGatewayMessage(ReportModule& m, const QString& providerId, const QString& content, const QString& msgType)
{
    const ServiceSettings s = serviceSettings(vt::os::programFolder());
    const QByteArray digest = md5Basegw(vt::text::toGbk(content));
    const auto reply = postTwice(s.gatewayUrl(), gatewayBody(providerId, msgType, content, digest));
    if (!reply) {
        stopBatch(m);
        vt::ui::showMessage(QStringLiteral("网络连接错误！"));
        return QByteArray();
    }
    return trimmed(*reply);
}

QByteArray PostEOrderRequest(ReportModule& m, const QString& requestData, const QString& requestType)
{
    const ServiceSettings s = serviceSettings(vt::os::programFolder());
    const QByteArray text = requestData.toUtf8();
    const auto reply = postTwice(s.eorderUrl(), eorderBody(text, s.eorderBusinessId, requestType, s.eorderAppKey));
    if (!reply) {
        stopBatch(m);
        vt::ui::showMessage(QStringLiteral("网络连接错误！"));
        return QByteArray();
    }
    return vt::text::toGbk(QString::fromUtf8(trimmed(*reply)));
}

int fetchWaybillNumber(ReportModule& m)
{
    vt::db::Dataset& order = m.ADOQuery1;
    vt::db::Dataset& shops = m.ADOQuery3;
    if (!order.active() || order.eof())
        return 0;
    // The number is stored in a transaction of its own before it is printed: the print marks a
    // batch holds uncommitted are written first, and nothing is asked when they cannot be.
    if (!m.commitMarks()) {
        stopBatch(m);
        return 0;
    }
    const Row shop = rowOf(shops);
    // Sender: the shop row holding the e-waybill account, else the current one.
    Row sender = shop;
    if (field(shop, QStringLiteral("密码")) != QLatin1String("1") && shops.locate(QStringLiteral("密码"), QStringLiteral("1")))
        sender = rowOf(shops);
    shops.moveTo(m.shopPos);

    if (order.asString(QStringLiteral("内件信息")).isEmpty()) {
        if (!order.asString(QStringLiteral("退款")).isEmpty())
            return 6;
        try {
            order.edit();
            order.setValue(QStringLiteral("内件信息"), QStringLiteral("001"));
            order.post();
        } catch (const vt::db::DbError& e) {
            if (order.editing())
                order.cancel();
            stopBatch(m);
            vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
            return 0;
        }
    }
    const QString numbo = m.ADOQuery2.asString(QStringLiteral("numbo"));
    const Route route = !numbo.contains(QLatin1Char('T')) ? Route::Relay
        : numbo == QLatin1String("KT")                    ? Route::EOrder
                                                          : Route::Gateway;
    const ServiceSettings settings = serviceSettings(vt::os::programFolder());
    Row templ;
    for (const char* c : {"typtext1", "typtext2", "typtext3"})
        templ.insert(QString::fromLatin1(c), m.ADOQuery2.value(QString::fromLatin1(c)));
    const RequestContext ctx{route, Builder::Library, settings.cloudPrintHost};

    int districtIndex = 0;
    if (route == Route::EOrder && isChinaPost(field(sender, QStringLiteral("快递")))) {
        QList<PostcodeRow> rows;
        try {
            vt::db::Dataset pc(&m.connection());
            pc.setSql(QStringLiteral("select 邮编,地区 from code where 省份=:p and 城市 like :c"));
            pc.setParam(QStringLiteral(":p"), order.asString(QStringLiteral("省")));
            pc.setParam(QStringLiteral(":c"), vt::text::fromGbk(vt::text::toGbk(order.asString(QStringLiteral("城市"))).left(4))
                                                  + QStringLiteral("%"));
            pc.open();
            for (pc.first(); !pc.eof(); pc.next())
                rows.append({pc.asString(QStringLiteral("邮编")), pc.asString(QStringLiteral("地区"))});
        } catch (const vt::db::DbError&) {
        }
        const PostcodeChoice p = choosePostcode(rows, order.asString(QStringLiteral("区")));
        districtIndex = p.districtIndex;
        try {
            order.edit();
            order.setValue(QStringLiteral("邮编"), p.postcode);
            const QString detail = order.asString(QStringLiteral("详细地址"));
            if (!detailHasPostcode(detail, p.postcode)) {
                order.setValue(QStringLiteral("详细地址"), detail + QLatin1Char(' ') + p.postcode);
                order.setValue(QStringLiteral("地址"), order.asString(QStringLiteral("地址")) + QLatin1Char(' ') + p.postcode);
            }
            order.post();
        } catch (const vt::db::DbError&) {
            if (order.editing())
                order.cancel();
        }
    }
    const QString request = buildRequest(ctx, rowOf(order), sender, templ);

    ReplyFields fields;
    QString replyText;
    if (route == Route::Relay) {
        const auto reply = postTwice(settings.relayHost + m.relayWaybillUrl, relayBody(field(shop, QStringLiteral("sess")), request));
        if (!reply) {
            stopBatch(m);
            vt::ui::showMessage(QStringLiteral("请检查网络是否已连接？"));
            return 0;
        }
        QByteArray r = *reply;
        qsizetype b = 0;
        while (b < r.size() && quint8(r.at(b)) <= 0x20)
            ++b;
        r = r.mid(b);
        fields = parseRelayGatewayReply(r);
        replyText = vt::text::fromGbk(r);
    } else if (route == Route::Gateway) {
        const QByteArray r = PostGatewayMessage(m, field(shop, QStringLiteral("sesst")), request, QStringLiteral("TMS_WAYBILL_GET"));
        fields = parseRelayGatewayReply(r);
        replyText = vt::text::fromGbk(r);
    } else {
        const QByteArray r = cleanEOrderReply(PostEOrderRequest(m, request, QStringLiteral("1007")));
        fields = parseEOrderReply(r, rowOf(order), field(shop, QStringLiteral("快递")), districtIndex, Builder::Library);
        if (!fields.numberFound()) {
            stopBatch(m);
            return 0;
        }
    }
    if (!fields.numberFound()) {
        // Nothing of the reply is written: the order keeps no half-set values.
        stopBatch(m);
        vt::ui::messageBox(libraryFailureMessage(replyText, field(shop, QStringLiteral("sess")).isEmpty()),
                           QStringLiteral("提示信息"));
        return 0;
    }
    // Number and codes in one write, stored before anything is printed with them. The print
    // marks come with the printed page (the caller's), never before it.
    const QString orderNo = order.asString(QStringLiteral("订单号"));
    try {
        vt::db::Transaction t(m.connection());
        order.edit();
        order.setValue(QStringLiteral("快递单号"), *fields.number);
        order.setValue(QStringLiteral("快递"), m.ADOQuery2.asString(QStringLiteral("name")));
        if (fields.sortCode) order.setValue(QStringLiteral("目的地"), *fields.sortCode);
        if (fields.sortCodeId) order.setValue(QStringLiteral("目的地编码"), *fields.sortCodeId);
        if (fields.hub) order.setValue(QStringLiteral("集包地"), *fields.hub);
        if (fields.hubCode) order.setValue(QStringLiteral("集包地编码"), *fields.hubCode);
        order.post();
        t.commit();
    } catch (const vt::db::DbError& e) {
        if (order.editing())
            order.cancel();
        stopBatch(m);
        // the service has issued the number: the user gets it with its order to keep it by hand
        vt::ui::showError(QStringLiteral("单号无法保存，订单未打印！\n订单号：%1\n单号：%2\n%3")
                              .arg(orderNo, *fields.number, e.message()));
        return 0;
    }
    m.taskResult = PrintedOrNumbered;
    return 1;
}

} // namespace vt::printlib
