// 取消电子面单号 and 更新电子面单信息 against a fake relay and gateway: what is sent, what stays on
// the order, what the user is told.
#include "tests/waybill/CancelFixture.h"
#include "tests/support/OrderMenu.h"
#include "tests/waybill/EWaybillFixture.h"

using vt::test::HttpReply;
using vt::test::HttpRequest;

namespace {

// The relay reply that counts as a confirmed cancel. Only a reply with cancel_result true lets a
// number leave the order; the tests below set it against errors, empty bodies and a false result.
const char* kCancelled = R"({"cainiao_waybill_ii_cancel_response":{"cancel_result":true}})";

using vt::test::printData;

// Adds nothing to the fixture and only gives the suite its name. googletest builds a fresh object
// for each test, so the peer's handlers and request count start anew each time.
class Cancel : public vt::test::CancelFixture {};

} // namespace

// Runs two cancels on one order: the first leaves a refused number behind, the second clears it.
// This covers both the partial and the complete outcome from the state the first one stored.
TEST_F(Cancel, RelayRemovesOnlyConfirmedNumbers)
{
    // The handler tells the requests apart by the number that ends the body, so N2 alone is
    // refused while N1 and N3 are confirmed.
    peer.on("POST", "/ordhub/cancel1.jsp", [](const HttpRequest& r) {
        return r.body.endsWith("outid=N2") ? HttpReply::bytes(R"({"error_response":{"sub_msg":"已揽收"}})")
                                           : HttpReply::bytes(kCancelled);
    });
    numbered("A1", "电子面单", "N1 N2 N3");
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N10");
    // An order's numbers share one column, separated by spaces, and each goes out in its own
    // request, in stored order. The refusal of N2 must not stop N3 from being sent.
    EXPECT_EQ(bodies("/ordhub/cancel1.jsp"),
              QStringList({"sess=S1&cp=ZTO&outid=N1", "sess=S1&cp=ZTO&outid=N2", "sess=S1&cp=ZTO&outid=N3"}));
    EXPECT_TRUE(script.wasShown("以下单号取消失败，仍保留在订单上：N2")) << script.texts().join('|').toStdString();
    // While one number remains, the template and the sorting data must stay with it, since they
    // still describe a valid label.
    for (const auto& [col, value] : QList<QPair<QString, QString>>{
             {"快递单号", "N2"}, {"快递", "电子面单"}, {"集包地", "杭州"}, {"目的地编码", "R1"}}) {
        EXPECT_EQ(shou(col, "A1").toString(), value) << col.toStdString();
    }
    // The grid is checked apart from the table, because the list on screen has to follow what was
    // stored.
    EXPECT_EQ(grid("快递单号", "A1"), "N2");

    // the remaining number cancelled: the waybill data leaves the row
    peer.clearRequests();
    peer.on("POST", "/ordhub/cancel1.jsp", [](const HttpRequest&) { return HttpReply::bytes(kCancelled); });
    script.clear();
    // goTo() rather than numbered(): it reopens the list and selects the row but leaves the stored
    // N2 alone, so the second cancel works on what the first one left.
    goTo("A1");
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N10"));
    EXPECT_EQ(bodies("/ordhub/cancel1.jsp"), QStringList({"sess=S1&cp=ZTO&outid=N2"}));
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    for (const char* col : {"快递单号", "快递", "集包地", "集包地编码", "目的地", "目的地编码"}) {
        EXPECT_EQ(shou(col, "A1").toString(), "") << col;
    }
    EXPECT_EQ(grid("快递单号", "A1"), "");
}

