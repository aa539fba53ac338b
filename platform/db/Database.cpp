/*
 * Implements the program's SQLite connection for statements written in the Jet dialect. A
 * statement passes through translate(), which may attach other database files on the way, is
 * prepared and bound by the detail helpers, and is stepped under the connection's recursive mutex;
 * failures leave as DbError with a Chinese summary and a technical detail. Dates travel as OLE day
 * numbers, and a set of jet_ functions registered on every opened handle works on them. Separate
 * path-based checks inspect a file or settle its journal, and a process-wide list of open
 * transactions lets a thread roll back what it began after a given mark.
 */
#include "platform/db/Database.h"
#include "platform/db/OwnerOnly.h"
#include "platform/db/DbInternal.h"
#include "platform/db/JetSql.h"
#include "platform/text/Clock.h"
#include <QStringEncoder>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <unistd.h>

namespace vt::db {

using namespace detail;

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kDefaultCacheSize = -2000; // SQLite's own: about 2 MB
// Day 0 of the date numbers kept in the database: 2 is 1900-01-01 and 45000 is 2023-03-15. Every
// conversion here counts from it, so changing it would shift all stored dates.
const QDate kEpoch(1899, 12, 30);

// Division rounding down, where C++ rounds toward zero. One millisecond before the epoch has to
// fall on day -1: -1 / 86400000 gives 0, the remainder is not zero and the signs differ, so the
// result becomes -1.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Reads a big-endian number of the SQLite file header. The bytes are widened to quint32 before
// shifting, so a high top byte does not run into the sign of an int.
quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }

// --- SQL functions -----------------------------------------------------------------------------

bool valueToMs(sqlite3_value* v, qint64* ms)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        *ms = oleToMs(sqlite3_value_double(v));
        return true;
    case SQLITE_TEXT: {
        const QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                            sqlite3_value_bytes(v)).trimmed();
        bool ok = false;
        // A text that reads as a number is taken as a day number before any date form is tried:
        // "1.5" is noon on 1899-12-31.
        const double d = t.toDouble(&ok);
        if (ok) {
            *ms = oleToMs(d);
            return true;
        }
        static const char* forms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd H:mm:ss",
                                      "yyyy-M-d H:mm:ss", "yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d H:mm:ss", "yyyy/M/d"};
        // The first form that fits wins. Forms without a time give midnight, so "2024-3-5" is the
        // start of that day.
        for (const char* f : forms) {
            const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
            if (dt.isValid()) {
                *ms = oleToMs(toOleDate(dt));
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    // A statement calls this once per row: the local time of a millisecond already converted is
    // taken again instead of reading the time zone for every row.
    thread_local qint64 lastMs = -1;
    thread_local double lastValue = 0;
    const qint64 ms = vt::text::Clock::msecsSinceEpoch();
    if (ms != lastMs) {
        // Stored before lastMs so the pair belongs together; being thread_local, it needs no lock
        // when connections run on several threads.
        lastValue = toOleDate(QDateTime::fromMSecsSinceEpoch(ms));
        lastMs = ms;
    }
    sqlite3_result_double(ctx, lastValue);
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    // A whole number: the date without a time of day, so it compares equal to a date stored
    // without one.
    sqlite3_result_double(ctx, double(kEpoch.daysTo(vt::text::Clock::today())));
}

// Jet DateDiff: the number of unit boundaries between a and b.
void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    qint64 a = 0, b = 0;
    // Settled before the unit is looked at, so a missing or unreadable date gives NULL even with
    // an unknown unit.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || !valueToMs(argv[1], &a) || !valueToMs(argv[2], &b)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString unit = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                           sqlite3_value_bytes(argv[0])).trimmed().toLower();
    // Rounds down on each side separately; dividing the difference b - a would count full units
    // instead of boundaries, and plain division would go wrong around the epoch.
    auto per = [&](qint64 size) { return floorDiv(b, size) - floorDiv(a, size); };
    const qint64 da = floorDiv(a, kDayMs), db = floorDiv(b, kDayMs);
    qint64 r = 0;
    if (unit == QLatin1String("s")) {
        r = per(1000);
    } else if (unit == QLatin1String("n")) {
        r = per(60000);
    } else if (unit == QLatin1String("h")) {
        r = per(3600000);
    } else if (unit == QLatin1String("d") || unit == QLatin1String("y")) {
        r = db - da;
    } else if (unit == QLatin1String("w")) {
        // Unlike "ww", this counts full spans of seven days whatever the weekday: 12 days apart
        // gives 1, and 6 days apart gives 0.
        r = (db - da) / 7;
    } else if (unit == QLatin1String("ww")) {
        // 1899-12-30 was a Saturday; weeks start on Sunday.
        r = floorDiv(db + 6, 7) - floorDiv(da + 6, 7);
    } else if (unit == QLatin1String("m") || unit == QLatin1String("q") || unit == QLatin1String("yyyy")) {
        // Months, quarters and years have no fixed length, so they are numbered from the calendar.
        // For quarters, December 2023 is 2023*4+3 = 8095 and January 2024 is 2024*4+0 = 8096, a
        // difference of 1.
        const QDate x = kEpoch.addDays(da), y = kEpoch.addDays(db);
        if (unit == QLatin1String("yyyy"))
            r = y.year() - x.year();
        else if (unit == QLatin1String("m"))
            r = (y.year() * 12 + y.month()) - (x.year() * 12 + x.month());
        else
            r = (y.year() * 4 + (y.month() - 1) / 3) - (x.year() * 4 + (x.month() - 1) / 3);
    } else {
        sqlite3_result_error(ctx, "Invalid procedure call (datediff interval)", -1);
        return;
    }
    sqlite3_result_int64(ctx, r);
}

