#pragma once
// The waybill number an order obtained, with its sorting and consolidation codes, written to the
// order's row by its key in one bound UPDATE (committed at once, so the number is stored before
// anything is printed with it), then taken into the dataset's current row in memory.
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include <QString>
#include <optional>

namespace vt::waybill {

struct ObtainedNumber {
    QString number;
    QString courier;    // 快递
    std::optional<QString> sortCode, sortCodeId, hub, hubCode;  // absent: the row keeps its value
};

class NumberStore {
public:
    // Writes the values to the shou row whose id is the dataset's current id, then shows them in
    // the dataset's current row. Throws DbError (also when the row is gone); the table row and
    // the dataset row stay as they were then.
    void store(vt::db::Dataset& q, const ObtainedNumber& n);
    // The columns and values store() writes, for copies shown elsewhere (the grid).
    static vt::db::Params values(const ObtainedNumber& n);
    // Drops the prepared statement, so no closed connection is kept open by it.
    void release();

private:
    vt::db::Statement update_;
    sqlite3* preparedOn_ = nullptr;
};

} // namespace vt::waybill
