// 判断快递是否可达 of the order menu and the carriers reaching one address. The relay's replies
// are read as lists of texts and go into statements only as bound values.
#include "orderlist/TForm14.h"
#include "ewaybill/Maintenance.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderTargets.h"
#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "waybill/PeerWait.h"
#include "waybill/CancelSupport.h"
#include "waybill/WaybillSlice.h"

#include <QTableView>

using namespace vt::ewaybill;
using namespace vt::waybill;

namespace {

const QString kReachNetwork = QStringLiteral("请检查网络是否已连接？");
const QString kUnreadable = QStringLiteral("可达查询失败！服务返回的内容无法识别。");
const QString kReachable = QStringLiteral("√");

void hideReachProgress()
{
    if (Form14)
        Form14->hide();
}

QString entryOf(const Row& row)
{
    return reachEntry(field(row, QStringLiteral("城市")), field(row, QStringLiteral("区")), field(row, QStringLiteral("town")),
                      field(row, QStringLiteral("tid")));
}

QStringList column(vt::db::Connection& c, const QString& sql)
{
    QStringList out;
    vt::db::Dataset d(&c);
    d.setSql(sql);
    d.open();
    for (d.first(); !d.eof(); d.next())
        out << d.asString(d.fieldNames().value(0));
    return out;
}

} // namespace

void WaybillSlice::N13Click()
{
    WaybillSlice* f = this;
    if (f->orders().ids().isEmpty())
        return;
    if (Form14)
        Form14->ShowProgress(QStringLiteral("数据处理中..."));
    f->TabControl1Change();
    // The orders are known by their keys from here on: the wait below lets a download or a merge
    // reopen the list, after which a row number names another order.
    const qint64 currentId = f->orders().currentId();
    const QStringList address = {QStringLiteral("城市"), QStringLiteral("区"), QStringLiteral("town")};
    struct Asked {
        qint64 id;            // the row marked
        QString tid;          // the trade asked about
        vt::db::Params where; // the address asked about, as it was read
        qint64 addressId;     // the row the address was read from
    };
    QList<Asked> asked;
    QString entries;
    // The ticked orders by key, with their address as the list holds it now.
    const QStringList read = QStringList{QStringLiteral("tid")} + address;
    const QList<qint64> tickedIds = f->orders().tickedIds();
    const QList<QVariantList> values = f->orders().valuesOf(tickedIds, read);
    for (int i = 0; i < tickedIds.size(); ++i) {
        Row row;
        for (int c = 0; c < read.size(); ++c)
            row.insert(read[c], values[i].value(c));
        asked.append({tickedIds[i], field(row, QStringLiteral("tid")), textsOf(row, address), tickedIds[i]});
        entries += entryOf(row);
    }
    const bool ticked = !asked.isEmpty();
    const Row current = ticked ? Row() : listedRow(currentId, read);
    if (!ticked && current.isEmpty()) {
        hideReachProgress(); // no order ticked and none current: nothing to ask about
        return;
    }
    if (!ticked) {
        // A merged order's further line is asked about with its order's address, the head the
        // list's one rule gives whatever the sort; the mark goes to the line itself.
        const qint64 fromId = f->orders().headOf(currentId);
        const Row from = fromId == currentId ? current : listedRow(fromId, read);
        if (from.isEmpty()) {
            hideReachProgress(); // the line's order is not listed: no order to ask about
            return;
        }
        asked.append({currentId, field(from, QStringLiteral("tid")), textsOf(from, address), fromId});
        entries = entryOf(from);
    }

    const vt::waybill::PeerReply r = vt::waybill::postAndWait(IdHTTP1, ServerBaseUrl + QStringLiteral("reach.jsp"),
                                                              reachBody(currentTemplate().cid, entries),
                                                              vt::waybill::PeerTimeouts::kQueryMs,
                                                              QStringLiteral("正在查询快递是否可达"));
    if (!r.answered()) {
        hideReachProgress();
        if (!r.stopped())
            vt::ui::showMessage(kReachNetwork);
        return;
    }
    const QString reply = vt::text::fromGbk(r.body);
    const std::optional<QStringList> unreachable = unreachableTids(reply);
    if (!unreachable) {
        hideReachProgress();
        vt::ui::showMessage(kUnreadable);
        return;
    }

    // Each mark goes to the row it was asked for, by its key, while the address asked about is
    // still the order's; a row deleted or moved elsewhere meanwhile is left out and counted.
    int changed = 0;
    try {
        vt::db::Transaction t(f->ADOConnection2);
        for (const Asked& a : asked) {
            QString sql = QStringLiteral("update shou set 到达=:v where id=:id and exists (select 1 from shou where id=:a");
            vt::db::Params p{{QStringLiteral(":v"), unreachable->contains(a.tid) ? QString() : kReachable},
                             {QStringLiteral(":id"), a.id},
                             {QStringLiteral(":a"), a.addressId}};
            for (int i = 0; i < a.where.size(); ++i) {
                sql += QStringLiteral(" and coalesce(%1,'')=:w%2").arg(a.where[i].first).arg(i);
                p.append({QStringLiteral(":w%1").arg(i), a.where[i].second});
            }
            if (f->ADOConnection2.execNative(sql + QLatin1Char(')'), p) == 0)
                ++changed;
        }
        t.commit();
    } catch (const vt::db::DbError& e) {
        hideReachProgress();
        vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
        return;
    }
    if (ticked) {
        // Once the rows read again are shown, the order that was current is current again.
        f->OpenGridTable([f, currentId] { vt::orderlist::OrderTargets::moveListTo(f->orders(), currentId); });
    } else if (changed == 0) {
        const QVariant mark = unreachable->contains(asked.value(0).tid) ? QString() : kReachable;
        f->orders().showValues(asked.value(0).id, {{QStringLiteral("到达"), mark}});
    }
    hideReachProgress();
    if (changed > 0)
        vt::ui::showMessage(ticked ? QStringLiteral("%1个订单在查询期间已被修改或删除，未标记可达结果。").arg(changed)
                                   : QStringLiteral("订单“%1”在查询期间已被修改或删除，未标记可达结果。").arg(asked.value(0).tid));
}

