// Electronic waybill numbers from the program as it starts, while a download and its merge reopen
// the order list: a fake relay names each number after the trade it was asked for, so a number
// stored on any other order shows. Input goes through the windows as a hand gives it.
#include "tests/app/LandingShop.h"
#include "tests/support/BareScreen.h"
#include "tests/support/Hand.h"
#include "tests/support/HeldFileWaits.h"
#include "tests/support/OrderGrid.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/ReplyGate.h"

#include "editing/Merge.h"
#include "platform/db/Dataset.h"
#include "platform/ui/PeerWaitWindow.h"
#include "store/NumberClaims.h"
#include "waybill/NumberJournal.h"
#include "waybill/PeerWait.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::waitUntil;

// The relay's number for a trade: "YD-" and the trade's id, with the sorting code of the relay.
QByteArray numberFor(const QString& tid)
{
    QByteArray inner = vt::text::toGbk(QStringLiteral("{\"sortation\":{\"name\":\"310 A1\"},\"waybillCode\":\"YD-%1\"}").arg(tid));
    inner.replace("\"", "\\\"");
    return "{\"print_data\":\"" + inner + "\"}";
}

class NumberOnItsOrder : public vt::test::LandingShop {
protected:
    // The relay's numbers pass this gate: a test closes it to hold a number until it lets it come.
    std::shared_ptr<vt::test::ReplyGate> numbers = std::make_shared<vt::test::ReplyGate>();

    NumberOnItsOrder() { peerTimeoutMs = 5000; }

    // Three waiting orders of three recipients, without numbers.
    void addOrders(vt::db::Connection& c) override
    {
        for (int i = 1; i <= 3; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,电话,"
                   "手机,省,城市,区,详细地址,地址,内件信息,品名,数量,总数量,channel,cod,type,快单打印,已发货,sendtime,快递单号,"
                   "refound) values (:t,:t,1,1,0,0,'等待发货',:p,:p,:p,:n,:n,:m,:m,'浙江省','宁波市','鄞州区','中山路2号',"
                   "'浙江省宁波市鄞州区中山路2号','杯子*1','杯子',1,1,'TB',false,'fixed',false,false,0,'',0)",
                   {{":t", QStringLiteral("T%1").arg(i)},
                    {":p", QStringLiteral("2024-03-05 10:0%1:00").arg(i)},
                    {":n", QStringLiteral("收件人%1").arg(i)},
                    {":m", QStringLiteral("1390000000%1").arg(i)}});
    }

