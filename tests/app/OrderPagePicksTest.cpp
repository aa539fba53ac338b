// More of the order page pressed through the window, from the program as it starts, each checked
// by what the seller then sees: the status tabs list their orders, a courier picked from the
// buyer-message list lands in the value box and filters, a click on a row's own cells brings
// that order into the open details, and an item picture fetched after the grid was drawn shows
// in the picture column.
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderPageGrid.h"
#include "orderlist/PictureCache.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "tests/orderlist/OrderListFixture.h" // pngBytes
#include "tests/support/FakeHttpServer.h"
#include "tests/support/OrderGrid.h"
#include "tests/support/WaitUntil.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QListWidget>
#include <QScreen>
#include <QSemaphore>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString minutesAgo(int minutes, const QDateTime& now)
{
    return vt::text::dateTimeText(now.addSecs(-60 * minutes));
}

class OrderPagePicks : public vt::test::ShownProgram {
protected:
    // Five orders, paid 50 to 10 minutes ago (listed newest first):
    //   B1 nothing printed;               B2 waybill printed, number taken, not shipped;
    //   B3 waybill printed and shipped;   B4 a refund running;
    //   B5 a number taken, waybill not printed.
    // B3 carries an item picture on a fake picture host.
    void prepareFolder() override
    {
        ASSERT_TRUE(pictureHost.start());
        pictureHost.on("GET", "/bao/hat.jpg_sum.jpg", [this](const vt::test::HttpRequest&) {
            // Held until the test has seen the grid drawn without it.
            pictureGate.tryAcquire(1, 60000);
            return vt::test::HttpReply::bytes(vt::test::pngBytes(8, Qt::red), "image/png");
        });
        QDir().mkpath(pf.file("pic"));
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const struct {
            const char* tid;
            int minutes;
            bool waybillPrinted, shipped;
            const char* number;
            const char* refund;
            const char* message;
        } orders[] = {{"B1", 50, false, false, "", "", "请发圆通"},
                      {"B2", 40, true, false, "7500002", "", ""},
                      {"B3", 30, true, true, "7500003", "", "随便"},
                      {"B4", 20, false, false, "", "退款中", ""},
                      {"B5", 10, false, false, "7500005", "", "中通也行"}};
        const QDateTime now = vt::text::Clock::now();
        for (const auto& o : orders)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,省,品名,内件信息,数量,pay_time,statu,"
                   "快单打印,已发货,快递单号,退款,买家留言,pic) values (:t,:t,1,1,0,0,'王五','浙江省','帽子','帽子',1,:pay,"
                   "'等待发货',:wp,:sh,:no,:rf,:msg,:pic)",
                   {{":t", QString::fromUtf8(o.tid)}, {":pay", minutesAgo(o.minutes, now)}, {":wp", o.waybillPrinted},
                    {":sh", o.shipped}, {":no", QString::fromUtf8(o.number)}, {":rf", QString::fromUtf8(o.refund)},
                    {":msg", QString::fromUtf8(o.message)},
                    {":pic", QString::fromUtf8(o.tid) == "B3" ? pictureHost.baseUrl() + "/bao/hat.jpg" : QString()}});
    }

    void TearDown() override
    {
        pictureGate.release(100); // a held fetch ends before the program closes
        ShownProgram::TearDown();
    }

    static QStringList tids()
    {
        QStringList out;
        for (int r = 0; r < Form1->GridRowCount(); ++r)
            out << Form1->GridValue(r + 1, "tid").toString();
        return out;
    }

    static int columnOf(const QString& field) { return vt::test::gridColumn(*Form1, field); }


    // The cell of a row's order as the main window shows it now, in the window's coordinates.
    static QRect shownCell(QTableView* view, const QString& tid, const QString& field)
    {
        const int row = int(tids().indexOf(tid));
        const int column = columnOf(field);
        if (row < 0 || column < 0)
            return {};
        const QRect cell = view->visualRect(Form1->DBGridEh1->model()->index(row, column));
        if (!cell.isValid() || !view->viewport()->rect().contains(cell.center()))
            return {};
        return QRect(view->viewport()->mapTo(Form1, cell.topLeft()), cell.size());
    }

    // The colour painted at the middle of that cell, read off the window's own picture.
    static QColor paintedMiddle(const QRect& cell)
    {
        const QImage shot = Form1->screen()->grabWindow(Form1->winId(), cell.x(), cell.y(), cell.width(), cell.height()).toImage();
        return shot.isNull() ? QColor() : shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }

    vt::test::FakeHttpServer pictureHost;
    QSemaphore pictureGate;
};

