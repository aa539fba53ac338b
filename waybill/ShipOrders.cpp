/*
 * Turns rows of the order list into the entry text of a shipping request, and the reply back into
 * failed orders and a closing message. gatherTicked walks the rows and has gatherOrder build an
 * order from a ticked head; groupEntries joins the entries, failedNames and failedOrders trace the
 * reply to tids, and shipSummary words the result. Nothing is kept between calls: the place in the
 * rows is the caller's pos, to be passed back unchanged for the next group.
 */
#include "waybill/ShipOrders.h"

namespace vt::waybill {

namespace {
const QString kOthers = QStringLiteral("OTHERS");
const QString kCheckHint = QStringLiteral("未发货成功！请确认是否已录入快递单号、是否与快递已揽收单号重复或关联店铺是否已获取授权");
} // namespace

const QList<ShipWay>& shipWays()
{
    // The position in this list is the way number used everywhere else, so the order is fixed:
    // kShipCancelWay (3) must go on pointing at the cancel entry.
    static const QList<ShipWay> ways = {
        {QStringLiteral("自己联系物流"), QStringLiteral("send"), true, ShipMark::WithNumber},
        {QStringLiteral("在线下单直接发货"), QStringLiteral("sendon"), true, ShipMark::WithNumber},
        {QStringLiteral("在线下单预约发货"), QStringLiteral("sendone"), false, ShipMark::None},
        {QStringLiteral("在线下单取消发货"), QStringLiteral("sendonca"), false, ShipMark::None},
        {QStringLiteral("在线下单确认发货"), QStringLiteral("sendonco"), true, ShipMark::WithNumber},
        {QStringLiteral("无需物流"), QStringLiteral("dum"), false, ShipMark::Always},
        {QStringLiteral("重新发货（更改快递单号）"), QStringLiteral("consign"), true, ShipMark::None},
    };
    return ways;
}

// "A1 A2" gives "A1", and text without a blank is returned whole. A leading blank gives an empty
// result, which gatherOrder treats as no number.
QString firstWaybillNumber(const QString& numbers)
{
    const qsizetype blank = numbers.indexOf(QLatin1Char(' '));
    return blank < 0 ? numbers : numbers.left(blank);
}

QString shipEntry(const QString& code, const QString& number, const QString& orderId, const QString* oid)
{
    QString e = code + u',' + number + u',' + orderId + u',';
    if (oid)
        e += *oid + u',';
    return e + u';';
}

ShipOrder gatherOrder(const QVector<ShipRow>& rows, int head, int way, const CarrierCode& codeOf)
{
    const ShipWay& w = shipWays().at(way);
    const ShipRow& h = rows.at(head);
    ShipOrder o;
    o.tid = h.tid;
    o.shop = h.shop;
    o.headId = h.id;
    o.rowIds << h.id;
    const QString number = firstWaybillNumber(h.numbers);
    const QString code = codeOf ? codeOf(h.courier) : QString();
    o.noNumber = w.numberNeeded && number.isEmpty();
    o.markable = (w.mark == ShipMark::WithNumber && !number.isEmpty()) || w.mark == ShipMark::Always;
    bool refunded = false;
    auto add = [&](const ShipRow& r, bool sub) {
        o.entries << shipEntry(code, number, r.orderId, sub ? &r.oid : nullptr);
        o.entryOrderIds << r.orderId;
    };
    // An order that cannot be sent sends none of its rows.
    if (!o.noNumber && h.channel != kOthers) {
        if (h.refund.isEmpty())
            add(h, h.odlb == 2);
        else
            refunded = true;
    }
    // These ways send further rows with their oid whatever odlb says; the head row still needs
    // odlb 2 for that.
    const bool subForm = way == kShipCancelWay || w.mark == ShipMark::Always;
    for (int j = 0; j < rows.size(); ++j) {
        const ShipRow& r = rows.at(j);
        if (j == head || r.gid < 2 || r.tid != h.tid)
            continue;
        // Recorded ahead of the filters below, so a refunded or OTHERS row is marked along with
        // the rest of its order.
        o.rowIds << r.id;
        if (o.noNumber || r.channel == kOthers)
            continue;
        if (!r.refund.isEmpty())
            refunded = true;
        else if (r.odlb == 2 || subForm)
            add(r, true);
        else if (r.odlb == 0)
            add(r, false);
    }
    // One sendable row is enough to send the order: a refunded head with a good further row has
    // entries, and this stays false.
    o.refundOnly = refunded && o.entries.isEmpty();
    return o;
}

ShipGroup gatherTicked(const QVector<ShipRow>& rows, int& pos, int way, const CarrierCode& codeOf,
                       const QString& currentShop)
{
    ShipGroup g;
    for (; pos < rows.size(); ++pos) {
        const ShipRow& r = rows.at(pos);
        if (r.gid != 1)
            continue;
        const QString shop = r.shop.isEmpty() ? currentShop : r.shop;
        // Leaving before pos advances keeps this head for the next call. 25 heads of one shop come
        // out as 20 and 5; heads of the shops A, B, A make three groups, as the rows are not
        // sorted by shop here.
        if (!g.orders.isEmpty() && (g.orders.size() == kShipGroupSize || shop != g.shop)) {
            g.more = true;
            break;
        }
        if (g.orders.isEmpty())
            g.shop = shop;
        g.orders << gatherOrder(rows, pos, way, codeOf);
    }
    return g;
}

QString groupEntries(const ShipGroup& g)
{
    QString sn;
    for (const ShipOrder& o : g.orders)
        sn += o.entries.join(QString());
    return sn;
}

QStringList failedNames(const QString& reply)
{
    QStringList names;
    for (const QString& part : reply.split(QLatin1Char(','))) {
        const QString n = part.trimmed();
        if (!n.isEmpty())
            names << n;
    }
    return names;
}

QSet<QString> failedOrders(const ShipGroup& g, const QStringList& names)
{
    QSet<QString> failed;
    bool understood = true;
    for (const QString& n : names) {
        bool found = false;
        for (const ShipOrder& o : g.orders)
            if (o.tid == n || o.entryOrderIds.contains(n)) {
                failed.insert(o.tid);
                found = true;
            }
        understood = understood && found;
    }
    // With A and B sent, the names A and X fail both orders, since X matches neither. An empty
    // name list leaves the set empty.
    if (!understood)
        for (const ShipOrder& o : g.orders)
            if (o.sent())
                failed.insert(o.tid);
    return failed;
}

QString quotedTidList(const QString& tids)
{
    QString s = tids;
    s.chop(1);
    return u'\'' + s.replace(QLatin1Char(','), QStringLiteral("','")) + u'\'';
}

QString shipSummary(int way, const QString& failedTids, const QString& refundTids)
{
    if (!failedTids.isEmpty()) {
        if (way == kShipCancelWay)
            return QStringLiteral("对未发货或已揽收的订单无法取消！");
        // The limit counts characters, commas included: two tids of 14 digits just fit (2 x 15 =
        // 30), a third brings the general wording.
        if (failedTids.size() <= 30)
            return QStringLiteral("订单号：") + failedTids + kCheckHint;
        return QStringLiteral("多个订单") + kCheckHint;
    }
    if (!refundTids.isEmpty())
        return QStringLiteral("以下订单：") + quotedTidList(refundTids) + QStringLiteral("为退款中订单，未发货！");
    return way == kShipCancelWay ? QStringLiteral("已取消！") : QStringLiteral("发货成功！");
}

} // namespace vt::waybill
