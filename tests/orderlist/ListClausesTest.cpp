// The pieces of the list statement, as a table of cases.
#include "orderlist/OrderListClauses.h"

#include <gtest/gtest.h>

using namespace vt::orderlist;

namespace {

// One row of the table: the first three members go into fieldFilter(), the last two are what must
// come out.
struct FilterCase {
    const char* field;
    const char* value;
    // Only the 旗帜 row depends on it: the value is "黄旗", but the condition compares with the
    // number, 2 giving 旗帜=2.
    int flag;
    bool wholeOrder;
    // Expected SQL with bound values written in as quoted literals, which is how
    // inlinedCondition() returns it.
    const char* condition;
};

// Shows the field and value in test listings instead of raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.field << " " << c.value; }

class FieldFilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FieldFilterTable, BuildsTheRowCondition)
{
    const FilterCase& c = GetParam();
    const FieldFilter f = fieldFilter(QString::fromUtf8(c.field), QString::fromUtf8(c.value), c.flag);
    EXPECT_EQ(f.wholeOrder, c.wholeOrder) << c.field << " " << c.value;
    // The text form; province and area lists are bound parameters in the condition itself.
    EXPECT_EQ(inlinedCondition(f), QString::fromUtf8(c.condition)) << c.field << " " << c.value;
}