    void prepareFolder() override
    {
        LandingShop::prepareFolder();
        // Numbers named after the trade in the request.
        relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [gate = numbers](const HttpRequest& r) {
            static const QRegularExpression tradeKey(QStringLiteral("trade_order_list\":\\[\"([^\"]+)\""));
            const auto m = tradeKey.match(vt::text::fromGbk(r.body));
            gate->pass();
            return HttpReply::bytes(numberFor(m.hasMatch() ? m.captured(1) : QStringLiteral("?")));
        });
    }

    void SetUp() override
    {
        LandingShop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(form->GridRowCount(), 3);
    }

    void TearDown() override
    {
        numbers->open();
        LandingShop::TearDown();
    }

    // A click on a cell of the order's row: the tick column ticks it, any other selects it.
    void clickOrder(const QString& tid, bool tick)
    {
        const int row = gridRow(tid);
        ASSERT_GE(row, 0) << tid.toStdString();
        int col = -1;
        const QStringList columns = vt::test::gridFields(*form);
        for (int c = 0; c < columns.size(); ++c)
            if ((columns[c] == QLatin1String("gid")) == tick && !form->DBGridEh1->isColumnHidden(c)) {
                col = c;
                break;
            }
        ASSERT_GE(col, 0);
        QTableView* g = form->DBGridEh1;
        const QModelIndex i = form->DBGridEh1->model()->index(row, col);
        g->scrollTo(i);
        QTest::mouseClick(g->window()->windowHandle(), Qt::LeftButton, {},
                          g->viewport()->mapTo(g->window(), g->visualRect(i).center()));
        QApplication::processEvents();
    }
    void tickOrders(const QStringList& tids)
    {
        for (const QString& t : tids)
            clickOrder(t, true);
        ASSERT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), tids.size());
    }
    // 获取单号 on the e-waybill window (which 获取电子面单号 opens after the account query).
    void pressGetNumber()
    {
        Form12->Label7->hide();
        Form12->show();
        QApplication::processEvents();
        press(Form12->SpeedButton5);
    }
    QString number(const QString& tid)
    {
        return form->ADOConnection2.scalar("select 快递单号 from shou where tid=:t and orderno=1", {{":t", tid}}).toString();
    }
    // Every number in the table is the one the relay gave for that very order.
    void expectNoNumberOnAnotherOrder()
    {
        vt::db::Dataset d(&form->ADOConnection2);
        d.setSql("select tid,快递单号 from shou");
        d.open();
        for (d.first(); !d.eof(); d.next()) {
            const QString n = d.asString("快递单号");
            EXPECT_TRUE(n.isEmpty() || n == "YD-" + d.asString("tid")) << d.asString("tid").toStdString() << ": " << n.toStdString();
        }
    }
    int numberRequests() const { return relay->server().requests("/ordhub/qx/waybgeta1.jsp").size(); }
    // The relay answers at once, but first `meanwhile` runs for the order `tid` on a connection
    // of its own, as another machine sharing the database would.
    void relayLetsAnotherMachineIn(const QString& tid, std::function<void(vt::db::Connection&)> meanwhile)
    {
        const QString file = pf.file("order.dba");
        relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [=](const HttpRequest& r) {
            static const QRegularExpression tradeKey(QStringLiteral("trade_order_list\":\\[\"([^\"]+)\""));
            const QString asked = tradeKey.match(vt::text::fromGbk(r.body)).captured(1);
            if (asked == tid) {
                vt::db::Connection other;
                if (other.open(file))
                    meanwhile(other);
            }
            return HttpReply::bytes(numberFor(asked));
        });
    }
    QString closingText() const { return Form14->Label1->text(); }
    QString unstoredFile() const { return vt::waybill::NumberJournal::unstoredPath(form->ProgramFolder); }
    QString unstoredText() const
    {
        QFile f(unstoredFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// A batch of three ticked orders pressed while a download runs: refused with a message, the
// download and merge reopen the list, and the batch pressed again gives each ticked order its
// own number and the new order none.
TEST_F(NumberOnItsOrder, BatchPressedWhileADownloadRunsThenEachTickedOrderGetsItsOwn)
{
    tickOrders({"T1", "T2", "T3"});
    // A number asked for now is held until the download and its merge have reopened the list.
    numbers->close();
    pressDownload();
    pressGetNumber();
    EXPECT_TRUE(script.wasShown(TForm12::downloadRunningText())) << script.texts().join('|').toStdString();
    ASSERT_NO_FATAL_FAILURE(land());
    numbers->open();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning(); }));
    EXPECT_EQ(numberRequests(), 0);
    expectNoNumberOnAnotherOrder();

    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning(); }));
    for (const char* t : {"T1", "T2", "T3"})
        EXPECT_EQ(number(t), QStringLiteral("YD-%1").arg(t)) << script.texts().join('|').toStdString();
    EXPECT_EQ(number("2001"), "");
    EXPECT_EQ(numberRequests(), 3);
    expectNoNumberOnAnotherOrder();
    EXPECT_EQ(Form14->Label1->text(), QStringLiteral("已获取单号数量：3/3"));
}

