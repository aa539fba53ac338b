// A seller's day over 5,000 orders in the program as it starts: each action of the day keeps the
// window's thread turning (no stretch over 200 ms without an answer), and still does its work.
#include "app/TForm1.h"
#include "tests/support/ListSettle.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/ui/Session.h"
#include "orderlist/TForm3.h"
#include "printing/TForm13.h"
#include "printing/TForm5.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/PrivatePdfQueue.h"
#include "tests/support/Sanitizer.h"
#include "tests/support/StallProbe.h"
#include "tests/support/WaitUntil.h"
#include "transfer/HistoryGrid.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

using vt::test::StallProbe;
using vt::test::waitUntil;

namespace {

constexpr int kOrders = 5000;
// The longest a seller may wait on the window at 5,000 orders; the sanitizers' checks slow the
// window's own work several times.
constexpr qint64 kDayLimitMs = 200 * vt::test::kSanitizerFactor;

// 5,000 waiting orders paid over the last day, of 4,000 recipients (every recipient past the
// 3,000th has two orders); 5,000 printed orders in the history.
void writeDay(const QString& orderFile, const QString& historyFile)
{
    const QString base = vt::text::dateTimeText(vt::text::Clock::now().addSecs(-kOrders * 10));
    const char* rows =
        "with recursive n(i) as (select 1 union all select i+1 from n where i<:count) "
        "insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,name,手机,电话,地址,省,城市,区,详细地址,店铺,"
        "品名,规格,商家编码,内件信息,数量,付款总额,pay_time,creatime,statu,快单打印,printime) "
        "select :prefix||i,:prefix||i,1,1,0,:outb,'买家'||(i%4000),'买家'||(i%4000),printf('138%08d',i%4000),"
        "printf('138%08d',i%4000),'浙江省 杭州市 西湖区 文三路'||(i%4000)||'号','浙江省','杭州市','西湖区',"
        "'文三路'||(i%4000)||'号','小店','T恤'||(i%40),'白色 XL','SKU'||(i%40),'T恤*1',1,10,"
        "strftime('%Y-%m-%d %H:%M:%S',:base,'+'||(i*10)||' seconds'),"
        "strftime('%Y-%m-%d %H:%M:%S',:base,'+'||(i*10)||' seconds'),'等待发货',:printed,:printime from n";
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(orderFile));
        c.exec("delete from shou");
        c.execNative(rows, {{":count", kOrders}, {":prefix", "T"}, {":outb", 0}, {":base", base}, {":printed", 0},
                            {":printime", 0}});
    }
    vt::db::Connection h;
    ASSERT_TRUE(h.open(historyFile));
    h.exec("delete from shou");
    h.execNative(rows, {{":count", kOrders}, {":prefix", "H"}, {":outb", 2}, {":base", base}, {":printed", 1},
                        {":printime", vt::db::toOleDate(vt::text::Clock::now().addSecs(-3600))}});
}

class SellerDay : public vt::test::ShownProgram {
protected:
    void prepareFolder() override { ASSERT_NO_FATAL_FAILURE(writeDay(pf.file("order.dba"), pf.file("backup.dba"))); }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        listAroundToday();
        ASSERT_EQ(Form1->MemTableEh1->recordCount(), kOrders);
        script.clear();
    }

    void TearDown() override
    {
        if (Form1 && Form1->TaskKeys)
            Form1->TaskKeys(0, 0, "0", "", 0, 0);
        ShownProgram::TearDown();
    }

    static void report(const char* action, qint64 worst)
    {
        std::printf("longest stall of %s at %d orders: %lld ms\n", action, kOrders, worst);
    }

    // The order menu opened by a right click on the grid's first row, and the entry `name` picked.
    static void pickOrderMenuEntry(const QString& name)
    {
        QTableView* grid = Form1->DBGridEh1;
        const QRect row = grid->visualRect(grid->model()->index(0, 2));
        ASSERT_TRUE(row.isValid());
        vt::test::press(grid->viewport(), row.center(), Qt::RightButton);
        ASSERT_TRUE(Form1->PopupMenu2->isVisible());
        pickFromMenu(Form1->PopupMenu2, vt::test::orderMenuAction(Form1, name));
    }

    int count(const char* sql) { return Form1->ADOConnection2.scalar(QString::fromUtf8(sql)).toInt(); }
};

