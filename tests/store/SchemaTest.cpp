#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "store/DatabaseFiles.h"
#include "store/HistoryKeys.h"
#include "store/Schema.h"
#include "ProgramFolder.h"
#include "FileBytes.h"
#include "HostileSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <memory>
#include <gtest/gtest.h>

using vt::db::Connection;
using vt::db::Dataset;

namespace {

QStringList open(Connection& c, const QString& path)
{
    QString err;
    EXPECT_TRUE(c.open(path, &err)) << err.toStdString();
    return c.columns("shou");
}

} // namespace

TEST(Schema, BothShouTablesHaveTheSameColumnsInOrder)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    Connection order, history;
    const QStringList a = open(order, pf.file("order.dba"));
    const QStringList b = open(history, pf.file("backup.dba"));
    EXPECT_EQ(a, vt::store::shouColumns());
    EXPECT_EQ(a, b);
    for (const char* t : {"shou", "tuser", "report", "code", "userid", "cngra"})
        EXPECT_TRUE(order.tableExists(t)) << t;
    for (const char* t : {"shou", "jxc_citem", "sheng"})
        EXPECT_TRUE(history.tableExists(t)) << t;
}

TEST(Schema, DeliveredRowsAndDefaults)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    Connection c;
    open(c, pf.file("order.dba"));
    EXPECT_EQ(c.scalar("select count(*) from tuser").toInt(), 1);
    EXPECT_EQ(c.scalar("select 用户名 from tuser").toString(), QStringLiteral("admin"));
    EXPECT_EQ(c.scalar("select count(*) from userid").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from report where visible>-2").toInt(), 3);
    EXPECT_EQ(c.scalar("select name from report where 默认=true").toString(), QStringLiteral("发货单"));

    // A new row relies on the defaults: numbers 0, marks false, refund NULL.
    c.exec("insert into shou (tid,订单号,statu) values ('T1','T1','等待发货')");
    Dataset d(&c);
    d.setSql("select * from shou where tid='T1'");
    d.open();
    ASSERT_EQ(d.recordCount(), 1);
    for (const char* f : {"outb", "gid", "refound", "付款方式", "总重", "ordercount"})
        EXPECT_EQ(d.asInteger(f), 0) << f;
    for (const char* f : {"快单打印", "货单打印", "已发货", "cod"})
        EXPECT_FALSE(d.asBoolean(f)) << f;
    EXPECT_TRUE(d.isNull("退款"));
    // Both the statistics pass and the unprinted tab see it; text compares ignore ASCII case.
    EXPECT_EQ(c.scalar("select count(*) from shou where outb=0 and refound<2 and 快单打印=false").toInt(), 1);
    EXPECT_EQ(c.scalar("select count(*) from shou where tid='t1'").toInt(), 1);

    Connection h;
    open(h, pf.file("backup.dba"));
    EXPECT_GT(h.scalar("select count(*) from sheng").toInt(), 30);
}

TEST(Schema, HistoryAcceptsIdsItAlreadyHolds)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    Connection c;
    open(c, pf.file("order.dba"));
    c.exec("insert into shou (tid,outb) values ('A',1)");
    const QString ext = QStringLiteral("insert into shou in '%1' select * from shou where outb=1").arg(pf.file("backup.dba"));
    c.exec(ext);
    c.exec(ext);
    Connection h;
    open(h, pf.file("backup.dba"));
    EXPECT_EQ(h.scalar("select count(*) from shou where id=1").toInt(), 2);
}