// False when the whole trimmed text is not a number; an empty text is not one either, so fnAdd
// joins it instead of adding 0.
bool textNumber(sqlite3_value* v, double* d)
{
    bool ok = false;
    *d = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)).trimmed().toDouble(&ok);
    return ok;
}

// Jet "+": texts are joined, numbers added; NULL on either side gives NULL.
void fnAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The types are read before any text is fetched, because asking SQLite for the text of a
    // number may convert the value and change what its type reports.
    const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto join = [&] {
        QByteArray s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
        s.append(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; s is gone when the lambda returns.
        sqlite3_result_text(ctx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
    };
    const bool textA = ta == SQLITE_TEXT || ta == SQLITE_BLOB, textB = tb == SQLITE_TEXT || tb == SQLITE_BLOB;
    // Two texts are joined even when both look like numbers: "12" and "3" give "123", while "12"
    // and the number 3 give 15.0 further down.
    if (textA && textB) {
        join();
        return;
    }
    double x = 0, y = 0;
    if (textA || textB) {
        // A number and a text: added when the text reads as a number, else joined.
        if ((textA && !textNumber(argv[0], &x)) || (textB && !textNumber(argv[1], &y))) {
            join();
            return;
        }
        if (!textA)
            x = sqlite3_value_double(argv[0]);
        if (!textB)
            y = sqlite3_value_double(argv[1]);
        sqlite3_result_double(ctx, x + y);
        return;
    }
    // Integers stay integers so that keys and counts keep every digit; only a sum beyond 64 bits
    // falls through to the floating-point addition below.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        const qint64 i = sqlite3_value_int64(argv[0]), j = sqlite3_value_int64(argv[1]);
        qint64 s = 0;
        if (!__builtin_add_overflow(i, j, &s)) {
            sqlite3_result_int64(ctx, s);
            return;
        }
    }
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

// Jet Left(text, n) / Right(text, n): the first or last n characters; NULL stays NULL.
void leftRight(sqlite3_context* ctx, sqlite3_value** argv, bool fromLeft)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) {
        sqlite3_result_error(ctx, "Invalid procedure call (negative length)", -1);
        return;
    }
    // Cut as a QString and not as UTF-8, so a Chinese character of three bytes counts as one and
    // is never split.
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                        sqlite3_value_bytes(argv[0]));
    const QByteArray r = (fromLeft ? s.left(n) : s.right(n)).toUtf8();
    sqlite3_result_text(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}
void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) { leftRight(ctx, argv, true); }
void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv) { leftRight(ctx, argv, false); }

// SQLite keeps functions per connection, so openWith calls this for each handle it opens.
void registerFunctions(sqlite3* db)
{
    // Deterministic functions may be evaluated once for constant arguments. jet_now and jet_date
    // are left out of that because their answer changes with the clock.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "jet_now", 0, SQLITE_UTF8, nullptr, fnNow, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_date", 0, SQLITE_UTF8, nullptr, fnDate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_datediff", 3, det, nullptr, fnDateDiff, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_add", 2, det, nullptr, fnAdd, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_left", 2, det, nullptr, fnLeft, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jet_right", 2, det, nullptr, fnRight, nullptr, nullptr, nullptr);
}

} // namespace

// --- helpers -------------------------------------------------------------------------------------

namespace detail {

// Reads the error SQLite keeps on the handle, so it must run before another call on the same
// handle replaces it. A null handle gives the "not open" error.
DbError sqliteError(sqlite3* db, const QString& context)
{
    if (!db)
        return notOpen();
    return resultError(sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), context);
}

DbError resultError(int rc, QString detail, const QString& context)
{
    // Connections report extended codes, whose low byte is the primary one: 2067 (unique
    // constraint) & 0xff is 19, SQLITE_CONSTRAINT. Without the mask such codes would all end in
    // the default case.
    const int code = rc & 0xff;
    if (!context.isEmpty())
        detail = context + QStringLiteral(": ") + detail;
    QString summary;
    switch (code) {
    case SQLITE_CONSTRAINT: summary = QStringLiteral("数据重复或不完整，未能保存。"); break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: summary = QStringLiteral("数据库正被其他程序使用，请稍后再试。"); break;
    case SQLITE_FULL: summary = QStringLiteral("磁盘空间不足，数据未能保存。"); break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: summary = QStringLiteral("数据库文件不能写入。"); break;
    case SQLITE_CANTOPEN: summary = QStringLiteral("数据库文件无法打开。"); break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: summary = QStringLiteral("数据库文件已损坏。"); break;
    case SQLITE_IOERR: summary = QStringLiteral("读写数据库文件时出错。"); break;
    case SQLITE_TOOBIG: summary = QStringLiteral("数据太长，数据库无法处理。"); break;
    case SQLITE_NOMEM: summary = QStringLiteral("内存不足，数据库操作未完成。"); break;
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT: summary = QStringLiteral("数据库操作被中止。"); break;
    case SQLITE_RANGE: summary = QStringLiteral("数据库语句的参数有误。"); break;
    case SQLITE_ERROR: summary = QStringLiteral("数据库语句有误，无法执行。"); break;
    default: summary = QStringLiteral("数据库操作失败。"); break;
    }
    return DbError(summary, detail, code);
}

