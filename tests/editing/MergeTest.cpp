// The merge of each recipient's waiting orders, as tables of rows in and rows out.
#include "editing/Merge.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <functional>
#include <QProcess>
#include <QThread>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <unistd.h>
#include <sqlite3.h>

using namespace vt::editing;


namespace {

// Checks the merge against real order files: rows written as `In` go into shou through `insert`,
// MergeRecipientOrders runs on the same connection, and `rows` turns the table back into text to
// compare. `open` supplies a snapshot that lets the merge through, and a test then changes the one
// setting it is about. The later tests look at the pass as a whole: its progress texts, its
// rollback on an error, the indexes its scans use and what a killed process leaves behind. For the
// last of these the test program starts itself again as a child, which finds its database through
// an environment variable.
const QString kTime = QStringLiteral("pay_time>='2024-03-01 00:00:00' and pay_time<='2024-03-31 23:59:59'");

// The defaults describe one recipient and a pay time inside `kTime`, so two rows that differ only
// in tid already form a group. A case therefore names just the fields it is about, by designated
// initializers, which must keep the order of declaration here.
struct In {
    const char* tid;
    int no = 1;
    // Null is bound as SQL NULL, meaning no refund; the cases use 已申请 and 已退款 as refunds.
    const char* refund = nullptr;
    int qty = 1;
    double pay = 10;
    const char* msg = "";
    const char* nick = "nk";
    bool printed = false;
    // The name and the two phones are QVariant, not char pointers, so that a case can store NULL
    // and the empty text as different values.
    QVariant name = QStringLiteral("张三");
    QVariant mobile = QStringLiteral("13800000000");
    QVariant landline = QStringLiteral("");
    const char* street = "文三路1号";
    const char* shop = "小店";
    const char* shown = nullptr; // 姓名 when it differs from name
    const char* pay_time = "2024-03-05 10:00:00";
};

// One field often fills several columns: tid is also 订单号 and 品名, qty is both 数量 and 总数量, msg is
// both the buyer's message and the seller's memo. Freight is fixed at 1, so a merged head's 运费
// tells how many lines were summed: three lines with one refunded give 2.
void insert(vt::db::Connection& c, const In& r)
{
    c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,退款,数量,总数量,付款总额,运费,买家留言,卖家备注,buyer_nick,"
           "昵称,快单打印,name,姓名,手机,固话,详细地址,地址,电话,店铺,pay_time,内件信息,品名) values (:t,:t,:no,1,0,'等待发货',:rf,"
           ":q,:q,:pay,1,:msg,:msg,:nick,:nick,:pr,:name,:shown,:mob,:land,:st,:st,:mob,:shop,:pt,'x',:t)",
           {{":t", QString::fromUtf8(r.tid)}, {":no", r.no},
            {":rf", r.refund ? QVariant(QString::fromUtf8(r.refund)) : QVariant()}, {":q", r.qty}, {":pay", r.pay},
            {":msg", QString::fromUtf8(r.msg)}, {":nick", QString::fromUtf8(r.nick)}, {":pr", r.printed},
            {":name", r.name}, {":shown", r.shown ? QVariant(QString::fromUtf8(r.shown)) : r.name},
            {":mob", r.mobile}, {":land", r.landline}, {":st", QString::fromUtf8(r.street)},
            {":shop", QString::fromUtf8(r.shop)}, {":pt", QString::fromUtf8(r.pay_time)}});
}

// One line per row in id order (CR LF shown as "/"): tid|orderno|ordercount|gid|姓名|refound|总数量|付款总额|运费|买家留言|昵称|地址|内件信息|快单打印|pay_time
std::string rows(vt::db::Connection& c)
{
    vt::db::Dataset q(&c);
    // Id order is the order of insertion, so the n-th line of the result belongs to the n-th row a
    // case put in.
    q.setSql("select * from shou order by id");
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList f;
        for (const char* n : {"tid", "orderno", "ordercount", "gid", "姓名", "refound", "总数量", "付款总额", "运费",
                              "买家留言", "昵称", "地址", "内件信息"})
            f << q.asString(QString::fromUtf8(n));
        // Only the seconds of the pay time are kept, which is enough to see whose time a row
        // carries: in the plain pair the second row goes in with 02 and comes out with 01, the
        // head's.
        f << (q.asBoolean("快单打印") ? "P" : "") << q.asString("pay_time").right(2);
        // Nicks are joined with CR LF; replacing it keeps one row on one line, since the rows
        // themselves are joined with a line feed.
        out << f.join('|').replace("\r\n", "/");
    }
    return out.join('\n').toStdString();
}

