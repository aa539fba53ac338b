#pragma once
// The two order databases: their tables, created empty with the delivered rows.
#include <atomic>
#include <QString>
#include <QStringList>

namespace vt::db { class Connection; }

namespace vt::store {

// Creates a new working database file (order.dba) with every table and the delivered rows;
// the region table `code` is filled from regionCsv when one is given. Throws vt::db::DbError.
void createOrderDatabase(const QString& path, const QString& regionCsv = QString());
// Creates a new history database file (backup.dba).
void createBackupDatabase(const QString& path);

// Adds what later versions of the program expect of an existing file (indexes, columns, and the
// delivered rows of `sheng`; of `code` when regionCsv is given and the table is empty); safe to
// run again. Returns the columns added to shou. Throws vt::db::DbError, also for a region file
// that cannot be read.
QStringList upgradeOrderDatabase(vt::db::Connection& c, const QString& regionCsv = QString());
QStringList upgradeBackupDatabase(vt::db::Connection& c);

// The table of orders being asked for a waybill number (`numbering`: the order's id, the machine
// asking, since when as seconds since 1970 UTC), shared by the machines of a network; created
// when missing. Throws vt::db::DbError.
void ensureNumberingTable(vt::db::Connection& c);

// The tables of the order-entry window, as it creates them when the sender list cannot be
// read: sendn, its unique index on sendphone, and itemp; each statement's failure is ignored.
void createEntryTables(vt::db::Connection& c);

// Which database file a schema check is about.
enum class DatabaseKind { Working, History };

// What an existing file lacks of the tables and columns the program needs, as "table" or
// "table.column" texts; empty when it has them all. Names compare as Jet does (ASCII case).
QStringList missingSchema(vt::db::Connection& c, DatabaseKind kind);

// The objects of the file that the program does not make, as their kind (触发器, 视图, 表, 索引)
// and quoted name: a trigger, a view, a table or an index it does not know. Empty when it holds only the program's own.
QStringList foreignObjects(vt::db::Connection& c, DatabaseKind kind);

// The message naming a file's foreign objects (the first twelve, then their count).
QString foreignObjectsText(const QString& fileName, const QStringList& foreign);

// Opens a database file, checks its integrity, refuses objects the program does not make, brings it up to the current columns (as update
// 0326 does) and checks it against the schema of its kind. Empty when the file is sound, else a
// Chinese message naming what is wrong; the database's own text follows "详细信息：". When
// *stop turns true the check ends at once with a message (the caller knows why).
QString checkDatabaseFile(const QString& path, DatabaseKind kind, const std::atomic<bool>* stop = nullptr);

// Column list of shou, in table order (the same in both files).
QStringList shouColumns();

} // namespace vt::store
