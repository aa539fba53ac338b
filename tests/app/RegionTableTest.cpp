// The region tables in the databases makedb makes and in those the updater's "0326" upgrades:
// filled once from the shipped file, never twice.
#include "ProgramFolder.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "tests/support/BuildPaths.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kBin = vt::test::binDir() + "/";
const QString kRegionCsv = vt::test::sourceDir() + "/data/region/code.csv";

struct ProcessRun {
    int code = -1;
    QString err;
};

ProcessRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(kBin + program, args);
    ProcessRun r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

int shippedRegionRows()
{
    QFile f(kRegionCsv);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().trimmed().count('\n')); // lines after the header
}

// Rows of code and sheng, and how many code rows repeat another one.
struct Counts {
    int code = -1, codeDuplicates = -1, sheng = -1;
};

Counts counts(const QString& folder)
{
    Counts n;
    vt::db::Connection o, h;
    if (!o.open(folder + "order.dba") || !h.open(folder + "backup.dba"))
        return n;
    n.code = o.scalar("select count(*) from code").toInt();
    n.codeDuplicates = n.code - o.scalar("select count(*) from (select distinct 省份,城市,地区,代码 from code)").toInt();
    n.sheng = h.scalar("select count(*) from sheng").toInt();
    return n;
}

} // namespace

TEST(RegionTables, MakedbFillsAFreshWorkingDatabaseOnce)
{
    ASSERT_GT(shippedRegionRows(), 3000);
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.path() + "/程序/";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const ProcessRun r = run("makedb", {folder});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const Counts n = counts(folder);
        EXPECT_EQ(n.code, shippedRegionRows());
        EXPECT_EQ(n.codeDuplicates, 0);
        EXPECT_EQ(n.sheng, 34);
    }
    vt::db::Connection o;
    ASSERT_TRUE(o.open(folder + "order.dba"));
    EXPECT_EQ(o.scalar("select 城市 from code where 地区='朝阳区' and 省份='北京市'").toString(), QStringLiteral("北京市"));
}

TEST(RegionTables, TheUpgradeFillsEmptyTablesOnceAndNeedsTheShippedFile)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    {
        // Databases of an older version: code empty, sheng missing.
        vt::db::Connection h;
        ASSERT_TRUE(h.open(pf.file("backup.dba")));
        h.execNative("DROP TABLE sheng");
        vt::db::Connection o;
        ASSERT_TRUE(o.open(pf.file("order.dba")));
        ASSERT_EQ(o.scalar("select count(*) from code").toInt(), 0);
    }
    // Without the shipped file the upgrade says so and fails; sheng is filled all the same.
    ProcessRun r = run("update", {"0326"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("region/code.csv")) << r.err.toStdString();
    EXPECT_EQ(counts(pf.path()).code, 0);
    EXPECT_EQ(counts(pf.path()).sheng, 34);

    pf.copyShippedData();
    ASSERT_TRUE(QFile::exists(pf.file("region/code.csv")));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        r = run("update", {"0326"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const Counts n = counts(pf.path());
        EXPECT_EQ(n.code, shippedRegionRows());
        EXPECT_EQ(n.codeDuplicates, 0);
        EXPECT_EQ(n.sheng, 34);
    }
}

// The shipped templates name their carrier as the authorisation window lists it, so that the
// statements keyed by gname (authorisation, branch, tracking, reachability) find them; the
// upgrade mends files made with the older names and leaves the seller's own templates alone.
TEST(ShippedTemplates, CarrierNamesAreTheAuthorisationWindowsAndTheUpgradeMendsOldFiles)
{
    auto gnames = [](const QString& file) {
        QMap<QString, QString> out;
        vt::db::Connection c;
        if (!c.open(file))
            return out;
        vt::db::Dataset d(&c);
        d.setSql("select name,gname from report where [group]<>'发货单'");
        d.open();
        for (d.first(); !d.eof(); d.next())
            out.insert(d.asString("name"), d.asString("gname"));
        return out;
    };
    const QMap<QString, QString> shipped = {{QStringLiteral("圆通快递"), QStringLiteral("圆通")},
                                            {QStringLiteral("电子面单"), QStringLiteral("中通")}};
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.path() + "/";
    ProcessRun r = run("makedb", {folder});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(gnames(folder + "order.dba"), shipped);

    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    pf.copyShippedData();
    {
        vt::db::Connection o;
        ASSERT_TRUE(o.open(pf.file("order.dba")));
        o.exec("update report set gname='圆通快递' where name='圆通快递'");
        o.exec("update report set gname='中通快递' where name='电子面单'");
        o.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible) "
               "values ('我的中通','热敏','21',-1,4,'中通快递','ZTO','',-1)");
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        r = run("update", {"0326"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        QMap<QString, QString> expected = shipped;
        expected.insert(QStringLiteral("我的中通"), QStringLiteral("中通快递"));
        EXPECT_EQ(gnames(pf.file("order.dba")), expected);
    }
}