// A printed order's label may be on its parcel: its number is cancelled only when the seller says
// so; No sends nothing and keeps the number. An order not yet printed is not asked about.
TEST_F(Cancel, APrintedOrderAsksFirst)
{
    peer.on("POST", "/ordhub/cancel1.jsp", [](const HttpRequest&) { return HttpReply::bytes(kCancelled); });
    const QString question =
        QStringLiteral("订单A1的快递单已打印，取消后单号N1作废，已打印的面单不能再使用。\n确定要取消电子面单号吗？");
    // In the last case No is the prepared answer although no question is expected. If the program
    // asked after all, that No would keep N1 and the case would fail.
    const struct {
        const char* what;
        bool printed;
        int answer;
        bool asked;
        bool cancelled;
    } cases[] = {{"printed, No", true, vt::ui::No, true, false},
                 {"printed, Yes", true, vt::ui::Yes, true, true},
                 {"not printed", false, vt::ui::No, false, true}};
    // 全部: printed orders are listed too.
    vt::test::press(form->TabControl2, form->TabControl2->tabRect(0).center());
    ASSERT_EQ(form->TabControl2->tabText(0).trimmed(), QStringLiteral("全部"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The printed flag is written before numbered(), which reopens the list, so the list is
        // read with the flag already set.
        form->ADOConnection2.exec("update shou set 快单打印=:p where tid='A1'", {{":p", c.printed}});
        numbered("A1", "电子面单", "N1");
        peer.clearRequests();
        vt::ui::Script script;
        script.answer(c.answer);
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N10"));
        EXPECT_EQ(script.wasShown(question), c.asked) << script.texts().join('|').toStdString();
        EXPECT_EQ(peer.requests("/ordhub/cancel1.jsp").size(), c.cancelled ? 1 : 0);
        EXPECT_EQ(shou("快递单号", "A1").toString(), c.cancelled ? "" : "N1");
    }
}

// A missing answer is treated like a refusal: without a confirmation the number and its template
// stay, and the message names the number.
TEST_F(Cancel, UnansweredOrRefusedCancelKeepsEverything)
{
    const struct {
        const char* what;
        HttpReply reply;
    } cases[] = {
        {"http error", HttpReply::bytes("", "text/html", 500)},
        {"empty", HttpReply::bytes("")},
        {"refused", HttpReply::bytes(R"({"cancel_result":false})")},
    };
    for (const auto& c : cases) {
        // No handler is registered for the cancel path in this test, so the fallback reply answers
        // it and can be exchanged for each case.
        peer.setFallback(c.reply);
        numbered("A1", "电子面单", "N1");
        vt::ui::Script script;
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N10"));
        EXPECT_EQ(shou("快递单号", "A1").toString(), "N1") << c.what;
        EXPECT_EQ(shou("快递", "A1").toString(), "电子面单") << c.what;
        EXPECT_TRUE(script.wasShown("以下单号取消失败，仍保留在订单上：N1")) << c.what;
    }
}

// The gateway route also sends one request per number and judges each reply by itself.
TEST_F(Cancel, GatewayDiscardsEachNumber)
{
    int n = 0;
    peer.on("POST", "/gateway/link.do", [&](const HttpRequest&) {
        // n counts the requests: the first, for Y1, makes it 1 and is confirmed; the second, for
        // Y2, makes it 2 and is refused. Y2 is therefore what remains on the order.
        return HttpReply::bytes(++n == 1 ? R"({"success":"true","discardResult":true})" : R"({"discardResult":false})");
    });
    numbered("A1", "韵达热敏", "Y1 Y2");
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N10"));
    const QStringList b = bodies("/gateway/link.do");
    ASSERT_EQ(b.size(), 2);
    // The cpCode is the code prepareDatabase() gave the template 韵达热敏, and the provider id P1 is
    // the account's sesst value, where the relay route sends sess.
    EXPECT_EQ(b[0], R"(logistic_provider_id=P1&msg_type=TMS_WAYBILL_DISCARD&logistics_interface={"cpCode":"YUNDA","waybillCode":"Y1"}&data_digest=)");
    EXPECT_EQ(shou("快递单号", "A1").toString(), "Y2");
}

// On this route a cancel is purely local: the numbers are dropped without asking any server, and
// 付款方式 serves as the package sequence.
TEST_F(Cancel, EOrderNumbersAreForgottenAndThePackageSequenceGrows)
{
    form->ADOConnection2.exec("update shou set 付款方式=NULL where tid='A1'");
    // numbered() does not touch 付款方式, so the sequence carries over between rounds: NULL becomes 0,
    // then 1, then 2. It grows by one per cancel, not per number, although each round drops both
    // K1 and K2.
    for (const QVariant& expected : {QVariant(0), QVariant(1), QVariant(2)}) {
        numbered("A1", "中通热敏", "K1 K2");
        vt::ui::Script script;
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N10"));
        EXPECT_EQ(shou("快递单号", "A1").toString(), "");
        EXPECT_EQ(shou("付款方式", "A1"), expected);
    }
    EXPECT_EQ(peer.requestCount(), 0);
}

TEST_F(Cancel, RefusalsChangeNothing)
{
    struct Case {
        const char* item; // N10 取消, N12 更新
        const char* templ;
        const char* numbers;
        const char* message;
    };
    // A single space counts as no number, and must still be stored as that space afterwards. 圆通快递
    // is refused for its plain template even though it holds the number YT1.
    for (const Case& c : {Case{"N10", "电子面单", " ", "尚未获取单号，无需取消！"}, Case{"N10", "圆通快递", "YT1", "普通面单无需取消！"},
                          Case{"N12", "电子面单", "", "尚未获取单号，无需更新！"}, Case{"N12", "圆通快递", "YT1", "普通面单无需更新！"}}) {
        numbered("A1", QString::fromUtf8(c.templ), QString::fromUtf8(c.numbers));
        vt::ui::Script script;
        vt::test::pickOrderMenu(form, c.item);
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.message))) << c.message;
        EXPECT_EQ(shou("快递", "A1").toString(), QString::fromUtf8(c.templ));
        EXPECT_EQ(shou("快递单号", "A1").toString(), QString::fromUtf8(c.numbers));
    }
    // The count covers all four cases: each refusal comes before anything is sent.
    EXPECT_EQ(peer.requestCount(), 0);
}

