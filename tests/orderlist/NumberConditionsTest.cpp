// Number conditions and filter values: what becomes SQL, and what is refused with a message.
#include "orderlist/OrderListClauses.h"

#include <gtest/gtest.h>

using namespace vt::orderlist;

namespace {

// Checks the text rules that stand between what a seller types as a filter and the SQL made from
// it. Each condition goes through two functions that must agree: numberConditionProblem gives the
// reason for a refusal, or nothing, and numberCondition gives the SQL. A row therefore fills
// either sql or problem and leaves the other null.
struct ConditionCase {
    const char* value;
    const char* sql;     // the condition on 总重, or nullptr when refused
    const char* problem; // part of the message when refused
};

TEST(NumberConditions, ValidConditionsBecomeSqlAndTheRestIsRefusedWithAReason)
{
    const ConditionCase cases[] = {
        {">5 并且 <10", "(总重>5 and 总重<10)", nullptr},
        {"=3 或者 =8", "(总重=3 or 总重=8)", nullptr},
        {">5并且<10", "(总重>5 and 总重<10)", nullptr},
        {" 5 ", "(总重=5)", nullptr},
        {">= 100", "(总重>=100)", nullptr},
        {"<>0", "(总重<>0)", nullptr},
        {"-1", "(总重=-1)", nullptr},
        {"5并且", nullptr, "“并且”后缺少条件"},
        {"5 或者 ", nullptr, "“或者”后缺少条件"},
        {"=<5", nullptr, "比较符号“=<”无效"},
        {">>5", nullptr, "比较符号“>>”无效"},
        {">5 并且 <10 或者 =3", nullptr, "只能用一次"},
        {">5 并且 <10 并且 >7", nullptr, "只能用一次"},
        {"5 5", nullptr, "要用“并且”或“或者”连接"},
        {"并且5", nullptr, "缺少数字"},
        {"", nullptr, "缺少数字"},
    };
    for (const ConditionCase& c : cases) {
        const QString v = QString::fromUtf8(c.value);
        SCOPED_TRACE(c.value);
        if (c.sql) {
            EXPECT_TRUE(numberConditionProblem(v).isEmpty()) << numberConditionProblem(v).toStdString();
            EXPECT_EQ(numberCondition("总重", v), QString::fromUtf8(c.sql));
        } else {
            EXPECT_TRUE(numberConditionProblem(v).contains(QString::fromUtf8(c.problem)))
                << numberConditionProblem(v).toStdString();
            // A refused condition still gives valid SQL, one that matches no row, so a caller that
            // skips the problem check gets an empty list and not an unfiltered one.
            EXPECT_EQ(numberCondition("总重", v), "(1=0)");
        }
    }
}

TEST(NumberConditions, FilterValuesAndSearchTextsThatCannotBeUsed)
{
    const QString zero = QStringLiteral("13") + QChar(u'\0') + QStringLiteral("8");
    // One character above the limit; the last check of this test uses exactly the limit, which is
    // still accepted.
    const QString tooLong(kMaxFilterText + 1, u'棉');
    EXPECT_TRUE(filterValueProblem("收件人", zero).contains("U+0000"));
    EXPECT_TRUE(filterValueProblem("总重", zero).contains("U+0000"));
    EXPECT_TRUE(filterValueProblem("商品信息", tooLong).contains("太长"));
    EXPECT_TRUE(searchTextProblem(zero).contains("U+0000"));
    EXPECT_TRUE(searchTextProblem(tooLong).contains("太长"));
    EXPECT_TRUE(filterValueProblem("商品总额", "5并且").contains("数值条件"));
    // Quotes, comment dashes and percent signs are ordinary text in a name and must not be
    // refused.
    for (const char* fine : {"O'Brien", "5'--", "100%棉", "0"})
        EXPECT_TRUE(filterValueProblem("收件人", QString::fromUtf8(fine)).isEmpty()) << fine;
    EXPECT_TRUE(filterValueProblem("总重", "0").isEmpty());
    EXPECT_TRUE(searchTextProblem(QString(kMaxFilterText, u'棉')).isEmpty());
}

TEST(NumberConditions, OneDigitHoursAndMinutesGetTheirLeadingZero)
{
    // Hour 7 and minute 5 become 07:05:00. The end gets second 59, so 9 and 0 become 09:00:59 and
    // the whole last minute is included.
    EXPECT_EQ(timeClause("pay_time", QDate(2024, 3, 1), "7", "5", QDate(2024, 3, 2), "9", "0"),
              "pay_time>='2024-03-01 07:05:00' and pay_time<='2024-03-02 09:00:59'");
}

} // namespace