// 下载 pressed between two orders of a running batch: the merge's list refresh and its closing of
// the progress window do not break in; the batch waits for them, then serves its own orders.
TEST_F(NumberOnItsOrder, DownloadAndMergeBetweenTwoOrdersOfABatch)
{
    tickOrders({"T1", "T2", "T3"});
    // The first number comes; the next ones wait until the download's list may land.
    numbers->close();
    numbers->let(1);
    bool pressed = false;
    int ticksWhileHeld = 0;
    QObject between;
    QObject::connect(Form12->Timer2, &QTimer::timeout, &between, [&] {
        if (pressed) {
            // The batch's ticks while the download waits for its list.
            if (landing->waiting() > 0)
                ++ticksWhileHeld;
            return;
        }
        // Between two orders: right after the batch's tick that served the first one.
        if (vt::waybill::currentPeerWait() || !Form12->batchRunning() || numberRequests() != 1)
            return;
        pressed = true;
        pressDownload();
    });
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return pressed; })) << script.texts().join('|').toStdString();
    // The batch ticks on while the download runs, and asks for nothing.
    ASSERT_TRUE(waitUntil([&] { return ticksWhileHeld >= 2 || vt::waybill::currentPeerWait() || numberRequests() > 1; }));
    EXPECT_EQ(vt::waybill::currentPeerWait(), nullptr);
    EXPECT_EQ(numberRequests(), 1);
    letLand();
    numbers->open();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning() && landed(); }))
        << script.texts().join('|').toStdString();
    EXPECT_GE(gridRow("2001"), 0);
    for (const char* t : {"T1", "T2", "T3"})
        EXPECT_EQ(number(t), QStringLiteral("YD-%1").arg(t)) << script.texts().join('|').toStdString();
    EXPECT_EQ(number("2001"), "");
    EXPECT_EQ(numberRequests(), 3);
    expectNoNumberOnAnotherOrder();
    EXPECT_EQ(Form14->Label1->text(), QStringLiteral("已获取单号数量：3/3"));
    EXPECT_TRUE(Form14->isVisible());
}

// One order's number pressed while a download runs: refused; once the list is reopened the
// number pressed for the chosen order lands on it, not on the list's first row.
TEST_F(NumberOnItsOrder, SingleOrderPressedWhileADownloadRunsLandsOnItsOrder)
{
    // A number asked for now is held until the download and its merge have reopened the list.
    numbers->close();
    clickOrder("T1", false);
    pressDownload();
    pressGetNumber();
    EXPECT_TRUE(script.wasShown(TForm12::downloadRunningText())) << script.texts().join('|').toStdString();
    ASSERT_NO_FATAL_FAILURE(land());
    numbers->open();
    ASSERT_TRUE(waitUntil([&] { return !vt::waybill::currentPeerWait(); }));
    EXPECT_EQ(numberRequests(), 0);
    expectNoNumberOnAnotherOrder();
    EXPECT_EQ(number("T1"), "");

    clickOrder("T1", false);
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return numberRequests() == 1 && !vt::waybill::currentPeerWait(); }));
    EXPECT_EQ(number("T1"), "YD-T1");
    expectNoNumberOnAnotherOrder();
    EXPECT_EQ(form->GridValue(gridRow("T1") + 1, "快递单号").toString(), "YD-T1");
}

// The seller ticked T1 and T2; another machine takes T2's tick away before 获取单号 is pressed:
// the press serves the orders the list shows ticked, as a batch (not as one order), which finds
// T2 unticked at its turn and names it.
TEST_F(NumberOnItsOrder, APressServesTheOrdersTheListShowsTicked)
{
    ASSERT_NO_FATAL_FAILURE(tickOrders({"T1", "T2"}));
    ASSERT_NO_FATAL_FAILURE(otherMachine("update shou set gid=0 where tid='T2'"));
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning() && !vt::waybill::currentPeerWait(); }));
    EXPECT_FALSE(script.wasShown(QStringLiteral("单个订单不必勾选！"))) << script.texts().join('|').toStdString();
    EXPECT_TRUE(Form14->Label1->text().contains(QStringLiteral("订单T2在获取单号期间已取消勾选，未获取单号。")))
        << Form14->Label1->text().toStdString();
    EXPECT_EQ(number("T1").toStdString(), "YD-T1");
    EXPECT_EQ(number("T2").toStdString(), "");
    EXPECT_EQ(number("T3").toStdString(), "");
}

