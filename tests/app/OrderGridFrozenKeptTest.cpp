// The order grid's frozen first columns (tick, 买家ID, 收件人) stay exactly those columns, as wide
// as the grid's own and on the same rows, through what the seller does that rebuilds the grid:
// the picture column ticked on and off, and the status tabs listing other orders.
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderPageGrid.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

class OrderGridFrozenKept : public vt::test::ShownProgram {
protected:
    // Forty waiting orders and five shipped ones: more rows than the grid shows.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        // The last five are shipped.
        const QDateTime now = vt::text::Clock::now();
        for (int i = 0; i < 45; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,省,品名,数量,pay_time,statu,快单打印,已发货) "
                   "values (:t,:t,1,1,0,0,'王五','浙江省','帽子',1,:pay,'等待发货',:sh,:sh)",
                   {{":t", QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'))},
                    {":pay", vt::text::dateTimeText(now.addSecs(-60 * (i + 1)))},
                    {":sh", i >= 40}});
    }

    // The frozen part shows the grid's first columns and no other, as wide as the grid's, ends
    // where the grid's next column begins, and its rows sit level with the grid's.
    void expectFrozenInStep()
    {
        const int n = grid->frozenColumns();
        ASSERT_EQ(frozen->model()->columnCount(), grid->model()->columnCount());
        for (int col = 0; col < grid->model()->columnCount(); ++col) {
            EXPECT_EQ(frozen->isColumnHidden(col), col >= n) << col;
            if (col < n)
                EXPECT_EQ(frozen->columnWidth(col), grid->columnWidth(col)) << col;
        }
        EXPECT_EQ(frozen->width(), grid->frozenWidth());
        EXPECT_EQ(grid->horizontalHeader()->sectionViewportPosition(n), frozen->width());
        const int top = grid->rowAt(0);
        ASSERT_GE(top, 0);
        EXPECT_EQ(frozen->rowAt(0), top);
        EXPECT_EQ(frozen->rowViewportPosition(top), grid->rowViewportPosition(top));
        EXPECT_EQ(frozen->rowHeight(top), grid->rowHeight(top));
    }

    vt::orderlist::OrderGridView* grid = nullptr;
    QTableView* frozen = nullptr;
};

TEST_F(OrderGridFrozenKept, RebuildingTheGridKeepsTheFrozenColumns)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        int rows; // the orders listed after it
    };
    const Step steps[] = {
        {"图片 ticked", [] { press(Form1->CheckBox4); }, 40},
        {"已发货 tab", [] { pressTab(Form1->TabControl2, QStringLiteral("已发货")); }, 5},
        {"图片 unticked", [] { press(Form1->CheckBox4); }, 5},
        {"全部 tab", [] { pressTab(Form1->TabControl2, QStringLiteral(" 全部")); }, 45},
    };
    grid = qobject_cast<vt::orderlist::OrderGridView*>(Form1->DBGridEh1);
    ASSERT_NE(grid, nullptr);
    frozen = grid->frozenView();
    press(Form1->SpeedButton1); // 订单处理
    ASSERT_EQ(Form1->GridRowCount(), 40);
    ASSERT_TRUE(frozen->isVisible());
    expectFrozenInStep();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        QApplication::processEvents();
        EXPECT_EQ(Form1->GridRowCount(), s.rows);
        expectFrozenInStep();
    }
}

} // namespace