TEST(Schema, UpgradeAddsMissingColumnsToBothFiles)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    for (const char* f : {"order.dba", "backup.dba"}) {
        Connection c;
        open(c, pf.file(f));
        // An older file: shou without the sender columns at its end.
        c.execNative("ALTER TABLE shou DROP COLUMN saddr");
        c.execNative("ALTER TABLE shou DROP COLUMN sendphone");
        c.execNative("ALTER TABLE shou DROP COLUMN sendname");
        c.execNative("DROP INDEX IF EXISTS shou_tid");
        c.execNative("DROP INDEX IF EXISTS shou_waiting_pay_time");
        c.execNative("DROP INDEX IF EXISTS shou_pending_contents");
        c.execNative("DROP TABLE IF EXISTS numbering");
    }
    Connection o, h;
    open(o, pf.file("order.dba"));
    open(h, pf.file("backup.dba"));
    EXPECT_EQ(vt::store::upgradeOrderDatabase(o), (QStringList{"sendname", "sendphone", "saddr"}));
    EXPECT_EQ(vt::store::upgradeBackupDatabase(h), (QStringList{"sendname", "sendphone", "saddr"}));
    EXPECT_EQ(o.columns("shou"), h.columns("shou"));
    EXPECT_TRUE(vt::store::upgradeOrderDatabase(o).isEmpty());
    // The indexes of the waiting rows and of the rows without contents text come back.
    EXPECT_EQ(o.scalar("select count(*) from sqlite_master where type='index' and name in "
                       "('shou_tid','shou_waiting_pay_time','shou_pending_contents')").toInt(), 3);
    // So does the table where machines mark the orders they ask numbers for.
    EXPECT_TRUE(o.tableExists("numbering"));
}

// ---- history keys ----

// An older history (no key column, no counter) written on by an older copy of the program: the
// upgrade adds the column and nothing else changes; every row gets its own key, and a key is never
// handed out again, also when the row holding the largest is deleted and SQLite gives its row id
// to the next row.
TEST(HistoryKeys, AnOlderHistoryTakesKeysNeverHandedOutAgain)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    Connection h;
    open(h, pf.file("backup.dba"));
    h.execNative("DROP INDEX shou_rowkey");
    h.execNative("DROP TABLE rowkeys");
    h.execNative("ALTER TABLE shou DROP COLUMN rowkey");
    const QStringList older = h.columns("shou");
    auto olderCopyArchives = [&](const QString& tid) { h.exec("insert into shou (tid,订单号) values (:t,:t)", {{":t", tid}}); };
    for (const char* tid : {"A", "B", "C"})
        olderCopyArchives(QString::fromLatin1(tid));

    QSet<qint64> handed;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        vt::store::keyHistoryRows(h);
        EXPECT_EQ(h.columns("shou"), older + QStringList{"rowkey"});
        EXPECT_EQ(h.scalar("select count(*) from shou where rowkey is null").toInt(), 0);
        EXPECT_EQ(h.scalar("select count(distinct rowkey) from shou").toInt(), h.scalar("select count(*) from shou").toInt());
        // The row archived last round has a key no row ever had.
        const qint64 newest = h.scalar("select rowkey from shou where rowid=(select max(rowid) from shou)").toLongLong();
        if (round > 0)
            EXPECT_FALSE(handed.contains(newest)) << newest;
        Dataset keys(&h);
        keys.setSql("select rowkey from shou");
        keys.open();
        for (keys.first(); !keys.eof(); keys.next())
            handed.insert(keys.asInteger("rowkey"));
        // Another machine deletes the newest row and archives an order in its row id.
        const qint64 rowId = h.scalar("select max(rowid) from shou").toLongLong();
        h.exec("delete from shou where rowid=:r", {{":r", rowId}});
        olderCopyArchives(QStringLiteral("N%1").arg(round));
        ASSERT_EQ(h.scalar("select max(rowid) from shou").toLongLong(), rowId);
    }

    // A history whose rows all have keys is only read: another machine writing it meanwhile
    // does not hold it up.
    vt::store::keyHistoryRows(h);
    Connection other;
    open(other, pf.file("backup.dba"));
    other.begin();
    EXPECT_NO_THROW(vt::store::keyHistoryRows(h));
    other.rollback();
}

// ---- compaction ----

TEST(Compaction, ReplacesTheFileWithACompactedCopy)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    {
        Connection c;
        open(c, pf.file("order.dba"));
        c.exec("insert into shou (tid,品名) values ('A','x')");
        c.execNative("create table filler (b blob)");
        c.execNative("insert into filler values (zeroblob(2000000))");
        c.execNative("drop table filler");
    }
    const qint64 before = QFileInfo(pf.file("order.dba")).size();
    EXPECT_EQ(vt::store::compactWorkingDatabase(pf.path()), vt::store::CompactResult::Compacted);
    EXPECT_LT(QFileInfo(pf.file("order.dba")).size(), before);
    EXPECT_FALSE(QFile::exists(pf.file("item.de")));
    Connection c;
    open(c, pf.file("order.dba"));
    EXPECT_EQ(c.scalar("select 品名 from shou where tid='A'").toString(), "x");
}