// The account runs out at the second order of a batch over the orders the select-all box ticked:
// the count, the message, the grid on the order without a number, and every listed order
// unticked again, as the select-all box's own handler does when it is unticked.
TEST_F(NumberOnItsOrder, ExhaustedAccountUnticksTheOrdersTheSelectAllBoxTicked)
{
    int asked = 0;
    relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [&asked](const HttpRequest& r) {
        static const QRegularExpression tradeKey(QStringLiteral("trade_order_list\":\\[\"([^\"]+)\""));
        if (++asked == 2)
            return HttpReply::bytes("{\"error_response\":{\"msg\":\"waybill account not enough\"}}");
        return HttpReply::bytes(numberFor(tradeKey.match(vt::text::fromGbk(r.body)).captured(1)));
    });
    press(form->CheckBox1); // 选择/取消
    ASSERT_TRUE(form->CheckBox1->isChecked());
    ASSERT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 3);
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning(); }));
    EXPECT_TRUE(script.wasShown(QStringLiteral("没有足够的可用单号数量！"))) << script.texts().join('|').toStdString();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(number("T3"), "YD-T3");
    EXPECT_EQ(number("T2"), "");
    EXPECT_EQ(form->GridValue(form->GridRecNo(), "tid").toString(), "T2");
    EXPECT_EQ(Form14->Label1->text(), QStringLiteral("已获取单号数量：1/2"));
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 0);
    for (int r = 0; r < form->GridRowCount(); ++r)
        EXPECT_EQ(form->GridValue(r + 1, "gid").toInt(), 0) << r;
}

// The closing text counts the orders the batch asked numbers for, names the one it passed over,
// and stands clear of the OK button on a 1024 x 768 screen; OK closes the window.
TEST_F(NumberOnItsOrder, ClosingTextCountsTheAskedOrdersAndStandsClearOfOk)
{
    form->ADOConnection2.exec("update shou set 快递单号='YD-T2' where tid='T2'");
    press(form->SpeedButton22); // 查询
    tickOrders({"T1", "T2", "T3"});
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning(); }));
    EXPECT_EQ(numberRequests(), 2);
    QLabel* text = Form14->Label1;
    QPushButton* ok = Form14->Button1;
    EXPECT_EQ(text->text(), QStringLiteral("已获取单号数量：2/2\n1个订单已有单号，未重复获取。"));
    ASSERT_TRUE(Form14->isVisible());
    ASSERT_TRUE(ok->isVisible());
    const QRect inside = Form14->rect();
    EXPECT_FALSE(text->geometry().intersects(ok->geometry()));
    EXPECT_TRUE(inside.contains(text->geometry()));
    EXPECT_TRUE(inside.contains(ok->geometry()));
    EXPECT_GE(text->height(), text->sizeHint().height());
    EXPECT_GE(text->width(), text->sizeHint().width());
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(Form14->frameGeometry()));
    press(ok);
    EXPECT_TRUE(waitUntil([&] { return !Form14->isVisible(); }));
}

// Another machine works on an order while we wait for its number, in a batch or alone: it numbers
// the order in a write it holds for a moment, or deletes it. That order keeps the other machine's
// number (or stays gone), the batch's other orders get theirs, the closing count says what was
// stored, and the number the relay issued for it is named with its order and kept in a file of
// the program folder.
class OtherMachineMeanwhile : public NumberOnItsOrder, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(OtherMachineMeanwhile, TheOrderKeepsWhatItGotAndTheIssuedNumberIsNamedAndKept)
{
    const auto [deletes, batch] = GetParam();
    vt::test::HeldFileWaits waits; // sees the batch's writer, whose connection opens with the batch
    relayLetsAnotherMachineIn("T2", [this, deletes, &waits](vt::db::Connection& other) {
        other.begin();
        if (deletes)
            other.exec("delete from shou where tid='T2'");
        else
            other.exec("update shou set 快递单号='ZT-OTHER',快递='中通' where tid='T2'");
        // A number the relay gave before this request and not yet in its order is on its way
        // there: the write is held until the program's writer has met it.
        const int given = numberRequests() - 1;
        if (other.scalar("select count(*) from shou where 快递单号 like 'YD-%'").toInt() < given) {
            EXPECT_TRUE(waits.waitForAWaiter());
        }
        other.commit();
    });
    if (batch)
        tickOrders({"T1", "T2", "T3"});
    else
        clickOrder("T2", false);
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning() && !vt::waybill::currentPeerWait() && numberRequests() > 0; }));
    EXPECT_EQ(numberRequests(), batch ? 3 : 1);
    EXPECT_EQ(number("T1"), batch ? "YD-T1" : "");
    EXPECT_EQ(number("T3"), batch ? "YD-T3" : "");
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where tid='T2'").toInt(), deletes ? 0 : 1);
    if (!deletes)
        EXPECT_EQ(number("T2"), "ZT-OTHER");
    // The list shows what the order holds, not the number that was not stored.
    if (gridRow("T2") >= 0)
        EXPECT_EQ(form->GridValue(gridRow("T2") + 1, "快递单号").toString(), deletes ? "" : "ZT-OTHER");
    const QString line = deletes ? QStringLiteral("订单T2已被删除，获取的单号YD-T2未保存")
                                 : QStringLiteral("订单T2等待期间已有单号ZT-OTHER（保留），本次获取的单号YD-T2未保存");
    const QString file = QDir::toNativeSeparators(unstoredFile());
    if (batch)
        EXPECT_EQ(closingText(), QStringLiteral("已获取单号数量：2/3\n%1。\n未保存的单号已记入“%2”。").arg(line, file))
            << script.texts().join('|').toStdString();
    else
        EXPECT_TRUE(script.wasShown(QStringLiteral("%1。\n该单号已记入“%2”。").arg(line, file)))
            << script.texts().join('|').toStdString();
    EXPECT_TRUE(unstoredText().contains(line)) << unstoredText().toStdString();
    EXPECT_FALSE(QFile::exists(vt::waybill::NumberJournal::journalPath(form->ADOConnection2.path())));
}

