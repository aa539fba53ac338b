// Waits and workers of the program as it starts: the goods list's wait against a relay that never
// answers (the window keeps turning, 停止 ends it, the page works afterwards), and quitting while
// an import, a backup and a goods request run (every one has ended before the program goes on
// to end, no worker thread touched a window, the database is sound).
#include "app/PeerWaitWindow.h"
#include "orderlist/PeerCall.h"
#include "orderlist/SettingsPage.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/FakeRelay.h"
#include "download/Relay.h"
#include "download/TMyThreadb.h"
#include "transfer/BackupWindow.h"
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
#include "tests/support/WaitUntil.h"

using vt::test::waitUntil;

namespace {

const QString kOnSale = QStringLiteral(
    R"({"items_onsale_get_response":{"items":{"item":[{"num_iid":1001,"title":"纯棉短袖T恤"},{"num_iid":1002,"title":"帆布包"}]}}})");

// The wait window of a peer wait while one exists.
vt::app::PeerWaitWindow* waitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<vt::app::PeerWaitWindow*>(w))
            return p;
    return nullptr;
}

class ShopWithRelay : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::download::relayHttp().reset();
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder", "area", "login"})
            ini.writeString(s, "host", relay->host());
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set 用户名='小店',ver=1,sess='TOKEN-A'");
    }

    void SetUp() override
    {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        showAt1024x768();
    }

    void TearDown() override
    {
        StartedProgram::TearDown();
        relay.reset();
        vt::download::relayHttp().reset();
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

TEST_F(ShopWithRelay, GoodsListWaitKeepsTheWindowTurningAndStopEndsIt)
{
    script.clear();
    Form1->SpeedButton2->click(); // 基础设置
    ASSERT_EQ(Form1->PageControl1->currentWidget(), Form1->TabSheet3);
    relay->hang("itemon.jsp");
    relay->always("itemon.jsp", kOnSale);

    // A 5 ms beat: while the relay is waited for, no gap between two beats reaches 200 ms.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 longest = 0;
    bool sawWindow = false;
    qint64 stoppedAt = -1;
    qint64 stopTook = -1;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        vt::app::PeerWaitWindow* w = waitWindow();
        if (w && w->isVisible() && stoppedAt < 0 && now > 800) {
            sawWindow = true;
            stoppedAt = now;
            QElapsedTimer press;
            press.start();
            w->stop->click(); // 停止
            stopTook = press.elapsed();
        }
    });
    beat.start();
    Form1->SpeedButton16->click(); // 刷新
    ASSERT_NE(Form1->GoodsListCall, nullptr);
    EXPECT_TRUE(Form1->GoodsListCall->running());
    // A second press while the relay is asked sends nothing.
    Form1->SpeedButton16->click();
    const bool ended = waitUntil([&] { return stoppedAt >= 0 && !Form1->GoodsListCall->running(); }, 8000);
    waitUntil([&] { return clock.elapsed() > stoppedAt + 300; }, 1000);
    beat.stop();

    ASSERT_TRUE(ended) << script.texts().join('|').toStdString() << " " << relay->endpoints().join(' ').toStdString()
                       << " " << Form1->Label61->text().toStdString();
    EXPECT_TRUE(sawWindow);
    EXPECT_LT(longest, 200);
    EXPECT_LT(stopTook, 200); // stopping never waits for the relay
    EXPECT_EQ(relay->bodies("itemon.jsp").size(), 1);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("已停止获取商品列表，列表未作改动。")});
    EXPECT_EQ(waitWindow(), nullptr);
    EXPECT_TRUE(goodsGrid().isEmpty());

    // The page is usable at once: the seller's next press of 刷新 reaches the button (no input
    // is held back any more), fetches and shows the list.
    script.clear();
    QTest::mouseClick(Form1->SpeedButton16, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !Form1->GoodsListCall->running(); }));
    EXPECT_EQ(relay->bodies("itemon.jsp").size(), 2);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(goodsGrid(), (QStringList{QStringLiteral("纯棉短袖T恤"), QStringLiteral("帆布包")}));
    EXPECT_EQ(waitWindow(), nullptr);
}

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

    // A goods list request under way...
    Form1->SpeedButton2->click(); // 基础设置
    Form1->SpeedButton16->click(); // 刷新
    ASSERT_TRUE(Form1->GoodsListCall && Form1->GoodsListCall->running());

    // ... an import of a big report pair ...
    Form1->SpeedButton57->click(); // 订单导入
    ASSERT_NE(Form18, nullptr);
    Form18->Edit1->setText(pf.file("orders.csv"));
    Form18->Edit2->setText(pf.file("items.csv"));
    Form18->SpeedButton6->click(); // 导入
    ASSERT_TRUE(Form18->ImportWorker);

    // ... and a backup of the program folder.
    Form1->SpeedButton43->click(); // 数据备份
    ASSERT_TRUE(Form24 && Form24->isVisible());
    Form24->Edit1->setText(pf.file("ordk.de"));

    threadMessages().gui = QThread::currentThread();
    threadMessages().fromWorkers.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordThreadMessage);
    Form24->SpeedButton6->click(); // 确定
    ASSERT_TRUE(Form24->Busy());
    ASSERT_TRUE(Form18->ImportWorker->isRunning()) << "the import ended before the quit";
    ASSERT_TRUE(Form1->GoodsListCall->running());

    // The user closes the main window and confirms.
    script.answer(vt::ui::Yes);
    QElapsedTimer quit;
    quit.start();
    Form1->close();
    const qint64 quitTook = quit.elapsed();
    // Before anything else runs: the program has decided to end, and nothing it started runs.
    const bool ending = vt::ui::terminated();
    const bool importRuns = Form18->ImportWorker && Form18->ImportWorker->isRunning();
    const bool readingRuns = Form18->FileReading->running();
    const bool backupRuns = Form24 && Form24->Busy();
    const bool goodsRuns = Form1->GoodsListCall->running();
    const bool mergeRuns = Form1->MergeThread && Form1->MergeThread->isRunning();
    const bool waitShows = waitWindow() && waitWindow()->isVisible();
    QApplication::processEvents();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(script.texts().contains(QStringLiteral("确定要退出程序吗？"))) << script.texts().join('|').toStdString();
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

} // namespace
