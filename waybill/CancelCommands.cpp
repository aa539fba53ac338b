// The order menu's 取消电子面单号 and 更新电子面单信息, and the binding of the menu items of the
// cancel, update, reachability and tracking commands.
#include "orderlist/TForm14.h"
#include "ewaybill/Maintenance.h"
#include "orderlist/OrderTargets.h"
#include "platform/db/JetSql.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"
#include "platform/ui/Dialogs.h"
#include "store/DatabaseFiles.h"
#include "store/HistoryKeys.h"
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
        if (col.compare(vt::store::kHistoryKeyColumn, Qt::CaseInsensitive) != 0) // the copy gets a key of its own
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
    const std::pair<QAction*, void (WaybillSlice::*)()> items[] = {
        {f->N10, &WaybillSlice::N10Click}, {f->N12, &WaybillSlice::N12Click}, {f->N13, &WaybillSlice::N13Click},
        {f->N38, &WaybillSlice::N38Click}, {f->N41, &WaybillSlice::N41Click}};
    for (const auto& [a, handler] : items)
        if (a) {
            a->disconnect(MainWindow); // bound once, however often the parts are built
            QObject::connect(a, &QAction::triggered, MainWindow, [f, h = handler] { (f->*h)(); });
        }
}

void WaybillSlice::N10Click()
{
    WaybillSlice* f = this;
    if (!f->odedit())
        return;
    // The list's current order, by its key (a further line stands for its order's head): the
    // question and the waits below let a download or a merge reopen the list, which never
    // redirects the cancel to another order.
    const qint64 id = f->orders().headOf(f->orders().currentId());
    const Row order = listedRow(id, {QStringLiteral("tid"), QStringLiteral("快递"), QStringLiteral("快递单号"),
                                     QStringLiteral("快单打印")});
    if (order.isEmpty())
        return;
    const QString numbersText = field(order, QStringLiteral("快递单号"));
    const QStringList numbers = waybillNumbers(numbersText);
    if (numbers.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("尚未获取单号，无需取消！"));
        return;
    }
    const OrderTemplate t = orderTemplate(field(order, QStringLiteral("快递")));
    if (!t.thermal) {
        vt::ui::showMessage(QStringLiteral("普通面单无需取消！"));
        return;
    }
    const QString tid = field(order, QStringLiteral("tid"));
    // A printed label may be on its parcel already: its number is cancelled only when the seller says so.
    if (order.value(QStringLiteral("快单打印")).toBool()
        && vt::ui::messageBox(QStringLiteral("订单%1的快递单已打印，取消后单号%2作废，已打印的面单不能再使用。\n确定要取消电子面单号吗？")
                                  .arg(tid, numbers.join(QLatin1Char(' '))),
                              kInfo, vt::ui::Buttons::YesNo, vt::ui::Icon::Question)
               != vt::ui::Yes)
        return;
    const Row shop = waybillShopRow();

    QStringList kept, cancelledNumbers;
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
        (cancelled ? cancelledNumbers : kept) << n;
    }
    QList<QPair<QString, QVariant>> values;
    if (kept.isEmpty()) {
        for (const char* c : {"快递", "快递单号", "集包地", "集包地编码", "目的地", "目的地编码"})
            values.append({QString::fromUtf8(c), QString()});
        if (t.numbo == QLatin1String("KT")) {
            vt::db::Dataset now(&f->ADOConnection2);
            try {
                now.setSql(QStringLiteral("select 付款方式 from shou where id=:id"));
                now.setParam(QStringLiteral(":id"), id);
                now.open();
            } catch (const vt::db::DbError& e) {
                vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
                return;
            }
            if (!now.isEmpty())
                values.append({QStringLiteral("付款方式"), nextPackageSequence(now)});
        }
    } else if (kept.size() < numbers.size()) {
        values.append({QStringLiteral("快递单号"), kept.join(QLatin1Char(' '))});
    }
    QString changedText;
    if (!values.isEmpty()) {
        // Written only while the order still holds the numbers that were sent.
        const KeyedWrite w = writeOrderByKey(id, {{QStringLiteral("快递单号"), numbersText}}, values);
        if (w == KeyedWrite::Failed)
            return;
        if (w == KeyedWrite::Changed) {
            changedText = QStringLiteral("订单“%1”在取消期间已被修改或删除，取消结果未写入订单。\n已取消的单号：%2")
                              .arg(tid, cancelledNumbers.join(QLatin1Char(' ')));
        } else {
            try {
                if (f->ADOConnection2.scalar(QStringLiteral("select outb from shou where id=:id"), {{QStringLiteral(":id"), id}})
                        .toInt()
                    == 2)
                    replaceHistoryCopy(f, tid);
            } catch (const vt::db::DbError& e) {
                vt::ui::showError(QStringLiteral("历史订单更新失败！\n") + e.message());
            }
        }
    }
    // Nothing written (every number kept): the order may still have gone meanwhile, or lost the
    // numbers on another machine, and then nothing is kept on it.
    if (values.isEmpty() && !kept.isEmpty()) {
        QVariant held;
        try {
            held = f->ADOConnection2.scalar(QStringLiteral("select coalesce(快递单号,'') from shou where id=:id"),
                                            {{QStringLiteral(":id"), id}});
        } catch (const vt::db::DbError&) {
            held = numbersText; // unread: the numbers are taken to stand where they stood
        }
        if (!held.isValid())
            changedText = QStringLiteral("订单“%1”已被删除（可能在其他电脑上），以下单号取消失败：%2")
                              .arg(tid, kept.join(QLatin1Char(' ')));
        else if (held.toString() != numbersText)
            changedText = QStringLiteral("订单“%1”在取消期间已被修改，现有单号：%2\n以下单号取消失败：%3")
                              .arg(tid, held.toString(), kept.join(QLatin1Char(' ')));
        if (!changedText.isEmpty()) {
            vt::ui::messageBox(changedText, kInfo);
            return;
        }
    }
    QStringList said;
    if (!changedText.isEmpty())
        said << changedText;
    if (!kept.isEmpty())
        said << (changedText.isEmpty() ? QStringLiteral("以下单号取消失败，仍保留在订单上：") : QStringLiteral("以下单号取消失败："))
                    + kept.join(QLatin1Char(' '));
    if (!said.isEmpty())
        vt::ui::messageBox(said.join(QLatin1Char('\n')), kInfo);
}