INSTANTIATE_TEST_SUITE_P(NumberedOrDeletedInABatchOrAlone, OtherMachineMeanwhile,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// The main window closed (as the window manager closes it) while a batch waits for an order's
// number. 否: nothing changes, the batch serves every order. 是: the batch ends and the program
// with it; the relay is never asked again and the number it issued is stored.
class CloseDuringABatchWait : public NumberOnItsOrder, public ::testing::WithParamInterface<int> {};

TEST_P(CloseDuringABatchWait, NoChangesNothingAndYesNeverAsksAgain)
{
    const int answer = GetParam();
    tickOrders({"T1", "T2", "T3"});
    // The first number is held until the main window has been closed inside its wait (the
    // batch's first request runs inside the press, so the closer lets it come).
    numbers->close();
    script.answer(answer);
    bool closed = false;
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Inside the wait, before its window shows and holds the main window.
        if (closed || !vt::waybill::currentPeerWait())
            return;
        closed = true;
        form->windowHandle()->close();
        numbers->open();
    });
    closer.start();
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return closed && !Form12->batchRunning(); })) << script.texts().join('|').toStdString();
    closer.stop();
    EXPECT_EQ(script.texts().count(QStringLiteral("确定要退出程序吗？")), 1) << script.texts().join('|').toStdString();
    if (answer == vt::ui::No) {
        EXPECT_FALSE(vt::ui::terminated());
        for (const char* t : {"T1", "T2", "T3"})
            EXPECT_EQ(number(t), QStringLiteral("YD-%1").arg(t));
        EXPECT_EQ(numberRequests(), 3);
        EXPECT_EQ(closingText(), QStringLiteral("已获取单号数量：3/3"));
        return;
    }
    EXPECT_TRUE(vt::ui::terminated());
    // The batch has ended with no next step armed, so no further request can come.
    EXPECT_FALSE(Form12->Timer2->isActive());
    QApplication::processEvents();
    EXPECT_EQ(numberRequests(), 1);
    EXPECT_EQ(number("T3"), "YD-T3");
    EXPECT_EQ(number("T2"), "");
    EXPECT_EQ(number("T1"), "");
    EXPECT_TRUE(closingText().startsWith(QStringLiteral("已获取单号数量：1/1\n已停止获取单号。"))) << closingText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringABatchWait, ::testing::Values(int(vt::ui::No), int(vt::ui::Yes)));

