// The ship dialog against a fake relay: groups, entries, replies, refusals and failures, and
// what each leaves in shou.
#include "ShipFixture.h"

#include "platform/ui/Dialogs.h"
#include "waybill/ShipOrders.h"
#include "tests/support/BuildPaths.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QDir>
#include <tuple>

namespace {

using vt::test::ShipFixture;
using vt::test::ShipOrderRow;

// Runs the ship dialog from ticked rows to their final state: rows go into shou, the list is
// refreshed, the relay's replies are set, and ship() takes the index of a way of shipping. Each
// test then compares three things: the entries the relay received, the texts the script recorded,
// and the rows left in shou. Replies and script must be in place before the run starts. Tests that
// loop over cases empty shou and the relay first, since both outlive a case. The text here is the
// tail that follows a list of orders not shipped.
const QString kHint = QStringLiteral("未发货成功！请确认是否已录入快递单号、是否与快递已揽收单号重复或关联店铺是否已获取授权");

class ShipDialog : public ShipFixture {
protected:
    // Pads to two digits so that the order of the texts is the order of the numbers, T02 before
    // T10; the group tests count on it up to T99.
    QString tidOf(int i) const { return QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')); }
    void addTicked(int count, const QString& shop = QString())
    {
        for (int i = 1; i <= count; ++i) {
            ShipOrderRow r;
            r.tid = tidOf(i);
            // Puts two numbers in one field, for order 1 "YT1 YT1B"; the entry sent is expected to
            // carry just the first.
            r.number = QStringLiteral("YT%1 YT%1B").arg(i);
            r.shop = shop;
            // Odd orders start with outb 2 and even ones with 0, so one run shows both the value
            // that moves to 3 on shipping and the one that stays.
            r.outb = i % 2 ? 2 : 0;
            add(r);
        }
        refreshList();
    }
};

TEST_F(ShipDialog, TickedOrdersGoInGroupsOfTwentyAndAreMarked)
{
    addTicked(45);
    // An empty reply names no failed order, so every order of the group counts as shipped.
    relay->always("send.jsp", "");
    vt::ui::Script script;
    ship(0);

    QStringList tokens;
    const QList<QStringList> sent = requests("send.jsp", &tokens);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].size(), 20);
    EXPECT_EQ(sent[1].size(), 20);
    EXPECT_EQ(sent[2].size(), 5);
    EXPECT_EQ(sent[0][0], "YTO,YT1,T01"); // the first of several numbers
    // Index 4 of the third group is the 45th order: 20 + 20 + 5.
    EXPECT_EQ(sent[2][4], "YTO,YT45,T45");
    EXPECT_EQ(tokens, QStringList({"TOKEN-A", "TOKEN-A", "TOKEN-A"}));
    EXPECT_EQ(progressText(), "已提交订单数量：45");
    for (int i = 1; i <= 45; ++i) {
        const auto s = state(tidOf(i));
        EXPECT_TRUE(s.shipped) << i;
        EXPECT_GT(s.sendtime, 40000.0) << i;
        EXPECT_EQ(s.outb, i % 2 ? 3 : 0) << i;
        EXPECT_EQ(s.gid, 0) << i;
    }
    EXPECT_TRUE(script.wasShown("发货成功！"));
    EXPECT_FALSE(Form11->isVisible());
    // Stays at 1 after three requests and 45 orders, so it follows neither the number of groups
    // nor that of orders.
    EXPECT_EQ(form->ShipTimesPending, 1);
}

