#pragma once
// An order as a window or a batch read it, by key: the columns it relies on and its shape (the
// order the row belongs to, its line count and place, and the rows of that order). Read again at
// the write, in the write's transaction, it tells whether the order still holds what was read:
// gone, merged with another, split, or a held column changed.
#include "platform/db/Database.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vt::store {

struct OrderTarget {
    qint64 id = 0;  // shou.id
    QString tid;    // the order the row belonged to as read (its tid), which names it in messages
    vt::db::Params held; // the columns the window relies on, as read
    // The order's shape as read.
    int ordercount = 0;
    int orderno = 0;
    QList<qint64> lines; // ids of every row of the order (the row's own included), ascending
    QVariant heldValue(const QString& column) const;
};

// Thrown inside a write's transaction when an order no longer holds what was read; the message
// names the order and what became of it. Nothing of the transaction is kept.
class OrderRefused : public vt::db::DbError {
public:
    using vt::db::DbError::DbError;
};

class OrderShape {
public:
    enum class State { Same, Gone, Changed, Merged };
    // What a check found: for a merge, the order the row now belongs to (`into`, when it is no
    // longer its own order's) or the orders whose rows joined it (`joined`, their 订单号).
    struct Finding {
        State state = State::Same;
        QString into;
        QStringList joined;
        bool operator==(State s) const { return state == s; }
    };

    // Reads the shape and the held columns of one order; false when it is gone.
    static bool read(vt::db::Connection& db, qint64 id, const QStringList& held, OrderTarget& out);
    // The ids of the rows of order tid, with the row's own id, ascending.
    static QList<qint64> linesOf(vt::db::Connection& db, qint64 id, const QString& tid);
    static QStringList heldColumns(const OrderTarget& t);
    // Reads the order again: whether it still exists, still has its shape and still holds its
    // held columns.
    static Finding check(vt::db::Connection& db, const OrderTarget& t);
    // The seller's message for a failed check, naming the order.
    static QString refusal(const OrderTarget& t, State s);
    static QString refusal(const OrderTarget& t, const Finding& f);
    // The check inside the caller's write transaction: throws OrderRefused with the message.
    static void requireSame(vt::db::Connection& db, const OrderTarget& t);
};

} // namespace vt::store