bool WaybillSlice::CarriersReaching(const QString& city, const QString& district, const QString& town,
                                    const QString& street, QString* common, QString* other)
{
    common->clear();
    other->clear();
    vt::db::Connection& c = ADOConnection2;
    QString carriers;
    QList<QPair<QString, QString>> templates; // cid, gname
    QStringList hiddenCommon, hiddenOther;
    try {
        carriers = carrierList(
            column(c, QStringLiteral("select cid from report where visible=true and [index]>-1 group by cid")),
            column(c, QStringLiteral("select cid from report where visible=true and [index]=-1 group by cid")));
        vt::db::Dataset d(&c);
        d.setSql(QStringLiteral("select cid,gname from report"));
        d.open();
        for (d.first(); !d.eof(); d.next())
            templates.append({d.asString(QStringLiteral("cid")), d.asString(QStringLiteral("gname"))});
        hiddenCommon = column(c, QStringLiteral("select gname from report where visible=false and [index]>-1 group by gname"));
        hiddenOther = column(c, QStringLiteral("select gname from report where visible=false and [index]=-1 group by gname"));
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("模板查询失败！\n") + e.message());
        return false;
    }
    const vt::waybill::PeerReply r = vt::waybill::postAndWait(IdHTTP1, ServerBaseUrl + QStringLiteral("reacha.jsp"),
                                                              reachaBody(city + district + town, carriers),
                                                              vt::waybill::PeerTimeouts::kQueryMs,
                                                              QStringLiteral("正在查询可达快递"));
    if (!r.answered()) {
        if (!r.stopped())
            vt::ui::showMessage(kReachNetwork);
        return false;
    }
    const QString reply = vt::text::fromGbk(r.body);
    for (const ReachRecord& r : reachRecords(reply)) {
        // A carrier id the templates do not know adds nothing.
        for (const auto& [cid, gname] : templates)
            if (cid == r.carrierId) {
                (r.common ? *common : *other) += gname + QLatin1Char(' ');
                break;
            }
    }
    if (!street.contains(QStringLiteral("村"))) {
        // Carriers outside the reachability data reach every address that is not a village.
        QString seen = reply.trimmed();
        for (const QString& g : hiddenCommon) {
            *common += g + QLatin1Char(' ');
            seen += g + QLatin1Char(',');
        }
        for (const QString& g : hiddenOther)
            if (!seen.contains(g, Qt::CaseInsensitive))
                *other += g + QLatin1Char(' ');
    }
    return true;
}
