/*
 * Tests prepared statements on a real SQLite file: binding values, running, stepping through rows
 * and reading them back by name or number. Many tests keep one Statement for several runs, because
 * the main promise is that a new bind starts over with nothing left from the run before. exec()
 * returns the number of changed rows, while next() makes a row current and the readers throw when
 * there is none. Some tests read the same data through a Dataset as well, since both must turn a
 * stored value into the same date or boolean.
 */
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace vt::db;

namespace {

QDateTime moment(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Six characters with U+0000 as the second. Code that took the text as zero-terminated would keep
// only the a.
const QString kNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b'--");

} // namespace

class DbStatement : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Connection c;

    void SetUp() override
    {
        ASSERT_TRUE(c.create(dir.filePath("st.dba")));
        // x has no declared type, so SQLite stores what was bound without converting it and typeof
        // shows the kind that really arrived.
        c.execNative("create table v (id integer primary key autoincrement, k text, x, printime datetime default 0)");
        c.execNative("create table shou (id integer primary key autoincrement, tid text collate nocase, gid int default 0, "
                     "快单打印 bit default 0)");
    }
};

TEST_F(DbStatement, BoundValuesKeepTheirTypesAcrossReusedRows)
{
    // key finds the row again, bindX binds the value in its own way, type is what SQLite should
    // report, and an invalid read stands for NULL.
    struct Case {
        const char* key;
        std::function<void(Statement&)> bindX;
        const char* type;
        QVariant read;
    };
    const QDateTime dt = moment(2024, 1, 1, 18, 0);
    // Parameters are named with or without the colon, or numbered from 1. A null QString is stored
    // as an empty text, but an invalid date as NULL. 2024-01-01 18:00 becomes 45292.75, as 18
    // hours are three quarters of a day.
    const Case cases[] = {
        {"null", [](Statement& s) { s.bind(":x", nullptr); }, "null", QVariant()},
        {"unbound", [](Statement&) {}, "null", QVariant()},
        {"obrien", [](Statement& s) { s.bind("x", QStringLiteral("O'Brien")); }, "text", QStringLiteral("O'Brien")},
        {"comment", [](Statement& s) { s.bind(2, "5'--"); }, "text", QStringLiteral("5'--")},
        {"cotton", [](Statement& s) { s.bind(":x", QStringLiteral("100%棉")); }, "text", QStringLiteral("100%棉")},
        {"zero", [](Statement& s) { s.bind(":x", kNul); }, "text", kNul},
        {"nullstring", [](Statement& s) { s.bind(":x", QString()); }, "text", QString("")},
        {"int", [](Statement& s) { s.bind(":x", 42); }, "integer", qlonglong(42)},
        {"int64", [](Statement& s) { s.bind(":x", qint64(1) << 40); }, "integer", qlonglong(1) << 40},
        {"double", [](Statement& s) { s.bind(":x", 2.5); }, "real", 2.5},
        {"bool", [](Statement& s) { s.bind(":x", true); }, "integer", qlonglong(1)},
        {"datetime", [&](Statement& s) { s.bind(":x", dt); }, "real", 45292.75},
        {"baddate", [](Statement& s) { s.bind(":x", QDateTime()); }, "null", QVariant()},
        {"variant", [](Statement& s) { s.bind(":x", QVariant(QStringLiteral("李"))); }, "text", QStringLiteral("李")},
        {"blob", [](Statement& s) { s.bind(":x", QByteArray("\0\1", 2)); }, "blob", QByteArray("\0\1", 2)},
    };
    Statement ins(c, "insert into v (k,x) values (:k,:x)");
    ASSERT_EQ(ins.parameterCount(), 2);
    for (const Case& cs : cases) {
        // No reset is needed between the cases: the first bind after exec() begins the next run.
        ins.bind(":k", cs.key);
        cs.bindX(ins);
        EXPECT_EQ(ins.exec(), 1) << cs.key;
        EXPECT_EQ(ins.lastInsertId(), c.lastInsertId()) << cs.key;
    }
    Statement sel(c, "select x, typeof(x) as t, id from v where k=:k");
    for (const Case& cs : cases) {
        sel.bind("k", cs.key);
        ASSERT_TRUE(sel.next()) << cs.key;
        // The column is called t, so this also shows that names are found without regard to case.
        EXPECT_EQ(sel.asString("T"), QString::fromLatin1(cs.type)) << cs.key;
        EXPECT_EQ(sel.value(0), cs.read) << cs.key;
        EXPECT_EQ(sel.isNull("x"), !cs.read.isValid()) << cs.key;
        // Stepping to the end finishes the run, so the next case can bind again.
        EXPECT_FALSE(sel.next()) << cs.key;
    }
    // The text holding U+0000 comes back whole.
    sel.bind(":k", "zero");
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.asString(0).size(), kNul.size());
    // Only one row was read and the end was not reached, so the run is ended by hand.
    sel.reset();
}

