#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "store/Schema.h"
#include "waybill/NumberJournal.h"
#include "waybill/NumberStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vt::waybill::NumberStore;

// A number goes to the order whose key it was asked for, wherever a list stands, and is visible
// to another connection at once; a refused write leaves the order as it was.
TEST(NumberStore, WritesByTheOrdersKeyAndCommitsAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("order.dba");
    vt::store::createOrderDatabase(path);
    vt::db::Connection db, other;
    ASSERT_TRUE(db.open(path));
    ASSERT_TRUE(other.open(path));
    for (const char* tid : {"A1", "A2", "A3"})
        db.exec("insert into shou (tid,订单号,快递单号,目的地) values (:t,:t,'','old')", {{":t", QString(tid)}});
    db.execNative("create trigger refuse before update of 快递单号 on shou when new.快递单号='BAD' "
                  "begin select raise(abort, 'refused'); end");
    vt::db::Dataset q(&db);
    q.setSql("select * from shou order by tid");
    q.open();
    const auto idOf = [&](const char* tid) {
        return db.scalar("select id from shou where tid=:t", {{":t", QString(tid)}}).toLongLong();
    };
    const auto number = [&](const char* tid) {
        return other.scalar("select 快递单号 from shou where tid=:t", {{":t", QString(tid)}}).toString();
    };

    NumberStore store;
    q.moveTo(1); // the list stands on A1; the number is for A2
    const vt::waybill::ObtainedNumber got{"7502", "中通快递", QString("310"), {}, {}, {}};
    store.store(db, idOf("A2"), got);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(number("A2"), "7502");
    EXPECT_EQ(number("A1"), "");
    EXPECT_EQ(other.scalar("select 目的地 from shou where tid='A3'").toString(), "old");

    NumberStore::show(q, idOf("A2"), NumberStore::values(got));
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_EQ(q.asString("快递单号"), "");
    q.moveTo(2);
    EXPECT_EQ(q.asString("快递单号"), "7502");
    EXPECT_EQ(q.asString("目的地"), "310");

    EXPECT_THROW(store.store(db, idOf("A3"), {"BAD", "中通快递", {}, {}, {}, {}}), vt::db::DbError);
    EXPECT_EQ(number("A3"), "");
    EXPECT_THROW(store.store(db, 999999, got), vt::db::DbError);
    store.release();
}

// A batch's numbers are journalled as they arrive and reach their orders through the journal's
// writer; the journal a killed program left (its last line cut short) is written into the orders
// that still have no number at the next start, and removed.
TEST(NumberJournal, NumbersReachTheirOrdersAndAKilledProgramsJournalIsRecovered)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("order.dba");
    vt::store::createOrderDatabase(path);
    vt::db::Connection db;
    ASSERT_TRUE(db.open(path));
    for (const char* tid : {"A1", "A2", "A3"})
        db.exec("insert into shou (tid,订单号,快递单号) values (:t,:t,'')", {{":t", QString(tid)}});
    const auto idOf = [&](const char* tid) {
        return db.scalar("select id from shou where tid=:t", {{":t", QString(tid)}}).toLongLong();
    };
    const auto number = [&](const char* tid) {
        return db.scalar("select 快递单号 from shou where tid=:t", {{":t", QString(tid)}}).toString();
    };
    const QString journal = vt::waybill::NumberJournal::journalPath(path);
    QByteArray left;
    {
        vt::waybill::NumberJournal j(path);
        j.add(idOf("A1"), {"7501", "中通快递", QString("310"), {}, {}, {}});
        j.add(idOf("A2"), {"7502", "中通快递", {}, {}, QString("杭州"), {}});
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        left = f.readAll(); // what a kill at this moment leaves
        j.finish();
    }
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(number("A1"), "7501");
    EXPECT_EQ(number("A2"), "7502");
    EXPECT_EQ(db.scalar("select 集包地 from shou where tid='A2'").toString(), "杭州");

    db.exec("update shou set 快递单号='',目的地='' where tid='A1'");
    db.exec("update shou set 快递单号='KEEP' where tid='A2'");
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(left + "{\"id\":\"" + QByteArray::number(idOf("A3")) + "\",\"numb");
    }
    vt::waybill::NumberJournal::recover(db);
    EXPECT_EQ(number("A1"), "7501");
    EXPECT_EQ(db.scalar("select 目的地 from shou where tid='A1'").toString(), "310");
    EXPECT_EQ(number("A2"), "KEEP");
    EXPECT_EQ(number("A3"), "");
    EXPECT_FALSE(QFile::exists(journal));
}
