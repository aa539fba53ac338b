// The order page's first/last pair from the program as it starts: 末行 goes to the last row and
// the pair then offers 首行; 查询 keeps the order on the last row current and the pair offering
// 首行, which goes back to the first row and offers 末行 again.
#include "platform/db/Database.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/WaitUntil.h"

#include <QTableView>
#include <gtest/gtest.h>

namespace {

class FirstLastRow : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "F1", "F2", 0);
    }

    // The caption of the pair's button the seller sees.
    static QString pairShows()
    {
        const bool first = Form1->SpeedButton74->isVisible(), last = Form1->SpeedButton75->isVisible();
        return first == last ? QStringLiteral("both or neither") : first ? QStringLiteral("首行") : QStringLiteral("末行");
    }
};

TEST_F(FirstLastRow, QueryKeepsTheOrderAndThePairOffersTheOtherEnd)
{
    listAroundToday();
    ASSERT_EQ(Form1->GridRowCount(), 2);
    EXPECT_EQ(pairShows(), QStringLiteral("末行"));

    press(Form1->SpeedButton75); // 末行
    EXPECT_EQ(Form1->DBGridEh1->currentIndex().row(), 1);
    EXPECT_EQ(pairShows(), QStringLiteral("首行"));

    press(Form1->SpeedButton22); // 查询
    ASSERT_TRUE(vt::test::waitUntil([] { return !Form1->OrderListLoading(); }));
    EXPECT_EQ(Form1->DBGridEh1->currentIndex().row(), 1);
    EXPECT_EQ(pairShows(), QStringLiteral("首行"));
    press(Form1->SpeedButton74); // 首行
    EXPECT_EQ(Form1->DBGridEh1->currentIndex().row(), 0);
    EXPECT_EQ(pairShows(), QStringLiteral("末行"));
    press(Form1->SpeedButton75); // 末行 again goes to the end
    EXPECT_EQ(Form1->DBGridEh1->currentIndex().row(), 1);
}

} // namespace