TEST_F(DbStatement, DateTimesAreTheDateNumberAndReadBackToTheMillisecond)
{
    // The last millisecond of a leap day, a moment before the zero day 1899-12-30, where the
    // number is negative, and a midnight, whose number has no fraction.
    const QDateTime times[] = {moment(2024, 2, 29, 23, 59, 59, 999), moment(1899, 12, 29, 6, 0, 0, 7), moment(2031, 7, 15, 0, 0)};
    Statement ins(c, "insert into v (k,printime) values (:k,:t)");
    for (const QDateTime& t : times)
        ins.bind(":k", t.toString(Qt::ISODateWithMs)).bind(":t", t).exec();
    Statement sel(c, "select printime, typeof(printime) from v where k=?1");
    Dataset ds(&c);
    for (const QDateTime& t : times) {
        const QString key = t.toString(Qt::ISODateWithMs);
        sel.bind(1, key);
        ASSERT_TRUE(sel.next());
        // Not compared with real, because SQLite stores the whole number of the midnight case as
        // an integer in this column.
        EXPECT_NE(sel.asString(1), QStringLiteral("text"));
        EXPECT_DOUBLE_EQ(sel.asFloat(0), toOleDate(t)) << key.toStdString();
        EXPECT_EQ(sel.asDateTime("printime"), t) << key.toStdString();
        sel.reset();
        // The datasets read the same value.
        ds.setSql("select printime from v where k=" + quoted(key));
        ds.open();
        EXPECT_EQ(ds.asDateTime("printime"), t);
    }
    // Date texts and NULL read as the datasets read them.
    Statement texts(c, "select '2024-05-01 10:00:00', '45292.5', null");
    ASSERT_TRUE(texts.next());
    EXPECT_EQ(texts.asDateTime(0), moment(2024, 5, 1, 10, 0));
    EXPECT_EQ(texts.asDateTime(1), moment(2024, 1, 1, 12, 0));
    EXPECT_FALSE(texts.asDateTime(2).isValid());
    EXPECT_EQ(texts.asString(2), QString());
    EXPECT_EQ(texts.asInteger(2), 0);
}

