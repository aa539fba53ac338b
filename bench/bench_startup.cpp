// Start-up database work on a large order book: compaction, archive pass, purge and the default
// list, as the main window runs them when it is created, against the same statements run
// in-process through the SQLite C API on copies of the same files (the compacted copy synced and
// renamed into place, every row of the default list stepped and its values read).
// Last line: ratio=<ours/C API>. The goal is at most 1.1; the bench exits with 1 over it.
#include "platform/ui/Session.h"
#include "BenchTiming.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "store/Schema.h"
#include "tests/support/started/ProgramWindows.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

// Writes `rows` rows in groups of three per order. In the order book the first `printed` rows are
// left for the archive pass to move; with `history` set, every row is written as already archived.
void fill(const QString& path, int rows, int printed, bool history)
{
    vt::bench::BulkInsert insert(path,
                                 "insert into shou (id,tid,订单号,orderno,ordercount,outb,statu,pay_time,creatime,paytime,"
                                 "姓名,name,省,城市,区,详细地址,地址,手机,电话,品名,规格,单价,数量,付款总额,内件信息,printime,店铺) "
                                 "values (?,?,?,?,?,?,?,?,?,?,?,?,'浙江省','杭州市','西湖区',?,?,?,?,?,?,?,?,?,?,?,'shop')");
    sqlite3_stmt* st = insert.statement();
    QRandomGenerator rng(42);
    // Dates count back from now, so the default list's time window and the one-day purge find a
    // similar share of rows on whatever day the bench runs.
    const QDateTime base = QDateTime::currentDateTime();
    const double now = vt::db::toOleDate(base);
    for (int i = 0; i < rows; ++i) {
        // Rows 0, 1 and 2 share tid 3000000000 and get orderno 1, 2 and 3.
        const int order = i / 3;
        const QByteArray tid = QByteArray::number(3000000000LL + order);
        const QByteArray t = base.addSecs(-qint64(rng.bounded(10 * 86400))).toString("yyyy-MM-dd HH:mm:ss").toUtf8();
        const QByteArray name = QStringLiteral("收件人%1").arg(order % 5000).toUtf8();
        const QByteArray addr = QStringLiteral("文三路%1号").arg(rng.bounded(999)).toUtf8();
        const QByteArray phone = QByteArray("138") + QByteArray::number(10000000 + order % 9000000);
        const QByteArray item = QStringLiteral("商品%1 宝贝标题文字").arg(i % 700).toUtf8();
        // 1 marks a row the archive pass still has to copy, 2 one already copied. With 100,000
        // rows and 2,000 printed, rows 0 to 1999 get 1, every tenth row after them gets 2 and the
        // others stay 0.
        int outb = 0;
        if (!history && i < printed)
            outb = 1;
        else if (history || i % 10 == 0)
            outb = 2;
        int k = 1;
        // History ids repeat: 500,000 rows give a cycle of 100,001, so row 100001 has id 1 again.
        // Ids in the order book are unique.
        sqlite3_bind_int(st, k++, history ? (i % (rows / 5 + 1)) + 1 : i + 1);
        sqlite3_bind_text(st, k++, tid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, tid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, k++, i % 3 + 1);
        // An ordercount of 1 sends these rows through the list's ordercount<2 branch.
        sqlite3_bind_int(st, k++, 1);
        sqlite3_bind_int(st, k++, outb);
        sqlite3_bind_text(st, k++, "等待发货", -1, SQLITE_STATIC);
        for (int j = 0; j < 3; ++j)
            sqlite3_bind_text(st, k++, t.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, addr.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, addr.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, phone.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, phone.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, item.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, "颜色分类:红色;尺码:XL", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, k++, 19.9);
        sqlite3_bind_int(st, k++, 1);
        sqlite3_bind_double(st, k++, 19.9);
        sqlite3_bind_text(st, k++, "-", -1, SQLITE_STATIC);
        // A print time of 0 to 71 whole hours ago, as a fraction of days. Of the rows with outb=2,
        // one printed 12 hours ago survives the purge and one printed 30 hours ago (1.25 days) is
        // deleted.
        sqlite3_bind_double(st, k++, now - rng.bounded(72) / 24.0);
        insert.row();
    }
}

// Both folder names must end with a slash, as file names are simply appended. The leftovers of an
// earlier run go too: VACUUM INTO refuses a target that already holds data.
void copyFiles(const QString& from, const QString& to)
{
    for (const char* f : {"order.dba", "backup.dba"})
        vt::bench::copyOver(from + f, to + f);
    QFile::remove(to + "item.de");
    QFile::remove(to + "vsxut.dba");
}

// The folder is named in the environment before the window exists. The window is created and
// started inside the clock but destroyed after it, so tearing it down is not counted.
double runOurs(const QString& folder)
{
    qputenv("VANTREL_HOME", folder.toUtf8());
    vt::ui::Script script; // answers the missing-library message
    vt::ui::resetTerminated();
    std::unique_ptr<vt::test::BareMainWindow> window;
    const double ms = vt::bench::timeIt([&] {
        window = std::make_unique<vt::test::BareMainWindow>();
        window->startUp();
    });
    window.reset();
    return ms;
}

// Ends the bench at the first failing statement, since a baseline that skipped work would look too
// fast and spoil the ratio.
void execOrDie(sqlite3* db, const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "baseline statement failed: %s\n%s\n", err ? err : "", qPrintable(sql));
        std::exit(1);
    }
}

