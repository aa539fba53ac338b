// The library's own waybill number fetch for a thermal label of an order without a number: the
// request of the template's route, posted by a worker thread while the library's windows keep
// turning, and the number with its sorting and consolidation codes written on its order by key.
#include "printlib/WaybillFetch.h"
#include "ewaybill/Refusals.h"

#include "ewaybill/Envelopes.h"
#include "ewaybill/Replies.h"
#include "ewaybill/Requests.h"
#include "ewaybill/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/RequestThreads.h"
#include "platform/os/Os.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PeerWaitWindow.h"
#include "printlib/BatchPrintDialog.h"
#include "printlib/Md5.h"
#include "printlib/PrintSettings.h"
#include "printlib/ReportModule.h"
#include "store/NumberClaims.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vt::printlib {

using namespace vt::ewaybill;

namespace {

using vt::db::rowOf;

// A whole number request, answer included; connecting takes at most kConnectMs of it.
constexpr int kNumberMs = 20000;
constexpr int kConnectMs = 8000;
// Beyond the request's own limit, a wait ends by itself after this much more.
constexpr int kGraceMs = 3000;

const QString kNetworkDown = QStringLiteral("网络连接错误！");

// One number request: posted by a worker thread with its own client. The courier may issue a
// number for it whether or not anyone still waits, so its reply is always taken: by the wait
// that stands on it, else, once it arrives, written on its order.
struct NumberCall : vt::net::RequestThread {
    enum Outcome { Pending, Answered, Failed, TimedOut };

