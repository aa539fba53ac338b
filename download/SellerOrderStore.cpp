/*
 * Maps one parsed order onto rows of shou, one row per order line. openOrderRows fills the dataset
 * with the rows that may already belong to the order; store then locates within that dataset,
 * edits what it finds and appends the rest. A row is posted when the loop moves on to the next
 * line, and the last one after the loop. Each line also takes one merchant code from the snapshot,
 * so orders must be stored in the sequence in which the list gave them.
 */
#include "download/SellerOrderStore.h"

#include "platform/db/Dataset.h"
#include "platform/text/DateText.h"

#include <cmath>

namespace vt::download {

namespace {

// Text that does not parse becomes 0.0, so the column gets a number rather than null.
QVariant storedNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? QVariant(v) : QVariant(0.0);
}

// A whole number, 0 when the text is none or lies beyond what a 64-bit column holds.
QVariant integer(const QString& text)
{
    bool ok = false;
    // Parsed as a double first, so "2.0" gives 2 and "2.7" is cut to 2. The bound is tested before
    // the cast because converting a double outside qint64's range is undefined.
    const double v = text.trimmed().toDouble(&ok);
    constexpr double kBound = 9.2e18; // just inside qint64's range
    return ok && std::isfinite(v) && v > -kBound && v < kBound ? QVariant(qint64(v)) : QVariant(qint64(0));
}

QVariant dateTime(const QString& text)
{
    const QDateTime dt = vt::text::parseDateTimeText(text.trimmed());
    return dt.isValid() ? QVariant(dt) : QVariant();
}

} // namespace

void openOrderRows(vt::db::Dataset& rows, const SellerOrder& order, const QString& id)
{
    QString where = QStringLiteral("订单号=:id");
    rows.close();
    rows.clearParams();
    rows.setParam(QStringLiteral(":id"), id);
    // Each oid gets its own parameter: two lines give "订单号=:id or oid=:o0 or oid=:o1", and no
    // value from the page enters the SQL text.
    for (int i = 0; i < order.lines.size(); ++i) {
        const QString name = QStringLiteral(":o%1").arg(i);
        where += QStringLiteral(" or oid=") + name;
        rows.setParam(name, order.lines[i].oid);
    }
    rows.setSql(QStringLiteral("select * from shou where ") + where + QStringLiteral(" order by id"));
    rows.open();
}

bool SellerOrderStore::store(const SellerOrder& o, const QString& id, int flag, SoldListSnapshot& snap,
                             QString* lastPayTime)
{
    // An unreadable page leaves no pending edit behind: nothing of the order is touched.
    if (!o.postageOk || o.lines.isEmpty())
        return false;
    vt::db::Dataset& q = *orders;
    // Leaves the dataset in edit or append state; the caller has to post before opening another
    // row.
    auto open = [&](const QString& field, const QString& value) {
        if (q.locate(field, value))
            q.edit();
        else
            q.append();
    };
    open(QStringLiteral("订单号"), id);
    q.setValue(QStringLiteral("tid"), id);
    q.setValue(QStringLiteral("订单号"), id);
    q.setValue(QStringLiteral("旗帜"), flag);
    if (o.hasMemo)
        q.setValue(QStringLiteral("卖家备注"), o.memo);
    if (o.hasMessage)
        q.setValue(QStringLiteral("买家留言"), o.message);
    q.setValue(QStringLiteral("运费"), o.postage);
    const QString title = [&] {
        // A title missing from the hash yields an empty string, the same as a blank short name, so
        // one test covers both.
        const QString s = shortNames.value(o.title);
        return s.isEmpty() ? o.title : s;
    }();
    for (int i = 0; i < o.lines.size(); ++i) {
        const SellerOrderLine& l = o.lines[i];
        // The first line goes into the row opened above by 订单号. Each later line first posts the
        // row before it, then looks for its own by oid.
        if (i > 0) {
            q.post();
            open(QStringLiteral("oid"), l.oid);
        }
        q.setValue(QStringLiteral("orderno"), i + 1);
        q.setValue(QStringLiteral("ordercount"), 1);
        q.setValue(QStringLiteral("tid"), id);
        q.setValue(QStringLiteral("订单号"), id);
        q.setValue(QStringLiteral("creatime"), o.created);
        q.setValue(QStringLiteral("paytime"), o.paid);
        q.setValue(QStringLiteral("pay_time"), o.paid);
        q.setValue(QStringLiteral("gid"), 0);
        q.setValue(QStringLiteral("channel"), QStringLiteral("TB"));
        q.setValue(QStringLiteral("单价"), storedNumber(l.price));
        q.setValue(QStringLiteral("数量"), integer(l.quantity));
        q.setValue(QStringLiteral("总数量"), integer(l.quantity));
        q.setValue(QStringLiteral("oid"), l.oid);
        // An edited row keeps its earlier odlb when the oid equals the order number.
        if (l.oid != id)
            q.setValue(QStringLiteral("odlb"), 2);
        if (l.status.setStatu)
            q.setValue(QStringLiteral("statu"), l.status.statu);
        if (l.status.setRefund)
            q.setValue(QStringLiteral("退款"), l.status.refund);
        if (l.status.setOutb)
            q.setValue(QStringLiteral("outb"), l.status.outb);
        if (l.status.setPrintime)
            q.setValue(QStringLiteral("printime"), dateTime(o.created));
        if (l.hasSku) {
            q.setValue(QStringLiteral("properties"), l.sku);
            q.setValue(QStringLiteral("规格"), l.sku);
        }
        q.setValue(QStringLiteral("pic"), l.pic);
        q.setValue(QStringLiteral("品名"), title);
        q.setValue(QStringLiteral("内件信息"), QStringLiteral("-"));
        if (l.amountOk)
            q.setValue(QStringLiteral("付款总额"), storedNumber(l.amount));
        q.setValue(QStringLiteral("昵称"), o.nick);
        q.setValue(QStringLiteral("buyer_nick"), o.nick);
        const AddressParts& a = l.address;
        q.setValue(QStringLiteral("姓名"), a.name);
        q.setValue(QStringLiteral("name"), a.name);
        q.setValue(QStringLiteral("电话"), a.phone);
        q.setValue(QStringLiteral("手机"), a.mobile);
        q.setValue(QStringLiteral("固话"), a.landline);
        q.setValue(QStringLiteral("地址"), a.address);
        q.setValue(QStringLiteral("省"), a.province);
        q.setValue(QStringLiteral("城市"), a.city);
        q.setValue(QStringLiteral("区"), a.district);
        q.setValue(QStringLiteral("town"), a.town);
        q.setValue(QStringLiteral("详细地址"), a.detail);
        // Called exactly once per line, even when the code comes back empty, because the call
        // moves the shared index.
        q.setValue(QStringLiteral("商家编码"), snap.takeCode());
    }
    // The loop ran at least once, so the row of the last line is still pending here.
    q.post();
    if (lastPayTime)
        *lastPayTime = o.paid;
    return true;
}

} // namespace vt::download