TEST_F(DbStatement, RunsCountChangesAndStartOverWithEmptyParameters)
{
    Statement ins(c, "insert into shou (tid,gid) values (:tid,:gid)");
    const char* tids[] = {"A1", "b2", "B3"};
    qint64 lastId = 0;
    for (const char* t : tids) {
        // bind returns the statement, so the calls can be chained up to exec().
        EXPECT_EQ(ins.bind(":tid", t).bind(":gid", 1).exec(), 1);
        EXPECT_GT(ins.lastInsertId(), lastId);
        lastId = ins.lastInsertId();
    }
    // A run without binding sees NULL, never the values of the row before.
    ins.exec();
    EXPECT_EQ(c.scalar("select count(*) from shou where tid is null and gid is null").toInt(), 1);

    Statement upd(c, "update shou set 快单打印=true where tid like :p");
    // SQLite's LIKE ignores the case of ASCII letters, so b% changes both b2 and B3.
    EXPECT_EQ(upd.bind(":p", "b%").exec(), 2);
    EXPECT_EQ(upd.rowsChanged(), 2);
    EXPECT_EQ(upd.bind(":p", "zz").exec(), 0);

    // Reading only the first row, then binding again, starts a new run.
    Statement sel(c, "select tid, 快单打印 from shou where gid=:g and 快单打印=true order by id");
    sel.bind(":g", 1);
    ASSERT_TRUE(sel.next());
    EXPECT_EQ(sel.asString("tid"), QStringLiteral("b2"));
    EXPECT_TRUE(sel.asBoolean(1));
    // Binds the same value on purpose: without a fresh start the loop would continue after b2 and
    // see only B3.
    sel.bind(":g", 1);
    QStringList seen;
    while (sel.next())
        seen << sel.asString(0);
    EXPECT_EQ(seen, QStringList({"b2", "B3"}));
    // A query changes nothing, so the count is 0 although updates ran on this connection before.
    EXPECT_EQ(sel.rowsChanged(), 0);
    EXPECT_THROW(sel.asString(0), DbError);   // no row after the end

    // Jet dialect by default; plain SQLite on request.
    Statement top(c, "select top 1 tid from shou where 快单打印=true order by id desc");
    ASSERT_TRUE(top.next());
    EXPECT_EQ(top.asString(0), QStringLiteral("B3"));
    EXPECT_FALSE(top.next());
    Statement native(c, "select tid from shou where tid='A1' limit 1", Statement::Dialect::Native);
    ASSERT_TRUE(native.next());
    EXPECT_EQ(native.columnName(0), QStringLiteral("tid"));
}

// Texts are handed to SQLite from buffers the statement reuses: a parameter bound again with a
// shorter, longer or very long text, twice in one run, or while rows are being read stores and
// finds exactly the text bound last.
TEST_F(DbStatement, TextsKeepTheirValueWhenTheirParameterIsReused)
{
    // 5003 characters, but 15003 bytes in UTF-8, since 棉 takes three.
    const QString longText = QString(5000, QChar(u'棉')) + QStringLiteral("end");
    // Long and short texts alternate, so a tail left over in a reused buffer, or a pointer to a
    // buffer that has since grown, would show in the text read back.
    const QStringList texts = {QStringLiteral("a fairly long first text 一二三四五六七八九十"), QStringLiteral("b"),
                               QString(), longText, QStringLiteral("短"), QString(300, QChar(u'x')), kNul};
    Statement ins(c, "insert into v (k,x) values (?1,?2)", Statement::Dialect::Native);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Replaced by the second bind below before anything runs; this text must never reach the
        // table.
        ins.bind(2, QStringLiteral("replaced before the run"));
        ins.bind(1, QString::number(i)).bind(2, texts[i]);
        ASSERT_EQ(ins.exec(), 1);
    }
    Statement sel(c, "select x from v where k=?1", Statement::Dialect::Native);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        sel.bind(1, QString::number(i));
        ASSERT_TRUE(sel.next()) << i;
        EXPECT_EQ(sel.asString(0), texts[i].isNull() ? QString("") : texts[i]) << i;
        sel.reset();
    }

    // A text bound for a query that returns several rows is read by every step.
    Statement many(c, "select k from v where x<>?1 order by id", Statement::Dialect::Native);
    // The text must stay unchanged until the last step, as SQLite compares it with every row.
    many.bind(1, QStringLiteral("b"));
    QStringList keys;
    while (many.next())
        keys << many.asString(0);
    // Only row 1 holds b. Key 2, the null QString, is listed because it was stored as an empty
    // text; with NULL the comparison would not be true and the row would be missing.
    EXPECT_EQ(keys, (QStringList{"0", "2", "3", "4", "5", "6"}));
}