// 自动合并订单: the 1,000 recipients with two orders each become one order of two rows, while the
// busy window tells the seller to wait.
TEST_F(SellerDay, AutomaticMergeKeepsTheWindowTurning)
{
    qint64 worst = 0;
    bool busyShown = false;
    {
        StallProbe probe;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            busyShown = busyShown || (Form3->isVisible() && Form3->windowTitle() == QStringLiteral("正在处理，请稍等..."));
        });
        watch.start();
        ASSERT_NO_FATAL_FAILURE(pickOrderMenuEntry(QStringLiteral("N27")));
        ASSERT_TRUE(waitUntil([] { return !Form3->isVisible() && !Form1->OrderListLoading(); }));
        worst = probe.worst();
    }
    EXPECT_TRUE(busyShown);
    report("自动合并订单", worst);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(count("select count(*) from shou where gid=3"), 1000);
    EXPECT_EQ(count("select count(*) from shou where ordercount=2 and orderno=1"), 1000);
    EXPECT_EQ(Form1->MemTableEh1->recordCount(), kOrders);
    EXPECT_LT(worst, kDayLimitMs);
}

// 综合查询 of a recipient's mobile number lists that recipient's two orders.
TEST_F(SellerDay, CombinedSearchKeepsTheWindowTurning)
{
    vt::test::enter(Form1->Edit22, QStringLiteral("13800000117"));
    qint64 worst = 0;
    {
        StallProbe probe;
        press(Form1->SpeedButton67);
        ASSERT_TRUE(waitUntil([] { return !Form1->OrderListLoading(); }));
        worst = probe.worst();
    }
    report("综合查询", worst);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(Form1->MemTableEh1->recordCount(), 2);
    EXPECT_EQ(Form1->MemTableEh1->value(0, "姓名").toString(), QStringLiteral("买家117"));
    EXPECT_EQ(Form1->MemTableEh1->value(1, "姓名").toString(), QStringLiteral("买家117"));
    EXPECT_LT(worst, kDayLimitMs);
}

// 备货单 lists the goods of the listed orders; its 打印 prints them through the print window. The
// page is prepared aside: Esc meanwhile closes the list, and the page still reaches the printer.
TEST_F(SellerDay, PickingListAndItsPrintKeepTheWindowTurning)
{
    const vt::test::PrivatePdfQueue queue;
    qint64 opened = 0;
    {
        StallProbe probe;
        press(Form1->SpeedButton23); // 备货单
        ASSERT_TRUE(waitUntil([] { return Form13 && Form13->isVisible() && Form13->DBGridEh1->rowCount() > 0; }));
        opened = probe.worst();
    }
    report("备货单", opened);
    EXPECT_EQ(Form13->DBGridEh1->rowCount(), 40);
    EXPECT_LT(opened, kDayLimitMs);

    if (!queue.why().isEmpty())
        GTEST_SKIP() << queue.why().toStdString();
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        vt::test::enter(dialog->ComboBox1, queue.name());
        press(dialog->BitBtn2); // 确定
        return d->result();
    });
    qint64 printed = 0;
    {
        StallProbe probe;
        press(Form13->SpeedButton2); // 打印
        vt::test::key(Form13, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !queue.pdfs().isEmpty(); }));
        printed = probe.worst();
    }
    report("备货单 打印", printed);
    EXPECT_TRUE(script.texts().contains(QStringLiteral("TForm5"))) << script.texts().join('|').toStdString();
    EXPECT_FALSE(Form13->isVisible());
    EXPECT_EQ(queue.pdfs().size(), 1);
    EXPECT_LT(printed, kDayLimitMs);
}

// 完成 at the end of a printed batch: the library's window closes and the list is read again.
TEST_F(SellerDay, DoneAfterABatchPrintKeepsTheWindowTurning)
{
    const vt::test::PrivatePdfQueue queue;
    if (!queue.why().isEmpty())
        GTEST_SKIP() << queue.why().toStdString();
    Form1->CheckBox48->setChecked(false); // no ship prompt after printing
    Form1->ADOConnection2.exec("update shou set gid=1 where tid in ('T1','T2','T3')");
    Form1->OpenGridTable();
    vt::test::settleOrderList();

    enum { Choosing, Printing, Done } step = Choosing;
    std::unique_ptr<StallProbe> probe;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String("vt::printlib::BatchPrintDialog"))
                d = w;
        if (!d)
            return;
        auto button = [d](const QString& caption) -> QPushButton* {
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == caption && b->isVisible() && b->isEnabled())
                    return b;
            return nullptr;
        };
        if (step == Choosing) {
            step = Printing;
            auto* printers = d->findChild<QComboBox*>();
            if (printers)
                vt::test::enter(printers, queue.name());
            if (QPushButton* all = button(QStringLiteral("全部")))
                vt::test::press(all);
        } else if (step == Printing) {
            if (QPushButton* done = button(QStringLiteral("完成"))) {
                step = Done;
                poll.stop();
                probe = std::make_unique<StallProbe>();
                vt::test::press(done);
            }
        }
    });
    poll.start();
    press(Form1->SpeedButton5); // 快递单打印
    poll.stop();
    ASSERT_EQ(step, Done) << script.texts().join('|').toStdString();
    ASSERT_TRUE(waitUntil([] { return !Form1->OrderListLoading(); }));
    const qint64 worst = probe->worst();
    probe.reset();
    report("完成 after printing", worst);
    EXPECT_EQ(count("select count(*) from shou where 快单打印=true"), 3) << script.texts().join('|').toStdString();
    // The printed orders leave the list of unprinted ones.
    EXPECT_EQ(Form1->MemTableEh1->recordCount(), kOrders - 3);
    EXPECT_LT(worst, kDayLimitMs);
}

