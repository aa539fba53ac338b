/*
 * Runs the main window's start against real files in a temporary program folder, then reads the
 * databases, the settings file and the scripted message boxes to see what it did. A test prepares
 * the folder, builds the window, calls FormCreate on it and reopens the files through fresh
 * connections. The window is held in the global Form1 and the end of the program in the terminated
 * flag; both outlive a test, so they are reset between starts. The cases cover archiving and
 * purging, the default order list, absent or damaged files, foreign database objects, the updater
 * and the exit question.
 */
#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "ProgramFolder.h"
#include "HostileSchema.h"
#include "platform/text/Clock.h"
#include "tests/support/BuildPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

using vt::db::Connection;

namespace {

// Compared whole where the print library is absent and as a prefix where a database is absent,
// because the database message may carry more text after it.
const QString kMissing = QStringLiteral("文件缺失，请重新安装程序！");
const QString kDamagedPrefix = QStringLiteral("文件遭到破坏请与售后联系进行修复！QQ:");

// GoogleTest builds a new fixture for each test, so the folder and the message script start fresh.
// Tests that loop over cases make their own folder and script inside the loop instead.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { vt::ui::resetTerminated(); }
    // Runs before the fixture's members are destroyed, so the window goes while its folder and
    // script still exist. Deleting null is harmless, which lets the looping tests delete their own
    // windows and leave Form1 null.
    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
        vt::ui::resetTerminated();
    }

    // Links the built library and updater into the folder instead of copying them. With
    // withLibrary false the name libprint.so stays free, for a test of its absence or for linking
    // another library under that name.
    void linkProgramFiles(bool withLibrary = true)
    {
        const QString bin = vt::test::binDir() + "/";
        if (withLibrary)
            QFile::link(bin + "libprint.so", pf.file("libprint.so"));
        QFile::link(bin + "update", pf.file("update"));
    }

    // The global is set before FormCreate runs, so code that reaches the window through Form1
    // during the start finds it.
    void start()
    {
        Form1 = new TForm1;
        Form1->FormCreate();
    }

    // The main window shown and closed with its title bar's close button, the window system's
    // request handed to the window; true when it closed.
    static bool closeByHand()
    {
        Form1->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form1));
        // Closing the QWindow rather than the widget sends the request along the path a title bar
        // click takes, so the window's close handling can ask its question and refuse.
        const bool closed = Form1->windowHandle()->close();
        EXPECT_EQ(Form1->isVisible(), !closed);
        return closed;
    }

    bool shownStartingWith(const QString& prefix) const
    {
        for (const QString& t : script.texts())
            if (t.startsWith(prefix))
                return true;
        return false;
    }

    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
};

// OLE dates count in days, so hours are divided by 24: 26 hours ago is about 1.083 days less than
// now.
double hoursAgo(double h)
{
    return vt::db::toOleDate(vt::text::Clock::now()) - h / 24.0;
}

} // namespace