// List values must travel as the parameter :fllist and never become part of the SQL text. The 包含-
// or 不含- prefix is stripped before binding, and a value without a prefix is bound whole.
TEST(ListClauses, ProvinceAndAreaListsAreBound)
{
    struct Case {
        const char* field;
        const char* value;
        const char* bound; // the value of :fllist
    };
    // Quotes, a comment marker, a percent sign and the placeholder's own name are the values most
    // likely to break the text form. Area lists also turn the full-width comma into a plain one,
    // so "O'Brien，5'--" is bound as "O'Brien,5'--".
    const Case cases[] = {
        {"到达省份", "包含-O'Brien", "O'Brien"},
        {"到达省份", "不含-5'--", "5'--"},
        {"到达省份", "100%棉", "100%棉"},
        {"到达省份", "包含-:fllist'", ":fllist'"},
        {"抵达区域", "不含-O'Brien，5'--", "O'Brien,5'--"},
        {"抵达区域", "包含-100%棉", "100%棉"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const FieldFilter f = fieldFilter(QString::fromUtf8(c.field), QString::fromUtf8(c.value), 0);
        EXPECT_FALSE(f.condition.contains('\''));
        EXPECT_FALSE(f.condition.contains(QStringLiteral("棉")));
        // Stops the test here on a wrong count, since the next lines index the first entry. One
        // parameter is enough even where an area condition tests several columns.
        ASSERT_EQ(f.params.size(), 1);
        EXPECT_EQ(f.params[0].first, ":fllist");
        EXPECT_EQ(f.params[0].second.toString(), QString::fromUtf8(c.bound));
        // The text form quotes the value once, wherever the list is tested.
        const QString literal = vt::db::quoted(QString::fromUtf8(c.bound));
        // The replacement does not rescan what it inserted, so the value ":fllist'" must survive
        // as plain text inside its literal.
        EXPECT_EQ(inlinedCondition(f), QString(f.condition).replace(":fllist", literal));
    }
}

// 包含 gives instr(...)>0 joined by "or", 不含 gives =0 joined by "and". In most text searches % and _
// are escaped, so "tb_1" becomes 'tb\_1', and a quote is doubled. Number fields turn 并且 into
// "and", 或者 into "or" and a bare 5 into "=5"; text that is no number, such as "5'--", yields 1=0
// and matches no row. A weight of 0 also finds rows where it is null.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldFilterTable,
    ::testing::Values(
        FilterCase{"到达省份", "包含-北京，上海", 0, false, "instr('北京，上海',substr(省,1,2))>0"},
        FilterCase{"到达省份", "不含-新疆", 0, false, "instr('新疆',substr(省,1,2))=0"},
        FilterCase{"到达省份", "江浙沪", 0, false, "instr('江浙沪',substr(省,1,2))>0"},
        FilterCase{"抵达区域", "不含-杭州，宁波", 0, false,
                   "(instr('杭州,宁波',substr(省,1,2))=0 and instr('杭州,宁波',substr(城市,1,2))=0 and "
                   "instr('杭州,宁波',substr(区,1,2))=0)"},
        FilterCase{"抵达区域", "包含-余杭", 0, false,
                   "(instr('余杭',substr(省,1,2))>0 or instr('余杭',substr(城市,1,2))>0 or "
                   "instr('余杭',substr(区,1,2))>0 or instr('余杭',substr(town,1,2))>0)"},
        FilterCase{"快递类别", "中通", 0, true, "快递 like '%中通%' escape '\\'"},
        FilterCase{"买家ID", "tb_1", 0, true, "昵称 like '%tb\\_1%' escape '\\'"},
        FilterCase{"店铺", "O'Brien", 0, false, "店铺 like '%O''Brien%' escape '\\'"},
        FilterCase{"收件人", "张", 0, false, "name like '%张%' escape '\\'"},
        FilterCase{"手机号", "138", 0, false, "手机 like '%138%' escape '\\'"},
        FilterCase{"电话", "0571", 0, false,
                   "(手机 like '%0571%' escape '\\' or 固话 like '%0571%' escape '\\')"},
        FilterCase{"总重", "0", 0, true, "gid<2 and (总重=0 or 总重 is null)"},
        FilterCase{"总重", ">5 并且 <10", 0, true, "gid<2 and (总重>5 and 总重<10)"},
        FilterCase{"总重", "=3 或者 =8", 0, true, "gid<2 and (总重=3 or 总重=8)"},
        FilterCase{"总重", "5", 0, true, "gid<2 and (总重=5)"},
        FilterCase{"总重", "5'--", 0, true, "gid<2 and (1=0)"},
        FilterCase{"商品总额", ">=100", 0, true, "gid<2 and (付款总额-运费-其它>=100)"},
        FilterCase{"商品总数", "<3", 0, true, "gid<2 and (总数量<3)"},
        FilterCase{"运费险", "1", 0, true, "gid<2 and (运费险=1)"},
        FilterCase{"买家留言", "非空", 0, true, "trim(买家留言)<>''"},
        FilterCase{"买家留言", "EMS/ems/特快专递", 0, true,
                   "(买家留言 like '%EMS%' or 买家留言 like '%ems%' or 买家留言 like '%特快专递%')"},
        FilterCase{"买家留言", "邮政邮局", 0, true, "(买家留言 like '%邮政%' or 买家留言 like '%邮局%')"},
        FilterCase{"买家留言", "顺丰", 0, true, "买家留言 like '%顺丰%' escape '\\'"},
        FilterCase{"快递单号", "空", 0, true, "gid<2 and (快递单号='' or 快递单号 is null)"},
        FilterCase{"快递单号", "非空", 0, true, "gid<2 and 快递单号<>''"},
        FilterCase{"快递单号", "7700", 0, true, "gid<2 and 快递单号 like '%7700%' escape '\\'"},
        FilterCase{"商品信息", "100%棉", 0, true, "gid<2 and 内件信息 like '%100\\%棉%' escape '\\'"},
        FilterCase{"商家编码", "A-1", 0, true, "商家编码 like '%A-1%' escape '\\'"},
        FilterCase{"卖家备注", "急", 0, true, "卖家备注 like '%急%' escape '\\'"},
        FilterCase{"订单号", "2024", 0, true, "订单号 like '%2024%' escape '\\'"},
        FilterCase{"旗帜", "黄旗", 2, true, "旗帜=2"}));

// The start gets seconds 00 and the end 59, so a window ending at 23:59 still includes an order
// paid at 23:59:30.
TEST(ListClauses, TimeWindowCoversWholeMinutes)
{
    EXPECT_EQ(timeClause("pay_time", QDate(2024, 3, 1), "17", "00", QDate(2024, 3, 7), "23", "59"),
              "pay_time>='2024-03-01 17:00:00' and pay_time<='2024-03-07 23:59:59'");
    // A typed hour cannot end the literal.
    EXPECT_EQ(timeClause("creatime", QDate(2024, 3, 1), "1'", "00", QDate(2024, 3, 1), "23", "59"),
              "creatime>='2024-03-01 1'':00:00' and creatime<='2024-03-01 23:59:59'");
}

