#pragma once
// A prepared statement reused across rows: typed binding, stepping, typed column readers.
//
//   vt::db::Statement ins(conn, "insert into shou (tid,内件信息,printime) values (:tid,:items,:at)");
//   for (const Trade& t : trades) {
//       ins.bind(":tid", t.tid).bind("items", t.items).bind(":at", t.printed);  // QDateTime -> date number
//       ins.exec();                                 // runs the row; returns the rows changed
//   }
//   vt::db::Statement q(conn, "select id, tid, printime from shou where gid=?1 order by id");
//   q.bind(1, 0);
//   while (q.next())                                // true while a row is ready
//       use(q.asInteger(0), q.asString("tid"), q.asDateTime("printime"));
//
// The text is one statement in Jet dialect (translated like Connection::exec), or plain SQLite
// with Dialect::Native; a second statement in the text is refused. Parameters are ":name" or
// "?N"; bind by name (the ':' may be left out) or by 1-based index. Parameters hold for one run:
// after exec(), a next() that returns false, or reset(), every parameter is NULL again, and a
// bind() while rows are being read abandons that run. Columns are read by name (exact, then
// ignoring case) or by 0-based index while next() has a row. Every failure throws DbError.
// Binding by index skips the name lookup in hot loops. A statement is used on one thread at a
// time and not after its connection is closed (destroying it then is safe).
#include "platform/db/Database.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <concepts>
#include <cstddef>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace vt::db {

class Statement {
public:
    enum class Dialect { Jet, Native };

    Statement() = default;
    Statement(Connection& conn, const QString& sql, Dialect dialect = Dialect::Jet);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isPrepared() const { return st_ != nullptr; }
    QString sql() const { return sql_; }    // the SQLite text as prepared

    int parameterCount() const;
    // 1-based index of ":name" (or "name"), 0 when the statement has no such parameter.
    int parameterIndex(const QString& name) const;

    // Binding by 1-based index. Text is stored as UTF-8 with its full length (U+0000 included);
    // a null QString binds as ''. Date-times bind as the date-time number (days since
    // 1899-12-30, local time); an invalid one binds NULL. QByteArray binds a blob; a QVariant
    // binds by its type, as Connection::exec does.
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const char* utf8);
    Statement& bind(int index, QLatin1StringView text) { return bind(index, QString(text)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, bool value);
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, const QDateTime& value);
    Statement& bind(int index, const QByteArray& blob);
    Statement& bind(int index, const QVariant& value);
    template <typename T>
        requires std::integral<T> && (!std::same_as<T, bool>)
    Statement& bind(int index, T value) { return bindInteger(index, qint64(value)); }
    Statement& bindNull(int index) { return bind(index, nullptr); }

    // Binding by name: ":name" or "name". An unknown name throws DbError.
    template <typename T>
    Statement& bind(const QString& name, T&& value) { return bind(needParameter(name), std::forward<T>(value)); }
    Statement& bindNull(const QString& name) { return bind(needParameter(name), nullptr); }

    // Steps once: true when a row is ready to read, false when the run has ended.
    bool next();
    // Runs the statement (or the rest of the current run) to its end, skipping the rows it
    // returns, and gives the rows changed.
    int exec();
    // Ends the current run early; every parameter is NULL again.
    void reset();

    // Rows inserted, updated or deleted by the last run that ended, and the connection's last
    // inserted row id as it was then.
    int rowsChanged() const { return changed_; }
    qint64 lastInsertId() const { return lastId_; }

    int columnCount() const;
    QString columnName(int column) const;
    int columnIndex(const QString& name) const;    // -1 when absent

    // Readers of the current row, as the datasets read: NULL gives "", 0, false or an invalid
    // date-time; numbers stored as text are read as numbers; date-time numbers (and date texts
    // "yyyy-MM-dd HH:mm:ss") as local date-times. value() gives qlonglong, double, QString,
    // QByteArray, or an invalid QVariant for NULL.
    bool isNull(int column) const;
    QVariant value(int column) const;
    // The column's storage class in the current row (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT,
    // SQLITE_BLOB or SQLITE_NULL) and the bytes of a text (its UTF-8) or blob, read as stored,
    // valid until the next step; what value() gives is made of these.
    int storageClass(int column) const { return readable(column); }
    QByteArrayView bytes(int column) const;
    QString asString(int column) const;
    qint64 asInteger(int column) const;
    double asFloat(int column) const;
    bool asBoolean(int column) const;
    QDateTime asDateTime(int column) const;

    bool isNull(const QString& column) const { return isNull(needColumn(column)); }
    QVariant value(const QString& column) const { return value(needColumn(column)); }
    QString asString(const QString& column) const { return asString(needColumn(column)); }
    qint64 asInteger(const QString& column) const { return asInteger(needColumn(column)); }
    double asFloat(const QString& column) const { return asFloat(needColumn(column)); }
    bool asBoolean(const QString& column) const { return asBoolean(needColumn(column)); }
    QDateTime asDateTime(const QString& column) const { return asDateTime(needColumn(column)); }

private:
    Statement& bindInteger(int index, qint64 value);
    int bindKeptText(int index, QStringView text);
    int needParameter(const QString& name) const;
    int needColumn(const QString& name) const;
    int readable(int column) const;
    void beforeBind();
    void finishRun();
    void release();

    sqlite3_stmt* st_ = nullptr;
    QString sql_;
    QStringList names_;
    // UTF-8 of each text parameter, kept by the statement until its next bind so that SQLite
    // reads it in place; the buffers are reused from row to row.
    std::vector<QByteArray> texts_;
    QHash<QString, int> exact_, lower_;
    mutable QHash<QString, int> params_;   // parameter name as given -> index
    bool running_ = false;     // stepped, rows pending
    bool row_ = false;         // a row is ready to read
    qint64 totalBefore_ = 0;
    int changed_ = 0;
    qint64 lastId_ = 0;
};

} // namespace vt::db