    explicit NumberCall(const vt::net::HttpSettings& s) : RequestThread(s) {}
    QString databasePath;
    qint64 orderId = 0;
    QString orderNo;
    QString courier;                                    // 快递 written with the number
    std::function<ReplyFields(const QByteArray&)> parse; // the route's reading of the reply
    std::mutex m;
    Outcome outcome = Pending; // under m
    QByteArray body;           // under m; with a failing status, what the service sent with it
    int status = 0;            // under m: the failing HTTP status, 0 when there was none
    bool taken = false;        // GUI thread: the reply was handled
    bool claimed = false;      // GUI thread: this machine's mark on the order, until the reply is handled
    QPointer<QEventLoop> loop; // GUI thread: the wait standing on it
};

// Orders whose number came to this library after their wait was stopped (GUI thread): the next
// fetch prints them with it. Any other number an order holds now came from elsewhere.
QSet<QPair<QString, qint64>>& lateNumbered()
{
    static QSet<QPair<QString, qint64>> orders;
    return orders;
}

// This machine's mark of the order removed; a failure is left to the mark's expiry.
void releaseClaim(vt::db::Connection& c, qint64 orderId) noexcept
{
    try {
        vt::store::NumberClaims(c, vt::store::NumberClaims::thisMachine()).release(orderId);
    } catch (const std::exception&) {
    }
}

// Every request of the library, kept while in flight or unhandled; the program's end stops
// and joins those left.
class Calls : public vt::net::RequestThreads<NumberCall> {
public:
    Calls() : RequestThreads([](const NumberCall& c) { return !c.taken; }) {}
    // The request for the order not yet handled (in flight, or answered and not yet taken).
    std::shared_ptr<NumberCall> open(const QString& databasePath, qint64 orderId)
    {
        return find([&](const NumberCall& c) {
            return !c.taken && c.orderId == orderId && c.databasePath == databasePath;
        });
    }
};

Calls& calls()
{
    static Calls c;
    return c;
}

void stopBatch(ReportModule& m)
{
    if (m.batchDialog() && m.batchDialog()->Timer1)
        m.batchDialog()->Timer1->stop();
}

// The columns and values of a number the courier issued.
vt::db::Params numberValues(const QString& courier, const ReplyFields& f)
{
    vt::db::Params v{{QStringLiteral("快递单号"), *f.number}, {QStringLiteral("快递"), courier}};
    if (f.sortCode) v.append({QStringLiteral("目的地"), *f.sortCode});
    if (f.sortCodeId) v.append({QStringLiteral("目的地编码"), *f.sortCodeId});
    if (f.hub) v.append({QStringLiteral("集包地"), *f.hub});
    if (f.hubCode) v.append({QStringLiteral("集包地编码"), *f.hubCode});
    return v;
}

// Writes the values on the order by its key while it holds no number, in one statement. Returns
// an empty text when the order holds this number now, else why not (gone, another number).
// Throws DbError when the write fails.
QString storeOnOrder(vt::db::Connection& c, qint64 orderId, const vt::db::Params& values)
{
    QString sql = QStringLiteral("update shou set ");
    vt::db::Params p{{QStringLiteral(":id"), orderId}};
    QString number;
    for (int i = 0; i < values.size(); ++i) {
        const QString name = QStringLiteral(":v%1").arg(i);
        sql += (i ? QStringLiteral(",") : QString()) + values[i].first + QLatin1Char('=') + name;
        p.append({name, values[i].second});
        if (values[i].first == QStringLiteral("快递单号"))
            number = values[i].second.toString();
    }
    sql += QStringLiteral(" where id=:id and (快递单号 is null or trim(快递单号)='')");
    c.exec(sql, p);
    const QVariant held = c.scalar(QStringLiteral("select 快递单号 from shou where id=:id"), {{QStringLiteral(":id"), orderId}});
    if (!held.isValid() || held.isNull())
        return QStringLiteral("订单已被删除");
    if (held.toString().trimmed() != number)
        return QStringLiteral("订单已有单号%1").arg(held.toString().trimmed());
    return QString();
}

// A reply that came while nobody waited on it (the seller paused, or the batch ended): a number
// in it is written on its order, so that the order is never asked again for it.
void takeLateReply(const std::shared_ptr<NumberCall>& call)
{
    if (call->taken)
        return;
    call->taken = true;
    bool answered = false;
    QByteArray body;
    {
        std::lock_guard<std::mutex> g(call->m);
        answered = call->outcome == NumberCall::Answered;
        body = call->body;
    }
    const ReplyFields fields = answered ? call->parse(body) : ReplyFields();
    if (!fields.numberFound() && !call->claimed)
        return;
    QString why;
    try {
        ReportModule* m = currentModule();
        const bool ours = m && m->connected() && m->connectionPath() == call->databasePath;
        vt::db::Connection own;
        if (!ours) {
            QString error;
            if (!own.open(call->databasePath, &error))
                throw vt::db::DbError(error);
        }
        vt::db::Connection& c = ours ? m->connection() : own;
        // marks a batch holds are written first: the number joins no transaction a later
        // failure could roll back
        if (ours && !m->flushMarks())
            throw vt::db::DbError(QStringLiteral("打印标记无法保存"));
        if (fields.numberFound()) {
            why = storeOnOrder(c, call->orderId, numberValues(call->courier, fields));
            if (why.isEmpty())
                lateNumbered().insert({call->databasePath, call->orderId});
        }
        // Stored, or no number came: the order is no longer being asked for here.
        if (call->claimed)
            releaseClaim(c, call->orderId);
    } catch (const vt::db::DbError& e) {
        why = e.message();
    }
    if (!fields.numberFound())
        return;
    if (!why.isEmpty())
        vt::ui::showError(QStringLiteral("单号无法保存！\n订单号：%1\n单号：%2\n%3").arg(call->orderNo, *fields.number, why));
}

// Starts the request on a worker thread: one more attempt only after a quick failure (a refused
// connection, an error status); a request that ran into its limit is not sent again.
std::shared_ptr<NumberCall> startCall(std::shared_ptr<NumberCall> call, const QString& url, const QByteArray& body)
{
    calls().add(call);
    call->thread = std::thread([call, url, body] {
        NumberCall::Outcome outcome = NumberCall::Failed;
        QByteArray reply;
        int status = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                reply = call->client.post(url, body);
                outcome = NumberCall::Answered;
                break;
            } catch (const vt::net::HttpError& e) {
                if (call->client.aborted())
                    break;
                if (e.timedOut()) {
                    outcome = NumberCall::TimedOut;
                    break;
                }
                status = e.status();
                reply = e.body();
                // Turned away for coming too often: asking again at once would be turned away too.
                if (!vt::ewaybill::rateRefusalReason(status, reply).isEmpty())
                    break;
            }
        }
        {
            std::lock_guard<std::mutex> g(call->m);
            call->outcome = outcome;
            call->body = reply;
            call->status = status;
        }
        call->done = true;
        if (!QCoreApplication::instance())
            return;
        vt::ui::postToGuiThread([call] {
            if (call->loop)
                call->loop->quit();
            else
                takeLateReply(call);
        });
    });
    return call;
}

