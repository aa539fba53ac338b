/*
 * Runs one prepared SQLite statement and turns its columns into Qt values. The constructor
 * prepares the SQL, the binds fill its parameters, next() steps through the rows, and the readers
 * convert a cell of the current row by its stored type. running_ and row_ carry the state between
 * them: a bind during a run resets it, and a reader without a current row throws. The end of a
 * run, a failing step and reset() all go through finishRun(), which drops the bindings, so values
 * must be bound afresh for each run.
 */
#include "platform/db/Statement.h"
#include "platform/db/DbInternal.h"

#include <QStringEncoder>
#include <cmath>

namespace vt::db {

using namespace detail;

namespace {

// Holds the connection's own mutex, so that a failing call and its error text belong together.
class DbLock {
public:
    // A null statement gives a null mutex, on which SQLite's enter and leave do nothing.
    explicit DbLock(sqlite3_stmt* st) : m_(st ? sqlite3_db_mutex(sqlite3_db_handle(st)) : nullptr) { sqlite3_mutex_enter(m_); }
    ~DbLock() { sqlite3_mutex_leave(m_); }
    DbLock(const DbLock&) = delete;
    DbLock& operator=(const DbLock&) = delete;
private:
    sqlite3_mutex* m_;
};

QString columnText(sqlite3_stmt* st, int c)
{
    // The text call comes before sqlite3_column_bytes, because it may convert the cell and the
    // length must be that of the UTF-8 form. A NULL cell yields a null QString, an empty text an
    // empty one.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    if (!p)
        return QString();
    QString s = QString::fromUtf8(p, sqlite3_column_bytes(st, c));
    // The decoder reserves a character per byte, three for each Chinese one: a reader that holds
    // many long texts at once (the merge, the contents text) would hold three times their size.
    if (s.capacity() - s.size() > 64)
        s.squeeze();
    return s;
}

} // namespace

Statement::Statement(Connection& conn, const QString& sql, Dialect dialect)
{
    std::lock_guard lock(conn.mutex_);
    if (!conn.isOpen())
        throw notOpen();
    sql_ = dialect == Dialect::Jet ? conn.translate(sql) : sql;
    st_ = prepareOne(conn.handle(), sql_.toUtf8(), SQLITE_PREPARE_PERSISTENT);
    // One buffer per parameter; bindKeptText() hands SQLite pointers into them.
    texts_.resize(size_t(sqlite3_bind_parameter_count(st_)));
    const int n = sqlite3_column_count(st_);
    for (int c = 0; c < n; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st_, c));
        names_ << name;
        // The first of several equal names wins. Columns "Id", "ID", "Id" give exact_ Id=0 and
        // ID=1, and lower_ id=0.
        if (!exact_.contains(name))
            exact_.insert(name, c);
        const QString low = name.toLower();
        if (!lower_.contains(low))
            lower_.insert(low, c);
    }
}

Statement::~Statement() { release(); }

Statement::Statement(Statement&& other) noexcept { *this = std::move(other); }

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // The old statement may still point into texts_ through its static text binds, so it is
        // finalized before the buffers are replaced.
        release();
        st_ = std::exchange(other.st_, nullptr);
        sql_ = std::move(other.sql_);
        names_ = std::move(other.names_);
        texts_ = std::move(other.texts_);
        exact_ = std::move(other.exact_);
        lower_ = std::move(other.lower_);
        params_ = std::move(other.params_);
        running_ = std::exchange(other.running_, false);
        row_ = std::exchange(other.row_, false);
        totalBefore_ = other.totalBefore_;
        changed_ = other.changed_;
        lastId_ = other.lastId_;
    }
    return *this;
}

void Statement::release()
{
    if (st_)
        sqlite3_finalize(st_);
    st_ = nullptr;
    running_ = row_ = false;
}

int Statement::parameterCount() const { return st_ ? sqlite3_bind_parameter_count(st_) : 0; }

int Statement::parameterIndex(const QString& name) const
{
    if (!st_)
        return 0;
    QString n = name;
    // A bare name gets SQLite's colon: "id" is looked up as ":id", while "@id" stays as it is. The
    // result is 0 when there is no such parameter.
    if (!n.startsWith(u':') && !n.startsWith(u'@') && !n.startsWith(u'$') && !n.startsWith(u'?'))
        n.prepend(u':');
    return sqlite3_bind_parameter_index(st_, n.toUtf8().constData());
}

int Statement::needParameter(const QString& name) const
{
    if (!st_)
        throw DbError(QStringLiteral("数据库语句尚未准备。"), QStringLiteral("statement not prepared"));
    // The cache is keyed by the name as the caller spells it, so "id" and ":id" are two entries
    // with one index. Failed lookups are not kept.
    auto it = params_.constFind(name);
    if (it != params_.constEnd())
        return it.value();
    const int i = parameterIndex(name);
    if (i <= 0)
        throw DbError(QStringLiteral("数据库语句没有参数“%1”。").arg(name), sql_);
    params_.insert(name, i);
    return i;
}

