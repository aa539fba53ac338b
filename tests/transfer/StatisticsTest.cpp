// The statistics page on its edge cases: empty range, end-of-day rows, buyers without a phone,
// channels, orders rather than lines, and working orders not yet in the history.
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PressShown.h"
#include "tests/support/WaitUntil.h"
#include "tests/transfer/HistoryFixture.h"
#include "transfer/HistoryClauses.h"
#include "transfer/StatisticsView.h"
#include "platform/text/Clock.h"
#include "tests/support/BuildPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using vt::test::insertShou;

namespace {

class Statistics : public vt::test::HistoryDatabases {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HistoryDatabases::SetUp());
        // Order O1: two lines, paid at the last second of the day, PC.
        insertShou(hist, {{"tid", "O1"}, {"pay_time", "2024-03-10 23:59:59"}, {"电话", "138"}, {"省", "浙江省"},
                          {"buyer_nick", "a"}, {"品名", "帽子"}, {"数量", 2}, {"付款总额", 30.0}, {"运费", 5.0}});
        insertShou(hist, {{"tid", "O1"}, {"pay_time", "2024-03-10 23:59:59"}, {"电话", "138"}, {"省", "浙江省"},
                          {"buyer_nick", "a"}, {"品名", "鞋"}, {"数量", 1}, {"付款总额", 70.0}, {"gid", 3}});
        // O2: same buyer, mobile channel.
        insertShou(hist, {{"tid", "O2"}, {"pay_time", "2024-03-10 08:00:00"}, {"电话", "138"}, {"省", "浙江省"},
                          {"buyer_nick", "a"}, {"品名", "帽子"}, {"数量", 3}, {"付款总额", 45.0}, {"trade_from", "WAP,JHS"}});
        // O3: no phone; counted in trade figures and ranking only.
        insertShou(hist, {{"tid", "O3"}, {"pay_time", "2024-03-10 12:00:00"}, {"电话", QVariant()}, {"省", "北京"},
                          {"buyer_nick", "b"}, {"品名", "伞"}, {"数量", 1}, {"付款总额", 20.0}});
        // Next day: outside a one-day range.
        insertShou(hist, {{"tid", "O4"}, {"pay_time", "2024-03-11 00:00:00"}, {"电话", "139"}, {"品名", "伞"},
                          {"数量", 9}, {"付款总额", 99.0}});
        // A working order not printed yet (outb 0) counts; one already archived (2) does not.
        insertShou(work, {{"tid", "W1"}, {"outb", 0}, {"pay_time", "2024-03-10 09:00:00"}, {"电话", "150"},
                          {"省", "北京"}, {"buyer_nick", "c"}, {"品名", "鞋"}, {"数量", 1}, {"付款总额", 10.0}});
        insertShou(work, {{"tid", "O2"}, {"outb", 2}, {"pay_time", "2024-03-10 08:00:00"}, {"电话", "138"},
                          {"品名", "帽子"}, {"数量", 3}, {"付款总额", 45.0}});
    }

    void run(int sheet, const QDate& from, const QDate& to)
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::bringIntoView(Form1->SpeedButton48)); // 数据统计
        Form1->DateTimePicker5->setDate(from);
        Form1->DateTimePicker6->setDate(to);
        QToolButton* sheets[] = {Form1->SpeedButton46, Form1->SpeedButton49, Form1->SpeedButton53, Form1->SpeedButton54};
        vt::test::pressShown(sheets[sheet]);
        vt::test::pressShown(Form1->SpeedButton48);
        Form1->FinishStatistics();
    }

    // A press on a title of the grid's header.
    static void pressTitle(QTableView* g, int column)
    {
        QHeaderView* h = g->horizontalHeader();
        vt::test::pressShown(h->viewport(), QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                                                   h->height() / 2));
        Form1->FinishStatistics();
    }

    QStringList gridRows(QTableView* g)
    {
        QStringList r;
        if (!g->model())
            return r;
        for (int i = 0; i < g->model()->rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < g->model()->columnCount(); ++c)
                cells << g->model()->index(i, c).data().toString();
            r << cells.join('|');
        }
        return r;
    }
};

const QDate day(2024, 3, 10);

TEST_F(Statistics, TradeFiguresCountOrdersAndTheLastSecond)
{
    run(0, day, day);
    EXPECT_EQ(Form1->Label46->text(), "4");   // O1, O2, O3, W1 (O1 has two lines)
    EXPECT_EQ(Form1->Label47->text(), "175"); // 30+70+45+20+10
    EXPECT_EQ(Form1->Label48->text(), "5");
    EXPECT_EQ(Form1->Label49->text(), "8");
    // Opening the page changes no order.
    vt::test::pressShown(Form1->SpeedButton44);
    EXPECT_EQ(work.scalar("select count(*) from shou where outb=0").toInt(), 1);
    EXPECT_EQ(hist.scalar("select count(*) from shou where tid='W1'").toInt(), 0);
    EXPECT_EQ(Form1->DateTimePicker5->date(), vt::text::Clock::today());
    // An empty range: the count is 0, the sums empty; a start after the end is never swapped.
    run(0, QDate(2023, 1, 1), QDate(2023, 1, 2));
    EXPECT_EQ(Form1->Label46->text(), "0");
    EXPECT_EQ(Form1->Label47->text(), "");
    run(0, QDate(2024, 3, 11), day);
    EXPECT_EQ(Form1->Label46->text(), "0");
}

