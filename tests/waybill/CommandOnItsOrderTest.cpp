// 取消电子面单号, 更新电子面单信息, 判断快递是否可达 and 获取大头笔 from the program as it starts, picked
// from the order menu while a download adds an order above the chosen one: each writes its
// answer on the order it asked about, and on nothing else. A second connection standing for
// another machine changes or deletes the order during the wait: nothing is written, the seller
// is told. Input goes through the windows as a hand gives it.
#include "tests/app/LandingShop.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/PrivatePdfQueue.h"

#include "editing/Merge.h"
#include "editing/TForm7.h"
#include "printing/TForm5.h"
#include "waybill/NumberJournal.h"
#include "waybill/PeerWait.h"
#include "waybill/TForm12.h"
#include "tests/waybill/EWaybillFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::waitUntil;

using vt::test::printData;

class CommandOnItsOrder : public vt::test::LandingShop {
protected:
    // Set by pressDownload: the peers below let the held download land and answer once the list
    // shows it, so the landing comes during the wait, however busy the machine.
    std::atomic<bool> holdForDownload{false};

    void SetUp() override
    {
        LandingShop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(form->GridRowCount(), 3);
    }

    // The peer's answer to an endpoint of the relay: after the landing when the test pressed
    // 下载, and after `change` ran on a second connection to the same file.
    void answer(const char* endpoint, const QByteArray& body, const QString& change = QString())
    {
        const QString file = pf.file("order.dba");
        relay->server().on("POST", QByteArray("/ordhub/qx/") + endpoint, [this, body, change, file](const HttpRequest&) {
            if (holdForDownload)
                landAndWaitForTheList();
            if (!change.isEmpty()) {
                vt::db::Connection other;
                if (other.open(file))
                    other.exec(change);
            }
            return HttpReply::bytes(body);
        });
    }
    // 下载, as a hand presses it; its order list is held until a peer lets it land.
    void pressDownload()
    {
        holdForDownload = true;
        LandingShop::pressDownload();
    }
    // A click on the order's row, a right click there, and the entry of the order menu.
    void pickForOrder(const QString& tid, const char* entry)
    {
        const int row = gridRow(tid);
        ASSERT_GE(row, 0) << tid.toStdString();
        QTableView* g = form->DBGridEh1;
        const QModelIndex i = form->DBGridEh1->model()->index(row, 2);
        g->scrollTo(i);
        const QPoint at = g->viewport()->mapTo(g->window(), g->visualRect(i).center());
        QTest::mouseClick(g->window()->windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_EQ(form->GridValue(form->GridRecNo(), "tid").toString(), tid);
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, QString::fromLatin1(entry), row, 2));
    }
    // T2 and T3 as they were stored.
    void othersUntouched()
    {
        for (const char* t : {"T2", "T3"}) {
            const QString tid = QString::fromLatin1(t);
            EXPECT_EQ(shou("快递单号", tid), "YD-" + tid) << t;
            EXPECT_EQ(shou("快递", tid), QStringLiteral("电子面单")) << t;
            EXPECT_EQ(shou("目的地", tid), "310") << t;
            EXPECT_EQ(shou("目的地编码", tid), "R1") << t;
            EXPECT_EQ(shou("集包地编码", tid), "C1") << t;
            EXPECT_EQ(shou("到达", tid), "-") << t;
        }
        EXPECT_EQ(shou("快递单号", "2001"), "");
        EXPECT_EQ(shou("到达", "2001"), "");
    }
    // The order query's copy of an order's column (the print paths read it).
    QString listed(const char* column, const QString& tid) const
    {
        const vt::db::Dataset& q = form->orders().rows();
        for (int r = 1; r <= q.recordCount(); ++r)
            if (q.valueAt(r, q.fieldIndex("tid")).toString() == tid)
                return q.valueAt(r, q.fieldIndex(QString::fromUtf8(column))).toString();
        return "(not listed)";
    }
    QStringList bodies(const char* endpoint) const { return relay->bodyTexts(QString::fromLatin1(endpoint)); }
};

const char* const kCancelledReply = R"({"cainiao_waybill_ii_cancel_response":{"cancel_result":true}})";