TEST_F(StartupTest, ArchivesPrintedOrdersPurgesOldOnesAndClearsTicks)
{
    pf.createDatabases();
    linkProgramFiles();
    {
        // The connection lives in its own block so that it is closed before the start opens the
        // same file.
        Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("insert into shou (tid,订单号,outb,gid,姓名,快单打印,printime) values ('P1','P1',1,1,'张三',true,:t)",
               {{":t", hoursAgo(1)}});
        // OLD and NEW both have outb 2, the archived state, and differ in age: 26 hours is past
        // the keep time used when no setting is written, 10 hours is within it.
        c.exec("insert into shou (tid,outb,printime) values ('OLD',2,:t)", {{":t", hoursAgo(26)}});
        c.exec("insert into shou (tid,outb,printime) values ('NEW',2,:t)", {{":t", hoursAgo(10)}});
        // CUR has the tick value gid 1 and MERGED has gid 3. The start must reset the first and
        // leave the second, so clearing gid on the whole table would fail here.
        c.exec("insert into shou (tid,outb,gid) values ('CUR',0,1)");
        c.exec("insert into shou (tid,outb,gid) values ('MERGED',0,3)");
    }
    start();
    EXPECT_FALSE(vt::ui::terminated());
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join("|").toStdString();

    Connection c, h;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    ASSERT_TRUE(h.open(pf.file("backup.dba")));
    EXPECT_EQ(h.scalar("select count(*) from shou").toInt(), 1);
    EXPECT_EQ(h.scalar("select 姓名 from shou where tid='P1'").toString(), QStringLiteral("张三"));
    // The history row still has outb 1 while the working row has moved on to 2: the copy is taken
    // first and the mark set afterwards.
    EXPECT_EQ(h.scalar("select outb from shou where tid='P1'").toInt(), 1);
    EXPECT_EQ(c.scalar("select outb from shou where tid='P1'").toInt(), 2);
    EXPECT_EQ(c.scalar("select count(*) from shou where tid='OLD'").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from shou where tid='NEW'").toInt(), 1);
    EXPECT_EQ(c.scalar("select count(*) from shou where gid=1").toInt(), 0);
    EXPECT_EQ(c.scalar("select gid from shou where tid='MERGED'").toInt(), 3);
    // The library is bound and the main window shows the order page.
    EXPECT_NE(Form1->TaskKeys, nullptr);
    EXPECT_NE(Form1->md5Basegw, nullptr);
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(Form1->orders().rows().active());
}

// The age is the number of full-hour marks passed, not the time elapsed. With one day kept the
// limit is 24 marks.
TEST_F(StartupTest, PurgeCountsHourBoundariesFromTheKeepDays)
{
    pf.createDatabases();
    linkProgramFiles();
    vt::text::IniFile(pf.file("vsxut.dba")).writeInteger("secm", "days", 1);
    const QDateTime now = vt::text::Clock::now();
    // At 14:20 this is 14:00. H25 then lies at 13:00:01 yesterday, 25 hour marks back, and is
    // purged. H24 lies at 14:00:01 yesterday, 24 marks back, and stays although more than 24 hours
    // have elapsed.
    const QDateTime hourStart(now.date(), QTime(now.time().hour(), 0));
    {
        Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        // 25 boundaries back goes, 24 stays (both inside their hour, away from its edges).
        c.exec("insert into shou (tid,outb,printime) values ('H25',2,:t)",
               {{":t", vt::db::toOleDate(hourStart.addSecs(-25 * 3600 + 1))}});
        c.exec("insert into shou (tid,outb,printime) values ('H24',2,:t)",
               {{":t", vt::db::toOleDate(hourStart.addSecs(-24 * 3600 + 1))}});
        // Far older than the limit, but outb is 0: age alone must not remove an order that has not
        // been archived.
        c.exec("insert into shou (tid,outb,printime) values ('KEEP0',0,:t)", {{":t", hoursAgo(500)}});
    }
    start();
    Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("select count(*) from shou where tid='H25'").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from shou where tid='H24'").toInt(), 1);
    EXPECT_EQ(c.scalar("select count(*) from shou where tid='KEEP0'").toInt(), 1);
}

TEST_F(StartupTest, DefaultListIsTheUnprintedWaitingOrdersOfTheLastWeek)
{
    pf.createDatabases();
    linkProgramFiles();
    const QString today = vt::text::Clock::today().toString("yyyy-MM-dd");
    // Six days back plus today makes seven calendar days. The range opens at 17:00 on the first of
    // them and closes at 23:59:59 today.
    const QString first = vt::text::Clock::today().addDays(-6).toString("yyyy-MM-dd");
    {
        Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        // A null QString is bound as SQL NULL and an empty one as an empty string, because the
        // list condition has to accept both as "no refund". IN1 covers the first and IN2 the
        // second.
        const auto add = [&](const QString& tid, const QString& payTime, const QString& refund, bool printed) {
            c.exec("insert into shou (tid,订单号,statu,pay_time,退款,快单打印,ordercount) "
                   "values (:t,:t,'等待发货',:p,:r,:pr,1)",
                   {{":t", tid}, {":p", payTime}, {":r", refund.isNull() ? QVariant() : QVariant(refund)}, {":pr", printed}});
        };
        add("IN1", today + " 10:00:00", QString(), false);
        add("IN2", today + " 11:00:00", QString(""), false);
        // EARLY and EDGE sit one second apart on either side of the 17:00:00 opening, which shows
        // that the lower limit is inclusive.
        add("EARLY", first + " 16:59:59", QString(), false);
        add("EDGE", first + " 17:00:00", QString(), false);
        add("REFUND", today + " 09:00:00", QStringLiteral("已申请"), false);
        add("PRINTED", today + " 09:00:00", QString(), true);
    }
    start();
    // The statement is compared word for word, so a change to the default filter or its sort order
    // has to be made here too.
    EXPECT_EQ(Form1->orders().condition().listStatement() + Form1->orders().condition().sortClause(),
              "select * from shou where pay_time>='" + first + " 17:00:00' and pay_time<='" + today
                  + " 23:59:59' and statu='等待发货' and 快单打印=false and ((ordercount<2 and (退款 is null or 退款='')) "
                    "or (ordercount>1 and refound<2)) order by pay_time DESC,tid,orderno");
    QStringList tids;
    for (Form1->orders().rows().first(); !Form1->orders().rows().eof(); Form1->orders().rows().next())
        tids << Form1->orders().rows().asString("tid");
    // Newest payment first: 11:00 today, 10:00 today, then the edge of the first day. REFUND and
    // PRINTED lie inside the time range and drop out through their own conditions.
    EXPECT_EQ(tids, (QStringList{"IN2", "IN1", "EDGE"}));
}

TEST_F(StartupTest, MissingColumnStartsTheUpdaterAndTheProgramStillOpens)
{
    pf.createDatabases();
    linkProgramFiles();
    // Both files lose the same three columns, so the working table and the history still match
    // each other while both lack what the program expects.
    for (const char* f : {"order.dba", "backup.dba"}) {
        Connection c;
        ASSERT_TRUE(c.open(pf.file(f)));
        c.execNative("ALTER TABLE shou DROP COLUMN saddr");
        c.execNative("ALTER TABLE shou DROP COLUMN sendphone");
        c.execNative("ALTER TABLE shou DROP COLUMN sendname");
    }
    start();
    EXPECT_FALSE(vt::ui::terminated());
    // The window opens on the table as it was at the start; columns the updater adds later do not
    // appear in the list already open.
    EXPECT_FALSE(Form1->orders().hasField("sendname"));
    // The updater runs on its own; wait for it to bring both files up to date (the bound only ends
    // a hung test).
    bool done = false;
    // 1800 rounds of 100 ms allow at least three minutes. Each round opens new connections and
    // closes them again, so the check reads the files' present columns and holds neither file open
    // while it sleeps.
    for (int i = 0; i < 1800 && !done; ++i) {
        QThread::msleep(100);
        Connection o, h;
        done = o.open(pf.file("order.dba")) && h.open(pf.file("backup.dba")) && o.columns("shou").contains("saddr")
            && h.columns("shou").contains("saddr");
    }
    EXPECT_TRUE(done);
}

TEST_F(StartupTest, MissingPrintLibraryIsReportedOnceAndExitSkipsIt)
{
    pf.createDatabases();
    linkProgramFiles(false);
    start();
    // Comparing the whole list also proves that the message came once and that nothing else was
    // shown.
    EXPECT_EQ(script.texts(), QStringList{kMissing});
    EXPECT_EQ(Form1->TaskKeys, nullptr);
    EXPECT_FALSE(vt::ui::terminated());
    // Drops the start's message, so the comparison after closing sees just what the exit showed.
    // With no library bound, the exit must add no further message.
    script.clear();
    script.answer(vt::ui::Yes);
    EXPECT_TRUE(closeByHand());
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("确定要退出程序吗？")});
}

