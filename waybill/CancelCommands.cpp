// The order menu's 取消电子面单号 and 更新电子面单信息, and the binding of the menu items of the
// cancel, update, reachability and tracking commands.
#include "orderlist/TForm14.h"
#include "ewaybill/Maintenance.h"
#include "platform/db/JetSql.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "store/DatabaseFiles.h"
#include "waybill/CancelSupport.h"
#include "waybill/PeerWait.h"
#include "waybill/TForm12.h"
#include "waybill/WaybillSlice.h"

#include <QAction>
#include <QMainWindow>
#include <QToolButton>

using namespace vt::ewaybill;
using namespace vt::waybill;

namespace {

const QString kNetwork = QStringLiteral("请检查网络是否已连接？");
const QString kInfo = QStringLiteral("提示信息");

// Replaces the history copy of an order by its working rows, in one transaction.
void replaceHistoryCopy(WaybillSlice* f, const QString& tid)
{
    vt::db::Connection& c = f->ADOConnection2;
    QStringList cols;
    for (const QString& col : c.columns(QStringLiteral("shou")))
        cols << vt::db::jet::quoteIdentifier(col);
    const QString list = cols.join(QLatin1Char(','));
    const QString hist = vt::db::quoted(vt::store::historyDatabasePath(f->ProgramFolder, f->ServerName()));
    const QString del = QStringLiteral("delete from shou in ") + hist + QStringLiteral(" where tid=:t");
    const QString ins = QStringLiteral("insert into shou in ") + hist + QStringLiteral(" (") + list
        + QStringLiteral(") select ") + list + QStringLiteral(" from shou where tid=:t");
    c.translate(del); // attaches the history file outside the transaction
    vt::db::Transaction t(c);
    c.exec(del, {{":t", tid}});
    c.exec(ins, {{":t", tid}});
    t.commit();
}

QVariant nextPackageSequence(const vt::db::Dataset& q)
{
    return q.isNull(QStringLiteral("付款方式")) ? 0 : q.asInteger(QStringLiteral("付款方式")) + 1;
}

} // namespace

void WaybillSlice::BuildCancelParts()
{
    WaybillSlice* f = this;
    const std::pair<const char*, void (WaybillSlice::*)()> items[] = {
        {"N10", &WaybillSlice::N10Click}, {"N12", &WaybillSlice::N12Click}, {"N13", &WaybillSlice::N13Click},
        {"N38", &WaybillSlice::N38Click}, {"N41", &WaybillSlice::N41Click}};
    for (const auto& [name, handler] : items)
        if (QAction* a = f->OrderMenuAction(QString::fromLatin1(name))) {
            a->disconnect(MainWindow); // bound once, however often the parts are built
            QObject::connect(a, &QAction::triggered, MainWindow, [f, h = handler] { (f->*h)(); });
        }
}

void WaybillSlice::N10Click()
{
    WaybillSlice* f = this;
    if (!f->odedit())
        return;
    const int rec = f->GridRecNo();
    vt::db::Dataset& q = f->ADOQuery1;
    if (rec < 1 || !q.active() || !q.moveTo(rec))
        return;
    const QStringList numbers = waybillNumbers(q.asString(QStringLiteral("快递单号")));
    if (numbers.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("尚未获取单号，无需取消！"));
        return;
    }
    const OrderTemplate t = orderTemplate(q.asString(QStringLiteral("快递")));
    if (t.group != QStringLiteral("热敏")) {
        vt::ui::showMessage(QStringLiteral("普通面单无需取消！"));
        return;
    }
    const Row shop = waybillShopRow();
    const QString tid = q.asString(QStringLiteral("tid"));

    QStringList kept;
    bool stopped = false;
    for (const QString& n : numbers) {
        bool cancelled = false;
        if (stopped) {
            // The user stopped the wait: the numbers not yet sent stay on the order.
        } else if (t.numbo == QLatin1String("KT")) {
            cancelled = true; // the e-order service has no cancel: the number is only forgotten
        } else if (t.numbo == QLatin1String("OT")) {
            cancelled = cancelConfirmed(waybget(field(shop, QStringLiteral("sesst")), discardContent(t.code, n),
                                                QStringLiteral("TMS_WAYBILL_DISCARD")));
            stopped = vt::waybill::lastPeerWaitStopped();
        } else {
            const vt::waybill::PeerReply r = vt::waybill::postAndWait(
                IdHTTP1, ServerBaseUrl + QStringLiteral("cancel1.jsp"),
                cancelRelayBody(field(shop, QStringLiteral("sess")), t.code, n), vt::waybill::PeerTimeouts::kCancelMs,
                QStringLiteral("正在取消电子面单号"));
            stopped = r.stopped();
            if (r.answered()) {
                cancelled = cancelConfirmed(vt::text::fromGbk(r.body).trimmed());
            }
        }
        if (!cancelled)
            kept << n;
    }
    f->ADOQuery1.moveTo(rec);
    QList<QPair<QString, QVariant>> values;
    if (kept.isEmpty()) {
        for (const char* c : {"快递", "快递单号", "集包地", "集包地编码", "目的地", "目的地编码"})
            values.append({QString::fromUtf8(c), QString()});
        if (t.numbo == QLatin1String("KT"))
            values.append({QStringLiteral("付款方式"), nextPackageSequence(q)});
    } else if (kept.size() < numbers.size()) {
        values.append({QStringLiteral("快递单号"), kept.join(QLatin1Char(' '))});
    }
    if (!values.isEmpty()) {
        if (!writeOrder(q, values))
            return;
        copyToGrid(rec, values);
        if (q.asInteger(QStringLiteral("outb")) == 2) {
            try {
                replaceHistoryCopy(f, tid);
            } catch (const vt::db::DbError& e) {
                vt::ui::showError(QStringLiteral("历史订单更新失败！\n") + e.message());
            }
        }
    }
    if (!kept.isEmpty())
        vt::ui::messageBox(QStringLiteral("以下单号取消失败，仍保留在订单上：") + kept.join(QLatin1Char(' ')), kInfo);
}

