// 下载, the download worker and the token refresh against the fake relay.
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "orderlist/SettingsPage.h"
#include "orderlist/Relay.h"
#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"
#include "editing/EditingSlice.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "tests/download/DownloadFixture.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/PressShown.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"
#include "platform/text/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace vt::download;

namespace {

// Written to both the shop row and ShopSession by SetUp, so a request body that starts with a
// different token shows that a refresh replaced it.
const QString kToken = QStringLiteral("TOKEN-6100a");

// Builds one page reply with a trade per tid, each holding one order "o<tid>"; an empty list gives
// "trade":[]. extra is pasted unchanged after the type field, so it has to bring its own leading
// comma, as in ",\"receiver_mobile\":\"13800000000\"". has_next stands ahead of the trades on
// purpose: it starts at the 30th character, within the part of the reply that the download
// searches for it.
QString tradesPage(const QStringList& tids, bool hasNext = false, const QString& extra = QString())
{
    QStringList trades;
    for (const QString& t : tids)
        trades << QStringLiteral("{\"tid\":\"%1\",\"buyer_nick\":\"买家\",\"created\":\"2024-03-01 10:00:00\","
                                 "\"pay_time\":\"2024-03-01 10:01:00\",\"payment\":\"10.00\",\"receiver_name\":\"张三\","
                                 "\"receiver_state\":\"浙江省\",\"receiver_city\":\"杭州市\",\"receiver_district\":\"西湖区\","
                                 "\"receiver_address\":\"文三路1号\",\"status\":\"WAIT_SELLER_SEND_GOODS\",\"type\":\"fixed\"%2,"
                                 "\"orders\":{\"order\":[{\"oid\":\"o%1\",\"title\":\"商品\",\"num\":1,\"price\":\"10.00\"}]}}")
                      .arg(t, extra);
    return QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":%1,\"trades\":{\"trade\":[%2]}}}")
        .arg(hasNext ? "true" : "false", trades.join(','));
}

// Text of the clock's time moved back by whole minutes: now(60 * 48) is two days ago. A shop row
// dated this way gets a chosen token age or window start.
QString now(int minutesAgo = 0)
{
    return vt::text::dateTimeText(vt::text::Clock::now().addSecs(-60 * minutesAgo));
}

// Holds the run lock of the merge and contents runs from a thread of its own, as a run of the
// window in progress does, until release() or the end of the scope.
class RunInProgress {
public:
    // Returns only after the holder thread has the lock, so code after the declaration can count
    // on the run being in progress. Without the promise, a worker started next could take the lock
    // first.
    RunInProgress()
    {
        std::promise<void> held;
        auto taken = held.get_future();
        // The lock is taken and given back inside this one thread, as a mutex requires; other
        // threads merely ask for it through release(). The lambda is mutable because set_value
        // changes the promise moved into it.
        holder_ = std::thread([this, held = std::move(held)]() mutable {
            std::unique_lock lock(EditingSlice::RunLock());
            held.set_value();
            std::unique_lock wait(m_);
            // The predicate covers both a spurious wake-up and a release() that came before this
            // wait began; in the second case the wait returns at once instead of missing the
            // notification.
            cv_.wait(wait, [this] { return released_; });
        });
        taken.wait();
    }
    // Releases before joining: the holder thread leaves its wait only on release(), so a join
    // first would block for good, and a std::thread destroyed while joinable ends the process.
    ~RunInProgress()
    {
        release();
        holder_.join();
    }
    // May be called more than once and from any thread. Tests call it from a helper thread, and
    // the destructor calls it again at the end of the scope.
    void release()
    {
        std::lock_guard l(m_);
        released_ = true;
        cv_.notify_all();
    }
    // The holder thread works through this object's address, so the object has to stay where it
    // was built.
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;

private:
    // Default-constructed here and started in the constructor body, when the mutex, the condition
    // variable and the flag below already exist for the thread to use.
    std::thread holder_;
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
};

