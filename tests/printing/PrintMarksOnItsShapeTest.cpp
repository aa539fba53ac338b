// The print mark of one printed order, written only on the order as the print read it: another
// machine (a second connection) merging, splitting or deleting it between the print and its mark
// leaves every row unmarked and names the order.
#include "printing/PrintOffsets.h"
#include "orderlist/OrderTargets.h"
#include "platform/db/Database.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

namespace {

using vt::orderlist::OrderTargets;
using vt::printing::PrintedDocument;

// Two connections to one order.dba: db prints and marks, other plays the second machine. The
// folder is declared first, so it is destroyed last, after both connections. The constructor uses
// EXPECT because the ASSERT macros return from the function, which a constructor does not allow.
struct MarkedShop {
    vt::test::TempProgramFolder folder;
    vt::db::Connection db, other;
    MarkedShop()
    {
        folder.createDatabases();
        EXPECT_TRUE(db.open(folder.file("order.dba")));
        EXPECT_TRUE(other.open(folder.file("order.dba")));
    }
    // The new row's id is read back as the highest one, which holds while nothing else inserts in
    // between.
    qint64 add(const QString& tid, int orderno = 1, int ordercount = 1)
    {
        db.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb) values (:t,:n,:o,:c,1,0)",
                {{":t", tid}, {":n", tid}, {":o", orderno}, {":c", ordercount}});
        return db.scalar("select max(id) from shou").toLongLong();
    }
    // A column name cannot be bound as a parameter, so it is put into the SQL text. For a deleted
    // row the test counts on this giving false.
    bool marked(qint64 id, const char* column = "快单打印")
    {
        return db.scalar(QStringLiteral("select [%1] from shou where id=:id").arg(QString::fromUtf8(column)),
                         {{":id", id}})
            .toBool();
    }
};

TEST(PrintMarksOnItsShape, AnOrderChangedBetweenItsPrintAndItsMarkGetsNoMark)
{
    const struct {
        const char* what;
        const char* otherWrite; // :t1 T1's row, :h 2001's head
        const char* said;       // "" when the mark lands
    } cases[] = {
        {"unchanged", "", ""},
        {"merged into 2001", "update shou set tid='2001',orderno=2,ordercount=2,gid=3 where id=:t1;"
                             "update shou set ordercount=2 where id=:h", "订单T1在此窗口打开后已被合并到订单2001"},
        {"2001 merged into it", "update shou set tid='T1',orderno=2,ordercount=2,gid=3 where id=:h;"
                                "update shou set ordercount=2 where id=:t1", "订单T1在此窗口打开后已被合并（订单2001并入其中"},
        {"deleted", "delete from shou where id=:t1", "订单T1已不存在"},
    };
    for (const auto& c : cases) {
        for (PrintedDocument doc : {PrintedDocument::Waybill, PrintedDocument::DeliveryNote}) {
            SCOPED_TRACE(c.what);
            // A new shop for each case and document, so no write or mark carries over.
            MarkedShop s;
            const qint64 t1 = s.add("T1");
            const qint64 h = s.add("2001");
            // Read before the other machine writes. A merge keeps the row's id: T1 becomes tid
            // 2001, orderno 2 of 2, under the same id, so finding the row by id alone would not
            // show the change.
            const OrderTargets printed = OrderTargets::ofIds(s.db, {t1}, {QStringLiteral("订单号")});
            ASSERT_EQ(printed.size(), 1);
            // Statements run one at a time; the empty text of the unchanged case gives no pieces
            // and writes nothing.
            for (const QString& st : QString::fromUtf8(c.otherWrite).split(u';', Qt::SkipEmptyParts))
            {
                // Only the placeholders found in this statement are bound: the first merge
                // statement gets :t1, the second :h.
                vt::db::Params p;
                if (st.contains(QStringLiteral(":t1")))
                    p.append({QStringLiteral(":t1"), t1});
                if (st.contains(QStringLiteral(":h")))
                    p.append({QStringLiteral(":h"), h});
                s.other.exec(st, p);
            }
            const char* column = doc == PrintedDocument::Waybill ? "快单打印" : "货单打印";
            QString said;
            try {
                vt::printing::writePrintMarks(s.db, printed.first(), doc);
            } catch (const vt::orderlist::OrderRefused& e) {
                said = e.message();
            }
            if (!*c.said) {
                EXPECT_TRUE(said.isEmpty()) << said.toStdString();
                EXPECT_TRUE(s.marked(t1, column));
                continue;
            }
            EXPECT_TRUE(said.startsWith(QString::fromUtf8(c.said))) << said.toStdString();
            EXPECT_FALSE(s.marked(t1, column));
            // After a merge both rows belong to one order, so the mark must not land on the other
            // row either.
            EXPECT_FALSE(s.marked(h, column));
            EXPECT_EQ(s.db.scalar("select count(*) from shou where outb<>0").toInt(), 0);
            // A refusal has to end its transaction before the exception reaches the caller.
            EXPECT_FALSE(s.db.inTransaction());
        }
    }
}

} // namespace