void WaybillSlice::N12Click()
{
    WaybillSlice* f = this;
    if (!f->odedit())
        return;
    const int rec = f->GridRecNo();
    vt::db::Dataset& q = f->ADOQuery1;
    if (rec < 1 || !q.active() || !q.moveTo(rec))
        return;
    if (q.asString(QStringLiteral("快递单号")).isEmpty()) {
        vt::ui::showMessage(QStringLiteral("尚未获取单号，无需更新！"));
        return;
    }
    const OrderTemplate t = orderTemplate(q.asString(QStringLiteral("快递")));
    if (t.group != QStringLiteral("热敏")) {
        vt::ui::showMessage(QStringLiteral("普通面单无需更新！"));
        return;
    }
    if (t.numbo == QLatin1String("KT")) {
        // The e-order service has no update: a new number with the next package sequence.
        vt::db::Dataset& shop = f->ADOTable1;
        if (shop.active() && !shop.eof() && !writeOrder(shop, {{QStringLiteral("快递"), currentTemplate().code}}))
            return;
        q.moveTo(rec);
        const QVariant seq = nextPackageSequence(q);
        if (!writeOrder(q, {{QStringLiteral("付款方式"), seq}}))
            return;
        copyToGrid(rec, {{QStringLiteral("付款方式"), seq}});
        f->PressGetNumberButton();
        return;
    }
    const Row shop = waybillShopRow();
    const bool gateway = t.numbo == QLatin1String("OT");
    const QString text = updateText(gateway ? Route::Gateway : Route::Relay, rowOf(q), shop, t.code);
    QByteArray reply;
    if (gateway) {
        const QString r = waybget(field(shop, QStringLiteral("sesst")), text, QStringLiteral("TMS_WAYBILL_UPDATE"));
        if (r.isEmpty())
            return; // the transport has shown its message
        reply = vt::text::toGbk(r);
    } else {
        const vt::waybill::PeerReply r = vt::waybill::postAndWait(
            IdHTTP1, ServerBaseUrl + QStringLiteral("update1.jsp"), updateRelayBody(field(shop, QStringLiteral("sess")), text),
            vt::waybill::PeerTimeouts::kUpdateMs, QStringLiteral("正在更新电子面单信息"));
        if (!r.answered()) {
            if (!r.stopped())
                vt::ui::messageBox(kNetwork, kInfo);
            return;
        }
        reply = r.body;
        qsizetype b = 0;
        while (b < reply.size() && quint8(reply.at(b)) <= 0x20)
            ++b;
        reply = reply.mid(b);
    }
    const QString replyText = vt::text::fromGbk(reply);
    if (updateRefused(replyText, gateway || WaybillApiKind == 2 || WaybillApiKind == 3)) {
        vt::ui::messageBox(replyText.contains(QStringLiteral("不允许删除或增加新的服务"))
                               ? QStringLiteral("更新失败!不允许增加会减少代收货款等新的服务只能改变数额或其它信息。")
                               : QStringLiteral("更新失败!请检查快件是否已揽收。"),
                           kInfo);
        return;
    }
    const UpdateColumns c = updateReplyColumns(reply);
    QList<QPair<QString, QVariant>> values;
    if (c.hubCode)
        values.append({QStringLiteral("集包地编码"), *c.hubCode});
    if (c.hub)
        values.append({QStringLiteral("集包地"), *c.hub});
    values.append({QStringLiteral("目的地"), c.sortCode});
    if (c.sortCodeId)
        values.append({QStringLiteral("目的地编码"), *c.sortCodeId});
    q.moveTo(rec);
    if (!writeOrder(q, values))
        return;
    copyToGrid(rec, {{QStringLiteral("集包地编码"), q.value(QStringLiteral("集包地编码"))},
                     {QStringLiteral("集包地"), q.value(QStringLiteral("集包地"))},
                     {QStringLiteral("目的地"), q.value(QStringLiteral("目的地"))}});
    vt::ui::messageBox(QStringLiteral("电子面单信息已同步更新！"), kInfo);
}