MergeSnapshot open(bool mergePrinted = false)
{
    // The three settings that can stop the merge, `pending`, `autoMerge` and `status`, are set
    // here to values that let it run.
    MergeSnapshot s;
    s.pending = true;
    s.autoMerge = true;
    s.mergePrinted = mergePrinted;
    s.status = QStringLiteral("等待发货");
    s.timeClause = kTime;
    return s;
}

class MergeTest : public ::testing::Test {
protected:
    // Declared before the connection, so it is destroyed after it: the database is no longer held
    // when the folder object goes.
    vt::test::TempProgramFolder pf;
    vt::db::Connection c;
    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(c.open(pf.file("order.dba")));
    }
};

} // namespace

// Beyond the sums, the cases pin down how texts are joined. An empty message still brings its
// space, so A, empty, B gives "A  B" with two. A nick already contained in the joined text is left
// out: ab after abc disappears, while abc after ab is added.
TEST_F(MergeTest, TableOfGroups)
{
    struct Case {
        const char* what;
        // Given in the order of insertion, which need not be the order in the merged group: a row
        // with orderno 1 or a refunded row can head the group from the second place.
        QList<In> in;
        // One text per row in the format of `rows`. In a group the head keeps gid 0 and carries
        // the sums; the others get gid 3, the name 已合并 and zero amounts, under the head's tid.
        QStringList out;
        bool mergePrinted = false;
    };
    // Untouched rows keep ordercount 1, their own amounts and 内件信息 'x'.
    const QList<Case> cases = {
        {"a plain pair",
         {{.tid = "T1", .qty = 2, .pay = 10.5, .msg = "A", .nick = "ab", .pay_time = "2024-03-05 10:00:01"},
          {.tid = "T2", .qty = 1, .pay = 5, .msg = "B", .nick = "cd", .pay_time = "2024-03-05 10:00:02"}},
         {"T1|1|2|0|张三|0|3|15.5|2|A B|ab\r\ncd|文三路1号|-||01", "T1|2|2|3|已合并|0|0|0|0||||-||01"}},
        {"one order of three lines, renumbered by title",
         {{.tid = "T1", .no = 2, .qty = 1}, {.tid = "T1", .no = 1, .qty = 2}, {.tid = "T1", .no = 3, .qty = 3}},
         {"T1|2|3|3|已合并|0|0|0|0||||-||00", "T1|1|3|0|张三|0|6|30|3||nk|文三路1号|-||00",
          "T1|3|3|3|已合并|0|0|0|0||||-||00"}},
        {"one of three lines refunded: it heads, the others are summed",
         {{.tid = "T1", .qty = 1, .msg = "A", .nick = "a"}, {.tid = "T2", .refund = "已退款", .qty = 5, .msg = "R", .nick = "r"},
          {.tid = "T3", .qty = 2, .msg = "B", .nick = "b"}},
         {"T2|2|3|3|已合并|1|0|0|0||||-||00", "T2|1|3|0|张三|1|3|20|2|A B|r\r\na\r\nb|文三路1号|-||00",
          "T2|3|3|3|已合并|1|0|0|0||||-||00"}},
        {"every line refunded",
         {{.tid = "T1", .refund = "已退款", .qty = 1}, {.tid = "T2", .refund = "已申请", .qty = 2}},
         {"T1|1|2|0|张三|2|0|0|0||nk|文三路1号|-||00", "T1|2|2|3|已合并|2|0|0|0||||-||00"}},
        {"quantities of zero are not a refund",
         {{.tid = "T1", .qty = 0}, {.tid = "T2", .qty = 0}},
         {"T1|1|2|0|张三|0|0|20|2||nk|文三路1号|-||00", "T1|2|2|3|已合并|0|0|0|0||||-||00"}},
        // NULL and the empty text are one value of the key.
        {"NULL and empty landlines (a trade without receiver_phone, a typed order) are one recipient",
         {{.tid = "T1", .landline = QVariant()}, {.tid = "T2", .landline = QVariant()}, {.tid = "T3", .landline = ""}},
         {"T1|1|3|0|张三|0|3|30|3||nk|文三路1号|-||00", "T1|2|3|3|已合并|0|0|0|0||||-||00",
          "T1|3|3|3|已合并|0|0|0|0||||-||00"}},
        {"a NULL and an empty name are one recipient, also when another recipient sorts between them",
         {{.tid = "T1", .name = QVariant(), .mobile = "13800000001", .shown = "李四"},
          {.tid = "T2", .name = QVariant(), .mobile = "13800000002", .shown = "李四"},
          {.tid = "T3", .name = "", .mobile = "13800000001", .shown = "李四"}},
         {"T1|1|2|0|李四|0|2|20|2||nk|文三路1号|-||00", "T2|1|1|0|李四|0|1|10|1||nk|文三路1号|x||00",
          "T1|2|2|3|已合并|0|0|0|0||||-||00"}},
        {"NULL mobiles: no group",
         {{.tid = "T1", .mobile = QVariant()}, {.tid = "T2", .mobile = QVariant()}},
         {"T1|1|1|0|张三|0|1|10|1||nk|文三路1号|x||00", "T2|1|1|0|张三|0|1|10|1||nk|文三路1号|x||00"}},
        {"nicks ab, abc, ab",
         {{.tid = "T1", .nick = "ab"}, {.tid = "T2", .nick = "abc"}, {.tid = "T3", .nick = "ab"}},
         {"T1|1|3|0|张三|0|3|30|3||ab\r\nabc|文三路1号|-||00", "T1|2|3|3|已合并|0|0|0|0||||-||00",
          "T1|3|3|3|已合并|0|0|0|0||||-||00"}},
        {"nicks abc, ab",
         {{.tid = "T1", .nick = "abc"}, {.tid = "T2", .nick = "ab"}},
         {"T1|1|2|0|张三|0|2|20|2||abc|文三路1号|-||00", "T1|2|2|3|已合并|0|0|0|0||||-||00"}},
        {"messages A, empty, B",
         {{.tid = "T1", .msg = "A"}, {.tid = "T2", .msg = ""}, {.tid = "T3", .msg = "B"}},
         {"T1|1|3|0|张三|0|3|30|3|A  B|nk|文三路1号|-||00", "T1|2|3|3|已合并|0|0|0|0||||-||00",
          "T1|3|3|3|已合并|0|0|0|0||||-||00"}},
        {"a printed row stays out without the option",
         {{.tid = "T1", .printed = true}, {.tid = "T2"}, {.tid = "T3"}},
         {"T1|1|1|0|张三|0|1|10|1||nk|文三路1号|x|P|00", "T2|1|2|0|张三|0|2|20|2||nk|文三路1号|-||00",
          "T2|2|2|3|已合并|0|0|0|0||||-||00"}},
        {"printed rows take part with the option and become unprinted",
         {{.tid = "T1", .printed = true}, {.tid = "T2", .printed = true}},
         {"T1|1|2|0|张三|0|2|20|2||nk|文三路1号|-||00", "T1|2|2|3|已合并|0|0|0|0||||-||00"}, true},
        {"two shops are two recipients",
         {{.tid = "T1", .shop = "小店"}, {.tid = "T2", .shop = "大店"}},
         {"T1|1|1|0|张三|0|1|10|1||nk|文三路1号|x||00", "T2|1|1|0|张三|0|1|10|1||nk|文三路1号|x||00"}},
        {"another landline is another recipient",
         {{.tid = "T1", .landline = "0571-1"}, {.tid = "T2", .landline = "0571-2"}},
         {"T1|1|1|0|张三|0|1|10|1||nk|文三路1号|x||00", "T2|1|1|0|张三|0|1|10|1||nk|文三路1号|x||00"}},
        {"quotes and percent signs in the key and texts",
         {{.tid = "T1", .msg = "5'--", .nick = "O'Brien", .name = "O'Brien", .street = "5'-- 100%棉"},
          {.tid = "T2", .msg = "100%棉", .nick = "x'", .name = "O'Brien", .street = "5'-- 100%棉"}},
         {"T1|1|2|0|O'Brien|0|2|20|2|5'-- 100%棉|O'Brien\r\nx'|5'-- 100%棉|-||00", "T1|2|2|3|已合并|0|0|0|0||||-||00"}},
        {"a former secondary head gets its name back",
         {{.tid = "T1", .shown = "已合并"}, {.tid = "T2"}},
         {"T1|1|2|0|张三|0|2|20|2||nk|文三路1号|-||00", "T1|2|2|3|已合并|0|0|0|0||||-||00"}},
    };
    for (const Case& k : cases) {
        // The cases share one database, so a row left over from the case before could join the
        // next one's group, as most use the same recipient.
        c.exec("delete from shou");
        for (const In& r : k.in)
            insert(c, r);
        MergeRecipientOrders(c, open(k.mergePrinted));
        // The expected text goes through the same CR LF replacement as `rows`, so the cases can
        // spell the line break as it is stored.
        EXPECT_EQ(rows(c), k.out.join('\n').replace("\r\n", "/").toStdString()) << k.what;
        // A second pass over a merged order changes nothing.
        const std::string once = rows(c);
        // The result is held against the first pass's own output, not against `k.out`, so a wrong
        // first merge is not reported twice.
        MergeRecipientOrders(c, open(k.mergePrinted));
        EXPECT_EQ(rows(c), once) << k.what << " (again)";
    }
}

