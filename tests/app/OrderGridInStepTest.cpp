// The order grid's first columns stay in view over the grid as it scrolls sideways: the rows the
// seller scrolls with the wheel, over those columns or over the rest, and the column widths dragged
// at a title border, on either side of the frozen columns' edge, stay in step on both parts.
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderPageGrid.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "platform/text/Clock.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

class OrderGridInStep : public vt::test::ShownProgram {
protected:
    // Sixty waiting orders paid in the last hours: more rows than the grid shows.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const QDateTime now = vt::text::Clock::now();
        for (int i = 0; i < 60; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,省,品名,数量,pay_time,statu) "
                   "values (:t,:t,1,1,0,0,'王五','浙江省','帽子',1,:pay,'等待发货')",
                   {{":t", QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0'))},
                    {":pay", vt::text::dateTimeText(now.addSecs(-60 * (i + 1)))}});
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        grid = qobject_cast<vt::orderlist::OrderGridView*>(Form1->DBGridEh1);
        ASSERT_NE(grid, nullptr);
        frozen = grid->frozenView();
        press(Form1->SpeedButton1); // 订单处理
        ASSERT_EQ(Form1->GridRowCount(), 60);
        ASSERT_TRUE(frozen->isVisible());
    }

    // A wheel turn of `notches` towards the seller at a point of w, sent to its window.
    static void wheel(QWidget* w, QPoint at, int notches)
    {
        const QPoint inWindow = w->mapTo(Form1, at);
        QWheelEvent e(inWindow, Form1->mapToGlobal(inWindow), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Form1->windowHandle(), &e);
        QApplication::processEvents();
    }

    // A title border dragged `by` pixels to the right with the mouse, from `at` in the header.
    static void dragBorder(QHeaderView* header, QPoint at, int by)
    {
        QWindow* window = Form1->windowHandle();
        const QPoint from = header->viewport()->mapTo(Form1, at);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(window, from + QPoint(by * step / 4, 0));
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(by, 0));
        QApplication::processEvents();
    }

    vt::orderlist::OrderGridView* grid = nullptr;
    QTableView* frozen = nullptr;
};

TEST_F(OrderGridInStep, RowsScrolledOverEitherPartLineUp)
{
    ASSERT_GT(grid->verticalScrollBar()->maximum(), 0);
    struct Case {
        const char* where;
        QWidget* part;
        QPoint at;
        int notches;
    };
    QWidget* rest = grid->viewport();
    const int restX = grid->frozenWidth() + (rest->width() - grid->frozenWidth()) / 2;
    const Case cases[] = {
        {"over the frozen columns, down", frozen->viewport(), frozen->viewport()->rect().center(), 3},
        {"over the other columns, down", rest, QPoint(restX, rest->height() / 2), 3},
        {"over the frozen columns, up", frozen->viewport(), frozen->viewport()->rect().center(), -1},
        {"over the other columns, up", rest, QPoint(restX, rest->height() / 2), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const int before = grid->verticalScrollBar()->value();
        wheel(c.part, c.at, c.notches);
        EXPECT_NE(grid->verticalScrollBar()->value(), before);
        EXPECT_EQ(frozen->verticalScrollBar()->value(), grid->verticalScrollBar()->value());
        // The same order at the top of both parts, at the same height.
        const int top = grid->rowAt(0);
        EXPECT_GT(top, 0);
        EXPECT_EQ(frozen->rowAt(0), top);
        EXPECT_EQ(frozen->rowViewportPosition(top), grid->rowViewportPosition(top));
    }
}

TEST_F(OrderGridInStep, ATitleBorderDraggedOnEitherSideWidensBothParts)
{
    const int n = grid->frozenColumns();
    QHeaderView* gridTitles = grid->horizontalHeader();
    QHeaderView* frozenTitles = frozen->horizontalHeader();
    ASSERT_EQ(grid->horizontalScrollBar()->value(), 0);
    ASSERT_EQ(gridTitles->sectionViewportPosition(n), grid->frozenWidth());
    struct Case {
        const char* where;
        QHeaderView* header;
        int column; // the column whose right border is dragged
        int side;   // pressed this far from the border
    };
    const Case cases[] = {
        // The frozen titles: the border between the first two columns, just left of it.
        {"frozen titles, first border", frozenTitles, 0, -1},
        // The grid's own titles: the last frozen column's border, just right of the frozen part.
        {"grid titles, frozen edge", gridTitles, n - 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const int width = grid->columnWidth(c.column);
        dragBorder(c.header, QPoint(c.header->sectionViewportPosition(c.column + 1) + c.side, c.header->height() / 2), 40);
        EXPECT_EQ(c.header->sectionSize(c.column), width + 40);
        for (int col = 0; col < n; ++col)
            EXPECT_EQ(frozen->columnWidth(col), grid->columnWidth(col)) << col;
        // The frozen part ends where the grid's next column begins.
        EXPECT_EQ(frozen->width(), grid->frozenWidth());
        EXPECT_EQ(gridTitles->sectionViewportPosition(n), frozen->width());
    }
}

} // namespace