// A group is a run of neighbouring orders of one shop. K1 without a shop and K2 of "admin" count
// as the same shop; K5 opens a new group although it matches K1, because K3 and K4 lie between. K6
// is apart from K5 even though both go with TOKEN-A, so the shop decides and not the token.
TEST_F(ShipDialog, EachGroupCarriesItsOwnShopsToken)
{
    // The list runs by tid: K1 to K6.
    for (const auto& [tid, shop] : {std::pair{"K1", ""}, {"K2", "admin"}, {"K3", "小店B"}, {"K4", "小店B"}, {"K5", ""},
                                   {"K6", "别家"}}) {
        ShipOrderRow r;
        r.tid = tid;
        r.number = QStringLiteral("N") + tid;
        r.shop = QString::fromUtf8(shop);
        add(r);
    }
    refreshList();
    relay->always("send.jsp", "");
    vt::ui::Script script;
    ship(0);

    QStringList tokens;
    const QList<QStringList> sent = requests("send.jsp", &tokens);
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0], QStringList({"YTO,NK1,K1", "YTO,NK2,K2"}));
    EXPECT_EQ(sent[1], QStringList({"YTO,NK3,K3", "YTO,NK4,K4"}));
    EXPECT_EQ(sent[2], QStringList({"YTO,NK5,K5"}));
    EXPECT_EQ(sent[3], QStringList({"YTO,NK6,K6"}));
    // A shop without a row of its own has no token of its own: the current one goes.
    EXPECT_EQ(tokens, QStringList({"TOKEN-A", "TOKEN-B", "TOKEN-A", "TOKEN-A"}));
    // Sending the second group with TOKEN-B must not replace the program's current session.
    EXPECT_EQ(form->ShopSession, "TOKEN-A");
}

// Whether the second row of a merged order gets its own entry depends on odlb and on the way. With
// way 0, odlb 1 sends the head alone, 0 adds "H-2" and 2 adds "H-2,O2"; ways 3 and 5 add "H-2,O2"
// even for odlb 1. Ways 3 and 6 send their entries but mark no row as shipped.
TEST_F(ShipDialog, MergedRowsAddEntriesByTheirKind)
{
    struct Case {
        int odlb;
        int way;
        const char* endpoint;
        QStringList entries;
        bool marked;
    };
    const Case cases[] = {
        {1, 0, "send.jsp", {"YTO,N1,H"}, true},
        {0, 0, "send.jsp", {"YTO,N1,H", "YTO,N1,H-2"}, true},
        {2, 0, "send.jsp", {"YTO,N1,H", "YTO,N1,H-2,O2"}, true},
        {1, 5, "dum.jsp", {"YTO,N1,H", "YTO,N1,H-2,O2"}, true},
        {1, 3, "sendonca.jsp", {"YTO,N1,H", "YTO,N1,H-2,O2"}, false},
        {0, 6, "consign.jsp", {"YTO,N1,H", "YTO,N1,H-2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("odlb %1 way %2").arg(c.odlb).arg(c.way).toStdString());
        form->ADOConnection2.exec("delete from shou");
        addMerged({"H", "N1"}, "O2", c.odlb);
        refreshList();
        // Drops the requests of the case before; three cases share send.jsp, and the check for a
        // single request would otherwise count them together.
        relay->clear();
        relay->always(QString::fromUtf8(c.endpoint), "");
        vt::ui::Script script;
        ship(c.way);
        const QList<QStringList> sent = requests(QString::fromUtf8(c.endpoint));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0], c.entries);
        EXPECT_EQ(state("H").shipped, c.marked);
        // The second row is marked along with its head even in the first case, where it had no
        // entry of its own.
        EXPECT_EQ(state("H", 2).shipped, c.marked);
        EXPECT_EQ(state("H", 2).outb, c.marked ? 3 : 2);
        EXPECT_EQ(state("H").gid, 0);
        EXPECT_EQ(state("H", 2).gid, 3); // the folded row stays folded
        EXPECT_TRUE(script.wasShown(c.way == 3 ? "已取消！" : "发货成功！"));
    }
}