// A bind while rows are being read starts a new run.
void Statement::beforeBind()
{
    if (!st_)
        throw DbError(QStringLiteral("数据库语句尚未准备。"), QStringLiteral("statement not prepared"));
    // The reset clears all bindings, not just the one about to be set: rebinding one of three
    // parameters while rows are being read leaves the other two NULL until they are bound again.
    if (running_)
        reset();
}

// A bind holds SQLite's own lock and its failure is told by its result code alone, so no
// second lock is taken per value.
#define VT_BIND(call)                                                                       \
    do {                                                                                    \
        beforeBind();                                                                       \
        if (const int rc = (call); rc != SQLITE_OK)                                         \
            throw resultError(rc, QString::fromUtf8(sqlite3_errstr(rc)),                    \
                              QStringLiteral("parameter %1").arg(index));                   \
    } while (0)

// Texts up to this many characters are encoded into the parameter's own buffer.
constexpr qsizetype kKeptTextChars = 4096;

int Statement::bindKeptText(int index, QStringView text)
{
    // Long texts take the other path so that one large value does not stay allocated for the
    // statement's lifetime. An index outside 1..texts_.size() must not reach the buffer access
    // below.
    if (index < 1 || size_t(index) > texts_.size() || text.size() > kKeptTextChars)
        return bindText(st_, index, text);
    QByteArray& buf = texts_[size_t(index - 1)];
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // The encoder's worst-case size, so appendToBuffer cannot run past the end. The buffer grows
    // but never shrinks, and repeated runs with short texts need no new allocation.
    const qsizetype room = utf8.requiredSpace(text.size()) + 1;
    if (buf.size() < room)
        buf.resize(qMax(room, qsizetype(64)));
    char* begin = buf.data();
    char* end = utf8.appendToBuffer(begin, text);
    // The buffer stays untouched until this parameter is bound again, which is after the run
    // that reads it has been reset.
    return sqlite3_bind_text64(st_, index, begin, sqlite3_uint64(end - begin), SQLITE_STATIC, SQLITE_UTF8);
}

Statement& Statement::bind(int index, const QString& value)
{
    VT_BIND(bindKeptText(index, value));
    return *this;
}

Statement& Statement::bind(int index, const char* utf8)
{
    // A null pointer becomes SQL NULL, whereas a null QString is bound as empty text.
    if (!utf8)
        return bind(index, nullptr);
    return bind(index, QString::fromUtf8(utf8));
}

Statement& Statement::bind(int index, double value)
{
    // SQLite turns a NaN into NULL here.
    VT_BIND(sqlite3_bind_double(st_, index, value));
    return *this;
}

Statement& Statement::bind(int index, bool value)
{
    VT_BIND(sqlite3_bind_int(st_, index, value ? 1 : 0));
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    VT_BIND(sqlite3_bind_null(st_, index));
    return *this;
}

Statement& Statement::bind(int index, const QDateTime& value)
{
    // An invalid date is stored as NULL; a valid one as the double that asDateTime() turns back
    // with fromOleDate().
    if (!value.isValid())
        return bind(index, nullptr);
    VT_BIND(sqlite3_bind_double(st_, index, toOleDate(value)));
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& blob)
{
    // An empty array is bound as a blob of no bytes and not as NULL. Otherwise SQLite takes its
    // own copy, so the caller's array may go away after the call.
    VT_BIND(blob.isEmpty() ? sqlite3_bind_zeroblob(st_, index, 0)
                           : sqlite3_bind_blob64(st_, index, blob.constData(), sqlite3_uint64(blob.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindInteger(int index, qint64 value)
{
    VT_BIND(sqlite3_bind_int64(st_, index, value));
    return *this;
}

Statement& Statement::bind(int index, const QVariant& value)
{
    beforeBind();
    DbLock lock(st_);
    // Parameters count from 1, unlike columns, which count from 0.
    if (index < 1 || index > sqlite3_bind_parameter_count(st_))
        throw DbError(QStringLiteral("数据库语句没有第 %1 个参数。").arg(index), QStringLiteral("column index out of range"),
                      SQLITE_RANGE);
    bindValue(st_, index, value);
    return *this;
}

#undef VT_BIND

bool Statement::next()
{
    if (!st_)
        throw DbError(QStringLiteral("数据库语句尚未准备。"), QStringLiteral("statement not prepared"));
    sqlite3* db = sqlite3_db_handle(st_);
    DbLock lock(st_);
    // First step of a run. A call after next() has returned false lands here again and runs the
    // statement once more, with its bindings gone.
    if (!running_) {
        totalBefore_ = sqlite3_total_changes64(db);
        running_ = true;
    }
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) {
        row_ = true;
        return true;
    }
    row_ = false;
    if (rc == SQLITE_DONE) {
        // The difference of the running totals also counts rows changed by triggers, and is 0 for
        // a plain select: a total of 120 before and 123 after gives 3.
        changed_ = int(sqlite3_total_changes64(db) - totalBefore_);
        // This is the connection's last inserted row id, so after an update or select it still
        // tells of an earlier insert.
        lastId_ = sqlite3_last_insert_rowid(db);
        finishRun();
        return false;
    }
    // The error is copied while the lock is held and before the reset, since further calls on the
    // connection can replace it. changed_ and lastId_ keep the values of the last completed run.
    const DbError e = sqliteError(db);
    finishRun();
    throw e;
}

int Statement::exec()
{
    // Rows are read and dropped. If next() has already delivered some, this finishes that run and
    // does not start a new one.
    while (next()) {
    }
    return changed_;
}

void Statement::reset()
{
    if (!st_)
        return;
    DbLock lock(st_);
    finishRun();
}

void Statement::finishRun()
{
    // The return code is ignored because sqlite3_reset only repeats the failure of the last step,
    // which next() has already captured. Clearing the bindings also ends SQLite's use of the
    // buffers in texts_.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    running_ = row_ = false;
}

int Statement::columnCount() const { return int(names_.size()); }

QString Statement::columnName(int column) const { return names_.value(column); }

int Statement::columnIndex(const QString& name) const
{
    // Exact spelling goes first so that names differing only in case stay reachable: with "Id" and
    // "ID", asking for "ID" gives 1, while "id" falls through to lower_ and gives 0. An unknown
    // name gives -1.
    auto it = exact_.constFind(name);
    if (it != exact_.constEnd())
        return it.value();
    return lower_.value(name.toLower(), -1);
}

int Statement::needColumn(const QString& name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw DbError(QStringLiteral("找不到字段“%1”。").arg(name), QStringLiteral("Field not found"));
    return c;
}

// Gate for the cell readers: it checks row and column, then returns the stored type. They ask for
// it before fetching a value, since a fetch may convert the cell and make the type unreliable.
int Statement::readable(int column) const
{
    if (!row_)
        throw DbError(QStringLiteral("没有当前记录。"), QStringLiteral("no current row"));
    if (column < 0 || column >= int(names_.size()))
        throw DbError(QStringLiteral("找不到第 %1 个字段。").arg(column), QStringLiteral("column out of range"));
    return sqlite3_column_type(st_, column);
}

bool Statement::isNull(int column) const { return readable(column) == SQLITE_NULL; }

QVariant Statement::value(int column) const
{
    switch (readable(column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st_, column));
    case SQLITE_TEXT:
        return QVariant(columnText(st_, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, column)),
                                   sqlite3_column_bytes(st_, column)));
    default:
        return {};
    }
}

