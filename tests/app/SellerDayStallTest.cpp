// A seller's day over 5,000 orders in the program as it starts: each action of the day does its
// work, and where that work waits on the order file it waits beside the window: while another
// machine holds the file, a connection of the work waits on it and the window's thread answers
// meanwhile (TurnsWhileTheWorkWaits). How long the window's thread stalls at each step is the
// benchmark's to measure (bench/bench_steps): a bound on time fails on a busy machine.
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
#include "tests/support/HeldFileWaits.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/PrivatePdfQueue.h"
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

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using vt::test::waitUntil;

namespace {

constexpr int kOrders = 5000;

// Another machine holding a database file for a write (`lock`: "begin exclusive" keeps readers
// out too, "begin immediate" only writers) from its making until release() or its end.
class OtherMachineHold {
public:
    explicit OtherMachineHold(const QString& path, const char* lock = "begin exclusive")
    {
        thread_ = std::thread([this, path, lock] {
            vt::db::Connection c;
            bool held = false;
            if (c.open(path)) {
                try {
                    c.execNative(lock);
                    held = true;
                } catch (const vt::db::DbError&) {
                }
            }
            std::unique_lock<std::mutex> g(m_);
            held_ = held;
            started_ = true;
            cv_.notify_all();
            cv_.wait(g, [this] { return released_; });
            g.unlock();
            if (held)
                c.execNative("commit");
        });
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return started_; });
    }
    ~OtherMachineHold()
    {
        release();
        thread_.join();
    }
    OtherMachineHold(const OtherMachineHold&) = delete;
    OtherMachineHold& operator=(const OtherMachineHold&) = delete;

    bool held() const
    {
        std::lock_guard<std::mutex> g(m_);
        return held_;
    }
    void release()
    {
        std::lock_guard<std::mutex> g(m_);
        released_ = true;
        cv_.notify_all();
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool started_ = false;
    bool held_ = false;
    bool released_ = false;
    std::thread thread_;
};

// While another machine holds `file`, watches the window's thread: at each turn it looks whether a
// connection sleeps in a wait on the held file meanwhile. Such a wait is another thread's (this
// one is busy looking), so the work waits beside the window; the hold then ends. No clock ends
// the hold: until the work meets it, it stands.
class TurnsWhileTheWorkWaits {
public:
    explicit TurnsWhileTheWorkWaits(const QString& file, const char* lock = "begin exclusive")
        : waits_(std::make_unique<vt::test::HeldFileWaits>()), hold_(std::make_unique<OtherMachineHold>(file, lock))
    {
        EXPECT_TRUE(hold_->held()) << file.toStdString();
        tick_.setInterval(5);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            if (!turned_ && waits_->waitForAWaiter(200)) {
                turned_ = true;
                tick_.stop();
                hold_->release();
            }
        });
        tick_.start();
    }
    // True once the window's thread turned while the work waited on the file.
    bool turned() const { return turned_; }

private:
    std::unique_ptr<vt::test::HeldFileWaits> waits_;
    std::unique_ptr<OtherMachineHold> hold_;
    QTimer tick_;
    bool turned_ = false;
};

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
        ASSERT_EQ(Form1->GridRowCount(), kOrders);
        script.clear();
    }

    void TearDown() override
    {
        if (Form1 && Form1->TaskKeys)
            Form1->TaskKeys(0, 0, "0", "", 0, 0);
        ShownProgram::TearDown();
    }


    int count(const char* sql) { return Form1->ADOConnection2.scalar(QString::fromUtf8(sql)).toInt(); }
};

// 自动合并订单: the 1,000 recipients with two orders each become one order of two rows, while the
// busy window tells the seller to wait; the merge waits beside the window.
TEST_F(SellerDay, AutomaticMergeKeepsTheWindowTurning)
{
    bool busyShown = false;
    {
        TurnsWhileTheWorkWaits other(pf.file("order.dba"));
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            busyShown = busyShown || (Form3->isVisible() && Form3->windowTitle() == QStringLiteral("正在处理，请稍等..."));
        });
        watch.start();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, QStringLiteral("N27"), 0, 2));
        ASSERT_TRUE(waitUntil([&] { return other.turned() && !Form3->isVisible() && !Form1->OrderListLoading(); }))
            << messages().join('|').toStdString();
    }
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(count("select count(*) from shou where gid=3"), 1000);
    EXPECT_EQ(count("select count(*) from shou where ordercount=2 and orderno=1"), 1000);
    EXPECT_EQ(Form1->GridRowCount(), kOrders);
}