TEST_F(DbStatement, FailuresThrowAndLeaveTheStatementUsable)
{
    // The unique index makes the second insert of the same k fail while running, after it was
    // prepared and bound without error.
    c.execNative("create unique index v_k on v (k)");
    Statement ins(c, "insert into v (k) values (:k)");
    ins.bind(":k", "O'Brien").exec();
    ins.bind(":k", "O'Brien");
    EXPECT_THROW(ins.exec(), DbError);
    // The same statement runs again with no reset after the failure.
    EXPECT_EQ(ins.bind(":k", "100%棉").exec(), 1);
    EXPECT_THROW(ins.bind(":nosuch", 1), DbError);
    // The statement has one parameter, so 3 is out of range. The block below repeats this with a
    // QString and also checks the message, whose detail has to name the parameter's number.
    EXPECT_THROW(ins.bind(3, 1), DbError);
    try {
        ins.bind(3, QStringLiteral("李"));
        ADD_FAILURE() << "a text bound past the last parameter was taken";
    } catch (const DbError& e) {
        EXPECT_EQ(e.summary(), QStringLiteral("数据库语句的参数有误。"));
        EXPECT_TRUE(e.detail().startsWith(QStringLiteral("parameter 3: "))) << e.detail().toStdString();
    }

    // Hostile texts are values, never statement text.
    Statement find(c, "select count(*) from v where k=:k");
    for (const QString& hostile : {QStringLiteral("'; drop table shou; --"), QStringLiteral("5'--"), QStringLiteral("x' or '1'='1")}) {
        find.bind(":k", hostile);
        ASSERT_TRUE(find.next());
        EXPECT_EQ(find.asInteger(0), 0) << hostile.toStdString();
        find.reset();
    }
    EXPECT_TRUE(c.tableExists("shou"));

    // reset() dropped the current row, so there is nothing to read until the next step.
    EXPECT_THROW(find.asInteger(0), DbError);               // no row
    EXPECT_THROW(Statement(c, "select nosuch from v"), DbError);
    // A second statement in the same text is refused by the constructor, and the table must still
    // be there. A comment and a lone semicolon after the first statement are accepted, as shown
    // below.
    EXPECT_THROW(Statement(c, "select 1; drop table shou"), DbError);
    EXPECT_TRUE(c.tableExists("shou"));
    Statement ok(c, "select k from v order by id; -- the end\n;");
    ASSERT_TRUE(ok.next());
    EXPECT_THROW(ok.asString("nosuch"), DbError);
    // Columns are numbered from 0, so 1 is already past the only one.
    EXPECT_THROW(ok.asString(1), DbError);
    Connection closed;
    EXPECT_THROW(Statement(closed, "select 1"), DbError);
}

TEST_F(DbStatement, TextReadsAsTheSameBooleanThroughStatementAndDataset)
{
    struct Case {
        const char* text;
        bool value;
    };
    // Blanks around the text do not count. A few English words mean true in the spellings listed,
    // and a number is true unless it is zero. Everything else is false, including 1x, which only
    // begins with a number, and 是.
    const Case cases[] = {
        {"", false},      {"   ", false},  {"True", true},  {" yes ", true}, {"Y", true},
        {"t", true},      {"False", false}, {"no", false},   {"0", false},    {"0.0", false},
        {"1", true},      {"-2.5", true},   {" 3 ", true},   {"abc", false},  {"1x", false},
        {"是", false},
    };
    Statement ins(c, "insert into v (k, x) values (:k, :x)");
    int n = 0;
    for (const Case& cs : cases) {
        ins.bind(":k", QString::number(n++));
        ins.bind(":x", QString::fromUtf8(cs.text));
        ins.exec();
    }
    // Both readers use the same query in the same order, so the loop can step them together and
    // compare each with the case it is at.
    Statement sel(c, "select k, x from v order by id");
    Dataset d(&c);
    d.setSql("select k, x from v order by id");
    d.open();
    for (const Case& cs : cases) {
        ASSERT_TRUE(sel.next());
        ASSERT_FALSE(d.eof());
        EXPECT_EQ(sel.asBoolean(1), cs.value) << cs.text;
        EXPECT_EQ(d.asBoolean("x"), cs.value) << cs.text;
        d.next();
    }
}
