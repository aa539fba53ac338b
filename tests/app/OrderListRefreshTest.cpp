// The order list over 100,000 orders in the program as it starts: the refresh after an import
// keeps the window turning and shows the rows, their order, ticks and count, and the current row,
// that the list's statement gives; another list asked for during the refresh is the one shown;
// a quit asked for during the refresh is asked at once and ends the program cleanly.
#include "app/TForm1.h"
#include "tests/support/ListSettle.h"
#include "orderlist/TForm14.h"
#include "download/TMyThreadb.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/ui/Session.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/StallProbe.h"
#include "tests/support/WaitUntil.h"
#include "transfer/TForm18.h"
#include "transfer/TMyThread.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QPushButton>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QCloseEvent>

using vt::test::StallProbe;
using vt::test::waitUntil;

namespace {

constexpr int kOrders = 100000;

class LargeOrderList : public vt::test::ShownProgram {
protected:
    // 100,000 waiting orders paid one second apart over the last two days; every 997th is
    // ticked, every 5000th has its delivery note printed.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        c.execNative(
            "with recursive n(i) as (select 1 union all select i+1 from n where i<:count) "
            "insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,电话,地址,省,品名,内件信息,数量,pay_time,statu,货单打印) "
            "select 'T'||i,'T'||i,1,1,case when i%997=0 then 1 else 0 end,0,'买家'||i,printf('138%08d',i),"
            "'浙江省杭州市西湖区文三路'||i||'号','浙江省','T恤','T恤*1',1,"
            "strftime('%Y-%m-%d %H:%M:%S',:base,'+'||i||' seconds'),'等待发货',case when i%5000=0 then 1 else 0 end from n",
            {{":count", kOrders}, {":base", vt::text::dateTimeText(vt::text::Clock::now().addDays(-2))}});
        pf.writeFile("one.csv", QStringLiteral("收件人,电话,地址,品名\r\n新买家,13900000001,浙江省杭州市西湖区文三路9号,袜子,白,1,\r\n").toUtf8());
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        press(Form1->SpeedButton1); // 订单处理
        ASSERT_EQ(Form1->GridRowCount(), kOrders);
        script.clear();
    }

    void TearDown() override
    {
        if (Form18)
            waitUntil([] { return !Form18->ImportRunning(); });
        delete Form18;
        StartedProgram::TearDown();
    }

    // 订单导入 of a one-order file of the fixed layout, pressed as the seller does.
    void importOneOrder()
    {
        press(Form1->SpeedButton57); // 订单导入
        ASSERT_TRUE(Form18 && Form18->isVisible());
        press(Form18->RadioButton2); // 普通订单
        script.fileName(pf.file("one.csv"));
        press(Form18->SpeedButton2);
        press(Form18->SpeedButton6); // 导入
    }

    // The import, its merge worker and the refresh it ends with have all ended.
    static bool importDone()
    {
        return waitUntil([] {
            return !Form18->ImportRunning() && (!Form1->MergeWorker || Form1->MergeWorker->isFinished())
                && !Form1->OrderListLoading();
        });
    }

    // The refresh the import's merge worker asked for is reading the list (the worker itself may
    // have ended: it does not wait for the rows).
    static bool refreshUnderWay()
    {
        return Form1->MergeWorker && Form1->OrderListLoading();
    }

    // Each row of the grid as the seller sees it: order number and tick.
    static QStringList gridRows()
    {
        QStringList out;
        for (int r = 1; r <= Form1->GridRowCount(); ++r)
            out << Form1->GridValue(r, "tid").toString() + u':' + Form1->GridValue(r, "gid").toString();
        return out;
    }

    // The order the list's cursor stands on; empty when none is current.
    static QString currentTid()
    {
        const int rec = Form1->GridRecNo();
        return rec < 1 ? QString() : Form1->GridValue(rec, "tid").toString();
    }

    // The rows the list's statement gives, read on a connection of the test's own.
    QStringList statementRows()
    {
        vt::db::Connection c;
        EXPECT_TRUE(c.open(pf.file("order.dba")));
        vt::db::Dataset d(&c);
        d.setSql(Form1->orders().rows().sql());
        for (const auto& p : Form1->orders().condition().params())
            d.setParam(p.first, p.second);
        d.open();
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << d.asString("tid") + u':' + d.asString("gid");
        return out;
    }
};

