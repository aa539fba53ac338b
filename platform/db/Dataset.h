#pragma once
// A dataset over a query or a whole table: rows read into memory on open (a static cursor),
// navigation by record number, fields by name, edits written back by row key.
#include "platform/db/Database.h"
#include <QDateTime>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <memory>

namespace vt::db {

// Field types follow the declared column type: BIT/BOOLEAN/YESNO columns read as bool
// ("True"/"False" as text), DATETIME/DATE columns as QDateTime ("yyyy-MM-dd HH:mm:ss" as text,
// the time left out at midnight); other columns as qlonglong, double, QString or QByteArray.
// A single-table select (no join, grouping, aggregate or DISTINCT) or setTable() is writable:
// each row carries its table row id, and post()/remove() write by it. Leaving an edited row
// (navigation, locate, append, requery) posts it when something was set, else cancels.
class Dataset {
public:
    explicit Dataset(Connection* conn = nullptr);
    ~Dataset();

    void setConnection(Connection* conn);
    Connection* connection() const { return conn_; }

    // A query in Jet dialect with optional named parameters, or a table in natural (insertion) order.
    void setSql(const QString& jetSql);
    QString sql() const { return sql_; }
    void setTable(const QString& table);
    void setParam(const QString& name, const QVariant& value);
    void clearParams();

    void open();            // throws DbError
    void close();
    bool active() const { return active_; }
    void requery();         // close and open again, keeping the record number where possible
    // Exchanges the rows, statement and parameters with `other` (rows read on another connection,
    // on another thread perhaps): this dataset then holds them as if it had opened them. Each keeps
    // its own connection; a pending edit goes with its rows, unposted.
    void swapRows(Dataset& other);

    int recordCount() const;
    int recNo() const;      // 1-based; 0 when empty
    bool moveTo(int recNo); // false when out of range
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const { return recordCount() == 0; }

    QStringList fieldNames() const;
    bool hasField(const QString& name) const;   // schema probe of the open result
    int fieldIndex(const QString& name) const;  // 0-based position in fieldNames(), -1 when absent
    // The current row as a field -> value map (the first field of a repeated name); empty when
    // the dataset is closed or past its end.
    QVariantMap currentRow() const;
    // Stored value of any row without moving the cursor (for grids and bulk copies).
    QVariant valueAt(int recNo, int field) const;

    QVariant value(const QString& field) const; // current row; null QVariant for NULL
    bool isNull(const QString& field) const;
    QString asString(const QString& field) const;   // NULL -> ""
    qint64 asInteger(const QString& field) const;   // NULL -> 0
    double asFloat(const QString& field) const;     // NULL -> 0
    bool asBoolean(const QString& field) const;     // NULL -> false; non-zero -> true
    QDateTime asDateTime(const QString& field) const; // date-time number -> local time

    // Editing: edit() or append(), set values, post(). post() writes the row by its key
    // (the row id of the underlying table) and re-reads it; cancel() drops the change.
    void edit();
    void append();
    void setValue(const QString& field, const QVariant& value);
    void post();
    void cancel();
    void remove();          // deletes the current row from the table and the dataset
    bool editing() const;
    // Takes values into the current row in memory only, as if read back from the table: for a
    // caller that wrote the same values to the row itself (one bound statement by key). Throws
    // DbError while the row is being edited or for an unknown field; nothing changes then.
    void refreshRow(const Params& values);
    // The same for one number (or NULL) in one field of many rows (1-based record numbers),
    // written in place: for a caller that changed those rows with one statement. Throws DbError
    // while a row is being edited, for an unknown field or for a value that is no number.
    void refreshColumn(const QString& field, const QVariant& value, const QVector<int>& recNos);

    // Exact, case-sensitive lookup; moves to the first matching row and returns true, or stays.
    bool locate(const QString& field, const QVariant& value);
    bool locate(const QStringList& fields, const QVariantList& values);

    // The underlying table name when the rows can be written back, else empty.
    QString baseTable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    Connection* conn_ = nullptr;
    QString sql_;
    bool active_ = false;
};

// The current row as a column -> value map; empty when the dataset is closed or past its end.
QVariantMap rowOf(const Dataset& q);

} // namespace vt::db