// 查询 on the history page after a printed batch: the printed orders are archived first, the
// order list is read again, and the history lists the printed orders.
TEST_F(SellerDay, HistorySearchAfterPrintingKeepsTheWindowTurning)
{
    Form1->ADOConnection2.exec("update shou set outb=1,快单打印=true,printime=:t where tid in (select tid from shou limit 200)",
                               {{":t", vt::db::toOleDate(vt::text::Clock::now())}});
    Form1->PrintTimesPending = 1; // as a print command leaves it
    press(Form1->SpeedButton3); // 打印记录
    qint64 worst = 0;
    {
        StallProbe probe;
        press(Form1->SpeedButton31); // 查询
        ASSERT_TRUE(waitUntil([] { return !Form1->HistoryWorker && !Form3->isVisible() && !Form1->OrderListLoading(); }));
        worst = probe.worst();
    }
    report("history search", worst);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(count("select count(*) from shou where outb=1"), 0);
    EXPECT_EQ(Form1->MemTableEh3->recordCount(), kOrders + 200);
    EXPECT_LT(worst, kDayLimitMs);
}

} // namespace

#include "app/Startup.h"
#include "orderlist/Password.h"
#include "tests/support/BuildPaths.h"

namespace {

// Another machine writing the file: its write transaction holds it for ms milliseconds; held turns
// true once it has it.
std::thread holdForAWrite(const QString& path, int ms, std::atomic<bool>& held)
{
    return std::thread([path, ms, &held] {
        vt::db::Connection c;
        if (!c.open(path))
            return;
        c.execNative("begin immediate");
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        c.execNative("commit");
    });
}

// The program started as a seller starts it, over a day's 5,000 orders, with an account of a
// password of its own.
class StartOfTheDay : public vt::test::StartedProgram {
protected:
    void SetUp() override
    {
        workingDirectory = QDir::currentPath();
        vt::ui::resetTerminated();
        // An end asked for by an earlier start-up of this process stands until a main loop ran.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        vt::orderlist::resetHashCost();
        pf.createDatabases();
        pf.copyShippedData();
        const QString bin = vt::test::binDir() + "/";
        QFile::link(bin + "libprint.so", pf.file("libprint.so"));
        QFile::link(bin + "update", pf.file("update"));
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "host", "http://127.0.0.1:9/");
        ASSERT_NO_FATAL_FAILURE(writeDay(pf.file("order.dba"), pf.file("backup.dba")));
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.execNative("insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",sess,resess) "
                     "values ('boss',:p,1,1,1,1,1,1,'0','0')",
                     {{":p", vt::orderlist::hashPassword(QStringLiteral("2468"))}});
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "item", "boss");
    }

    void TearDown() override
    {
        if (Form1 && Form1->TaskKeys)
            Form1->TaskKeys(0, 0, "0", "", 0, 0);
        StartedProgram::TearDown();
    }

    // Watches the window's thread from now to the login window, there types the account's
    // password and hands over to logIn, which presses 登录.
    void startWatchedToTheLogin(std::function<void()> logIn)
    {
        probe = std::make_unique<StallProbe>();
        script.onModal("TForm15", [this, logIn](QDialog* d) {
            QApplication::processEvents();
            beforeLogin = probe->worst();
            // The splash hands over to the login window.
            if (!waitUntil([d] { return d->width() > 0 && d->isVisible(); }))
                return int(QDialog::Rejected);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d->windowHandle()));
            press(Form15->Edit2);
            for (const char c : {'2', '4', '6', '8'})
                QTest::keyClick(d->windowHandle(), c);
            logIn();
            return d->result();
        });
        EXPECT_EQ(vt::app::runCorvane({"Corvane", "-h"}), 0);
        probe.reset();
    }

    std::unique_ptr<StallProbe> probe;
    qint64 beforeLogin = -1;
};