// 修改订单 saved between two orders of a batch unticks the order it saved: the batch passes it
// over and says which order and why; a batch stopped during its first request says what was
// asked and stopped, and how many orders it left.
TEST_F(NumberOnItsOrder, OrdersPassedOverOrStoppedAreNamedInTheClosingText)
{
    tickOrders({"T1", "T2", "T3"});
    // The seller has T1 open for modification and retypes its recipient.
    clickOrder("T1", false);
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, QStringLiteral("MenuItem3"), gridRow("T1")));
    ASSERT_TRUE(Form10 && Form10->isVisible());
    QLineEdit* recipient = Form10->Edit5;
    press(recipient);
    QTest::keyClick(recipient->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : QByteArray("Li Lei"))
        QTest::keyClick(recipient->window()->windowHandle(), c);
    ASSERT_EQ(recipient->text(), "Li Lei");

    // 确定 pressed between two orders of the batch: right after the batch's tick that served the
    // first order (a timer of the test's own would race the batch's tick for the gap).
    // The first number comes; the next ones wait until 确定 has been pressed.
    numbers->close();
    numbers->let(1);
    bool saved = false;
    QObject between;
    QObject::connect(Form12->Timer2, &QTimer::timeout, &between, [&] {
        if (saved || vt::waybill::currentPeerWait() || !Form12->batchRunning() || numberRequests() != 1)
            return;
        saved = true;
        press(Form10->SpeedButton8); // 确定
        numbers->open();
    });
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return saved && !Form12->batchRunning(); })) << script.texts().join('|').toStdString();
    EXPECT_FALSE(Form10->isVisible());
    EXPECT_EQ(form->ADOConnection2.scalar("select 姓名 from shou where tid='T1'").toString(), "Li Lei");
    EXPECT_EQ(number("T1"), "");
    EXPECT_EQ(numberRequests(), 2);
    EXPECT_EQ(closingText(), QStringLiteral("已获取单号数量：2/2\n订单T1在获取单号期间已被修改（修改后不再勾选），未获取单号。"))
        << script.texts().join('|').toStdString();
    press(Form14->Button1);

    // A new batch over the three, stopped with 停止 during its first request.
    form->ADOConnection2.exec("update shou set 快递单号='',gid=0");
    press(form->SpeedButton22); // 查询
    tickOrders({"T1", "T2", "T3"});
    relay->clear();
    // The number is held: 停止 pressed once the wait's window shows (inside the wait).
    numbers->close();
    bool stopped = false;
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        QDialog* w = vt::waybill::currentPeerWait();
        if (stopped || !w || !w->isVisible())
            return;
        stopped = true;
        press(static_cast<vt::ui::PeerWaitWindow*>(w)->stop);
    });
    stopper.start();
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return stopped && !Form12->batchRunning(); }));
    stopper.stop();
    EXPECT_EQ(numberRequests(), 1);
    EXPECT_EQ(closingText(), QStringLiteral("已获取单号数量：0/1\n已停止获取单号。订单T3的单号请求已停止，未获取单号。\n"
                                            "另有2个勾选的订单未获取单号。"));
}

// While the batch asks for T2's number, another machine stores a trade of T2's recipient and its
// merge makes T2 a line of that trade's order: T2's number is stored on no row (a line's number is
// never sent), the closing text names what became of T2, and the number is kept in the file of
// unstored numbers; T1 and T3 get theirs.
TEST_F(NumberOnItsOrder, ABatchOrderMergedDuringItsWaitGetsNoNumber)
{
    const qint64 t2 = form->ADOConnection2.scalar("select id from shou where tid='T2'").toLongLong();
    relayLetsAnotherMachineIn(QStringLiteral("T2"), [](vt::db::Connection& other) {
        other.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,电话,"
                   "手机,省,城市,区,详细地址,地址,内件信息,品名,数量,总数量,channel,cod,type,快单打印,已发货,sendtime,快递单号,"
                   "refound) values ('2001','2001',1,1,0,0,'等待发货','2024-03-05 09:01:00','2024-03-05 09:01:00',"
                   "'2024-03-05 09:01:00','收件人2','收件人2','13900000002','13900000002','浙江省','宁波市','鄞州区',"
                   "'中山路2号','浙江省宁波市鄞州区中山路2号','商品*1','商品',1,1,'TB',false,'fixed',false,false,0,'',0)");
        vt::editing::MergeSnapshot merge;
        merge.pending = merge.autoMerge = true;
        merge.status = QStringLiteral("等待发货");
        vt::editing::MergeRecipientOrders(other, merge);
    });
    QFile::remove(unstoredFile());
    tickOrders({"T1", "T2", "T3"});
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning(); })) << script.texts().join('|').toStdString();
    EXPECT_EQ(numberRequests(), 3);
    ASSERT_EQ(form->ADOConnection2.scalar("select tid from shou where id=:id", {{":id", t2}}).toString(), "2001");
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 快递单号='YD-T2'").toInt(), 0);
    EXPECT_EQ(number("T1"), "YD-T1");
    EXPECT_EQ(number("T3"), "YD-T3");
    EXPECT_TRUE(closingText().contains(QStringLiteral("订单T2在等待期间已被合并到订单2001（可能是其他电脑或下载所改），本次获取的单号YD-T2未保存")))
        << closingText().toStdString();
    EXPECT_TRUE(unstoredText().contains("YD-T2")) << unstoredText().toStdString();
    // The list shows the number T2 holds (none), not the order it was merged into, and the print
    // commands read that value.
    EXPECT_EQ(form->orders().valueOf(t2, "快递单号").toString(), "");
}

