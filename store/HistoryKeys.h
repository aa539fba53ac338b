#pragma once
// The history's rows are named by their own key, the column `rowkey` of backup.dba's shou: a
// number handed out once from the counter table `rowkeys` and never again. SQLite hands the row
// id of a deleted row out again to the next row, so a list that named its rows by row id could
// act on another order archived meanwhile.
#include <QString>

namespace vt::db { class Connection; }

namespace vt::store {

// The key column. Rows copied into the history take no key with them: each gets a new one.
inline const QString kHistoryKeyColumn = QStringLiteral("rowkey");

// Adds the key column, its index and the counter to the history when they are missing
// (older copies of the program read the file as before), then gives every row without a key its
// own, in one transaction. Reads only when nothing is missing. Throws vt::db::DbError.
void keyHistoryRows(vt::db::Connection& history);

} // namespace vt::store
