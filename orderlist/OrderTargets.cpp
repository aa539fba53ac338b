#include "orderlist/OrderTargets.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListSlice.h"
#include "platform/db/Dataset.h"
#include <QTableView>

#include <algorithm>

namespace vt::orderlist {

namespace {

// Values compare as the database gives them back: NULL and empty text are one (an unset
// number cell holds either).
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool aEmpty = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool bEmpty = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    return a.toString() == b.toString();
}

// Held columns are the program's own names; one that a bracket cannot hold is not read.
QString quotedColumn(const QString& c)
{
    Q_ASSERT(!c.contains(u']'));
    QString q = c;
    q.remove(u']');
    return u'[' + q + u']';
}

// The ids of the rows of order tid, with the row's own id, ascending.
QList<qint64> linesOf(vt::db::Connection& db, qint64 id, const QString& tid)
{
    QList<qint64> ids{id};
    vt::db::Dataset q(&db);
    q.setSql(QStringLiteral("select id from shou where tid=:t"));
    q.setParam(QStringLiteral(":t"), tid);
    q.open();
    for (int r = 1; r <= q.recordCount(); ++r)
        if (const qint64 line = q.valueAt(r, 0).toLongLong(); !ids.contains(line))
            ids.append(line);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Reads the shape and the held columns of one order; false when it is gone.
bool readOrder(vt::db::Connection& db, qint64 id, const QStringList& held, OrderTarget& out)
{
    QStringList cols{QStringLiteral("tid"), QStringLiteral("ordercount"), QStringLiteral("orderno")};
    for (const QString& h : held)
        cols << quotedColumn(h);
    vt::db::Dataset q(&db);
    q.setSql(QStringLiteral("select %1 from shou where id=:id").arg(cols.join(u',')));
    q.setParam(QStringLiteral(":id"), id);
    q.open();
    if (q.isEmpty())
        return false;
    out.id = id;
    out.tid = q.valueAt(1, 0).toString();
    out.ordercount = q.valueAt(1, 1).toInt();
    out.orderno = q.valueAt(1, 2).toInt();
    out.held.clear();
    for (int i = 0; i < held.size(); ++i)
        out.held.append({held[i], q.valueAt(1, 3 + i)});
    out.lines = linesOf(db, id, out.tid);
    return true;
}

QStringList heldColumns(const OrderTarget& t)
{
    QStringList cols;
    for (const auto& p : t.held)
        cols << p.first;
    return cols;
}

} // namespace

QVariant OrderTarget::heldValue(const QString& column) const
{
    for (const auto& p : held)
        if (p.first == column)
            return p.second;
    return {};
}

OrderTargets OrderTargets::current(OrderListSlice& list, const QStringList& held)
{
    OrderTargets t;
    const int rec = list.GridRecNo();
    if (rec < 1 || !list.MemTableEh1)
        return t;
    OrderTarget o;
    if (readOrder(list.ADOConnection2, list.MemTableEh1->rowId(rec - 1), held, o))
        t.orders_.append(o);
    return t;
}

OrderTargets OrderTargets::ofIds(vt::db::Connection& db, const QList<qint64>& ids, const QStringList& held)
{
    OrderTargets t;
    for (qint64 id : ids) {
        OrderTarget o;
        if (readOrder(db, id, held, o))
            t.orders_.append(o);
    }
    return t;
}

OrderTargets OrderTargets::ofListRows(vt::db::Connection& db, const vt::db::Dataset& list, const QList<int>& recNos,
                                      const QStringList& held)
{
    OrderTargets t;
    const int id = list.fieldIndex(QStringLiteral("id"));
    const int tid = list.fieldIndex(QStringLiteral("tid"));
    const int count = list.fieldIndex(QStringLiteral("ordercount"));
    const int no = list.fieldIndex(QStringLiteral("orderno"));
    if (id < 0 || tid < 0)
        return t;
    for (int rec : recNos) {
        if (rec < 1 || rec > list.recordCount())
            continue;
        OrderTarget o;
        if (!readOrder(db, list.valueAt(rec, id).toLongLong(), {}, o))
            continue;
        // The order as the list shows it: a list older than the file shows another order.
        o.tid = list.valueAt(rec, tid).toString();
        o.ordercount = count >= 0 ? list.valueAt(rec, count).toInt() : o.ordercount;
        o.orderno = no >= 0 ? list.valueAt(rec, no).toInt() : o.orderno;
        o.lines = linesOf(db, o.id, o.tid);
        for (const QString& h : held) {
            const int f = list.fieldIndex(h);
            o.held.append({h, f >= 0 ? list.valueAt(rec, f) : QVariant()});
        }
        t.orders_.append(o);
    }
    return t;
}

QList<qint64> OrderTargets::ids() const
{
    QList<qint64> r;
    r.reserve(orders_.size());
    for (const auto& o : orders_)
        r.append(o.id);
    return r;
}

OrderTargets::Finding OrderTargets::check(vt::db::Connection& db, const OrderTarget& t)
{
    OrderTarget now;
    if (!readOrder(db, t.id, heldColumns(t), now))
        return {State::Gone, {}, {}};
    // A target read without its shape is checked on its columns alone.
    if (!t.lines.isEmpty()) {
        QList<qint64> joined;
        for (qint64 line : now.lines)
            if (!t.lines.contains(line))
                joined.append(line);
        if (now.tid != t.tid) {
            // The row belongs to another order now: a merge when that order has rows this one did
            // not (a split renames the order without adding any).
            if (!joined.isEmpty())
                return {State::Merged, now.tid, {}};
            return {State::Changed, {}, {}};
        }
        if (!joined.isEmpty()) {
            Finding f{State::Merged, {}, {}};
            vt::db::Dataset q(&db);
            QStringList names;
            vt::db::Params p;
            for (int i = 0; i < joined.size(); ++i) {
                names << QStringLiteral(":j%1").arg(i);
                p.append({names.last(), joined[i]});
            }
            q.setSql(QStringLiteral("select id,订单号 from shou where id in (%1) order by id").arg(names.join(u',')));
            for (const auto& [name, value] : p)
                q.setParam(name, value);
            q.open();
            for (int r = 1; r <= q.recordCount(); ++r) {
                QString number = q.valueAt(r, 1).toString();
                if (number.isEmpty() || number == t.tid)
                    number = QStringLiteral("（编号%1）").arg(q.valueAt(r, 0).toLongLong());
                if (!f.joined.contains(number))
                    f.joined << number;
            }
            return f;
        }
        if (now.lines != t.lines || now.ordercount != t.ordercount || now.orderno != t.orderno)
            return {State::Changed, {}, {}};
    }
    for (int i = 0; i < t.held.size(); ++i)
        if (!sameValue(t.held[i].second, now.held[i].second))
            return {State::Changed, {}, {}};
    return {};
}

QString OrderTargets::refusal(const OrderTarget& t, State s)
{
    return refusal(t, Finding{s, {}, {}});
}

QString OrderTargets::refusal(const OrderTarget& t, const Finding& f)
{
    switch (f.state) {
    case State::Gone:
        return QStringLiteral("订单%1已不存在（可能已被删除或在其他电脑上修改），未作任何更改！").arg(t.tid);
    case State::Changed:
        return QStringLiteral("订单%1在此窗口打开后已被修改（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！")
            .arg(t.tid);
    case State::Merged:
        if (!f.into.isEmpty())
            return QStringLiteral("订单%1在此窗口打开后已被合并到订单%2（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！")
                .arg(t.tid, f.into);
        if (!f.joined.isEmpty())
            return QStringLiteral("订单%1在此窗口打开后已被合并（订单%2并入其中，可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！")
                .arg(t.tid, f.joined.join(QStringLiteral("、")));
        return QStringLiteral("订单%1在此窗口打开后已被合并（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！")
            .arg(t.tid);
    case State::Same:
        break;
    }
    return {};
}

QString OrderTargets::checkAll(vt::db::Connection& db) const
{
    for (const auto& o : orders_) {
        const Finding f = check(db, o);
        if (f.state != State::Same)
            return refusal(o, f);
    }
    return {};
}

void OrderTargets::requireSame(vt::db::Connection& db) const
{
    if (const QString why = checkAll(db); !why.isEmpty())
        throw OrderRefused(why);
}

void OrderTargets::reread(vt::db::Connection& db, OrderTarget& t)
{
    OrderTarget now;
    if (readOrder(db, t.id, heldColumns(t), now))
        t = now;
}

void OrderTargets::rereadAll(vt::db::Connection& db)
{
    for (OrderTarget& t : orders_)
        reread(db, t);
}

int OrderTargets::listRow(const OrderListSlice& list, qint64 id)
{
    if (!list.MemTableEh1 || id <= 0)
        return 0;
    return list.MemTableEh1->rowOfId(id) + 1;
}

bool OrderTargets::moveListTo(OrderListSlice& list, qint64 id)
{
    const int row = listRow(list, id);
    if (row < 1)
        return false;
    const QModelIndex cur = list.DBGridEh1->currentIndex();
    if (!cur.isValid() || cur.row() != row - 1)
        list.DBGridEh1->setCurrentIndex(list.MemTableEh1->index(row - 1, cur.isValid() ? cur.column() : 1));
    if (list.ADOQuery1.active() && !list.ADOQuery1.isEmpty()
        && list.ADOQuery1.asInteger(QStringLiteral("id")) != id)
        list.ADOQuery1.moveTo(row);
    return true;
}

} // namespace vt::orderlist
