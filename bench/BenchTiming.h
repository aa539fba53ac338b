#pragma once
// What the speed comparisons share: a prepared insert that fills a database file in one
// transaction, timing a step, the median of runs, and the sqlite3 tool as the baseline.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QVector>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace vt::bench {

// One prepared insert on the database file, every row in one transaction; finish() commits.
class BulkInsert {
public:
    BulkInsert(const QString& path, const char* sql)
    {
        sqlite3_open(path.toUtf8().constData(), &db_);
        sqlite3_exec(db_, "begin", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr);
    }
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;
    ~BulkInsert() { finish(); }

    sqlite3_stmt* statement() const { return st_; }
    void text(int idx, const QString& s)
    {
        const QByteArray b = s.toUtf8();
        sqlite3_bind_text(st_, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void finish()
    {
        if (!db_)
            return;
        sqlite3_finalize(st_);
        sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
        st_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

inline double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds the step takes.
inline double timeIt(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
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
