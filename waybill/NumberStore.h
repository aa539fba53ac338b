#pragma once
// The waybill number an order obtained, with its sorting and consolidation codes, written to the
// order's row by the key read when its request was built, in one bound UPDATE, so a number is
// stored on the order it was asked for, whatever row a list stands on meanwhile. The write only
// lands while the order still holds the number it held when the request was built (or none): a
// number another machine stored during the wait is never replaced. A single order's number is
// committed at once; a batch's go through the number journal.
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "orderlist/OrderTargets.h"
#include <QString>
#include <optional>

namespace vt::waybill {

struct ObtainedNumber {
    QString number;
    QString courier;    // 快递
    std::optional<QString> sortCode, sortCodeId, hub, hubCode;  // absent: the row keeps its value
};

// What became of a number written to its order.
struct StoreResult {
    enum Kind { Stored, Gone, Taken, Refused, Reshaped };
    Kind kind = Stored;
    // Taken: the number the order holds instead; Refused: the database's text; Reshaped: the
    // order the row was merged into, empty when its order was split or other orders joined it
    QString holding;
    bool stored() const { return kind == Stored; }
};

class NumberStore {
public:
    // Writes the values to the shou row whose id is orderId when its 快递单号 is empty or still
    // `expected`. Stored also when the row already holds this very number; Gone when the row is
    // gone; Taken (the row unchanged) when it holds another number. Throws DbError when the
    // statement fails; the row then stays as it was.
    StoreResult store(vt::db::Connection& c, qint64 orderId, const QString& expected, const ObtainedNumber& n);
    // store() in one transaction that first checks that the order still has the shape `shape`
    // was read with (its own order, its lines): a row merged into another order, or an order
    // split or joined meanwhile, gets no number (Reshaped). Throws DbError as store() does.
    StoreResult storeOnShape(vt::db::Connection& c, const vt::orderlist::OrderTarget& shape, const QString& expected,
                             const ObtainedNumber& n);
    // The same inside a transaction the caller holds.
    StoreResult storeOnShapeHeld(vt::db::Connection& c, const vt::orderlist::OrderTarget& shape, const QString& expected,
                                 const ObtainedNumber& n);
    // The columns and values store() writes, for copies shown elsewhere (the list, the grid).
    static vt::db::Params values(const ObtainedNumber& n);
    // Shows values in q's row whose id is orderId, when q holds that row; q's cursor stays.
    static void show(vt::db::Dataset& q, qint64 orderId, const vt::db::Params& values);
    // Drops the prepared statements, so no closed connection is kept open by them.
    void release();

private:
    vt::db::Statement update_, holding_;
    sqlite3* preparedOn_ = nullptr;
};

} // namespace vt::waybill