// The view points into SQLite's memory without a copy. It ends with the next step, reset or bind
// during the run, and a converting read of the same cell may end it too. Numbers and NULL give an
// empty view.
QByteArrayView Statement::bytes(int column) const
{
    switch (readable(column)) {
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        return QByteArrayView(p, p ? sqlite3_column_bytes(st_, column) : 0);
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, column));
        return QByteArrayView(p, p ? sqlite3_column_bytes(st_, column) : 0);
    }
    default:
        return {};
    }
}

QString Statement::asString(int column) const
{
    switch (readable(column)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(st_, column));
    case SQLITE_FLOAT:
        // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 reads as
        // "0.3". Large values turn to exponent form, such as "1e+15".
        return QString::number(sqlite3_column_double(st_, column), 'g', 15);
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return columnText(st_, column);
    default:
        return {};
    }
}

qint64 Statement::asInteger(int column) const
{
    switch (readable(column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(st_, column);
    case SQLITE_FLOAT:
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        return qint64(std::nearbyint(sqlite3_column_double(st_, column)));
    case SQLITE_TEXT: {
        const QString t = columnText(st_, column).trimmed();
        bool ok = false;
        // Whole numbers are parsed as integers first, because a detour through double would lose
        // digits beyond 2^53. " 2.5 " fails here and gives 2 by way of the double; text that is no
        // number gives 0.
        const qint64 v = t.toLongLong(&ok);
        if (ok)
            return v;
        const double d = t.toDouble(&ok);
        return ok ? qint64(std::nearbyint(d)) : 0;
    }
    default:
        return 0;
    }
}

double Statement::asFloat(int column) const
{
    switch (readable(column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(st_, column);
    case SQLITE_TEXT:
        // Text that is not a number yields 0, as do NULL and blobs.
        return columnText(st_, column).trimmed().toDouble();
    default:
        return 0;
    }
}

bool Statement::asBoolean(int column) const
{
    switch (readable(column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(st_, column) != 0;
    case SQLITE_FLOAT:
        // No rounding takes place, so 0.4 is true here although asInteger() gives 0 for it.
        return sqlite3_column_double(st_, column) != 0;
    case SQLITE_TEXT:
        return textToBoolean(columnText(st_, column));
    default:
        return false;
    }
}

QDateTime Statement::asDateTime(int column) const
{
    switch (readable(column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return fromOleDate(sqlite3_column_double(st_, column));
    case SQLITE_TEXT: {
        const QString t = columnText(st_, column);
        bool ok = false;
        // Text that reads as a number is treated like a numeric cell; only other text goes to
        // parseDateText(), untrimmed. NULL and blobs give an invalid date.
        const double d = t.trimmed().toDouble(&ok);
        return ok ? fromOleDate(d) : parseDateText(t);
    }
    default:
        return {};
    }
}

} // namespace vt::db