// Waits for the request while the library's windows keep turning: the batch window's 暂停 (a
// single label's 停止) or the wait window's 停止 ends the wait at once; the request goes on
// and its number, when one comes, is written on its order.
enum class Waited { Done, Stopped, TimedOut };
Waited waitFor(ReportModule& m, const std::shared_ptr<NumberCall>& call)
{
    if (call->done)
        return Waited::Done;
    QEventLoop loop;
    call->loop = &loop;
    bool stopped = false;
    auto stop = [&] {
        stopped = true;
        loop.quit();
    };
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        call->client.abort();
        loop.quit();
    });
    limit.start(kNumberMs + kGraceMs);
    BatchPrintDialog* dialog = m.batchDialog() && m.batchDialog()->isVisible() ? m.batchDialog() : nullptr;
    QPointer<vt::ui::PeerWaitWindow> window;
    if (dialog) {
        dialog->beginNumberWait(stop);
    } else {
        window = new vt::ui::PeerWaitWindow(QStringLiteral("正在获取单号"));
        QObject::connect(window->stop, &QPushButton::clicked, &loop, stop);
    }
    if (!call->done)
        loop.exec(QEventLoop::AllEvents);
    limit.stop();
    call->loop = nullptr;
    if (dialog)
        dialog->endNumberWait();
    if (window) {
        window->finish();
        window->deleteLater();
    }
    // a reply that came as the wait ended is this wait's
    if (call->done)
        return Waited::Done;
    return stopped ? Waited::Stopped : Waited::TimedOut;
}

// The number the order holds now: none; one a reply brought after its wait here was stopped,
// which the row takes and the order is printed with, never asked again; or one another machine
// obtained (and prints), which is not printed here a second time.
enum class Held { None, Ours, Others };
Held takeHeldNumber(ReportModule& m, qint64 id, QString* number)
{
    vt::db::Dataset held(&m.connection());
    held.setSql(QStringLiteral("select 快递单号,快递,目的地,目的地编码,集包地,集包地编码 from shou where id=:id"));
    held.setParam(QStringLiteral(":id"), id);
    held.open();
    if (held.eof() || held.asString(QStringLiteral("快递单号")).trimmed().isEmpty())
        return Held::None;
    *number = held.asString(QStringLiteral("快递单号")).trimmed();
    if (!lateNumbered().remove({m.connectionPath(), id}))
        return Held::Others;
    vt::db::Params values;
    for (const QString& c : held.fieldNames())
        values.append({c, held.value(c)});
    m.ADOQuery1.refreshRow(values);
    return Held::Ours;
}

// The order passed over: nothing asked, nothing printed here.
int passOver(ReportModule& m, const QString& why)
{
    m.passedOverText = why;
    return kPassedOver;
}

