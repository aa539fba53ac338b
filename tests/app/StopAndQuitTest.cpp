// Waits and workers of the program as it starts: the goods list's wait against a relay that never
// answers (the window keeps turning, 停止 or Esc ends it, the windows behind stay held, the page
// works afterwards), an error a handler lets through (told, its transaction rolled back, the
// busy and wait windows closed, the program usable), and quitting while
// an import, a backup and a goods request run (every one has ended before the program goes on
// to end, no worker thread touched a window, the database is sound), and an update that ends the
// program while an import runs (the import has ended with the event loop).
#include "platform/ui/PeerWaitWindow.h"
#include "orderlist/TForm3.h"
#include "orderlist/PeerCall.h"
#include "orderlist/SettingsPage.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/MakerHost.h"
#include "NavFixture.h"
#include "TestMakerKey.h"
#include "orderlist/Relay.h"
#include "download/TMyThreadb.h"
#include "transfer/TForm24.h"
#include "transfer/FileWork.h"
#include "transfer/TForm18.h"
#include "transfer/TMyThread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

using vt::test::waitUntil;

namespace {

const QString kOnSale = QStringLiteral(
    R"({"items_onsale_get_response":{"items":{"item":[{"num_iid":1001,"title":"纯棉短袖T恤"},{"num_iid":1002,"title":"帆布包"}]}}})");

// The wait window of a peer wait while one exists.
vt::ui::PeerWaitWindow* waitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<vt::ui::PeerWaitWindow*>(w))
            return p;
    return nullptr;
}

class ShopWithRelay : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder", "area", "login"})
            ini.writeString(s, "host", relay->host());
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set 用户名='小店',ver=1,sess='TOKEN-A'");
    }

    void TearDown() override
    {
        StartedProgram::TearDown();
        relay.reset();
        vt::orderlist::relayHttp().reset();
    }

    QStringList goodsGrid() const
    {
        QStringList out;
        for (int r = 0; r < Form1->DBGridEh2->rowCount(); ++r)
            out << Form1->DBGridEh2->item(r, 0)->text();
        return out;
    }

    std::unique_ptr<vt::test::FakeRelay> relay;
};

// How the seller ends the wait: a click on 停止, or Esc on the keyboard.
enum class StopBy { Click, Escape };

class GoodsListWait : public ShopWithRelay, public ::testing::WithParamInterface<StopBy> {};