// The file loads, but without the TaskKeys export neither function pointer may be set. Unlike an
// absent file, this case shows no message.
TEST_F(StartupTest, LibraryWithoutTaskKeysIsTreatedAsMissingWithoutMessage)
{
    pf.createDatabases();
    linkProgramFiles(false);
    // Any loadable library that lacks the export.
    QFile::link(QStringLiteral("/usr/lib/x86_64-linux-gnu/libsqlite3.so.0"), pf.file("libprint.so"));
    start();
    EXPECT_TRUE(script.texts().isEmpty());
    EXPECT_EQ(Form1->TaskKeys, nullptr);
    EXPECT_EQ(Form1->md5Basegw, nullptr);
}

TEST_F(StartupTest, ExitAnsweredNoKeepsRunningAndLeavesSettingsAlone)
{
    pf.createDatabases();
    linkProgramFiles();
    start();
    // Whether the start has already written the settings file is not assumed; the test checks that
    // answering No leaves that as it was.
    const bool existed = QFile::exists(pf.file("vsxut.dba"));
    // The typed 9 serves as the marker: it must reach secm/days in the settings file after Yes.
    Form1->Edit20->setText("9");
    script.answer(vt::ui::No);
    EXPECT_FALSE(closeByHand());
    EXPECT_FALSE(vt::ui::terminated());
    EXPECT_EQ(QFile::exists(pf.file("vsxut.dba")), existed);
    script.answer(vt::ui::Yes);
    EXPECT_TRUE(closeByHand());
    EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readInteger("secm", "days", 0), 9);
    EXPECT_TRUE(vt::ui::terminated());
}

