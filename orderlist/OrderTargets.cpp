/*
 * Takes snapshots of orders, from the database or from rows of the order list, and later compares
 * them with the database before a write. The factories leave out orders that cannot be read, so a
 * result can be shorter than what was asked for. A writer calls requireSame before it writes and
 * rereadAll afterwards, so that its next check is not made against values it has replaced itself.
 * Reading, comparing and wording a refusal are all passed to OrderShape.
 */
#include "orderlist/OrderTargets.h"
#include "orderlist/OrderList.h"
#include "platform/db/Dataset.h"

#include <QHash>

#include <algorithm>

namespace vt::orderlist {

OrderTargets OrderTargets::current(const OrderList& list, const QStringList& held)
{
    OrderTargets t;
    const qint64 id = list.currentId();
    vt::db::Connection* db = list.rows().connection();
    // An id of 0 or less counts as no current order, and rows without a connection cannot be read;
    // both give an empty result.
    if (id <= 0 || !db)
        return t;
    OrderTarget o;
    if (vt::store::OrderShape::read(*db, id, held, o))
        t.orders_.append(o);
    return t;
}

OrderTargets OrderTargets::ofIds(vt::db::Connection& db, const QList<qint64>& ids, const QStringList& held)
{
    OrderTargets t;
    // Keeps the order of ids and repeats duplicates. A skipped id shifts the later ones, so match
    // results by id and not by position.
    for (qint64 id : ids) {
        OrderTarget o;
        if (vt::store::OrderShape::read(db, id, held, o))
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
    // Without id and tid no row can be tied to an order. The other two columns may be missing; the
    // values read from the database then stand.
    if (id < 0 || tid < 0)
        return t;
    for (int rec : recNos) {
        if (rec < 1 || rec > list.recordCount())
            continue;
        OrderTarget o;
        // No held columns are asked for here, because their values are taken from the list further
        // down.
        if (!vt::store::OrderShape::read(db, list.valueAt(rec, id).toLongLong(), {}, o))
            continue;
        // The order as the list shows it: a list older than the file shows another order.
        o.tid = list.valueAt(rec, tid).toString();
        o.ordercount = count >= 0 ? list.valueAt(rec, count).toInt() : o.ordercount;
        o.orderno = no >= 0 ? list.valueAt(rec, no).toInt() : o.orderno;
        // Must follow the change of o.tid: the lines are looked up under the tid the list shows,
        // which can differ from the one just read.
        o.lines = vt::store::OrderShape::linesOf(db, o.id, o.tid);
        for (const QString& h : held) {
            const int f = list.fieldIndex(h);
            // A held column the list lacks is still recorded, with an invalid QVariant as its
            // value.
            o.held.append({h, f >= 0 ? list.valueAt(rec, f) : QVariant()});
        }
        t.orders_.append(o);
    }
    return t;
}

OrderTargets OrderTargets::listed(vt::db::Connection& db, const OrderList& list, const QList<qint64>& ids,
                                  const QStringList& held)
{
    QHash<qint64, int> rowOfId;
    const QList<qint64> listed = list.ids();
    // The place in ids() plus one is taken as the row number, so for ids 70, 80, 90 the id 80 maps
    // to row 2. Counting from 1 leaves 0, the lookup's default, to mean not listed. If an id is
    // listed twice, its last row wins.
    for (int i = 0; i < listed.size(); ++i)
        rowOfId.insert(listed[i], i + 1);
    QList<int> recNos;
    for (qint64 id : ids)
        if (const int r = rowOfId.value(id); r > 0)
            recNos << r;
    return ofListRows(db, list.rows(), recNos, held);
}

OrderTargets OrderTargets::shown(vt::db::Connection& db, const OrderList& list, qint64 id, const QStringList& held)
{
    const int row = list.rowOf(id);
    if (row < 1)
        return {};
    // Two reads are combined: this one gives the shape as listed, and the second gives the held
    // columns as stored now. If either fails, the result is empty.
    OrderTargets out = ofListRows(db, list.rows(), {row});
    OrderTarget stored;
    if (out.isEmpty() || !vt::store::OrderShape::read(db, id, held, stored))
        return {};
    out.orders_.first().held = stored.held;
    return out;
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
    return vt::store::OrderShape::check(db, t);
}

QString OrderTargets::refusal(const OrderTarget& t, State s)
{
    return vt::store::OrderShape::refusal(t, s);
}

QString OrderTargets::refusal(const OrderTarget& t, const Finding& f)
{
    return vt::store::OrderShape::refusal(t, f);
}

QString OrderTargets::checkAll(vt::db::Connection& db) const
{
    // Stops at the first order that is not Same, so later ones go unchecked and only one order is
    // named.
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
    // Asks for the same held columns that t already has. When the order cannot be read, t keeps
    // its old values.
    if (vt::store::OrderShape::read(db, t.id, vt::store::OrderShape::heldColumns(t), now))
        t = now;
}

void OrderTargets::rereadAll(vt::db::Connection& db)
{
    for (OrderTarget& t : orders_)
        reread(db, t);
}

int OrderTargets::listRow(const OrderList& list, qint64 id) { return list.rowOf(id); }

bool OrderTargets::moveListTo(OrderList& list, qint64 id)
{
    const int row = list.rowOf(id);
    if (row < 1)
        return false;
    list.setCurrentId(id);
    vt::db::Dataset& rows = list.rows();
    // Compared after setCurrentId, so the cursor is not moved a second time if it already stands
    // on the row.
    if (rows.recNo() != row)
        rows.moveTo(row);
    return true;
}

} // namespace vt::orderlist