TEST_P(GoodsListWait, KeepsTheWindowTurningHoldsTheWindowsBehindAndStopEndsIt)
{
    script.clear();
    vt::test::press(Form1->SpeedButton2); // 基础设置
    ASSERT_EQ(Form1->PageControl1->currentWidget(), Form1->TabSheet3);
    relay->hang("itemon.jsp");
    relay->always("itemon.jsp", kOnSale);

    // A 5 ms beat: while the relay is waited for, no gap between two beats reaches a second. A
    // window that waited for the hanging relay would stop beating until it is stopped; a second
    // leaves room for a busy machine's scheduling. Presses on the main window behind, before the
    // wait window shows and while it shows, are held back: 订单处理 leaves the page as it is.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 longest = 0;
    bool sawWindow = false;
    bool hadKeyboard = false;
    bool pressedBehindHidden = false;
    bool pressedBehindShown = false;
    qint64 stoppedAt = -1;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        vt::ui::PeerWaitWindow* w = waitWindow();
        if (w && !w->isVisible() && !pressedBehindHidden && now > 50) {
            pressedBehindHidden = true;
            vt::test::press(Form1->SpeedButton1); // 订单处理
        }
        if (w && w->isVisible() && !pressedBehindShown && now > 600) {
            pressedBehindShown = true;
            vt::test::press(Form1->SpeedButton1);
        }
        if (w && w->isVisible() && stoppedAt < 0 && now > 800) {
            sawWindow = true;
            hadKeyboard = QGuiApplication::focusWindow() == w->windowHandle();
            stoppedAt = now;
            if (GetParam() == StopBy::Click)
                vt::test::press(w->stop); // 停止
            else
                vt::test::type(Qt::Key_Escape);
        }
    });
    beat.start();
    vt::test::press(Form1->SpeedButton16); // 刷新
    ASSERT_NE(Form1->GoodsListCall, nullptr);
    EXPECT_TRUE(Form1->GoodsListCall->running());
    // A second press while the relay is asked sends nothing.
    vt::test::press(Form1->SpeedButton16);
    const bool ended = waitUntil([&] { return stoppedAt >= 0 && !Form1->GoodsListCall->running(); });
    const qint64 stopTook = clock.elapsed() - stoppedAt;
    waitUntil([&] { return clock.elapsed() > stoppedAt + 300; }, 1000);
    beat.stop();

    ASSERT_TRUE(ended) << script.texts().join('|').toStdString() << " " << relay->endpoints().join(' ').toStdString()
                       << " " << Form1->Label61->text().toStdString();
    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(hadKeyboard);
    EXPECT_TRUE(pressedBehindHidden && pressedBehindShown);
    EXPECT_EQ(Form1->PageControl1->currentWidget(), Form1->TabSheet3);
    EXPECT_LT(longest, 1000);
    EXPECT_LT(stopTook, 200); // stopping never waits for the relay
    EXPECT_EQ(relay->bodies("itemon.jsp").size(), 1);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("已停止获取商品列表，列表未作改动。")});
    EXPECT_EQ(waitWindow(), nullptr);
    EXPECT_TRUE(goodsGrid().isEmpty());

    // The page is usable at once: the seller's next press of 刷新 reaches the button (no input
    // is held back any more), fetches and shows the list.
    script.clear();
    vt::test::press(Form1->SpeedButton16);
    ASSERT_TRUE(waitUntil([] { return !Form1->GoodsListCall->running(); }));
    EXPECT_EQ(relay->bodies("itemon.jsp").size(), 2);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(goodsGrid(), (QStringList{QStringLiteral("纯棉短袖T恤"), QStringLiteral("帆布包")}));
    EXPECT_EQ(waitWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(StopBy, GoodsListWait, ::testing::Values(StopBy::Click, StopBy::Escape),
                         [](const ::testing::TestParamInfo<StopBy>& i) {
                             return std::string(i.param == StopBy::Click ? "Click" : "Escape");
                         });

// ---- an error a handler lets through ----

// How the failing handler is reached: a press on a button, a timer's tick while a wait runs, or
// a step a worker thread hands to the window's thread.
enum class FailIn { ButtonPress, TimerTick, WorkerStep };

class HandlerFails : public ShopWithRelay, public ::testing::WithParamInterface<FailIn> {
protected:
    // A handler that fails half-way: it shows the busy window, begins a transaction, writes,
    // and then reads a table that is not there.
    static void failHalfWay()
    {
        Form3->ShowBusy(QStringLiteral("正在处理，请稍等..."));
        Form1->ADOConnection2.begin();
        Form1->ADOConnection2.execNative("insert into marks values ('半途')");
        Form1->ADOConnection2.scalar(QStringLiteral("select count(*) from gone"));
        Form1->ADOConnection2.commit();
        Form3->hide();
    }
};

TEST_P(HandlerFails, TheSellerIsToldTheWorkIsEndedAndTheProgramGoesOn)
{
    vt::test::press(Form1->SpeedButton2); // 基础设置
    ASSERT_EQ(Form1->PageControl1->currentWidget(), Form1->TabSheet3);
    vt::db::Connection other;
    ASSERT_TRUE(other.open(pf.file("order.dba")));
    other.execNative("create table marks (x text)"); // the program's own start refuses a file with it
    script.clear();

    QString expected;
    QTimer tick(Form1);
    if (GetParam() == FailIn::ButtonPress) {
        QObject::connect(Form1->SpeedButton18, &QAbstractButton::clicked, Form1, [] { failHalfWay(); });
        vt::test::press(Form1->SpeedButton18); // 保存
        expected = QStringLiteral("数据库操作失败：「%1」窗口中的「%2」没有完成。")
                       .arg(Form1->windowTitle(), Form1->SpeedButton18->text());
    } else if (GetParam() == FailIn::WorkerStep) {
        std::thread([] { vt::ui::postToGuiThread([] { failHalfWay(); }); }).join();
        expected = QStringLiteral("数据库操作失败：程序的后台处理没有完成。");
    } else {
        // The goods list waits for a relay that does not answer when the tick fails.
        relay->hang("itemon.jsp");
        vt::test::press(Form1->SpeedButton16); // 刷新
        ASSERT_TRUE(waitUntil([] { return waitWindow() && waitWindow()->isVisible(); }, 3000));
        tick.setSingleShot(true);
        QObject::connect(&tick, &QTimer::timeout, Form1, [] { failHalfWay(); });
        tick.start(0);
        expected = QStringLiteral("数据库操作失败：「%1」窗口中的定时处理没有完成。").arg(Form1->windowTitle());
    }
    ASSERT_TRUE(waitUntil([&] { return !script.shown().isEmpty() && script.shown().last().kind == vt::ui::Shown::Error; },
                          3000))
        << script.texts().join('|').toStdString();

    // The message names what failed, says the writes were undone, and gives the database's text.
    const QString told = script.shown().last().text;
    EXPECT_TRUE(told.startsWith(expected)) << told.toStdString() << "\n" << expected.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("进行中的数据库修改已全部撤销。"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("no such table: gone"))) << told.toStdString();
    // No busy or wait window is left, and no request waits any more.
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_TRUE(!waitWindow() || !waitWindow()->isVisible());
    EXPECT_FALSE(Form1->GoodsListCall && Form1->GoodsListCall->running());
    // The transaction is ended: nothing of it is stored and another connection can write.
    EXPECT_FALSE(Form1->ADOConnection2.inTransaction());
    EXPECT_EQ(other.scalar("select count(*) from marks").toInt(), 0);
    other.execNative("insert into marks values ('另一台')");

    // The program is usable: the seller's next 刷新 fetches and shows the goods list.
    relay->always("itemon.jsp", kOnSale);
    script.clear();
    vt::test::press(Form1->SpeedButton16);
    ASSERT_TRUE(waitUntil([&] { return goodsGrid().size() == 2; }, 8000)) << script.texts().join('|').toStdString();
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(waitWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(FailIn, HandlerFails,
                         ::testing::Values(FailIn::ButtonPress, FailIn::TimerTick, FailIn::WorkerStep),
                         [](const ::testing::TestParamInfo<FailIn>& i) {
                             return std::string(i.param == FailIn::ButtonPress ? "ButtonPress"
                                                : i.param == FailIn::TimerTick ? "TimerTick"
                                                                               : "WorkerStep");
                         });

// ---- quitting while workers run ----

struct ThreadMessages {
    QMutex lock;
    QStringList fromWorkers;
    QThread* gui = nullptr;
};

ThreadMessages& threadMessages()
{
    static ThreadMessages m;
    return m;
}

// Qt warns when a widget or timer is touched from a thread that does not own it.
void recordThreadMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    ThreadMessages& m = threadMessages();
    QMutexLocker l(&m.lock);
    if (QThread::currentThread() != m.gui || text.contains(QLatin1String("thread"), Qt::CaseInsensitive))
        m.fromWorkers << text;
}

// An order report of `count` orders and its item report, big enough to take a while.
void writeReports(vt::test::TempProgramFolder& pf, int count)
{
    QStringList head;
    head << "\"订单编号\"" << "\"买家会员名\"";
    for (int p = 3; p <= 40; ++p)
        head << QStringLiteral("\"c%1\"").arg(p);
    QString orders = head.join(u',') + u'\n';
    QString items = QStringLiteral("\"订单编号\",\"标题\",\"价格\",\"购买数量\",\"外部系统编号\",\"商品属性\",\"套餐信息\",\"备注\",\"订单状态\"\n");
    for (int i = 0; i < count; ++i) {
        const QString tid = QString::number(2015090100000000LL + i);
        QStringList row;
        row << QStringLiteral("=\"%1\"").arg(tid) << QStringLiteral("\"nick%1\"").arg(i);
        for (int p = 3; p <= 40; ++p) {
            QString v;
            switch (p) {
            case 11: v = QStringLiteral("买家已付款，等待卖家发货"); break;
            case 13: v = QStringLiteral("张三%1").arg(i); break;
            case 14: v = QStringLiteral("浙江省 杭州市 西湖区 文三路%1号(310000)").arg(i); break;
            case 17: v = QStringLiteral("'13800000000"); break;
            case 18: v = QStringLiteral("2020-01-05 10:00:00"); break;
            case 19: v = QString(); break;
            case 20: v = QStringLiteral("短袖"); break;
            case 21: v = QStringLiteral("1"); break;
            case 25: v = QStringLiteral("3"); break;
            default: v = QStringLiteral("null");
            }
            row << u'"' + v + u'"';
        }
        orders += row.join(u',') + u'\n';
        items += QStringLiteral("=\"%1\",\"短袖\",\"5\",\"1\",\"A\",\"null\",\"null\",\"\",\"x\"\n").arg(tid);
    }
    pf.writeFile("orders.csv", vt::text::toGbk(orders));
    pf.writeFile("items.csv", vt::text::toGbk(items));
}

TEST_F(ShopWithRelay, QuittingStopsTheImportTheBackupAndThePeerRequestsFirst)
{
    constexpr int kOrders = 30000;
    writeReports(pf, kOrders);
    // Every request to the relay hangs: the goods list waits until it is stopped.
    relay->server().setNeverAnswer(true);

    // An import of a big report pair...
    press(Form1->SpeedButton57); // 订单导入
    ASSERT_TRUE(Form18 && Form18->isVisible());
    vt::test::enter(Form18->Edit1, pf.file("orders.csv"));
    vt::test::enter(Form18->Edit2, pf.file("items.csv"));
    press(Form18->SpeedButton6); // 导入
    ASSERT_TRUE(Form18->ImportWorker);

    // ... a backup of the program folder ...
    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton43); // 数据备份
    ASSERT_TRUE(Form24 && Form24->isVisible());
    vt::test::enter(Form24->Edit1, pf.file("ordk.de"));
    threadMessages().gui = QThread::currentThread();
    threadMessages().fromWorkers.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordThreadMessage);
    press(Form24->SpeedButton6); // 确定
    ASSERT_TRUE(Form24->Busy());

    // ... and a goods list request under way, its wait window not shown yet: while it shows,
    // the seller's input to the other windows is held back.
    press(Form1->SpeedButton2); // 基础设置
    press(Form1->SpeedButton16); // 刷新
    ASSERT_TRUE(Form1->GoodsListCall && Form1->GoodsListCall->running());
    ASSERT_TRUE(Form18->ImportWorker->isRunning()) << "the import ended before the quit";

    // The user closes the main window and confirms.
    script.answer(vt::ui::Yes);
    QElapsedTimer quit;
    quit.start();
    const bool closed = Form1->windowHandle()->close(); // its title bar's close button
    const qint64 quitTook = quit.elapsed();
    // Before anything else runs: the program has decided to end, and nothing it started runs.
    const bool ending = vt::ui::terminated();
    const bool importRuns = Form18->ImportWorker && Form18->ImportWorker->isRunning();
    const bool readingRuns = Form18->FileReading->running();
    const bool backupRuns = Form24 && Form24->Busy();
    const bool goodsRuns = Form1->GoodsListCall->running();
    const bool mergeRuns = Form1->MergeWorker && Form1->MergeWorker->isRunning();
    const bool waitShows = waitWindow() && waitWindow()->isVisible();
    QApplication::processEvents();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(script.texts().contains(QStringLiteral("确定要退出程序吗？"))) << script.texts().join('|').toStdString();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ending);
    EXPECT_FALSE(importRuns);
    EXPECT_FALSE(readingRuns);
    EXPECT_FALSE(backupRuns);
    EXPECT_FALSE(goodsRuns);
    EXPECT_FALSE(mergeRuns);
    EXPECT_FALSE(waitShows);
    EXPECT_LT(quitTook, 15000);
    {
        QMutexLocker l(&threadMessages().lock);
        EXPECT_TRUE(threadMessages().fromWorkers.isEmpty()) << threadMessages().fromWorkers.join('\n').toStdString();
    }

    // The database is sound: it checks whole, and the stopped import left all of its orders
    // or none (it stores them in one transaction).
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    const int stored = c.scalar("select count(distinct tid) from shou").toInt();
    EXPECT_TRUE(stored == 0 || stored == kOrders) << stored;
    // The backup that was under way was ended with its archiver: no archive, or a whole one
    // when it had finished before the quit, and no scratch folder.
    QVector<vt::os::ArchiveMember> members;
    EXPECT_TRUE(!QFileInfo::exists(pf.file("ordk.de")) || vt::os::listArchive(pf.file("ordk.de"), &members, nullptr));
    EXPECT_TRUE(QDir(pf.path()).entryList({".backup-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// 软件升级 with a newer signed package ends the program by itself: the updater is started and
// the event loop ends without the question of 退出. An import that runs then has ended before
// the program's event loop has, and the database holds all of it or none.
TEST_F(ShopWithRelay, AnUpdateThatEndsTheProgramStopsTheImportFirst)
{
    constexpr int kOrders = 60000;
    writeReports(pf, kOrders);
    vt::test::FakeHttpServer maker;
    ASSERT_NO_FATAL_FAILURE(vt::test::readNewestVersion(pf, maker, "101"));
    const QByteArray package = navtest::makeArchive(
        {{"update", "#!/bin/sh\necho \"$1\" > \"$VANTREL_HOME/updater-ran\"\n"}, {"libprint.so", "new library"}},
        ".zip");
    maker.queue("/akfiles/app.zip", vt::test::HttpReply::bytes(package, "application/zip"));
    maker.queue("/akfiles/app.zip.sig", vt::test::HttpReply::bytes(vt::test::testSignature(package), "text/plain"));

    vt::test::press(Form1->SpeedButton57); // 订单导入
    ASSERT_TRUE(Form18 && Form18->isVisible());
    vt::test::enter(Form18->Edit1, pf.file("orders.csv"));
    vt::test::enter(Form18->Edit2, pf.file("items.csv"));
    vt::test::press(Form18->SpeedButton6); // 导入
    ASSERT_TRUE(Form18->ImportWorker && Form18->ImportWorker->isRunning()) << script.texts().join('|').toStdString();

    // A tick of the busy window that does not carry the update on ends the wait at once.
    vt::test::UpdateTicks ticks;
    ticks.onMissed = [] { QCoreApplication::exit(2); };
    // The tick that hands over to the updater: was the import still under way then?
    bool importRanAtTheEnd = false;
    bool ended = false;
    QObject::connect(Form3->Timer1, &QTimer::timeout, Form18, [&] {
        if (vt::ui::terminated() && !ended) {
            ended = true;
            importRanAtTheEnd = Form18->ImportWorker && Form18->ImportWorker->isRunning();
        }
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    giveUp.start(120000);

    // The started program's folder links the build's updater; the update puts the package's own
    // in its place, which must not write through the link into the build.
    ASSERT_TRUE(QFile::remove(pf.file("update")));
    vt::test::press(Form1->SpeedButton21); // 功能扩展
    vt::test::press(Form1->SpeedButton35); // 软件升级
    // The program's own event loop runs until the update ends it.
    const int code = QApplication::exec();
    const bool importRuns = Form18->ImportWorker && Form18->ImportWorker->isRunning();
    giveUp.stop();

    ASSERT_TRUE(ticks.missed.empty()) << ticks.missed;
    ASSERT_EQ(code, 0) << "the update did not end the program: " << script.texts().join('|').toStdString();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(importRanAtTheEnd) << "the import ended before the update did";
    EXPECT_TRUE(vt::ui::terminated());
    EXPECT_FALSE(importRuns);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(pf.file("updater-ran")); }, 10000));

    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("pragma integrity_check").toString(), "ok");
    const int stored = c.scalar("select count(distinct tid) from shou").toInt();
    EXPECT_TRUE(stored == 0 || stored == kOrders) << stored;
}

} // namespace