// Runs the real main window against a fake relay and a temporary database. A test queues replies
// by endpoint, presses the button, waits for the worker threads, then compares the requests
// received, the outcome, the rows in order.dba and the state of Form1 and Form14. db is a
// connection of the test's own, so a change made through it reaches the window's table only after
// ADOTable1.requery(). Members are destroyed in reverse order, which puts db before the folder pf
// its file lives in.
class DownloadTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    std::unique_ptr<vt::test::FakeRelay> relay;
    vt::ui::Script script;
    vt::db::Connection db;

    // Leaves the state of a shop that has a token but has not downloaded yet: empty firsttime and
    // lasttime, and ForceFullDownload set. The shop row is written before the main window opens on
    // the same folder.
    void SetUp() override
    {
        pf.createDatabases();
        relay = std::make_unique<vt::test::FakeRelay>();
        // The relay client is shared by the whole process, so it is reset here and again in
        // TearDown to keep one test's state out of the next.
        vt::orderlist::relayHttp().reset();
        // Short limits let a hung request fail within a test's patience. Tests that need a request
        // to stay pending raise the second value to 30000.
        vt::orderlist::relayHttp().setTimeouts(1000, 1500);
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        // retime is the present, which makes the token's age zero; downloads therefore ask for no
        // token.jsp unless a test moves retime back.
        db.exec("update tuser set 用户名='小店',ver=1,sess=:s,resess='RT-1',retime=:r,firsttime='',lasttime=''",
                {{":s", kToken}, {":r", now()}});

        // A fatal failure inside a helper returns from the helper alone; this wrapper makes SetUp
        // stop as well, before it touches a Form1 that may not exist.
        ASSERT_NO_FATAL_FAILURE(vt::test::openMainWindow(pf));
        Form1->ShopSession = kToken;
        Form1->Label61->setText(relay->base());
        Form1->Label65->setText(relay->base());
        Form1->ServerBaseUrl = relay->base();
        Form1->RadioGroup1->setItemIndex(2); // 极速接口
        vt::test::prepareDownload();
        Form1->FilterChanged = 0;
        // With this flag set the download asks order.jsp for the full window. A test that wants
        // the incremental orderi.jsp clears it and supplies a lasttime.
        Form1->ForceFullDownload = 1;
        Form1->FullRequestPending = 0;
        Form14 = new TForm14;
    }

    // Also runs when SetUp stopped halfway, hence the check on Form1; deleting a null Form14 does
    // nothing. The workers are stopped first because they report to both forms, and the globals
    // are cleared so that no later test meets a dangling pointer.
    void TearDown() override
    {
        if (Form1)
            Form1->StopDownloadWorkers();
        delete Form14;
        Form14 = nullptr;
        delete Form1;
        Form1 = nullptr;
        vt::orderlist::relayHttp().reset();
    }

    QString windowStart() const { return "2024-03-01 00:00:00"; }
    // Tomorrow's last second, worked out anew on each call: on 2024-03-10 it gives 2024-03-11
    // 23:59:59.
    QString windowEnd() const { return vt::text::dateText(vt::text::Clock::today().addDays(1)) + " 23:59:59"; }

    // A null thread counts as finished, so download() can wait for a merge worker that was not
    // started.
    static void waitFor(QThread* t) { vt::test::waitUntil([t] { return !t || t->isFinished(); }); }

    // Presses 下载 and waits for the download and the merge worker it starts.
    TMyThreada::Outcome download()
    {
        vt::test::pressShown(Form1->SpeedButton10);
        waitFor(Form1->DownloadThread.get());
        // A new merge worker may sit at the address of the one it replaced: always wait.
        waitFor(Form1->MergeWorker.get());
        // NotRun means that no download thread exists. If a press is ignored, the thread of the
        // earlier press is still there and its outcome is what comes back.
        return Form1->DownloadThread ? Form1->DownloadThread->outcome() : TMyThreada::Outcome::NotRun;
    }

    // The column name is pasted into the statement because a bound value cannot stand for a
    // column; callers pass literals.
    QString shop(const char* column) { return db.scalar(QStringLiteral("select %1 from tuser").arg(column)).toString(); }
    int orders() { return db.scalar("select count(*) from shou").toInt(); }
    // Gives the request text in the order the relay receives it, with type ahead of status
    // although it is the last parameter. The result is decoded text; convert it with toGbk before
    // comparing it with raw bytes.
    QString body(const QString& a, const QString& status, const QString& start, const QString& end, const QString& page,
                 const QString& type = QString())
    {
        Q_UNUSED(a);
        return "sess=" + kToken + "&type=" + type + "&status=" + status + "&start=" + start + "&end=" + end + "&page=" + page;
    }
    // A Qt widget is visible only if its parents are too, so the button check also proves that the
    // Form14 window is still up.
    bool failureShown(const QString& text) { return Form14->Label1->text() == text && Form14->Button1->isVisible(); }
};

TEST_F(DownloadTest, StoppingTheDownloadLeavesTheWindowsOtherRelayRequestsAlone)
{
    relay->hang("order.jsp");
    // The window's request is held at the gate until the download has stopped.
    const auto gate = std::make_shared<vt::test::ReplyGate>();
    gate->close();
    const vt::test::GateOpenedAtEnd release(gate);
    // The handler holds its own share of the gate, since the fake relay is a fixture member and
    // outlives this test body.
    relay->server().on("POST", "/ordhub/qx/itemon.jsp", [gate](const vt::test::HttpRequest&) {
        gate->pass();
        return vt::test::HttpReply::bytes("OK");
    });
    vt::test::pressShown(Form1->SpeedButton10);
    // The worker waits for its order page.
    ASSERT_TRUE(vt::test::waitUntil([&] { return relay->endpoints().contains("order.jsp"); }));
    ASSERT_TRUE(Form1->DownloadThread && Form1->DownloadThread->isRunning());
    // A request of the window on the relay's shared client, under way while the download stops.
    auto other = std::async(std::launch::async, [&] {
        return vt::orderlist::RelayPost(relay->base(), QStringLiteral("itemon.jsp"), QStringLiteral("sess=x"));
    });
    // The stop must come while this request is in flight; without the wait it might run before the
    // request is sent, and the test would prove nothing.
    ASSERT_TRUE(vt::test::waitUntil([&] { return relay->endpoints().contains("itemon.jsp"); }));
    Form1->StopDownloadWorkers();
    EXPECT_EQ(Form1->DownloadThread->outcome(), TMyThreada::Outcome::Stopped);
    gate->open();
    QString reply;
    // get() rethrows whatever the request threw in its own thread, so a request broken off by the
    // stop would show up here.
    EXPECT_NO_THROW(reply = other.get());
    EXPECT_EQ(reply, "OK");
}

