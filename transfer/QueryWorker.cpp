#include "transfer/QueryWorker.h"

#include "platform/db/Statement.h"

#include <QVarLengthArray>
#include <cstring>
#include "platform/db/BusyWait.h"
#include <sqlite3.h>

namespace vt::transfer {

int RowSet::fieldIndex(const QString& name) const
{
    const int i = int(fields.indexOf(name));
    if (i >= 0)
        return i;
    for (int k = 0; k < fields.size(); ++k)
        if (fields[k].compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

namespace {

// A stored value: its storage class in one byte, then the 8 bytes of a number, or the length
// (4 bytes) and the bytes of a text or blob; NULL is the class byte alone.
template <class T>
T readRaw(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
char* writeRaw(char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

// The start of the value after the one at p.
const char* skipValue(const char* p)
{
    switch (*p) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return p + 1 + 8;
    case SQLITE_TEXT:
    case SQLITE_BLOB: return p + 1 + 4 + readRaw<quint32>(p + 1);
    default: return p + 1;
    }
}

QVariant decode(const char* p)
{
    switch (*p) {
    case SQLITE_INTEGER: return QVariant(qlonglong(readRaw<qint64>(p + 1)));
    case SQLITE_FLOAT: return QVariant(readRaw<double>(p + 1));
    case SQLITE_TEXT: return QVariant(QString::fromUtf8(p + 5, readRaw<quint32>(p + 1)));
    case SQLITE_BLOB: {
        // As SQLite gives it: an empty blob has no bytes at all.
        const quint32 n = readRaw<quint32>(p + 1);
        return QVariant(n ? QByteArray(p + 5, n) : QByteArray());
    }
    default: return QVariant();
    }
}

} // namespace

// Blocks start small, for the one-row results of the statistics, and grow to this size; a row
// never spans two blocks, so a block once filled never moves.
constexpr qsizetype kFirstBlock = 16 * 1024;
constexpr qsizetype kLargestBlock = 4 * 1024 * 1024;

char* RowSet::room(qsizetype size)
{
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
        const qsizetype next = blocks_.empty() ? kFirstBlock : qMin(kLargestBlock, 2 * blocks_.back().capacity());
        blocks_.emplace_back();
        blocks_.back().reserve(qMax(next, size));
    }
    QByteArray& block = blocks_.back();
    const qsizetype at = block.size();
    block.resize(at + size);
    rows_.push_back((qsizetype(blocks_.size() - 1) << 32) | at);
    return block.data() + at;
}

void RowSet::appendRow(const vt::db::Statement& st)
{
    const int n = int(fields.size());
    QVarLengthArray<char, 64> types(n);
    QVarLengthArray<QByteArrayView, 64> bytes(n);
    qsizetype size = n;
    for (int i = 0; i < n; ++i) {
        types[i] = char(st.storageClass(i));
        switch (types[i]) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: size += 8; break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            bytes[i] = st.bytes(i);
            size += 4 + bytes[i].size();
            break;
        default: break;
        }
    }
    char* p = room(size);
    for (int i = 0; i < n; ++i) {
        *p++ = types[i];
        switch (types[i]) {
        case SQLITE_INTEGER: p = writeRaw(p, qint64(st.asInteger(i))); break;
        case SQLITE_FLOAT: p = writeRaw(p, st.asFloat(i)); break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            p = writeRaw(p, quint32(bytes[i].size()));
            if (!bytes[i].isEmpty())
                std::memcpy(p, bytes[i].data(), size_t(bytes[i].size()));
            p += bytes[i].size();
            break;
        default: break;
        }
    }
}

QVariant RowSet::at(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= fields.size())
        return QVariant();
    const qsizetype where = rows_[size_t(row)];
    if (where < 0)
        return edited_[size_t(-1 - where)].value(column);
    const char* p = blocks_[size_t(where >> 32)].constData() + (where & 0xffffffff);
    for (int c = 0; c < column; ++c)
        p = skipValue(p);
    return decode(p);
}

QVariant RowSet::value(int row, const QString& field) const
{
    return at(row, fieldIndex(field));
}

QVector<QVariant> RowSet::decodedRow(int row) const
{
    QVector<QVariant> out;
    out.reserve(fields.size());
    for (int c = 0; c < fields.size(); ++c)
        out << at(row, c);
    return out;
}

void RowSet::setAt(int row, int column, const QVariant& v)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= fields.size())
        return;
    qsizetype& where = rows_[size_t(row)];
    if (where >= 0) {
        edited_.push_back(decodedRow(row));
        where = -qsizetype(edited_.size());
    }
    edited_[size_t(-1 - where)][column] = v;
}

void RowSet::removeRow(int row)
{
    if (row >= 0 && row < rowCount())
        rows_.erase(rows_.begin() + row);
}

void waitOnBusyUnlessStopped(vt::db::Connection& c, const std::atomic_bool* stop)
{
    vt::db::busyWaitUnlessStopped(c, stop);
}

QList<RowSet> runQueries(const QString& databasePath, const QList<BoundSql>& statements, QString* error,
                         const std::atomic_bool* stop)
{
    QList<RowSet> out;
    try {
        vt::db::Connection c;
        QString err;
        if (!c.open(databasePath, &err)) {
            if (error)
                *error = QStringLiteral("历史数据库打开失败！\n") + err;
            return out;
        }
        // The statements read their pages once: SQLite's default page cache recycles its pages
        // instead of allocating fresh memory for every page of a scan.
        c.execNative(QStringLiteral("PRAGMA cache_size=-2000"));
        // A sort that outgrows that cache keeps its runs in memory instead of temporary files.
        c.execNative(QStringLiteral("PRAGMA temp_store=MEMORY"));
        // An aggregate spends its time before its first row: a stop interrupts the statement.
        c.setStopFlag(stop);
        waitOnBusyUnlessStopped(c, stop);
        for (const BoundSql& s : statements) {
            vt::db::Statement st(c, s.sql);
            for (const auto& [name, value] : s.params)
                if (st.parameterIndex(name) > 0)
                    st.bind(name, value);
            RowSet set;
            const int n = st.columnCount();
            for (int i = 0; i < n; ++i)
                set.fields << st.columnName(i);
            while (st.next()) {
                if (stop && *stop)
                    return out;
                set.appendRow(st);
            }
            out.append(std::move(set));
        }
    } catch (const vt::db::DbError& e) {
        if (error)
            *error = e.message();
    }
    return out;
}

QueryWorker::QueryWorker(const QString& databasePath, const QList<BoundSql>& statements, QObject* parent)
    : QThread(parent), path_(databasePath), statements_(statements)
{
}

QueryWorker::~QueryWorker()
{
    stop();
    wait();
}

void QueryWorker::stop()
{
    stop_ = true;
}

void QueryWorker::run()
{
    if (first_) {
        firstError_ = first_(stop_);
        if (!firstError_.isEmpty()) {
            error_ = firstError_;
            return;
        }
    }
    if (prepare_) {
        try {
            vt::db::Connection c;
            if (c.open(path_)) {
                c.setStopFlag(&stop_);
                waitOnBusyUnlessStopped(c, &stop_);
                prepare_(c);
            }
        } catch (const vt::db::DbError&) {
            // The statements read the file as it is.
        }
        if (stop_)
            return;
    }
    results_ = runQueries(path_, statements_, &error_, &stop_);
}

} // namespace vt::transfer
