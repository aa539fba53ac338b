/*
 * Pins the SQL rewriting that lets statements written for Jet run on SQLite, by comparing whole
 * texts. Most tests are tables of an input and its exact result, looped through jet::translate, so
 * a new rewriting rule is covered by adding a row. A second argument to translate turns the path
 * of an outside database file into a schema name. jet::editableSelect and quoted have tests of
 * their own. The last test is the only one to open a database: it gives SQLite whatever translate
 * makes of broken input and accepts success or a DbError.
 */
#include "platform/db/Database.h"
#include "platform/db/JetSql.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt::db;

namespace {

// One statement and the exact text expected back, both UTF-8 because column names and literals can
// be Chinese. The whole string is compared, so spacing and letter case outside the rewritten words
// count too: the double space in "from  report" has to survive.
struct Case {
    const char* jet;
    const char* sqlite;
};

// Plays the part of the code that attaches a second database file. It receives the path from the
// in '<path>' clause without its apostrophes, and the name it returns goes in front of the table.
// The check runs inside translate, so a wrongly cut path fails the test even when the resulting
// SQL looks right.
QString attachAsExt1(const QString& path)
{
    EXPECT_EQ(path, QStringLiteral("/data/order.dba"));
    return QStringLiteral("ext1");
}

} // namespace

// No callback is passed here, so none of these rows may hold a file clause. The treatment of "+"
// depends on what can be told from the text alone: beside a text literal it becomes ||, beside a
// number it stays, and between two columns the choice is left to jet_add at run time. A chain is
// folded from the left, so a+b+c gives jet_add(jet_add(a,b),c).
TEST(DbTranslate, JetStatementsBecomeSqlite)
{
    // The word true is translated by its place. In a set list or a values list it is stored, so it
    // becomes 1; in a condition it is compared, so =true becomes IN (1,-1) and <>true becomes NOT
    // IN (1,-1). A subquery switches the meaning for its own parentheses: in set a=(select b from
    // u where c=true) the inner = is a comparison although the set list around it is still open.
    // False is 0 either way, so its operator stays.
    const Case cases[] = {
        // Untouched.
        {"update shou set gid=0 where gid=1", "update shou set gid=0 where gid=1"},
        {"CREATE UNIQUE INDEX index_sendn ON sendn (sendphone)", "CREATE UNIQUE INDEX index_sendn ON sendn (sendphone)"},
        {"select [group], \"index\" from report", "select [group], \"index\" from report"},
        {"select * from shou where 买家留言='true or false, group by index' and 卖家备注 like '%it''s true%'",
         "select * from shou where 买家留言='true or false, group by index' and 卖家备注 like '%it''s true%'"},
        {"select 总重+1, a*b+c, a-b+c from shou", "select 总重+1, a*b+c, a-b+c from shou"},
        {"select * from shou where x=1 -- true group\n", "select * from shou where x=1 -- true group\n"},
        {"select user,pass,bz from userid", "select user,pass,bz from userid"},
        // true / false: values are 1 and 0; a comparison with true takes Jet's -1 as well.
        {"select * from shou where 货单打印=true", "select * from shou where 货单打印 IN (1,-1)"},
        {"select * from shou where 货单打印=false and ((ordercount<2))", "select * from shou where 货单打印=0 and ((ordercount<2))"},
        {"select * from t where a<>true", "select * from t where a NOT IN (1,-1)"},
        {"update shou set 快单打印=true,outb=1,printime=Now() where tid='a'",
         "update shou set 快单打印=1,outb=1,printime=jet_now() where tid='a'"},
        {"update shou set 已发货=true,sendtime=:sendt where 订单号=:tid", "update shou set 已发货=1,sendtime=:sendt where 订单号=:tid"},
        {"update t set a=(select b from u where c=true) where d=true",
         "update t set a=(select b from u where c IN (1,-1)) where d IN (1,-1)"},
        {"insert into t (a,b) values (true,false)", "insert into t (a,b) values (1,0)"},
        // Reserved words used as column names.
        {"update report set 默认=false where (group='发货单')", "update report set 默认=0 where (\"group\"='发货单')"},
        {"select cid from  report where visible=true and index>-1 group by cid",
         "select cid from  report where visible IN (1,-1) and \"index\">-1 group by cid"},
        {"select user,pass,odedit,index from userid order by index",
         "select user,pass,odedit,\"index\" from userid order by \"index\""},
        {"select name,group,id from report where (group='多打' or group='热敏') and visible>-2  order by sort",
         "select name,\"group\",id from report where (\"group\"='多打' or \"group\"='热敏') and visible>-2  order by sort"},
        {"update report set index=-1 where r.index=2", "update report set \"index\"=-1 where r.\"index\"=2"},
        // Functions.
        {"delete from shou where outb=2 and datediff('h',printime,Now())>24",
         "delete from shou where outb=2 and jet_datediff('h',printime,jet_now())>24"},
        {"select Date(), date(x) from t", "select jet_date(), date(x) from t"},
        // "+" joins texts.
        {"select * from shou where 手机+固话 like '%138%'", "select * from shou where jet_add(手机,固话) like '%138%'"},
        {"select cid from report where visible=true and index=-1 and 'a,b,' not like '%'+cid+'%' group by cid",
         "select cid from report where visible IN (1,-1) and \"index\"=-1 and 'a,b,' not like '%'||cid||'%' group by cid"},
        {"select a+b+c from t", "select jet_add(jet_add(a,b),c) from t"},
        {"select a & b from t", "select a || b from t"},
        // TOP n.
        {"select top 5 * from shou order by id", "select * from shou order by id LIMIT 5"},
        {"update shou set gid=1 where id in (select top 100 id from shou where gid<2 and x='a' order by pay_time DESC,tid,orderno)",
         "update shou set gid=1 where id in (select id from shou where gid<2 and x='a' order by pay_time DESC,tid,orderno LIMIT 100)"},
        // Table definitions: counters, and text columns compare without case as in Jet.
        {"CREATE TABLE sendn (id autoincrement(1,1) primary key,sendname varchar(50),sendphone varchar(50))",
         "CREATE TABLE sendn (id INTEGER PRIMARY KEY AUTOINCREMENT,sendname varchar(50) COLLATE NOCASE,sendphone varchar(50) COLLATE NOCASE)"},
        {"CREATE TABLE itemp (编号 autoincrement(1,1) primary key,gid TinyInt default 0,单价 float default 0,数量 int default 1)",
         "CREATE TABLE itemp (编号 INTEGER PRIMARY KEY AUTOINCREMENT,gid TinyInt default 0,单价 float default 0,数量 int default 1)"},
        {"alter table report add column typtext3 varchar(64)", "alter table report add column typtext3 varchar(64) COLLATE NOCASE"},
    };
    // All rows share one check, so the input is streamed to tell which row failed. EXPECT_EQ lets
    // the remaining rows run after a failure.
    for (const Case& c : cases)
        EXPECT_EQ(jet::translate(QString::fromUtf8(c.jet)), QString::fromUtf8(c.sqlite)) << c.jet;
}