// A further line of M1 stands for its order as 修改订单 takes it: cancel, update and the sorting
// code from the line's order menu act on M1's head, which holds the number; the line is left
// as it was.
TEST_F(Cancel, CommandsOnAFurtherLineActOnItsOrdersHead)
{
    form->BuildWaybillParts(); // binds 获取大头笔 as the program's start does
    vt::text::IniFile ini(folder.file("vsxut.dba"));
    // The sorting code lookup takes its host from the area section, so it needs its own entry to
    // reach the fake peer.
    ini.writeString("area", "host", peer.baseUrl());
    form->ADOConnection2.exec("delete from code");
    // The one row left in the code table matches the city and district that prepareDatabase() gave
    // the orders, so the lookup can resolve M1's address.
    form->ADOConnection2.exec("insert into code (省份,城市,地区,代码) values ('浙江省','杭州市','西湖区','330106')");
    // In the N28 reply mark and printMark differ, so the expected 杭州 西湖 310A shows that printMark
    // is the one stored.
    const struct {
        const char* entry;
        const char* path;
        QByteArray reply;
        const char* column; // of M1's head afterwards
        const char* value;
    } cases[] = {
        {"N10", "/ordhub/cancel1.jsp", kCancelled, "快递单号", ""},
        {"N12", "/ordhub/update1.jsp", printData(R"({"sortation":{"name":"311 B2"},"routeCode":"R7"})"), "目的地", "311 B2"},
        {"N28", "/zto/api_utf8/baseArea", R"({"result":{"mark":"杭州 西湖","printMark":"杭州 西湖 310A"}})", "目的地",
         "杭州 西湖 310A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The L is a marker: if a command wrote its result on the line instead of the head, the
        // check of 目的地 on row 2 would no longer find it.
        form->ADOConnection2.exec("update shou set 快递='',快递单号='',目的地='L' where tid='M1' and orderno=2");
        numbered("M1", "电子面单", "N1");
        peer.clearRequests();
        peer.queue(c.path, HttpReply::bytes(c.reply));
        vt::ui::Script script;
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, c.entry, gridRow("M1", 2)));
        // The order query stands on the line, not the head, so the command itself has to get from
        // the line to the head.
        ASSERT_EQ(form->orders().currentId(), shou("id", "M1", 2).toLongLong());
        EXPECT_EQ(peer.requests(c.path).size(), 1) << script.texts().join('|').toStdString();
        EXPECT_EQ(shou(c.column, "M1").toString().toStdString(), c.value) << script.texts().join('|').toStdString();
        EXPECT_EQ(shou("目的地", "M1", 2).toString().toStdString(), "L");
        EXPECT_EQ(shou("快递单号", "M1", 2).toString(), "");
    }
}