TEST_F(DownloadTest, FirstDownloadIsFullThenIncrementalWithAClosingPass)
{
    relay->reply("order.jsp", tradesPage({"1001", "1002"}));
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    ASSERT_EQ(relay->endpoints(), QStringList({"order.jsp"}));
    // Compared as GBK bytes, not as text, to pin the exact body that went over the wire.
    const QByteArray expected = vt::text::toGbk(body("", "WAIT_SELLER_SEND_GOODS", windowStart(), windowEnd(), "1"));
    EXPECT_EQ(relay->bodies("order.jsp").value(0), expected);
    EXPECT_EQ(orders(), 2);
    EXPECT_EQ(Form1->ForceFullDownload, 0);
    EXPECT_EQ(Form1->NewOrdersPending, 1);
    EXPECT_EQ(shop("firsttime"), windowStart());
    const QDateTime last = vt::text::parseDateTimeText(shop("lasttime"));
    // lasttime is set about ten minutes (600 seconds) behind the clock, so the next window
    // overlaps this one; the 30 seconds allow for the run time of the test.
    EXPECT_NEAR(last.secsTo(vt::text::Clock::now()), 600, 30);
    EXPECT_FALSE(Form14->isVisible());
    EXPECT_EQ(Form1->SpeedButton10->text(), "刷新");

    // Drops the recorded requests, so the endpoint list below holds the second download alone.
    relay->clear();
    const QString lastText = shop("lasttime");
    // Two replies for two passes: the first serves the waiting orders from page 1, the second the
    // closing pass, which asks for ALL_CLOSED with page=0 over the same start.
    relay->reply("orderi.jsp", tradesPage({"1003"}));
    relay->reply("orderi.jsp", tradesPage({}));
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    ASSERT_EQ(relay->endpoints(), QStringList({"orderi.jsp", "orderi.jsp"}));
    const QStringList bodies = relay->bodyTexts("orderi.jsp");
    EXPECT_TRUE(bodies[0].startsWith("sess=" + kToken + "&type=&status=WAIT_SELLER_SEND_GOODS&start=" + lastText + "&end="));
    EXPECT_TRUE(bodies[0].endsWith("&page=1"));
    EXPECT_TRUE(bodies[1].contains("&status=ALL_CLOSED&start=" + lastText + "&end="));
    EXPECT_TRUE(bodies[1].endsWith("&page=0"));
    EXPECT_EQ(orders(), 3);
}

TEST_F(DownloadTest, PagesFollowHasNextOnlyNearTheStart)
{
    // Here has_next starts at the 30th character and is followed, which gives the request for page
    // 2. In the next reply the padding pushes it to the 75th, so no page 3 is asked for.
    relay->reply("order.jsp", tradesPage({"2001"}, true));
    // The marker beyond the 60th character is not looked at.
    relay->reply("order.jsp", "{\"trades_sold_get_response\":{\"trades\":{\"trade\":[]},\"padding\":\"xxxxxxxxxx\",\"has_next\":true}}");
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    const QStringList b = relay->bodyTexts("order.jsp");
    ASSERT_EQ(b.size(), 2);
    EXPECT_TRUE(b[0].endsWith("&page=1"));
    EXPECT_TRUE(b[1].endsWith("&page=2"));
}

TEST_F(DownloadTest, StatusesSendTheirValuesAndLeaveTheIncrementalWindowAlone)
{
    struct Case {
        int index;
        QString status;
        QString type;
    };
    // Index 3 shares its status with the default choice and differs by type "cod" alone, which is
    // why both fields are checked.
    const Case cases[] = {{1, "WAIT_BUYER_CONFIRM_GOODS", ""}, {3, "WAIT_SELLER_SEND_GOODS", "cod"}, {5, "ALL_CLOSED", ""}};
    for (const Case& c : cases) {
        relay->clear();
        Form1->ComboBox5->setCurrentIndex(c.index);
        // Cleared after the box is changed, so that nothing the change did to the flag reaches the
        // press.
        Form1->FilterChanged = 0;
        // Even without the forced full download these statuses go to order.jsp; the incremental
        // endpoint is not used for them.
        Form1->ForceFullDownload = 0;
        relay->reply("order.jsp", tradesPage({}));
        EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
        ASSERT_EQ(relay->endpoints(), QStringList({"order.jsp"}));
        // Fields are counted from 0 and sess is field 0, so 1 to 2 cuts out
        // "type=cod&status=WAIT_SELLER_SEND_GOODS" for the second case.
        EXPECT_EQ(relay->bodyTexts("order.jsp")[0].section('&', 1, 2), "type=" + c.type + "&status=" + c.status);
        EXPECT_EQ(shop("lasttime"), "");
        EXPECT_EQ(shop("firsttime"), "");
    }
}

TEST_F(DownloadTest, RefusalShowsTheAuthorisationMessageWithoutTheToken)
{
    relay->reply("order.jsp", "{\"error_response\":{\"code\":27,\"msg\":\"Invalid session\"}}");
    EXPECT_EQ(download(), TMyThreada::Outcome::Refused);
    EXPECT_TRUE(failureShown(vt::orderlist::refusalText()));
    EXPECT_TRUE(vt::orderlist::refusalText().contains("获取授权"));
    EXPECT_FALSE(Form14->Label1->text().contains(kToken));
    // A refused download leaves the full download due, starts no merge and moves no lasttime, so a
    // later press asks for the same window again.
    EXPECT_EQ(Form1->ForceFullDownload, 1);
    EXPECT_EQ(Form1->MergeWorker.get(), nullptr);
    EXPECT_EQ(shop("lasttime"), "");
}