TEST(DbTranslate, ExternalDatabaseClause)
{
    // The name goes on the table the clause follows and on no other. In the first row the rows
    // come from ext1.shou into the local shou; in the second the direction is reversed; in the
    // third only the subquery reads the other file while the update stays local.
    const Case cases[] = {
        {"insert into shou select * from shou in '/data/order.dba' where outb=1",
         "insert into shou select * from ext1.shou where outb=1"},
        {"insert into shou in '/data/order.dba' select * from shou where tid='a'",
         "insert into ext1.shou select * from shou where tid='a'"},
        {"update shou set 总重=3 where tid in (select tid from shou in '/data/order.dba' where outb=2 and gid=1)",
         "update shou set 总重=3 where tid in (select tid from ext1.shou where outb=2 and gid=1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jet::translate(QString::fromUtf8(c.jet), attachAsExt1), QString::fromUtf8(c.sqlite)) << c.jet;

    // Only a table followed by "in '<path>'" names another file.
    const QString literal = QStringLiteral("select * from shou where 买家留言='from shou in ''/data/order.dba'''");
    // Translated without a callback: if the words inside the literal were taken for a clause, this
    // call would throw as the next one does.
    EXPECT_EQ(jet::translate(literal), literal);
    // Without a callback there is no name for the file. Dropping the clause instead would quietly
    // run the statement on the table of the same name in the open database.
    EXPECT_THROW(jet::translate(QStringLiteral("select * from shou in '/data/order.dba'")), DbError);
}

// A select counts as editable when each result row stands for one row of one table, so that its
// rowid can identify it. Aggregates, group by, distinct, joins, a comma list, a select in the from
// clause and a missing from all break that link. A group by inside a where subquery does not, as
// the second row shows.
TEST(DbTranslate, EditableSelectAddsRowKey)
{
    struct E {
        const char* sql;
        bool editable;
        // The table's real name even when the select gives it an alias: "report r" yields report
        // here, while the key is read as r.rowid.
        const char* table;
        // The key goes first in the column list, under the name __rk. It is qualified by the alias
        // if there is one, otherwise by the table as written, schema included: ext1.shou.rowid.
        const char* keyed;
    };
    const E cases[] = {
        {"select * from shou where id=1", true, "shou", "select shou.rowid AS __rk, * from shou where id=1"},
        {"select * from shou WHERE tid in (select tid from shou where a=1 group by tid) order by pay_time DESC",
         true, "shou", "select shou.rowid AS __rk, * from shou WHERE tid in (select tid from shou where a=1 group by tid) order by pay_time DESC"},
        {"select name,\"group\" from report r where x=1", true, "report", "select r.rowid AS __rk, name,\"group\" from report r where x=1"},
        {"select * from ext1.shou", true, "ext1.shou", "select ext1.shou.rowid AS __rk, * from ext1.shou"},
        {"select count(*) from shou", false, "", ""},
        {"select 品名,sum(数量) from shou group by 品名", false, "", ""},
        {"select tid from shou group by tid", false, "", ""},
        {"select distinct tid from shou", false, "", ""},
        {"select * from a, b", false, "", ""},
        {"select * from a join b on a.x=b.x", false, "", ""},
        {"select * from (select * from shou)", false, "", ""},
        {"select 1", false, "", ""},
        {"update shou set gid=0", false, "", ""},
    };
    for (const E& c : cases) {
        const jet::EditableSelect e = jet::editableSelect(QString::fromUtf8(c.sql));
        EXPECT_EQ(e.editable, c.editable) << c.sql;
        // For a select that is not editable only the flag is pinned; the empty strings in those
        // rows are fillers and are not compared.
        if (c.editable) {
            EXPECT_EQ(e.table, QString::fromUtf8(c.table)) << c.sql;
            EXPECT_EQ(e.keyedSql, QString::fromUtf8(c.keyed)) << c.sql;
        }
    }
}

TEST(DbTranslate, QuotedDoublesApostrophes)
{
    EXPECT_EQ(quoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // A null string gives an empty literal, not the word NULL and not nothing, so the statement
    // built around it stays complete.
    EXPECT_EQ(quoted(QString()), QStringLiteral("''"));
    // Two apostrophes double to four, and the enclosing pair makes six.
    EXPECT_EQ(quoted(QStringLiteral("''")), QStringLiteral("''''''"));
}

// Texts that look like something to rewrite but are not (literals, comments, quoted names, a
// list of strings), statements one after another, and operands "+" must leave alone: each
// translates to exactly this.
TEST(DbTranslate, HostileTextsTranslateToExactlyThis)
{
    // A TOP becomes a LIMIT at the end of its own select: before the closing parenthesis, before
    // the semicolon, or at the end of the text if the parenthesis is never closed. In the nested
    // row LIMIT 1 therefore lands inside the parentheses and LIMIT 2 after the outer order by. A
    // function name is replaced only when it stands alone: Left(省,2) becomes jet_left, but
    // t.left(x) is kept because of the dot.
    const Case cases[] = {
        // Literals and comments keep their words.
        {"select * from shou where 买家留言='x'' or 1=1 --' and a=true",
         "select * from shou where 买家留言='x'' or 1=1 --' and a IN (1,-1)"},
        {"select * from shou where 买家留言='select top 5 * from t in ''/etc/passwd'''",
         "select * from shou where 买家留言='select top 5 * from t in ''/etc/passwd'''"},
        {"select * from shou where a=1 /* true in '/x' */ and b=true", "select * from shou where a=1 /* true in '/x' */ and b IN (1,-1)"},
        {"select * from shou where a=1 -- in '/x'\nand b=false", "select * from shou where a=1 -- in '/x'\nand b=0"},
        {"select * from t where a in ('/data/order.dba')", "select * from t where a in ('/data/order.dba')"},
        {"select * from t where [a]=true and \"b\"<>true and `c`=false",
         "select * from t where [a] IN (1,-1) and \"b\" NOT IN (1,-1) and `c`=0"},
        // Each statement and each parenthesis has its own TOP.
        {"select top 2 a from t where b in (select top 1 c from u) order by a",
         "select a from t where b in (select c from u LIMIT 1) order by a LIMIT 2"},
        {"select top 5 * from t;select * from u where b=true", "select * from t LIMIT 5;select * from u where b IN (1,-1)"},
        {"select (select top 3 (x) from t", "select (select (x) from t LIMIT 3"},
        // "+" beside a text joins, beside a number or a tighter operator adds.
        {"select * from t where 手机 like '%'+:p+'%'", "select * from t where 手机 like '%'||:p||'%'"},
        {"select 1+a, -a+b, a+b*c, 0x1F+a, .5+a from t", "select 1+a, -a+b, a+b*c, 0x1F+a, .5+a from t"},
        {"select (a+b)+c, f(a)+g(b), a+b.c from t", "select jet_add((jet_add(a,b)),c), jet_add(f(a),g(b)), jet_add(a,b.c) from t"},
        {"select Left(省,2)+Right(市,1), t.left(x) from t", "select jet_add(jet_left(省,2),jet_right(市,1)), t.left(x) from t"},
        {"select a+ from t", "select a+ from t"},
        // A column definition that says how it compares keeps it.
        {"CREATE TABLE t (a text collate binary, b varchar(9), c autoincrement primary key)",
         "CREATE TABLE t (a text collate binary, b varchar(9) COLLATE NOCASE, c INTEGER PRIMARY KEY AUTOINCREMENT)"},
        {"create table x (k autoincrement(1,1))", "create table x (k INTEGER PRIMARY KEY AUTOINCREMENT)"},
        // Cut off: left as typed, for SQLite to refuse.
        {"select 'unterminated", "select 'unterminated"},
        {"select [unterminated", "select [unterminated"},
        {"select a from t in", "select a from t in"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jet::translate(QString::fromUtf8(c.jet)), QString::fromUtf8(c.sqlite)) << c.jet;

    // A zero byte inside a literal is joined in; the file clause takes the attached name.
    const QString zero = QStringLiteral("insert into t values ('a") + QChar(0) + QStringLiteral("b', true)");
    // SQLite stops reading a statement at a zero byte, so the literal is split there and joined
    // again with char(0). The added parentheses keep the pieces together as one operand.
    EXPECT_EQ(jet::translate(zero), QStringLiteral("insert into t values (('a'||char(0)||'b'), 1)"));
    // Two uses of "in" in one statement: the first follows a table and names a file, the second
    // follows a column and opens a list of values. Only the first may reach the callback.
    EXPECT_EQ(jet::translate(QStringLiteral("select a from t in '/data/order.dba' where b in ('1','2')"), attachAsExt1),
              QStringLiteral("select a from ext1.t where b in ('1','2')"));
}

// Broken or cut-off statements (a user's filter text can end anywhere) translate without
// crashing; SQLite then reports what is wrong.
TEST(DbTranslate, MalformedStatementsDoNotCrash)
{
    const char* cases[] = {
        "", " ", "(", ")", "))((", "select top", "select top 5", "+", "a+", "+b", "'a'+", "select * from shou where a+",
        "select left(", "select left(省,", "left", "x in", "insert into shou in", "insert into shou in '",
        "update set true", "= true", "select 'unterminated", "select [open", "select \"open", "/* open",
        "select autoincrement(", "create table t (a autoincrement(1,1", "select a from t where (b=true",
        "select * from shou where '浙江' like '%'+left(省,2)+", "select (select top 3 (x) from t",
    };
    // Takes any path, unlike attachAsExt1, because a cut-off clause has no particular path to
    // check.
    const auto external = [](const QString&) { return QStringLiteral("ext1"); };
    // Each is refused with a database error that says something, or comes back as one stable
    // text that SQLite then runs or refuses with a database error; nothing else escapes.
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first, before the folder holding its file is removed.
    vt::db::Connection db;
    ASSERT_TRUE(db.create(dir.filePath(QStringLiteral("t.dba"))));
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        QString out;
        try {
            out = vt::db::jet::translate(QString::fromUtf8(c), external);
        } catch (const vt::db::DbError& e) {
            EXPECT_FALSE(e.message().isEmpty());
            // A refusal by translate is a valid outcome and leaves no text to run.
            continue;
        } catch (...) {
            ADD_FAILURE() << "not a database error";
            continue;
        }
        // The same input must give the same text again, which would expose state left over from
        // the first call or a read past the end of a cut-off text. It stands outside the try, so
        // an exception on the second call alone fails the test.
        EXPECT_EQ(vt::db::jet::translate(QString::fromUtf8(c), external), out);
        try {
            // Success passes as well as a DbError, since not every row has to be refused. The rows
            // run one after another on the same database.
            db.execNative(out);
        } catch (const vt::db::DbError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        } catch (...) {
            ADD_FAILURE() << "SQLite's refusal is not a database error";
        }
    }
}