TEST_F(OrderPagePicks, EachStatusTabListsItsOrders)
{
    ASSERT_EQ(tids(), QStringList({"B5", "B1"})) << "未打印 is the tab at start";
    struct Case {
        const char* tab;
        QStringList rows;
    };
    const Case cases[] = {
        {" 全部", {"B5", "B4", "B3", "B2", "B1"}}, {"已打印", {"B3", "B2"}},
        {"已打未发货", {"B2"}},                    {"取号未发货", {"B5", "B2"}},
        {"全部未发货", {"B5", "B2", "B1"}},        {"已发货", {"B3"}},
        {"退款中", {"B4"}},                        {"未打印", {"B5", "B1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        pressTab(Form1->TabControl2, QString::fromUtf8(c.tab));
        EXPECT_EQ(tids(), c.rows) << script.texts().join('|').toStdString();
    }
}

// 指定快递, the last value of 买家留言, opens a list of the couriers; the one picked is the value
// the orders are then filtered by.
TEST_F(OrderPagePicks, ACourierPickedForTheBuyerMessageFillsTheValueAndFilters)
{
    pressTab(Form1->TabControl2, QStringLiteral(" 全部"));
    vt::test::pickFromList(Form1->ComboBox6, QStringLiteral("买家留言"));
    QWidget* panel = Form1->findChild<QWidget*>(QStringLiteral("Panel20"));
    ASSERT_NE(panel, nullptr);
    QListWidget* couriers = Form1->ListBox1;
    struct Case {
        const char* entry;
        QStringList rows;
    };
    for (const Case& c : {Case{"含圆通", {"B1"}}, Case{"含中通", {"B5"}}}) {
        SCOPED_TRACE(c.entry);
        vt::test::pickFromList(Form1->ComboBox7, QStringLiteral("指定快递"));
        ASSERT_TRUE(panel->isVisible());
        const QList<QListWidgetItem*> found = couriers->findItems(QString::fromUtf8(c.entry), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << couriers->count();
        const QRect entry = couriers->visualItemRect(found.first());
        ASSERT_TRUE(couriers->viewport()->rect().contains(entry.center()));
        press(couriers->viewport(), entry.center());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(Form1->ComboBox7->currentText(), QString::fromUtf8(c.entry).mid(1));
        press(Form1->SpeedButton22); // 查询
        EXPECT_EQ(tids(), c.rows) << script.texts().join('|').toStdString();
    }
}

// A single click on a row's own cells, right of the frozen columns, brings that order into the
// details already open.
TEST_F(OrderPagePicks, AClickOnARowsOwnCellsShowsItInTheOpenDetails)
{
    auto* grid = qobject_cast<vt::orderlist::OrderGridView*>(Form1->DBGridEh1);
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(columnOf("paytime"), grid->frozenColumns());
    const QRect buyer = shownCell(grid->frozenView(), "B1", QStringLiteral("昵称"));
    ASSERT_TRUE(buyer.isValid());
    QTest::mouseDClick(Form1->windowHandle(), Qt::LeftButton, {}, buyer.center());
    QApplication::processEvents();
    ASSERT_TRUE(Form7 && Form7->isVisible()) << script.texts().join('|').toStdString();
    ASSERT_EQ(Form7->Edit1->text(), QStringLiteral("B1"));

    for (const char* tid : {"B5", "B1"}) {
        SCOPED_TRACE(tid);
        QTest::qWait(QApplication::doubleClickInterval() + 50); // a single click, not a double one
        const QRect time = shownCell(Form1->DBGridEh1, QString::fromUtf8(tid), "paytime");
        ASSERT_TRUE(time.isValid());
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, time.center());
        QApplication::processEvents();
        EXPECT_TRUE(Form7->isVisible());
        EXPECT_EQ(Form7->Edit1->text(), QString::fromUtf8(tid)); // 订单编号
    }
}

// 图片 asks for the item pictures as the grid draws them; one that arrives later is drawn in
// its cell when it lands, with no other input.
TEST_F(OrderPagePicks, AnItemPictureFetchedAfterTheGridWasDrawnShowsInItsCell)
{
    pressTab(Form1->TabControl2, QStringLiteral("已发货"));
    ASSERT_EQ(tids(), QStringList({"B3"}));
    press(Form1->CheckBox4); // 图片
    ASSERT_TRUE(pictureHost.waitForRequests(1, 60000)) << "the grid asks for the picture as it draws";
    const QRect cell = shownCell(Form1->DBGridEh1, "B3", "pic");
    ASSERT_TRUE(cell.isValid());
    QApplication::processEvents();
    const QColor before = paintedMiddle(cell);
    ASSERT_TRUE(before.isValid());
    ASSERT_NE(before, QColor(Qt::red)) << "drawn before the picture arrived";

    pictureGate.release();
    vt::orderlist::PictureCache* pictures = vt::test::gridPictures(*Form1);
    ASSERT_TRUE(vt::test::waitUntil([&] { return pictures->pending() == 0; }, 60000));
    EXPECT_FALSE(pictures->failed(pictureHost.baseUrl() + "/bao/hat.jpg"));
    EXPECT_TRUE(vt::test::waitUntil([&] { return paintedMiddle(cell) == QColor(Qt::red); }))
        << paintedMiddle(cell).name().toStdString();
}

} // namespace
