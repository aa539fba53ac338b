// The region tables of the schema code: filled from the shipped file once, by the creation of
// a working database and by the upgrade, and nothing half-made when the file cannot be read.
#include "platform/db/Database.h"
#include "store/RegionTable.h"
#include "store/Schema.h"
#include "ProgramFolder.h"
#include "tests/support/BuildPaths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kCsv = vt::test::sourceDir() + "/data/region/code.csv";

TEST(RegionTable, CreationAndUpgradeFillCodeOnce)
{
    vt::test::TempProgramFolder pf;
    vt::store::createOrderDatabase(pf.file("order.dba"), kCsv);
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    const int rows = c.scalar("select count(*) from code").toInt();
    EXPECT_GT(rows, 3000);
    vt::store::upgradeOrderDatabase(c, kCsv);
    EXPECT_EQ(c.scalar("select count(*) from code").toInt(), rows);
    EXPECT_EQ(vt::store::regionCities(c, QStringLiteral("北京市")), QStringList{QStringLiteral("北京市")});

    // A file of an older version without the table gets it, filled.
    c.execNative("DROP TABLE code");
    vt::store::upgradeOrderDatabase(c);
    EXPECT_TRUE(c.tableExists("code"));
    EXPECT_EQ(c.scalar("select count(*) from code").toInt(), 0);
    vt::store::upgradeOrderDatabase(c, kCsv);
    EXPECT_EQ(c.scalar("select count(*) from code").toInt(), rows);
}

TEST(RegionTable, AnUnreadableFileLeavesNoHalfMadeDatabase)
{
    vt::test::TempProgramFolder pf;
    EXPECT_THROW(vt::store::createOrderDatabase(pf.file("order.dba"), pf.file("region/none.csv")), vt::db::DbError);
    EXPECT_FALSE(QFile::exists(pf.file("order.dba")));
    vt::store::createOrderDatabase(pf.file("order.dba")); // no file named: the table stays empty
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("select count(*) from code").toInt(), 0);
    EXPECT_THROW(vt::store::upgradeOrderDatabase(c, pf.file("region/none.csv")), vt::db::DbError);
}

TEST(RegionTable, ProvinceTableIsFilledOnceAndMadeWhenMissing)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection h;
    ASSERT_TRUE(h.open(pf.file("backup.dba")));
    const int rows = h.scalar("select count(*) from sheng").toInt();
    EXPECT_EQ(rows, 34);
    EXPECT_EQ(vt::store::fillProvinceTable(h), 0);
    vt::store::upgradeBackupDatabase(h);
    EXPECT_EQ(h.scalar("select count(*) from sheng").toInt(), rows);
    h.execNative("DROP TABLE sheng");
    vt::store::upgradeBackupDatabase(h);
    EXPECT_EQ(h.scalar("select count(*) from sheng").toInt(), rows);
    EXPECT_EQ(h.scalar("select count(*) from sheng where 省='新疆维吾尔自治区'").toInt(), 1);
}

} // namespace