// Always throws, so the code after a call to it runs only when the SQLite call before succeeded.
void fail(sqlite3* db, const QString& context)
{
    throw sqliteError(db, context);
}

DbError notOpen()
{
    return DbError(QStringLiteral("数据库未打开。"), QStringLiteral("database not open"));
}

// Gives an invalid QDateTime when no form fits. The text is matched whole after trimming, so
// trailing words make it unreadable.
QDateTime parseDateText(const QString& text)
{
    const QString t = text.trimmed();
    static const char* forms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd H:mm:ss",
                                  "yyyy-M-d H:mm:ss", "yyyy-MM-dd", "yyyy-M-d"};
    for (const char* f : forms) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

// A first letter t or y, in either case, means true; otherwise the text has to be a number other
// than 0. "Yes" and "-1" are true, while "0", "no" and an empty text are false.
bool textToBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QChar h = t.front().toLower();
    if (h == u't' || h == u'y')
        return true;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && d != 0;
}

// Compiles exactly one statement and throws for an empty text or a second statement. The caller
// owns the statement returned and has to finalize it.
sqlite3_stmt* prepareOne(sqlite3* db, const QByteArray& sql, unsigned flags)
{
    const char* begin = sql.constData();
    const char* end = begin + sql.size();
    const char* tail = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, begin, int(sql.size()), flags, &st, &tail) != SQLITE_OK)
        fail(db);
    if (!st)
        throw DbError(QStringLiteral("数据库语句是空的。"), QStringLiteral("empty statement"));
    // SQLite stops at the end of the first statement (or at a zero byte): the rest must hold none.
    const char* p = tail;
    // Compiles what follows without running it. Blanks and comments yield no statement and move p
    // on, so "select 1; -- note" passes, while "select 1; delete from t" is refused. Unreadable
    // text and a call that makes no progress are refused as well, which also keeps the loop from
    // running forever.
    while (p && p < end) {
        sqlite3_stmt* more = nullptr;
        const char* after = nullptr;
        const int rc = sqlite3_prepare_v2(db, p, int(end - p), &more, &after);
        if (more)
            sqlite3_finalize(more);
        if (more || rc != SQLITE_OK || !after || after <= p) {
            // Nothing owns st yet, so it is finalized here before the exception leaves.
            sqlite3_finalize(st);
            throw DbError(QStringLiteral("一次只能执行一条数据库语句。"),
                          QStringLiteral("more than one statement: ") + QString::fromUtf8(p, end - p).left(80));
        }
        p = after;
    }
    return st;
}

void Stmt::prepare(sqlite3* db, const QByteArray& sql)
{
    st = prepareOne(db, sql);
}

// Chooses the storage class by the variant's type, which decides how SQLite compares the value
// later. Dates become OLE day numbers to match what jet_now returns; an invalid date or time
// becomes NULL.
void bindValue(sqlite3_stmt* st, int i, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        sqlite3_bind_null(st, i);
        return;
    case QMetaType::Bool:
        sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        sqlite3_bind_int64(st, i, v.toLongLong());
        return;
    case QMetaType::Double: case QMetaType::Float:
        sqlite3_bind_double(st, i, v.toDouble());
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.isValid())
            sqlite3_bind_double(st, i, toOleDate(dt));
        else
            sqlite3_bind_null(st, i);
        return;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid())
            sqlite3_bind_double(st, i, double(kEpoch.daysTo(d)));
        else
            sqlite3_bind_null(st, i);
        return;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        // A time alone is a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25.
        if (t.isValid())
            sqlite3_bind_double(st, i, t.msecsSinceStartOfDay() / double(kDayMs));
        else
            sqlite3_bind_null(st, i);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // An empty array is bound as a blob of length zero, which SQLite keeps distinct from NULL.
        if (b.isEmpty())
            sqlite3_bind_zeroblob(st, i, 0);
        else
            sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // A variant that has a type but holds no value becomes NULL; types not listed above are
        // stored as their text.
        if (v.isNull()) {
            sqlite3_bind_null(st, i);
            return;
        }
        bindText(st, i, v.toString());
        return;
    }
    }
}

int bindText(sqlite3_stmt* st, int i, QStringView text)
{
    // Encoded straight into memory that SQLite takes over: no second copy of every value.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // The extra byte keeps the size above zero: sqlite3_malloc64 returns null for 0, which would
    // look like running out of memory for an empty text.
    char* buf = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(utf8.requiredSpace(text.size())) + 1));
    if (!buf)
        return SQLITE_NOMEM;
    char* end = utf8.appendToBuffer(buf, text);
    // SQLite calls sqlite3_free on the buffer even when the bind fails, so it must not be freed
    // here.
    return sqlite3_bind_text64(st, i, buf, sqlite3_uint64(end - buf), sqlite3_free, SQLITE_UTF8);
}

// Binds by name, adding ':' when no prefix is given: "id" becomes ":id". Names the statement does
// not use are skipped, which lets a script pass the same list to each of its statements;
// parameters with no entry stay NULL. For a name given twice, the later value counts.
void bindParams(sqlite3_stmt* st, const Params& params)
{
    if (params.isEmpty() || sqlite3_bind_parameter_count(st) == 0)
        return;
    for (const auto& p : params) {
        QString name = p.first;
        if (!name.startsWith(u':') && !name.startsWith(u'@') && !name.startsWith(u'$'))
            name.prepend(u':');
        const int i = sqlite3_bind_parameter_index(st, name.toUtf8().constData());
        if (i > 0)
            bindValue(st, i, p.second);
    }
}