// Two machines share the order file in network mode and tick the same orders. The other machine
// asks for T3 now, and tries T2 while this machine's request for T2 is out; a third machine died
// while asking for T1. This machine asks for T2 and T1 only, the other is kept off T2, the
// closing text names T3, and the batch's marks are gone once it ends.
TEST_F(NumberOnItsOrder, AnOrderAnotherMachineAsksForIsPassedOverAndNamed)
{
    using vt::store::ClaimResult;
    using vt::store::NumberClaims;
    vt::db::Connection other;
    ASSERT_TRUE(other.open(pf.file("order.dba")));
    const auto idOf = [&](const char* tid) {
        return other.scalar("select id from shou where tid=:t", {{":t", QString::fromLatin1(tid)}}).toLongLong();
    };
    const QDateTime now = vt::text::Clock::nowUtc();
    NumberClaims pc2(other, "PC-2"), dead(other, "PC-9");
    ASSERT_TRUE(pc2.claim(idOf("T3"), "", now).claimed());
    ASSERT_TRUE(dead.claim(idOf("T1"), "", now.addSecs(-NumberClaims::kLifeSeconds - 60)).claimed());
    const qint64 t2 = idOf("T2");
    std::atomic<int> pc2OnT2{-1};
    QString askedBy;
    relayLetsAnotherMachineIn("T2", [&](vt::db::Connection& c) {
        const ClaimResult r = NumberClaims(c, "PC-2").claim(t2, "");
        askedBy = r.machine;
        pc2OnT2 = r.kind;
    });
    tickOrders({"T1", "T2", "T3"});
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return numberRequests() > 0 && !Form12->batchRunning(); }));
    QStringList asked;
    for (const HttpRequest& r : relay->server().requests("/ordhub/qx/waybgeta1.jsp"))
        for (const char* t : {"T1", "T2", "T3"})
            if (vt::text::fromGbk(r.body).contains(QStringLiteral("[\"%1\"]").arg(QString::fromLatin1(t))))
                asked << QString::fromLatin1(t);
    EXPECT_EQ(asked, QStringList({"T2", "T1"}));
    EXPECT_EQ(pc2OnT2, int(ClaimResult::Busy));
    EXPECT_EQ(askedBy, NumberClaims::thisMachine());
    EXPECT_EQ(number("T1"), "YD-T1");
    EXPECT_EQ(number("T2"), "YD-T2");
    EXPECT_EQ(number("T3"), "");
    const QString since = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch()).toLocalTime().toString("HH:mm:ss");
    EXPECT_EQ(closingText(),
              QStringLiteral("已获取单号数量：2/2\n订单T3正由其他电脑（PC-2，%1起）获取单号，本机未重复获取。").arg(since))
        << script.texts().join('|').toStdString();
    EXPECT_TRUE(pc2.claim(t2, "YD-T2").claimed());
}

// The main window closed by the window manager while the wait window of a number is up, for one
// order and in a batch: the close is held, asked once the wait is over (否 here), and every number
// is stored. Runs in a child process of this binary on its own Xvfb screen, where the window
// system delivers the close.
const char* const kCloseChild = "VT_CLOSE_DURING_NUMBER_WAIT_CHILD";

TEST(CloseDuringANumberWait, IsAskedOnceTheWaitIsOver)
{
    vt::test::expectChildPassed(vt::test::runOnBareScreen(QStringLiteral("*CloseDuringANumberWaitChild.*"), kCloseChild, 240000), 2);
}

// Sees the close the window system asks of a window, and passes it on.
class CloseSeen : public QObject {
public:
    explicit CloseSeen(QWindow* w) : w_(w) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == w_ && e->type() == QEvent::Close && e->spontaneous())
            arrived = true;
        return false;
    }
    bool arrived = false;

