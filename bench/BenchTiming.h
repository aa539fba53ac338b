#pragma once
// What the speed comparisons share: raw SQLite handles and prepared statements for filling and
// baseline writes, sample values for the filled rows, timing a step, the median or best of runs,
// ours-against-baseline rounds on fresh copies of a seed file, and the sqlite3 tool as baseline.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <utility>

namespace vt::bench {

// A database file opened with the bare SQLite interface, closed on destruction.
class SqliteFile {
public:
    explicit SqliteFile(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db_); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    ~SqliteFile() { close(); }

    sqlite3* handle() const { return db_; }
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    void close() { sqlite3_close(std::exchange(db_, nullptr)); }

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement on an open handle, run once per row; finalized on destruction.
class Prepared {
public:
    Prepared(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared() { finalize(); }

    sqlite3_stmt* statement() const { return st_; }
    void text(int idx, const QString& s)
    {
        const QByteArray b = s.toUtf8();
        sqlite3_bind_text(st_, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void integer(int idx, qint64 v) { sqlite3_bind_int64(st_, idx, v); }
    void real(int idx, double v) { sqlite3_bind_double(st_, idx, v); }
    void null(int idx) { sqlite3_bind_null(st_, idx); }
    // Runs the statement with the values bound and resets it; returns the step's result.
    int row()
    {
        const int rc = sqlite3_step(st_);
        sqlite3_reset(st_);
        return rc;
    }
    void finalize() { sqlite3_finalize(std::exchange(st_, nullptr)); }

private:
    sqlite3_stmt* st_ = nullptr;
};

namespace detail {
// The file with its transaction begun, set up before the statement is prepared on it.
struct BegunFile {
    explicit BegunFile(const QString& path) : file(path) { file.exec("begin"); }
    SqliteFile file;
};
} // namespace detail

// One prepared insert on the database file, every row in one transaction; finish() commits.
class BulkInsert : private detail::BegunFile, public Prepared {
public:
    BulkInsert(const QString& path, const char* sql) : BegunFile(path), Prepared(file.handle(), sql) {}
    ~BulkInsert() { finish(); }

    void finish()
    {
        if (!file.handle())
            return;
        finalize();
        file.exec("commit");
        file.close();
    }
};

// Sample values that filled rows cycle through.
inline const char* const kProvinces[] = {"浙江省", "江苏省", "广东省", "北京", "上海", "四川省", "湖北省", "山东省"};
inline const char* const kItems[] = {"纯棉T恤", "牛仔裤", "帆布鞋", "棒球帽", "双肩包", "羊毛袜"};

// Started on construction; ms() is the milliseconds since then.
class Stopwatch {
public:
    Stopwatch() { t_.start(); }
    double ms() const { return t_.nsecsElapsed() / 1e6; }
    void restart() { t_.restart(); }

private:
    QElapsedTimer t_;
};

// The middle run, or the mean of the two middle ones for an even count.
template <class Runs>
double median(Runs v)
{
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The fastest run: on a shared machine the slower runs measure the other programs.
template <class Runs>
double best(const Runs& v)
{
    return *std::min_element(v.begin(), v.end());
}

// Milliseconds the step takes.
inline double timeIt(const std::function<void()>& f)
{
    Stopwatch t;
    f();
    return t.ms();
}

// Replaces the file at `to` by a copy of `from`.
inline void copyOver(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile::copy(from, to);
}

// Runs ours and then the baseline, each on a fresh copy made by fresh(), `reps` times, printing
// each round and the medians; the last line printed is ratio=<ours/baseline>.
inline void oursAgainstBaseline(int reps, const std::function<void()>& fresh, const std::function<double()>& ours,
                                const std::function<double()>& baseline)
{
    QVector<double> a, b;
    for (int r = 0; r < reps; ++r) {
        fresh();
        a << ours();
        fresh();
        b << baseline();
        std::printf("rep %d: ours=%.1f ms baseline=%.1f ms\n", r + 1, a.back(), b.back());
    }
    const double ma = median(a), mb = median(b);
    std::printf("ours_ms=%.1f baseline_ms=%.1f\n", ma, mb);
    std::printf("ratio=%.2f\n", ma / mb);
}

// The sqlite3 tool on the file with the given SQL, its output thrown away.
inline double cli(const QString& file, const QString& sql)
{
    return timeIt([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("sqlite3", {"-batch", file, sql});
        p.waitForFinished(-1);
    });
}

} // namespace vt::bench