// 综合查询 of a recipient's mobile number lists that recipient's two orders. (It clears the ticks
// first, a write of the window's own: the search is not tried against a held file.)
TEST_F(SellerDay, CombinedSearchListsTheRecipientsOrders)
{
    vt::test::enter(Form1->Edit22, QStringLiteral("13800000117"));
    press(Form1->SpeedButton67);
    ASSERT_TRUE(waitUntil([] { return !Form1->OrderListLoading(); }));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(Form1->GridRowCount(), 2);
    EXPECT_EQ(Form1->GridValue(1, "姓名").toString(), QStringLiteral("买家117"));
    EXPECT_EQ(Form1->GridValue(2, "姓名").toString(), QStringLiteral("买家117"));
}

// 备货单 lists the goods of the listed orders; its 打印 prints them through the print window. The
// page is prepared aside: Esc meanwhile closes the list, and the page still reaches the printer.
// (The print is not tried against a held file: the printing library reads the shop's row on the
// window's thread as each task starts.)
TEST_F(SellerDay, PickingListAndItsPrint)
{
    const vt::test::PrivatePdfQueue queue;
    press(Form1->SpeedButton23); // 备货单
    ASSERT_TRUE(waitUntil([] { return Form13 && Form13->isVisible() && Form13->DBGridEh1->rowCount() > 0; }));
    EXPECT_EQ(Form13->DBGridEh1->rowCount(), 40);

    if (!queue.why().isEmpty())
        GTEST_SKIP() << queue.why().toStdString();
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        vt::test::enter(dialog->ComboBox1, queue.name());
        press(dialog->BitBtn2); // 确定
        return d->result();
    });
    press(Form13->SpeedButton2); // 打印
    vt::test::key(Form13, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !queue.pdfs().isEmpty(); })) << script.texts().join('|').toStdString();
    EXPECT_TRUE(script.texts().contains(QStringLiteral("TForm5"))) << script.texts().join('|').toStdString();
    EXPECT_FALSE(Form13->isVisible());
    EXPECT_EQ(queue.pdfs().size(), 1);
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
                vt::test::press(done);
            }
        }
    });
    poll.start();
    press(Form1->SpeedButton5); // 快递单打印
    poll.stop();
    ASSERT_EQ(step, Done) << script.texts().join('|').toStdString();
    ASSERT_TRUE(waitUntil([] { return !Form1->OrderListLoading(); }));
    EXPECT_EQ(count("select count(*) from shou where 快单打印=true"), 3) << script.texts().join('|').toStdString();
    // The printed orders leave the list of unprinted ones.
    EXPECT_EQ(Form1->GridRowCount(), kOrders - 3);
}

// 查询 on the history page after a printed batch: the printed orders are archived first (beside
// the window), the order list is read again, and the history lists the printed orders.
TEST_F(SellerDay, HistorySearchAfterPrintingKeepsTheWindowTurning)
{
    Form1->ADOConnection2.exec("update shou set outb=1,快单打印=true,printime=:t where tid in (select tid from shou limit 200)",
                               {{":t", vt::db::toOleDate(vt::text::Clock::now())}});
    Form1->PrintTimesPending = 1; // as a print command leaves it
    press(Form1->SpeedButton3); // 打印记录
    {
        TurnsWhileTheWorkWaits other(pf.file("order.dba"));
        press(Form1->SpeedButton31); // 查询
        ASSERT_TRUE(waitUntil([&] {
            return other.turned() && !Form1->HistoryWorker && !Form3->isVisible() && !Form1->OrderListLoading();
        })) << messages().join('|').toStdString();
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(count("select count(*) from shou where outb=1"), 0);
    EXPECT_EQ(Form1->MemTableEh3->recordCount(), kOrders + 200);
}

} // namespace

