// The statements the program's windows build, run as written against fresh databases.
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

using vt::db::Connection;
using vt::db::Dataset;

namespace {

// Runs SQL in the Jet dialect through Connection and Dataset and checks row counts, values or just
// that nothing is thrown. For each fixture test, SetUp makes the databases in a new program
// folder, opens the working file and the history file, and puts three order lines into the working
// one, so no test sees another's changes. run() sends a statement down the path that fits it.
// Within a test the statements share those files and run in the listed order, which matters
// wherever one changes rows that a later one counts.
class JetStatements : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf.createDatabases();
        QString err;
        // The files must exist before they are opened. A failed ASSERT here also keeps the test
        // body from running.
        ASSERT_TRUE(order.open(pf.file("order.dba"), &err)) << err.toStdString();
        ASSERT_TRUE(history.open(pf.file("backup.dba"), &err)) << err.toStdString();
        // Order T1 has two lines, with gid 1 and 3, the second under its own 订单号 T1b; T2 has one
        // line, with gid 0, outb 2, type cod and an empty 电话. The expected counts below all rest
        // on these three rows, so changing or adding one means working them out again.
        const char* rows[] = {
            "insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,type,pay_time,creatime,昵称,buyer_nick,"
            "姓名,name,省,城市,区,town,手机,固话,电话,买家留言,卖家备注,店铺,品名,规格,商家编码,单价,数量,付款总额,"
            "运费,快递,快递单号,总重,旗帜,内件信息,trade_from) values "
            "('T1','T1',1,2,1,0,'等待发货','','2026-01-02 18:00:00','2026-01-02 18:00:00','nick1','nick1','张三',"
            "'张三','浙江省','杭州市','西湖区','','13800000000','0571-1','13800000000','请发EMS','','店A','衬衫','红',"
            "'SKU1',10,2,20,5,'圆通','',0,1,'衬衫x2','taobao')",
            "insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,type,pay_time,creatime,昵称,buyer_nick,"
            "姓名,省,城市,区,手机,电话,品名,规格,商家编码,单价,数量,付款总额,总重,trade_from) values "
            "('T1','T1b',2,2,3,0,'等待发货','','2026-01-02 18:00:00','2026-01-02 18:00:00','nick1','nick1','张三',"
            "'浙江省','杭州市','西湖区','13800000000','13800000000','裤子','蓝','SKU2',30,1,30,2,'wap')",
            "insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,type,pay_time,creatime,昵称,buyer_nick,"
            "姓名,省,城市,区,电话,品名,数量,付款总额,快递单号,printime) values "
            "('T2','T2',1,1,0,2,'等待发货','cod','2026-01-03 09:00:00','2026-01-03 09:00:00','Nick2','Nick2','李四',"
            "'广东省','深圳市','南山区','','帽子',1,15,'YT100',1.0)",
        };
        for (const char* r : rows)
            order.exec(QString::fromUtf8(r));
    }

    // Members are destroyed in reverse order, so both connections are gone before the folder that
    // holds their files.
    vt::test::TempProgramFolder pf;
    Connection order, history;
};

// Runs a statement on a connection: selects through a dataset, the rest through exec().
int run(Connection& c, const QString& sql)
{
    // A select answers with the number of records it returns, any other statement with what exec()
    // reports as changed. Leading blanks and letter case do not affect the choice.
    if (sql.trimmed().startsWith(QStringLiteral("select"), Qt::CaseInsensitive)) {
        Dataset d(&c);
        d.setSql(sql);
        d.open();
        return d.recordCount();
    }
    return c.exec(sql);
}

} // namespace

