#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "store/Schema.h"
#include "waybill/NumberStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using vt::waybill::NumberStore;

// A batch pass groups its numbers: a refused order goes back alone, the others are stored
// once the group commits, and another connection sees nothing of the group before that.
TEST(NumberStoreGroup, RefusedOrderGoesBackAloneAndTheRestIsStoredOnCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("order.dba");
    vt::store::createOrderDatabase(path);
    vt::db::Connection db, other;
    ASSERT_TRUE(db.open(path));
    ASSERT_TRUE(other.open(path));
    for (const char* tid : {"A1", "A2", "A3"})
        db.exec("insert into shou (tid,订单号,快递单号) values (:t,:t,'')", {{":t", QString(tid)}});
    db.execNative("create trigger refuse before update of 快递单号 on shou when new.快递单号='BAD' "
                  "begin select raise(abort, 'refused'); end");
    vt::db::Dataset q(&db);
    q.setSql("select * from shou order by tid");
    q.open();

    NumberStore store;
    store.beginGroup(db);
    ASSERT_TRUE(store.groupOpen());
    const char* numbers[] = {"7501", "BAD", "7503"};
    int i = 0;
    for (q.first(); !q.eof(); q.next(), ++i) {
        if (QString(numbers[i]) == "BAD")
            EXPECT_THROW(store.store(q, {numbers[i], "中通快递", {}, {}, {}, {}}), vt::db::DbError);
        else
            store.store(q, {numbers[i], "中通快递", QString("310"), {}, {}, {}});
    }
    EXPECT_EQ(other.scalar("select count(*) from shou where 快递单号<>''").toInt(), 0);
    store.release();
    EXPECT_FALSE(store.groupOpen());
    EXPECT_FALSE(db.inTransaction());

    const auto number = [&](const char* tid) {
        return other.scalar("select 快递单号 from shou where tid=:t", {{":t", QString(tid)}}).toString();
    };
    EXPECT_EQ(number("A1"), "7501");
    EXPECT_EQ(number("A2"), "");
    EXPECT_EQ(number("A3"), "7503");
    q.moveTo(2);
    EXPECT_EQ(q.asString("快递单号"), "");
    q.moveTo(3);
    EXPECT_EQ(q.asString("目的地"), "310");
}