// The reply lists the tids that failed, with blanks and the line end around it ignored. It counts
// only as a whole: the fourth reply begins with the valid T01, but the rest is no list of tids, so
// all four orders are taken as failed.
TEST_F(ShipDialog, FailedTidsOfTheReplyAreNotMarked)
{
    struct Case {
        const char* reply;
        QStringList failed;
        const char* summary;
    };
    const Case cases[] = {
        {"T01,T02,\r\n", {"T01", "T02"}, "订单号：T01,T02,"},
        {"  T03,\r\n", {"T03"}, "订单号：T03,"},
        // Not a list of this request's orders: nothing counts as shipped.
        {"<html>502 Bad Gateway</html>", {"T01", "T02", "T03", "T04"}, "订单号：T01,T02,T03,T04,"},
        {"T01,'); delete from shou; --,\r\n", {"T01", "T02", "T03", "T04"}, "订单号：T01,T02,T03,T04,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        form->ADOConnection2.exec("delete from shou");
        addTicked(4);
        // Gives the even orders outb 2 as well; at 0 they would look the same whether marked or
        // not.
        form->ADOConnection2.exec("update shou set outb=2");
        relay->clear();
        relay->reply("send.jsp", QString::fromUtf8(c.reply));
        vt::ui::Script script;
        ship(0);
        for (int i = 1; i <= 4; ++i) {
            const bool failed = c.failed.contains(tidOf(i));
            const auto s = state(tidOf(i));
            EXPECT_EQ(s.shipped, !failed) << i;
            EXPECT_EQ(s.sendtime > 0, !failed) << i;
            EXPECT_EQ(s.outb, failed ? 2 : 3) << i;
            // Failed orders lose their tick too, because the relay did answer for them; after a
            // refused token or a network failure the tick stays.
            EXPECT_EQ(s.gid, 0) << i;
        }
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.summary) + kHint)) << script.texts().join('|').toStdString();
    }
    // The last reply carried a delete statement; four rows still standing show that its text was
    // not run.
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou").toInt(), 4);
}

// The relay gives its replies in the order they were set: the first 20 orders succeed, and the
// last 5 meet the refusal. What the first group achieved is kept.
TEST_F(ShipDialog, RefusedTokenStopsAndLeavesTheRestUnmarked)
{
    addTicked(25);
    relay->reply("send.jsp", "");
    relay->reply("send.jsp", "  error_session_invalid");
    vt::ui::Script script;
    ship(0);

    ASSERT_EQ(requests("send.jsp").size(), 2);
    for (int i = 1; i <= 25; ++i) {
        const auto s = state(tidOf(i));
        const bool first = i <= 20;
        EXPECT_EQ(s.shipped, first) << i;
        // Order 1 ends at 3, order 21 stays at 2, and even orders are 0 in either group.
        EXPECT_EQ(s.outb, i % 2 ? (first ? 3 : 2) : 0) << i;
        EXPECT_EQ(s.gid, first ? 0 : 1) << i; // still ticked for another try
    }
    bool asked = false;
    bool authorisationOpened = false;
    // The order of the messages matters here: a modal window counts only after the question about
    // authorisation, and the last one after it has to be TForm6.
    for (const vt::ui::Shown& s : script.shown()) {
        if (s.caption == "提示信息" && s.text.contains("获取") && s.text.contains("授权"))
            asked = true;
        if (s.kind == vt::ui::Shown::Modal && asked)
            authorisationOpened = s.text == "TForm6";
    }
    EXPECT_TRUE(asked) << script.texts().join('|').toStdString();
    EXPECT_TRUE(authorisationOpened) << script.texts().join('|').toStdString();
    EXPECT_FALSE(script.wasShown("发货成功！"));
    EXPECT_FALSE(Form11->isVisible());
    EXPECT_FALSE(Form14->isVisible());
}

TEST_F(ShipDialog, NetworkFailureMidRunLeavesTheRestUnmarked)
{
    addTicked(45);
    relay->reply("send.jsp", "");
    relay->replyStatus("send.jsp", 500);
    vt::ui::Script script;
    ship(0);

    // The third group is never sent: 45 orders would make three requests, and the run ends at the
    // second.
    ASSERT_EQ(requests("send.jsp").size(), 2);
    for (int i = 1; i <= 45; ++i) {
        const auto s = state(tidOf(i));
        const bool first = i <= 20;
        EXPECT_EQ(s.shipped, first) << i;
        EXPECT_EQ(s.sendtime > 0, first) << i;
        EXPECT_EQ(s.outb, i % 2 ? (first ? 3 : 2) : 0) << i;
        // Orders 21 to 45 keep their tick, both those of the failed request and the five that were
        // never asked for.
        EXPECT_EQ(s.gid, first ? 0 : 1) << i;
    }
    EXPECT_TRUE(script.wasShown("请检查网络是否已连接？"));
    EXPECT_FALSE(script.wasShown("发货成功！"));
    EXPECT_FALSE(Form14->isVisible());
}

