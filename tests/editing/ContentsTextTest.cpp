// The contents-text builder: options x orders, short names, filter words, column width, and
// the pass over the order table.
#include "orderlist/ContentsText.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace vt::orderlist;

namespace {

// Checks the contents-text builder in layers: first the plain text functions, with tables of
// cases, then the pass that writes the texts into the order table of a temporary database. line()
// and pair() make the input rows: gid 0 marks the head of an order and another gid a further row,
// with orderno counting from 1 to ordercount. The builder returns one text for each input row, and
// the rows of a merged order usually all carry the text of the whole order. line() derives the
// merchant code from the title, so title A has code C-A.
ContentsLine line(const char* tid, int gid, int no, int count, const char* title, const char* props, const char* qty,
                  bool refunded = false)
{
    ContentsLine l;
    l.tid = QString::fromUtf8(tid);
    l.gid = gid;
    l.orderno = no;
    l.ordercount = count;
    l.title = QString::fromUtf8(title);
    l.props = QString::fromUtf8(props);
    l.quantity = QString::fromUtf8(qty);
    l.code = QStringLiteral("C-") + l.title;
    l.refunded = refunded;
    return l;
}

// An order of two lines (merged: head gid 0, further row gid 3).
QList<ContentsLine> pair()
{
    return {line("T1", 0, 1, 2, "A", "s1", "2"), line("T1", 3, 2, 2, "B", "s2", "1")};
}

} // namespace

TEST(ContentsTextBuilder, OptionsTimesOrders)
{
    // The set function changes only the options its case is about; the rest keep their defaults.
    struct Case {
        const char* what;
        std::function<void(ContentsOptions&)> set;
        QList<ContentsLine> lines;
        QStringList expected;
    };
    // The default form is title, properties and * with the quantity, parted by blanks, one line
    // for each row of the order. The expected list holds it twice because both rows carry the
    // whole text.
    const QString ab = QStringLiteral("A s1 *2\r\nB s2 *1");
    // Three results are easy to misread. With joiner 2 the head row gets just "A等", while the
    // further row gets the lines run together. A refunded last line is left out, but the line
    // break before it stays, so the text ends in CR LF. A refunded order of a single line keeps
    // its text, as it would otherwise be empty.
    const QList<Case> cases = {
        {"defaults", [](ContentsOptions&) {}, pair(), {ab, ab}},
        {"joiner 1", [](ContentsOptions& o) { o.joiner = 1; }, pair(),
         {QStringLiteral("A s1 *2；B s2 *1"), QStringLiteral("A s1 *2；B s2 *1")}},
        {"joiner 2", [](ContentsOptions& o) { o.joiner = 2; }, pair(),
         {QStringLiteral("A等"), QStringLiteral("A s1 *2B s2 *1")}},
        {"多项 unticked", [](ContentsOptions& o) { o.multi = false; }, pair(),
         {QStringLiteral("A s1 *2 B s2 *1"), QStringLiteral("A s1 *2 B s2 *1")}},
        {"numbered", [](ContentsOptions& o) { o.numbered = true; }, pair(),
         {QStringLiteral("(1)A s1 *2\r\n(2)B s2 *1"), QStringLiteral("(1)A s1 *2\r\n(2)B s2 *1")}},
        {"merchant code", [](ContentsOptions& o) { o.code = true; }, {line("S", 0, 1, 1, "A", "s1", "2")},
         {QStringLiteral("A s1 C-A *2")}},
        {"single line", [](ContentsOptions&) {}, {line("S", 0, 1, 1, "A", "s1", "2")}, {QStringLiteral("A s1 *2")}},
        {"single line, joiner 2", [](ContentsOptions& o) { o.joiner = 2; }, {line("S", 0, 1, 1, "A", "s1", "2")},
         {QStringLiteral("A s1 *2")}},
        {"nothing ticked, single", [](ContentsOptions& o) { o.title = o.props = o.quantity = false; },
         {line("S", 0, 1, 1, "A", "s1", "2")}, {QString()}},
        {"nothing ticked, numbered pair",
         [](ContentsOptions& o) { o.title = o.props = o.quantity = false; o.numbered = true; }, pair(),
         {QStringLiteral("(1)\r\n(2)"), QStringLiteral("(1)\r\n(2)")}},
        {"props without title starts with a blank", [](ContentsOptions& o) { o.title = false; },
         {line("S", 0, 1, 1, "A", "s1", "2")}, {QStringLiteral(" s1 *2")}},
        {"third of three refunded",
         [](ContentsOptions&) {},
         {line("T", 0, 1, 3, "A", "s1", "2"), line("T", 3, 2, 3, "B", "s2", "1"), line("T", 3, 3, 3, "C", "s3", "4", true)},
         {ab + "\r\n", ab + "\r\n", ab + "\r\n"}},
        {"refunded single order keeps its text", [](ContentsOptions&) {},
         {line("S", 0, 1, 1, "A", "s1", "2", true)}, {QStringLiteral("A s1 *2")}},
        // Rows of an order whose head is not selected never take another order's text.
        {"partial order after another order",
         [](ContentsOptions&) {},
         {line("S", 0, 1, 1, "X", "x", "1"), line("T", 3, 2, 2, "B", "s2", "1")},
         {QStringLiteral("X x *1"), QStringLiteral("B s2 *1")}},
        {"downloaded lines of one trade stand alone", [](ContentsOptions&) {},
         {line("D", 0, 1, 1, "A", "s1", "2"), line("D", 0, 1, 1, "B", "s2", "1")},
         {QStringLiteral("A s1 *2"), QStringLiteral("B s2 *1")}},
        {"hostile values pass as text", [](ContentsOptions&) {},
         {line("S", 0, 1, 1, "O'Brien", "5'--", "100%棉")}, {QStringLiteral("O'Brien 5'-- *100%棉")}},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so no setting carries over to the next.
        ContentsOptions o;
        c.set(o);
        EXPECT_EQ(contentsTexts(c.lines, o), c.expected) << c.what;
    }
}