// Converts a day number to milliseconds on an unbroken time line. -1.25 means one day back at
// 06:00: the whole part gives -86400000, the fraction adds 21600000, and the result is -64800000.
// Infinity and NaN give 0.
qint64 oleToMs(double d)
{
    if (!std::isfinite(d))
        return 0;
    // Below zero the whole part counts days back and the fraction is still the time of day.
    const double whole = std::trunc(d);
    const double frac = std::fabs(d - whole);
    return qint64(whole) * kDayMs + std::llround(frac * double(kDayMs));
}

// Inverse of oleToMs. For -64800000 the day is -1 and the rest is 21600000 ms, a fraction of 0.25;
// below zero the fraction is subtracted, giving -1.25 and not -0.75.
double msToOle(qint64 ms)
{
    const qint64 days = floorDiv(ms, kDayMs);
    const qint64 rest = ms - days * kDayMs;
    const double frac = double(rest) / double(kDayMs);
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

} // namespace detail

// Makes an SQL text literal by doubling the quotes inside: O'Neil becomes 'O''Neil'.
QString quoted(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("'"), QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// Counts from the local calendar date and clock time rather than from elapsed seconds, so changes
// of the zone's offset do not move the time of day. An invalid date gives 0, the number of the
// epoch day itself.
double toOleDate(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const QDateTime l = dt.toLocalTime();
    return msToOle(kEpoch.daysTo(l.date()) * kDayMs + l.time().msecsSinceStartOfDay());
}

QDateTime fromOleDate(double d)
{
    if (!std::isfinite(d))
        return {};
    // Goes through whole milliseconds, so a fraction that rounds up to a full day moves to
    // midnight of the next day instead of giving a time out of range.
    const qint64 ms = oleToMs(d);
    const qint64 days = floorDiv(ms, kDayMs);
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms - days * kDayMs)));
}

// --- Connection ------------------------------------------------------------------------------------

Connection::Connection() = default;

Connection::~Connection() { close(); }

// Copies the open database into a file through SQLite's backup interface. The connection's mutex
// is held for the whole copy, so other threads using this connection wait meanwhile.
bool Connection::backupTo(const QString& path, QString* error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!db_)
        return fail(QStringLiteral("database not open"));
    sqlite3* dest = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // Done before SQLite opens the path, so the copy does not come into being with SQLite's
    // default file mode.
    if (!createOwnerOnly(path))
        return fail(QStringLiteral("cannot create %1").arg(path));
    if (sqlite3_open_v2(name.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const QString why = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QStringLiteral("cannot open %1").arg(path);
        // SQLite may hand out a handle even when opening fails; it has to be closed too, after its
        // message was read.
        sqlite3_close(dest);
        return fail(why);
    }
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", db_, "main");
    if (!b) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(dest));
        sqlite3_close(dest);
        return fail(why);
    }
    int rc = SQLITE_OK;
    // A writer holding the file makes the step busy; try again for a while as a busy timeout would.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // -1 copies all pages in one step, so no writer can change the source between parts of the
        // copy. With the 50 ms pauses, 200 busy attempts take about ten seconds.
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(50);
    }
    sqlite3_backup_finish(b);
    QString why;
    // The copied header carries the source's journal mode. Switching to DELETE leaves a single
    // file that needs no log beside it, even when the source runs in WAL mode.
    if (rc != SQLITE_DONE)
        why = QString::fromUtf8(sqlite3_errstr(rc));
    else if (sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        why = QString::fromUtf8(sqlite3_errmsg(dest));
    sqlite3_close(dest);
    if (!why.isEmpty()) {
        // An incomplete copy is removed so that it cannot be mistaken for a usable backup.
        QFile::remove(path);
        return fail(why);
    }
    // Has the system write the copy out to disk before success is reported.
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) {
        f.flush();
        ::fsync(f.handle());
    }
    return true;
}

// Brings a database to a state where the one file holds everything, with no log or journal beside
// it. It works on the path alone, not on this class's open handle, and another connection using
// the file can make the mode change fail.
bool Connection::settleJournal(const QString& path, QString* error)
{
    const QFileInfo log(path + QStringLiteral("-wal")), journal(path + QStringLiteral("-journal"));
    QFile f(path);
    const QByteArray header = f.open(QIODevice::ReadOnly) ? f.read(20) : QByteArray();
    f.close();
    // Header bytes 18 and 19 are the write and read versions; 2 means WAL mode. Such a file is
    // converted even when no log exists at the moment.
    const bool walHeader = header.size() == 20 && (header[18] == 2 || header[19] == 2);
    if (!walHeader && !log.exists() && !journal.exists())
        return true;
    sqlite3* db = nullptr;
    QString why;
    // Opened without SQLITE_OPEN_CREATE, so a log whose database is missing gives an error and no
    // new empty file.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open %1").arg(path);
    } else {
        // The first read takes in the log or rolls back a hot journal; the mode change copies the
        // log into the file and removes it.
        sqlite3_stmt* st = nullptr;
        QString mode;
        for (const char* sql : {"select count(*) from sqlite_master", "PRAGMA journal_mode=DELETE"}) {
            int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            else
                why = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(st);
            if (!why.isEmpty())
                break;
        }
        if (why.isEmpty() && mode != QLatin1String("delete"))
            why = QStringLiteral("journal mode stays %1").arg(mode);
    }
    // Plain sqlite3_close, unlike sqlite3_close_v2, reports a handle that is still in use instead
    // of putting off its end.
    if (sqlite3_close(db) != SQLITE_OK && why.isEmpty())
        why = QStringLiteral("cannot close %1").arg(path);
    // Asks the file system again by path, because log and journal may still hold the answers
    // remembered from the start.
    if (why.isEmpty() && (QFileInfo::exists(log.filePath()) || QFileInfo::exists(journal.filePath())))
        why = QStringLiteral("log or journal left beside %1").arg(path);
    if (why.isEmpty() && ::access(QFile::encodeName(path).constData(), F_OK) == 0) {
        QFile synced(path);
        if (synced.open(QIODevice::ReadWrite))
            ::fsync(synced.handle());
    }
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}