TEST_F(JetStatements, OrderListStatementsRun)
{
    const QString time = "pay_time>='2026-01-01 17:00:00' and pay_time<='2026-01-09 23:59:59'";
    // rows counts the records returned, not a value inside them: an aggregate without group by
    // gives 1 whatever it adds up.
    struct Case { QString sql; int rows; };
    // A filter through "tid in (select ...)" brings the whole order once one line matches: only
    // T1's first line has a 买家留言, yet both its lines return, so 2. In the first case T2 passes as
    // a single line without 退款 and T1 through refound<2. The inserts do not set refound, so the
    // count of 3 needs a column default below 2, as null would not match. Where 电话<>'' is asked,
    // T2 drops out and one 省 is left; grouping by buyer_nick keeps both.
    const Case cases[] = {
        {"select * from shou where " + time + " and statu='等待发货' and 货单打印=false and ((ordercount<2 and "
         "(退款 is null or 退款='')) or (ordercount>1 and refound<2)) order by pay_time DESC,tid,orderno", 3},
        {"select * from shou where 货单打印=true", 0},
        {"select * from shou where gid<2 and " + time + " and statu='等待发货' and type='cod'", 1},
        // Region filters compare the first two characters of the province, city and district.
        {"select * from shou where '浙江,上海' like '%'+left(省,2)+'%'", 2},
        {"select * from shou where '浙江,上海' not like '%'+left(省,2)+'%'", 1},
        {"select * from shou where gid<2 and ('深圳' like '%'+left(省,2)+'%' or '深圳' like '%'+left(城市,2)+'%' "
         "or '深圳' like '%'+left(区,2)+'%' or '深圳' like '%'+left(town,2)+'%')", 2},   // T1's empty town matches too
        {"select * from shou where ('广东' not like '%'+left(省,2)+'%' and '广东' not like '%'+left(城市,2)+'%' and "
         "'广东' not like '%'+left(区,2)+'%')", 2},
        {"select * from shou WHERE tid in (select tid from shou where (买家留言 like '%EMS%' or 买家留言 like '%ems%' "
         "or 买家留言 like '%特快专递%')) order by pay_time DESC,tid,orderno", 2},
        {"select * from shou WHERE tid in (select tid from shou where trim(买家留言)<>'')", 2},
        {"select * from shou WHERE tid in (select tid from shou where gid<2 and (总重=0 or 总重 is null))", 3},
        {"select * from shou WHERE tid in (select tid from shou where gid<2 and (快递单号='' or 快递单号 is null))", 2},
        {"select * from shou where 手机+固话 like '%0571%'", 1},
        {"select * from shou where gid<2 and (buyer_nick ='NICK2')", 1},   // ASCII case ignored
        {"select * from shou where gid<2 and 旗帜=1", 1},
        {"select count(gid) as gid from shou where gid=1 and " + time + " and statu='等待发货'", 1},
        {"select 品名,商家编码,规格,sum(数量) as 数量 from shou where " + time + " group by 品名,商家编码,规格", 3},
        {"select tid,品名,规格,商家编码,数量,单价 from shou where tid='T1'", 2},
        {"select ordercount,id,商家编码,品名,规格,单价,数量 from shou where tid='T1'", 2},
        {"select count(gid) as gid,sum(付款总额) as paym,sum(运费) as post,sum(数量) as cunt from shou where "
         "pay_time>='2026-01-01 00:00:00' and pay_time<='2026-01-09 23:59:59'", 1},
        {"select 省,count(省) as nick,sum(nick) as num,sum(pay) as pay from (select 省,电话,count(电话) as nick,"
         "sum(付款总额) as pay from shou where pay_time>='2026-01-01 00:00:00' and pay_time<='2026-01-09 23:59:59' "
         "and 电话<>'' group by 省,电话) group by 省 order by count(省) desc", 1},
        {"select count(nick) as nicker,sum(nick) as num,sum(pay) as pay from (select count(电话) as nick,"
         "sum(付款总额) as pay from shou where pay_time>='2026-01-01' and pay_time<='2026-01-09 23:59:59' and "
         "电话<>'' and (trade_from not like '%wap%' or trade_from is null) group by 电话)", 1},
        {"select 省,count(省) as nick,sum(nick) as num,sum(pay) as pay from(select 省,buyer_nick,count(buyer_nick) "
         "as nick,sum(付款总额) as pay from shou where pay_time>='2026-01-01' and pay_time<='2026-01-09 23:59:59' "
         "group by 省,buyer_nick)t group by 省 order by sum(pay) desc", 2},
        {"select sendtime,订单号 from shou where outb=3", 0},
        {"select name,手机,固话,详细地址 from shou where tid='T2'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        // A statement that throws is recorded as a failure under its own SQL, and the loop goes on
        // to the rest.
        try {
            EXPECT_EQ(run(order, c.sql), c.rows);
        } catch (const vt::db::DbError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(JetStatements, ReportAndReferenceStatementsRun)
{
    // These must only run without an error; their row counts are not looked at. Several use SQL
    // keywords such as group and index as plain column names, which the connection has to accept
    // unquoted.
    const char* cases[] = {
        "select cid from  report where visible=true and index>-1 group by cid",
        "select cid from report where visible=true and index=-1 and 'a,1,;' not like '%'+cid+'%' group by cid",
        "select gname from report where visible=false and index>-1 group by gname",
        "select gname from report where visible=false and index=-1 and 'x,' not like '%'+gname+'%'group by gname",
        "select name,group,id,index,code,sort,gname,numbo,logo,typ,typtext1,typtext2,typtext3,cid,did,visible "
        "from report where (group='多打' or group='热敏') and visible>-2  order by sort",
        "select name,id,默认 from report where (group='发货单') order by sort",
        "update report set 默认=false where (group='发货单')",
        "update report set code='POSTB',numbo='OT' where (group='热敏' and gname='邮政')",
        "select user,pass,odedit,mbedit,sysedit,useredit,bz,index,email,sess,resess from userid order by index",
        "select 地区 from code where 城市 like '%杭州%'",
        "select 城市 from code group by 城市",
        "select id,gram from cngra",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(run(order, QString::fromUtf8(sql)));
    }
    // The tables the program makes itself, then used as it uses them.
    const char* created[] = {
        "CREATE TABLE sendn (id autoincrement(1,1) primary key,sendname varchar(50),sendphone varchar(50))",
        "CREATE UNIQUE INDEX index_sendn ON sendn (sendphone)",
        "CREATE TABLE itemp (编号 autoincrement(1,1) primary key,gid TinyInt default 0,订单号 varchar(50),"
        "creatime varchar(20),paytime varchar(20),channel varchar(20),编码 varchar(20),品名 varchar(50),"
        "规格 varchar(50),单价 float default 0,数量 int default 1,金额 float default 0,id varchar(50))",
        "insert into sendn (sendname,sendphone) values ('王','139')",
        "insert into itemp (订单号,品名) values ('A','x')",
    };
    // Order matters: each table comes before its index and inserts, and the unique index stands
    // before the first sendphone goes in.
    for (const char* sql : created) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(order.exec(QString::fromUtf8(sql)));
    }
    EXPECT_EQ(run(order, "select sendname,sendphone from sendn"), 1);
    // The name differs but the phone 139 is taken, so the unique index must refuse the row.
    EXPECT_THROW(order.exec("insert into sendn (sendname,sendphone) values ('李','139')"), vt::db::DbError);
    // The insert set neither 数量 nor 单价, so their defaults of 1 and 0 multiply to 0.
    EXPECT_EQ(order.scalar("select 数量*单价 from itemp where 订单号='a'").toInt(), 0);
    EXPECT_EQ(order.scalar("select 编号 from itemp").toInt(), 1);

    const char* historyCases[] = {
        "select id,zid,品名,简称,modified,modi,type from jxc_citem where type<>1",
        "select id,zid,品名,简称,modi,type,modified from jxc_citem where type=1 and modi=1 order by type desc",
        "select 省 from sheng",
    };
    for (const char* sql : historyCases) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(run(history, QString::fromUtf8(sql)));
    }
}

TEST_F(JetStatements, ChangesAndCopiesBetweenFiles)
{
    const QString orderFile = pf.file("order.dba");
    struct Case { QString sql; int changed; };
    // Each count depends on the updates before it. The first case sets T1's first line to gid 0;
    // the second then finds that line and T2 below gid 2 and sets both to 1, while T1b stays at 3.
    // The later split gives T1b its own tid, so T1 is one line from there on. The last delete
    // takes only T2, the one row still at outb 2, whose printime of 1.0 is far more than 24 hours
    // back.
    const Case cases[] = {
        {"update shou set gid=0 where gid=1", 1},
        {"update shou set gid=1 where id in (select top 2 id from shou where gid<2 and statu='等待发货' order by "
         "pay_time DESC,tid,orderno)", 2},
        {"update shou set 到达='√' where gid=1", 2},
        {"update shou set 到达='' where tid in ('T2')", 1},
        {"update shou set 快单打印=true,outb=1,printime=Now() where tid='T1'", 2},
        {"update shou set 货单打印=true where tid='T1'", 2},
        {"update shou set 已发货=false,sendtime=0 where tid in ('T1','T2')", 3},
        {"update shou set 卖家备注='备注''1' where gid=1 and statu='等待发货'", 2},
        {"update shou set 总重=3 where gid=1 and tid='T2' and statu='等待发货'", 1},
        {"update shou set gid=0,orderno=1,ordercount=1,昵称=buyer_nick,tid=订单号,姓名='王五',电话='1',地址='a' "
         "where 订单号<>tid and tid='T1'", 1},
        {"delete from shou where outb=2 and datediff('h',printime,Now())>24", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        try {
            EXPECT_EQ(order.exec(c.sql), c.changed);
        } catch (const vt::db::DbError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_EQ(order.scalar("select count(*) from shou where 货单打印=true").toInt(), 2);

    // History side: copy in, change through the working file's ticks, copy back.
    history.exec("insert into shou select * from shou in '" + orderFile + "' where outb=1");
    EXPECT_EQ(history.scalar("select count(*) from shou").toInt(), 2);
    order.exec("update shou set outb=2,gid=1 where outb=1");
    // The history copies still have outb 1; which of them change is decided by the working file,
    // where the line above moved T1 and T1b to outb=2 and gid=1. Hence 2.
    EXPECT_EQ(history.exec("update shou set 总重=7 where tid in (select tid from shou in '" + orderFile
                           + "' where outb=2 and gid=1 and statu='等待发货')"), 2);
    // The working copy goes first, so that the one coming back from history does not stand beside
    // it; the count of 1 below checks this.
    order.exec("delete from shou where tid='T1'");
    history.exec("insert into shou in '" + orderFile + "' select * from shou where tid='T1'");
    // T1 had a 总重 of 0 in the working file, so 7 can only have come back with the history row.
    EXPECT_EQ(order.scalar("select sum(总重) from shou where tid='T1'").toInt(), 7);
    EXPECT_EQ(order.scalar("select count(*) from shou where tid='T1'").toInt(), 1);
    EXPECT_EQ(order.scalar("select 订单号 from shou where tid='T1b'").toString(), "T1b");
}

TEST(JetFunctions, LeftAndRightCountCharacters)
{
    Connection c;
    vt::test::TempProgramFolder pf;
    ASSERT_TRUE(c.create(pf.file("f.db")));
    struct Case { const char* sql; QVariant want; };
    // Counts are in characters, not bytes: each of these Chinese characters takes three bytes in
    // UTF-8, so a byte count of 2 would cut the first one. A count past the end gives the whole
    // text, 0 gives an empty text, and null stays null.
    const Case cases[] = {
        {"select left('浙江省',2)", QString::fromUtf8("浙江")},
        {"select right('浙江省',1)", QString::fromUtf8("省")},
        {"select left('ab',5)", QString("ab")},
        {"select left('ab',0)", QString("")},
        {"select Left(null,2)", QVariant()},
        {"select '%'+left('浙江省',2)+'%'", QString::fromUtf8("%浙江%")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(c.scalar(QString::fromUtf8(k.sql)), k.want);
    }
    // A negative count is an error, not treated as 0.
    EXPECT_THROW(c.scalar("select left('ab',-1)"), vt::db::DbError);
    // "left" as a join word is left alone.
    c.execNativeScript("create table a (x); create table b (x); insert into a values (1)");
    // Table b is empty, so only a true left join keeps a's single row; an inner join would count
    // 0.
    EXPECT_EQ(c.scalar("select count(*) from a left join b on a.x=b.x").toInt(), 1);
}