TEST_F(MergeTest, ClosedGateChangesNothing)
{
    insert(c, {.tid = "T1"});
    insert(c, {.tid = "T2"});
    const std::string before = rows(c);
    // Each entry closes exactly one of the three conditions and leaves the other two open, so none
    // can hide behind another.
    struct Gate {
        bool pending, autoMerge;
        const char* status;
    } gates[] = {{false, true, "等待发货"}, {true, false, "等待发货"}, {true, true, "已发货"}};
    for (const Gate& g : gates) {
        MergeSnapshot s = open();
        s.pending = g.pending;
        s.autoMerge = g.autoMerge;
        s.status = QString::fromUtf8(g.status);
        // The return value is the number of groups merged; 0 here goes with an unchanged table.
        EXPECT_EQ(MergeRecipientOrders(c, s), 0);
        EXPECT_EQ(rows(c), before) << g.status;
    }
    // 货到付款 lets the merge run as well. The two rows still have 等待发货 in statu and are merged all
    // the same.
    MergeSnapshot cod = open();
    cod.status = QStringLiteral("货到付款");
    EXPECT_EQ(MergeRecipientOrders(c, cod), 1);
}

TEST_F(MergeTest, EmptyTimeClauseMergesWithoutTimeCondition)
{
    insert(c, {.tid = "T1", .pay_time = "2019-01-01 10:00:00"});
    insert(c, {.tid = "T2", .pay_time = "2024-05-05 10:00:00"});
    MergeSnapshot s = open();
    s.timeClause.clear();
    EXPECT_EQ(MergeRecipientOrders(c, s), 1); // rows years apart: no time condition
    // The option for printed rows is tried with an empty clause too. The rows are already merged
    // by now, so this only asks that the statement is still valid without a time condition.
    MergeSnapshot printed = open(true);
    printed.timeClause.clear();
    EXPECT_NO_THROW(MergeRecipientOrders(c, printed));
    vt::db::Dataset q(&c);
    // Two rows under T1 prove the merge, because the second row gives up its own tid T2 for the
    // head's.
    q.setSql("select count(*) as n from shou where tid='T1'");
    q.open();
    EXPECT_EQ(q.asInteger("n"), 2);
}

