#pragma once
// SQLite connection speaking the Jet SQL dialect the order store's statements are written in.
#include <QString>
#include <QVariant>
#include <QList>
#include <QPair>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include "platform/db/FileUse.h"

struct sqlite3;

namespace vt::db {

// Raised by every failing database call. summary() is a short Chinese text naming what failed,
// detail() the database's own text (empty when there is none), code() SQLite's primary result code
// (0 when SQLite did not report the failure). message() is what a message box shows: the summary,
// then the detail on a line of its own; what() is the same text in UTF-8.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& summary, const QString& detail = {}, int code = 0)
        : std::runtime_error(compose(summary, detail).toStdString()), summary_(summary), detail_(detail), code_(code) {}
    QString summary() const { return summary_; }
    QString detail() const { return detail_; }
    int code() const { return code_; }
    QString message() const { return compose(summary_, detail_); }
private:
    static QString compose(const QString& summary, const QString& detail)
    {
        return detail.isEmpty() ? summary : summary + u'\n' + detail;
    }
    QString summary_, detail_;
    int code_;
};

// Named parameters: {":name", value} (the leading ':' may be left out).
using Params = QList<QPair<QString, QVariant>>;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing database file. Fails (returns false, error text in *error) when the file
    // is missing, empty, truncated or not a database; never creates or changes the file then.
    bool open(const QString& path, QString* error = nullptr);
    // Opens an existing database file for reading only, as open() checks it; no statement of this
    // connection can change the file, and the file is not marked as in use.
    bool openReadOnly(const QString& path, QString* error = nullptr);
    // Creates (or opens) the file, for building new databases.
    bool create(const QString& path, QString* error = nullptr);
    void close();
    bool isOpen() const;
    // Whether open() marks the file as in use (see FileUse); off only for the code that
    // replaces the file itself.
    void setMarkUse(bool on) { markUse_ = on; }
    // Whether the handle open() makes is used by one thread at a time only, which then leaves
    // out SQLite's own lock on each call (two per value read: a list's 100,000 rows of 76
    // columns take some 14 million); for a reader a worker opens, uses and closes alone.
    void setOneThread(bool on) { oneThread_ = on; }
    QString path() const;

    // Runs one statement written in Jet dialect; returns the rows changed. Text holding a second
    // statement (anything but blanks, ';' or comments after the first) fails before anything
    // runs. Throws DbError.
    int exec(const QString& jetSql, const Params& params = {});
    // Runs one statement of plain SQLite SQL, untranslated, as exec() does. Throws DbError.
    int execNative(const QString& sql, const Params& params = {});
    // Runs a script: every statement of the text in turn, each bound with the parameters it names;
    // stops at the first failure (statements before it stay done). Returns the rows changed.
    int execScript(const QString& jetSql, const Params& params = {});
    int execNativeScript(const QString& sql, const Params& params = {});
    // First column of the first row of one statement, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& jetSql, const Params& params = {});

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;
    // The number of the newest transaction begun with begin() in the process.
    static quint64 transactionMark();
    // Rolls back every transaction the calling thread began after `mark` and has not ended
    // (after an error that left a handler half-way); returns how many were open.
    static int rollBackTransactionsSince(quint64 mark);

    // Jet dialect -> SQLite: attaches databases named by "in '<path>'" on this connection as needed
    // (never inside a transaction: a first use there raises DbError). What is rewritten:
    //   true/false -> 1/0, and "x=true" / "x<>true" -> "x IN (1,-1)" / "x NOT IN (1,-1)" (Jet's -1);
    //   Now() -> jet_now(), Date() -> jet_date(), DateDiff(..) -> jet_datediff(..) (boundaries
    //   counted as Jet does), Left/Right -> jet_left/jet_right, Len/UCase/LCase/Mid -> length/upper/lower/substr;
    //   group, order, index used as names -> "group", "order", "index";
    //   a + b -> jet_add(a,b) (joins texts, adds numbers; NULL stays NULL), 'lit' + x -> 'lit' || x, & -> ||;
    //   select [distinct] top N ... -> select ... LIMIT N (also in sub-selects);
    //   T in '<path>' after from/into/join/update -> extN.T (file attached once per path);
    //   autoincrement(1,1) [primary key] -> INTEGER PRIMARY KEY AUTOINCREMENT; text column types in
    //   create/alter table get COLLATE NOCASE.
    // Literals, quoted names and comments are never touched. Results are cached per connection.
    QString translate(const QString& jetSql);

    bool tableExists(const QString& table);
    QStringList columns(const QString& table);

    // Row id of the last row inserted on this connection.
    qint64 lastInsertId() const;
    // Rows changed by this connection's statements since it was opened.
    qint64 totalChanges() const;
    // While *stop is true, every statement of this connection ends with an interruption
    // (a DbError) within a few thousand steps; for a reader another thread may need to end.
    // nullptr removes the check.
    void setStopFlag(const std::atomic<bool>* stop);
    // Runs changing whenever a statement of this connection changes a row of a table (once per
    // row), which is before its commit waits for other connections' readers to let the file go;
    // it must not use this connection. Kept across close() and open(); an empty function removes
    // it. (A delete of every row of a table without a condition may change them without a call.)
    void setChangeHook(std::function<void()> changing);
    // Detaches every file attached for "in '<path>'" (before that file is replaced or removed).
    void detachAll();
    // Cheap check that a file is a whole database: header, page size, length.
    static bool checkDatabaseFile(const QString& path, QString* error = nullptr);
    // Writes a consistent copy of the main database to path (SQLite's online backup, all pages
    // in one step under a read lock, so writers of other connections wait and the copy is one
    // state of the file). The copy is synced to disk. false with *error on failure.
    bool backupTo(const QString& path, QString* error = nullptr);
    // Brings what a database file's log ("-wal") or hot journal ("-journal") beside it holds into
    // the file itself and leaves it in the rollback journal mode the program uses, the log and
    // journal gone; a file already so is not touched. Reads the catalogue only: no statement
    // that can run a trigger. false with *error when SQLite cannot.
    static bool settleJournal(const QString& path, QString* error = nullptr);
    // PRAGMA integrity_check: true when the file reports "ok"; otherwise *error holds its text.
    bool integrityOk(QString* error = nullptr);

    sqlite3* handle() const { return db_; }