// Runs SQLite's full check, which reads the whole database and so takes longer the larger it is. A
// sound file answers with the single row "ok"; any other rows are returned joined as the error.
bool Connection::integrityOk(QString* error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    QStringList lines;
    try {
        sqlite3_stmt* st = nullptr;
        if (!db_ || sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
            if (error)
                *error = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("database not open");
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // A check that breaks off adds its error as a line, so rows read before that cannot pass
        // for a complete "ok".
        if (rc != SQLITE_DONE)
            lines << QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(st);
    } catch (...) {
        lines << QStringLiteral("integrity check failed");
    }
    if (lines == QStringList{QStringLiteral("ok")})
        return true;
    if (error)
        *error = lines.join(u'\n');
    return false;
}

// Judges a file by its header and size without SQLite, so that a wrong, empty or cut-off file gets
// a plain message. True means nothing speaks against opening it, not that its contents are sound.
bool Connection::checkDatabaseFile(const QString& path, QString* error)
{
    auto bad = [&](const QString& why) {
        if (error)
            *error = why + QStringLiteral(": ") + path;
        return false;
    };
    // Another connection may commit while the file is looked at: the header and the size are
    // taken as one only when the size is the same before and after the header was read. A file
    // that keeps changing is in use and is left to SQLite's own locking on open.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QFileInfo fi(path);
        if (!fi.exists() || !fi.isFile())
            return bad(QStringLiteral("Database file not found"));
        const qint64 size = fi.size();
        // SQLite would accept a file of zero length as a new, empty database, so it is refused
        // here.
        if (size == 0)
            return bad(QStringLiteral("Database file is empty"));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return bad(QStringLiteral("Database file cannot be read"));
        const QByteArray h = f.read(100);
        const qint64 sizeAfter = f.size();
        f.close();
        if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
            return bad(QStringLiteral("Not a database file"));
        const uchar* p = reinterpret_cast<const uchar*>(h.constData());
        // Two big-endian bytes: 0x10 0x00 is 4096. The largest size, 65536, does not fit in them
        // and is stored as 1.
        qint64 pageSize = (p[16] << 8) | p[17];
        if (pageSize == 1)
            pageSize = 65536;
        // A power of two has a single bit set, so size & (size - 1) is 0: 4096 & 4095 is 0, while
        // 5000 & 4999 is not.
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
            return bad(QStringLiteral("Not a database file"));
        const bool wal = p[18] == 2;
        // A hot journal or a log may still complete the file; SQLite sorts that out on open.
        const QFileInfo journal(path + QStringLiteral("-journal")), log(path + QStringLiteral("-wal"));
        if (wal || (journal.exists() && journal.size() > 0) || (log.exists() && log.size() > 0))
            return true;
        // The size moved while the header was read, so the two do not belong together; the next
        // turn reads both afresh.
        if (sizeAfter != size)
            continue;
        if (size % pageSize != 0)
            return bad(QStringLiteral("Database file is truncated"));
        // The header's page count holds only when the change counter at 24 equals the number at
        // 92; otherwise an older writer left it stale. With 12 pages of 4096 bytes the file needs
        // 49152 bytes, so one of 40960 is truncated.
        const quint32 pages = be32(p + 28);
        if (pages > 0 && be32(p + 24) == be32(p + 92) && qint64(pages) * pageSize > size)
            return bad(QStringLiteral("Database file is truncated"));
        return true;
    }
    return true;
}

// Common end of open, openReadOnly and create. db_ and path_ are set only after every check has
// passed, so a failure leaves the connection closed.
bool Connection::openWith(const QString& path, int flags, bool validate, QString* error)
{
    std::lock_guard lock(mutex_);
    // closeHandle and not close: open() has already acquired use_ for the new path, and close()
    // would release it.
    closeHandle();
    sqlite3* db = nullptr;
    // SQLITE_OPEN_URI is also what lets attachAlias hand a file: address to ATTACH. A connection
    // marked oneThread_ goes without SQLite's own locking and so must not be shared between
    // threads.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   flags | SQLITE_OPEN_URI | (oneThread_ ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX),
                                   nullptr);
    auto failed = [&](const QString& msg) {
        if (error)
            *error = msg;
        sqlite3_close_v2(db);
        return false;
    };
    if (rc != SQLITE_OK)
        return failed(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
    sqlite3_extended_result_codes(db, 1);
    // SQLite keeps one busy handler per connection, so busyWaitUnlessStopped later replaces this
    // five-second wait.
    sqlite3_busy_timeout(db, 5000);
    if (validate) {
        // Reading the schema touches page 1 and the schema pages: a damaged file fails here.
        sqlite3_stmt* st = nullptr;
        int r = sqlite3_prepare_v2(db, "select count(*) from sqlite_master", -1, &st, nullptr);
        if (r == SQLITE_OK)
            r = sqlite3_step(st);
        // Copied before the statement is finalized, while the message still belongs to the failed
        // read.
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        if (r != SQLITE_ROW)
            return failed(msg + QStringLiteral(": ") + path);
        QString why;
        // Checked again after the first read, since that read may have rolled back a hot journal
        // and changed the file.
        if (!checkDatabaseFile(path, &why))
            return failed(why);
    }
    // A larger page cache lets the order list sort in memory instead of in temporary files.
    sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    registerFunctions(db);
    db_ = db;
    path_ = path;
    // The hook belongs to the SQLite handle and ended with the old one, so a hook set earlier,
    // even while closed, is installed on the new handle.
    if (changeHook_)
        setChangeHook(changeHook_);
    return true;
}

