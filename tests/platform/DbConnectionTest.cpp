/*
 * Exercises the database layer on real SQLite files in a temporary folder: which files open, how
 * values and dates are stored, how rows travel between files, how transactions end and how
 * failures are reported. A test typically creates a file through Connection, writes to it and
 * reads the result back with scalar or Dataset. exec and scalar accept the program's own dialect,
 * with datediff, Now(), true and "in 'file'", while execNative is given plain SQLite statements.
 * Refused statements throw DbError, whereas open gives false with a text. Connections to the same
 * file share its locks, so closing, committing and attaching must come in the order shown.
 */
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace vt::db;

namespace {

// A fingerprint of the file's content. An absent file gives "missing", so a file that appears
// between two calls shows as a change too.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// ASSERT_TRUE works only in a function returning void and leaves just this helper; the calling
// test carries on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A database of several pages.
QByteArray validDatabaseBytes(const QString& path)
{
    Connection c;
    EXPECT_TRUE(c.create(path));
    c.execNative("create table t (id integer primary key, s text)");
    // One transaction around all 2000 inserts, instead of a commit to disk for each row.
    Transaction tx(c);
    for (int i = 0; i < 2000; ++i)
        c.execNative("insert into t (s) values (:s)", {{":s", QString(40, QChar(u'a' + i % 26))}});
    tx.commit();
    // Closed before the file is read, so that the bytes are those of a finished database.
    c.close();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A local date and time; seconds and milliseconds may be left out.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

// Each test gets a fresh folder, removed with its contents when the fixture goes. file() only
// builds a path and creates nothing.
class DbConnection : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(DbConnection, OpenRefusesFilesThatAreNoWholeDatabase)
{
    const QByteArray good = validDatabaseBytes(file("good.dba"));
    // Makes sure there are several pages, so that the halved and the shortened copies still begin
    // with an intact header and can be refused only for what is missing further on.
    ASSERT_GT(good.size(), 8192);
    struct Bad {
        const char* name;
        QByteArray bytes;
        // False leaves the file absent, to check that opening does not create it.
        bool create;
    };
    // The 60 bytes end inside SQLite's 100-byte header. The text file is 32 x 300 = 9600 bytes
    // long, so it is refused for its content and not for being short.
    const Bad cases[] = {
        {"missing.dba", {}, false},
        {"empty.dba", {}, true},
        {"truncated.dba", good.left(good.size() / 2), true},
        {"cut-in-page.dba", good.left(good.size() - 100), true},
        {"header-only.dba", good.left(60), true},
        {"text.dba", QByteArray("this is no database, just text\r\n").repeated(300), true},
    };
    for (const Bad& b : cases) {
        const QString path = file(b.name);
        if (b.create)
            writeBytes(path, b.bytes);
        // Compared again after the failed open: a refused file must be left byte for byte as it
        // was.
        const QByteArray before = digest(path);
        Connection c;
        QString error;
        EXPECT_FALSE(c.open(path, &error)) << b.name;
        EXPECT_FALSE(error.isEmpty()) << b.name;
        EXPECT_FALSE(c.isOpen()) << b.name;
        EXPECT_EQ(digest(path), before) << b.name;
        EXPECT_EQ(QFileInfo::exists(path), b.create) << b.name;
    }
    // The counter-check: the uncut bytes open and hold all 2000 rows.
    Connection c;
    EXPECT_TRUE(c.open(file("good.dba")));
    EXPECT_EQ(c.scalar("select count(*) from t").toInt(), 2000);
}

TEST_F(DbConnection, ParametersKeepTheirTypes)
{
    Connection c;
    ASSERT_TRUE(c.create(file("p.dba")));
    // The column has no declared type, so SQLite converts nothing and typeof shows the type
    // exactly as it was bound.
    c.execNative("create table v (x)");
    const QDateTime dt = at(2024, 1, 1, 12, 0);
    // Booleans are stored as integers and dates as real day numbers. 1 << 40 does not fit in 32
    // bits, so it shows that large integers are not cut.
    const QList<QPair<QVariant, QString>> cases = {
        {QVariant(), "null"},
        {QVariant(true), "integer"},
        {QVariant(42), "integer"},
        {QVariant(qlonglong(1) << 40), "integer"},
        {QVariant(2.5), "real"},
        {QVariant(dt), "real"},
        {QVariant(QStringLiteral("文本")), "text"},
        {QVariant(QByteArray("\x01\x02", 2)), "blob"},
    };
    for (const auto& cs : cases) {
        c.execNative("delete from v");
        // The parameter is named without its colon here and with it further down; both forms are
        // accepted.
        c.exec("insert into v (x) values (:x)", {{"x", cs.first}});
        EXPECT_EQ(c.scalar("select typeof(x) from v").toString(), cs.second) << cs.second.toStdString();
    }
    c.execNative("delete from v");
    c.exec("insert into v (x) values (:x)", {{":x", dt}});
    // 2024-01-01 is day 45292 counted from 1899-12-30, and noon adds 0.5.
    EXPECT_DOUBLE_EQ(c.scalar("select x from v").toDouble(), 45292.5);
    // With no matching row, scalar gives an invalid value, not 0.
    EXPECT_FALSE(c.scalar("select x from v where x=-99").isValid());
}

TEST_F(DbConnection, OleDateRoundTripsToTheMillisecond)
{
    EXPECT_DOUBLE_EQ(toOleDate(at(1899, 12, 30, 0, 0)), 0.0);
    // Before day zero the whole part is negative but the time of day still counts away from zero:
    // 29 December is -1 and 06:00 is .25, giving -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(toOleDate(at(1899, 12, 29, 6, 0)), -1.25);
    EXPECT_DOUBLE_EQ(toOleDate(at(2024, 1, 1, 18, 0)), 45292.75);
    // The values sit where rounding hurts: one millisecond before midnight, one after it, and a
    // time on the negative side of day zero.
    for (const QDateTime& dt : {at(2024, 2, 29, 23, 59, 59, 999), at(2000, 1, 1, 0, 0, 0, 1), at(1899, 12, 29, 6, 0, 0, 7),
                                at(2031, 7, 15, 10, 0, 0, 0)})
        EXPECT_EQ(fromOleDate(toOleDate(dt)), dt) << dt.toString(Qt::ISODateWithMs).toStdString();
}

TEST_F(DbConnection, DateDiffCountsBoundaries)
{
    Connection c;
    ASSERT_TRUE(c.create(file("d.dba")));
    struct D {
        const char* unit;
        QDateTime a, b;
        int expected;
    };
    // What counts is the number of unit boundaries crossed, not the time elapsed. 09:59:59 to
    // 10:00:00 is one second but 1 hour, while 10:00:00 to 10:59:59 gives 0. Going back from 10:00
    // to 09:59 the day before crosses 24 + 1 hours, so -25. "n" stands for minutes and "m" for
    // months.
    const D cases[] = {
        {"h", at(2024, 5, 1, 9, 59, 59), at(2024, 5, 1, 10, 0, 0), 1},
        {"h", at(2024, 5, 1, 10, 0, 0), at(2024, 5, 1, 10, 59, 59), 0},
        {"h", at(2024, 5, 1, 23, 30), at(2024, 5, 2, 0, 10), 1},
        {"h", at(2024, 5, 1, 10, 0), at(2024, 5, 2, 10, 0), 24},
        {"h", at(2024, 5, 2, 10, 0), at(2024, 5, 1, 9, 59), -25},
        {"d", at(2024, 5, 1, 23, 59), at(2024, 5, 2, 0, 1), 1},
        {"n", at(2024, 5, 1, 10, 0, 59), at(2024, 5, 1, 10, 1, 0), 1},
        {"s", at(2024, 5, 1, 10, 0, 0, 900), at(2024, 5, 1, 10, 0, 1, 0), 1},
        {"m", at(2024, 1, 31, 12, 0), at(2024, 2, 1, 0, 0), 1},
        {"yyyy", at(2023, 12, 31, 23, 59), at(2024, 1, 1, 0, 0), 1},
    };
    for (const D& d : cases) {
        // The unit is part of the statement text; the two times are bound.
        const QVariant v = c.scalar(QStringLiteral("select datediff('%1',:a,:b)").arg(d.unit), {{"a", d.a}, {"b", d.b}});
        EXPECT_EQ(v.toInt(), d.expected) << d.unit << " " << d.a.toString().toStdString() << " -> " << d.b.toString().toStdString();
    }
    // Text times count as well; NULL gives NULL.
    EXPECT_EQ(c.scalar("select datediff('h','2024-05-01 09:59:00','2024-05-01 11:00:00')").toInt(), 2);
    // A null argument makes the result null, which arrives as an invalid value.
    EXPECT_FALSE(c.scalar("select datediff('h',null,Now())").isValid());
}

TEST_F(DbConnection, PurgeStatementKeepsRowsWithinTheHours)
{
    Connection c;
    ASSERT_TRUE(c.create(file("purge.dba")));
    c.execNative("create table shou (id integer primary key autoincrement, outb int default 0, printime datetime default 0)");
    const QDateTime now = vt::text::Clock::now();
    // Cut to the full hour, so that the offsets below give known boundary counts whatever the
    // current minute is.
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
    c.exec("insert into shou (outb,printime) values (2,:t)", {{"t", hour.addSecs(-25 * 3600)}});          // 25 boundaries
    c.exec("insert into shou (outb,printime) values (2,:t)", {{"t", hour.addSecs(-24 * 3600 + 60)}});     // 24
    c.exec("insert into shou (outb,printime) values (1,:t)", {{"t", hour.addSecs(-100 * 3600)}});         // not archived
    // Only row 1 goes, at 25 boundaries. Row 2 lies one minute into the same hour yesterday, which
    // is 24 and not above 24; row 3 is old enough but has outb 1.
    EXPECT_EQ(c.exec("delete from shou where outb=2 and datediff('h',printime,Now())>24"), 1);
    EXPECT_EQ(c.scalar("select group_concat(id) from shou").toString(), QStringLiteral("2,3"));
}

TEST_F(DbConnection, NowIsTheLocalTimeOnEveryRowOfAStatement)
{
    Connection c;
    ASSERT_TRUE(c.create(file("now.dba")));
    c.execNative("create table t (id integer primary key, at real)");
    // Fills ids 1 to 5000 and leaves the time column null, so a row missed by the update would be
    // caught below.
    c.execNative("with recursive n(i) as (select 1 union all select i+1 from n where i<5000) insert into t (id) select i from n");
    // Taken before and after the update. Each stored time must lie between the two, so the count
    // of rows outside must be 0.
    const double before = toOleDate(vt::text::Clock::now());
    EXPECT_EQ(c.exec("update t set at=Now()"), 5000);
    const double after = toOleDate(vt::text::Clock::now());
    EXPECT_EQ(c.scalar("select count(*) from t where at is null or at<:a or at>:b", {{"a", before}, {"b", after}}).toInt(), 0);
    // Later statements see a later time.
    vt::text::Clock::advance(1000);
    // The statement takes its time from Clock, so moving Clock forward moves Now() too.
    EXPECT_GT(c.scalar("select Now()").toDouble(), after);
}

TEST_F(DbConnection, DefaultPageCacheGivesTheConnectionItsOwnSizeBack)
{
    Connection c;
    ASSERT_TRUE(c.create(file("cache.dba")));
    // SQLite reports a cache size in KiB as a negative number, so -2000 is 2000 KiB and a lower
    // value means a larger cache.
    auto size = [&] { return c.scalar("PRAGMA cache_size").toLongLong(); };
    const qint64 own = size();
    ASSERT_LT(own, -2000); // the large cache every connection gets for sorting
    {
        // The small size lasts as long as this object; its destructor puts back the size found at
        // the start.
        const DefaultPageCache small(c);
        EXPECT_EQ(size(), -2000);
    }
    EXPECT_EQ(size(), own);
    // A failing statement inside leaves the connection's own size behind as well.
    try {
        // The exception leaves this block past the object, so the size is restored while the stack
        // unwinds.
        const DefaultPageCache small(c);
        c.execNative("insert into missing values (1)");
        FAIL() << "the statement should fail";
    } catch (const DbError&) {
    }
    EXPECT_EQ(size(), own);
    // On a closed connection it does nothing.
    c.close();
    const DefaultPageCache none(c);
}

TEST_F(DbConnection, CopiesRowsBetweenFilesThroughInClause)
{
    const QString working = file("order.dba"), history = file("backup.dba");
    // id is deliberately no primary key, so the same row can be copied into the history twice.
    // collate nocase lets 'A' find the rows stored as 'a'.
    const char* schema = "create table shou (id integer, tid text collate nocase, outb int default 0, gid int default 0, 总重 int)";
    {
        Connection w;
        ASSERT_TRUE(w.create(working));
        w.execNative(schema);
        w.exec("insert into shou (id,tid,outb) values (1,'a',1),(2,'a',1),(3,'b',0),(4,'c',1)");
        Connection h;
        ASSERT_TRUE(h.create(history));
        h.execNative(schema);
    }
    Connection w, h;
    ASSERT_TRUE(w.open(working));
    ASSERT_TRUE(h.open(history));

    // The source table is read from the file named after "in", while the target belongs to this
    // connection. Rows 1, 2 and 4 have outb 1.
    EXPECT_EQ(h.exec("insert into shou select * from shou in '" + working + "' where outb=1"), 3);
    // Marked as 2 only after the copy; the other way round, the copy would find no row with outb
    // 1.
    EXPECT_EQ(w.exec("update shou set outb=2 where outb=1"), 3);
    EXPECT_EQ(h.scalar("select group_concat(id) from shou").toString(), QStringLiteral("1,2,4"));
    // Ids may repeat in the history.
    EXPECT_EQ(h.exec("insert into shou select * from shou in '" + working + "' where tid='A'"), 2);
    EXPECT_EQ(h.scalar("select count(*) from shou where id=1").toInt(), 2);

    // Batch edit of history copies of ticked working rows.
    w.exec("update shou set gid=1 where tid='c'");
    // The subquery looks up the ticked ids in the working file and the update changes the history.
    // Only 'c' is ticked, and it was copied once.
    EXPECT_EQ(h.exec("update shou set 总重=7 where tid in (select tid from shou in '" + working + "' where outb=2 and gid=1)"), 1);

    // And back into the working file.
    w.exec("delete from shou where tid='c'");
    // Here the other file is the target. The 7 set in the history comes along, and the working
    // connection sees it in its next query.
    EXPECT_EQ(h.exec("insert into shou in '" + working + "' select * from shou where tid='c'"), 1);
    EXPECT_EQ(w.scalar("select 总重 from shou where tid='c'").toInt(), 7);

    // A missing file is an error and is not created.
    const QString missing = file("nowhere.dba");
    // Attaching a missing file would normally create it empty, so its existence has to be checked
    // first.
    EXPECT_THROW(h.exec("insert into shou select * from shou in '" + missing + "' where outb=1"), DbError);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A file is attached outside transactions only.
    const QString third = file("third.dba");
    {
        Connection t;
        ASSERT_TRUE(t.create(third));
        t.execNative(schema);
    }
    // SQLite attaches no file inside a transaction. The third file is new to this connection; the
    // working file was attached earlier and would not show this.
    h.begin();
    EXPECT_THROW(h.exec("insert into shou select * from shou in '" + third + "'"), DbError);
    h.rollback();
    // The same statement works once the transaction has ended; it copies 0 rows because the third
    // file's table is empty.
    EXPECT_EQ(h.exec("insert into shou select * from shou in '" + third + "'"), 0);
}

TEST_F(DbConnection, TransactionRollsBackUnlessCommitted)
{
    Connection c;
    ASSERT_TRUE(c.create(file("tx.dba")));
    c.execNative("create table t (a int)");
    {
        // Left without a commit, so the destructor rolls the insert back.
        Transaction tx(c);
        EXPECT_TRUE(c.inTransaction());
        c.exec("insert into t values (1)");
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.scalar("select count(*) from t").toInt(), 0);
    {
        Transaction tx(c);
        c.exec("insert into t values (1)");
        tx.commit();
    }
    EXPECT_EQ(c.scalar("select count(*) from t").toInt(), 1);
    EXPECT_THROW(c.exec("insert into nosuch values (1)"), DbError);
}

// The change hook runs before a write's commit waits for another connection's reader, so it can let
// that reader go: the write then goes in at once. Reads run no hook; it stays across close and open.
TEST_F(DbConnection, TheChangeHookRunsBeforeTheCommitWaitsForAReader)
{
    Connection writer, reader;
    ASSERT_TRUE(writer.create(file("hook.dba")));
    writer.execNative("create table t (a int)");
    ASSERT_TRUE(reader.open(file("hook.dba")));
    int hooked = 0;
    // BEGIN alone takes no lock; the read after it does, and the lock stays until the reader
    // commits.
    auto holdTheFile = [&] {
        reader.execNative("BEGIN");
        reader.scalar("select count(*) from t"); // the reader holds the file until it commits
    };
    // Lets the reader go at the moment the writer needs the file. The check is needed because
    // COMMIT outside a transaction is an error.
    writer.setChangeHook([&] {
        ++hooked;
        if (reader.inTransaction())
            reader.execNative("COMMIT");
    });
    holdTheFile();
    writer.exec("insert into t values (1)");
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(writer.scalar("select count(*) from t").toInt(), 1);
    // Still 1 after the query above, so reading did not call the hook.
    EXPECT_EQ(hooked, 1);

    writer.close();
    ASSERT_TRUE(writer.open(file("hook.dba")));
    holdTheFile();
    {
        // The insert and its commit together run the hook once. That it runs at all after the
        // reopening shows that it survived the close.
        Transaction tx(writer);
        writer.exec("insert into t values (2)");
        tx.commit();
    }
    EXPECT_EQ(hooked, 2);
    // An empty function removes the hook. The next insert needs none, since the reader's
    // transaction was already ended.
    writer.setChangeHook({});
    writer.exec("insert into t values (3)");
    EXPECT_EQ(hooked, 2);
    EXPECT_EQ(reader.scalar("select count(*) from t").toInt(), 3);
}

TEST_F(DbConnection, SchemaProbes)
{
    Connection c;
    ASSERT_TRUE(c.create(file("s.dba")));
    c.exec("CREATE TABLE sendn (id autoincrement(1,1) primary key,sendname varchar(50),sendphone varchar(50))");
    c.exec("CREATE UNIQUE INDEX index_sendn ON sendn (sendphone)");
    // group and index are reserved words in SQLite, yet exec accepts them here as plain column
    // names, and columns() gives them back without quotes.
    c.exec("create table report (name text, group text, index int, visible int)");
    EXPECT_TRUE(c.tableExists("sendn"));
    EXPECT_TRUE(c.tableExists("SENDN"));
    EXPECT_FALSE(c.tableExists("itemp"));
    EXPECT_EQ(c.columns("sendn"), QStringList({"id", "sendname", "sendphone"}));
    EXPECT_EQ(c.columns("report"), QStringList({"name", "group", "index", "visible"}));
    // Created text columns compare without case; the counter numbers rows.
    c.exec("insert into sendn (sendname,sendphone) values ('Li','a1')");
    EXPECT_EQ(c.scalar("select id from sendn where sendname='LI'").toInt(), 1);
    // The unique index ignores case as well, so 'A1' collides with 'a1'.
    EXPECT_THROW(c.exec("insert into sendn (sendname,sendphone) values ('x','A1')"), DbError);
    // Template rows written by Jet with true = -1 still count as true.
    c.exec("insert into report values ('a','热敏',1,-1),('b','热敏',2,1),('c','多打',-1,0),('d','热敏',3,-2)");
    // "visible=true" matches both -1 and 1 but not -2, which leaves out d; c falls out by its
    // index of -1.
    EXPECT_EQ(c.scalar("select group_concat(name) from report where visible=true and index>-1").toString(), QStringLiteral("a,b"));
    // A comparison with a number uses the stored value: a has -1 and b has 1, while d with -2 is
    // not above -2.
    EXPECT_EQ(c.scalar("select count(*) from report where (group='热敏') and visible>-2").toInt(), 2);
}

TEST_F(DbConnection, OneStatementEntriesRefuseASecondStatementAndRunNothing)
{
    Connection c;
    ASSERT_TRUE(c.create(file("one.dba")));
    c.execNative("create table t (a int)");
    c.exec("insert into t values (1),(2)");
    auto rows = [&] { return c.scalar("select count(*) from t").toInt(); };
    // The second statement comes in different guises: directly after the first, behind a comment,
    // or as text that does not even parse.
    const char* twice[] = {
        "select 1; drop table t",
        "delete from t; select 1",
        "delete from t;delete from t;",
        "select 1; -- note\n drop table t",
        "select 1; /* note */ delete from t",
        "select 1; garbage",
    };
    // The five ways to run a single statement, each wrapped to take only the text, so that the
    // same list is tried on all of them.
    const std::function<void(const QString&)> entries[] = {
        [&](const QString& s) { c.exec(s); },
        [&](const QString& s) { c.execNative(s); },
        [&](const QString& s) { c.scalar(s); },
        [&](const QString& s) { Dataset d(&c); d.setSql(s); d.open(); },
        [&](const QString& s) { Statement st(c, s); st.exec(); },
    };
    int entry = 0;
    for (const auto& run : entries) {
        for (const char* sql : twice) {
            EXPECT_THROW(run(QString::fromUtf8(sql)), DbError) << entry << ": " << sql;
            // Without the table the later checks would mean nothing, so the test stops here.
            ASSERT_TRUE(c.tableExists("t")) << entry << ": " << sql;
            // In some texts the delete comes first. Two rows left means the whole text was refused
            // before its first part ran.
            EXPECT_EQ(rows(), 2) << entry << ": " << sql;
        }
        ++entry;
    }
    // Blanks, semicolons and comments after the one statement are fine.
    for (const char* sql : {"select count(*) from t;", "select count(*) from t ;; -- done\n", "select count(*) from t /* x */;\n"})
        EXPECT_EQ(c.scalar(QString::fromUtf8(sql)).toInt(), 2) << sql;
    EXPECT_EQ(c.exec("update t set a=a+1;  "), 2);

    // A script runs every statement, each with the parameters it names.
    EXPECT_EQ(c.execScript("create table u (b text); insert into u values (:v); insert into u select :v+'x' from u;",
                           {{":v", QStringLiteral("O'Brien")}}),
              2);
    // The script's return value of 2 is the sum of changed rows: none for the create and one for
    // each insert. The + joined two texts.
    EXPECT_EQ(c.scalar("select group_concat(b,'|') from u").toString(), QStringLiteral("O'Brien|O'Brienx"));
    // Two rows deleted from u and two from t.
    EXPECT_EQ(c.execNativeScript("delete from u; -- all\n delete from t;"), 4);
}

TEST_F(DbConnection, ZeroCharactersAreNeitherCutNorDropped)
{
    Connection c;
    ASSERT_TRUE(c.create(file("zero.dba")));
    c.execNative("create table t (s text)");
    // Zero characters stand alone and in a pair, between quotes, dashes and a percent sign, so
    // that cutting at one or misreading the rest would show.
    const QString zero = QStringLiteral("O'Brien") + QChar(0) + QStringLiteral("5'--") + QChar(0) + QChar(0) + QStringLiteral("100%棉");
    // As a literal through the quoting helper, and as a bound value.
    EXPECT_EQ(c.exec("insert into t values (" + quoted(zero) + ")"), 1);
    EXPECT_EQ(c.exec("insert into t values (:s)", {{":s", zero}}), 1);
    // SQLite's length() of a text stops at the first zero; cast to a blob it counts all the bytes.
    EXPECT_EQ(c.scalar("select count(*) from t where s=:s and length(cast(s as blob))=:n", {{":s", zero}, {":n", zero.toUtf8().size()}}).toInt(), 2);
    Dataset d(&c);
    d.setSql("select s from t where s=" + quoted(zero) + " or s='" + QString(QChar(0)) + "'");
    d.open();
    ASSERT_EQ(d.recordCount(), 2);
    EXPECT_EQ(d.asString("s"), zero);
    // The first 8 characters are O'Brien and the zero after it, so the pattern must match beyond
    // the zero to find the row.
    EXPECT_EQ(c.scalar("select s from t where s like " + quoted(zero.left(8) + "%")).toString(), zero);

    // A zero outside a literal ends no statement early: the text is refused whole.
    for (const QString& sql : {"delete from t" + QString(QChar(0)) + " where s='none'",
                               "select s from t" + QString(QChar(0)) + " where 1=0"}) {
        // Cut at the zero, the first text would become "delete from t" without its condition and
        // empty the table. Every entry must refuse it instead.
        EXPECT_THROW(c.exec(sql), DbError);
        EXPECT_THROW(c.execNative(sql), DbError);
        EXPECT_THROW(c.execScript(sql), DbError);
        Dataset q(&c);
        q.setSql(sql);
        EXPECT_THROW(q.open(), DbError);
    }
    EXPECT_EQ(c.scalar("select count(*) from t").toInt(), 2);
}

TEST_F(DbConnection, ErrorsNameTheFailureInChineseWithTheDatabaseTextAsDetail)
{
    Connection c;
    ASSERT_TRUE(c.create(file("err.dba")));
    c.execNative("create table t (k text unique)");
    c.exec("insert into t values ('O''Brien')");
    // Never opened; it serves the "not open" case.
    Connection closed;
    struct Case {
        const char* name;
        std::function<void()> run;
        QString summary;
        const char* detail;   // part of the database's text
        // SQLite's result code, such as 19 for a broken constraint and 1 for a general error. It
        // is 0 when the layer itself refuses, as with two statements, a closed connection or an
        // unknown field.
        int code;
    };
    const Case cases[] = {
        {"duplicate", [&] { c.exec("insert into t values (:k)", {{":k", QStringLiteral("O'Brien")}}); },
         "数据重复或不完整，未能保存。", "UNIQUE constraint failed", 19},
        {"statement duplicate", [&] { Statement s(c, "insert into t values (:k)"); s.bind(":k", "O'Brien").exec(); },
         "数据重复或不完整，未能保存。", "UNIQUE constraint failed", 19},
        {"no column", [&] { c.scalar("select nosuch from t"); }, "数据库语句有误，无法执行。", "no such column", 1},
        {"bad condition", [&] { Dataset d(&c); d.setSql("select * from t where k=<5"); d.open(); },
         "数据库语句有误，无法执行。", "syntax error", 1},
        {"function", [&] { c.scalar("select left('ab',-1)"); }, "数据库语句有误，无法执行。", "Invalid procedure call", 1},
        {"two statements", [&] { c.exec("select 1; drop table t"); }, "一次只能执行一条数据库语句。", "drop table t", 0},
        {"not open", [&] { closed.exec("select 1"); }, "数据库未打开。", "not open", 0},
        {"no field", [&] { Dataset d(&c); d.setSql("select k from t"); d.open(); d.asString("x"); }, "找不到字段“x”。", "", 0},
    };
    for (const Case& k : cases) {
        try {
            k.run();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << k.name << ": no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.summary(), k.summary) << k.name;
            EXPECT_TRUE(e.detail().contains(QString::fromUtf8(k.detail))) << k.name << ": " << e.detail().toStdString();
            EXPECT_EQ(e.code(), k.code) << k.name;
            // The detail follows on a line of its own. With none, as for the unknown field, the
            // message is the summary alone, without a trailing line break.
            const QString shown = e.detail().isEmpty() ? e.summary() : e.summary() + "\n" + e.detail();
            EXPECT_EQ(e.message(), shown) << k.name;
            EXPECT_EQ(QString::fromUtf8(e.what()), shown) << k.name;
        }
    }
    // Only the first row is there: no duplicate got in, and the "drop table t" was not carried
    // out.
    EXPECT_EQ(c.scalar("select count(*) from t").toInt(), 1);
}