// An order can be left out of the request and still end in different ways. Without a number it is
// reported as failed under way 0, while way 5 sends it with the number blank, "YTO,,T02". An order
// of channel OTHERS has no entry but is marked as shipped, and a refunded one is neither sent nor
// marked.
TEST_F(ShipDialog, OrdersThatCannotBeSent)
{
    struct Case {
        ShipOrderRow row;
        int way;
        QStringList entries; // of the order T02 (T01 is a plain order beside it)
        bool marked;
        const char* summary;
    };
    ShipOrderRow noNumber{"T02", ""};
    ShipOrderRow others{"T02", "N2"};
    others.channel = "OTHERS";
    ShipOrderRow refunded{"T02", "N2"};
    refunded.refund = "退款中";
    const Case cases[] = {
        {noNumber, 0, {}, false, "订单号：T02,"},
        {noNumber, 5, {"YTO,,T02"}, true, "发货成功！"},
        {others, 0, {}, true, "发货成功！"},
        {refunded, 0, {}, false, "以下订单：'T02'为退款中订单，未发货！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.channel.toStdString() + " " + c.row.number.toStdString() + " way " + std::to_string(c.way));
        form->ADOConnection2.exec("delete from shou");
        add({"T01", "N1"});
        add(c.row);
        refreshList();
        relay->clear();
        // The same index picks the endpoint here and the way in ship(), so both follow the order
        // of shipWays().
        const QString endpoint = vt::waybill::shipWays()[c.way].endpoint + ".jsp";
        relay->always(endpoint, "");
        vt::ui::Script script;
        ship(c.way);
        const QList<QStringList> sent = requests(endpoint);
        ASSERT_EQ(sent.size(), 1);
        // Leaves out the first entry, which belongs to T01, so that only what T02 added is
        // compared.
        EXPECT_EQ(sent[0].mid(1), c.entries);
        EXPECT_EQ(state("T02").shipped, c.marked);
        // The tick goes in all four cases, also when T02 was not shipped.
        EXPECT_EQ(state("T02").gid, 0);
        EXPECT_TRUE(state("T01").shipped);
        const QString summary = QString::fromUtf8(c.summary);
        // An expected text ending in a comma is a list of failed orders and is followed by the
        // hint; the others are compared as they stand.
        EXPECT_TRUE(script.wasShown(summary.endsWith(',') ? summary + kHint : summary))
            << script.texts().join('|').toStdString();
    }
}

// The window ships the orders the seller saw ticked: another machine ticking a listed order
// since, or taking a tick away, does not change which orders go.
TEST_F(ShipDialog, ShipsTheOrdersTheListShowsTicked)
{
    add({"A1", "N1", 1});
    add({"B1", "N2", 0});
    add({"C1", "N3", 1});
    refreshList();
    {
        // Writes to the file through a second connection, and the list is not refreshed
        // afterwards. From here the ticks on screen and in the file differ: B1 is ticked only in
        // the file, C1 only in the list.
        vt::db::Connection other;
        ASSERT_TRUE(other.open(folder.file("order.dba")));
        other.exec("update shou set gid=1 where tid='B1'");
        other.exec("update shou set gid=0 where tid='C1'");
    }
    relay->always("send.jsp", "");
    vt::ui::Script script;
    ship(0);
    const QList<QStringList> sent = requests("send.jsp");
    ASSERT_EQ(sent.size(), 1) << script.texts().join('|').toStdString();
    EXPECT_EQ(sent[0].join('|').toStdString(), "YTO,N1,A1|YTO,N3,C1");
    EXPECT_TRUE(state("A1").shipped);
    EXPECT_FALSE(state("B1").shipped);
    EXPECT_TRUE(state("C1").shipped);
}

// With no tick in the list, the order under the cursor is the one to ship. The blocks share one
// database and one relay, so their order counts: R1 has to be declined before it is forced, since
// forcing marks it shipped and empties its refund.
TEST_F(ShipDialog, CurrentOrderWithoutTicks)
{
    add({"A1", "", 0});
    ShipOrderRow refunded{"R1", "N9", 0};
    refunded.refund = "退款中";
    add(refunded);
    add({"B1", "N1", 0});
    refreshList();
    relay->always("send.jsp", "");
    // gridRow counts from 0 and MoveGridTo from 1, hence the added one.
    auto goTo = [&](const QString& tid) { form->MoveGridTo(gridRow(tid) + 1); };

    {   // no number: nothing sent, nothing changed
        goTo("A1");
        vt::ui::Script script;
        ship(0);
        EXPECT_TRUE(script.wasShown("请先录入或获取快递单号！"));
        EXPECT_TRUE(relay->bodies("send.jsp").isEmpty());
        EXPECT_FALSE(state("A1").shipped);
    }
    {   // refunded, the user declines: not sent, named as refunded
        goTo("R1");
        vt::ui::Script script;
        // Answers are queued before the run, which takes them as its questions come up; a single
        // No is enough to leave the order unsent.
        script.answer(vt::ui::No);
        ship(1);
        EXPECT_TRUE(relay->bodies("sendon.jsp").isEmpty());
        EXPECT_FALSE(state("R1").shipped);
        EXPECT_EQ(state("R1").refund, "退款中");
        EXPECT_TRUE(script.wasShown("以下订单：'R1'为退款中订单，未发货！"));
    }
    {   // refunded, forced with two Yes answers
        relay->always("sendon.jsp", "");
        goTo("R1");
        vt::ui::Script script;
        script.answer(vt::ui::Yes);
        script.answer(vt::ui::Yes);
        ship(1);
        // Requests add up over the blocks, so exactly one here also confirms that the declined try
        // sent nothing.
        EXPECT_EQ(requests("sendon.jsp"), QList<QStringList>({{"YTO,N9,R1"}}));
        EXPECT_TRUE(state("R1").shipped);
        EXPECT_EQ(state("R1").refund, "");
        EXPECT_TRUE(script.wasShown("发货成功！"));
        EXPECT_TRUE(script.wasShown("请与买家协商一致，否则，可能遭到退货或投诉，是否继续发货？"));
    }
    {   // a plain order; the grid stays on it
        goTo("B1");
        vt::ui::Script script;
        ship(0);
        EXPECT_EQ(requests("send.jsp"), QList<QStringList>({{"YTO,N1,B1"}}));
        EXPECT_TRUE(state("B1").shipped);
        EXPECT_EQ(form->GridRecNo(), gridRow("B1") + 1);
        EXPECT_FALSE(state("A1").shipped);
    }
}

// The window opens even without orders; the check comes with 开始发货, before anything reaches the
// relay.
TEST_F(ShipDialog, EmptyListStopsAtOnce)
{
    refreshList();
    vt::ui::Script script;
    press(form->SpeedButton12); // 发货
    press(Form11->SpeedButton5); // 开始发货
    EXPECT_TRUE(script.wasShown("没有订单数据，无法继续！"));
    EXPECT_TRUE(relay->requests().isEmpty());
}

// The run reads its orders afresh: orders the file will not give stop with the reason, and
// nothing is sent or marked.
TEST_F(ShipDialog, UnreadableListStopsWithTheReason)
{
    add({.tid = "A1", .number = "N1"});
    refreshList();
    vt::ui::Script script;
    press(form->SpeedButton12); // 发货
    ASSERT_NE(Form11, nullptr);
    // Renamed only once the list is loaded and the window open, so that it is the run's own read
    // that fails.
    form->ADOConnection2.execNative("alter table shou rename column 快递单号 to 快递单号0");
    press(Form11->SpeedButton5); // 开始发货
    // Puts the column back before the checks below read shou again.
    form->ADOConnection2.execNative("alter table shou rename column 快递单号0 to 快递单号");
    ASSERT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
    EXPECT_TRUE(script.texts().first().contains("no such column: 快递单号")) << script.texts().first().toStdString();
    EXPECT_FALSE(Form11->Running());
    EXPECT_TRUE(relay->requests().isEmpty());
    EXPECT_FALSE(state("A1").shipped);
}

// The order under the cursor deleted on another machine after the window opened: the run ships
// nothing and names the order.
TEST_F(ShipDialog, OrderGoneMeanwhileStops)
{
    // Left without a tick, so the run takes the order under the cursor.
    add({.tid = "A1", .number = "N1", .gid = 0});
    refreshList();
    form->MoveGridTo(gridRow("A1") + 1);
    vt::ui::Script script;
    press(form->SpeedButton12); // 发货
    ASSERT_NE(Form11, nullptr);
    // The list is not refreshed after this, so the window still holds A1 when the run looks for it
    // in the file.
    form->ADOConnection2.exec("delete from shou where tid='A1'");
    press(Form11->SpeedButton5); // 开始发货
    EXPECT_TRUE(script.wasShown("订单A1已不存在（可能已被删除或在其他电脑上修改），未作任何更改！"))
        << script.texts().join('|').toStdString();
    EXPECT_FALSE(Form11->Running());
    EXPECT_TRUE(relay->requests().isEmpty());
}

TEST_F(ShipDialog, DialogLooksRightAndDragsByItsStrip)
{
    addTicked(3);
    press(form->SpeedButton12); // 发货
    ASSERT_TRUE(Form11->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(Form11->ComboBox1->count(), 7);
    EXPECT_EQ(Form11->ComboBox1->currentText(), "自己联系物流");
    EXPECT_EQ(Form11->OrderLabel->text(), QStringLiteral("已勾选订单：3单"));
    const QPoint origin = Form11->frameGeometry().topLeft();
    // The strip is 365 by 25 at 96 ppi and grows with the screen; at 144 ppi the integer division
    // gives 547 by 37.
    const int ppi = vt::ui::screenPpi();
    // Tests the strip's edges in screen coordinates: at 96 ppi (364,24) is the last point inside
    // and gives 2, while x = 365 or y = 25 is already outside and gives 1.
    EXPECT_EQ(Form11->HitTest(origin + QPoint(ppi * 365 / 96 - 1, ppi * 25 / 96 - 1)), 2);
    EXPECT_EQ(Form11->HitTest(origin + QPoint(ppi * 365 / 96, 5)), 1);
    EXPECT_EQ(Form11->HitTest(origin + QPoint(5, ppi * 25 / 96)), 1);
    // A press in the strip drags the dialog (here the window system cannot: it follows the mouse);
    // a press beside the strip does not.
    const auto dragFrom = [](const QPoint& at) {
        const QPoint start = Form11->pos();
        QWindow* window = Form11->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseMove(window, at + QPoint(30, 20));
        QApplication::processEvents();
        // the release lands where the pointer is once the dialog followed it
        QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(30, 20) - (Form11->pos() - start));
        QApplication::processEvents();
        const QPoint moved = Form11->pos() - start;
        // Moves the dialog back after measuring, so the next drag starts from the same place.
        Form11->move(start);
        return moved;
    };
    EXPECT_EQ(dragFrom(QPoint(10, 10)), QPoint(30, 20));
    // Starts five pixels to the right of the strip, at (370,10) for 96 ppi, where the dialog must
    // stay put.
    EXPECT_EQ(dragFrom(QPoint(ppi * 365 / 96 + 5, 10)), QPoint(0, 0));
    const QPixmap shot = Form11->grab();
    ASSERT_FALSE(shot.isNull());
    // Maps each control into the dialog's own coordinates, so one cut off by an edge at the
    // present scaling fails.
    for (QWidget* w : std::initializer_list<QWidget*>{Form11->ComboBox1, Form11->OrderLabel, Form11->SpeedButton5,
                                                      Form11->SpeedButton1, Form11->SpeedButton4})
        EXPECT_TRUE(Form11->rect().contains(QRect(w->mapTo(Form11, QPoint(0, 0)), w->size())));
    // The picture goes into the source tree only when the variable is set; an ordinary run writes
    // nothing there.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/ship-dialog.png"));
    }
    press(Form11->SpeedButton4);
    EXPECT_FALSE(Form11->isVisible());
}

} // namespace
