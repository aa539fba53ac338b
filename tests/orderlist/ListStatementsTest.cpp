// The list statements run against a fixture order.dba: which rows each condition lists.
#include "OrderFixture.h"
#include "orderlist/OrderListClauses.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace vt::orderlist;

namespace {

// A new object with its own temporary folder and refilled order.dba serves each test, so ticks or
// clauses changed by one test do not reach the next. A test joins head, time, status, tab and sort
// clauses into one statement, runs it through list() and compares the "tid/orderno" strings, in
// which order counts.
class ListStatements : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.createDatabases();
        // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs on a
        // closed connection.
        ASSERT_TRUE(db.open(folder.file("order.dba")));
        vt::test::insertFixture(db);
        // The expected lists rest on this window, from 10:00 on 5 March to 23:59 on 6 March. A2/1
        // lies just before it and shows up when a test moves the start back.
        time = timeClause("pay_time", QDate(2024, 3, 5), "10", "00", QDate(2024, 3, 6), "23", "59");
        status = statusClause("等待发货");
    }

    // "tid/orderno" of the listed rows, in list order.
    QStringList list(const QString& sql, const vt::db::Params& params = {})
    {
        vt::db::Dataset q(&db);
        for (const auto& p : params)
            q.setParam(p.first, p.second);
        q.setSql(sql);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.asString("tid") + "/" + q.asString("orderno");
        return out;
    }

    // Runs a filter twice, once with bound parameters and once with its values written into the
    // SQL, and returns the bound result. It reads the members time and status at the call, so a
    // test can change the window by assigning time first.
    QStringList withFilter(const QString& field, const QString& value, const QString& tab = QString())
    {
        const FieldFilter f = fieldFilter(field, value, 0);
        // The filter decides on the head: with wholeOrder set, a match has to bring the rows
        // merged with it, which rowHead() is not used for.
        const QString head = (f.wholeOrder ? wholeOrderHead() : rowHead()) + time + status;
        // Both runs need the same sort clause, since the comparison of the two lists depends on
        // row order.
        const QStringList bound = list(listStatement(head, " and " + f.condition, tab) + sortClause(Sort::TimeAsc), f.params);
        // The text form passed on to other statements lists the same rows.
        EXPECT_EQ(list(listStatement(head, " and " + inlinedCondition(f), tab) + sortClause(Sort::TimeAsc)), bound)
            << field.toStdString() << " " << value.toStdString();
        return bound;
    }

    vt::test::TempProgramFolder folder;
    vt::db::Connection db;
    QString time, status;
};

TEST_F(ListStatements, DefaultListHonoursTimeBoundsAndRefunds)
{
    // 09:59:59 lies before the window, 10:00:00 is in it; the refunded single order and the
    // printed one are left out; both rows of the merged order come along.
    const QString sql = rowHead() + time + status + statusTabClause(1) + sortClause(Sort::TimeAsc);
    EXPECT_EQ(list(sql), (QStringList{"A1/1", "M1/1", "M1/2"}));

    // One minute earlier is enough: a start of 09:59 takes in the order of 09:59:59, and A2/1 then
    // comes first as the earliest paid.
    const QString early = timeClause("pay_time", QDate(2024, 3, 5), "09", "59", QDate(2024, 3, 6), "23", "59");
    EXPECT_EQ(list(rowHead() + early + status + statusTabClause(1) + sortClause(Sort::TimeAsc)),
              (QStringList{"A2/1", "A1/1", "M1/1", "M1/2"}));
}

TEST_F(ListStatements, TabsTellNullAndEmptyRefundsAlike)
{
    EXPECT_EQ(list(rowHead() + time + status + statusTabClause(7) + sortClause(Sort::TimeAsc)), (QStringList{"A3/1"}));
    EXPECT_EQ(list(rowHead() + time + status + statusTabClause(2) + sortClause(Sort::TimeAsc)), (QStringList{"B1/1"}));
    // Ends at 10:59 on the first day, which leaves just A2/1 and A1/1 for tab 5.
    const QString early = timeClause("pay_time", QDate(2024, 3, 5), "09", "00", QDate(2024, 3, 5), "10", "59");
    EXPECT_EQ(list(rowHead() + early + status + statusTabClause(5) + sortClause(Sort::TimeAsc)),
              (QStringList{"A2/1", "A1/1"}));
}