private:
    QWindow* w_;
};

class CloseDuringANumberWaitChild : public NumberOnItsOrder, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kCloseChild))
            GTEST_SKIP() << "runs as the child of CloseDuringANumberWait";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        NumberOnItsOrder::SetUp();
    }
};

TEST_P(CloseDuringANumberWaitChild, HeldAndAskedAfterTheWait)
{
    const bool batch = GetParam();
    if (batch)
        tickOrders({"T1", "T2", "T3"});
    else
        clickOrder("T1", false);
    // The number is held until the close has reached the program inside the wait.
    numbers->close();
    CloseSeen closeSeen(form->windowHandle());
    const QString question = QStringLiteral("确定要退出程序吗？");
    bool sent = false, askedInTheWait = false;
    script.holdQuestion([&] {
        askedInTheWait = vt::waybill::currentPeerWait() != nullptr;
        return int(vt::ui::No);
    });
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Once the close has reached the program, the number comes (a single order's press
        // returns only after its wait, so this runs inside it).
        if (sent) {
            if (closeSeen.arrived)
                numbers->open();
            return;
        }
        QDialog* w = vt::waybill::currentPeerWait();
        if (!w || !w->isVisible())
            return;
        // Installed after the wait's own hold, so it sees the close before the hold takes it.
        qApp->installEventFilter(&closeSeen);
        sent = vt::test::x11::askToClose(form->windowHandle()->winId());
    });
    closer.start();
    pressGetNumber();
    ASSERT_TRUE(waitUntil([&] { return !Form12->batchRunning() && !vt::waybill::currentPeerWait()
                                       && numberRequests() == (batch ? 3 : 1); }))
        << script.texts().join('|').toStdString();
    EXPECT_TRUE(waitUntil([&] { return script.wasShown(question); })) << script.texts().join('|').toStdString();
    closer.stop();
    EXPECT_FALSE(askedInTheWait);
    EXPECT_EQ(script.texts().count(question), 1) << script.texts().join('|').toStdString();
    EXPECT_FALSE(vt::ui::terminated());
    for (const char* t : {"T1", "T2", "T3"})
        EXPECT_EQ(number(t), batch || QByteArray(t) == "T1" ? QStringLiteral("YD-%1").arg(t) : QString()) << t;
}

INSTANTIATE_TEST_SUITE_P(AloneOrInABatch, CloseDuringANumberWaitChild, ::testing::Bool());

// A journal a killed program left names a number whose order was deleted meanwhile: at the next
// start the other numbers reach their orders, and the seller is told which number was not stored,
// for which order, and where it is kept.
class NumbersLeftByAKilledProgram : public NumberOnItsOrder {
protected:
    void prepareFolder() override
    {
        NumberOnItsOrder::prepareFolder();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        const qint64 t1 = c.scalar("select id from shou where tid='T1'").toLongLong();
        QFile f(vt::waybill::NumberJournal::journalPath(pf.file("order.dba")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("{\"id\":\"%1\",\"tid\":\"T1\",\"number\":\"YD-T1\",\"courier\":\"电子面单\"}\n"
                               "{\"id\":\"999999\",\"tid\":\"T9\",\"number\":\"YD-T9\",\"courier\":\"电子面单\"}\n")
                    .arg(t1)
                    .toUtf8());
    }
    void SetUp() override { vt::test::StartedProgram::SetUp(); }
};

TEST_F(NumbersLeftByAKilledProgram, AreStoredOrNamedAtTheNextStart)
{
    const QString file = vt::waybill::NumberJournal::unstoredPath(Form1->ProgramFolder);
    EXPECT_TRUE(script.wasShown(QStringLiteral("上次获取的单号有1个未能保存到订单：\n订单T9已被删除，获取的单号YD-T9未保存。\n"
                                               "这些单号已记入“%1”。")
                                    .arg(QDir::toNativeSeparators(file))))
        << script.texts().join('|').toStdString();
    EXPECT_EQ(Form1->ADOConnection2.scalar("select 快递单号 from shou where tid='T1'").toString(), "YD-T1");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("订单T9已被删除，获取的单号YD-T9未保存")));
    EXPECT_FALSE(QFile::exists(vt::waybill::NumberJournal::journalPath(Form1->ADOConnection2.path())));
}

} // namespace