TEST_F(LargeOrderList, TheRefreshAfterAnImportKeepsTheWindowTurningAndShowsTheListedRows)
{
    const QString current = currentTid();
    ASSERT_FALSE(current.isEmpty());
    qint64 worst = 0;
    {
        StallProbe probe;
        ASSERT_NO_FATAL_FAILURE(importOneOrder());
        ASSERT_TRUE(importDone());
        worst = probe.worst();
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_TRUE(Form18->ImportWorker && Form18->ImportWorker->Succeeded);
    EXPECT_LT(worst, StallProbe::kLimitMs);
    std::printf("longest stall of the import's refresh at %d orders: %lld ms\n", kOrders + 1, worst);

    // A file of new orders turns the list oldest first: the 100,000 in order, the new one last.
    const QStringList rows = gridRows();
    ASSERT_EQ(rows.size(), kOrders + 1);
    EXPECT_EQ(rows.first(), "T1:0");
    EXPECT_TRUE(rows[996].startsWith("T997:"));
    EXPECT_EQ(rows[kOrders - 1], "T100000:0");
    EXPECT_EQ(rows, statementRows());
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(rows.filter(QRegularExpression(":1$")).size(), c.scalar("select count(*) from shou where gid=1").toInt());
    EXPECT_EQ(Form1->GridValue(kOrders + 1, QStringLiteral("姓名")).toString(), QStringLiteral("新买家"));
    EXPECT_EQ(Form1->orders().rows().recordCount(), kOrders + 1);
    // The current order stays current wherever it now stands; the record-number column fits six
    // digits.
    EXPECT_EQ(currentTid(), current);
    EXPECT_EQ(Form1->DBGridEh1->verticalHeader()->width(), vt::ui::scaled(6 * 5 + 16));
    EXPECT_FALSE(Form14->isVisible());
}

// 已打印 pressed while the import's refresh reads the list: the printed notes' list is the one
// shown, not the refresh's rows arriving after it.
TEST_F(LargeOrderList, AListAskedForDuringTheRefreshIsTheOneShown)
{
    bool pressed = false;
    QTimer during;
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (pressed || !refreshUnderWay())
            return;
        pressed = true;
        pressTab(Form1->TabControl5, QStringLiteral("已打印"));
    });
    during.start();
    ASSERT_NO_FATAL_FAILURE(importOneOrder());
    ASSERT_TRUE(importDone());
    during.stop();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(Form1->TabControl5->tabText(Form1->TabControl5->currentIndex()), QStringLiteral("已打印"));
    QStringList printed;
    for (int i = 5000; i <= kOrders; i += 5000)
        printed << QStringLiteral("T%1:0").arg(i);
    EXPECT_EQ(gridRows(), printed);
    EXPECT_EQ(Form1->orders().rows().recordCount(), printed.size());
    // The order current before (the newest, T100000, printed) is current in the printed list.
    EXPECT_EQ(currentTid(), QStringLiteral("T%1").arg(kOrders));
}

// 选择/取消 over 100,000 orders ticks and unticks every listed order without reading the list
// again, and a refresh after a command reads it off the window's thread; the current order stays.
// The longest stall of each is printed.
TEST_F(LargeOrderList, TickAllAndARefreshKeepTheWindowTurning)
{
    const QString current = currentTid();
    ASSERT_FALSE(current.isEmpty());
    const auto pressTickAll = [] {
        press(Form1->CheckBox1, QPoint(6, Form1->CheckBox1->height() / 2)); // 选择/取消
    };
    for (const int tick : {1, 0}) {
        qint64 worst = 0;
        QElapsedTimer took;
        took.start();
        {
            StallProbe probe;
            pressTickAll();
            QTest::qWait(20); // the probe's last ticks close the last stretch it watches
            worst = probe.worst();
        }
        std::printf("选择/取消 (%d) at %d orders: %lld ms in all, longest stall %lld ms\n", tick, kOrders,
                    took.elapsed(), worst);
        const QStringList rows = gridRows();
        ASSERT_EQ(rows.size(), kOrders);
        EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral(":%1$").arg(tick))).size(), kOrders) << tick;
        EXPECT_EQ(rows, statementRows()) << tick;
        EXPECT_EQ(currentTid(), current);
    }
    vt::db::Connection other;
    ASSERT_TRUE(other.open(pf.file("order.dba")));
    other.exec("update shou set gid=1 where tid in ('T5','T50000')");
    qint64 worst = 0;
    {
        StallProbe probe;
        Form1->OpenGridTable();
        vt::test::settleOrderList();
        QTest::qWait(20);
        worst = probe.worst();
    }
    std::printf("the refresh after a command at %d orders: longest stall %lld ms\n", kOrders, worst);
    EXPECT_EQ(gridRows(), statementRows());
    EXPECT_EQ(currentTid(), current);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
}

// The window's close asked for while the refresh reads the list: the question comes at once (the
// window takes input while the list is read), and the program then ends every worker, the read
// among them, and ends; the import's orders are all in the file.
TEST_F(LargeOrderList, AQuitDuringTheRefreshIsAskedAtOnceAndEndsCleanly)
{
    bool asked = false;
    bool askedDuringTheRead = false;
    QTimer during;
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (asked || !refreshUnderWay())
            return;
        asked = true;
        // The question is shown while the rows are still being read; 是 ends the program.
        script.holdQuestion([&] {
            askedDuringTheRead = Form1->OrderListLoading();
            return int(vt::ui::Yes);
        });
        // The close as the window system hands it to the window (the title bar's button).
        QCoreApplication::postEvent(Form1->windowHandle(), new QCloseEvent);
    });
    during.start();
    ASSERT_NO_FATAL_FAILURE(importOneOrder());
    ASSERT_TRUE(waitUntil([&] { return asked && vt::ui::terminated(); })) << script.texts().join('|').toStdString();
    during.stop();
    EXPECT_TRUE(script.texts().contains(QStringLiteral("确定要退出程序吗？"))) << script.texts().join('|').toStdString();
    EXPECT_TRUE(askedDuringTheRead);
    EXPECT_FALSE(Form1->MergeWorker && Form1->MergeWorker->isRunning());
    EXPECT_FALSE(Form1->OrderListLoading());
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(c.scalar("select count(*) from shou").toInt(), kOrders + 1);
}

} // namespace