// The stored server name cannot be reached, so the start works on the local order.dba and leaves
// the server field empty. The name stays in the settings file, so a passing network failure does
// not erase the user's choice.
TEST_F(StartupTest, NetworkServerUnreachableFallsBackToLocalFilesSilently)
{
    pf.createDatabases();
    linkProgramFiles();
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("rname", "id", "nosuchserver");
    start();
    EXPECT_FALSE(vt::ui::terminated());
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join("|").toStdString();
    EXPECT_TRUE(Form1->Edit21->text().isEmpty());
    EXPECT_EQ(Form1->WorkingDatabasePath, pf.file("order.dba"));
    EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readString("rname", "id"), "nosuchserver");
}

// Bad database files: the message, a clean end, and the file left as it was.
TEST_F(StartupTest, BadWorkingDatabaseEndsCleanlyAndKeepsTheFile)
{
    // Builds a sound database in a folder of its own and keeps the first 3000 bytes, giving a file
    // that begins like a real one but ends too early. Plain text would not exercise that case.
    const QByteArray truncated = [] {
        vt::test::TempProgramFolder t;
        t.createDatabases();
        QFile f(t.file("order.dba"));
        f.open(QIODevice::ReadOnly);
        return f.read(3000);
    }();
    // The expected texts are prefixes in the order shown. An absent file gives two messages, the
    // missing notice and then the damage notice; a file that exists but cannot be used starts with
    // the damage notice.
    const struct { const char* name; bool exists; QByteArray bytes; QStringList expected; } cases[] = {
        {"missing", false, {}, {kMissing, kDamagedPrefix}},
        {"empty", true, QByteArray(), {kDamagedPrefix}},
        {"text", true, QByteArray("just some text\n"), {kDamagedPrefix}},
        {"truncated", true, truncated, {kDamagedPrefix}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::test::TempProgramFolder folder;
        folder.createDatabases();
        // Removed in each case and written back when the case has bytes, so that "missing" and
        // "empty" differ in nothing but whether the file exists.
        QFile::remove(folder.file("order.dba"));
        if (c.exists)
            folder.writeFile("order.dba", c.bytes);
        vt::ui::Script s;
        vt::ui::resetTerminated();
        TForm1* w = new TForm1;
        Form1 = w;
        w->FormCreate();
        EXPECT_TRUE(vt::ui::terminated());
        const QStringList texts = s.texts();
        // Further messages are allowed after the expected ones. The assertion also keeps the index
        // in the loop below within the list.
        ASSERT_GE(texts.size(), c.expected.size());
        for (int i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(c.expected[i])) << texts[i].toStdString();
        // An absent file must still be absent, so a start that quietly creates an empty database
        // in its place fails here.
        EXPECT_EQ(QFile::exists(folder.file("order.dba")), c.exists);
        if (c.exists) {
            QFile f(folder.file("order.dba"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.bytes);
        }
        // Each case has its own window, deleted before the case's script and folder go out of
        // scope. Setting Form1 to null keeps TearDown from deleting it again.
        delete w;
        Form1 = nullptr;
    }
}

// The same checks for backup.dba, with order.dba left sound so that the history alone stops the
// start. Here one expected text per case is enough, since just the first message is compared.
TEST_F(StartupTest, BadHistoryDatabaseEndsCleanly)
{
    const QByteArray truncated = [] {
        vt::test::TempProgramFolder t;
        t.createDatabases();
        QFile f(t.file("backup.dba"));
        f.open(QIODevice::ReadOnly);
        return f.read(5000);
    }();
    const struct { const char* name; bool exists; QByteArray bytes; QString expected; } cases[] = {
        {"missing", false, {}, kMissing},
        {"damaged", true, QByteArray("garbage garbage garbage"), kDamagedPrefix},
        {"empty", true, QByteArray(), kDamagedPrefix},
        {"truncated", true, truncated, kDamagedPrefix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::test::TempProgramFolder folder;
        folder.createDatabases();
        QFile::remove(folder.file("backup.dba"));
        if (c.exists)
            folder.writeFile("backup.dba", c.bytes);
        vt::ui::Script s;
        vt::ui::resetTerminated();
        TForm1* w = new TForm1;
        Form1 = w;
        w->FormCreate();
        EXPECT_TRUE(vt::ui::terminated());
        ASSERT_FALSE(s.texts().isEmpty());
        EXPECT_TRUE(s.texts().first().startsWith(c.expected)) << s.texts().first().toStdString();
        EXPECT_EQ(QFile::exists(folder.file("backup.dba")), c.exists);
        if (c.exists) {
            QFile f(folder.file("backup.dba"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.bytes);
        }
        delete w;
        Form1 = nullptr;
    }
}

// A database holding what the program does not make (a copied or tampered file): the start names
// the file and the object, ends, and the object has run on no write of the start (the trigger
// would empty the orders at the start's clearing of the ticks or its archiving).
TEST_F(StartupTest, ADatabaseWithObjectsOfAnotherProgramIsNotUsed)
{
    // The sql field is read in three ways: null means the object is planted by a helper chosen
    // from the expected text, a value starting with "x " is a column definition to add to shou,
    // and anything else is run as it stands.
    const struct { const char* name; const char* file; const char* sql; const char* told; } cases[] = {
        {"a trigger in the orders", "order.dba",
         "create trigger wipe after update on shou begin delete from shou; end", "order.dba中有本程序不建立的对象：触发器“wipe”"},
        {"a view in the orders", "order.dba", "create view shou_all as select * from shou",
         "order.dba中有本程序不建立的对象：视图“shou_all”"},
        {"a trigger in the history", "backup.dba",
         "create trigger keep_one after insert on shou begin delete from shou where id<>new.id; end",
         "backup.dba中有本程序不建立的对象：触发器“keep_one”"},
        // Named as SQLite's own, or the program's own objects with a constraint added.
        {"a trigger named as SQLite's own", "backup.dba", nullptr, "backup.dba中有本程序不建立的对象：触发器“sqlite_zz”"},
        {"a history column that drops rows", "backup.dba", "x TEXT UNIQUE ON CONFLICT IGNORE", "表“shou”的字段“x”"},
        {"an order column that replaces rows", "order.dba", "x TEXT UNIQUE ON CONFLICT REPLACE", "表“shou”的字段“x”"},
        {"the program's index made unique", "order.dba", nullptr, "order.dba中有本程序不建立的对象：索引“shou_gid”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::test::TempProgramFolder folder;
        folder.createDatabases();
        {
            Connection w;
            ASSERT_TRUE(w.open(folder.file("order.dba")));
            // T1 is ticked and P1 is printed but not archived, so a normal start would update both
            // rows and insert P1 into the history. Those are the writes that would set off a
            // planted trigger.
            w.exec("insert into shou (订单号,tid,gid) values ('T1','T1',1)");
            w.exec("insert into shou (订单号,tid,outb) values ('P1','P1',1)");
            Connection h;
            ASSERT_TRUE(h.open(folder.file("backup.dba")));
            // A row already in the history shows whether keep_one ran: inserting P1 would make
            // that trigger delete H1.
            h.exec("insert into shou (订单号,tid) values ('H1','H1')");
            Connection t;
            ASSERT_TRUE(t.open(folder.file(c.file)));
            const QString sql = QString::fromUtf8(c.sql ? c.sql : "");
            // Cases without SQL are told apart by the object name in the expected message, so
            // renaming an object there also changes which helper runs.
            if (QString::fromUtf8(c.told).contains("sqlite_zz"))
                vt::test::plantTrigger(t, "sqlite_zz", "AFTER INSERT", "DELETE FROM shou WHERE rowid<>new.rowid");
            else if (QString::fromUtf8(c.told).contains("shou_gid"))
                vt::test::makeIndexUnique(t, "shou_gid");
            else if (sql.startsWith("x "))
                vt::test::addColumnWithConstraint(t, "shou", sql);
            else
                t.execNative(sql);
        }
        vt::ui::Script s;
        vt::ui::resetTerminated();
        TForm1* w = new TForm1;
        Form1 = w;
        w->FormCreate();
        EXPECT_TRUE(vt::ui::terminated());
        ASSERT_FALSE(s.texts().isEmpty());
        EXPECT_TRUE(s.texts().first().contains(QString::fromUtf8(c.told))) << s.texts().first().toStdString();
        delete w;
        Form1 = nullptr;
        Connection r;
        ASSERT_TRUE(r.open(folder.file("order.dba")));
        // Both orders must survive with outb not moved to 2, which shows that neither the wipe
        // trigger nor the archive mark touched them.
        EXPECT_EQ(r.scalar("select count(*) from shou where tid in ('T1','P1') and outb<>2").toInt(), 2);
        // The tick is checked where order.dba itself was refused: T1 keeping gid 1 means the
        // clearing did not run on it.
        if (QString::fromUtf8(c.file) == QLatin1String("order.dba"))
            EXPECT_EQ(r.scalar("select gid from shou where tid='T1'").toInt(), 1);
        Connection h;
        ASSERT_TRUE(h.open(folder.file("backup.dba")));
        // One row means that H1 is still there and P1 was not added.
        EXPECT_EQ(h.scalar("select count(*) from shou").toInt(), 1);
    }
}

// A failed save must not trap the user in the program: after Yes the window closes and the program
// ends, with the save failure shown second, after the question.
TEST_F(StartupTest, ExitEndsAndSaysSoWhenTheSettingsCannotBeWritten)
{
    pf.createDatabases();
    linkProgramFiles();
    start();
    Form1->ProgramFolder = pf.path() + "gone/"; // a folder that does not exist: every write fails
    script.clear();
    script.answer(vt::ui::Yes);
    EXPECT_TRUE(closeByHand());
    EXPECT_TRUE(vt::ui::terminated());
    ASSERT_GE(script.texts().size(), 2);
    EXPECT_EQ(script.texts().first(), QStringLiteral("确定要退出程序吗？"));
    EXPECT_TRUE(script.texts()[1].startsWith(QStringLiteral("程序设置无法保存到 vsxut.dba"))) << script.texts()[1].toStdString();
}

// The archive copy goes column by column by name, and a copy that fails marks nothing.
TEST_F(StartupTest, ArchiveCopiesByColumnNameAndAFailedCopyMarksNothing)
{
    const struct { const char* name; const char* historyChange; bool copies; } cases[] = {
        // 姓名 moved to the end of the history's table, as the updater adding it late leaves it.
        {"other column order", "ALTER TABLE shou DROP COLUMN 姓名; ALTER TABLE shou ADD COLUMN \"姓名\" TEXT COLLATE NOCASE", true},
        {"history lacks a column", "ALTER TABLE shou DROP COLUMN 保价金额", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        vt::test::TempProgramFolder folder;
        folder.createDatabases();
        // Linked by hand because linkProgramFiles works on the fixture's folder, not on the one
        // made for this case.
        for (const char* lib : {"libprint.so", "update"})
            QFile::link(vt::test::binDir() + "/" + lib, folder.file(lib));
        {
            Connection c, h;
            ASSERT_TRUE(c.open(folder.file("order.dba")));
            ASSERT_TRUE(h.open(folder.file("backup.dba")));
            h.execNativeScript(QString::fromUtf8(k.historyChange));
            // The name and the phone have different values, so a copy made by column position,
            // once 姓名 has moved to the end, would put them in the wrong columns and fail the
            // checks below.
            c.exec("insert into shou (tid,outb,姓名,电话,printime) values ('P1',1,'张三','138',:t)", {{":t", hoursAgo(1)}});
        }
        vt::ui::Script s;
        vt::ui::resetTerminated();
        TForm1* w = new TForm1;
        Form1 = w;
        w->FormCreate();
        Connection c, h;
        ASSERT_TRUE(c.open(folder.file("order.dba")));
        ASSERT_TRUE(h.open(folder.file("backup.dba")));
        if (k.copies) {
            EXPECT_TRUE(s.texts().isEmpty()) << s.texts().join("|").toStdString();
            EXPECT_EQ(h.scalar("select 姓名 from shou where tid='P1'").toString(), QStringLiteral("张三"));
            EXPECT_EQ(h.scalar("select 电话 from shou where tid='P1'").toString(), "138");
            EXPECT_EQ(c.scalar("select outb from shou where tid='P1'").toInt(), 2);
        } else {
            // Reported; the row stays unarchived for the next start, and printing is still bound.
            ASSERT_EQ(s.shown().size(), 1);
            EXPECT_EQ(s.shown().first().kind, vt::ui::Shown::Error);
            EXPECT_TRUE(s.shown().first().text.startsWith(QStringLiteral("历史数据库 backup.dba 的订单表缺少字段：保价金额。")));
            EXPECT_EQ(h.scalar("select count(*) from shou").toInt(), 0);
            // outb stays 1 because the copy failed. Marking it 2 would drop the order from later
            // archiving and let the purge delete it with no copy in the history.
            EXPECT_EQ(c.scalar("select outb from shou where tid='P1'").toInt(), 1);
            EXPECT_NE(w->TaskKeys, nullptr);
        }
        EXPECT_FALSE(vt::ui::terminated());
        delete w;
        Form1 = nullptr;
    }
}

// The update has no condition, so the shop rows already present become OT with session S1 before a
// TB row is added after them. Kind 2 and session S1 therefore come from the earlier row, not from
// the one added last.
TEST_F(StartupTest, FirstShopRowDecidesTheWaybillInterface)
{
    pf.createDatabases();
    linkProgramFiles();
    {
        Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set type='OT',sess='S1'");
        c.exec("insert into tuser (用户名,type,sess) values ('second','TB','S2')");
    }
    start();
    EXPECT_EQ(Form1->WaybillApiKind, 2);
    EXPECT_EQ(Form1->ShopSession, "S1");
    EXPECT_EQ(Form1->DBLookupComboBox1->currentText(), "admin");
}

// The README's route: a program folder prepared by makedb holds the library and the updater.
TEST_F(StartupTest, AFolderMadeByMakedbStartsWithItsLibraryAndUpdater)
{
    // Neither createDatabases nor linkProgramFiles is called here, so what the start finds in the
    // folder was put there by makedb.
    QProcess makedb;
    makedb.start(vt::test::binDir() + "/makedb", {pf.path()});
    // Waits up to 60 seconds. The exit code has a meaning only once the process has finished, so
    // this is asserted first.
    ASSERT_TRUE(makedb.waitForFinished(60000));
    ASSERT_EQ(makedb.exitCode(), 0) << makedb.readAllStandardError().toStdString();
    start();
    EXPECT_FALSE(vt::ui::terminated());
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join("|").toStdString();
    EXPECT_NE(Form1->TaskKeys, nullptr);
    EXPECT_TRUE(QFileInfo(pf.file("update")).isExecutable());
}
