#include "orderlist/OrderTargets.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListSlice.h"
#include "platform/db/Dataset.h"
#include <QTableView>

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

// Reads tid and the held columns of one order; false when it is gone.
bool readOrder(vt::db::Connection& db, qint64 id, const QStringList& held, OrderTarget& out)
{
    QStringList cols{QStringLiteral("tid")};
    for (const QString& h : held)
        cols << quotedColumn(h);
    vt::db::Dataset q(&db);
    q.setSql(QStringLiteral("select %1 from shou where id=:id").arg(cols.join(u',')));
    q.setParam(QStringLiteral(":id"), id);
    q.open();
    if (q.isEmpty())
        return false;
    out.id = id;
    out.tid = q.asString(QStringLiteral("tid"));
    out.held.clear();
    for (const QString& h : held)
        out.held.append({h, q.value(h)});
    return true;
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

QList<qint64> OrderTargets::ids() const
{
    QList<qint64> r;
    r.reserve(orders_.size());
    for (const auto& o : orders_)
        r.append(o.id);
    return r;
}

OrderTargets::State OrderTargets::check(vt::db::Connection& db, const OrderTarget& t)
{
    QStringList cols;
    for (const auto& p : t.held)
        cols << p.first;
    OrderTarget now;
    if (!readOrder(db, t.id, cols, now))
        return State::Gone;
    for (int i = 0; i < t.held.size(); ++i)
        if (!sameValue(t.held[i].second, now.held[i].second))
            return State::Changed;
    return State::Same;
}

QString OrderTargets::refusal(const OrderTarget& t, State s)
{
    switch (s) {
    case State::Gone:
        return QStringLiteral("订单%1已不存在（可能已被删除或在其他电脑上修改），未作任何更改！").arg(t.tid);
    case State::Changed:
        return QStringLiteral("订单%1在此窗口打开后已被修改（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！")
            .arg(t.tid);
    case State::Same:
        break;
    }
    return {};
}

QString OrderTargets::checkAll(vt::db::Connection& db) const
{
    for (const auto& o : orders_) {
        const State s = check(db, o);
        if (s != State::Same)
            return refusal(o, s);
    }
    return {};
}

void OrderTargets::reread(vt::db::Connection& db, OrderTarget& t)
{
    QStringList cols;
    for (const auto& p : t.held)
        cols << p.first;
    OrderTarget now;
    if (readOrder(db, t.id, cols, now))
        t = now;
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