// China Post: the postcode chosen by the order's region, and the address extended by it unless
// it carries it already, written on the current order in one statement while the order still
// holds the region and address the row was read with (another machine or a download may have
// stored a new one since); the row then shows what was written. Returns why nothing was
// written (the order changed or is gone), empty when written. Throws DbError when the write
// fails.
QString storePostcode(ReportModule& m, const QString& postcode)
{
    vt::db::Dataset& order = m.ADOQuery1;
    const qint64 id = order.asInteger(QStringLiteral("id"));
    const QString detail = order.asString(QStringLiteral("详细地址"));
    vt::db::Params values{{QStringLiteral("邮编"), postcode}};
    if (!detailHasPostcode(detail, postcode)) {
        values.append({QStringLiteral("详细地址"), detail + QLatin1Char(' ') + postcode});
        values.append({QStringLiteral("地址"), order.asString(QStringLiteral("地址")) + QLatin1Char(' ') + postcode});
    }
    QString sql = QStringLiteral("update shou set ");
    vt::db::Params p{{QStringLiteral(":id"), id}};
    for (int i = 0; i < values.size(); ++i) {
        sql += (i ? QStringLiteral(",") : QString()) + values[i].first + QStringLiteral("=:v%1").arg(i);
        p.append({QStringLiteral(":v%1").arg(i), values[i].second});
    }
    sql += QStringLiteral(" where id=:id");
    int i = 0;
    for (const char* column : {"省", "城市", "区", "详细地址", "地址"}) {
        const QString c = QString::fromUtf8(column);
        sql += QStringLiteral(" and coalesce(%1,'')=:r%2").arg(c).arg(i);
        p.append({QStringLiteral(":r%1").arg(i++), order.asString(c)});
    }
    const QString orderNo = order.asString(QStringLiteral("订单号"));
    if (m.connection().exec(sql, p) == 0) {
        if (m.connection().scalar(QStringLiteral("select count(*) from shou where id=:id"), {{QStringLiteral(":id"), id}}).toInt() == 0)
            return QStringLiteral("订单%1已被删除（可能在其他电脑上），未打印").arg(orderNo);
        return QStringLiteral("订单%1的收件地址在打印窗口打开后已被修改（可能是其他电脑或下载所改），未获取单号，未打印，请重新打印")
            .arg(orderNo);
    }
    order.refreshRow(values);
    return QString();
}

// `PostGatewayMessage`: the gateway message of type `msgType` with `content` for the provider,
// signed as md5Basegw signs it, posted by a worker thread; the wait reads its reply from `call`.
std::shared_ptr<NumberCall> PostGatewayMessage(std::shared_ptr<NumberCall> call, const ServiceSettings& settings,
                                               const QString& providerId, const QString& content, const QString& msgType)
{
    return startCall(std::move(call), settings.gatewayUrl(),
                     gatewayBody(providerId, msgType, content, md5Basegw(vt::text::toGbk(content))));
}

// `PostEOrderRequest`: the e-order request of type `requestType` with `requestData`, signed with
// the service's key, posted by a worker thread; the wait reads its reply from `call`.
std::shared_ptr<NumberCall> PostEOrderRequest(std::shared_ptr<NumberCall> call, const ServiceSettings& settings,
                                              const QString& requestData, const QString& requestType)
{
    return startCall(std::move(call), settings.eorderUrl(),
                     eorderBody(requestData.toUtf8(), settings.eorderBusinessId, requestType, settings.eorderAppKey));
}

// What starting a request came to.
struct Started {
    int result = 0;                     // when no call: 0 failed (reported), 6 refunded order, 7 passed over
    std::shared_ptr<NumberCall> call;
};