bool Connection::open(const QString& path, QString* error)
{
    close();
    QString why;
    if (!checkDatabaseFile(path, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // Acquired before the database is opened, so the mark covers the whole time the handle exists;
    // it is released again when opening fails.
    if (markUse_)
        use_.acquire(path);
    if (!openWith(path, SQLITE_OPEN_READWRITE, true, error)) {
        use_.release();
        return false;
    }
    return true;
}

bool Connection::openReadOnly(const QString& path, QString* error)
{
    close();
    QString why;
    if (!checkDatabaseFile(path, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return openWith(path, SQLITE_OPEN_READONLY, true, error);
}

bool Connection::create(const QString& path, QString* error)
{
    // A new file is owner-only from its first byte; an existing one keeps its mode.
    if (!path.startsWith(QLatin1Char(':')) && !path.startsWith(QLatin1String("file:")) && !QFile::exists(path))
        createOwnerOnly(path);
    // Validation is off because a database just created is still empty, which checkDatabaseFile
    // refuses.
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false, error);
}

namespace {

// Every transaction begun with begin() and not yet ended: its connection, the thread that began
// it and its number in the order transactions were begun.
struct OpenTransaction {
    Connection* connection;
    std::thread::id thread;
    quint64 number;
};

// Guards openTransactions(). It is not recursive, so no Connection method that ends in
// forgetTransaction may be called while it is held.
std::mutex& openLock()
{
    static std::mutex m;
    return m;
}

std::vector<OpenTransaction>& openTransactions()
{
    static std::vector<OpenTransaction> v;
    return v;
}

std::atomic<quint64> g_lastBegun{0};

// Removes the entry by connection, whichever thread began it; nothing happens when there is none.
// Closing comes through here too, so the list does not keep a pointer to a destroyed connection.
void forgetTransaction(const Connection* c)
{
    std::lock_guard g(openLock());
    auto& v = openTransactions();
    v.erase(std::remove_if(v.begin(), v.end(), [c](const OpenTransaction& t) { return t.connection == c; }), v.end());
}

} // namespace

void Connection::close()
{
    std::lock_guard lock(mutex_);
    closeHandle();
    use_.release();
}

// Drops the handle and everything that held only for it, but leaves use_ alone. Cached
// translations may name attached databases, so the cache has to go together with the aliases.
void Connection::closeHandle()
{
    std::lock_guard lock(mutex_);
    forgetTransaction(this);
    clearCache();
    aliases_.clear();
    attached_.clear();
    if (db_) {
        // With sqlite3_close_v2 a statement not yet finalized does not make closing fail; SQLite
        // frees the handle once the last one ends.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    path_.clear();
}

bool Connection::isOpen() const { return db_ != nullptr; }

QString Connection::path() const { return path_; }

void Connection::clearCache() { cache_.clear(); }

int Connection::exec(const QString& jetSql, const Params& params)
{
    // Held across both calls so that no other thread can detach a database between translating the
    // statement and running it. The mutex is recursive, which lets the inner methods lock it
    // again.
    std::lock_guard lock(mutex_);
    return execNative(translate(jetSql), params);
}

int Connection::execNative(const QString& sql, const Params& params)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        throw notOpen();
    Stmt s;
    s.st = prepareOne(db_, sql.toUtf8());
    bindParams(s.st, params);
    // The difference of the running totals includes rows changed by triggers, and it is 0 for
    // statements that change no rows.
    const qint64 before = sqlite3_total_changes64(db_);
    int rc;
    // Rows are read and dropped: a statement that returns rows is complete only at SQLITE_DONE.
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(db_);
    return int(sqlite3_total_changes64(db_) - before);
}

int Connection::execScript(const QString& jetSql, const Params& params)
{
    std::lock_guard lock(mutex_);
    return execNativeScript(translate(jetSql), params);
}

// Runs several statements in turn and returns the rows changed by all of them. When one fails,
// those before it stay in effect unless the caller began a transaction.
int Connection::execNativeScript(const QString& sql, const Params& params)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        throw notOpen();
    const QByteArray utf = sql.toUtf8();
    // SQLite ends a statement at a zero byte: refuse such a script before any of it runs.
    if (utf.contains('\0'))
        throw DbError(QStringLiteral("数据库语句中有空字符，无法执行。"), QStringLiteral("statement text holds a zero character"));
    const char* tail = utf.constData();
    const char* end = tail + utf.size();
    const qint64 before = sqlite3_total_changes64(db_);
    // Each statement is compiled only after the one before has run, so a script may create a table
    // and then fill it.
    while (tail < end) {
        Stmt s;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db_, tail, int(end - tail), &s.st, &next) != SQLITE_OK)
            fail(db_);
        if (!next || next <= tail)
            throw DbError(QStringLiteral("数据库语句有误，无法执行。"),
                          QStringLiteral("unreadable statement text: ") + QString::fromUtf8(tail, end - tail).left(80));
        tail = next;
        if (!s.st)
            continue;   // blanks, comments or a lone ';'
        bindParams(s.st, params);
        int rc;
        while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail(db_);
    }
    return int(sqlite3_total_changes64(db_) - before);
}

