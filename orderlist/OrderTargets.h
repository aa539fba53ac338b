#pragma once
// The orders a window was opened for, by key. A window takes them when it opens and acts on
// those keys only: a re-read of the list, a landing download or another machine's write never
// redirects it. Each order is held as the window read it: the columns it shows or writes, and
// its shape (the order the row belongs to, its line count and place, and the rows of that order).
// At the write the window reads them again in the same transaction; an order that no longer holds
// what was read (gone, merged with another, split, or a held column changed) is refused by name
// and nothing is written.
#include "platform/db/Database.h"
#include "store/OrderShape.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vt::db { class Dataset; }

namespace vt::orderlist {

class OrderList;

using OrderTarget = vt::store::OrderTarget;
using OrderRefused = vt::store::OrderRefused;

class OrderTargets {
public:
    using State = vt::store::OrderShape::State;
    using Finding = vt::store::OrderShape::Finding;

    OrderTargets() = default;
    // One order as a caller read it.
    static OrderTargets of(const OrderTarget& t)
    {
        OrderTargets out;
        out.orders_.append(t);
        return out;
    }
    // The list's current order (by its key) read with the given columns from the database the
    // list's rows come from; empty when the list has no current order or the order is gone.
    static OrderTargets current(const OrderList& list, const QStringList& held = {});
    // The listed order with this id with its shape as the list shows it (the tid, line count and
    // place the seller saw) and the held columns as the database holds them now: a write checked
    // against it finds a merge or split made elsewhere since the list was read. Empty when the
    // order is not listed or gone. Throws DbError.
    static OrderTargets shown(vt::db::Connection& db, const OrderList& list, qint64 id, const QStringList& held = {});
    // The orders with these ids as the database holds them now; gone ones are left out.
    static OrderTargets ofIds(vt::db::Connection& db, const QList<qint64>& ids, const QStringList& held = {});
    // The rows recNos (1-based) of the order list as it shows them: the held columns, the tid and
    // the line count and place are the list's; the order's other rows are read from db. Rows
    // gone from db are left out.
    static OrderTargets ofListRows(vt::db::Connection& db, const vt::db::Dataset& list, const QList<int>& recNos,
                                   const QStringList& held = {});
    // The same for the listed orders with these ids, in the order asked; ids not listed are left
    // out.
    static OrderTargets listed(vt::db::Connection& db, const OrderList& list, const QList<qint64>& ids,
                               const QStringList& held = {});

    bool isEmpty() const { return orders_.isEmpty(); }
    int size() const { return int(orders_.size()); }
    const QList<OrderTarget>& orders() const { return orders_; }
    const OrderTarget& first() const { return orders_.first(); }
    qint64 firstId() const { return orders_.isEmpty() ? 0 : orders_.first().id; }
    QList<qint64> ids() const;
    void clear() { orders_.clear(); }
    void append(const OrderTargets& more) { orders_ += more.orders_; }

    // Reads the order again: whether it still exists, still has its shape and still holds its
    // held columns.
    static Finding check(vt::db::Connection& db, const OrderTarget& t);
    // The seller's message for a failed check, naming the order.
    static QString refusal(const OrderTarget& t, State s);
    static QString refusal(const OrderTarget& t, const Finding& f);
    // Checks every order; empty when all hold what was read, else the message for the first
    // that does not.
    QString checkAll(vt::db::Connection& db) const;
    // The same inside the caller's write transaction: throws OrderRefused with that message.
    void requireSame(vt::db::Connection& db) const;
    // The held values and shape of an order taken again from the database (after this window's
    // own write).
    static void reread(vt::db::Connection& db, OrderTarget& t);
    // The same for every order of the window.
    void rereadAll(vt::db::Connection& db);

    // The list's row (1-based) of the order; 0 when it is not listed.
    static int listRow(const OrderList& list, qint64 id);
    // Makes the order the list's current one (the grid follows) and puts the rows' cursor on it;
    // false (nothing moved) when it is not listed.
    static bool moveListTo(OrderList& list, qint64 id);

private:
    QList<OrderTarget> orders_;
};

} // namespace vt::orderlist