// Builds the current order's request on the template's route and starts it.
Started startRequest(ReportModule& m)
{
    vt::db::Dataset& order = m.ADOQuery1;
    vt::db::Dataset& shops = m.ADOQuery3;
    const Row shop = rowOf(shops);
    // Sender: the shop row holding the e-waybill account, else the current one.
    Row sender = shop;
    if (field(shop, QStringLiteral("密码")) != QLatin1String("1") && shops.locate(QStringLiteral("密码"), QStringLiteral("1")))
        sender = rowOf(shops);
    shops.moveTo(m.shopPos);

    if (order.asString(QStringLiteral("内件信息")).isEmpty()) {
        if (!order.asString(QStringLiteral("退款")).isEmpty())
            return {6, nullptr};
        // "001" only where the order still has no contents text: a text another machine stored
        // since the row was read stays, and the request carries it.
        try {
            const vt::db::Params id{{QStringLiteral(":id"), order.asInteger(QStringLiteral("id"))}};
            QString contents = QStringLiteral("001");
            if (m.connection().exec(QStringLiteral("update shou set 内件信息='001' where id=:id and coalesce(内件信息,'')=''"), id)
                == 0) {
                const QVariant stored = m.connection().scalar(QStringLiteral("select 内件信息 from shou where id=:id"), id);
                if (!stored.isValid())
                    return {passOver(m, QStringLiteral("订单%1已被删除（可能在其他电脑上），未打印")
                                            .arg(order.asString(QStringLiteral("订单号")))),
                            nullptr};
                contents = stored.toString();
            }
            order.refreshRow({{QStringLiteral("内件信息"), contents}});
        } catch (const vt::db::DbError& e) {
            stopBatch(m);
            vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
            return {};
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
        QString refused;
        try {
            refused = storePostcode(m, p.postcode);
        } catch (const vt::db::DbError&) {
            // a label without the stored postcode would differ from the order: nothing is asked
            refused = QStringLiteral("订单%1的邮编和地址未能保存，未获取单号，未打印").arg(order.asString(QStringLiteral("订单号")));
        }
        // Nothing asked for an order whose address is not the one the label would carry.
        if (!refused.isEmpty())
            return {passOver(m, refused), nullptr};
    }
    const QString request = buildRequest(ctx, rowOf(order), sender, templ);

    vt::net::HttpSettings hs;
    hs.timeoutMs = kNumberMs;
    hs.connectTimeoutMs = kConnectMs;
    auto call = std::make_shared<NumberCall>(hs);
    call->databasePath = m.connectionPath();
    call->orderId = order.asInteger(QStringLiteral("id"));
    call->orderNo = order.asString(QStringLiteral("订单号"));
    call->courier = m.ADOQuery2.asString(QStringLiteral("name"));
    if (route == Route::Relay) {
        call->parse = [](const QByteArray& reply) { return parseRelayGatewayReply(vt::text::trimLeadingControls(reply)); };
        return {0, startCall(call, settings.relayHost + m.relayWaybillUrl, relayBody(field(shop, QStringLiteral("sess")), request))};
    }
    if (route == Route::Gateway) {
        call->parse = [](const QByteArray& reply) { return parseRelayGatewayReply(reply.trimmed()); };
        return {0, PostGatewayMessage(call, settings, field(shop, QStringLiteral("sesst")), request, QStringLiteral("TMS_WAYBILL_GET"))};
    }
    const Row o = rowOf(order);
    const QString carrier = field(shop, QStringLiteral("快递"));
    call->parse = [o, carrier, districtIndex](const QByteArray& reply) {
        const QByteArray gbk = vt::text::toGbk(QString::fromUtf8(reply.trimmed()));
        return parseEOrderReply(cleanEOrderReply(gbk), o, carrier, districtIndex, Builder::Library);
    };
    return {0, PostEOrderRequest(call, settings, request, QStringLiteral("1007"))};
}

} // namespace