TEST_F(MergeTest, LongJoinedTextsAreCutToTheColumn)
{
    // Kept in a named variable because `In` holds only a pointer; the bytes must live until both
    // inserts are done.
    const QByteArray msg = QString(200, u'棉').toUtf8();
    insert(c, {.tid = "T1", .msg = msg.constData()});
    insert(c, {.tid = "T2", .msg = msg.constData()});
    MergeRecipientOrders(c, open());
    // 200 characters, the joining space and 54 more make 255, the length at which the text is cut.
    // The limit counts characters, not UTF-8 bytes. gid=0 selects the head, the one row that
    // carries the joined text.
    EXPECT_EQ(c.scalar("select 买家留言 from shou where gid=0").toString(), QString(200, u'棉') + ' ' + QString(54, u'棉'));
}

TEST_F(MergeTest, ProgressBeforeEachGroup)
{
    // The same two tids recur under three names, so it is the name that makes three groups here.
    for (const char* name : {"甲", "乙", "丙"}) {
        insert(c, {.tid = "T", .name = QString::fromUtf8(name)});
        insert(c, {.tid = "U", .name = QString::fromUtf8(name)});
    }
    QStringList shown;
    EXPECT_EQ(MergeRecipientOrders(c, open(), [&](const QString& t) { shown << t; }), 3);
    const QString head = QStringLiteral("正在检查相同收件人地址订单... ");
    // The bare text comes first, then one percentage per group. With three groups they are 1, 34
    // and 67, that is 100 times the group's index divided by 3, rounded down, plus 1; 100% is not
    // shown.
    EXPECT_EQ(shown, (QStringList{head, head + "1%", head + "34%", head + "67%"}));
}