// The databases hold orders and shop tokens: new ones and compacted copies are the owner's
// alone, also when the file they replace was readable by others.
TEST(Compaction, NewAndCompactedDatabasesAreTheOwnersAlone)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    const auto mode = [&](const char* name) { return QFileInfo(pf.file(name)).permissions() & 0x7077; };
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    EXPECT_EQ(mode("order.dba"), ownerOnly);
    EXPECT_EQ(mode("backup.dba"), ownerOnly);
    ASSERT_TRUE(QFile::setPermissions(pf.file("order.dba"), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_EQ(vt::store::compactWorkingDatabase(pf.path()), vt::store::CompactResult::Compacted);
    EXPECT_EQ(mode("order.dba"), ownerOnly);
}

TEST(Compaction, BringsBackACopyLeftWithoutTheDatabase)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    {
        Connection c;
        open(c, pf.file("order.dba"));
        c.exec("insert into shou (tid) values ('kept')");
    }
    ASSERT_TRUE(QFile::rename(pf.file("order.dba"), pf.file("item.de")));
    EXPECT_EQ(vt::store::compactWorkingDatabase(pf.path()), vt::store::CompactResult::Compacted);
    Connection c;
    open(c, pf.file("order.dba"));
    EXPECT_EQ(c.scalar("select count(*) from shou where tid='kept'").toInt(), 1);
}

TEST(Compaction, MissingDatabaseAndDamagedCopyAreLeftAlone)
{
    vt::test::TempProgramFolder pf;
    pf.writeFile("item.de", "not a database");
    EXPECT_EQ(vt::store::compactWorkingDatabase(pf.path()), vt::store::CompactResult::Missing);
    EXPECT_TRUE(QFile::exists(pf.file("item.de")));
}