int fetchWaybillNumber(ReportModule& m)
{
    vt::db::Dataset& order = m.ADOQuery1;
    if (!order.active() || order.eof())
        return 0;
    // The number is stored before it is printed: the print marks a batch holds uncommitted are
    // written first, and nothing is asked when they cannot be.
    if (!m.flushMarks()) {
        stopBatch(m);
        return 0;
    }
    const qint64 orderId = order.asInteger(QStringLiteral("id"));
    const QString orderNo = order.asString(QStringLiteral("订单号"));
    // A request for this order still in flight (its wait was stopped) is waited for again,
    // never sent a second time; an order that holds a number meanwhile is not asked.
    std::shared_ptr<NumberCall> call = calls().open(m.connectionPath(), orderId);
    if (!call) {
        try {
            QString held;
            switch (takeHeldNumber(m, orderId, &held)) {
            case Held::Ours:
                m.taskResult = PrintedOrNumbered;
                return 1;
            case Held::Others:
                return passOver(m, QStringLiteral("订单%1已由其他电脑获取单号%2，本机未重复打印").arg(orderNo, held));
            case Held::None:
                break;
            }
            // Marked as asked by this machine in the shared file, in the statement that checks
            // that no other machine asks for it now and that it still has no number.
            const vt::store::ClaimResult claim =
                vt::store::NumberClaims(m.connection(), vt::store::NumberClaims::thisMachine()).claim(orderId, QString());
            switch (claim.kind) {
            case vt::store::ClaimResult::Busy:
                return passOver(m, vt::store::NumberClaims::busyText(orderNo, claim) + QStringLiteral("，本机未重复获取，未打印"));
            case vt::store::ClaimResult::Numbered:
                return passOver(m, QStringLiteral("订单%1已由其他电脑获取单号%2，本机未重复打印").arg(orderNo, claim.number));
            case vt::store::ClaimResult::Gone:
                return passOver(m, QStringLiteral("订单%1已被删除（可能在其他电脑上），未打印").arg(orderNo));
            case vt::store::ClaimResult::Claimed:
                break;
            }
        } catch (const vt::db::DbError& e) {
            stopBatch(m);
            vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
            return 0;
        }
        const Started s = startRequest(m);
        if (!s.call) {
            releaseClaim(m.connection(), orderId);
            return s.result;
        }
        call = s.call;
        call->claimed = true;
    }
    const Waited w = waitFor(m, call);
    if (w == Waited::Stopped)
        return 0; // the request goes on: its reply, when it comes, ends the mark
    call->taken = true;
    // The mark goes once the reply is handled: the number stored, or none came.
    struct ClaimRelease {
        vt::db::Connection& c;
        qint64 id;
        bool on;
        ~ClaimRelease()
        {
            if (on)
                releaseClaim(c, id);
        }
    } release{m.connection(), orderId, call->claimed};
    NumberCall::Outcome outcome = NumberCall::TimedOut;
    QByteArray reply;
    int status = 0;
    if (w == Waited::Done) {
        std::lock_guard<std::mutex> g(call->m);
        outcome = call->outcome;
        reply = call->body;
        status = call->status;
    }
    if (outcome != NumberCall::Answered) {
        stopBatch(m);
        // The service answered and turned the request away: its reason is said, not the network.
        const QString refusal = outcome == NumberCall::Failed ? vt::ewaybill::rateRefusalReason(status, reply) : QString();
        vt::ui::showMessage(!refusal.isEmpty() ? vt::ewaybill::rateRefusalMessage(refusal)
                            : m.ADOQuery2.asString(QStringLiteral("numbo")).contains(QLatin1Char('T'))
                                ? kNetworkDown
                                : QStringLiteral("请检查网络是否已连接？"));
        return 0;
    }
    const ReplyFields fields = call->parse(reply);
    if (!fields.numberFound()) {
        // Nothing of the reply is written: the order keeps no half-set values. An e-order
        // reply without a number says nothing more.
        stopBatch(m);
        if (m.ADOQuery2.asString(QStringLiteral("numbo")) != QLatin1String("KT"))
            vt::ui::messageBox(libraryFailureMessage(vt::text::fromGbk(reply.trimmed()),
                                                     field(rowOf(m.ADOQuery3), QStringLiteral("sess")).isEmpty()),
                               QStringLiteral("提示信息"));
        return 0;
    }
    // Number and codes in one write on the order by its key, stored before anything is printed
    // with them. The print marks come with the printed page (the caller's), never before it.
    const vt::db::Params values = numberValues(call->courier, fields);
    QString why;
    try {
        why = storeOnOrder(m.connection(), orderId, values);
    } catch (const vt::db::DbError& e) {
        why = e.message();
    }
    if (!why.isEmpty()) {
        stopBatch(m);
        // the service has issued the number: the user gets it with its order to keep it by hand
        vt::ui::showError(QStringLiteral("单号无法保存，订单未打印！\n订单号：%1\n单号：%2\n%3").arg(orderNo, *fields.number, why));
        return 0;
    }
    if (order.active() && !order.eof() && order.asInteger(QStringLiteral("id")) == orderId)
        order.refreshRow(values);
    m.taskResult = PrintedOrNumbered;
    return 1;
}

} // namespace vt::printlib
