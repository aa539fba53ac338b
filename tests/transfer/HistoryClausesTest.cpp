// The history page's statements as a table: (category, value, mode) -> the orders listed, run on
// a small history with hostile values in it.
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "tests/support/ProgramFolder.h"
#include "tests/transfer/HistoryFixture.h"
#include "transfer/Exports.h"
#include "transfer/HistoryClauses.h"
#include "transfer/HistoryGrid.h"
#include "transfer/QueryWorker.h"

#include <gtest/gtest.h>

using namespace vt::transfer;
using vt::test::at;
using vt::test::insertShou;

namespace {

// Runs the statements of the history page against a small backup.dba and compares the tids that
// come back. A condition from historyCondition() or historySearch() goes through
// historyStatement(), which adds the time range, and then runQueries(), which takes the path of
// the file and not the connection that filled it. The tests without the fixture check the values
// offered and accepted on the page, the fetched columns, and that a RowSet keeps values exactly.
class HistoryClauses : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::db::Connection db;
    const QDateTime start = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
    // The end is part of the range: T5 is printed at this very second and is listed.
    const QDateTime end = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("backup.dba")));
        // T1 carries the awkward values: an apostrophe in the nick, 5'-- in the remark and a
        // percent sign in the contents. Its weight is a real 0, as against the NULL of T5.
        insertShou(db, {{"tid", "T1"}, {"订单号", "T1"}, {"orderno", 1}, {"ordercount", 2}, {"gid", 0},
                        {"printime", at("2024-03-10 10:00:00")}, {"昵称", "O'Brien"}, {"buyer_nick", "O'Brien"},
                        {"姓名", "张三"}, {"手机", "13800000001"}, {"电话", "13800000001"}, {"快递单号", "YT1"},
                        {"快递", "圆通速递"}, {"买家留言", "请发EMS"}, {"卖家备注", "5'--"}, {"内件信息", "100%棉 T恤"},
                        {"品名", "T恤"}, {"商家编码", "C1"}, {"店铺", "店A"}, {"省", "浙江省"}, {"城市", "杭州市"},
                        {"区", "西湖区"}, {"总数量", 2}, {"付款总额", 100.0}, {"运费", 10.0}, {"总重", 0}, {"旗帜", 1}});
        // The secondary row of the merged order T1 never shows.
        insertShou(db, {{"tid", "T1"}, {"订单号", "T1"}, {"orderno", 2}, {"ordercount", 2}, {"gid", 3},
                        {"printime", at("2024-03-10 10:00:00")}, {"昵称", "O'Brien"}, {"姓名", "李四"}, {"省", "北京"}});
        // The only order with a ship time. Its contents say 100棉 without the percent sign, so a %
        // taken as a wildcard would list T2 in the search for 100%棉 as well.
        insertShou(db, {{"tid", "T2"}, {"订单号", "T2"}, {"orderno", 1}, {"ordercount", 1}, {"gid", 1},
                        {"printime", at("2024-03-12 09:00:00")}, {"sendtime", at("2024-03-13 09:00:00")},
                        {"昵称", "li"}, {"buyer_nick", "li"}, {"姓名", "李四"}, {"电话", "0571-1"}, {"快递单号", "ZT2"},
                        {"快递", "中通快递"}, {"买家留言", ""}, {"内件信息", "100棉 帽子"}, {"品名", "帽子"},
                        {"店铺", "店B"}, {"省", "北京"}, {"城市", "北京市"}, {"区", "朝阳区"}, {"总数量", 5},
                        {"付款总额", 60.0}, {"总重", 3}, {"旗帜", 2}});
        // Printed before the range.
        insertShou(db, {{"tid", "T4"}, {"订单号", "T4"}, {"gid", 0}, {"printime", at("2024-02-29 23:59:59")},
                        {"昵称", "O'Brien"}, {"省", "浙江省"}});
        // 200 less 运费 20 and 其它 30 makes the 150 that the 商品总额 case looks for; for T1 the same sum
        // is 90.
        insertShou(db, {{"tid", "T5"}, {"订单号", "T5"}, {"gid", 0}, {"printime", at("2024-03-31 23:59:59")},
                        {"昵称", "wang%"}, {"buyer_nick", "wang%"}, {"姓名", "王五"}, {"买家留言", "邮政小包"},
                        {"总重", QVariant()}, {"总数量", 12}, {"省", "广东省"}, {"城市", "深圳市"}, {"区", "南山区"},
                        {"付款总额", 200.0}, {"运费", 20.0}, {"其它", 30.0}});
    }

    // An SQL error fails the test here and gives an empty list, so that no result set is read that
    // does not exist.
    QStringList listed(const BoundSql& condition, TimeBasis basis = TimeBasis::PrintTime)
    {
        QString err;
        const QList<RowSet> r = runQueries(pf.file("backup.dba"), {historyStatement(condition, basis, start, end)}, &err);
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        QStringList tids;
        if (!r.isEmpty())
            for (int i = 0; i < r[0].rowCount(); ++i)
                tids << r[0].value(i, "tid").toString();
        return tids;
    }
};