TEST_F(Cancel, ArchivedOrderGetsOneFreshHistoryCopy)
{
    peer.setFallback(HttpReply::bytes(kCancelled));
    // With outb=2 the order also has a copy in backup.dba, which the cancel must bring up to date.
    form->ADOConnection2.exec("update shou set outb=2 where tid='M1'");
    {
        vt::db::Connection h;
        ASSERT_TRUE(h.open(folder.file("backup.dba")));
        // Three stale copies of row 1 and none of row 2. Replacing the whole order leaves two
        // rows; updating in place would leave three, and adding without deleting would leave five.
        for (int i = 0; i < 3; ++i)
            h.exec("insert into shou (tid,orderno,快递单号) values ('M1',1,'YT100')");
    }
    numbered("M1", "电子面单", "YT100");
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N10"));
    vt::db::Connection h;
    ASSERT_TRUE(h.open(folder.file("backup.dba")));
    EXPECT_EQ(h.scalar("select count(*) from shou where tid='M1'").toInt(), 2); // both rows, once each
    EXPECT_EQ(h.scalar("select count(*) from shou where tid='M1' and 快递单号<>''").toInt(), 0);
    // The rows inserted above had no name and no second line, so this value can only have come
    // from the order itself.
    EXPECT_EQ(h.scalar("select 姓名 from shou where tid='M1' and orderno=2").toString(), "已合并");
}

TEST_F(Cancel, UpdateRelayGoldenRequestAndCodes)
{
    // The two leading spaces check that blanks before the JSON do not make the reply unreadable.
    peer.queue("/ordhub/update1.jsp",
               HttpReply::bytes("  " + printData(R"({"consolidation":{"code":"C9","name":"杭州转运"},"sortation":{"name":"311 B2"},"routeCode":"R7"})")));
    numbered("A1", "电子面单", "7512345");
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N12");
    ASSERT_EQ(peer.requests("/ordhub/update1.jsp").size(), 1);
    // The body is compared as GBK bytes, which pins the encoding as well as the field order.
    EXPECT_EQ(peer.requests("/ordhub/update1.jsp").first().body,
              vt::text::toGbk(QString::fromUtf8(
                  R"(sess=S1&argu={"cp_code":"ZTO","sender":{"phone":"0571-1","name":"李四"},"package_info":{"items":[{"count":1,"name":"100％棉 T恤"}]},"recipient":{"address": {"district":"西湖区","province":"浙江省","city":"杭州市","detail":"人民路1号"},"phone":"0571-88880000","name":"张三"},"waybill_code":"7512345"})")));
    EXPECT_TRUE(script.wasShown("电子面单信息已同步更新！"));
    for (const auto& [col, value] : QList<QPair<QString, QString>>{
             {"集包地编码", "C9"}, {"集包地", "杭州转运"}, {"目的地", "311 B2"}}) {
        EXPECT_EQ(shou(col, "A1").toString(), value) << col.toStdString();
    }
    EXPECT_EQ(shou("目的地编码", "A1").toString(), "R7");
    // An update refreshes only the sorting data and must leave the number as it was.
    EXPECT_EQ(shou("快递单号", "A1").toString(), "7512345");
}

