// The history and statistics pages open without a query and show the range's figures on 查询;
// Enter in either of the history's search boxes queries; the statistics grids' sort marker
// shows the order their rows really have.
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "transfer/StatisticsView.h"
#include "platform/text/Clock.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A moment `minutesAgo` minutes back; within today when that is less than a day, so that orders
// of "today" stay today shortly after midnight (then seconds after it, in the same order).
QDateTime ago(int minutesAgo, const QDateTime& now = vt::text::Clock::now())
{
    const QDateTime t = now.addSecs(-60 * minutesAgo);
    if (minutesAgo >= 24 * 60 || t.date() == now.date())
        return t;
    return QDateTime(now.date(), QTime(0, 0)).addSecs(24 * 60 - minutesAgo);
}

QString now(int minutesAgo = 0, const QDateTime& at = vt::text::Clock::now())
{
    return vt::text::dateTimeText(ago(minutesAgo, at));
}

class OpeningPages : public vt::test::StartedProgram {
protected:
    // Orders printed in the last run (outb 1, archived by the start-up) and paid today.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        const struct { const char* tid; const char* name; const char* item; int count; double amount; } orders[] = {
            {"A1", "王五", "帽子", 1, 30}, {"A2", "赵六", "围巾", 4, 20}, {"A3", "钱七", "手套", 2, 90},
        };
        int minutes = 30;
        const QDateTime at = vt::text::Clock::now();
        for (const auto& o : orders) {
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,电话,省,品名,数量,付款总额,pay_time,printime,statu) "
                   "values (:t,:t,1,1,0,1,:n,:p,'浙江省',:i,:c,:a,:pay,:pr,'等待发货')",
                   {{":t", QString::fromUtf8(o.tid)}, {":n", QString::fromUtf8(o.name)}, {":p", QString::fromUtf8(o.tid) + "-tel"},
                    {":i", QString::fromUtf8(o.item)}, {":c", o.count}, {":a", o.amount}, {":pay", now(minutes, at)},
                    {":pr", vt::db::toOleDate(ago(minutes, at))}});
            minutes -= 10;
        }
    }

    static QStringList column(QTableView* grid, int c)
    {
        QStringList out;
        if (QAbstractItemModel* m = grid->model())
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->index(r, c).data().toString();
        return out;
    }

    // 查询 on the statistics page, and its figures.
    static void queryStatistics()
    {
        press(Form1->SpeedButton48);
        ASSERT_TRUE(vt::test::waitUntil([] { return !Form1->StatisticsWorker; }));
    }

    // The history query runs on its worker; the list fills when it is done.
    static void waitForHistory()
    {
        QElapsedTimer t;
        t.start();
        while (Form1->HistoryWorker && t.elapsed() < 180000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }

    static void clickTitle(QTableView* grid, int column)
    {
        QHeaderView* h = grid->horizontalHeader();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        press(h->viewport(), at);
        ASSERT_TRUE(vt::test::waitUntil([] { return !Form1->StatisticsWorker; }));
    }
};

TEST_F(OpeningPages, PrintRecordsShowTheRangeOnQuery)
{
    showAt1024x768();
    press(Form1->SpeedButton3); // 打印记录 opens without a query
    waitForHistory();
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(column(Form1->DBGridEh3, 2).isEmpty());
    press(Form1->SpeedButton31); // 查询
    waitForHistory();
    QStringList names = column(Form1->DBGridEh3, 2);
    names.sort();
    EXPECT_EQ(names, QStringList({"王五", "赵六", "钱七"})) << script.texts().join('|').toStdString();
}

