// 打印记录 查询 in the program as it starts, with the archive pass a print left pending: the pass
// moves the printed orders into the history, and the order list is read again, so it shows the
// orders as they now stand (the printed one gone from the list of unprinted orders, a change made
// on another machine shown).
#include "app/TForm1.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/TForm3.h"
#include "platform/db/Database.h"
#include "platform/text/Clock.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>

namespace {

class ArchivePassList : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "P1", "P2", 0);
    }
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        listAroundToday();
        ASSERT_EQ(orderPageTids(), QStringList({"P1", "P2"}));
        script.clear();
    }
    static QVariant listed(const char* tid, const char* column)
    {
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            if (Form1->GridValue(r + 1, "tid").toString() == QLatin1String(tid))
                return Form1->GridValue(r + 1, QString::fromUtf8(column));
        return {};
    }
};

TEST_F(ArchivePassList, TheListIsReadAgainAfterThePass)
{
    // P1 printed, and P2's buyer's name corrected, on another machine meanwhile.
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(pf.file("order.dba")));
        other.exec("update shou set outb=1,快单打印=true,printime=:t where tid='P1'",
                   {{":t", vt::db::toOleDate(vt::text::Clock::now())}});
        other.exec("update shou set 姓名='王大明' where tid='P2'");
    }
    Form1->PrintTimesPending = 1; // as a print command leaves it
    ASSERT_EQ(listed("P2", "姓名").toString(), QStringLiteral("王小明"));
    press(Form1->SpeedButton3);  // 打印记录
    press(Form1->SpeedButton31); // 查询
    ASSERT_TRUE(vt::test::waitUntil([] { return !Form1->HistoryWorker && !Form3->isVisible(); }))
        << messages().join('|').toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(Form1->ADOConnection2.scalar("select outb from shou where tid='P1'").toInt(), 2);
    // The list is read again aside: its new rows replace the shown ones once read.
    EXPECT_TRUE(vt::test::waitUntil([] { return !Form1->OrderListLoading() && orderPageTids() == QStringList({"P2"}); }))
        << orderPageTids().join('|').toStdString();
    EXPECT_EQ(listed("P2", "姓名").toString(), QStringLiteral("王大明"));
}

} // namespace