TEST_F(MergeTest, AFailureLeavesEveryGroupUntouched)
{
    insert(c, {.tid = "T1"});
    insert(c, {.tid = "T2"});
    insert(c, {.tid = "T3", .name = "李四"});
    insert(c, {.tid = "T4", .name = "李四"});
    const std::string before = rows(c);
    // The second group's writes fail.
    c.execNative("create trigger fail_second before update on shou when old.name='李四' "
                 "begin select raise(abort, 'disk trouble'); end");
    EXPECT_THROW(MergeRecipientOrders(c, open()), vt::db::DbError);
    // The group of 张三, whose updates the trigger lets through, must be back as it was too: the
    // groups of a pass are written together or not at all.
    EXPECT_EQ(rows(c), before);
    // A transaction left open would make the connection's next begin fail and keep the file
    // locked.
    EXPECT_FALSE(c.inTransaction());
}

namespace {

// Every value of every row in id order, with its type, one text per row.
QStringList everyValue(vt::db::Connection& c)
{
    vt::db::Statement q(c, QStringLiteral("select * from shou order by id"), vt::db::Statement::Dialect::Native);
    QStringList out;
    while (q.next()) {
        QStringList f;
        // The type name goes in front of the value so that NULL and an empty text, or a number and
        // the same digits as text, do not compare equal.
        for (int i = 0; i < q.columnCount(); ++i)
            f << QString::fromLatin1(q.value(i).typeName()) + u':' + q.asString(i);
        out << f.join(u'|');
    }
    return out;
}

// The query plans of the select statements the connection runs while `run` runs, each once.
QStringList plansOfSelects(vt::db::Connection& c, const std::function<void()>& run)
{
    QStringList sqls;
    // SQLite reports a statement as it starts to run. sqlite3_sql returns its text with the
    // placeholders, not the bound values, so one statement run for many groups yields the same
    // text again and again.
    sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT,
                     [](unsigned, void* list, void* st, void*) {
                         const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(st));
                         static_cast<QStringList*>(list)->append(QString::fromUtf8(sql));
                         return 0;
                     },
                     &sqls);
    run();
    // Tracing has to end before the EXPLAIN statements below, which would otherwise add themselves
    // to the list, and before `sqls`, whose address the callback holds, goes out of scope.
    sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
    // The first occurrence stays, so the plans come out in the order in which the statements first
    // ran; the caller relies on it when it indexes them.
    sqls.removeDuplicates();
    QStringList plans;
    for (const QString& sql : sqls) {
        if (!sql.startsWith(QStringLiteral("select"), Qt::CaseInsensitive))
            continue;
        vt::db::Statement q(c, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, vt::db::Statement::Dialect::Native);
        QStringList steps;
        // Column 3 of EXPLAIN QUERY PLAN is the readable description of the step, where an index
        // is named.
        while (q.next())
            steps << q.asString(3);
        plans << steps.join(u';');
    }
    return plans;
}

} // namespace