TEST_F(CommandOnItsOrder, CancelDuringADownloadClearsTheOrderItCancelled)
{
    answer("cancel1.jsp", kCancelledReply);
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N10"));
    ASSERT_TRUE(waitUntil([&] { return orderWorkDone(); }));
    EXPECT_TRUE(listReopened);
    EXPECT_EQ(bodies("cancel1.jsp"), QStringList{QStringLiteral("sess=TOKEN-K&cp=ZTO&outid=YD-T1")});
    for (const char* c : {"快递单号", "快递", "集包地", "集包地编码", "目的地", "目的地编码"})
        EXPECT_EQ(shou(c, "T1"), "") << c;
    othersUntouched();
    EXPECT_EQ(form->GridValue(gridRow("T1") + 1, "快递单号").toString(), "");
    EXPECT_EQ(form->GridValue(gridRow("T2") + 1, "快递单号").toString(), "YD-T2");
    EXPECT_TRUE(script.texts().isEmpty()) << shown();
}

TEST_F(CommandOnItsOrder, UpdateDuringADownloadWritesTheCodesOnTheOrderItSent)
{
    answer("update1.jsp", printData(R"({"consolidation":{"code":"C9","name":"杭州转运"},"sortation":{"name":"311 B2"},"routeCode":"R7"})"));
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N12"));
    ASSERT_TRUE(waitUntil([&] { return orderWorkDone(); }));
    EXPECT_TRUE(listReopened);
    const QStringList sent = bodies("update1.jsp");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("\"waybill_code\":\"YD-T1\""))) << sent[0].toStdString();
    EXPECT_TRUE(sent[0].contains(QStringLiteral("\"name\":\"收件人1\""))) << sent[0].toStdString();
    EXPECT_EQ(shou("目的地", "T1"), "311 B2");
    EXPECT_EQ(shou("目的地编码", "T1"), "R7");
    EXPECT_EQ(shou("集包地", "T1"), QStringLiteral("杭州转运"));
    EXPECT_EQ(shou("快递单号", "T1"), "YD-T1");
    othersUntouched();
    EXPECT_EQ(listed("目的地", "T1"), "311 B2");
    EXPECT_EQ(listed("目的地", "T2"), "310");
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("电子面单信息已同步更新！")});
}

TEST_F(CommandOnItsOrder, ReachDuringADownloadMarksTheOrderItAskedAbout)
{
    answer("reach.jsp", "");
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N13"));
    ASSERT_TRUE(waitUntil([&] { return orderWorkDone(); }));
    EXPECT_TRUE(listReopened);
    EXPECT_EQ(bodies("reach.jsp"), QStringList{QStringLiteral("prid=12&sn=宁波市鄞州区,T1,;")});
    EXPECT_EQ(shou("到达", "T1"), QStringLiteral("√"));
    othersUntouched();
    EXPECT_EQ(form->GridValue(gridRow("T1") + 1, "到达").toString(), QStringLiteral("√"));
    EXPECT_TRUE(script.texts().isEmpty()) << shown();
}

// Another machine changes the chosen order while the peer is asked: its answer is for data the
// order no longer holds, so nothing is written anywhere and the seller is told which order.
TEST_F(CommandOnItsOrder, AnOrderChangedOrDeletedDuringTheWaitGetsNothing)
{
    const struct {
        const char* entry;
        const char* endpoint;
        QByteArray reply;
        const char* change;
        const char* message;
        const char* column; // of T1, as stored after the change
        const char* kept;
    } cases[] = {
        {"N10", "cancel1.jsp", kCancelledReply, "update shou set 快递单号='YD-T1 YD-T1B' where tid='T1'",
         "订单“T1”在取消期间已被修改或删除，取消结果未写入订单。\n已取消的单号：YD-T1", "快递单号", "YD-T1 YD-T1B"},
        {"N12", "update1.jsp", printData(R"({"sortation":{"name":"311 B2"},"routeCode":"R7"})"),
         "update shou set 详细地址='解放路8号' where tid='T1'",
         "订单“T1”在更新期间已被修改或删除，更新结果未写入订单，请核对后重新更新电子面单信息。", "目的地", "310"},
        {"N13", "reach.jsp", "", "update shou set 区='江北区' where tid='T1'",
         "订单“T1”在查询期间已被修改或删除，未标记可达结果。", "到达", "-"},
        {"N10", "cancel1.jsp", kCancelledReply, "delete from shou where tid='T1'",
         "订单“T1”在取消期间已被修改或删除，取消结果未写入订单。\n已取消的单号：YD-T1", "tid", ""},
    };
    for (const auto& c : cases) {
        form->ADOConnection2.exec("update shou set 快递单号='YD-T1',到达='-' where tid='T1'");
        answer(c.endpoint, c.reply, QString::fromUtf8(c.change));
        script.clear();
        ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", c.entry));
        EXPECT_EQ(script.texts(), QStringList{QString::fromUtf8(c.message)}) << c.change;
        EXPECT_EQ(shou(c.column, "T1"), QString::fromUtf8(c.kept)) << c.change;
        othersUntouched();
        press(form->SpeedButton22); // 查询
    }
}