// From the start to the login window, and from the login's 确定 to the main window shown.
TEST_F(StartOfTheDay, StartAndLoginKeepTheWindowsTurning)
{
    qint64 loginToMain = -1;
    startWatchedToTheLogin([&] {
        probe = std::make_unique<StallProbe>();
        press(Form15->SpeedButton1); // 登录
        // The main loop's first turns: the main window is shown.
        QTimer::singleShot(0, [&] {
            if (QTest::qWaitForWindowExposed(Form1->windowHandle()))
                loginToMain = probe->worst();
            QCoreApplication::exit(0);
        });
    });
    std::printf("longest stall before the login window at %d orders: %lld ms\n", kOrders, beforeLogin);
    std::printf("longest stall from the login to the main window at %d orders: %lld ms\n", kOrders, loginToMain);
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
    ASSERT_TRUE(Form16 && Form16->LoggedInRow());
    EXPECT_EQ(Form16->LoggedInRow()->user, QStringLiteral("boss"));
    ASSERT_TRUE(Form1->isVisible());
    ASSERT_GE(beforeLogin, 0);
    ASSERT_GE(loginToMain, 0);
    EXPECT_LT(beforeLogin, kDayLimitMs);
    EXPECT_LT(loginToMain, kDayLimitMs);
}

// Another machine holds order.dba for a write when 登录 is pressed: the account's write waits for
// it, the window keeps turning meanwhile, and the account is written once the file is free.
TEST_F(StartOfTheDay, LoginWaitingOnAnotherMachinesWriteKeepsTheWindowTurning)
{
    constexpr int kHeldMs = 800;
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.execNative("update userid set sess='9' where \"user\"='boss'");
    }
    qint64 loginToMain = -1;
    QString ticked;
    std::atomic<bool> held{false};
    std::thread other;
    startWatchedToTheLogin([&] {
        ticked = Form15->CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        other = holdForAWrite(pf.file("order.dba"), kHeldMs, held);
        EXPECT_TRUE(waitUntil([&] { return held.load(); }));
        probe = std::make_unique<StallProbe>();
        press(Form15->SpeedButton1); // 登录
        QTimer::singleShot(0, [&] {
            if (QTest::qWaitForWindowExposed(Form1->windowHandle()))
                loginToMain = probe->worst();
            QCoreApplication::exit(0);
        });
    });
    if (other.joinable())
        other.join();
    std::printf("longest stall from the login to the main window while another write held the file %d ms: %lld ms\n",
                kHeldMs, loginToMain);
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
    ASSERT_TRUE(Form16 && Form16->LoggedInRow());
    ASSERT_GE(loginToMain, 0);
    EXPECT_LT(loginToMain, kDayLimitMs);
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("select sess from userid where [user]='boss'").toString(), ticked);
}

// Another machine holds order.dba for a write while the program starts: the start's writes
// (ticks cleared, printed orders archived) wait for it while the splash keeps turning, and the
// printed orders are archived once the file is free.
TEST_F(StartOfTheDay, StartWaitingOnAnotherMachinesWriteKeepsTheSplashTurning)
{
    constexpr int kHeldMs = 1500;
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.execNative("update shou set outb=1,快单打印=1,printime=:t where tid in (select tid from shou limit 200)",
                     {{":t", vt::db::toOleDate(vt::text::Clock::now().addSecs(-3600))}});
    }
    std::atomic<bool> held{false};
    std::thread other = holdForAWrite(pf.file("order.dba"), kHeldMs, held);
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    startWatchedToTheLogin([] {
        press(Form15->SpeedButton1); // 登录
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    });
    other.join();
    std::printf("longest stall before the login window while another write held the file %d ms: %lld ms\n", kHeldMs,
                beforeLogin);
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
    ASSERT_GE(beforeLogin, 0);
    EXPECT_LT(beforeLogin, kDayLimitMs);
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("select count(*) from shou where outb=1").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from shou where outb=2 and 快单打印=1 and tid like 'T%'").toInt(), 200);
    vt::db::Connection h;
    ASSERT_TRUE(h.open(pf.file("backup.dba")));
    EXPECT_EQ(h.scalar("select count(*) from shou where tid like 'T%'").toInt(), 200);
}

} // namespace