// The tids are compared as one joined string, so a case checks the order of the rows as well as
// which ones are listed.
struct Case {
    const char* category;
    const char* value;
    bool fuzzy;
    const char* expected; // tids newest print first, joined by ","
};

TEST_F(HistoryClauses, CategoryAndValueListTheirOrders)
{
    // A full-width comma separates several places after 包含- or 不含-. 邮政邮局 finds the message 邮政小包,
    // so it stands for alternatives and is not searched as one text; EMS/ems/特快专递 works likewise.
    // Number conditions join with 并且 or 或者: T2 with 5 pieces lies between 3 and 10, T1 with 2 and
    // T5 with 12 outside.
    const Case cases[] = {
        {"买家ID", "O'Brien", false, "T1"},
        {"买家ID", "O'Br", true, "T1"},
        {"买家ID", "O'Br", false, ""},
        {"买家ID", "%", true, "T5"},          // a wildcard in the value is a plain character
        {"买家ID", "' or 1=1 --", false, ""},
        {"卖家备注", "5'--", false, "T1"},
        {"卖家备注", "5'--", true, "T1"},
        {"商品信息", "100%棉", true, "T1"},    // not 100棉
        {"商品信息", "T恤", false, "T1"},      // exact compares 品名
        {"收件人", "李", true, "T2"},
        {"电话", "0571-1", false, "T2"},
        {"订单号", "T", true, "T5,T2,T1"},
        {"快递单号", "YT1", false, "T1"},
        {"到达省份", "包含-浙江，北京", false, "T2,T1"},
        {"到达省份", "不含-浙江", false, "T5,T2"},
        {"到达省份", "O'Brien", false, ""},     // neither prefix: the whole value, include form
        {"抵达区域", "包含-深圳", false, "T5"},
        {"抵达区域", "不含-深圳，北京", false, "T1"},
        {"快递类别", "圆通", false, "T1"},      // contains in both modes
        {"买家留言", "非空", false, "T5,T1"},
        {"买家留言", "EMS/ems/特快专递", false, "T1"},
        {"买家留言", "邮政邮局", false, "T5"},
        {"买家留言", "小包", false, "T5"},
        {"总重", "0", false, "T5,T1"},          // 0 or empty
        {"总重", "=0", false, "T1"},
        {"商品总数", ">3 并且 <10", false, "T2"},
        {"商品总数", "<3 或者 >10", false, "T5,T1"},
        {"商品总额", "150", false, "T5"},       // 付款总额-运费-其它
        {"店铺", "店A", false, "T1"},
        {"店铺", "店", true, "T2,T1"},
        {"商家编码", "C1", false, "T1"},
        {"综合查询", "李四", false, "T2"},
        {"综合查询", "0571", true, "T2"},
        {"综合查询", "100%棉", false, "T1"},    // contents always contains
        {"无此项目", "x", false, "T5,T2,T1"},   // an unknown category lists the range
    };
    for (const Case& c : cases) {
        const BoundSql cond = historyCondition(QString::fromUtf8(c.category), QString::fromUtf8(c.value), c.fuzzy, -1);
        // A value with an apostrophe must not appear in the statement text, only as a bound
        // parameter. Values without one are not checked, since something as short as 0 may stand
        // in the SQL for other reasons.
        EXPECT_FALSE(cond.sql.contains(QString::fromUtf8(c.value)) && QString::fromUtf8(c.value).contains('\''))
            << c.category << " splices " << c.value;
        EXPECT_EQ(listed(cond).join(','), QString::fromUtf8(c.expected))
            << c.category << " / " << c.value << (c.fuzzy ? " fuzzy" : " exact");
    }
}