TEST_F(MergeTest, PendingRowIndexesServeTheScansAndChangeNoResult)
{
    // Recipients whose lines tie on every sort key and whose pay times run against their ids,
    // among shipped rows of the same window, rows of another month and rows without a pay time.
    QRandomGenerator rng(11);
    c.begin();
    // 400 rows over at most 60 names give six or seven rows per recipient on average. The tid is
    // left empty here because it is derived from the id below.
    for (int i = 0; i < 400; ++i)
        insert(c, {.tid = "", .no = 1 + int(rng.bounded(2)), .qty = 1 + int(rng.bounded(3)), .pay = double(rng.bounded(90)),
                   .msg = i % 5 ? "" : "快", .name = QStringLiteral("客户%1").arg(rng.bounded(60))});
    // The same title on all rows leaves ties for the sort to settle. The day is 28 - id % 9, so id
    // 1 gets the 27th, id 8 the 20th and id 9 the 28th: later rows mostly have earlier times, and
    // all lie inside `kTime`.
    c.execNative("update shou set tid='T' || id, 订单号='T' || id, 品名='纯棉T恤',"
                 "pay_time=printf('2024-03-%02d 10:00:00', 28 - id % 9)");
    c.execNative("update shou set statu='已发货' where id % 3 = 0");
    c.execNative("update shou set pay_time='2024-04-02 10:00:00' where id % 11 = 0");
    // A NULL pay time satisfies neither bound of the time clause. Run after the April update, this
    // wins where both apply, as for id 143.
    c.execNative("update shou set pay_time=NULL where id % 13 = 0");
    // '-' is also what the merge writes into the rows it changes, so half of the rows start out
    // looking like that.
    c.execNative("update shou set 内件信息='-' where id % 2 = 0");
    c.commit();
    // Closed before the file is copied, so that the copy holds what was committed.
    c.close();
    // The same file without the two indexes.
    const QString plain = pf.file("plain.dba");
    ASSERT_TRUE(QFile::copy(pf.file("order.dba"), plain));
    vt::db::Connection p;
    ASSERT_TRUE(p.open(plain));
    p.execNative("DROP INDEX shou_waiting_pay_time");
    p.execNative("DROP INDEX shou_pending_contents");
    ASSERT_TRUE(c.open(pf.file("order.dba")));

    ContentsSnapshot contents;
    contents.timeClause = kTime;
    // The tids are unique before the merge, and in a merged group orderno tells the lines apart,
    // so the order does not depend on which index is used.
    contents.sortClause = QStringLiteral(" order by pay_time DESC,tid,orderno");
    auto run = [&](vt::db::Connection& on) {
        QString failed;
        MergeAndContentsRun(on, open(), contents, {}, {}, failed);
    };
    // This is the real run on `c`, observed while it works; the copy gets its own run further
    // down.
    const QStringList plans = plansOfSelects(c, [&] { run(c); });
    // The grouping scan, the texts of each group's rows by id, the contents scan.
    ASSERT_EQ(plans.size(), 3);
    EXPECT_TRUE(plans[0].contains(QStringLiteral("shou_waiting_pay_time"))) << plans[0].toStdString();
    EXPECT_TRUE(plans[1].contains(QStringLiteral("INTEGER PRIMARY KEY"))) << plans[1].toStdString();
    EXPECT_TRUE(plans[2].contains(QStringLiteral("shou_pending_contents"))) << plans[2].toStdString();
    run(p);
    // Makes sure that enough rows were really merged; two files in which nothing happened would
    // compare equal as well.
    EXPECT_GT(c.scalar("select count(*) from shou where gid=3").toInt(), 50);
    const QStringList indexed = everyValue(c), without = everyValue(p);
    // Must hold before the loop, which indexes both lists by the same row number.
    ASSERT_EQ(indexed.size(), without.size());
    for (int i = 0; i < indexed.size(); ++i)
        ASSERT_EQ(indexed[i].toStdString(), without[i].toStdString()) << "row " << i + 1;
}

