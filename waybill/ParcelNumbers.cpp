// The number request of one parcel for the several-parcels window: the single-order request of
// the route with the parcel index as package id (e-order: at the end of the order code), no
// PostCode in the e-order receiver block, sent once and read as the window stores it.
#include "ewaybill/Envelopes.h"
#include "ewaybill/Replies.h"
#include "ewaybill/Settings.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "waybill/NumberJournal.h"
#include "waybill/PeerWait.h"
#include "waybill/TForm27.h"
#include "waybill/WaybillSlice.h"

using namespace vt::ewaybill;
using vt::waybill::ParcelRequest;
using vt::waybill::ParcelResult;

namespace {

// Digest for the gateway request, computed over the GBK bytes of provider and content. The three
// byte arrays are named locals because the library gets raw pointers into them, which must stay
// valid during the call. Without the library function, or when it returns null, the digest is
// empty.
QByteArray gatewayDigest(Md5BasegwFn md5, const QString& provider, const QString& content)
{
    if (!md5)
        return QByteArray();
    const QByteArray p = vt::text::toGbk(provider), c = vt::text::toGbk(content), m("TMS_WAYBILL_GET");
    // Copied at once: the library's buffer is reused by its next call.
    const char* d = md5(p.constData(), c.constData(), m.constData());
    return d ? QByteArray(d) : QByteArray();
}

// A parcel's reply as the route reads it, and its text for the seller.
struct ParcelReply {
    ReplyFields fields;
    QString text;
};
// Used for the awaited reply and for one that comes after a stop, so both are parsed alike. The
// e-order reply is decoded from UTF-8, trimmed, turned into GBK and cleaned before parsing; the
// relay's loses its leading control bytes; the gateway's is parsed as received. The text is
// decoded from the very bytes that were parsed.
ParcelReply readParcelReply(Route route, const QByteArray& body, const QString& carrier)
{
    ParcelReply r;
    if (route == Route::EOrder) {
        const QByteArray cleaned = cleanEOrderReply(vt::text::toGbk(vt::text::trimControls(QString::fromUtf8(body))));
        r.fields = parseParcelEOrderReply(cleaned, carrier);
        r.text = vt::text::fromGbk(cleaned);
    } else {
        const QByteArray bytes = route == Route::Relay ? vt::text::trimLeadingControls(body) : body;
        r.fields = parseParcelRelayGatewayReply(bytes);
        r.text = vt::text::fromGbk(bytes);
    }
    return r;
}

// A code missing from the reply gets no key, so the reader of the map can tell it from one that
// came back blank.
void putColumns(ParcelResult& out, const ReplyFields& fields)
{
    if (fields.sortCode) out.columns.insert(QStringLiteral("目的地"), *fields.sortCode);
    if (fields.sortCodeId) out.columns.insert(QStringLiteral("目的地编码"), *fields.sortCodeId);
    if (fields.hub) out.columns.insert(QStringLiteral("集包地"), *fields.hub);
    if (fields.hubCode) out.columns.insert(QStringLiteral("集包地编码"), *fields.hubCode);
}

} // namespace