TEST_F(HistoryClauses, FlagSearchAndShipTimeBasis)
{
    // The last argument is the flag to match: 2 finds T2, whose 旗帜 is 2. With -1, in the next
    // line, nothing is listed, not the whole range.
    EXPECT_EQ(listed(historyCondition("旗帜", "黄旗", false, 2)).join(','), "T2");
    EXPECT_EQ(listed(historyCondition("旗帜", "x", false, -1)).join(','), "");
    // The search box compares buyer_nick.
    EXPECT_EQ(listed(historySearch("O'Brien", false)).join(','), "T1");
    EXPECT_EQ(listed(historySearch("wang%", false)).join(','), "T5");
    // QChar(44) is the comma, as in the other lines.
    EXPECT_EQ(listed(historySearch("ang", true)).join(QChar(44)), "T5");
    EXPECT_EQ(listed(historySearch("帽", true)).join(','), "T2");
    // By ship time only shipped rows are in a range; the order stays by print time.
    EXPECT_EQ(listed(BoundSql{}, TimeBasis::ShipTime).join(','), "T2");
}

// The list fetches only some columns: every column its grid shows or its exports write is among them.
TEST(HistoryValues, ListHoldsWhatGridAndExportsRead)
{
    QStringList needed = {"rowkey", "tid", "gid", "sendtime", "channel"};
    for (const HistoryColumn& c : HistoryGridModel::designColumns())
        needed << c.field;
    // Fields that begin with shop: belong to the sender and not to the order, so the list need not
    // fetch them.
    for (const auto& columns : {waybillExportColumns(), otherChannelExportColumns()})
        for (const ExportColumn& c : columns)
            if (!c.field.startsWith("shop:"))
                needed << c.field;
    // rowkey is added here by itself, next to the names from historyListFields().
    const QStringList have = QStringList{"rowkey"} + historyListFields();
    for (const QString& f : needed)
        EXPECT_TRUE(have.contains(f)) << f.toStdString();
}

TEST(HistoryValues, NumberCheckAndRangePoints)
{
    // Whole numbers pass, with a sign or with comparisons joined by 并且. A decimal such as 1.5, an
    // empty value and other text are refused.
    struct { const char* v; bool ok; } checks[] = {
        {">5 并且 <10", true}, {"100", true}, {"-3", true}, {"自定义", false}, {"5'--", false}, {"1.5", false}, {"", false},
    };
    for (const auto& c : checks)
        EXPECT_EQ(historyNumberValueValid(QString::fromUtf8(c.v)), c.ok) << c.v;
    EXPECT_EQ(historyRangePoint(QDate(2024, 3, 1), "17", "00", false), QDateTime(QDate(2024, 3, 1), QTime(17, 0, 0)));
    // The last argument asks for the end of the minute: 23:59 becomes 23:59:59, so orders printed
    // in that minute stay in the range. With false the seconds are 0.
    EXPECT_EQ(historyRangePoint(QDate(2024, 3, 1), "23", "59", true), QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)));
    // An hour past 23, or one that is not a number, gives an invalid time and is not moved to the
    // nearest valid one.
    EXPECT_FALSE(historyRangePoint(QDate(2024, 3, 1), "24", "00", false).isValid());
    EXPECT_FALSE(historyRangePoint(QDate(2024, 3, 1), "1'", "00", false).isValid());
}

TEST(HistoryValues, ValueListsPerCategory)
{
    ValueListSources s;
    s.shops = {"店A", "店B"};
    s.provinceConditions = {"包含-浙江"};
    s.areaConditions = {"不含-北京"};
    // Two express tabs of one carrier, then its freight tab.
    s.courierTabs = {"顺丰标快", "顺丰特惠", "中通快递", "顺丰快运"};
    s.carriers = {{"顺丰标快", "顺丰"}, {"顺丰特惠", "顺丰"}, {"中通快递", "中通"}, {"顺丰快运", "顺丰"}};
    EXPECT_EQ(historyValueList("店铺", s), QStringList({"全部", "店A", "店B"}));
    // The two express tabs of 顺丰 fold into the first one's name, 中通快递 shows as its carrier 中通, and
    // the freight tab keeps an entry of its own. Four tabs give three entries behind 全部.
    EXPECT_EQ(historyValueList("快递类别", s), QStringList({"全部", "顺丰标快", "中通", "顺丰快运"}));
    EXPECT_EQ(historyValueList("到达省份", s), QStringList({"全部", "包含-浙江"}));
    EXPECT_EQ(historyValueList("抵达区域", s), QStringList({"全部", "不含-北京"}));
    EXPECT_EQ(historyValueList("旗帜", s).size(), 6);
    EXPECT_EQ(historyValueList("总重", s), QStringList({"全部", "自定义"}));
    EXPECT_EQ(historyValueList("买家留言", s), QStringList({"全部", "非空", "指定快递"}));
    EXPECT_EQ(historyValueList("买家ID", s), QStringList({"全部"}));
    // EMS and 邮政 widen to the alternatives that the 买家留言 cases search for; other carriers only get
    // 含 in front.
    EXPECT_EQ(carrierChoices({"EMS", "邮政", "圆通"}), QStringList({"含EMS/ems/特快专递", "含邮政邮局", "含圆通"}));
}

} // namespace