TEST_F(DownloadTest, SpanTooLongMakesTheNextDownloadFullAndStillMerges)
{
    Form1->ForceFullDownload = 0;
    // 60 * 48 minutes is two days, longer than the one day that the reply below allows.
    db.exec("update tuser set lasttime=:l", {{":l", now(60 * 48)}});
    // The row was changed through the test's connection; the window's table has to read it again
    // before the press.
    Form1->ADOTable1.requery();
    relay->reply("orderi.jsp", "{\"error\":\"时间跨度不能超过一天\"}");
    EXPECT_EQ(download(), TMyThreada::Outcome::SpanTooLong);
    EXPECT_EQ(Form1->ForceFullDownload, 1);
    EXPECT_EQ(Form1->FullRequestPending, 1);
    // The download ends early but still hands over to the merge worker, unlike a refusal.
    EXPECT_NE(Form1->MergeWorker.get(), nullptr);
    EXPECT_TRUE(script.texts().isEmpty());

    relay->clear();
    relay->reply("order.jsp", tradesPage({}));
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    EXPECT_EQ(relay->endpoints(), QStringList({"order.jsp"}));
    // The pending request is used up by the full download that it asked for.
    EXPECT_EQ(Form1->FullRequestPending, 0);
}

TEST_F(DownloadTest, FourFailedRequestsEndTheDownloadAndTheCountStartsAgainNextTime)
{
    // One request and three retries: the fourth failure in a row ends the download.
    for (int i = 0; i < 4; ++i)
        relay->replyStatus("order.jsp", 500);
    EXPECT_EQ(download(), TMyThreada::Outcome::NetworkFailure);
    EXPECT_EQ(relay->endpoints().size(), 4);
    EXPECT_TRUE(failureShown(vt::orderlist::networkFailureText()));
    EXPECT_EQ(shop("lasttime"), "");

    // A fresh download gets its own retries.
    relay->clear();
    // One failure, then a page. If the count of the earlier download had carried over, this first
    // failure would already have ended it.
    relay->replyStatus("order.jsp", 500);
    relay->reply("order.jsp", tradesPage({"3001"}));
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    EXPECT_EQ(relay->endpoints().size(), 2);
    EXPECT_EQ(orders(), 1);
}

TEST_F(DownloadTest, APeerThatNeverAnswersCountsAsAFailedRequest)
{
    // Hangs the first request only. It runs into the time limit set in SetUp, and the retry gets
    // the page below.
    relay->hang("order.jsp");
    relay->reply("order.jsp", tradesPage({"3101"}));
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    EXPECT_EQ(orders(), 1);
}

TEST_F(DownloadTest, FailedDetailRequestKeepsTheWindowButCompletesTheDownload)
{
    // One recipient with one mobile number throughout: her orders are hers to merge.
    const QString mobile = ",\"receiver_mobile\":\"13800000000\"";
    relay->reply("order.jsp", tradesPage({"4001"}, false, mobile));
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    const QString last = shop("lasttime");

    // The rest of the page after the failed memo is left out, the paging ends with the closing
    // pass, and the orders stored so far still reach the merge worker and the list.
    db.exec("update tuser set firsttime=''");
    Form1->ADOTable1.requery();
    Form1->NewOrdersPending = 0;
    Form1->CheckBox47->setChecked(true);
    relay->clear();
    // Two failures because the detail request is tried twice before it is given up.
    relay->replyStatus("orderfu.jsp", 500);
    relay->replyStatus("orderfu.jsp", 500);
    QString p = tradesPage({"4002", "4003", "4004"}, false, mobile);
    // The seller flag makes the download ask for the memo of 4003. So 4002 is stored, 4003 fails
    // and 4004 is not reached; with 4001 from before that makes two rows.
    p.replace("\"tid\":\"4003\"", "\"tid\":\"4003\",\"seller_flag\":2");
    relay->reply("orderi.jsp", p);
    relay->reply("orderi.jsp", tradesPage({}));
    EXPECT_EQ(download(), TMyThreada::Outcome::DetailFailed);
    EXPECT_EQ(relay->endpoints(), QStringList({"orderi.jsp", "orderfu.jsp", "orderfu.jsp", "orderi.jsp"}));
    EXPECT_EQ(relay->bodyTexts("orderfu.jsp"), QStringList({"sess=" + kToken + "&tid=4003", "sess=" + kToken + "&tid=4003"}));
    EXPECT_TRUE(relay->bodyTexts("orderi.jsp").value(1).contains("&status=ALL_CLOSED&"));
    // An unmoved lasttime makes the next incremental download start from the same point and fetch
    // the left-out orders again.
    EXPECT_EQ(shop("lasttime"), last);
    EXPECT_EQ(shop("firsttime"), windowStart());
    EXPECT_EQ(Form1->NewOrdersPending, 1);
    EXPECT_EQ(orders(), 2);
    // The merge ran: the new order and the earlier one of the same recipient are one order now.
    EXPECT_EQ(db.scalar("select count(distinct tid) from shou").toInt(), 1);
    EXPECT_EQ(db.scalar("select count(*) from shou where gid=3 and 姓名='已合并'").toInt(), 1);
    // The contents text ran after it on every row.
    EXPECT_EQ(db.scalar("select count(*) from shou where ifnull(内件信息,'') in ('','-')").toInt(), 0);
    // The list is read again aside after the merge: its rows replace the old ones once read.
    EXPECT_TRUE(vt::test::waitUntil([] {
        return !Form1->OrderListLoading() && Form1->orders().rows().active() && Form1->orders().rows().recordCount() == 2;
    })) << Form1->orders().rows().recordCount();
    // The failure stays on screen with its OK button once the merge worker is done.
    EXPECT_TRUE(failureShown(vt::orderlist::networkFailureText()));
}