// Gives the first column of the first row. No row and a NULL value both give an invalid QVariant,
// and a date comes back as its day number, to be read with fromOleDate.
QVariant Connection::scalar(const QString& jetSql, const Params& params)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        throw notOpen();
    Stmt s;
    s.prepare(db_, translate(jetSql).toUtf8());
    bindParams(s.st, params);
    const int rc = sqlite3_step(s.st);
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        fail(db_);
    switch (sqlite3_column_type(s.st, 0)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(s.st, 0)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(s.st, 0));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)),
                                          sqlite3_column_bytes(s.st, 0)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(s.st, 0)),
                                   sqlite3_column_bytes(s.st, 0)));
    default:
        return {};
    }
}

void Connection::begin()
{
    // IMMEDIATE takes the write lock now, so a busy database shows here and not halfway through
    // the work. If it throws, nothing is entered in the list.
    execNative(QStringLiteral("BEGIN IMMEDIATE"));
    std::lock_guard g(openLock());
    openTransactions().push_back({this, std::this_thread::get_id(), ++g_lastBegun});
}

void Connection::commit()
{
    execNative(QStringLiteral("COMMIT"));
    // Reached only when COMMIT succeeded. After a failed one the entry stays, so
    // rollBackTransactionsSince still finds the transaction.
    forgetTransaction(this);
}

void Connection::rollback()
{
    // SQLite ends a transaction by itself after some errors; a ROLLBACK would then fail, so only
    // the list entry is dropped.
    if (inTransaction())
        execNative(QStringLiteral("ROLLBACK"));
    forgetTransaction(this);
}

// Taken before a piece of work and later passed to rollBackTransactionsSince: with mark 7,
// transactions 8 and 9 are rolled back and 7 is left alone.
quint64 Connection::transactionMark()
{
    return g_lastBegun.load();
}

int Connection::rollBackTransactionsSince(quint64 mark)
{
    std::vector<Connection*> begun;
    {
        // The connections are only collected under the lock. Rolling back here would lock it again
        // in forgetTransaction and hang.
        std::lock_guard g(openLock());
        for (const OpenTransaction& t : openTransactions())
            if (t.number > mark && t.thread == std::this_thread::get_id())
                begun.push_back(t.connection);
    }
    int ended = 0;
    for (Connection* c : begun) {
        try {
            // Asked before the rollback, which clears the state; a transaction SQLite had already
            // ended is forgotten but not counted.
            const bool open = c->inTransaction();
            c->rollback();
            ended += open ? 1 : 0;
        } catch (const DbError&) {
            // A connection that cannot roll back is closed: closing ends its transaction.
            c->close();
            ++ended;
        }
    }
    return ended;
}

// Reads SQLite's own state, so it also sees a transaction started by a BEGIN passed to exec, which
// the list above does not know.
bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

QString Connection::translate(const QString& jetSql)
{
    std::lock_guard lock(mutex_);
    auto it = cache_.constFind(jetSql);
    if (it != cache_.constEnd())
        return it.value();
    // Translating can have a side effect: for a path inside the statement, attachAlias attaches
    // that file and supplies the schema name.
    const QString sql = jet::translate(jetSql, [this](const QString& p) { return attachAlias(p); });
    // Statements with values written into them differ each time and would let the cache grow
    // without end, so it is emptied at 512 entries.
    if (cache_.size() >= 512)
        cache_.clear();
    cache_.insert(jetSql, sql);
    return sql;
}

QString Connection::attachAlias(const QString& path)
{
    if (!db_)
        throw notOpen();
    const QFileInfo fi(path);
    // The canonical path resolves links and "..", so one file reached by two spellings gets one
    // alias.
    const QString key = fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
    if (key == QFileInfo(path_).canonicalFilePath())
        return QStringLiteral("main");
    auto it = aliases_.constFind(key);
    if (it != aliases_.constEnd())
        return it.value();
    QString why;
    if (!checkDatabaseFile(key, &why))
        throw DbError(QStringLiteral("外部数据库文件不可用：") + path, why);
    // SQLite cannot attach inside a transaction. A statement naming another file therefore has to
    // be translated once before begin(); afterwards its alias is found above.
    if (inTransaction())
        throw DbError(QStringLiteral("事务进行中，不能打开外部数据库：") + path,
                      QStringLiteral("Cannot attach a database inside a transaction"));
    // Aliases are dropped only all together, so size + 1 is always unused: ext1, then ext2.
    const QString alias = QStringLiteral("ext%1").arg(aliases_.size() + 1);
    // mode=rw: a missing file is an error, never a new empty database.
    const QString uri = QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(key, "/"))
        + QStringLiteral("?mode=rw");
    execNative(QStringLiteral("ATTACH DATABASE :uri AS ") + alias, {{QStringLiteral(":uri"), uri}});
    aliases_.insert(key, alias);
    attached_ << key;
    return alias;
}