TEST(ContentsTextBuilder, ShortNamesAndFilterWords)
{
    // The fields are item id, title and short name. 1001 and 1003 share a title on purpose: a
    // search by title must stop at the first and give T恤, not 别名.
    const QList<GoodsItem> goods = {{"1001", "长标题T恤", "T恤"}, {"1002", "帽子", ""}, {"1003", "长标题T恤", "别名"}};
    struct Case {
        const char* numIid;
        const char* title;
        const char* expected;
    } cases[] = {
        {"1001", "随便", "T恤"},     // by item id
        {"", "长标题T恤", "T恤"},    // by title, first match
        {"1002", "帽子", ""},        // found with an empty short name
        {"9999", "长标题T恤", "长标题T恤"}, // id given but unknown: title stays
        {"", "长标题", "长标题"},    // whole-value match only
    };
    for (const Case& c : cases) {
        ContentsLine l;
        l.numIid = QString::fromUtf8(c.numIid);
        l.title = QString::fromUtf8(c.title);
        // An item id, when given, decides alone: 1001 gives T恤 whatever the title, and the unknown
        // 9999 keeps its title although that title is in the list. Only an empty id leads to the
        // search by title.
        EXPECT_EQ(shortTitle(l, goods), QString::fromUtf8(c.expected)) << c.numIid << c.title;
    }

    // Once there are filter words, the full-width colon becomes a plain one before they are
    // removed. So "颜色分类:" matches "颜色分类：红色" and leaves 红色, while a word written with the
    // full-width colon finds nothing and only the colon changes. Each occurrence is removed, upper
    // and lower case differ, and with no words the text stays untouched.
    struct Props {
        QStringList words;
        const char* props;
        const char* expected;
    } propsCases[] = {
        {{}, "颜色分类：红色", "颜色分类：红色"},
        {{"颜色分类:"}, "颜色分类：红色;尺码：XL", "红色;尺码:XL"},
        {{"颜色分类："}, "颜色分类：红色", "颜色分类:红色"},
        {{"尺码:", "红"}, "尺码：L 红色 红色", "L 色 色"},
        {{"xl"}, "XL", "XL"},
    };
    for (const Props& s : propsCases)
        EXPECT_EQ(filteredProps(QString::fromUtf8(s.props), s.words), QString::fromUtf8(s.expected)) << s.props;
}