// A printed order not yet moved to the history (outb 1) counts as well, and the figures stay the
// same once 打印记录 has moved it.
TEST_F(Statistics, PrintedOrdersCountBeforeAndAfterTheyAreArchived)
{
    insertShou(work, {{"tid", "W2"}, {"outb", 1}, {"pay_time", "2024-03-10 10:00:00"}, {"电话", "151"},
                      {"省", "北京"}, {"buyer_nick", "d"}, {"品名", "伞"}, {"数量", 2}, {"付款总额", 12.0}});
    run(0, day, day);
    EXPECT_EQ(Form1->Label46->text(), "5");   // O1, O2, O3, W1, W2
    EXPECT_EQ(Form1->Label47->text(), "187"); // 175 + 12
    Form1->ArchiveOrders(1);
    ASSERT_EQ(hist.scalar("select count(*) from shou where tid='W2'").toInt(), 1);
    run(0, day, day);
    EXPECT_EQ(Form1->Label46->text(), "5");
    EXPECT_EQ(Form1->Label47->text(), "187");
}

// The statements run beside the window: while another program holds the working file nothing is
// told and the figures wait, the busy cursor over every window; a second 查询 meanwhile replaces
// the first, and its range is shown.
TEST_F(Statistics, FiguresArriveOnceTheHeldFileIsFreeForTheLastPress)
{
    ASSERT_NO_FATAL_FAILURE(vt::test::bringIntoView(Form1->SpeedButton48));
    vt::test::pressShown(Form1->SpeedButton46);
    Form1->Label46->setText("-");
    work.execNative("begin exclusive");
    Form1->DateTimePicker5->setDate(QDate(2023, 1, 1));
    Form1->DateTimePicker6->setDate(QDate(2023, 1, 2));
    vt::test::pressShown(Form1->SpeedButton48);
    Form1->DateTimePicker5->setDate(day);
    Form1->DateTimePicker6->setDate(day);
    vt::test::pressShown(Form1->SpeedButton48);
    EXPECT_EQ(Form1->Label46->text(), "-");
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    work.execNative("commit");
    ASSERT_TRUE(vt::test::waitUntil([] { return Form1->Label46->text() != "-"; }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Form1->Label46->text(), "4");
    EXPECT_EQ(Form1->Label47->text(), "175");
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
}

TEST_F(Statistics, RankingBuyersAndSources)
{
    run(1, day, day);
    EXPECT_EQ(gridRows(Form1->DBGridEh4), QStringList({"帽子|5|75", "鞋|2|80", "伞|1|20"}));
    pressTitle(Form1->DBGridEh4, 2);
    EXPECT_EQ(gridRows(Form1->DBGridEh4), QStringList({"鞋|2|80", "帽子|5|75", "伞|1|20"}));
    EXPECT_EQ(Form1->RankingChart->bars().first().first, "鞋");
    pressTitle(Form1->DBGridEh4, 0); // 品名 runs nothing
    EXPECT_EQ(gridRows(Form1->DBGridEh4).size(), 3);

    // Buyers by phone: O3 without a phone is left out; 交易笔数 counts orders.
    run(2, day, day);
    QStringList buyers = gridRows(Form1->DBGridEh5);
    buyers.sort(); // one buyer each: their order is a tie
    EXPECT_EQ(buyers, QStringList({"北京|1|1|10", "浙江省|1|2|145"}));
    EXPECT_EQ(gridRows(Form1->DBGridEh4).size(), 0); // the other grid is empty
    // By nick after a title click: O3 counts there.
    pressTitle(Form1->DBGridEh5, 3);
    EXPECT_EQ(gridRows(Form1->DBGridEh5), QStringList({"浙江省|1|2|145", "北京|2|2|30"}));

    run(3, day, day);
    EXPECT_EQ(Form1->Label53->text(), "2"); // 138 (O1) and 150 (W1); null trade_from is PC
    EXPECT_EQ(Form1->Label54->text(), "2");
    EXPECT_EQ(Form1->Label55->text(), "110");
    EXPECT_EQ(Form1->Label56->text(), "1"); // "WAP" contains wap
    EXPECT_EQ(Form1->Label57->text(), "1");
    EXPECT_EQ(Form1->Label58->text(), "45");
    run(3, QDate(2023, 1, 1), QDate(2023, 1, 1));
    EXPECT_EQ(Form1->Label53->text(), "0");
    EXPECT_EQ(Form1->Label55->text(), "");
}

TEST_F(Statistics, RangeShortcutsCountTheirEndDay)
{
    vt::test::pressShown(Form1->SpeedButton50);
    EXPECT_EQ(Form1->DateTimePicker6->date(), vt::text::Clock::today());
    EXPECT_EQ(Form1->DateTimePicker5->date(), vt::text::Clock::today().addDays(-6));
    vt::test::pressShown(Form1->SpeedButton52);
    EXPECT_EQ(Form1->DateTimePicker5->date(), vt::text::Clock::today().addDays(-29));
    vt::test::pressShown(Form1->SpeedButton47);
    EXPECT_EQ(Form1->DateTimePicker5->date(), vt::text::Clock::today());
}

} // namespace

namespace {

// The statistics page at 1024x768 on its ranking; VT_WRITE_DOCS writes docs/statistics-page.png.
TEST_F(Statistics, PagePicture)
{
    const char* items[] = {"纯棉T恤", "牛仔裤", "帆布鞋", "棒球帽", "双肩包"};
    for (int i = 0; i < 15; ++i)
        insertShou(hist, {{"tid", QString("P%1").arg(i)}, {"pay_time", "2024-03-10 10:00:00"}, {"电话", QString("13%1").arg(i)},
                          {"品名", QString::fromUtf8(items[i % 5])}, {"数量", 1 + i % 4}, {"付款总额", 20.0 + i * 3}});
    Form1->resize(1024, 768);
    Form1->PageControl1->setCurrentIndex(3);
    Form1->show();
    run(1, day, day);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form1->RankingChart->bars().isEmpty());
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(Form1->grab().save(vt::test::sourceDir() + "/docs/statistics-page.png"));
    }
}

} // namespace
