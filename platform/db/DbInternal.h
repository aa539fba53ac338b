#pragma once
// Helpers shared by the connection and the datasets.
#include "platform/db/Database.h"
#include <sqlite3.h>

namespace vt::db::detail {

// The failure SQLite reports on db: a Chinese summary chosen by its result code, its own text
// (after the context, when given) as detail.
DbError sqliteError(sqlite3* db, const QString& context = {});
// The same for a result code and SQLite's text for it.
DbError resultError(int rc, QString detail, const QString& context = {});
[[noreturn]] void fail(sqlite3* db, const QString& context = {});
DbError notOpen();
void bindValue(sqlite3_stmt* st, int index, const QVariant& v);
// Binds the text as UTF-8; returns SQLite's result code.
int bindText(sqlite3_stmt* st, int index, QStringView text);
void bindParams(sqlite3_stmt* st, const Params& params);

// Prepares the one statement the text holds, the whole text by its byte length. Fails without
// running anything when more than blanks, ';' or comments follow the first statement.
sqlite3_stmt* prepareOne(sqlite3* db, const QByteArray& sql, unsigned flags = 0);

// A date text as the datasets read it ("yyyy-MM-dd HH:mm:ss" and shorter forms), else invalid.
QDateTime parseDateText(const QString& text);
// A text column read as a boolean: true for a word starting with t or y ("True", "yes") or a
// nonzero number; false for blanks and anything else.
bool textToBoolean(const QString& text);

// Statement handle that finalizes itself.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { if (st) sqlite3_finalize(st); }
    void prepare(sqlite3* db, const QByteArray& sql);
};

// Milliseconds since 1899-12-30 00:00 on a straight line, from a date-time number and back.
qint64 oleToMs(double d);
double msToOle(qint64 ms);

} // namespace vt::db::detail