// An update reply the program cannot read (binary bytes, a reply without the print data, a
// page, print data of bytes that are no text, empty print data, a reply cut off) is a failure:
// the order stays as it was and the seller is told so. Each time the relay got the order's own
// data, byte for byte.
TEST_F(CommandOnItsOrder, UpdateWithAnUnreadableReplyChangesNothing)
{
    QByteArray binary(768, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 37 + 11) % 256);
    QByteArray highBytes = "{\"print_data\":\"";
    for (int i = 0; i < 128; ++i)
        highBytes += char(0x80 + i);
    highBytes += "\"}";
    const QByteArray whole = printData(
        R"({"consolidation":{"code":"C9","name":"杭州转运"},"sortation":{"name":"311 B2"},"routeCode":"R7"})");
    const struct {
        const char* what;
        QByteArray reply;
    } cases[] = {
        {"binary", binary},
        {"no print data", R"({"result":{"success":true}})"},
        {"page", "<html><body>502 Bad Gateway</body></html>"},
        {"print data of bytes that are no text", highBytes},
        {"empty print data", R"({"print_data":""})"},
        {"cut off after the consolidation code", whole.left(whole.indexOf("name"))},
    };
    const QByteArray sent = vt::text::toGbk(QStringLiteral(
        R"(sess=TOKEN-K&argu={"cp_code":"ZTO","sender":{"phone":"0571-1234","name":"李发货"},"package_info":{"items":[{"count":1,"name":"杯子*1"}]},"recipient":{"address": {"district":"鄞州区","province":"浙江省","city":"宁波市","detail":"中山路2号"},"phone":"13900000001","name":"收件人1"},"waybill_code":"YD-T1"})"));
    for (const auto& c : cases) {
        relay->clear();
        answer("update1.jsp", c.reply);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N12"));
        EXPECT_EQ(script.texts(), QStringList{QStringLiteral("更新失败!服务返回的内容无法识别，订单未修改。")}) << c.what;
        const auto requests = relay->server().requests("/ordhub/qx/update1.jsp");
        ASSERT_EQ(requests.size(), 1) << c.what;
        EXPECT_EQ(requests.first().body, sent) << c.what;
        EXPECT_EQ(shou("目的地", "T1"), "310") << c.what;
        EXPECT_EQ(shou("目的地编码", "T1"), "R1") << c.what;
        EXPECT_EQ(shou("集包地", "T1"), QStringLiteral("杭州")) << c.what;
        EXPECT_EQ(shou("集包地编码", "T1"), "C1") << c.what;
        EXPECT_EQ(listed("目的地", "T1"), "310") << c.what;
        othersUntouched();
    }
}

// 订单详情 shows T1; the seller turns the list to a tab where T1 is not listed, corrects the
// address and confirms: 更新电子面单信息 sends T1's new address and writes the codes on T1.
TEST_F(CommandOnItsOrder, UpdateAfterADetailsEditGoesForTheEditedOrderWhenItIsNotListed)
{
    answer("update1.jsp", printData(R"({"sortation":{"name":"320 C3"},"routeCode":"R8"})"));
    vt::test::pressRow(form->DBGridEh1, gridRow("T1"), 2);
    press(form->SpeedButton17); // 详单
    ASSERT_TRUE(Form7 && Form7->isVisible());
    ASSERT_EQ(Form7->Edit5->text(), QStringLiteral("收件人1"));
    pressTab(form->TabControl2, 2); // 已打印: none of the orders
    ASSERT_LT(gridRow("T1"), 0);
    vt::test::enter(Form7->Edit9, QStringLiteral("解放路8号"));
    press(Form7->SpeedButton1); // 确认修改
    ASSERT_TRUE(waitUntil([&] { return !vt::waybill::currentPeerWait() && !relay->server().requests("/ordhub/qx/update1.jsp").isEmpty(); }))
        << shown();
    const QStringList sent = bodies("update1.jsp");
    ASSERT_EQ(sent.size(), 1) << shown();
    EXPECT_TRUE(sent[0].contains(QStringLiteral("\"detail\":\"解放路8号\""))) << sent[0].toStdString();
    EXPECT_TRUE(sent[0].contains(QStringLiteral("\"waybill_code\":\"YD-T1\""))) << sent[0].toStdString();
    EXPECT_EQ(shou("目的地", "T1"), "320 C3");
    EXPECT_EQ(shou("目的地编码", "T1"), "R8");
    othersUntouched();
    EXPECT_TRUE(script.wasShown(QStringLiteral("电子面单信息已同步更新！"))) << shown();
}