TEST_F(Cancel, UpdateGatewayGoldenRequestAndRefusals)
{
    const QString refusal = QStringLiteral("false:不允许删除或增加新的服务");
    peer.on("POST", "/gateway/link.do",
            [&](const HttpRequest&) { return HttpReply::bytes(vt::text::toGbk(refusal)); });
    // These values show up in the request: the amount 20 becomes the SVC-COD service, and 国家, when
    // filled, is sent as the district in place of 区, so 滨江区 replaces 西湖区.
    form->ADOConnection2.exec("update shou set cod=true,代收金额=20,国家='滨江区' where tid='A1'");
    numbered("A1", "韵达热敏", "Y1");
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N12"));
    ASSERT_EQ(peer.requests("/gateway/link.do").size(), 1);
    EXPECT_EQ(bodies("/gateway/link.do").first(),
              QString::fromUtf8(
                  R"(logistic_provider_id=P1&msg_type=TMS_WAYBILL_UPDATE&logistics_interface={"cpCode":"YUNDA","sender":{"phone":"0571-1","name":"李四"},"logisticsServices":{"SVC-COD":{"value":"20"}},"packageInfo":{"items":[{"count":1,"name":"100％棉 T恤"}]},"recipient":{"address": {"district":"滨江区","province":"浙江省","city":"杭州市","detail":"人民路1号"},"phone":"0571-88880000","name":"张三"},"waybillCode":"Y1"}&data_digest=)"));
    EXPECT_TRUE(script.wasShown("更新失败!不允许增加会减少代收货款等新的服务只能改变数额或其它信息。"));
    EXPECT_EQ(shou("目的地", "A1").toString(), "310"); // nothing stored

    // on the relay route with the relay's interface "false" at the start is a success when the
    // reply carries the print data
    peer.queue("/ordhub/update1.jsp", HttpReply::bytes(R"({"a":false,"print_data":"{\"sortation\":{\"name\":\"320\"}}"})"));
    form->WaybillApiKind = 1;
    // numbered() also resets the codes to 310, R1 and C1, so the checks below can tell a value
    // that was emptied from one that was kept.
    numbered("A1", "电子面单", "7512345");
    script.clear();
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N12"));
    EXPECT_TRUE(script.wasShown("电子面单信息已同步更新！"));
    EXPECT_EQ(shou("目的地", "A1").toString(), "320");
    EXPECT_EQ(shou("目的地编码", "A1").toString(), ""); // no route code: emptied
    EXPECT_EQ(shou("集包地编码", "A1").toString(), "C1"); // no consolidation: kept

    // a relay that cannot be reached
    peer.queue("/ordhub/update1.jsp", HttpReply::bytes("", "text/html", 500));
    // Puts 310 back over the 320 stored just before, so finding 310 at the end shows that the
    // failed update wrote nothing.
    numbered("A1", "电子面单", "7512345");
    script.clear();
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N12"));
    EXPECT_TRUE(script.wasShown("请检查网络是否已连接？"));
    EXPECT_EQ(shou("目的地", "A1").toString(), "310");
}

TEST_F(Cancel, UpdateOnTheEOrderRouteDrawsANewNumber)
{
    // X matches no template code used here, so a later ZTO must have been set by the command. The
    // requery is needed because the open table would otherwise still hold the old value.
    form->ADOConnection2.exec("update tuser set 快递='X'");
    form->ADOTable1.requery();
    form->ADOConnection2.exec("update shou set 付款方式=NULL where tid='A1'");
    numbered("A1", "中通热敏", "K1");
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N12"));
    EXPECT_EQ(shou("付款方式", "A1").toInt(), 0);
    EXPECT_EQ(form->ADOTable1.asString("快递"), "ZTO"); // the selected tab's template code
    // The get-number button was pressed: the number service was asked once for a new number.
    EXPECT_EQ(peer.requestCount(), 1) << script.texts().join('|').toStdString();
}
