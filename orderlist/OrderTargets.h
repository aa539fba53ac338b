#pragma once
// The orders a window was opened for, by key. A window takes them when it opens and acts on
// those keys only: a re-read of the list, a landing download or another machine's write never
// redirects it. Before it writes, it checks that each order still exists and still holds the
// columns it relies on (a number, a ship state), and tells the seller which one changed.
#include "platform/db/Database.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class OrderListSlice;

namespace vt::orderlist {

struct OrderTarget {
    qint64 id = 0;  // shou.id
    QString tid;    // the order number as read, for messages
    vt::db::Params held; // the columns the window relies on, as read
    QVariant heldValue(const QString& column) const;
};

class OrderTargets {
public:
    enum class State { Same, Gone, Changed };

    OrderTargets() = default;
    // The list's current order (the grid's cursor) read from the working database with the given
    // columns; empty when the list has no current order or the order is gone.
    static OrderTargets current(OrderListSlice& list, const QStringList& held = {});
    // The orders with these ids as the database holds them now; gone ones are left out.
    static OrderTargets ofIds(vt::db::Connection& db, const QList<qint64>& ids, const QStringList& held = {});

    bool isEmpty() const { return orders_.isEmpty(); }
    int size() const { return int(orders_.size()); }
    const QList<OrderTarget>& orders() const { return orders_; }
    const OrderTarget& first() const { return orders_.first(); }
    qint64 firstId() const { return orders_.isEmpty() ? 0 : orders_.first().id; }
    QList<qint64> ids() const;
    void clear() { orders_.clear(); }

    // Reads the order again: whether it still exists and still holds its held columns.
    static State check(vt::db::Connection& db, const OrderTarget& t);
    // The seller's message for a failed check, naming the order.
    static QString refusal(const OrderTarget& t, State s);
    // Checks every order; empty when all hold what was read, else the message for the first
    // that does not.
    QString checkAll(vt::db::Connection& db) const;
    // The held values of an order taken again from the database (after this window's own write).
    static void reread(vt::db::Connection& db, OrderTarget& t);
    // The same for every order of the window.
    void rereadAll(vt::db::Connection& db);

    // The list's row (1-based) of the order; 0 when it is not listed.
    static int listRow(const OrderListSlice& list, qint64 id);
    // Puts the list's cursor and its query on the order; false (nothing moved) when it is not
    // listed.
    static bool moveListTo(OrderListSlice& list, qint64 id);

private:
    QList<OrderTarget> orders_;
};

} // namespace vt::orderlist