// A cancel that ran out of time while another machine deleted the order: the seller is told the
// order is gone, not that the number stays on it.
TEST_F(CommandOnItsOrder, CancelTimedOutOnAnOrderDeletedElsewhereSaysTheOrderIsGone)
{
    form->IdHTTP1.setTimeouts(2000, 600);
    const QString file = pf.file("order.dba");
    // The answer is held at the gate until the request has run out of time.
    const auto gate = std::make_shared<vt::test::ReplyGate>();
    gate->close();
    const vt::test::GateOpenedAtEnd release(gate);
    relay->server().on("POST", "/ordhub/qx/cancel1.jsp", [file, gate](const HttpRequest&) {
        vt::db::Connection other;
        if (other.open(file))
            other.exec("delete from shou where tid='T1'");
        gate->pass();
        return HttpReply::bytes(kCancelledReply);
    });
    ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N10"));
    ASSERT_TRUE(waitUntil([&] { return !vt::waybill::currentPeerWait(); }));
    gate->open();
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("订单“T1”已被删除（可能在其他电脑上），以下单号取消失败：YD-T1")})
        << shown();
    othersUntouched();
}

// 获取大头笔 during a download: the sorting code lands on the order asked about.
TEST_F(CommandOnItsOrder, SortingCodeDuringADownloadLandsOnTheOrderAskedAbout)
{
    form->ADOConnection2.exec("delete from code");
    form->ADOConnection2.exec("insert into code (省份,城市,地区,代码) values ('浙江省','宁波市','鄞州区','330212')");
    relay->server().on("POST", "/zto/api_utf8/baseArea", [this](const HttpRequest&) {
        landAndWaitForTheList();
        return HttpReply::bytes(R"({"result":[{"mark":"300-A","printMark":"宁波 300"}]})", "application/json");
    });
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N28"));
    ASSERT_TRUE(waitUntil([&] { return orderWorkDone(); }));
    EXPECT_TRUE(listReopened);
    EXPECT_EQ(relay->server().requests("/zto/api_utf8/baseArea").size(), 1);
    EXPECT_EQ(shou("目的地", "T1"), QStringLiteral("宁波 300"));
    othersUntouched();
    EXPECT_EQ(listed("目的地", "T1"), QStringLiteral("宁波 300"));
    EXPECT_EQ(listed("目的地", "T2"), "310");
}

// 获取电子面单号 picked for T1 while a download runs; the download lands during the account query
// that opens the window, or while the window is open; or, without a download, the seller clicks
// T2 in the list while the window is open. 获取单号 is pressed after: the window names T1, T1 is
// asked for and gets the number, the other orders nothing.
enum class NumberWindowMeanwhile { LandingDuringTheAccountQuery, LandingWithTheWindowOpen, ClickOnT2 };

class NumberWindowAndALanding : public CommandOnItsOrder, public ::testing::WithParamInterface<NumberWindowMeanwhile> {};

