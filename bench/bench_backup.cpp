// Backup of a program folder whose order.dba holds 100,000 and then 500,000 rows (backup.dba a
// tenth of that), against the same work done by hand: the sqlite3 tool's ".backup" of each
// database, then 7zz packing the copies and the settings files at the fastest level.
// Medians of several runs; last line: ratio=<ours/baseline> (the larger of the two sizes).
#include "BenchTiming.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/os/Os.h"
#include "platform/text/IniFile.h"
#include "tests/support/ProgramFolder.h"
#include "transfer/Backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {


void fill(const QString& path, int rows, quint32 seed)
{
    vt::db::Connection c;
    c.open(path);
    QRandomGenerator rng(seed);
    c.begin();
    vt::db::Statement ins(c, QStringLiteral(
        "insert into shou (tid,订单号,orderno,ordercount,statu,姓名,手机,地址,内件信息,pay_time,快递单号) "
        "values (:t,:t,1,1,'已发货',:n,:m,:a,:ct,:pt,:w)"));
    for (int i = 0; i < rows; ++i) {
        const QString tid = QString::number(3900000000000LL + rng.bounded(1000000000));
        ins.bind(":t", tid)
            .bind(":n", QStringLiteral("客户%1").arg(rng.bounded(50000)))
            .bind(":m", QStringLiteral("138%1").arg(rng.bounded(100000000), 8, 10, QChar('0')))
            .bind(":a", QStringLiteral("浙江省 杭州市 西湖区 文三路%1号%2室").arg(rng.bounded(900)).arg(rng.bounded(2000)))
            .bind(":ct", QStringLiteral("纯棉短袖T恤 颜色分类：黑色;尺码：XL x%1").arg(1 + rng.bounded(5)))
            .bind(":pt", QStringLiteral("2024-03-%1 10:00:00").arg(1 + rng.bounded(28), 2, 10, QChar('0')))
            .bind(":w", QString::number(7700000000000LL + rng.bounded(1000000000)));
        ins.exec();
    }
    c.commit();
}

// The hand-made backup: sqlite3 .backup of each database, a copy of the other files, 7zz -mx1.
double byHand(const QString& folder, const QString& archive)
{
    vt::bench::Stopwatch t;
    QTemporaryDir stage(QFileInfo(archive).absolutePath() + "/.hand-XXXXXX");
    const QStringList names = vt::transfer::backupFileNames(folder);
    for (const QString& n : names) {
        if (n == "order.dba" || n == "backup.dba")
            vt::os::runProgram("sqlite3", {folder + n, QStringLiteral(".backup '%1'").arg(stage.filePath(n))}, folder);
        else
            QFile::copy(folder + n, stage.filePath(n));
    }
    QFile::remove(archive);
    vt::os::runProgram("7zz", QStringList{"a", "-y", "-bd", "-mx1", "--", archive} + names, stage.path());
    return t.ms();
}

double ours(const QString& folder, const QString& archive)
{
    vt::bench::Stopwatch t;
    const vt::transfer::BackupResult r = vt::transfer::backupProgramFolder(folder, archive);
    const double ms = t.ms();
    if (!r.ok) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(r.message));
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("sec1", "dir", "x");
    pf.writeFile("rm.dba", QByteArray(20000, 'r'));
    QTemporaryDir target;
    double worst = 0;
    int have = 0;
    for (const int rows : {100000, 500000}) {
        fill(pf.file("order.dba"), rows - have, 20241214 + rows);
        fill(pf.file("backup.dba"), (rows - have) / 10, 7 + rows);
        have = rows;
        std::vector<double> a, b;
        // Runs alternate, so a busy spell of the machine falls on both sides.
        for (int i = 0, reps = rows > 100000 ? 2 : 3; i < reps; ++i) {
            a.push_back(ours(pf.path(), target.filePath("ordk.de")));
            b.push_back(byHand(pf.path(), target.filePath("hand.de")));
        }
        const double ma = vt::bench::median(a), mb = vt::bench::median(b);
        const double mib = QFileInfo(pf.file("order.dba")).size() / 1048576.0;
        std::printf("rows=%d order.dba=%.1fMiB ours_ms=%.0f baseline_ms=%.0f ratio=%.3f\n", rows, mib, ma, mb, ma / mb);
        std::fflush(stdout);
        worst = std::max(worst, ma / mb);
    }
    std::printf("ratio=%.3f\n", worst);
    return 0;
}
