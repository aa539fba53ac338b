// The order list read again while the seller goes on, from the program as it starts: a title
// pressed starts the read and the press returns at once; while the read holds the file the window
// answers input, shows the busy cursor after a moment and keeps the rows the seller sees; a tick
// given on those rows lands on the order under the pointer, by its key, and is still there once
// the new rows replace the old; a second title pressed meanwhile replaces the first read.
#include "app/TForm1.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListLoad.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/OrderGrid.h"
#include "tests/support/WaitUntil.h"
#include "platform/text/Clock.h"
#include "platform/ui/RunAside.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using vt::orderlist::ListReadHold;
using vt::test::waitUntil;

// Records the key presses a widget is given.
class KeyRecorder : public QObject {
public:
    int keys = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
};

class ListReadMeanwhile : public vt::test::ShownProgram {
protected:
    // Six waiting orders T1..T6 paid a minute apart: the list shows the newest first; by goods
    // they stand T2, T4, T1, T6, T5, T3.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const QDateTime now = vt::text::Clock::now();
        const char* goods[] = {"c-围巾", "a-袜子", "f-衬衫", "b-帽子", "e-鞋", "d-手套"};
        for (int i = 1; i <= 6; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,省,品名,内件信息,数量,pay_time,statu) "
                   "values (:t,:t,1,1,0,0,'王五','浙江省',:g,:g,1,:pay,'等待发货')",
                   {{":t", QStringLiteral("T%1").arg(i)}, {":g", QString::fromUtf8(goods[i - 1])},
                    {":pay", vt::text::dateTimeText(now.addSecs(-60 * (10 - i)))}});
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        press(pageItem(vt::test::Page::Orders)); // 订单处理
        ASSERT_EQ(tids(), QStringList({"T6", "T5", "T4", "T3", "T2", "T1"}));
        script.clear();
    }

    static QStringList tids()
    {
        QStringList out;
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            out << Form1->GridValue(r + 1, "tid").toString();
        return out;
    }

    // The ticked orders as the grid shows them.
    static QStringList tickedInGrid()
    {
        QStringList out;
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            if (Form1->GridValue(r + 1, "gid").toInt() == 1)
                out << Form1->GridValue(r + 1, "tid").toString();
        return out;
    }

    // The ticked orders as the file holds them, read on a connection of the test's own.
    QStringList tickedInFile()
    {
        vt::db::Connection c;
        EXPECT_TRUE(c.open(pf.file("order.dba")));
        vt::db::Dataset d(&c);
        d.setSql("select tid from shou where gid=1 order by tid");
        d.open();
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << d.asString("tid");
        return out;
    }

    static int columnOf(const QString& field)
    {
        const QStringList columns = vt::test::gridFields(*Form1);
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c] == field && !Form1->DBGridEh1->isColumnHidden(c))
                return c;
        return -1;
    }

    // A press on a column title where the seller sees it.
    static void pressTitle(const QString& field)
    {
        const int c = columnOf(field);
        ASSERT_GE(c, 0) << field.toStdString();
        QHeaderView* h = Form1->DBGridEh1->horizontalHeader();
        press(h->viewport(), QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
    }

    // A click on the tick box of the grid's row `row`, where the seller sees it.
    static void clickTick(int row)
    {
        const int c = columnOf("gid");
        ASSERT_GE(c, 0);
        QTableView* g = Form1->DBGridEh1;
        const QModelIndex i = Form1->DBGridEh1->model()->index(row, c);
        QTest::mouseClick(g->window()->windowHandle(), Qt::LeftButton, {},
                          g->viewport()->mapTo(g->window(), g->visualRect(i).center()));
        QApplication::processEvents();
    }

    static bool busyCursorShown()
    {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    }

    // Presses the 品名 title while every read is held, and fails when the window's handling of the
    // click waited for the rows: the hold is then let go from inside that wait, so the test ends.
    void pressTitleWhileHeld(ListReadHold& hold)
    {
        // The title's handler has returned once the header's click has gone past it (this
        // connection is made after the window's own).
        bool handled = false, waitedInsideThePress = false;
        QHeaderView* h = Form1->DBGridEh1->horizontalHeader();
        const QMetaObject::Connection after = QObject::connect(h, &QHeaderView::sectionClicked, [&] { handled = true; });
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!handled && hold.waiting() > 0) {
                waitedInsideThePress = true;
                hold.release();
            }
        });
        watch.start();
        const int c = columnOf(QStringLiteral("品名"));
        ASSERT_GE(c, 0);
        const QPoint at(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, h->viewport()->mapTo(Form1, at));
        watch.stop();
        QObject::disconnect(after);
        ASSERT_TRUE(handled);
        ASSERT_FALSE(waitedInsideThePress) << "the title's press held the window until the rows were in";
        ASSERT_TRUE(waitUntil([&] { return hold.waiting() == 1; }, 20000));
        ASSERT_TRUE(Form1->OrderListLoading());
    }
};