TEST_P(NumberWindowAndALanding, TheWindowServesTheOrderItWasOpenedFor)
{
    const NumberWindowMeanwhile meanwhile = GetParam();
    const bool duringAccountQuery = meanwhile == NumberWindowMeanwhile::LandingDuringTheAccountQuery;
    const QByteArray account = vt::text::toGbk(QStringLiteral(
        R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"branch_code":"B1","branch_name":"西湖","quantity":100,)"
        R"("shipp_address":{"city":"杭州市","detail":"1号","district":"西湖区","province":"浙江省"}}]}})"));
    // Either the download lands during the account query, or its order list waits for the
    // window to open.
    relay->server().on("POST", "/ordhub/qx/waybserch1.jsp", [this, account, duringAccountQuery](const HttpRequest&) {
        if (duringAccountQuery)
            landAndWaitForTheList();
        return HttpReply::bytes(account);
    });
    relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [](const HttpRequest& r) {
        static const QRegularExpression tradeKey(QStringLiteral("trade_order_list\":\\[\"([^\"]+)\""));
        const QString tid = tradeKey.match(vt::text::fromGbk(r.body)).captured(1);
        return HttpReply::bytes(printData(QStringLiteral(R"({"sortation":{"name":"400"},"waybillCode":"NEW-%1"})").arg(tid).toUtf8().constData()));
    });
    if (meanwhile != NumberWindowMeanwhile::ClickOnT2)
        ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N3"));
    ASSERT_TRUE(waitUntil([&] { return Form12->isVisible(); })) << shown();
    EXPECT_EQ(Form12->OrderLabel->text(), QStringLiteral("订单：T1"));
    if (meanwhile == NumberWindowMeanwhile::ClickOnT2) {
        ASSERT_NO_FATAL_FAILURE(clickOrder("T2"));
    } else {
        letLand();
        ASSERT_TRUE(waitUntil([&] { return listReopened && orderWorkDone(); }));
    }
    script.clear();
    press(Form12->SpeedButton5); // 获取单号
    ASSERT_TRUE(waitUntil([&] { return !vt::waybill::currentPeerWait() && !Form12->isVisible(); })) << shown();
    const QStringList asked = bodies("waybgeta1.jsp");
    ASSERT_EQ(asked.size(), 1) << shown();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("\"T1\""))) << asked[0].toStdString();
    EXPECT_EQ(shou("快递单号", "T1"), "NEW-T1");
    EXPECT_EQ(shou("快递单号", "2001"), "");
    EXPECT_EQ(shou("快递单号", "T2"), "YD-T2");
    EXPECT_EQ(shou("快递单号", "T3"), "YD-T3");
}

std::string meanwhileName(const ::testing::TestParamInfo<NumberWindowMeanwhile>& i)
{
    const char* const names[] = {"LandingDuringTheAccountQuery", "LandingWithTheWindowOpen", "ClickOnAnotherOrder"};
    return names[int(i.param)];
}

INSTANTIATE_TEST_SUITE_P(LandingOrClick, NumberWindowAndALanding,
                         ::testing::Values(NumberWindowMeanwhile::LandingDuringTheAccountQuery,
                                           NumberWindowMeanwhile::LandingWithTheWindowOpen, NumberWindowMeanwhile::ClickOnT2),
                         meanwhileName);