// Enter in the 综合查询 box searches with its text; Enter in the value box queries the chosen
// field (收件人) for that value. Each press lists rows the one before did not.
TEST_F(OpeningPages, EnterInEitherSearchBoxQueriesTheHistory)
{
    showAt1024x768();
    press(Form1->SpeedButton3); // 打印记录
    waitForHistory();
    ASSERT_EQ(Form1->PageControl1->currentIndex(), 1);
    ASSERT_TRUE(column(Form1->DBGridEh3, 2).isEmpty());
    vt::test::pickFromList(Form1->ComboBox17, QStringLiteral("收件人"));
    ASSERT_EQ(Form1->ComboBox17->currentText(), QStringLiteral("收件人"));

    struct Case {
        const char* what;
        QWidget* box;
        const char* text;
        QStringList names;
    };
    const Case cases[] = {
        {"综合查询", Form1->Edit23, "赵六", {"赵六"}},
        {"value box", Form1->ComboBox18, "钱七", {"钱七"}},
        {"综合查询 again", Form1->Edit23, "A1-tel", {"王五"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vt::test::enter(c.box, QString::fromUtf8(c.text));
        vt::test::key(c.box, Qt::Key_Return);
        waitForHistory();
        EXPECT_EQ(column(Form1->DBGridEh3, 2), c.names) << script.texts().join('|').toStdString();
    }
}

TEST_F(OpeningPages, StatisticsShowTheRangeOnQuery)
{
    showAt1024x768();
    press(Form1->SpeedButton44); // 数据统计
    EXPECT_EQ(Form1->PageControl2->currentIndex(), 0);
    queryStatistics(); // 查询
    EXPECT_EQ(Form1->Label46->text(), "3") << script.texts().join('|').toStdString();
    EXPECT_EQ(Form1->Label47->text(), "140");

    press(Form1->SpeedButton49); // 销售排名
    queryStatistics();
    EXPECT_EQ(column(Form1->DBGridEh4, 0), QStringList({"围巾", "手套", "帽子"}));
    press(Form1->SpeedButton53); // 买家分布
    queryStatistics();
    EXPECT_EQ(column(Form1->DBGridEh5, 0), QStringList({"浙江省"}));
    // A range shortcut sets the range; 查询 counts it.
    press(Form1->SpeedButton46);
    Form1->ADOConnection1.exec("update shou set pay_time=:p where tid='A1'", {{":p", now(60 * 24 * 3)}});
    press(Form1->SpeedButton47); // 今日
    queryStatistics();
    EXPECT_EQ(Form1->Label46->text(), "2");
    press(Form1->SpeedButton50); // 最近7天
    queryStatistics();
    EXPECT_EQ(Form1->Label46->text(), "3");
}

TEST_F(OpeningPages, SortMarkerFollowsTheRowsOrder)
{
    showAt1024x768();
    press(Form1->SpeedButton44);
    press(Form1->SpeedButton49); // 销售排名, largest 销量 first
    queryStatistics();
    QTableView* grid = Form1->DBGridEh4;
    auto* titles = qobject_cast<vt::transfer::StatsHeader*>(grid->horizontalHeader());
    ASSERT_NE(titles, nullptr);
    const auto marks = [&] {
        QList<int> m;
        for (int c = 0; c < 3; ++c)
            m << int(titles->indicatorOf(c));
        return m;
    };
    const int none = QStyleOptionHeader::None, down = QStyleOptionHeader::SortDown;
    EXPECT_EQ(column(grid, 1), QStringList({"4", "2", "1"}));
    EXPECT_EQ(marks(), QList<int>({none, down, none}));

    // 品名 has no order of its own: a click there leaves rows and marker as they are.
    clickTitle(grid, 0);
    EXPECT_EQ(column(grid, 1), QStringList({"4", "2", "1"}));
    EXPECT_EQ(marks(), QList<int>({none, down, none}));

    // 销售金额: the rows run by amount, largest first, and the marker moves with them.
    clickTitle(grid, 2);
    EXPECT_EQ(column(grid, 2), QStringList({"90", "30", "20"}));
    EXPECT_EQ(marks(), QList<int>({none, none, down}));
    // A second click keeps the same order, so the marker stays ▼.
    clickTitle(grid, 2);
    EXPECT_EQ(column(grid, 2), QStringList({"90", "30", "20"}));
    EXPECT_EQ(marks(), QList<int>({none, none, down}));
}

} // namespace