TEST(ContentsTextBuilder, LongTextsAreCutAtACharacterBoundary)
{
    const QString wide = QString::fromUcs4(U"\U00020000"); // one character, two UTF-16 units
    // The limit is 255 characters, with a surrogate pair counted as one: 254 letters and the wide
    // character are 256 UTF-16 units and still stay whole. CR LF is not split either: after 254
    // letters only the CR would fit, so both are dropped.
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {QString(300, u'a'), QString(255, u'a')},
        {QString(300, u'棉'), QString(255, u'棉')},
        {QString(254, u'a') + wide + "b", QString(254, u'a') + wide},
        {QString(254, u'a') + "\r\nb", QString(254, u'a')},
        {QString(255, u'a'), QString(255, u'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitColumn(c.text), c.expected) << c.text.size();

    // The builder's texts fit the column.
    QList<ContentsLine> many;
    // One order of 40 rows, the first its head. Each line has 17 characters, so the joined text
    // would be 40 * 17 plus 39 line breaks of 2, or 758, far over the column. None of these
    // characters needs a surrogate pair, so size() counts them correctly.
    for (int i = 1; i <= 40; ++i)
        many << line("T", i == 1 ? 0 : 3, i, 40, "纯棉长袖衬衫", "颜色分类：白色", "1");
    for (const QString& t : contentsTexts(many, ContentsOptions()))
        EXPECT_LE(t.size(), kTextColumnWidth);
}

TEST(ContentsTextBuilder, ProgressPercentages)
{
    QList<int> four, three;
    for (int i = 0; i < 4; ++i)
        four << progressPercent(i, 4);
    for (int i = 0; i < 3; ++i)
        three << progressPercent(i, 3);
    // The values match index * 100 / count + 1 in whole numbers: for row 1 of 3, counted from 0,
    // 100 / 3 is 33 and the result 34. The first row thus shows 1, not 0, and row 999 of 1000
    // reaches 99 + 1 = 100.
    EXPECT_EQ(four, (QList<int>{1, 26, 51, 76}));
    EXPECT_EQ(three, (QList<int>{1, 34, 67}));
    EXPECT_EQ(progressPercent(0, 1), 1);
    EXPECT_EQ(progressPercent(999, 1000), 100);
}

TEST(ContentsTextPass, BuildsMarkedRowsInsideTheTimeClauseAndRewritesTitleAndProps)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    // A contents text of "-" marks a row still to be built. Only the two rows of T1 are both
    // marked and paid in March, so they alone may change.
    struct Row {
        const char* tid;
        int gid, no, count;
        const char* pay;
        const char* contents;
        const char* title;
        const char* props;
        const char* numIid;
    } rows[] = {
        {"T1", 0, 1, 2, "2024-03-05 10:00:00", "-", "长标题T恤", "颜色分类：红色", "1001"},
        {"T1", 3, 2, 2, "2024-03-05 10:00:00", "-", "帽子", "尺码：L", ""},
        {"T2", 0, 1, 1, "2024-03-05 11:00:00", "旧", "鞋", "", ""},          // already built
        {"T3", 0, 1, 1, "2024-04-01 11:00:00", "-", "包", "", ""},           // outside the time clause
    };
    for (const Row& r : rows)
        c.exec("insert into shou (tid,gid,orderno,ordercount,pay_time,内件信息,品名,规格,num_iid,数量) "
               "values (:t,:g,:n,:c,:p,:ct,:ti,:s,:i,1)",
               {{":t", QString::fromUtf8(r.tid)}, {":g", r.gid}, {":n", r.no}, {":c", r.count},
                {":p", QString::fromUtf8(r.pay)}, {":ct", QString::fromUtf8(r.contents)},
                {":ti", QString::fromUtf8(r.title)}, {":s", QString::fromUtf8(r.props)}, {":i", QString::fromUtf8(r.numIid)}});
    ContentsSnapshot s;
    s.options.shortNames = true;
    s.options.filterWords = {"颜色分类:"};
    // The two rows of T1 take different ways to their short name: the first by id, as its title is
    // not "x", the second by title, as it has no id.
    s.goods = {{"1001", "x", "T恤"}, {"", "帽子", "帽"}};
    s.timeClause = "pay_time>='2024-03-01 00:00:00' and pay_time<='2024-03-31 23:59:59'";
    // Both rows of T1 have the same pay time, so tid and orderno are what keep an order's rows
    // together with the head first.
    s.sortClause = " order by pay_time DESC,tid,orderno";
    QStringList progress;
    EXPECT_EQ(ContentsText(c, s, [&](const QString& t) { progress << t; }), 2);
    // Two rows give 0 * 100 / 2 + 1 = 1 and 1 * 100 / 2 + 1 = 51; the 100% comes as a last call
    // after them.
    EXPECT_EQ(progress, (QStringList{"正在生成内件信息... 1%", "正在生成内件信息... 51%", "正在生成内件信息... 100%"}));

    QStringList got;
    vt::db::Dataset q(&c);
    q.setSql("select tid,品名,规格,内件信息 from shou order by id");
    q.open();
    for (q.first(); !q.eof(); q.next())
        got << QStringList{q.asString("tid"), q.asString("品名"), q.asString("规格"), q.asString("内件信息")}.join('|');
    // Both rows of T1 hold the text of the whole order, and their title and properties are
    // rewritten in place too: 长标题T恤 becomes T恤 and 尺码：L becomes 尺码:L. T2 and T3 keep what was
    // inserted.
    const QString text = QStringLiteral("T恤 红色 *1\r\n帽 尺码:L *1");
    EXPECT_EQ(got, (QStringList{"T1|T恤|红色|" + text, "T1|帽|尺码:L|" + text, "T2|鞋||旧", "T3|包||-"}));
}

TEST(PassClause, EmptyTimeClauseMeansNoTimeCondition)
{
    struct C {
        const char* time;
        const char* conditions;
        const char* where;
    } cases[] = {
        {"pay_time>='a' and pay_time<='b'", "内件信息='-'", " where pay_time>='a' and pay_time<='b' and 内件信息='-'"},
        {"", "内件信息='-'", " where 内件信息='-'"},
        {"  ", "statu='等待发货' and 手机 is not null", " where statu='等待发货' and 手机 is not null"},
        {"pay_time>='a'", "", " where pay_time>='a'"},
        {"", "", ""},
    };
    // The result is appended to a statement, so it brings its own leading blank. A time clause of
    // blanks counts as empty, "and" appears only between two real parts, and with neither part
    // there is no "where" at all.
    for (const C& c : cases)
        EXPECT_EQ(whereClause(QString::fromUtf8(c.time), QString::fromUtf8(c.conditions)).toStdString(), c.where)
            << c.time << "|" << c.conditions;
}

TEST(ContentsTextPass, EmptyTimeClauseBuildsEveryMarkedRow)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    // The second character of the tid picks the pay time, 2020 for T1 and 2024 for T2, so far
    // apart that a leftover time range would probably miss one.
    for (const char* tid : {"T1", "T2"})
        c.exec("insert into shou (tid,gid,orderno,ordercount,pay_time,内件信息,品名,数量) values (:t,0,1,1,:p,'-','包',1)",
               {{":t", QString::fromUtf8(tid)}, {":p", tid[1] == '1' ? "2020-01-01 00:00:00" : "2024-04-01 11:00:00"}});
    // The time clause is left unset, which is the case under test; the options and goods stay at
    // their defaults too.
    ContentsSnapshot s;
    s.sortClause = " order by pay_time DESC,tid,orderno";
    // The empty last argument stands for no progress callback, which the pass must accept.
    EXPECT_EQ(ContentsText(c, s, {}), 2);
    vt::db::Dataset q(&c);
    // Counts the rows still marked as unbuilt; none left means that both texts were really
    // written, not just counted.
    q.setSql("select 内件信息 from shou where 内件信息='-'");
    q.open();
    EXPECT_EQ(q.recordCount(), 0);
}
