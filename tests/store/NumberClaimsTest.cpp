// Marks of the orders being asked for a number, on one order file shared by two connections
// standing for two machines in network mode; the clock is pinned.
#include "platform/db/Database.h"
#include "store/Schema.h"
#include "store/NumberClaims.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using vt::store::ClaimResult;
using vt::store::NumberClaims;

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);

struct SharedOrders {
    QTemporaryDir dir;
    QString path = dir.filePath("order.dba");
    vt::db::Connection one, two;
    SharedOrders()
    {
        vt::store::createOrderDatabase(path);
        EXPECT_TRUE(one.open(path));
        EXPECT_TRUE(two.open(path));
        one.exec("insert into shou (tid,订单号,快递单号) values ('A1','A1','')");
        one.exec("insert into shou (tid,订单号,快递单号) values ('A2','A2','YD-2')");
    }
    qint64 idOf(const char* tid) { return one.scalar("select id from shou where tid=:t", {{":t", QString(tid)}}).toLongLong(); }
};

} // namespace

// What a machine's mark meets: another machine's mark while it lives (a dead machine's no longer,
// one dated far ahead no longer than one dated now), its own mark, a number, a deleted order.
TEST(NumberClaims, AnOrderIsAskedByOneMachineAtATime)
{
    const struct {
        const char* what;
        qint64 otherMarkedSecondsAgo; // the other machine's mark on A1; INT64_MIN: none
        const char* order;
        const char* expected;
        ClaimResult::Kind kind;
    } cases[] = {
        {"no mark", INT64_MIN, "A1", "", ClaimResult::Claimed},
        {"other machine asking", 10, "A1", "", ClaimResult::Busy},
        {"other machine asking since almost its life", NumberClaims::kLifeSeconds - 1, "A1", "", ClaimResult::Busy},
        {"mark of a machine that died", NumberClaims::kLifeSeconds + 1, "A1", "", ClaimResult::Claimed},
        {"mark dated far ahead", -2 * NumberClaims::kLifeSeconds, "A1", "", ClaimResult::Claimed},
        {"numbered meanwhile", INT64_MIN, "A2", "", ClaimResult::Numbered},
        {"the number it held", INT64_MIN, "A2", "YD-2", ClaimResult::Claimed},
        {"deleted", INT64_MIN, "A9", "", ClaimResult::Gone},
    };
    for (const auto& c : cases) {
        SharedOrders o;
        NumberClaims mine(o.one, "PC-1"), other(o.two, "PC-2");
        if (c.otherMarkedSecondsAgo != INT64_MIN)
            ASSERT_TRUE(other.claim(o.idOf("A1"), "", kNow.addSecs(-c.otherMarkedSecondsAgo)).claimed()) << c.what;
        const qint64 id = QByteArray(c.order) == "A9" ? 999 : o.idOf(c.order);
        const ClaimResult r = mine.claim(id, QString::fromLatin1(c.expected), kNow);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        if (r.kind == ClaimResult::Busy) {
            EXPECT_EQ(r.machine, "PC-2") << c.what;
            EXPECT_EQ(r.since, kNow.addSecs(-c.otherMarkedSecondsAgo).toLocalTime()) << c.what;
        }
        if (r.kind == ClaimResult::Numbered)
            EXPECT_EQ(r.number, "YD-2") << c.what;
        // Whoever holds the order, the other one is refused, and its own mark is renewed.
        if (r.claimed()) {
            EXPECT_EQ(other.claim(id, QString::fromLatin1(c.expected), kNow).kind, ClaimResult::Busy) << c.what;
            EXPECT_TRUE(mine.claim(id, QString::fromLatin1(c.expected), kNow.addSecs(1)).claimed()) << c.what;
        }
    }
}

// A released mark lets the other machine in at once; releasing all leaves no mark of the machine.
TEST(NumberClaims, ReleasedMarksLetTheOtherMachineIn)
{
    SharedOrders o;
    NumberClaims mine(o.one, "PC-1"), other(o.two, "PC-2");
    const qint64 a1 = o.idOf("A1"), a2 = o.idOf("A2");
    ASSERT_TRUE(mine.claim(a1, "", kNow).claimed());
    ASSERT_TRUE(mine.claim(a2, "YD-2", kNow).claimed());
    mine.release(a1);
    EXPECT_TRUE(other.claim(a1, "", kNow).claimed());
    other.release(a2); // not its mark: nothing happens
    EXPECT_EQ(other.claim(a2, "YD-2", kNow).kind, ClaimResult::Busy);
    mine.releaseAll();
    EXPECT_TRUE(other.claim(a2, "YD-2", kNow).claimed());
    EXPECT_EQ(mine.claim(a1, "", kNow).kind, ClaimResult::Busy);
}