TEST_F(ListStatements, PhoneFilterFindsRowsWithANullNumber)
{
    EXPECT_EQ(withFilter("电话", "0571"), (QStringList{"A1/1"}));       // 手机 NULL
    EXPECT_EQ(withFilter("电话", "13800000001", ""), QStringList{});    // outside the window
    const QString early = time;
    // The same number gave an empty list above and is found once the window starts at 09:00, so it
    // was the time clause that held A2/1 back.
    time = timeClause("pay_time", QDate(2024, 3, 5), "09", "00", QDate(2024, 3, 6), "23", "59");
    EXPECT_EQ(withFilter("电话", "13800000001"), (QStringList{"A2/1"})); // 固话 NULL
    time = early;
}

TEST_F(ListStatements, TypedTextIsMatchedLiterally)
{
    EXPECT_EQ(withFilter("买家ID", "O'Neil"), (QStringList{"A1/1"}));
    // As a LIKE wildcard, % would match other goods texts too; a single hit shows that it is
    // looked up as a character. The same goes for _ below, which no row in the window contains.
    EXPECT_EQ(withFilter("商品信息", "%"), (QStringList{"A1/1"}));
    EXPECT_EQ(withFilter("商品信息", "_"), QStringList{});
    // If the quotes ended the literal, the or-part would be true and rows would be listed; the
    // empty list shows that the whole value stayed text.
    EXPECT_EQ(withFilter("店铺", "x' or '1'='1"), QStringList{});

    // This statement is joined by hand, without listStatement(), so the closing bracket has to
    // follow the search condition and precede the sort clause.
    const QString search = wholeOrderHead() + time + status + " and " + searchCondition("O'Ne") + ")"
        + sortClause(Sort::TimeAsc);
    EXPECT_EQ(list(search), (QStringList{"A1/1"}));
    EXPECT_EQ(list(wholeOrderHead() + time + status + " and " + searchCondition("%") + ")"), (QStringList{"A1/1"}));
}

TEST_F(ListStatements, WholeOrderFilterBringsTheMergedRows)
{
    EXPECT_EQ(withFilter("快递单号", "YT1"), (QStringList{"M1/1", "M1/2"}));
    // 非空 (not empty) is a condition here, not text to look for; it is combined with the clause of
    // tab 1.
    EXPECT_EQ(withFilter("快递单号", "非空", statusTabClause(1)), (QStringList{"M1/1", "M1/2"}));
    EXPECT_EQ(withFilter("收件人", "赵"), (QStringList{"M1/1"}));
    // The value starts with 包含- (contains) or 不含- (does not contain), followed by names parted by
    // full-width commas. Two names included give A1 and M1; the same two and 上海 excluded leave B1.
    EXPECT_EQ(withFilter("到达省份", "包含-广东，浙江"), (QStringList{"A1/1", "M1/1", "M1/2"}));
    EXPECT_EQ(withFilter("到达省份", "不含-广东，浙江，上海"), (QStringList{"B1/1"}));
    // Hostile lists are plain text: they match what their first characters match.
    EXPECT_EQ(withFilter("到达省份", "包含-O'Brien，5'--，100%棉"), QStringList{});
    EXPECT_EQ(withFilter("到达省份", "不含-O'Brien，广东，浙江，上海"), (QStringList{"B1/1"}));
    EXPECT_EQ(withFilter("抵达区域", "包含-5'--，江苏"), (QStringList{"B1/1"}));
}

TEST_F(ListStatements, TickAllHonoursPageSizeAndSkipsMergedRows)
{
    const QString cond = time + status;
    // The inner select takes the first two ids by payment time, as a page of two rows would, and
    // gid<2 passes over rows with a higher gid. Of A1, A3, M1 and B1 that ticks A1 and A3.
    db.exec("update shou set gid=1 where id in (select top 2 id from shou where gid<2 and " + cond
            + sortClause(Sort::TimeAsc) + ")");
    EXPECT_EQ(list("select * from shou where gid=1 order by pay_time"), (QStringList{"A1/1", "A3/1"}));
    db.exec("update shou set gid=1 where gid<2 and " + cond);
    EXPECT_EQ(list("select * from shou where gid=1 order by pay_time"), (QStringList{"A1/1", "A3/1", "M1/1", "B1/1"}));
    // The second row of the merged order has gid 3, so gid<2 left it out of both updates and its
    // mark is intact.
    EXPECT_EQ(db.scalar("select gid from shou where tid='M1' and orderno=2").toInt(), 3);
    // Uses the same condition as ticking, so the rows ticked above are the ones cleared and the
    // count drops from four to none.
    db.exec("update shou set gid=0 where gid<2 and " + cond);
    EXPECT_EQ(db.scalar("select count(*) from shou where gid=1").toInt(), 0);
}

} // namespace
