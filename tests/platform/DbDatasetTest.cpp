/*
 * Runs the dataset class against a real SQLite file and pins what callers may rely on: cursor
 * movement, typed reads, edits written back, and rows refreshed or exchanged in place. The fixture
 * gives each test a new database with three rows, and many expected values depend on their ids 1
 * to 3 and on the tids b2 and B2. The usual path is setSql or setTable, then open, then moving and
 * reading; a change needs edit or append first and ends in post or cancel. Stored results are read
 * back with scalar or a second dataset, because a dataset holds its own rows and could show a
 * value that never reached the table.
 */
#include "platform/db/Dataset.h"

#include <QTemporaryDir>
#include <thread>
#include <gtest/gtest.h>

using namespace vt::db;

class DbDataset : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the directory is removed only once the
    // connection object is gone.
    Connection c;

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a database
        // that was not created.
        ASSERT_TRUE(c.create(dir.filePath("ds.dba")));
        // The nocase collation on tid matters below: SQL comparisons treat b2 and B2 as equal,
        // while locate does not.
        c.execNative("create table shou (id integer primary key autoincrement, tid text collate nocase, gid int default 0, "
                     "outb int default 0, 内件信息 text default '-', 快单打印 bit default 0, printime datetime default 0, "
                     "单价 double default 0, pay_time text)");
        // The rows get ids 1, 2 and 3 with gid 0, 1 and 0. The columns left out here keep their
        // defaults, which several tests read back.
        c.exec("insert into shou (tid,gid,pay_time,单价) values ('A1',0,'2024-05-01 10:00:00',1.5),('b2',1,'2024-05-01 11:00:00',2),"
               "('B2',0,'2024-05-02 09:00:00',3)");
    }

    // Reads the stored tids in id order through a dataset of its own, so the result does not
    // depend on the rows held by the dataset under test. The condition is pasted into the
    // statement as it stands.
    QStringList tids(const QString& where = "1=1")
    {
        Dataset d(&c);
        d.setSql("select tid from shou where " + where + " order by id");
        d.open();
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << d.asString("tid");
        return out;
    }
};

TEST_F(DbDataset, NavigatesLikeAStaticCursor)
{
    Dataset d(&c);
    d.setSql("select * from shou where gid=99");
    d.open();
    // With no rows both end flags are set and the record number is 0; with rows it counts from 1.
    EXPECT_TRUE(d.eof());
    EXPECT_TRUE(d.bof());
    EXPECT_EQ(d.recNo(), 0);
    EXPECT_TRUE(d.isEmpty());

    d.setSql("select * from shou order by id");
    d.open();
    ASSERT_EQ(d.recordCount(), 3);
    EXPECT_TRUE(d.bof());
    EXPECT_FALSE(d.eof());
    EXPECT_EQ(d.recNo(), 1);
    d.next();
    d.next();
    EXPECT_EQ(d.recNo(), 3);
    // Standing on row 3 is not yet the end: eof is set only by the next() that finds no further
    // row. This is what lets a loop on !eof() visit the last row.
    EXPECT_FALSE(d.eof());
    d.next();   // past the last row: stays on it, eof set
    EXPECT_TRUE(d.eof());
    EXPECT_EQ(d.recNo(), 3);
    EXPECT_EQ(d.asString("tid"), QStringLiteral("B2"));
    d.prior();
    EXPECT_FALSE(d.eof());
    EXPECT_EQ(d.recNo(), 2);
    d.first();
    // The mirror of stepping past the end: prior() on row 1 stays there and sets bof.
    d.prior();
    EXPECT_TRUE(d.bof());
    EXPECT_EQ(d.recNo(), 1);
    d.last();
    // last() sets eof at once, unlike reaching the same row with next().
    EXPECT_TRUE(d.eof());
    EXPECT_TRUE(d.moveTo(2));
    EXPECT_FALSE(d.eof() || d.bof());
    // Valid targets are 1 to 3. A refused move returns false and leaves the cursor on row 2.
    EXPECT_FALSE(d.moveTo(4));
    EXPECT_FALSE(d.moveTo(0));
    EXPECT_EQ(d.recNo(), 2);
}