#include "app/Startup.h"
#include "orderlist/Password.h"
#include "tests/support/BuildPaths.h"

namespace {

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

    // Starts the program; at the login window types the account's password and hands over to
    // logIn, which presses 登录.
    void startToTheLogin(std::function<void()> logIn)
    {
        script.onModal("TForm15", [logIn](QDialog* d) {
            QApplication::processEvents();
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
    }
};

// From the start to the login window, and from the login's 确定 to the main window shown.
TEST_F(StartOfTheDay, StartAndLoginKeepTheWindowsTurning)
{
    bool mainShown = false;
    startToTheLogin([&] {
        press(Form15->SpeedButton1); // 登录
        // The main loop's first turns: the main window is shown.
        QTimer::singleShot(0, [&] {
            mainShown = QTest::qWaitForWindowExposed(Form1->windowHandle());
            QCoreApplication::exit(0);
        });
    });
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
    ASSERT_TRUE(Form16 && Form16->LoggedInRow());
    EXPECT_EQ(Form16->LoggedInRow()->user, QStringLiteral("boss"));
    EXPECT_TRUE(mainShown);
    ASSERT_TRUE(Form1->isVisible());
}

// Another machine holds order.dba for a write when 登录 is pressed: the account's write waits for
// it beside the window, which turns meanwhile, and the account is written once the file is free.
TEST_F(StartOfTheDay, LoginWaitingOnAnotherMachinesWriteKeepsTheWindowTurning)
{
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.execNative("update userid set sess='9' where \"user\"='boss'");
    }
    QString ticked;
    bool turned = false;
    bool mainShown = false;
    std::unique_ptr<TurnsWhileTheWorkWaits> other;
    startToTheLogin([&] {
        ticked = Form15->CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        other = std::make_unique<TurnsWhileTheWorkWaits>(pf.file("order.dba"), "begin immediate");
        press(Form15->SpeedButton1); // 登录
        QTimer::singleShot(0, [&] {
            turned = waitUntil([&] { return other->turned(); });
            mainShown = QTest::qWaitForWindowExposed(Form1->windowHandle());
            QCoreApplication::exit(0);
        });
    });
    other.reset();
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
    ASSERT_TRUE(Form16 && Form16->LoggedInRow());
    EXPECT_TRUE(turned) << "no write of the login waited beside the window";
    EXPECT_TRUE(mainShown);
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_TRUE(waitUntil([&] { return c.scalar("select sess from userid where [user]='boss'").toString() == ticked; }));
}

// Another machine holds order.dba for a write while the program starts: the start's writes
// (ticks cleared, printed orders archived) wait for it beside the splash, which turns meanwhile,
// and the printed orders are archived once the file is free.
TEST_F(StartOfTheDay, StartWaitingOnAnotherMachinesWriteKeepsTheSplashTurning)
{
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.execNative("update shou set outb=1,快单打印=1,printime=:t where tid in (select tid from shou limit 200)",
                     {{":t", vt::db::toOleDate(vt::text::Clock::now().addSecs(-3600))}});
    }
    bool turnedBeforeLogin = false;
    {
        TurnsWhileTheWorkWaits other(pf.file("order.dba"), "begin immediate");
        startToTheLogin([&] {
            turnedBeforeLogin = other.turned();
            press(Form15->SpeedButton1); // 登录
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        });
    }
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();
    EXPECT_TRUE(turnedBeforeLogin) << "no write of the start waited beside the splash";
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    EXPECT_EQ(c.scalar("select count(*) from shou where outb=1").toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from shou where outb=2 and 快单打印=1 and tid like 'T%'").toInt(), 200);
    vt::db::Connection h;
    ASSERT_TRUE(h.open(pf.file("backup.dba")));
    EXPECT_EQ(h.scalar("select count(*) from shou where tid like 'T%'").toInt(), 200);
}

} // namespace