private:
    friend class Dataset;
    friend class Statement;
    friend class DefaultPageCache;
    bool openWith(const QString& path, int flags, bool validate, QString* error);
    void closeHandle();
    bool markUse_ = true;
    bool oneThread_ = false;
    FileUse use_;
    QString attachAlias(const QString& path);
    void clearCache();

    sqlite3* db_ = nullptr;
    QString path_;
    QStringList attached_;
    QHash<QString, QString> aliases_;   // canonical path -> schema name
    QHash<QString, QString> cache_;     // Jet text -> SQLite text
    std::recursive_mutex mutex_;
    std::function<void()> changeHook_;
};

// SQL functions on every connection: jet_now() and jet_date() (date-time numbers, local time),
// jet_datediff(unit, a, b) with units yyyy q m y d w ww h n s (a and b numbers or date texts),
// jet_add(a, b), jet_left(text, n), jet_right(text, n).

// Commits on commit(), rolls back on destruction otherwise.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
    ~Transaction() { if (!done_) { try { c_.rollback(); } catch (...) {} } }
    void commit() { c_.commit(); done_ = true; }
private:
    Connection& c_;
    bool done_ = false;
};

// While it lives, every statement of the connection ends with an interruption within about
// 20 ms of *stop turning true, including the ones SQLite runs in one step without calling a
// progress handler (integrity_check, an index build). The connection stays open meanwhile.
// nullptr watches nothing.
class InterruptOnStop {
public:
    InterruptOnStop(Connection& c, const std::atomic<bool>* stop);
    ~InterruptOnStop();
    InterruptOnStop(const InterruptOnStop&) = delete;
    InterruptOnStop& operator=(const InterruptOnStop&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// Gives the connection's main file SQLite's default page cache while it lives, and the
// connection's own size back afterwards. For statements that pass over their pages once (a
// compacting copy, bulk updates and deletes): the large cache kept for sorting the order list
// would allocate fresh memory for every page they touch and hold it until the commit.
class DefaultPageCache {
public:
    explicit DefaultPageCache(Connection& c);
    ~DefaultPageCache();
    DefaultPageCache(const DefaultPageCache&) = delete;
    DefaultPageCache& operator=(const DefaultPageCache&) = delete;

private:
    Connection& c_;
    qint64 size_ = 0;
    bool changed_ = false;
};

// Quotes a text as an SQL literal ('O''Brien'); the one helper for values that cannot be bound.
QString quoted(const QString& text);

// Date-time columns hold days since 1899-12-30 as a REAL, local time.
double toOleDate(const QDateTime& dt);
QDateTime fromOleDate(double d);

} // namespace vt::db
