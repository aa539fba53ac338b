#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "store/Schema.h"
#include "waybill/NumberJournal.h"
#include "waybill/NumberStore.h"
#include "tests/support/HeldFileWaits.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vt::waybill::JournalEntry;
using vt::waybill::NumberJournal;
using vt::waybill::NumberStore;
using vt::waybill::StoreResult;

namespace {

// An order file with three orders A1-A3 and a second connection to it, standing for another
// machine in network mode.
struct Orders {
    QTemporaryDir dir;
    QString path = dir.filePath("order.dba");
    vt::db::Connection db, other;
    Orders()
    {
        vt::store::createOrderDatabase(path);
        EXPECT_TRUE(db.open(path));
        EXPECT_TRUE(other.open(path));
        for (const char* tid : {"A1", "A2", "A3"})
            db.exec("insert into shou (tid,订单号,快递单号,目的地) values (:t,:t,'','old')", {{":t", QString(tid)}});
    }
    qint64 idOf(const char* tid) { return db.scalar("select id from shou where tid=:t", {{":t", QString(tid)}}).toLongLong(); }
    QString number(const char* tid)
    {
        return other.scalar("select 快递单号 from shou where tid=:t", {{":t", QString(tid)}}).toString();
    }
    QString unstoredFile() const { return dir.filePath("未保存的单号.txt"); }
    QString unstoredText() const
    {
        QFile f(unstoredFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

// A number goes to the order whose key it was asked for, wherever a list stands, and is visible
// to another connection at once; a refused write leaves the order as it was.
TEST(NumberStore, WritesByTheOrdersKeyAndCommitsAtOnce)
{
    Orders o;
    o.db.execNative("create trigger refuse before update of 快递单号 on shou when new.快递单号='BAD' "
                    "begin select raise(abort, 'refused'); end");
    vt::db::Dataset q(&o.db);
    q.setSql("select * from shou order by tid");
    q.open();

    NumberStore store;
    q.moveTo(1); // the list stands on A1; the number is for A2
    const vt::waybill::ObtainedNumber got{"7502", "中通快递", QString("310"), {}, {}, {}};
    EXPECT_TRUE(store.store(o.db, o.idOf("A2"), {}, got).stored());
    EXPECT_FALSE(o.db.inTransaction());
    EXPECT_EQ(o.number("A2"), "7502");
    EXPECT_EQ(o.number("A1"), "");
    EXPECT_EQ(o.other.scalar("select 目的地 from shou where tid='A3'").toString(), "old");

    NumberStore::show(q, o.idOf("A2"), NumberStore::values(got));
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_EQ(q.asString("快递单号"), "");
    q.moveTo(2);
    EXPECT_EQ(q.asString("快递单号"), "7502");
    EXPECT_EQ(q.asString("目的地"), "310");

    EXPECT_THROW(store.store(o.db, o.idOf("A3"), {}, {"BAD", "中通快递", {}, {}, {}, {}}), vt::db::DbError);
    EXPECT_EQ(o.number("A3"), "");
    store.release();
}

// What another machine did to the order during the wait decides whether our number lands: an
// order that got another number keeps it, a deleted one takes nothing, and an order whose old
// number the seller asked to replace takes the new one unless it changed meanwhile.
TEST(NumberStore, LandsOnlyWhereTheOrderHoldsWhatItHeldWhenAsked)
{
    const struct {
        const char* name;
        const char* before;    // the order's number when the request was built
        const char* meanwhile; // what another machine wrote during the wait; nullptr: deleted
        StoreResult::Kind kind;
        const char* after;     // the order's number then
        const char* sortCode;  // its 目的地 then
    } cases[] = {
        {"nothing meanwhile", "", "", StoreResult::Stored, "NEW", "310"},
        {"numbered elsewhere", "", "THEIRS", StoreResult::Taken, "THEIRS", "old"},
        {"deleted elsewhere", "", nullptr, StoreResult::Gone, "", ""},
        {"old number replaced", "OLD", "OLD", StoreResult::Stored, "NEW", "310"},
        {"old number changed elsewhere", "OLD", "THEIRS", StoreResult::Taken, "THEIRS", "old"},
        {"old number cancelled elsewhere", "OLD", "", StoreResult::Stored, "NEW", "310"},
        {"already holds this number", "", "NEW", StoreResult::Stored, "NEW", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Orders o;
        const qint64 id = o.idOf("A2");
        o.db.exec("update shou set 快递单号=:n where id=:id", {{":n", QString(c.before)}, {":id", id}});
        if (c.meanwhile)
            o.other.exec("update shou set 快递单号=:n where id=:id", {{":n", QString(c.meanwhile)}, {":id", id}});
        else
            o.other.exec("delete from shou where id=:id", {{":id", id}});
        NumberStore store;
        const StoreResult r = store.store(o.db, id, c.before, {"NEW", "中通快递", QString("310"), {}, {}, {}});
        store.release();
        EXPECT_EQ(r.kind, c.kind);
        if (r.kind == StoreResult::Taken)
            EXPECT_EQ(r.holding, "THEIRS");
        EXPECT_EQ(o.number("A2"), c.after);
        EXPECT_EQ(o.other.scalar("select 目的地 from shou where id=:id", {{":id", id}}).toString(), c.sortCode);
    }
}

// A batch's numbers are journalled as they arrive and reach their orders through the journal's
// writer; the journal a killed program left (its last line cut short) is written into the orders
// that still have no number at the next start, and removed.
TEST(NumberJournal, NumbersReachTheirOrdersAndAKilledProgramsJournalIsRecovered)
{
    Orders o;
    const QString journal = NumberJournal::journalPath(o.path);
    QByteArray left;
    {
        NumberJournal j(o.path, o.unstoredFile());
        j.add({o.idOf("A1"), "A1", {}, {"7501", "中通快递", QString("310"), {}, {}, {}}});
        j.add({o.idOf("A2"), "A2", {}, {"7502", "中通快递", {}, {}, QString("杭州"), {}}});
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        left = f.readAll(); // what a kill at this moment leaves
        EXPECT_EQ(j.finish().stored, 2);
    }
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(o.number("A1"), "7501");
    EXPECT_EQ(o.number("A2"), "7502");
    EXPECT_EQ(o.db.scalar("select 集包地 from shou where tid='A2'").toString(), "杭州");

    o.db.exec("update shou set 快递单号='',目的地='' where tid='A1'");
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(left + "{\"id\":\"" + QByteArray::number(o.idOf("A3")) + "\",\"numb");
    }
    const vt::waybill::JournalReport r = NumberJournal::recover(o.db, o.unstoredFile());
    EXPECT_EQ(r.stored, 2); // A1 written again, A2 holds its number already
    EXPECT_TRUE(r.unstored.isEmpty());
    EXPECT_EQ(o.number("A1"), "7501");
    EXPECT_EQ(o.db.scalar("select 目的地 from shou where tid='A1'").toString(), "310");
    EXPECT_EQ(o.number("A3"), "");
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_FALSE(QFile::exists(o.unstoredFile()));
}

// A journal keeps every value as it came, whatever bytes it holds: a killed program's lines, a
// line an older version wrote and a last line cut short by the kill are read back at the next
// start; a code the service did not send leaves the order's own, an empty one empties it.
TEST(NumberJournal, ValuesOfAnyBytesAndOlderLinesComeBackAfterAKill)
{
    Orders o;
    for (const char* tid : {"A4", "A5", "A6"})
        o.db.exec("insert into shou (tid,订单号,快递单号,目的地) values (:t,:t,'','old')", {{":t", QString(tid)}});
    const QString was = QStringLiteral("O%LD\t1");
    o.db.exec("update shou set 快递单号=:n where tid='A2'", {{":n", was}});
    const std::optional<QString> none;
    const struct {
        const char* tid;
        JournalEntry e;
    } cases[] = {
        {"A1", {0, "A1\t%0A\n", {}, {"75\t01", "中通\n快递", QString("3%41\r0"), QString("=x"), QString(""), none}}},
        {"A2", {0, "A2", was, {"7502%", "%%", none, QString("\x7f\x01"), QString("杭州 转运"), QString("\t")}}},
        {"A3", {0, "A3\n", {}, {"7503", "中通快递", QString(""), none, none, none}}},
    };
    QByteArray left;
    {
        NumberJournal j(o.path, o.unstoredFile());
        for (const auto& c : cases) {
            JournalEntry e = c.e;
            e.id = o.idOf(c.tid);
            j.add(e);
        }
        j.add({o.idOf("A5"), "A5", {}, {"7505", "中通快递", QString("cut"), {}, {}, {}}});
        QFile f(NumberJournal::journalPath(o.path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        left = f.readAll();
        j.finish();
    }
    o.db.exec("update shou set 快递单号='',快递=null,目的地='old',目的地编码=null,集包地=null,集包地编码=null");
    o.db.exec("update shou set 快递单号=:n where tid='A2'", {{":n", was}});
    o.other.exec("delete from shou where tid='A3'");
    {
        // A5's line as a kill left it, without its newline; A4's as an older version wrote it.
        ASSERT_TRUE(left.endsWith('\n'));
        left.chop(1);
        const QByteArray cut = left.mid(left.lastIndexOf('\n') + 1);
        left.chop(cut.size());
        QFile f(NumberJournal::journalPath(o.path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(left + "{\"id\":\"" + QByteArray::number(o.idOf("A4"))
                + "\",\"tid\":\"A4\",\"number\":\"7504\",\"courier\":\"中通快递\",\"hub\":\"金华\"}\n" + cut);
    }
    const vt::waybill::JournalReport r = NumberJournal::recover(o.db, o.unstoredFile());
    EXPECT_EQ(r.stored, 3);
    ASSERT_EQ(r.unstored.size(), 1);
    EXPECT_EQ(r.unstored[0].entry.tid, "A3\n");
    EXPECT_EQ(r.unstored[0].entry.n.number, "7503");
    auto row = [&](const char* tid) {
        const QVariantList v = {o.other.scalar("select 快递单号 from shou where tid=:t", {{":t", QString(tid)}}),
                                o.other.scalar("select 快递 from shou where tid=:t", {{":t", QString(tid)}}),
                                o.other.scalar("select 目的地 from shou where tid=:t", {{":t", QString(tid)}}),
                                o.other.scalar("select 目的地编码 from shou where tid=:t", {{":t", QString(tid)}}),
                                o.other.scalar("select 集包地 from shou where tid=:t", {{":t", QString(tid)}}),
                                o.other.scalar("select 集包地编码 from shou where tid=:t", {{":t", QString(tid)}})};
        QStringList out;
        for (const QVariant& x : v)
            out << (x.isNull() ? QStringLiteral("NULL") : x.toString());
        return out;
    };
    EXPECT_EQ(row("A1"), QStringList({"75\t01", "中通\n快递", "3%41\r0", "=x", "", "NULL"}));
    EXPECT_EQ(row("A2"), QStringList({"7502%", "%%", "old", "\x7f\x01", "杭州 转运", "\t"}));
    EXPECT_EQ(row("A4"), QStringList({"7504", "中通快递", "old", "NULL", "金华", "NULL"}));
    EXPECT_EQ(row("A5"), QStringList({"", "NULL", "old", "NULL", "NULL", "NULL"}));
    EXPECT_FALSE(QFile::exists(NumberJournal::journalPath(o.path)));
}

// Orders deleted or numbered by another machine keep no other number of the batch out of the
// database, whether the writer or the next start's recovery meets them; each number that could
// not be stored is named with its order's trade number and kept in the file of unstored numbers.
TEST(NumberJournal, EachNumberLandsOnItsOwnAndTheUnstoredAreKept)
{
    for (const bool recovery : {false, true}) {
        SCOPED_TRACE(recovery ? "recovery at the next start" : "the batch's writer");
        Orders o;
        const qint64 a1 = o.idOf("A1"), a2 = o.idOf("A2"), a3 = o.idOf("A3");
        o.other.exec("delete from shou where tid='A2'");
        o.other.exec("update shou set 快递单号='THEIRS' where tid='A3'");
        const QList<JournalEntry> entries = {{a1, "A1", {}, {"7501", "中通快递", {}, {}, {}, {}}},
                                             {a2, "A2", {}, {"7502", "中通快递", {}, {}, {}, {}}},
                                             {a3, "A3", {}, {"7503", "中通快递", {}, {}, {}, {}}}};
        vt::waybill::JournalReport r;
        if (recovery) {
            QFile f(NumberJournal::journalPath(o.path));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (const JournalEntry& e : entries)
                f.write(QStringLiteral("{\"id\":\"%1\",\"tid\":\"%2\",\"number\":\"%3\",\"courier\":\"中通快递\"}\n")
                            .arg(e.id)
                            .arg(e.tid, e.n.number)
                            .toUtf8());
            f.close();
            r = NumberJournal::recover(o.db, o.unstoredFile());
        } else {
            NumberJournal j(o.path, o.unstoredFile());
            for (const JournalEntry& e : entries)
                j.add(e);
            r = j.finish();
        }
        EXPECT_EQ(r.stored, 1);
        EXPECT_TRUE(r.pending.isEmpty());
        ASSERT_EQ(r.unstored.size(), 2);
        EXPECT_EQ(o.number("A1"), "7501");
        EXPECT_EQ(o.number("A3"), "THEIRS");
        EXPECT_EQ(NumberJournal::describe(r.unstored[0]), "订单A2已被删除，获取的单号7502未保存");
        EXPECT_EQ(NumberJournal::describe(r.unstored[1]), "订单A3等待期间已有单号THEIRS（保留），本次获取的单号7503未保存");
        const QString kept = o.unstoredText();
        EXPECT_TRUE(kept.contains("订单A2已被删除，获取的单号7502未保存")) << kept.toStdString();
        EXPECT_TRUE(kept.contains("本次获取的单号7503未保存")) << kept.toStdString();
        EXPECT_FALSE(QFile::exists(NumberJournal::journalPath(o.path)));
    }
}

// Another machine holding a write on the file while the batch's numbers arrive: they wait for it
// and land once it ends, none lost, none written over the other machine's number.
TEST(NumberJournal, AWriteHeldElsewhereDelaysTheNumbersWithoutLosingAny)
{
    Orders o;
    vt::test::HeldFileWaits waits; // sees the journal's writer, whose connection opens below
    NumberJournal j(o.path, o.unstoredFile());
    o.other.begin();
    o.other.exec("update shou set 快递单号='THEIRS' where tid='A2'");
    j.add({o.idOf("A1"), "A1", {}, {"7501", "中通快递", {}, {}, {}, {}}});
    j.add({o.idOf("A2"), "A2", {}, {"7502", "中通快递", {}, {}, {}, {}}});
    // The other machine's write ends once the journal's writer waits for it.
    ASSERT_TRUE(waits.waitForAWaiter());
    o.other.commit();
    const vt::waybill::JournalReport r = j.finish();
    EXPECT_EQ(r.stored, 1);
    ASSERT_EQ(r.unstored.size(), 1);
    EXPECT_EQ(r.unstored[0].entry.tid, "A2");
    EXPECT_EQ(o.number("A1"), "7501");
    EXPECT_EQ(o.number("A2"), "THEIRS");
}
