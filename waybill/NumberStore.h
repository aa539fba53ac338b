#pragma once
// The waybill number an order obtained, with its sorting and consolidation codes, written to the
// order's row by its key in one bound UPDATE, then taken into the dataset's current row in memory.
// A single order's write is committed at once. A batch pass groups its orders' writes in one
// transaction that commitGroup() ends before the event loop runs again, so every number is
// stored before anything can print with it.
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
    // The longest a batch pass keeps its numbers uncommitted.
    static constexpr int kGroupMs = 50;

    // Writes the values to the shou row whose id is the dataset's current id, then shows them in
    // the dataset's current row. Throws DbError (also when the row is gone); the table row and
    // the dataset row stay as they were then.
    void store(vt::db::Dataset& q, const ObtainedNumber& n);
    // The columns and values store() writes, for copies shown elsewhere (the grid).
    static vt::db::Params values(const ObtainedNumber& n);
    // Opens the group on the connection unless a transaction is already running there.
    void beginGroup(vt::db::Connection& c);
    // Commits the group. Throws DbError when the commit fails; the group's writes are then
    // rolled back and the dataset rows that showed them no longer match the table.
    void commitGroup();
    bool groupOpen() const { return group_ != nullptr; }
    // Commits an open group (see commitGroup), then drops the prepared statement, so no closed
    // connection is kept open by it.
    void release();

private:
    void write(vt::db::Dataset& q, const ObtainedNumber& n);

    vt::db::Statement update_;
    sqlite3* preparedOn_ = nullptr;
    vt::db::Connection* group_ = nullptr;
    bool groupLost_ = false;
};

} // namespace vt::waybill