// 货到付款 is no status of its own: it selects 等待发货 rows whose type is 'cod'. The time column changes
// with the status too, pay_time for 等待发货 and creatime for 已发货.
TEST(ListClauses, StatusAndTimeColumn)
{
    EXPECT_EQ(statusClause("等待发货"), " and statu='等待发货'");
    EXPECT_EQ(statusClause("货到付款"), " and statu='等待发货' and type='cod'");
    EXPECT_EQ(timeColumnFor("等待发货"), "pay_time");
    EXPECT_EQ(timeColumnFor("已发货"), "creatime");
}

// The whole-order head leaves a parenthesis open, so listStatement() must append the closing one
// after the filter and tab clauses. The row head opens none, and tab 0 adds no condition, so that
// statement comes back unchanged.
TEST(ListClauses, HeadFormAndStatement)
{
    const QString time = "pay_time>='a'";
    // The head is recognised from the statement text itself, with the time condition already
    // appended.
    EXPECT_FALSE(isWholeOrderHead(rowHead() + time));
    EXPECT_TRUE(isWholeOrderHead(wholeOrderHead() + time));
    EXPECT_EQ(listStatement(wholeOrderHead() + time, " and 快递 like 'x'", statusTabClause(2)),
              wholeOrderHead() + time + " and 快递 like 'x' and 快单打印=true)");
    EXPECT_EQ(listStatement(rowHead() + time, "", statusTabClause(0)), rowHead() + time);
}

TEST(ListClauses, TabsAndSort)
{
    // Refunds are judged in two ways: with ordercount below 2 by the 退款 text, where null and empty
    // both mean none, and above 1 by the refound number.
    EXPECT_EQ(statusTabClause(1),
              " and 快单打印=false and ((ordercount<2 and (退款 is null or 退款='')) or (ordercount>1 and refound<2))");
    EXPECT_EQ(statusTabClause(7),
              " and ((ordercount<2 and 退款 is not null and 退款<>'') or (ordercount>1 and refound>0))");
    EXPECT_EQ(deliveryTabClause(1), " and 货单打印=true");
    // tid and orderno follow the chosen column, giving rows with equal times or contents a fixed
    // order.
    EXPECT_EQ(sortClause(Sort::TimeDesc), " order by pay_time DESC,tid,orderno");
    EXPECT_EQ(sortClause(Sort::ContentsDesc), " order by 内件信息 DESC,tid,orderno");
}

// The whole text must be a number, optionally with a comparison, or two such parts joined by 并且 or
// 或者. Outer spaces and a minus sign pass.
TEST(ListClauses, NumberValueCheck)
{
    for (const char* ok : {"5", ">5 并且 <10", "=3 或者 =8", " 12 ", "-1"})
        EXPECT_TRUE(numberValueValid(QString::fromUtf8(ok))) << ok;
    // A valid start is not enough: "5kg" and "1;drop" fail on what follows the digit, and an empty
    // value fails too.
    for (const char* bad : {"", "abc", "5kg", "5'", "5 --", "1;drop"})
        EXPECT_FALSE(numberValueValid(QString::fromUtf8(bad))) << bad;
}

struct PanelCase {
    const char* op1;
    const char* v1;
    // When false, the second operator and value are left empty and the result is the first
    // comparison alone.
    bool second;
    const char* op2;
    const char* v2;
    const char* expected;
};

// The joiner depends on whether the two ranges overlap: >5 with <10 do, giving 并且, while <5 with
// >10 cannot both hold, giving 或者. Two equalities also take 或者.
TEST(ListClauses, NumberPanelComposesConditions)
{
    const PanelCase cases[] = {
        {">", "5", false, "", "", ">5"},
        {">", "5", true, "<", "10", ">5 并且 <10"},
        {"<", "5", true, ">", "10", "<5 或者 >10"},
        {">", "10", true, "<", "5", ">10 或者 <5"},
        {"<", "10", true, ">", "5", "<10 并且 >5"},
        {"<=", "5", true, ">=", "5", "<=5 或者 >=5"},
        {"=", "3", true, "=", "8", "=3 或者 =8"},
        {">", "3", true, ">", "8", "keep"},
    };
    // The last argument is the fallback, returned untouched for a pair that cannot be combined,
    // such as two ">" comparisons.
    for (const PanelCase& c : cases)
        EXPECT_EQ(numberPanelValue(c.op1, c.v1, c.second, c.op2, c.v2, "keep"), QString::fromUtf8(c.expected))
            << c.op1 << c.v1 << c.op2 << c.v2;
}

} // namespace