TEST_F(DbDataset, FieldsByNameWithTypes)
{
    Dataset d(&c);
    d.setSql("select * from shou where tid=:t");
    d.setParam("t", "a1");   // the column compares without case
    d.open();
    ASSERT_EQ(d.recordCount(), 1);
    // The name __rk must be neither listed nor found, so the first field a caller sees is the
    // table's own id.
    EXPECT_FALSE(d.fieldNames().contains("__rk"));
    EXPECT_FALSE(d.hasField("__rk"));
    EXPECT_EQ(d.fieldNames().first(), QStringLiteral("id"));
    EXPECT_TRUE(d.hasField("TID"));
    EXPECT_FALSE(d.hasField("name"));
    EXPECT_EQ(d.asString("Tid"), QStringLiteral("A1"));
    EXPECT_EQ(d.asInteger("id"), 1);
    EXPECT_DOUBLE_EQ(d.asFloat("单价"), 1.5);
    EXPECT_EQ(d.asString("单价"), QStringLiteral("1.5"));
    // The declared column type decides the value's type: the stored 0 of a bit column reads as a
    // bool, and its text is False rather than 0.
    EXPECT_EQ(d.value("快单打印").typeId(), QMetaType::Bool);
    EXPECT_FALSE(d.asBoolean("快单打印"));
    EXPECT_EQ(d.asString("快单打印"), QStringLiteral("False"));
    // A date-time is a count of days from 1899-12-30, so the default 0 reads as midnight of that
    // day. The next line reads a text column, where the date is parsed from its text.
    EXPECT_EQ(d.asDateTime("printime"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(d.asDateTime("pay_time"), QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    EXPECT_TRUE(d.isNull("pay_time") == false);
    // Reading an unknown field throws; hasField is the way to ask first.
    EXPECT_THROW(d.value("nosuch"), DbError);
}

TEST_F(DbDataset, EditWritesTheRowByItsKey)
{
    // Two rows alike in every column but their row id.
    c.execNative("create table twin (a text, b int)");
    c.exec("insert into twin values ('x',1),('x',1)");
    Dataset d(&c);
    d.setSql("select a,b from twin");
    d.open();
    EXPECT_EQ(d.baseTable(), QStringLiteral("twin"));
    // Moves to the second twin. An update that matched on column values would change both rows and
    // give 5,5; only the row's key gives 1,5.
    d.next();
    d.edit();
    d.setValue("b", 5);
    EXPECT_EQ(d.asInteger("b"), 5);   // the pending value shows
    d.post();
    EXPECT_EQ(c.scalar("select group_concat(b) from (select b from twin order by rowid)").toString(), QStringLiteral("1,5"));

    // A row edited out of the statement's condition stays in the dataset.
    Dataset s(&c);
    // The rows come newest pay_time first, so ids 3, 2, 1, and b2 is the second record. The mixed
    // case and the subquery with its own from and where must not hide the base table.
    s.setSql("select * from shou WHERE tid in (select tid from shou where gid<2) order by pay_time DESC,tid");
    s.open();
    ASSERT_TRUE(s.locate("tid", "b2"));
    s.edit();
    s.setValue("gid", 3);
    s.setValue("快单打印", true);
    s.setValue("printime", QDateTime(QDate(2024, 5, 3), QTime(8, 30)));
    s.post();
    EXPECT_EQ(s.recordCount(), 3);
    EXPECT_EQ(s.asInteger("gid"), 3);
    EXPECT_TRUE(s.asBoolean("快单打印"));
    EXPECT_EQ(s.asString("printime"), QStringLiteral("2024-05-03 08:30:00"));
    // The column ignores case, so without the binary collation this condition would match B2 as
    // well as b2.
    EXPECT_EQ(c.scalar("select 快单打印 from shou where tid='b2' collate binary").toInt(), 1);
    EXPECT_EQ(c.scalar("select count(*) from shou where gid=3").toInt(), 1);
    // A date text given to a date-time field is stored as a date-time number.
    s.edit();
    s.setValue("printime", "2024-05-04 09:00:00");
    s.post();
    // The value is 45416.375, nine hours being 0.375 of a day. The fraction matters to this check,
    // since SQLite stores a whole number in such a column as an integer.
    EXPECT_EQ(c.scalar("select typeof(printime) from shou where gid=3").toString(), QStringLiteral("real"));
    EXPECT_EQ(s.asDateTime("printime"), QDateTime(QDate(2024, 5, 4), QTime(9, 0)));
    s.edit();
    // A text that is no date is refused by setValue itself, before any post. The row is still
    // being edited afterwards, so cancel() has to end that.
    EXPECT_THROW(s.setValue("printime", "tomorrow"), DbError);
    s.cancel();

    // Moving off an edited row posts it.
    s.first();
    s.edit();
    s.setValue("outb", 1);
    // next() both stores the pending outb and ends edit mode, so the edit further down starts on
    // the following row.
    s.next();
    EXPECT_FALSE(s.editing());
    EXPECT_EQ(c.scalar("select count(*) from shou where outb=1").toInt(), 1);

    // cancel() drops the change.
    s.edit();
    s.setValue("outb", 9);
    s.cancel();
    EXPECT_EQ(c.scalar("select count(*) from shou where outb=9").toInt(), 0);
}

TEST_F(DbDataset, RefreshRowShowsValuesWrittenByAStatement)
{
    // 1024 rows fill the first block of rows, so the refreshed row starts a new one.
    c.execNative("with recursive n(i) as (select 4 union all select i+1 from n where i<1024) "
                 "insert into shou (tid) select 'R'||i from n");
    Dataset d(&c);
    d.setSql("select * from shou order by id");
    d.open();
    ASSERT_EQ(d.recordCount(), 1024);
    ASSERT_TRUE(d.locate("tid", "b2"));
    // A copy of every field, so the check also notices a column that changed without being named
    // in the refresh.
    const QVariantMap before = rowOf(d);
    // The table is written by a plain statement, which the open dataset does not see. refreshRow
    // is then handed the same values, and no requery follows.
    c.execNative("update shou set 内件信息='新', 单价=4.5, pay_time=null where id=:id", {{":id", d.asInteger("id")}});
    d.refreshRow({{"内件信息", "新"}, {"单价", 4.5}, {"pay_time", QVariant()}});
    auto check = [&] {
        QVariantMap want = before;
        want["内件信息"] = QStringLiteral("新");
        want["单价"] = 4.5;
        want["pay_time"] = QVariant();
        EXPECT_EQ(rowOf(d), want);
    };
    check();
    // Leaving the row and coming back shows that the new values belong to row 2 and not just to
    // the cursor, and that its neighbour still has the default text.
    d.first();
    EXPECT_EQ(d.asString("tid"), QStringLiteral("A1"));
    EXPECT_EQ(d.asString("内件信息"), QStringLiteral("-"));
    ASSERT_TRUE(d.locate("tid", "b2"));
    check();
    // Refused: an unknown field, or a row being edited; the row stays as it was.
    EXPECT_THROW(d.refreshRow({{"内件信息", "x"}, {"nope", 1}}), DbError);
    d.edit();
    EXPECT_THROW(d.refreshRow({{"内件信息", "x"}}), DbError);
    d.cancel();
    check();
    // The refreshed row is still written by its key.
    d.edit();
    d.setValue("gid", 7);
    d.post();
    EXPECT_EQ(c.scalar("select tid from shou where gid=7").toString(), QStringLiteral("b2"));
    EXPECT_EQ(d.asString("内件信息"), QStringLiteral("新"));

    d.close();
    // A closed dataset has no current row, and rowOf answers with an empty map instead of
    // throwing.
    EXPECT_TRUE(rowOf(d).isEmpty());
}

TEST_F(DbDataset, AppendLeavesDefaultsAndKeepsTheNewRowCurrent)
{
    Dataset d(&c);
    d.setSql("select * from shou order by id");
    d.open();
    // Starts a pending row that is already in edit mode; only tid and 单价 are given values.
    d.append();
    EXPECT_TRUE(d.editing());
    d.setValue("tid", "new");
    d.setValue("单价", 9.25);
    d.post();
    EXPECT_EQ(d.recordCount(), 4);
    EXPECT_EQ(d.recNo(), 4);
    // After the post the row shows what the database filled in: the generated id 4 and the column
    // defaults. pay_time has no default and is therefore null.
    EXPECT_EQ(d.asInteger("id"), 4);
    EXPECT_EQ(d.asInteger("outb"), 0);
    EXPECT_EQ(d.asInteger("gid"), 0);
    EXPECT_EQ(d.asString("内件信息"), QStringLiteral("-"));
    EXPECT_FALSE(d.asBoolean("快单打印"));
    EXPECT_TRUE(d.isNull("pay_time"));
    EXPECT_EQ(c.scalar("select 单价 from shou where id=4").toDouble(), 9.25);
    EXPECT_EQ(c.scalar("select 内件信息 from shou where id=4").toString(), QStringLiteral("-"));

    // Editing an empty dataset appends, as the original data layer did.
    Dataset e(&c);
    e.setSql("select * from shou where id=0");
    e.open();
    e.edit();
    e.setValue("tid", "via-edit");
    e.post();
    // The row stays in the dataset although its generated id does not meet the condition id=0.
    EXPECT_EQ(e.recordCount(), 1);
    EXPECT_EQ(tids("tid='via-edit'"), QStringList{"via-edit"});
}

TEST_F(DbDataset, RemoveDeletesTheCurrentRow)
{
    Dataset d(&c);
    d.setTable("shou");
    d.open();
    ASSERT_EQ(d.recordCount(), 3);
    // Removing a row in the middle makes the following one current, so B2 moves up to record 2.
    d.moveTo(2);
    d.remove();
    EXPECT_EQ(d.recordCount(), 2);
    EXPECT_EQ(d.asString("tid"), QStringLiteral("B2"));
    EXPECT_EQ(tids(), QStringList({"A1", "B2"}));
    // The last row has no successor, so the cursor falls back to the row before it. Removing that
    // one too leaves the empty state, in which another remove() throws.
    d.last();
    d.remove();
    EXPECT_EQ(d.recNo(), 1);
    d.remove();
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(d.eof() && d.bof());
    EXPECT_THROW(d.remove(), DbError);
}

TEST_F(DbDataset, TableInNaturalOrder)
{
    // This table declares no primary key, so its rows can be told apart only by SQLite's own row
    // id, which must not show up among the field names.
    c.execNative("create table tuser (用户名 text, type text)");
    c.exec("insert into tuser values ('admin','TB'),('shop2','OT')");
    c.exec("update tuser set type='OT' where 用户名='admin'");   // order stays insertion order
    Dataset d(&c);
    d.setTable("tuser");
    d.open();
    EXPECT_EQ(d.asString("用户名"), QStringLiteral("admin"));
    EXPECT_EQ(d.fieldNames(), QStringList({"用户名", "type"}));
    d.edit();
    d.setValue("type", "TB");
    d.post();
    d.append();
    d.setValue("用户名", "third");
    d.post();
    // Reads the table again. The appended row is still record 3, so the order is that of insertion
    // and the cursor kept its number.
    d.requery();
    EXPECT_EQ(d.recNo(), 3);
    EXPECT_EQ(d.asString("用户名"), QStringLiteral("third"));
    d.first();
    EXPECT_EQ(d.asString("type"), QStringLiteral("TB"));
}

TEST_F(DbDataset, StatementsThatCannotBeWrittenBack)
{
    // None of these result rows stands for a single table row. The first names its count gid like
    // a real column, so a field name alone does not make a statement writable.
    for (const char* sql : {"select count(gid) as gid from shou", "select tid,count(*) from shou group by tid",
                            "select distinct tid from shou"}) {
        Dataset d(&c);
        d.setSql(sql);
        d.open();
        EXPECT_TRUE(d.baseTable().isEmpty()) << sql;
        EXPECT_THROW(d.edit(), DbError) << sql;
        EXPECT_THROW(d.append(), DbError) << sql;
    }
    Dataset d(&c);
    d.setSql("select tid, 单价*2 as double from shou");
    d.open();
    // Here the rows do belong to one table, so editing is allowed, and only the calculated field
    // refuses a value.
    d.edit();
    EXPECT_THROW(d.setValue("double", 1), DbError);
    d.cancel();
    Dataset b(&c);
    b.setSql("select * from shou");
    b.open();
    EXPECT_THROW(b.setValue("gid", 1), DbError);   // not in edit mode
}

TEST_F(DbDataset, LocateIsExactAndCaseSensitive)
{
    Dataset d(&c);
    d.setSql("select * from shou order by id");
    d.open();
    // Starting on the last row shows that locate is not limited to the rows after the cursor: b2
    // is found one row back.
    d.last();
    EXPECT_TRUE(d.locate("tid", "B2"));
    EXPECT_EQ(d.recNo(), 3);
    EXPECT_TRUE(d.locate("tid", "b2"));
    EXPECT_EQ(d.recNo(), 2);
    // A beginning of the text or an added space is no match, and a failed search leaves the cursor
    // where it was.
    EXPECT_FALSE(d.locate("tid", "b"));
    EXPECT_FALSE(d.locate("tid", "A1 "));
    EXPECT_EQ(d.recNo(), 2);
    // Numbers match across kinds: the integer 3 finds the stored double 3, and below the text "1"
    // finds the integer id 1.
    EXPECT_TRUE(d.locate("单价", 3));
    EXPECT_EQ(d.recNo(), 3);
    EXPECT_TRUE(d.locate("id", "1"));
    EXPECT_EQ(d.recNo(), 1);
    // All the named fields must match in one row. Row 1 has gid 0 but another tid, so the search
    // goes on to row 3; gid 1 with B2 exists nowhere, as b2 differs in case.
    EXPECT_TRUE(d.locate({"gid", "tid"}, {0, "B2"}));
    EXPECT_EQ(d.recNo(), 3);
    EXPECT_FALSE(d.locate({"gid", "tid"}, {1, "B2"}));
}

TEST_F(DbDataset, RequeryKeepsTheRecordNumber)
{
    Dataset d(&c);
    d.setSql("select * from shou order by id");
    d.open();
    d.moveTo(3);
    c.exec("update shou set gid=1 where id=3");
    d.requery();
    EXPECT_EQ(d.recNo(), 3);
    EXPECT_EQ(d.asInteger("gid"), 1);
    c.exec("delete from shou where id>1");
    // Only one row is left, so record number 3 is no longer possible and the cursor goes to the
    // last row there is.
    d.requery();
    EXPECT_EQ(d.recNo(), 1);
}

// Texts are kept in blocks of 4 MB: a row whose text starts exactly where a block ends keeps its
// own text, and the texts before it keep theirs.
TEST_F(DbDataset, TextsAcrossAFilledBlockKeepTheirValues)
{
    // The generated ids go on after the removed rows, but ordering by id still puts the text
    // numbered i on row i.
    c.exec("delete from shou");
    // 1024-byte texts: 4096 of them fill the first block to its last byte.
    c.execNative("with recursive n(i) as (select 1 union all select i+1 from n where i<5000) "
                 "insert into shou (tid,内件信息) select printf('%04d',i)||substr(replace(hex(zeroblob(1020)),'0','x'),1,1020),"
                 "'' from n");
    Dataset d(&c);
    d.setSql("select tid from shou order by id");
    d.open();
    ASSERT_EQ(d.recordCount(), 5000);
    // Row 4096 ends at byte 4194304, exactly 4 MB, and row 4097 is the first one after it. valueAt
    // counts rows from 1 and columns from 0.
    for (int r : {1, 4095, 4096, 4097, 4098, 5000}) {
        const QString t = d.valueAt(r, 0).toString();
        EXPECT_EQ(t.size(), 1024) << r;
        EXPECT_EQ(t.left(4), QStringLiteral("%1").arg(r, 4, 10, QLatin1Char('0'))) << r;
    }
}

// Rows read on another connection, on another thread, become the dataset's own: values, order,
// statement and writing back through this dataset's connection; the other holds the former rows.
TEST_F(DbDataset, SwappedRowsAreReadAndWrittenAsItsOwn)
{
    Dataset shown(&c);
    shown.setSql("select * from shou where tid='A1'");
    shown.open();
    Connection other;
    ASSERT_TRUE(other.open(dir.filePath("ds.dba")));
    Dataset read(&other);
    read.setSql("select * from shou where gid=:g order by id");
    // The name is given with its colon here and without one in an earlier test; both reach the
    // parameter.
    read.setParam(":g", 0);
    // The join ends the other thread's work before this one touches the rows.
    std::thread([&] { read.open(); }).join();
    // Closed before the swap, so the rows taken over cannot depend on the connection that read
    // them.
    other.close();

    shown.swapRows(read);
    EXPECT_EQ(read.sql(), "select * from shou where tid='A1'");
    EXPECT_EQ(read.recordCount(), 1);
    // Statement and rows change sides, but the connection stays with its dataset.
    EXPECT_EQ(shown.connection(), &c);
    EXPECT_EQ(shown.sql(), "select * from shou where gid=:g order by id");
    ASSERT_EQ(shown.recordCount(), 2);
    EXPECT_EQ(shown.asString("tid"), "A1");
    shown.moveTo(2);
    shown.edit();
    shown.setValue("内件信息", "taken");
    shown.post();
    EXPECT_EQ(c.scalar("select 内件信息 from shou where id=3").toString(), "taken");
    // Running the swapped statement again needs its parameter, so the value 0 for :g must have
    // come along: two rows have gid 0.
    shown.requery();
    EXPECT_EQ(shown.recordCount(), 2);
    EXPECT_EQ(shown.asString("内件信息"), "taken");
}

// A column that holds one value through a block of rows keeps it once; every cell still reads as
// stored wherever a different value first shows (second row, a block's first or last row, the
// last row), a number of another kind with the same bits (0 and 0.0), an empty text, and texts
// equal to the row above across a block's border. Numbers written over a column and a refreshed
// row change only their cells.
TEST_F(DbDataset, CellsReadAsStoredWhereAColumnFirstDiffers)
{
    // Columns a to e have no declared type, so SQLite keeps each value in the kind it was given.
    c.execNative("create table t (id integer primary key, a, b, c, d, e)");
    // With 1024 rows to a block this makes two full blocks and a third of 52 rows.
    const int rows = 2100;
    std::vector<QVariantList> want;
    for (int i = 1; i <= rows; ++i) {
        QVariantList r;
        // Column a differs only at row 1500, inside the second block.
        r << qlonglong(i) << qlonglong(i == 1500 ? 7 : 0);
        // Column b is null except for a text at row 2 and a number at row 1025, the first row of
        // the second block.
        r << (i == 2 ? QVariant(QStringLiteral("x")) : i == 1025 ? QVariant(qlonglong(5)) : QVariant());
        // The odd text has the same length and differs in its last letter only, on the last row of
        // the second block.
        r << QVariant(i == 2048 ? QStringLiteral("samf") : QStringLiteral("same"));
        r << (i == 1030 ? QVariant(0.0) : i == 2000 ? QVariant(QString("")) : i == rows ? QVariant() : QVariant(qlonglong(0)));
        // Every text is repeated on neighbouring rows: 1023, 1024 and 1025 all give g341, which
        // carries one text over the first border.
        r << QVariant(QStringLiteral("g%1").arg(i / 3));
        want.push_back(r);
    }
    // One transaction for all the inserts, so SQLite does not commit 2100 times.
    c.begin();
    for (const QVariantList& r : want)
        c.execNative("insert into t values (:id,:a,:b,:c,:d,:e)",
                     {{":id", r[0]}, {":a", r[1]}, {":b", r[2]}, {":c", r[3]}, {":d", r[4]}, {":e", r[5]}});
    c.commit();

    Dataset d(&c);
    d.setSql("select * from t order by id");
    d.open();
    ASSERT_EQ(d.recordCount(), rows);
    auto check = [&](const char* when) {
        for (int i = 0; i < rows; ++i)
            for (int f = 0; f < 6; ++f) {
                const QVariant v = d.valueAt(i + 1, f);
                const QVariant& w = want[size_t(i)][f];
                ASSERT_EQ(v.isNull(), w.isNull()) << when << " row " << i + 1 << " field " << f;
                if (!w.isNull()) {
                    // The kind is compared first because QVariant holds an integer 0 and a double
                    // 0.0 to be equal.
                    ASSERT_EQ(v.typeId(), w.typeId()) << when << " row " << i + 1 << " field " << f;
                    ASSERT_EQ(v, w) << when << " row " << i + 1 << " field " << f;
                }
            }
    };
    check("read");

    // The rows on both sides of the first border and the two ends. Row 2 and the other neighbours
    // must still read 0.
    d.refreshColumn("a", 9, {1, 1024, 1025, rows});
    for (int r : {1, 1024, 1025, rows})
        want[size_t(r - 1)][1] = qlonglong(9);
    check("column written");

    ASSERT_TRUE(d.moveTo(1026));
    d.refreshRow({{"c", "new"}, {"b", QVariant()}});
    // want counts from 0, so index 1025 is row 1026. Its b was null already, right after the 5 on
    // row 1025.
    want[1025][3] = QStringLiteral("new");
    want[1025][2] = QVariant();
    check("row refreshed");
}
