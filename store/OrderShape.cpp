/*
 * Tells whether an order changed between being read and being written. read() fills an OrderTarget
 * with the row's shape, its held columns and the ids of the rows sharing its tid. check() reads
 * the same things again and compares, refusal() words the finding and requireSame() throws it. The
 * check belongs in the write's own transaction; otherwise the order could change between the two.
 */
#include "store/OrderShape.h"
#include "platform/db/Dataset.h"

#include <algorithm>

namespace vt::store {

namespace {

// Values compare as the database gives them back: NULL and empty text are one (an unset
// number cell holds either).
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool aEmpty = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool bEmpty = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    // Comparing as text lets the number 1 match the text "1". A stored 0 does not count as empty
    // above, so it differs from NULL.
    return a.toString() == b.toString();
}

// Held columns are the program's own names; one that a bracket cannot hold is not read.
QString quotedColumn(const QString& c)
{
    Q_ASSERT(!c.contains(u']'));
    QString q = c;
    // The assertion is gone in release builds; there, removing the bracket keeps the name from
    // ending its quoting early.
    q.remove(u']');
    return u'[' + q + u']';
}

} // namespace

QVariant OrderTarget::heldValue(const QString& column) const
{
    for (const auto& p : held)
        if (p.first == column)
            return p.second;
    // An invalid value tells the caller that the column was not held.
    return {};
}

QList<qint64> OrderShape::linesOf(vt::db::Connection& db, qint64 id, const QString& tid)
{
    // Starting with the row's own id keeps the list from being empty even when the query matches
    // nothing; check() takes an empty list to mean that no shape was read.
    QList<qint64> ids{id};
    vt::db::Dataset q(&db);
    q.setSql(QStringLiteral("select id from shou where tid=:t"));
    q.setParam(QStringLiteral(":t"), tid);
    q.open();
    for (int r = 1; r <= q.recordCount(); ++r)
        if (const qint64 line = q.valueAt(r, 0).toLongLong(); !ids.contains(line))
            ids.append(line);
    // check() compares the lists element by element, so the order must not depend on the query.
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool OrderShape::read(vt::db::Connection& db, qint64 id, const QStringList& held, OrderTarget& out)
{
    QStringList cols{QStringLiteral("tid"), QStringLiteral("ordercount"), QStringLiteral("orderno")};
    for (const QString& h : held)
        cols << quotedColumn(h);
    vt::db::Dataset q(&db);
    q.setSql(QStringLiteral("select %1 from shou where id=:id").arg(cols.join(u',')));
    q.setParam(QStringLiteral(":id"), id);
    q.open();
    // When the row is gone, `out` is left untouched.
    if (q.isEmpty())
        return false;
    out.id = id;
    out.tid = q.valueAt(1, 0).toString();
    out.ordercount = q.valueAt(1, 1).toInt();
    out.orderno = q.valueAt(1, 2).toInt();
    out.held.clear();
    // The held columns follow the three fixed ones, so held[0] is result column 3. Their order is
    // kept, which check() relies on.
    for (int i = 0; i < held.size(); ++i)
        out.held.append({held[i], q.valueAt(1, 3 + i)});
    out.lines = linesOf(db, id, out.tid);
    return true;
}

QStringList OrderShape::heldColumns(const OrderTarget& t)
{
    QStringList cols;
    for (const auto& p : t.held)
        cols << p.first;
    return cols;
}

OrderShape::Finding OrderShape::check(vt::db::Connection& db, const OrderTarget& t)
{
    OrderTarget now;
    if (!read(db, t.id, heldColumns(t), now))
        return {State::Gone, {}, {}};
    // A target read without its shape is checked on its columns alone.
    if (!t.lines.isEmpty()) {
        // Rows of the order now that were not there at the read. With 5, 6 read and 5, 6, 9 now, 9
        // has joined and the order is merged; with just 5 now, nothing joined and the comparison
        // of lines further down reports a change.
        QList<qint64> joined;
        for (qint64 line : now.lines)
            if (!t.lines.contains(line))
                joined.append(line);
        // If row 5 moved from T1 to T2, T2 holding 5 and 9 is a merge into T2, while T2 holding 5
        // alone is a change.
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
            // The list varies in length, so each id gets its own parameter: :j0, :j1 and so on.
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
                // The order's own number would say that it was merged with itself, and an empty
                // one would name nothing, so the row id stands in: row 9 becomes （编号9）.
                if (number.isEmpty() || number == t.tid)
                    number = QStringLiteral("（编号%1）").arg(q.valueAt(r, 0).toLongLong());
                // Several rows of one joined order carry the same number, which is named once.
                if (!f.joined.contains(number))
                    f.joined << number;
            }
            return f;
        }
        if (now.lines != t.lines || now.ordercount != t.ordercount || now.orderno != t.orderno)
            return {State::Changed, {}, {}};
    }
    // read() was given the columns in the order of t.held, so the same index is the same column on
    // both sides.
    for (int i = 0; i < t.held.size(); ++i)
        if (!sameValue(t.held[i].second, now.held[i].second))
            return {State::Changed, {}, {}};
    return {};
}

QString OrderShape::refusal(const OrderTarget& t, State s)
{
    // A bare state carries no order names, so Merged gives the general merge message.
    return refusal(t, Finding{s, {}, {}});
}

QString OrderShape::refusal(const OrderTarget& t, const Finding& f)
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

void OrderShape::requireSame(vt::db::Connection& db, const OrderTarget& t)
{
    if (const Finding f = check(db, t); f.state != State::Same)
        throw OrderRefused(refusal(t, f));
}

} // namespace vt::store