// The kept rows give back what the statement gave for every kind of value, also after other
// rows were replaced or removed.
TEST(HistoryValues, KeptRowsGiveWhatTheStatementGave)
{
    vt::test::TempProgramFolder pf;
    vt::db::Connection c;
    ASSERT_TRUE(c.create(pf.file("values.dba")));
    // a, b and c have no declared type, so SQLite keeps each value in the type it was inserted
    // with.
    c.execNative("create table t (k integer, a, b, c)");
    // The length is given because the constructor would otherwise stop at the zero byte.
    const QByteArray nul("a\0b", 3);
    // Each value is one that a careless copy would change: NULL beside an empty text and an empty
    // blob, 0.0 that must stay a real, text with a zero byte or invalid UTF-8, and a character
    // outside the basic plane. -9007199254740993 lies just past 2^53 and would lose its last digit
    // as a double. The 300 characters of ?1 take 900 bytes in UTF-8.
    c.execNative("insert into t values (1, NULL, 7, 2.5), (2, '', -9007199254740993, 'O''Brien 张三\r\n'),"
                 "(3, x'', x'00ff10', 1e300), (4, 'x' || char(0) || 'y', 0.0, '\xF0\x9F\x98\x80'),"
                 "(5, cast(x'ff61' as text), ?1, ?2)",
                 {{"?1", QString(300, u'棉')}, {"?2", nul}});
    const QString sql = QStringLiteral("select k, a, b, c from t order by k");
    QList<QVector<QVariant>> given;
    {
        // These values are the reference for the kept rows. The block ends the statement before
        // the connection is closed.
        vt::db::Statement st(c, sql, vt::db::Statement::Dialect::Native);
        while (st.next())
            given << QVector<QVariant>{st.value(0), st.value(1), st.value(2), st.value(3)};
    }
    c.close();
    QString err;
    const QList<RowSet> r = runQueries(pf.file("values.dba"), {BoundSql{sql, {}}}, &err);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    ASSERT_EQ(r.size(), 1);
    RowSet set = r.first();
    ASSERT_EQ(set.rowCount(), given.size());
    // Equality of QVariant is too loose here: it converts between number types and takes a null
    // string as equal to an empty one. Type and nullness are therefore compared as well.
    auto same = [](const QVariant& a, const QVariant& b) {
        return a.typeId() == b.typeId() && a == b && a.isNull() == b.isNull()
            && (a.typeId() != QMetaType::QString || a.toString().isNull() == b.toString().isNull())
            && (a.typeId() != QMetaType::QByteArray || a.toByteArray().isNull() == b.toByteArray().isNull());
    };
    for (int i = 0; i < given.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(same(set.at(i, k), given[i][k])) << "row " << i + 1 << " column " << k;
    // There are five rows and four columns, so these are the first positions outside. They give an
    // invalid value.
    EXPECT_FALSE(set.at(0, 4).isValid());
    EXPECT_FALSE(set.at(5, 0).isValid());

    // Row 1 is changed first and moves to place 0 when the row above it is removed.
    set.setAt(1, 2, 42);
    set.setAt(1, 3, QStringLiteral("改"));
    set.removeRow(0);
    ASSERT_EQ(set.rowCount(), 4);
    // Column names are found without regard to case, and the new value keeps its own type, int.
    EXPECT_EQ(set.value(0, "B").typeId(), QMetaType::Int);
    EXPECT_EQ(set.value(0, "b").toInt(), 42);
    EXPECT_EQ(set.value(0, "c").toString(), QStringLiteral("改"));
    EXPECT_TRUE(same(set.value(0, "a"), given[1][1]));
    // Starts behind the changed row. Row i now holds what was given as row i + 1.
    for (int i = 1; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(same(set.at(i, k), given[i + 1][k])) << "row " << i + 2 << " column " << k;
}