void WaybillSlice::N12Click()
{
    // The list's current order, by its key (a further line stands for its order's head); without
    // one there is nothing to update.
    if (const qint64 head = orders().headOf(orders().currentId()); head > 0)
        UpdateWaybillOf(head);
}

void WaybillSlice::UpdateWaybillOf(qint64 orderId)
{
    WaybillSlice* f = this;
    if (!f->odedit())
        return;
    // The order is read by its key on a dataset of its own: neither the list's cursor nor a
    // refresh of the list during the wait below decides which order is sent or written.
    vt::db::Dataset q(&f->ADOConnection2);
    try {
        q.setSql(QStringLiteral("select * from shou where id=:id"));
        q.setParam(QStringLiteral(":id"), orderId);
        q.open();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
        return;
    }
    if (q.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("该订单已不存在（可能已被删除或在其他电脑上合并），电子面单信息未更新！"));
        return;
    }
    const QString tid = q.asString(QStringLiteral("tid"));
    const QString number = q.asString(QStringLiteral("快递单号"));
    if (number.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("尚未获取单号，无需更新！"));
        return;
    }
    const OrderTemplate t = orderTemplate(q.asString(QStringLiteral("快递")));
    if (!t.thermal) {
        vt::ui::showMessage(QStringLiteral("普通面单无需更新！"));
        return;
    }
    if (t.numbo == QLatin1String("KT")) {
        // The e-order service has no update: a new number with the next package sequence.
        vt::db::Dataset& shop = f->ADOTable1;
        if (shop.active() && !shop.eof() && !writeOrder(shop, {{QStringLiteral("快递"), currentTemplate().code}}))
            return;
        const KeyedWrite w = writeOrderByKey(orderId, {{QStringLiteral("快递单号"), number}},
                                             {{QStringLiteral("付款方式"), nextPackageSequence(q)}});
        if (w == KeyedWrite::Failed)
            return;
        if (w == KeyedWrite::Changed) {
            vt::ui::messageBox(
                QStringLiteral("订单“%1”已被修改或删除，电子面单信息未更新，请核对后重新更新电子面单信息。").arg(tid), kInfo);
            return;
        }
        if (!Form12)
            Form12 = new TForm12(f->MainWindow);
        Form12->pressFor(orderId);
        return;
    }
    const Row shop = waybillShopRow();
    const bool gateway = t.numbo == QLatin1String("OT");
    const Route route = gateway ? Route::Gateway : Route::Relay;
    const qint64 id = orderId;
    const QString text = updateText(route, rowOf(q), shop, t.code);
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
        reply = vt::text::trimLeadingControls(r.body);
    }
    const QString replyText = vt::text::fromGbk(reply);
    if (updateRefused(replyText, gateway || WaybillApiKind == 2 || WaybillApiKind == 3)) {
        vt::ui::messageBox(replyText.contains(QStringLiteral("不允许删除或增加新的服务"))
                               ? QStringLiteral("更新失败!不允许增加会减少代收货款等新的服务只能改变数额或其它信息。")
                               : QStringLiteral("更新失败!请检查快件是否已揽收。"),
                           kInfo);
        return;
    }
    // The codes sit in the print data: only print data that reads whole counts; anything else
    // (binary, an empty or cut print data, an error page) says nothing about the order, which
    // stays as it was.
    const std::optional<UpdateColumns> c = updateReplyColumns(reply);
    if (!c) {
        vt::ui::messageBox(QStringLiteral("更新失败!服务返回的内容无法识别，订单未修改。"), kInfo);
        return;
    }
    QList<QPair<QString, QVariant>> values;
    if (c->hubCode)
        values.append({QStringLiteral("集包地编码"), *c->hubCode});
    if (c->hub)
        values.append({QStringLiteral("集包地"), *c->hub});
    values.append({QStringLiteral("目的地"), c->sortCode});
    if (c->sortCodeId)
        values.append({QStringLiteral("目的地编码"), *c->sortCodeId});
    // The codes answer the data sent: they are written only while the order still exists with
    // the same number and the same data.
    bool same = false;
    try {
        vt::db::Dataset now(&f->ADOConnection2);
        now.setSql(QStringLiteral("select * from shou where id=:id"));
        now.setParam(QStringLiteral(":id"), id);
        now.open();
        same = !now.isEmpty() && updateText(route, rowOf(now), shop, t.code) == text;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单读取失败！\n") + e.message());
        return;
    }
    const KeyedWrite w = same ? writeOrderByKey(id, {{QStringLiteral("快递单号"), number}}, values) : KeyedWrite::Changed;
    if (w == KeyedWrite::Failed)
        return;
    if (w == KeyedWrite::Changed) {
        vt::ui::messageBox(
            QStringLiteral("订单“%1”在更新期间已被修改或删除，更新结果未写入订单，请核对后重新更新电子面单信息。").arg(tid),
            kInfo);
        return;
    }
    vt::ui::messageBox(QStringLiteral("电子面单信息已同步更新！"), kInfo);
}