void Connection::detachAll()
{
    std::lock_guard lock(mutex_);
    // Cached translations may contain the aliases detached below and would fail, or reach another
    // file once the numbers are given out again.
    clearCache();
    for (const QString& alias : aliases_)
        if (db_)
            sqlite3_exec(db_, ("DETACH DATABASE " + alias.toUtf8()).constData(), nullptr, nullptr, nullptr);
    aliases_.clear();
    attached_.clear();
}

bool Connection::tableExists(const QString& table)
{
    // "ext1.orders" is looked up in schema ext1 and a plain name in main. The schema cannot be a
    // bound parameter, so it is quoted into the text.
    const int dot = table.indexOf(u'.');
    const QString schema = dot > 0 ? table.left(dot) : QStringLiteral("main");
    const QString name = dot > 0 ? table.mid(dot + 1) : table;
    const QVariant n = scalar(QStringLiteral("select count(*) from ") + jet::quoteIdentifier(schema)
                                  + QStringLiteral(".sqlite_master where type in ('table','view') and name=:n collate nocase"),
                              {{QStringLiteral(":n"), name}});
    return n.toLongLong() > 0;
}

QStringList Connection::columns(const QString& table)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        throw notOpen();
    const int dot = table.indexOf(u'.');
    const QString schema = dot > 0 ? table.left(dot) : QStringLiteral("main");
    const QString name = dot > 0 ? table.mid(dot + 1) : table;
    Stmt s;
    s.prepare(db_, "select name from pragma_table_info(?1, ?2)");
    bindValue(s.st, 1, name);
    bindValue(s.st, 2, schema);
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)), sqlite3_column_bytes(s.st, 0));
    if (rc != SQLITE_DONE)
        fail(db_);
    return out;
}

// Puts the main database back to SQLite's default cache for as long as the object lives, in place
// of the 64 MiB set by openWith.
DefaultPageCache::DefaultPageCache(Connection& c) : c_(c)
{
    std::lock_guard lock(c_.mutex_);
    sqlite3* db = c_.handle();
    if (!db)
        return;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA main.cache_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        size_ = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (size_ != 0 && size_ != kDefaultCacheSize)
        changed_ = sqlite3_exec(db, "PRAGMA main.cache_size=-2000", nullptr, nullptr, nullptr) == SQLITE_OK;
}

DefaultPageCache::~DefaultPageCache()
{
    std::lock_guard lock(c_.mutex_);
    if (changed_ && c_.handle())
        sqlite3_exec(c_.handle(), QByteArray("PRAGMA main.cache_size=" + QByteArray::number(size_)).constData(), nullptr,
                     nullptr, nullptr);
}

qint64 Connection::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

qint64 Connection::totalChanges() const { return db_ ? sqlite3_total_changes64(db_) : 0; }

// Makes running statements end with an interrupt error once the flag is set; null takes the check
// away. SQLite keeps the pointer, so the flag has to outlive the handler or the connection.
void Connection::setStopFlag(const std::atomic<bool>* stop)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        return;
    if (!stop) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return;
    }
    auto check = [](void* flag) -> int { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; };
    // The check runs about every 1000 steps of SQLite's virtual machine, on the thread running the
    // statement; a result other than 0 ends it.
    sqlite3_progress_handler(db_, 1000, check, const_cast<std::atomic<bool>*>(stop));
}

// The hook runs inside the statement for each row inserted, updated or deleted, so it must not use
// this connection itself. An empty function removes it.
void Connection::setChangeHook(std::function<void()> changing)
{
    std::lock_guard lock(mutex_);
    changeHook_ = std::move(changing);
    if (!db_)
        return;
    if (!changeHook_) {
        sqlite3_update_hook(db_, nullptr, nullptr);
        return;
    }
    auto call = [](void* self, int, const char*, const char*, sqlite3_int64) {
        static_cast<Connection*>(self)->changeHook_();
    };
    sqlite3_update_hook(db_, call, this);
}

// State shared with the watching thread. It lives on the heap, so its address stays the same for
// the thread.
struct InterruptOnStop::Watch {
    std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;
    std::thread thread;
};

// Starts a thread that looks at the flag every 20 ms. It keeps the raw handle, so the connection
// must stay open, and the flag alive, until this object is destroyed.
InterruptOnStop::InterruptOnStop(Connection& c, const std::atomic<bool>* stop)
{
    sqlite3* db = c.handle();
    if (!db || !stop)
        return;
    watch_ = std::make_unique<Watch>();
    Watch* w = watch_.get();
    w->thread = std::thread([w, db, stop] {
        std::unique_lock lock(w->mutex);
        while (!w->wake.wait_for(lock, std::chrono::milliseconds(20), [w] { return w->ended; })) {
            // SQLite forgets an interruption once no statement runs: repeated while stopped, it
            // also ends the statements begun after it.
            if (stop->load())
                sqlite3_interrupt(db);
        }
    });
}

InterruptOnStop::~InterruptOnStop()
{
    if (!watch_)
        return;
    {
        // Set under the mutex so the thread cannot miss it between testing ended and going to
        // sleep.
        std::lock_guard lock(watch_->mutex);
        watch_->ended = true;
    }
    watch_->wake.notify_all();
    // After the join the thread no longer touches the handle, so the connection may be closed from
    // here on.
    watch_->thread.join();
}

} // namespace vt::db