// Runs one parcel from order row to parsed reply: the postcode step where it applies, reading the
// row, building the request, posting it by route and sorting the outcome into a Kind. Ended covers
// the cases where the seller has stopped the wait or already seen a message. The number is
// returned, not stored.
ParcelResult WaybillSlice::FetchParcelNumber(const ParcelRequest& r)
{
    WaybillSlice* f = this;
    vt::db::Connection& c = f->ADOConnection2;
    // 3 is the e-order route and 2 the gateway; any other value, including the default 1, goes to
    // the relay.
    const Route route = r.route == 3 ? Route::EOrder : r.route == 2 ? Route::Gateway : Route::Relay;
    const ServiceSettings settings = serviceSettings(ProgramFolder);
    ParcelResult out;
    Row order;
    try {
        // China Post on the e-order route: postcode and address completed and kept first, on the
        // address the window read (the first parcel's request writes them for all).
        if (route == Route::EOrder && r.parcel == 1 && isChinaPost(field(r.waybillShop, QStringLiteral("快递")))) {
            // Without an address from the window the columns are read here, and the check in the
            // UPDATE then covers just the time from this read on.
            vt::db::Params read = r.address;
            if (read.isEmpty()) {
                vt::db::Dataset o(&c);
                o.setSql(QStringLiteral("select 省,城市,区,详细地址,地址 from shou where id=:id"));
                o.setParam(QStringLiteral(":id"), r.headRowId);
                o.open();
                for (const char* col : {"省", "城市", "区", "详细地址", "地址"})
                    read.append({QString::fromUtf8(col), o.asString(QString::fromUtf8(col))});
            }
            const auto readText = [&read](const char* col) {
                for (const auto& v : read)
                    if (v.first == QString::fromUtf8(col))
                        return v.second.toString();
                return QString();
            };
            QList<PostcodeRow> rows;
            vt::db::Dataset pc(&c);
            // The province must match exactly, the city as a part: '杭州' is searched as '%杭州%' and
            // also finds '杭州市'.
            pc.setSql(QStringLiteral("select 邮编,地区 from code where 省份=:p and 城市 like :c"));
            pc.setParam(QStringLiteral(":p"), readText("省"));
            pc.setParam(QStringLiteral(":c"), QLatin1Char('%') + readText("城市") + QLatin1Char('%'));
            pc.open();
            for (pc.first(); !pc.eof(); pc.next())
                rows.append({pc.asString(QStringLiteral("邮编")), pc.asString(QStringLiteral("地区"))});
            const PostcodeChoice choice = choosePostcode(rows, readText("区"));
            const QString detail = readText("详细地址");
            QString sql = QStringLiteral("update shou set 邮编=:p");
            vt::db::Params p{{QStringLiteral(":p"), choice.postcode}, {QStringLiteral(":id"), r.headRowId}};
            // The postcode is appended to both address columns unless the detail already has it,
            // so fetching again does not add it twice. '文一路1号' with 310000 becomes '文一路1号 310000'.
            if (!detailHasPostcode(detail, choice.postcode)) {
                sql += QStringLiteral(",详细地址=:d,地址=:a");
                p.append({QStringLiteral(":d"), detail + QLatin1Char(' ') + choice.postcode});
                p.append({QStringLiteral(":a"), readText("地址") + QLatin1Char(' ') + choice.postcode});
            }
            sql += QStringLiteral(" where id=:id");
            // Adds one condition per column read, e.g. " and coalesce(省,'')=:r0" for the first, so
            // an address changed meanwhile makes the UPDATE match no row. NULL compares as empty
            // text, the form in which it was read.
            for (int i = 0; i < read.size(); ++i) {
                sql += QStringLiteral(" and coalesce(%1,'')=:r%2").arg(read[i].first).arg(i);
                p.append({QStringLiteral(":r%1").arg(i), read[i].second.toString()});
            }
            // No row changed means the order is gone or its address differs; the tid lookup tells
            // which, an empty one being taken as gone. Either way no number is requested.
            if (c.exec(sql, p) == 0) {
                const QString tid = c.scalar(QStringLiteral("select tid from shou where id=:id"),
                                             {{QStringLiteral(":id"), r.headRowId}})
                                        .toString();
                vt::ui::showMessage(tid.isEmpty()
                                        ? QStringLiteral("订单已不存在（可能已被删除或在其他电脑上合并），未获取单号！")
                                        : QStringLiteral("订单%1的收件地址在获取单号期间已被修改（可能是其他电脑或下载所改），"
                                                         "未获取单号，请核对地址后重新获取！")
                                              .arg(tid));
                out.kind = ParcelResult::Ended;
                return out;
            }
        }
        // Read after the UPDATE, so the request carries the postcode and address just written.
        vt::db::Dataset o(&c);
        o.setSql(QStringLiteral("select * from shou where id=:id"));
        o.setParam(QStringLiteral(":id"), r.headRowId);
        o.open();
        order = vt::db::rowOf(o);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
        out.kind = ParcelResult::Ended;
        return out;
    }
    // The parcel index travels in the payment column of this in-memory row, from which the request
    // is built; the database row is not changed. Parcel 2 is sent as '2'.
    if (r.several)
        order.insert(QStringLiteral("付款方式"), QString::number(r.parcel));
    const QString request = buildRequest({route, Builder::Parcels, settings.cloudPrintHost}, order, r.waybillShop, r.templ);
    const QString what = QStringLiteral("正在获取第%1个包裹的单号").arg(r.parcel);
    // A number the service issues after the seller stopped the wait belongs to no parcel: it is
    // kept with the numbers not stored, and the seller is told.
    const QString carrier = field(r.currentShop, QStringLiteral("快递"));
    // Everything is captured by value because the handler can run after this function has
    // returned. The courier caption and file path are taken now, as the selection may be different
    // by then.
    const vt::waybill::LateReply late = [route, carrier, tid = field(order, QStringLiteral("tid")), parcel = r.parcel,
                                         courier = SelectedCourierCaption(),
                                         file = vt::waybill::NumberJournal::unstoredPath(ProgramFolder)](const QByteArray& body) {
        const ParcelReply got = readParcelReply(route, body, carrier);
        // A late reply without a number leaves nothing to keep.
        if (!got.fields.numberFound())
            return;
        const QString text = vt::waybill::NumberJournal::keepLate(
            file, QStringLiteral("订单%1第%2个包裹").arg(tid, QString::number(parcel)), *got.fields.number, courier);
        // The number has gone to the file before this test, so a program that is ending skips just
        // the message.
        if (!vt::ui::terminated())
            vt::ui::showMessage(text);
    };

    vt::waybill::PeerReply reply;
    if (route == Route::Relay)
        reply = vt::waybill::postAndWait(IdHTTP1, ServerBaseUrl + QStringLiteral("waybgeta1.jsp"),
                                         relayBody(field(r.waybillShop, QStringLiteral("sess")), request),
                                         vt::waybill::PeerTimeouts::kNumberMs, what, late);
    else if (route == Route::Gateway) {
        // The provider comes from the current shop, whereas the relay takes its token from the
        // waybill shop. The same provider and request text go into body and digest, and must stay
        // identical for the two to agree.
        const QString provider = field(r.currentShop, QStringLiteral("sesst"));
        reply = vt::waybill::postAndWait(IdHTTP1, settings.gatewayUrl(),
                                         gatewayBody(provider, QStringLiteral("TMS_WAYBILL_GET"), request,
                                                     gatewayDigest(md5Basegw, provider, request)),
                                         vt::waybill::PeerTimeouts::kNumberMs, what, late);
    } else {
        reply = vt::waybill::postAndWait(IdHTTP1, settings.eorderUrl(),
                                         eorderBody(eorderRequestText(request), settings.eorderBusinessId,
                                                    QStringLiteral("1007"), settings.eorderAppKey),
                                         vt::waybill::PeerTimeouts::kNumberMs, what, late);
    }
    // Tested before answered(), or a stop would be reported as a network failure. A reply that had
    // already arrived when the seller pressed stop counts as answered and is used below.
    if (reply.stopped()) {
        out.kind = ParcelResult::Ended;
        return out;
    }
    // Timeouts and failed connections both end here; the request is not sent again.
    if (!reply.answered()) {
        out.kind = ParcelResult::NetworkFailure;
        return out;
    }
    const ParcelReply read = readParcelReply(route, reply.body, carrier);
    const ReplyFields& fields = read.fields;
    out.reply = read.text;
    // The reply text is already in the result for the window to show; on the e-order route it is
    // replaced by a message built from it.
    if (!fields.numberFound()) {
        out.kind = ParcelResult::NoNumber;
        if (route == Route::EOrder)
            out.reply = unreadableReplyMessage(out.reply);
        return out;
    }
    out.kind = ParcelResult::Number;
    // The number is an optional, and may be dereferenced here because numberFound() was checked
    // above.
    out.number = *fields.number;
    putColumns(out, fields);
    return out;
}