TEST_F(DownloadTest, EachPageIsConvertedWithItsDetailRequestsBeforeTheNextPage)
{
    relay->always("orderfu.jsp", "{\"seller_memo\":\"备注\"}");
    relay->always("orderfull.jsp", "{\"buyer_message\":\"留言\"}");
    QString p1 = tradesPage({"4201", "4202"}, true);
    // 4201 needs both details and the buyer's message is asked for before the seller's memo; 4202
    // needs the memo alone, and 4203 on the next page the message alone.
    p1.replace("\"tid\":\"4201\"", "\"tid\":\"4201\",\"seller_flag\":1,\"has_buyer_message\":true");
    p1.replace("\"tid\":\"4202\"", "\"tid\":\"4202\",\"seller_flag\":4");
    QString p2 = tradesPage({"4203"});
    p2.replace("\"tid\":\"4203\"", "\"tid\":\"4203\",\"has_buyer_message\":true");
    relay->reply("order.jsp", p1);
    relay->reply("order.jsp", p2);
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    EXPECT_EQ(relay->endpoints(),
              QStringList({"order.jsp", "orderfull.jsp", "orderfu.jsp", "orderfu.jsp", "order.jsp", "orderfull.jsp"}));
    const QStringList tids = {"4201", "4201", "4202", "4203"};
    QStringList sent;
    for (const auto& r : relay->requests())
        if (!r.path.endsWith("order.jsp"))
            sent << vt::text::fromGbk(r.body).section("&tid=", 1);
    EXPECT_EQ(sent, tids);
    EXPECT_EQ(db.scalar("select 卖家备注 from shou where 订单号='4202'").toString(), "备注");
    EXPECT_EQ(orders(), 3);
}

TEST_F(DownloadTest, BrokenPageEndsTheDownloadAtOnceAndKeepsThePagesBeforeIt)
{
    relay->reply("order.jsp", tradesPage({"4101"}, true));
    relay->reply("order.jsp", "{\"trades_sold_get_response\":{\"has_next\":true,\"trades\":{\"trade\":[{\"tid\":");
    // Not meant to be fetched. It would answer a retry or a further page, and the endpoint list
    // below shows that neither happens although the broken page says has_next.
    relay->reply("order.jsp", tradesPage({"4102"}));
    EXPECT_EQ(download(), TMyThreada::Outcome::BadPage);
    EXPECT_EQ(relay->endpoints(), QStringList({"order.jsp", "order.jsp"}));
    EXPECT_TRUE(failureShown("结构错误或订单信息含有特殊字符需要处理！"));
    EXPECT_EQ(orders(), 1);
    // 4101 stays stored, yet the full download remains due and lasttime empty, so the next press
    // covers the whole window again.
    EXPECT_EQ(Form1->ForceFullDownload, 1);
    EXPECT_EQ(shop("lasttime"), "");
}