// 获取单号 or 一单多包 on T1; while the courier is asked for the number, another machine stores a
// trade of T1's recipient and its merge makes T1 a line of that trade's order. The number is
// stored on no row (a line's number is never sent): it is named with what became of T1 and kept
// in the file of unstored numbers.
TEST_F(CommandOnItsOrder, ANumberForAnOrderMergedDuringTheWaitIsKeptOffItsLine)
{
    const QByteArray account = vt::text::toGbk(QStringLiteral(
        R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"branch_code":"B1","branch_name":"西湖","quantity":100,)"
        R"("shipp_address":{"city":"杭州市","detail":"1号","district":"西湖区","province":"浙江省"}}]}})"));
    answer("waybserch1.jsp", account);
    const QString file = pf.file("order.dba");
    relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [file](const HttpRequest&) {
        vt::db::Connection other;
        if (other.open(file)) {
            other.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,电话,"
                       "手机,省,城市,区,详细地址,地址,内件信息,品名,数量,总数量,channel,cod,type,快单打印,已发货,sendtime) "
                       "values ('2001','2001',1,1,0,0,'等待发货','2024-03-06 09:01:00','2024-03-06 09:01:00',"
                       "'2024-03-06 09:01:00','收件人1','收件人1','13900000001','13900000001','浙江省','宁波市','鄞州区',"
                       "'中山路2号','浙江省宁波市鄞州区中山路2号','商品*1','商品',1,1,'TB',false,'fixed',false,false,0)");
            vt::editing::MergeSnapshot merge;
            merge.pending = merge.autoMerge = true;
            merge.status = QStringLiteral("等待发货");
            vt::editing::MergeRecipientOrders(other, merge);
        }
        return HttpReply::bytes(printData(R"({"sortation":{"name":"400"},"waybillCode":"7500001"})"));
    });
    const QString unstored = vt::waybill::NumberJournal::unstoredPath(pf.path());
    const QString told = QStringLiteral("订单T1在等待期间已被合并到订单2001（可能是其他电脑或下载所改），本次获取的单号7500001未保存。\n"
                                        "该单号已记入“%1”。")
                             .arg(QDir::toNativeSeparators(unstored));
    for (const bool parcelWindow : {false, true}) {
        SCOPED_TRACE(parcelWindow ? "一单多包" : "获取单号");
        form->ADOConnection2.exec("delete from shou");
        addOrders(form->ADOConnection2);
        form->ADOConnection2.exec("update shou set 快递单号='' where tid='T1'");
        const qint64 t1 = form->ADOConnection2.scalar("select id from shou where tid='T1'").toLongLong();
        press(form->SpeedButton22); // 查询
        QFile::remove(unstored);
        relay->clear();
        if (parcelWindow) {
            ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
            vt::test::pickOrderMenu(form, QStringLiteral("N30")); // 一单多包
            ASSERT_TRUE(waitUntil([] { return Form27 && Form27->isVisible(); }, 5000));
            vt::test::enter(Form27->Edit1, "1");
            script.clear();
            press(Form27->BitBtn1); // 确定
        } else {
            ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "N3"));
            ASSERT_TRUE(waitUntil([&] { return Form12->isVisible(); }, 20000)) << shown();
            script.clear();
            press(Form12->SpeedButton5); // 获取单号
        }
        ASSERT_TRUE(waitUntil([&] { return !vt::waybill::currentPeerWait() && script.wasShown(told); }, 20000)) << shown();
        EXPECT_EQ(bodies("waybgeta1.jsp").size(), 1);
        // T1 is a line of 2001 now, without the number; neither row got it.
        EXPECT_EQ(form->ADOConnection2.scalar("select tid from shou where id=:id", {{":id", t1}}).toString(), "2001");
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 快递单号='7500001'").toInt(), 0);
        QFile kept(unstored);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll().contains("7500001"));
        if (Form12->isVisible())
            Form12->hide();
        if (Form27->isVisible())
            Form27->hide();
    }
}

// 快递单打印 pressed on T1 while a download runs; the download lands while the print window is
// open: 确定 prints T1 and marks T1 printed, not the order the reopened list puts first.
TEST_F(CommandOnItsOrder, PrintWindowOpenDuringADownloadPrintsTheOrderItWasOpenedFor)
{
    const vt::test::PrivatePdfQueue pdfQueue;
    if (!pdfQueue.why().isEmpty())
        GTEST_SKIP() << pdfQueue.why().toStdString();
    const QString printer = pdfQueue.name();
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    const int row = gridRow("T1");
    ASSERT_GE(row, 0);
    vt::test::pressRow(form->DBGridEh1, row, 2);
    ASSERT_EQ(form->GridRecNo(), row + 1);
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        letLand();
        EXPECT_TRUE(waitUntil([&] { return bool(listReopened); }));
        vt::test::enter(dialog->ComboBox1, printer);
        press(dialog->BitBtn2); // 确定
        return d->result();
    });
    press(form->SpeedButton5); // 快递单打印
    ASSERT_TRUE(waitUntil([&] { return orderWorkDone(); }));
    EXPECT_TRUE(listReopened);
    const auto printed = [&](const char* tid) {
        return form->ADOConnection2.scalar("select 快单打印 from shou where tid=:t", {{":t", QString::fromLatin1(tid)}}).toBool();
    };
    EXPECT_TRUE(printed("T1")) << shown();
    EXPECT_FALSE(printed("T2"));
    EXPECT_FALSE(printed("2001"));
    EXPECT_EQ(shou("快递单号", "2001"), "");
    EXPECT_TRUE(relay->server().requests("/ordhub/qx/waybgeta1.jsp").isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !pdfQueue.pdfs().isEmpty(); }));
    EXPECT_EQ(pdfQueue.files(), 1);
}

} // namespace