// The child side of the kill test: merges the database named in the environment, telling
// its parent when half of the groups are written and slowing down from there.
TEST(MergeKillChild, MergeSlowly)
{
    // In an ordinary run of all tests the variable is not set and the test is skipped.
    const QString path = qEnvironmentVariable("VT_MERGE_CHILD_DB");
    if (path.isEmpty())
        GTEST_SKIP() << "runs as the child of MergeTest.KilledMidwayLeavesGroupsMergedOrUntouched";
    vt::db::Connection c;
    ASSERT_TRUE(c.open(path));
    MergeRecipientOrders(c, open(), [](const QString& t) {
        if (t.endsWith(QStringLiteral("50%"))) {
            // Standard output is a pipe here and therefore buffered in blocks; without the flush
            // the word would stay in the child and the parent would wait on.
            fputs("half\n", stdout);
            fflush(stdout);
            // Held here, midway through the pass, until the parent kills the process.
            for (;;)
                pause();
        }
    });
}

TEST_F(MergeTest, KilledMidwayLeavesGroupsMergedOrUntouched)
{
    // Enough groups for many writes to lie behind the child when it reports 50%, with about as
    // many still to come.
    const int groups = 3000;
    c.begin();
    for (int g = 0; g < groups; ++g) {
        const QString name = QStringLiteral("客户%1").arg(g);
        // Groups of 2, 3 and 4 rows in turn, 9000 rows in all. The quantities run 1, 2, 3 and so
        // on, so a group of n rows has the total n(n+1)/2.
        for (int r = 0; r < 2 + g % 3; ++r)
            insert(c, {.tid = "", .qty = r + 1, .name = name});
    }
    c.execNative("update shou set tid='T' || id, 订单号='T' || id");
    c.commit();
    // The child opens the same file, so this connection lets go of it first.
    c.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VT_MERGE_CHILD_DB", pf.file("order.dba"));
    child.setProcessEnvironment(env);
    // The program runs itself with a filter that selects the child test alone.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MergeKillChild.MergeSlowly"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    // Waits in steps of 200 ms and also stops when the child ends early; the check below then
    // fails and shows what it printed.
    while (!out.contains("half") && child.state() == QProcess::Running) {
        child.waitForReadyRead(200);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("half")) << out.constData();
    child.kill(); // SIGKILL
    child.waitForFinished();

    // SIGKILL gives the child no chance to roll back, so it is SQLite's own recovery, when the
    // file is next used, that has to undo an unfinished transaction.
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    vt::db::Dataset q(&c);
    // Grouping by name works in both states because the merge overwrites 姓名 with 已合并 but leaves
    // name alone.
    q.setSql("select name,count(*) as n,count(distinct tid) as tids,sum(gid) as gids,min(ordercount) as lo,"
             "max(ordercount) as hi,sum(总数量) as total from shou group by name");
    q.open();
    EXPECT_EQ(q.recordCount(), groups);
    int merged = 0;
    for (q.first(); !q.eof(); q.next()) {
        const int n = int(q.asInteger("n"));
        // One tid, ordercount n on all rows and gid 3 on all but the head: for n = 3 the gids add
        // up to 6. A half-written group matches neither this nor the untouched state.
        const bool isMerged = q.asInteger("tids") == 1 && q.asInteger("gids") == 3 * (n - 1) && q.asInteger("lo") == n
            && q.asInteger("hi") == n;
        const bool untouched = q.asInteger("tids") == n && q.asInteger("gids") == 0 && q.asInteger("hi") == 1;
        EXPECT_TRUE(isMerged || untouched) << q.asString("name").toStdString();
        // The merge moves the quantities to the head and sets the others to 0, so the total is the
        // same in both states: 1 + 2 + 3 = 6 for three rows.
        EXPECT_EQ(q.asInteger("total"), n * (n + 1) / 2) << q.asString("name").toStdString();
        merged += isMerged;
    }
    // The kill came while the pass was writing.
    EXPECT_LT(merged, groups);
}