// A page that parses but cannot be stored because of the database names the database, not the
// page: a file held by another machine in network mode, a table that refuses the rows.
TEST_F(DownloadTest, DatabaseRefusingTheTradesIsNamedNotTakenForABadPage)
{
    struct Case {
        const char* name;
        std::function<void(vt::db::Connection&)> refuse;
        QString summary;
    };
    // The first case takes SQLite's write lock, so other connections can read but not write. The
    // second leaves the file writable and makes each insert into shou abort through a trigger.
    const Case cases[] = {
        {"locked by another writer", [](vt::db::Connection& c) { c.execNative("BEGIN IMMEDIATE"); },
         "数据库正被其他程序使用，请稍后再试。"},
        {"rows refused", [](vt::db::Connection& c) {
             c.execNative("create trigger refuse before insert on shou begin select raise(abort, 'refused'); end");
         },
         "数据重复或不完整，未能保存。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->clear();
        Form1->ForceFullDownload = 1;
        // A connection of its own, because SQLite's lock works between connections; one taken on
        // the worker's own connection would not stop it.
        vt::db::Connection other;
        ASSERT_TRUE(other.open(pf.file("order.dba")));
        c.refuse(other);
        relay->reply("order.jsp", tradesPage({"5101"}));
        EXPECT_EQ(download(), TMyThreada::Outcome::SaveFailed);
        const QString shown = Form14->Label1->text();
        // Only the beginning is compared, since further detail may follow the summary.
        EXPECT_TRUE(shown.startsWith("订单保存失败：" + c.summary)) << shown.toStdString();
        EXPECT_NE(shown, "结构错误或订单信息含有特殊字符需要处理！");
        EXPECT_TRUE(Form14->Button1->isVisible());
        // The rollback gives the write lock back for the first case; the second left no
        // transaction open. The drop comes after it and does nothing where no trigger was made.
        if (other.inTransaction())
            other.rollback();
        other.execNative("drop trigger if exists refuse");
        EXPECT_EQ(orders(), 0);
        // The orders come again with the next download.
        EXPECT_EQ(Form1->ForceFullDownload, 1);
    }
}

TEST_F(DownloadTest, SecondPressWhileRunningIsIgnored)
{
    // A long limit keeps the hung request pending. With the short one it would fail and be
    // retried, and the request count below could no longer tell a second press from a retry.
    vt::orderlist::relayHttp().setTimeouts(1000, 30000);
    relay->hang("order.jsp");
    vt::test::pressShown(Form1->SpeedButton10);
    QElapsedTimer timer;
    timer.start();
    // Events are processed while waiting because the window lives in this thread; the 180-second
    // bound turns a missing request into a failure instead of a hang.
    while (relay->server().requestCount() < 1 && timer.elapsed() < 180000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(relay->server().requestCount(), 1);
    TMyThreada* running = Form1->DownloadThread.get();
    vt::test::pressShown(Form1->SpeedButton10);
    // The first thread is still running, so the same pointer means the same download and not a new
    // one at a reused address.
    EXPECT_EQ(Form1->DownloadThread.get(), running);
    QApplication::processEvents();
    EXPECT_EQ(relay->server().requestCount(), 1);
    Form1->StopDownloadWorkers();
}

TEST_F(DownloadTest, ExitWhileAPageIsAwaitedKeepsTheStoredPagesAndMovesNoWindow)
{
    vt::orderlist::relayHttp().setTimeouts(1000, 30000);
    relay->reply("order.jsp", tradesPage({"5001", "5002"}, true));
    relay->hang("order.jsp");
    vt::test::pressShown(Form1->SpeedButton10);
    QElapsedTimer timer;
    timer.start();
    while (relay->server().requestCount() < 2 && timer.elapsed() < 180000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(relay->server().requestCount(), 2);
    // The first page is counted, and stored for good while a slow second page is awaited.
    timer.restart();
    // Two things have to arrive, in either order: the label text through this thread's event loop
    // and the rows as seen from the test's own connection, which shows them committed.
    while ((Form14->Label1->text() != "已下载及更新验证订单数量：2" || orders() != 2) && timer.elapsed() < 180000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Form14->Label1->text(), "已下载及更新验证订单数量：2");
    EXPECT_EQ(Form1->DownloadCount, 2);
    EXPECT_EQ(orders(), 2);

    timer.restart();
    Form1->StopDownloadWorkers();
    // Far below the 30-second limit, so the stop must break off the pending request and not wait
    // for it to time out.
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_TRUE(Form1->DownloadThread->isFinished());
    EXPECT_EQ(Form1->DownloadThread->outcome(), TMyThreada::Outcome::Stopped);
    EXPECT_EQ(Form1->MergeWorker.get(), nullptr);
    EXPECT_EQ(orders(), 2);
    EXPECT_EQ(db.scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(shop("lasttime"), "");
    EXPECT_EQ(Form1->ForceFullDownload, 1);
}

TEST_F(DownloadTest, TheMergeWorkerBelongsToTheDownloadUntilItEnds)
{
    // Another run holds the database: the merge worker waits for it with the window shown.
    RunInProgress run;
    relay->reply("order.jsp", tradesPage({"5101"}));
    vt::test::pressShown(Form1->SpeedButton10);
    waitFor(Form1->DownloadThread.get());
    ASSERT_NE(Form1->MergeWorker.get(), nullptr);
    QElapsedTimer timer;
    timer.start();
    while (!Form14->isVisible() && timer.elapsed() < 180000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(Form14->isVisible());
    EXPECT_FALSE(Form1->MergeWorker->isFinished());

    // 下载 again while the merge worker still runs: ignored.
    TMyThreada* first = Form1->DownloadThread.get();
    // Sets the request count back to zero, so that the check after the second press sees new
    // requests only.
    relay->clear();
    vt::test::pressShown(Form1->SpeedButton10);
    EXPECT_EQ(Form1->DownloadThread.get(), first);
    EXPECT_EQ(relay->server().requestCount(), 0);

    // Stopped while it waits: it ends once the other run lets go, and closes the window.
    std::thread releaser([&run, merge = Form1->MergeWorker.get()] {
        while (!merge->isInterruptionRequested())
            std::this_thread::yield();
        run.release();
    });
    Form1->StopDownloadWorkers();
    releaser.join();
    EXPECT_TRUE(Form1->MergeWorker->isFinished());
    EXPECT_FALSE(Form14->isVisible());
    // The stored order is not lost when the merge that should follow it is stopped.
    EXPECT_EQ(orders(), 1);
}

TEST_F(DownloadTest, TypedTextInTheHourBoxNeverReachesAStatement)
{
    Form1->ComboBox1->setEditable(true);
    // One text that would end the quoted value and add a statement, one number just past the last
    // hour, and one valid digit followed by a quote. Each has to be refused before a request is
    // sent.
    for (const QString& bad : {QStringLiteral("'; drop table tuser; --"), QStringLiteral("24"), QStringLiteral("5'--")}) {
        relay->clear();
        Form1->ComboBox1->setEditText(bad);
        Form1->FilterChanged = 0;
        EXPECT_EQ(download(), TMyThreada::Outcome::BadWindow) << bad.toStdString();
        EXPECT_TRUE(failureShown(badWindowText()));
        EXPECT_EQ(relay->server().requestCount(), 0);
        EXPECT_EQ(db.scalar("select count(*) from tuser").toInt(), 1);
    }

    // The same boxes with a real hour: the list shows the downloaded window.
    Form1->ComboBox1->setEditText("8");
    Form1->FilterChanged = 0;
    relay->reply("order.jsp", tradesPage({"4301"}));
    EXPECT_EQ(download(), TMyThreada::Outcome::Completed);
    // The typed 8 is filled up to 08, giving the start 08:00:00 both in the request and in the
    // list's condition.
    EXPECT_TRUE(relay->bodyTexts("order.jsp").value(0).contains("&start=2024-03-01 08:00:00&"));
    EXPECT_TRUE(Form1->orders().condition().timeClause().startsWith("pay_time>='2024-03-01 08:00:00' and pay_time<='"));
    EXPECT_EQ(db.scalar("select count(*) from tuser").toInt(), 1);
    // The list is read again aside after the merge: its rows replace the old ones once read.
    EXPECT_TRUE(vt::test::waitUntil([] {
        return !Form1->OrderListLoading() && Form1->orders().rows().active() && Form1->orders().rows().recordCount() == 1;
    })) << Form1->orders().rows().recordCount();
}

TEST(DownloadWindow, HoursAndMinutesAreCheckedBeforeUse)
{
    struct Case {
        QString text;
        int max;
        QString field;
    };
    // An empty field means refused. Blanks around the number are dropped (" 23 " gives 23) and one
    // digit is padded ("7" gives 07), but three digits are refused even when the value fits
    // ("007"), as are full-width digits and a blank between digits.
    const Case cases[] = {{"0", 23, "00"},     {"7", 23, "07"},    {" 23 ", 23, "23"}, {"24", 23, ""},
                          {"59", 59, "59"},    {"60", 59, ""},     {"", 59, ""},       {"-1", 23, ""},
                          {"1'", 23, ""},      {"０５", 59, ""},   {"007", 59, ""},    {"1 2", 23, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(clockField(c.text, c.max), c.field) << c.text.toStdString();
}

TEST_F(DownloadTest, AWorkerFreedWhileItWaitsForTheWindowEndsWithoutDeadlock)
{
    // The worker waits for another run, then hands its end to the GUI thread while that thread
    // is freeing it.
    RunInProgress run;
    relay->reply("order.jsp", tradesPage({"5201"}));
    vt::test::pressShown(Form1->SpeedButton10);
    waitFor(Form1->DownloadThread.get());
    ASSERT_NE(Form1->MergeWorker.get(), nullptr);
    ASSERT_FALSE(Form1->MergeWorker->isFinished());
    // The other run lets go once the worker is being freed.
    std::thread releaser([&run, merge = Form1->MergeWorker.get()] {
        while (!merge->isInterruptionRequested())
            std::this_thread::yield();
        run.release();
    });
    QElapsedTimer timer;
    timer.start();
    // Freed from the GUI thread, the one to which the worker hands its end. If each waited for the
    // other, the test would hang here.
    Form1->MergeWorker.reset();
    Form1->DownloadThread.reset();
    releaser.join();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(orders(), 1);
}

TEST_F(DownloadTest, AnUnknownReplyEndsQuietly)
{
    relay->reply("order.jsp", "<html>maintenance</html>");
    // The reply is neither a refusal nor a page of trades. No message, window or merge follows,
    // but the full download stays due.
    EXPECT_EQ(download(), TMyThreada::Outcome::Unaccepted);
    EXPECT_FALSE(Form14->isVisible());
    EXPECT_TRUE(script.texts().isEmpty());
    EXPECT_EQ(Form1->MergeWorker.get(), nullptr);
    EXPECT_EQ(Form1->ForceFullDownload, 1);
}

TEST_F(DownloadTest, ShopWithoutTokenIsSentToTheAuthorisation)
{
    db.exec("update tuser set sess=''");
    Form1->ADOTable1.requery();
    vt::test::pressShown(Form1->SpeedButton10);
    // The message, then 获取授权 opens the authorisation window.
    EXPECT_EQ(script.texts(), QStringList({"首次使用，请先获取授权！", "TForm6"}));
    EXPECT_EQ(Form1->DownloadThread, nullptr);
}

TEST_F(DownloadTest, BrowserRoadWhenTheOlderInterfaceOrPageReadingIsChosen)
{
    Form1->RadioGroup1->setItemIndex(0); // 普通抓取
    vt::test::pressShown(Form1->SpeedButton10);
    Form1->RadioGroup1->setItemIndex(2); // 极速接口, but on the older relay base
    Form1->Label61->setText(relay->oldBase());
    vt::test::pressShown(Form1->SpeedButton10);
    // Still null after both presses: neither the first choice nor the older base starts the worker
    // or sends a request to the relay.
    EXPECT_EQ(Form1->DownloadThread, nullptr);
    EXPECT_EQ(relay->server().requestCount(), 0);
}

TEST_F(DownloadTest, NothingToFetchWhenLasttimeIsAtTheWindowEnd)
{
    // Cleared because a forced full download would start from the window's own start and ignore
    // lasttime. With lasttime equal to the window's end, no time is left to ask for.
    Form1->ForceFullDownload = 0;
    db.exec("update tuser set lasttime=:l", {{":l", windowEnd()}});
    Form1->ADOTable1.requery();
    EXPECT_EQ(download(), TMyThreada::Outcome::NothingToFetch);
    EXPECT_EQ(relay->server().requestCount(), 0);
    EXPECT_EQ(Form1->ComboBox7->currentText(), "全部");
}

TEST_F(DownloadTest, TokenRefreshAtTheAgeBoundary)
{
    struct Case {
        int minutes;
        bool refresh;
    };
    // At 4290 minutes (71 and a half hours) the token is still used; one minute more and it is
    // refreshed first.
    for (const Case c : {Case{4290, false}, Case{4291, true}}) {
        relay->clear();
        // Written again in each pass, so that the second case does not start from values left by
        // the first.
        db.exec("update tuser set sess=:s,resess='RT-1',retime=:r", {{":s", kToken}, {":r", now(c.minutes)}});
        Form1->ADOTable1.requery();
        Form1->ShopSession = kToken;
        Form1->ForceFullDownload = 1;
        if (c.refresh)
            relay->reply("token.jsp", "\r\n {\"access_token\":\"NEW-A\",\"refresh_token\":\"NEW-R\",\"r2_expires_in\":259200}");
        relay->reply("order.jsp", tradesPage({}));
        EXPECT_EQ(download(), TMyThreada::Outcome::Completed) << c.minutes;
        if (!c.refresh) {
            EXPECT_EQ(relay->endpoints(), QStringList({"order.jsp"}));
            continue;
        }
        EXPECT_EQ(relay->endpoints(), QStringList({"token.jsp", "order.jsp"}));
        EXPECT_EQ(relay->bodies("token.jsp").value(0), QByteArray("resess=RT-1"));
        EXPECT_EQ(shop("sess"), "NEW-A");
        EXPECT_EQ(shop("resess"), "NEW-R");
        EXPECT_LE(qAbs(vt::text::parseDateTimeText(shop("retime")).secsTo(vt::text::Clock::now())), 5);
        EXPECT_EQ(Form1->ShopSession, "NEW-A");
        // The page request has to carry the new token in the same download, not from the next
        // press on.
        EXPECT_TRUE(relay->bodyTexts("order.jsp")[0].startsWith("sess=NEW-A&"));
    }
}

TEST_F(DownloadTest, RefusedRefreshKeepsTheShopRowAndAsksNoPage)
{
    // Kept as text, because the row is later compared with exactly this value. 5000 minutes is
    // past the 4290 limit, so the refresh is due.
    const QString old = now(5000);
    db.exec("update tuser set retime=:r", {{":r", old}});
    Form1->ADOTable1.requery();
    relay->reply("token.jsp", "{\"error_response\":\"invalid refresh token\"}");
    EXPECT_EQ(download(), TMyThreada::Outcome::Refused);
    // No order.jsp follows: the download ends at the refused refresh and does not try the old
    // token.
    EXPECT_EQ(relay->endpoints(), QStringList({"token.jsp"}));
    EXPECT_EQ(shop("sess"), kToken);
    EXPECT_EQ(shop("retime"), old);
    EXPECT_TRUE(failureShown(vt::orderlist::refusalText()));
}

// ---- relay rules without the window ----

TEST(Relay, RefusalMarkerMustStartWithinTheFirstEightPositions)
{
    // Seven characters ahead put the marker at the eighth position, which still counts; eight put
    // it at the ninth, which does not. So the word error deep inside a normal page is not taken
    // for a refusal.
    EXPECT_TRUE(vt::orderlist::RelayRefusal("1234567error_x"));
    EXPECT_FALSE(vt::orderlist::RelayRefusal("12345678error_x"));
    EXPECT_TRUE(vt::orderlist::RelayRefusal("{\"error_response\":1}"));
    EXPECT_FALSE(vt::orderlist::RelayRefusal(""));
}

TEST(Relay, TokenAgeIsAbsoluteAndUnreadableTimesAreDue)
{
    const QDateTime t(QDate(2024, 3, 10), QTime(12, 0, 30));
    EXPECT_FALSE(vt::orderlist::tokenRefreshDue(vt::text::dateTimeText(t.addSecs(-4290 * 60)), t));
    EXPECT_TRUE(vt::orderlist::tokenRefreshDue(vt::text::dateTimeText(t.addSecs(-4291 * 60)), t));
    // A time ahead of the clock counts by its distance too: 4291 minutes in the future is as due
    // as 4291 in the past. Empty or unreadable text is due as well.
    EXPECT_TRUE(vt::orderlist::tokenRefreshDue(vt::text::dateTimeText(t.addSecs(4291 * 60)), t));
    EXPECT_TRUE(vt::orderlist::tokenRefreshDue("", t));
    EXPECT_TRUE(vt::orderlist::tokenRefreshDue("not a time", t));
}

TEST(Relay, RefreshBodiesAndReplies)
{
    vt::test::FakeRelay relay;
    // These tests run without the fixture, so they reset the shared client themselves.
    vt::orderlist::relayHttp().reset();
    const QDateTime t(QDate(2024, 3, 10), QTime(12, 0, 0));
    vt::orderlist::ShopTokens tok{"A", "", ""};
    // An access token alone is not enough: the reply is refused and tok keeps its old session, so
    // no half-filled pair is taken over. The request goes out even with an empty refresh token, as
    // "resess=".
    relay.reply("token.jsp", "{\"r2_expires_in\":1,\"access_token\":\"X\"}"); // no refresh token
    EXPECT_EQ(vt::orderlist::refreshTokens(vt::orderlist::relayHttp(), relay.base(), tok, t),
              vt::orderlist::RefreshOutcome::Refused);
    EXPECT_EQ(relay.bodies("token.jsp").value(0), QByteArray("resess="));
    EXPECT_EQ(tok.sess, "A");

    // An HTTP error status is reported as a network failure, apart from a refusal that the relay
    // put into words.
    relay.replyStatus("token.jsp", 502);
    EXPECT_EQ(vt::orderlist::refreshTokens(vt::orderlist::relayHttp(), relay.base(), tok, t),
              vt::orderlist::RefreshOutcome::NetworkFailure);
}

TEST(Relay, FormBodyTravelsAsRawGbkWithoutEncoding)
{
    vt::test::FakeRelay relay;
    vt::orderlist::relayHttp().reset();
    relay.reply("x.jsp", "好");
    // Holds a blank, colons, Chinese characters and an empty last value; form encoding would
    // change the first three, while here the bytes must equal the plain GBK text.
    const QString body = "sess=a b&start=2015-12-16 17:00:00&name=张三&v=";
    EXPECT_EQ(vt::orderlist::RelayPost(relay.base(), "x.jsp", body), "好");
    const auto r = relay.requests().value(0);
    EXPECT_EQ(r.body, vt::text::toGbk(body));
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded;charset=gbk");
}

TEST(Relay, LasttimeStepsBackTenMinutesOrThirtyOnElevenEleven)
{
    // The date inside the given time decides, not today's: 20:15:03 on 11-11 goes back thirty
    // minutes to 19:45:03, and on the next day ten minutes to 20:05:03.
    EXPECT_EQ(nextLastTime("2015-11-11 20:15:03"), "2015-11-11 19:45:03");
    EXPECT_EQ(nextLastTime("2015-11-12 20:15:03"), "2015-11-12 20:05:03");
}

} // namespace