TEST_F(ListReadMeanwhile, ATickGivenWhileTheListIsReadLandsOnTheOrderUnderThePointer)
{
    ListReadHold hold;
    ASSERT_NO_FATAL_FAILURE(pressTitleWhileHeld(hold));

    // The rows the seller sees stay while the read holds the file, and the window answers input:
    // a key given to the search box meanwhile reaches it.
    EXPECT_EQ(tids(), QStringList({"T6", "T5", "T4", "T3", "T2", "T1"}));
    KeyRecorder keys;
    Form1->Edit22->installEventFilter(&keys);
    QCoreApplication::postEvent(Form1->Edit22, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    ASSERT_TRUE(waitUntil([&] { return keys.keys == 1; }, 20000));
    EXPECT_EQ(hold.waiting(), 1);
    // The busy cursor shows over the whole window.
    ASSERT_TRUE(waitUntil(busyCursorShown, 20000));

    // The tick box of row 2 is T5's on the rows shown: the write goes in at once (the read gives
    // way to it) and the read starts again.
    ASSERT_NO_FATAL_FAILURE(clickTick(1));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(tickedInGrid(), QStringList({"T5"}));
    EXPECT_EQ(tickedInFile(), QStringList({"T5"}));
    ASSERT_TRUE(waitUntil([&] { return hold.waiting() == 1; }, 20000));
    EXPECT_TRUE(Form1->OrderListLoading());

    hold.release();
    ASSERT_TRUE(waitUntil([] { return !Form1->OrderListLoading(); }, 20000));
    // Sorted by goods; the tick stays on T5, now the fifth row, and row 2 (T4) is not ticked.
    EXPECT_EQ(tids(), QStringList({"T2", "T4", "T1", "T6", "T5", "T3"}));
    EXPECT_EQ(tickedInGrid(), QStringList({"T5"}));
    EXPECT_EQ(tickedInFile(), QStringList({"T5"}));
    EXPECT_FALSE(busyCursorShown());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

// The title pressed again while the first read is held: the second read replaces the first, the
// list shows its rows (by goods, descending) and the busy cursor goes once they are in.
TEST_F(ListReadMeanwhile, ASecondTitlePressMeanwhileReplacesTheFirstRead)
{
    ListReadHold hold;
    ASSERT_NO_FATAL_FAILURE(pressTitleWhileHeld(hold));
    pressTitle(QStringLiteral("品名"));
    ASSERT_TRUE(waitUntil([&] { return hold.waiting() == 1; }, 20000));
    EXPECT_EQ(tids(), QStringList({"T6", "T5", "T4", "T3", "T2", "T1"}));
    hold.release();
    ASSERT_TRUE(waitUntil([] { return !Form1->OrderListLoading(); }, 20000));
    EXPECT_EQ(tids(), QStringList({"T3", "T5", "T6", "T1", "T4", "T2"})); // by goods, descending
    EXPECT_FALSE(busyCursorShown());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

// Rows read while the window waits for work aside (a handler the seller's input may wait on) are
// shown once that wait has ended, never under the input that waits.
TEST_F(ListReadMeanwhile, RowsReadDuringAWaitAsideAreShownAfterIt)
{
    ListReadHold hold;
    ASSERT_NO_FATAL_FAILURE(pressTitleWhileHeld(hold));
    const QStringList before = tids();
    std::mutex m;
    std::condition_variable wake;
    bool go = false, released = false, readDone = false, changedDuringTheWait = false;
    int turnsAfterTheRead = 0;
    QTimer during;
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!released) {
            released = true;
            hold.release();
            return;
        }
        if (!readDone) {
            readDone = hold.waiting() == 0 && (!Form1->orders().readUnderWay() || Form1->orders().readUnderWay()->done());
            return;
        }
        changedDuringTheWait = changedDuringTheWait || tids() != before;
        // Turns of the window's loop after the rows were read: their landing had its chance.
        if (++turnsAfterTheRead == 20) {
            during.stop();
            {
                std::lock_guard g(m);
                go = true;
            }
            wake.notify_all();
        }
    });
    during.start();
    vt::ui::runAside([&] {
        std::unique_lock g(m);
        wake.wait(g, [&] { return go; });
    });
    EXPECT_TRUE(readDone);
    EXPECT_FALSE(changedDuringTheWait);
    ASSERT_TRUE(waitUntil([] { return !Form1->OrderListLoading(); }, 20000));
    EXPECT_EQ(tids(), QStringList({"T2", "T4", "T1", "T6", "T5", "T3"}));
}

} // namespace