TEST(Compaction, BadFilesAreNeverReplacedOrDeleted)
{
    const QByteArray truncated = [] {
        vt::test::TempProgramFolder t;
        t.createDatabases();
        QFile f(t.file("order.dba"));
        f.open(QIODevice::ReadOnly);
        return f.read(1500);
    }();
    const QByteArray contents[] = {QByteArray(), QByteArray("hello, this is text\n"), truncated};
    for (const QByteArray& bytes : contents) {
        vt::test::TempProgramFolder pf;
        pf.writeFile("order.dba", bytes);
        EXPECT_NE(vt::store::compactWorkingDatabase(pf.path()), vt::store::CompactResult::Compacted);
        QFile f(pf.file("order.dba"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        EXPECT_FALSE(QFile::exists(pf.file("item.de")));
    }
}

// A compaction whose copy fails midway (a damaged page of the orders that the copy cannot read)
// leaves the program folder as the seller had it: the order file as it was and no partial copy
// of the orders ("item.de") beside it.
TEST(Compaction, ACopyFailingMidwayLeavesTheFolderAsItWas)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    {
        Connection c;
        open(c, pf.file("order.dba"));
        vt::db::Transaction t(c);
        for (int i = 0; i < 2000; ++i)
            c.exec("insert into shou (tid,品名) values (:t,:p)", {{":t", QString::number(i)}, {":p", QString(300, u'x')}});
        t.commit();
    }
    QByteArray bytes = vt::test::readAll(pf.file("order.dba"));
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    const qsizetype page = bytes.size() / pageSize / 2;
    bytes.replace(page * pageSize, pageSize, QByteArray(pageSize, '\x55'));
    pf.writeFile("order.dba", bytes);
    const QStringList before = QDir(pf.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    EXPECT_EQ(vt::store::compactWorkingDatabase(pf.path()), vt::store::CompactResult::Failed);
    EXPECT_EQ(QDir(pf.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(vt::test::readAll(pf.file("order.dba")) == bytes);
}

TEST(Compaction, SkippedWhileAnotherUserHasTheFileOpen)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    auto other = std::make_unique<Connection>();
    ASSERT_TRUE(other->open(pf.file("order.dba")));
    EXPECT_TRUE(vt::db::fileInUse(pf.file("order.dba")));
    EXPECT_EQ(vt::store::compactWorkingDatabase(pf.path()), vt::store::CompactResult::Skipped);
    other.reset();
    EXPECT_FALSE(vt::db::fileInUse(pf.file("order.dba")));
    EXPECT_EQ(vt::store::compactWorkingDatabase(pf.path()), vt::store::CompactResult::Compacted);
}

// ---- the check of a file before the program uses it ----

// A file changed as a hostile archive changes it is refused naming what differs, whatever the
// name, and the check changes nothing of the file: no statement of it runs a trigger (the
// history's upgrade would key its rows with an UPDATE).
TEST(SchemaCheck, RefusesWhatTheProgramDoesNotMakeAndWritesNothing)
{
    using vt::store::DatabaseKind;
    const struct {
        const char* name;
        const char* file;
        void (*change)(Connection&);
        const char* told;
    } cases[] = {
        {"a trigger named as SQLite's own", "backup.dba",
         [](Connection& c) { vt::test::plantTrigger(c, "sqlite_zz", "AFTER INSERT", "DELETE FROM shou WHERE rowid<>new.rowid"); },
         "触发器“sqlite_zz”"},
        {"an update trigger named as SQLite's own", "backup.dba",
         [](Connection& c) { vt::test::plantTrigger(c, "sqlite_up", "AFTER UPDATE", "DELETE FROM shou"); }, "触发器“sqlite_up”"},
        {"a history column that drops rows", "backup.dba",
         [](Connection& c) { vt::test::addColumnWithConstraint(c, "shou", "x TEXT UNIQUE ON CONFLICT IGNORE"); },
         "表“shou”的字段“x”"},
        {"an order column that replaces rows", "order.dba",
         [](Connection& c) { vt::test::addColumnWithConstraint(c, "shou", "\"x\" TEXT UNIQUE ON CONFLICT REPLACE"); },
         "表“shou”的字段“x”"},
        {"the program's index made unique", "order.dba", [](Connection& c) { vt::test::makeIndexUnique(c, "shou_gid"); },
         "索引“shou_gid”"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        vt::test::TempProgramFolder pf;
        pf.createDatabases();
        {
            Connection c;
            open(c, pf.file(k.file));
            c.exec("insert into shou (订单号,tid,gid) values ('A','A',1)");
            c.exec("insert into shou (订单号,tid,gid) values ('B','B',0)");
            k.change(c);
        }
        const QByteArray before = vt::test::readAll(pf.file(k.file));
        const QString problem = vt::store::checkDatabaseFile(
            pf.file(k.file), QString::fromUtf8(k.file) == "order.dba" ? DatabaseKind::Working : DatabaseKind::History);
        EXPECT_TRUE(problem.contains(QString::fromUtf8(k.told))) << problem.toStdString();
        EXPECT_TRUE(vt::test::readAll(pf.file(k.file)) == before) << "the check changed the file";
        EXPECT_FALSE(QFileInfo::exists(pf.file(k.file) + "-journal"));
    }
}

// The files of an older version pass in the forms the program's upgrades write: columns missing
// or added later (rowkey unquoted, as the history's keys add it; the templates' columns as the
// template window adds them), an index and a table not made yet, SQLite's statistics. The check
// brings them up to the current columns.
TEST(SchemaCheck, AcceptsTheProgramsOwnFormsOfAnOlderFile)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    {
        Connection o;
        open(o, pf.file("order.dba"));
        o.execNative("ALTER TABLE shou DROP COLUMN saddr");
        o.execNative("DROP INDEX shou_tid");
        o.execNative("DROP TABLE numbering");
        o.execNative("ALTER TABLE report DROP COLUMN did");
        o.exec("alter table report add column did varchar(32)");
        o.execNative("ANALYZE");
        Connection h;
        open(h, pf.file("backup.dba"));
        h.execNative("DROP INDEX shou_rowkey");
        h.execNative("ALTER TABLE shou DROP COLUMN rowkey");
        h.execNative("ALTER TABLE shou ADD COLUMN rowkey INTEGER");
        h.execNative("DROP TABLE sheng");
    }
    EXPECT_EQ(vt::store::checkDatabaseFile(pf.file("order.dba"), vt::store::DatabaseKind::Working), QString());
    EXPECT_EQ(vt::store::checkDatabaseFile(pf.file("backup.dba"), vt::store::DatabaseKind::History), QString());
    Connection o;
    EXPECT_TRUE(open(o, pf.file("order.dba")).contains("saddr"));
    EXPECT_TRUE(o.tableExists("numbering"));
}