// Steps every row of the statement and reads each value, as a list that shows the rows does.
void readAll(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < n; ++c)
            bytes += sqlite3_column_type(st, c) == SQLITE_TEXT ? sqlite3_column_bytes(st, c) : 8;
    sqlite3_finalize(st);
    // The sum cannot be negative; testing it gives the values read above a use, so the reading is
    // not idle work.
    if (bytes < 0)
        std::exit(1);
}

// The caller chooses the flags because a directory can only be opened for reading, while the
// database copy is opened for writing. A path that does not open is passed over.
void syncFile(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Works on the files in place, so the folder must be a fresh copy for each call. Its name must end
// with a slash.
double runRaw(const QString& folder, const QString& listSql)
{
    const QString order = folder + "order.dba";
    const QString copy = folder + "item.de";
    vt::bench::Stopwatch t;
    {
        // The inner block ends this connection before the compacted copy takes over the file's
        // name.
        vt::bench::SqliteFile src(order);
        execOrDie(src.handle(), QStringLiteral("VACUUM INTO '%1'").arg(copy));
    }
    // The copy's contents are synced before the rename and the folder after it. In the other order
    // a power cut could leave order.dba naming a file whose data never reached the disk.
    syncFile(copy, O_RDWR);
    std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(order).constData());
    syncFile(folder, O_RDONLY | O_DIRECTORY);

    vt::bench::SqliteFile db(order);
    sqlite3* h = db.handle();
    readAll(h, "select * from tuser");
    execOrDie(h, "update shou set gid=0 where gid=1");
    QStringList cols;
    {
        sqlite3_stmt* st = nullptr;
        // Preparing the statement is enough to learn the column names; no row is stepped. The
        // quoted names serve both the insert and the select below, so values are copied by name
        // even if the two tables order their columns differently.
        sqlite3_prepare_v2(h, "select * from shou", -1, &st, nullptr);
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            cols << QLatin1Char('"') + QString::fromUtf8(sqlite3_column_name(st, c)) + QLatin1Char('"');
        sqlite3_finalize(st);
    }
    const QString list = cols.join(u',');
    execOrDie(h, QStringLiteral("ATTACH '%1backup.dba' AS h").arg(folder));
    // Copying and marking share one transaction, so a row is not marked 2 without its copy. The
    // copy must come first: after the update no row has outb=1 left to select.
    execOrDie(h, "BEGIN");
    execOrDie(h, QStringLiteral("INSERT INTO h.shou (%1) SELECT %1 FROM shou WHERE outb=1").arg(list));
    execOrDie(h, "UPDATE shou SET outb=2 WHERE outb=1");
    execOrDie(h, "COMMIT");
    // 2415018.5 is the Julian day of the OLE date zero, so the subtraction turns the current time
    // into printime's unit: Julian day 2460000.5 becomes 44982, and rows printed before 44981 go.
    // The rows archived just above have outb=2 by now and are purged by the same rule.
    execOrDie(h, "DELETE FROM shou WHERE outb=2 AND printime < julianday('now','localtime') - 2415018.5 - 1");
    readAll(h, listSql);
    readAll(h, "select id,zid,品名,简称,modi,type,modified from jxc_citem where type<>1 and modi=1 order by type desc");
    // Closed before the clock is read, so the cost of closing counts.
    db.close();
    return t.ms();
}

constexpr int kRuns = 3;
constexpr double kGoal = 1.1;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString seed = dir.path() + "/seed/";
    const QString work = dir.path() + "/work/";
    QDir().mkpath(seed);
    QDir().mkpath(work);
    vt::store::createOrderDatabase(seed + "order.dba");
    vt::store::createBackupDatabase(seed + "backup.dba");
    // These seed files are only copied from, never run on, so each run meets the same rows.
    fill(seed + "order.dba", 100000, 2000, false);
    fill(seed + "backup.dba", 500000, 0, true);

    // The default list statement, as start-up builds it.
    const QDate today = QDate::currentDate();
    // The bounds are compared as text, which works because the dates have a fixed width with the
    // year first. On 2024-03-10 the list starts at 2024-03-04 17:00:00.
    const QString listSql = "select * from shou where pay_time>='" + today.addDays(-6).toString("yyyy-MM-dd")
        + " 17:00:00' and pay_time<='" + today.toString("yyyy-MM-dd")
        + " 23:59:59' and statu='等待发货' and 快单打印=0 and ((ordercount<2 and (退款 is null or 退款='')) or "
          "(ordercount>1 and refound<2)) order by pay_time DESC,tid,orderno";

    std::vector<double> ours, raw;
    for (int i = 0; i < kRuns; ++i) {
        // Each side changes its files (compaction, archiving, purge), so both get a new copy;
        // otherwise the second would find the work already done.
        copyFiles(seed, work);
        raw.push_back(runRaw(work, listSql));
        copyFiles(seed, work);
        ours.push_back(runOurs(work));
    }
    const double o = vt::bench::median(ours), r = vt::bench::median(raw);
    std::printf("start-up database work, 100000 rows + 500000 history rows (median of %d)\n", kRuns);
    std::printf("ours_ms=%.1f\nc_api_ms=%.1f\n", o, r);
    std::printf("ratio=%.2f\n", o / r);
    // The unrounded ratio decides: 1.104 is printed as 1.10 and still exits with 1.
    return o / r <= kGoal ? 0 : 1;
}
