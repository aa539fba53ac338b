// The e-waybill window's get-number button pressed by the print paths and by the user, against
// a fake relay and gateway: what is sent, what lands in the order, what the user is told.
#include "EWaybillFixture.h"
#include "tests/support/ListSettle.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/OrderGrid.h"

#include "platform/text/Gbk.h"
#include "printing/TForm2.h"
#include "waybill/TForm12.h"
#include "tests/support/BuildPaths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

using vt::test::HttpReply;
using vt::test::printData;

namespace {

class GetNumber : public vt::test::EWaybillFixture {
protected:
    QString caption = QStringLiteral("电子面单");

    void SetUp() override
    {
        EWaybillFixture::SetUp();
        if (HasFatalFailure())
            return;
        form->ADOConnection2.exec("update shou set 详细地址='人民路1号',城市='杭州市',区='西湖区',总数量=1,快递单号=''");
        Form2->ReloadKeepingPosition();
        form->BuildWaybillParts();
        form->OpenGridTable();
        vt::test::settleOrderList();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, caption));
        ASSERT_EQ(currentTemplate(), caption) << form->SelectedCourierCaption().toStdString();
        ASSERT_EQ(Form2->MemTableEh1->asString("group"), "热敏");
    }
    void goTo(const QString& tid)
    {
        const int r = gridRow(tid);
        QStringList tids;
        for (int i = 0; i < form->GridRowCount(); ++i)
            tids << form->GridValue(i + 1, "tid").toString();
        ASSERT_GE(r, 0) << tids.join(',').toStdString() << " " << form->orders().rows().sql().toStdString();
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(r, 1));
        form->orders().rows().moveTo(r + 1);
    }
};

} // namespace

TEST_F(GetNumber, PrintPathGetsNumberAndCodesIntoOrderAndGrid)
{
    peer.queue("/ordhub/waybgeta1.jsp",
               HttpReply::bytes(printData(R"({"consolidation":{"code":"C1","name":"杭州集包"},"sortation":{"name":"310 A1"},"waybillCode":"7512345"})")));
    goTo("A1");
    vt::ui::Script script;
    EXPECT_EQ(form->GetNumberFromCode(1, form->orders().currentId()), 0) << script.texts().join('|').toStdString();
    ASSERT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 1);
    const QByteArray body = peer.requests("/ordhub/waybgeta1.jsp").first().body;
    EXPECT_TRUE(body.startsWith("sess=S1&argu={\"cp_code\":\"ZTO\"")) << body.left(80).toStdString();
    EXPECT_TRUE(body.contains(vt::text::toGbk("\"recipient\":{\"phone\":\"0571-88880000\",\"name\":\"张三\"")));
    EXPECT_EQ(shou("快递单号", "A1").toString(), "7512345");
    EXPECT_EQ(shou("快递", "A1").toString(), caption);
    EXPECT_EQ(shou("目的地", "A1").toString(), "310 A1");
    EXPECT_EQ(shou("集包地", "A1").toString(), "杭州集包");
    EXPECT_EQ(form->GridValue(gridRow("A1") + 1, "快递单号").toString(), "7512345");
}

TEST_F(GetNumber, NumberWriteKeepsAbsentCodesAndARefusedWriteChangesNothing)
{
    form->ADOConnection2.exec("update shou set 目的地='旧', 集包地编码='H0' where tid='A1'");
    form->orders().rows().requery();
    form->OpenGridTable();
    vt::test::settleOrderList();
    // A reply without codes: the order keeps its codes, table and dataset alike.
    peer.setFallback(HttpReply::bytes(printData(R"({"waybillCode":"7500001"})")));
    goTo("A1");
    {
        vt::ui::Script script;
        EXPECT_EQ(form->GetNumberFromCode(1, form->orders().currentId()), 0) << script.texts().join('|').toStdString();
    }
    EXPECT_EQ(shou("快递单号", "A1").toString(), "7500001");
    EXPECT_EQ(shou("目的地", "A1").toString(), "旧");
    EXPECT_EQ(shou("集包地编码", "A1").toString(), "H0");
    goTo("A1");
    EXPECT_EQ(form->orders().rows().asString("快递单号"), "7500001");
    EXPECT_EQ(form->orders().rows().asString("目的地"), "旧");

    // The database refuses the write: the user is told, nothing changes anywhere.
    form->ADOConnection2.execNative("create trigger refuse before update of 快递单号 on shou "
                                    "begin select raise(abort, 'locked'); end");
    peer.setFallback(HttpReply::bytes(printData(R"({"sortation":{"name":"320"},"waybillCode":"7500002"})")));
    goTo("A1");
    vt::ui::Script script;
    EXPECT_EQ(form->GetNumberFromCode(1, form->orders().currentId()), 1);
    EXPECT_TRUE(script.texts().join('|').contains("订单保存失败！")) << script.texts().join('|').toStdString();
    EXPECT_EQ(shou("快递单号", "A1").toString(), "7500001");
    EXPECT_EQ(shou("目的地", "A1").toString(), "旧");
    EXPECT_FALSE(form->orders().rows().editing());
    EXPECT_EQ(form->orders().rows().asString("快递单号"), "7500001");
    EXPECT_EQ(form->orders().rows().asString("目的地"), "旧");
    EXPECT_EQ(form->GridValue(gridRow("A1") + 1, "快递单号").toString(), "7500001");
}

TEST_F(GetNumber, FailureRepliesTellTheUserAndWriteNothing)
{
    struct Case {
        const char* what;
        HttpReply reply;
        const char* message;
        bool accountQueried;
    };
    const Case cases[] = {
        {"quota", HttpReply::bytes("waybill account not enough"), "单号获取失败！请检查可用单号数量。", true},
        {"address", HttpReply::bytes("shipping address cannot match any service"), "发货地址已更改，请重试！", true},
        {"empty", HttpReply::bytes(""), "单号获取失败！服务没有返回内容。", false},
        {"html", HttpReply::bytes("<html><body>502</body></html>"), "单号获取失败！服务返回了错误页面。", false},
        {"bad number", HttpReply::bytes(printData(R"({"sortation":{"name":"310"},"waybillCode":"75 12"})")),
         "单号获取失败！服务返回的单号无效。", false},
        {"no answer", HttpReply::bytes("", "text/html", 500), "数据获取失败！请检查网络是否已连接？", false},
    };
    for (const Case& c : cases) {
        peer.setFallback(c.reply);
        peer.clearRequests();
        goTo("A1");
        vt::ui::Script script;
        EXPECT_EQ(form->GetNumberFromCode(1, form->orders().currentId()), 1) << c.what;
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.message))) << c.what << " " << script.texts().join('|').toStdString();
        // The account query asks the relay again.
        EXPECT_EQ(!peer.requests("/ordhub/waybserch1.jsp").isEmpty(), c.accountQueried)
            << c.what << " " << script.texts().join('|').toStdString();
        EXPECT_EQ(shou("快递单号", "A1").toString(), "") << c.what;
        EXPECT_EQ(shou("目的地", "A1").toString(), "") << c.what;
    }
}

// A service that turns the request away for coming too often (HTTP 429, or a failed reply saying
// "调用频率超限") is named with its own reason, not as a network down; nothing is written.
TEST_F(GetNumber, ATooFrequentRequestNamesTheServicesReason)
{
    const struct {
        const char* what;
        HttpReply reply;
        QString says;
    } cases[] = {
        {"429 with its reason", HttpReply::bytes(R"({"error_response":{"sub_msg":"调用频率超限"}})", "application/json", 429),
         QStringLiteral("获取电子面单号失败：调用频率超限，请稍后再试！")},
        {"429 bare", HttpReply::bytes("", "text/html", 429), QStringLiteral("获取电子面单号失败：请求过于频繁（HTTP 429），请稍后再试！")},
        {"503 saying so", HttpReply::bytes(R"({"success":false,"errorMsg":"调用频率超限，请1秒后再试"})", "application/json", 503),
         QStringLiteral("获取电子面单号失败：调用频率超限，请1秒后再试，请稍后再试！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peer.setFallback(c.reply);
        peer.clearRequests();
        goTo("A1");
        vt::ui::Script script;
        EXPECT_EQ(form->GetNumberFromCode(2, form->orders().currentId()), 1);
        EXPECT_TRUE(script.wasShown(c.says)) << script.texts().join('|').toStdString();
        EXPECT_FALSE(script.texts().join('|').contains(QStringLiteral("请检查网络"))) << script.texts().join('|').toStdString();
        // Turned away: not asked again at once.
        EXPECT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 1);
        EXPECT_EQ(shou("快递单号", "A1").toString(), "");
    }
}

// A shop without an e-waybill account: nothing is sent, and the seller learns what is missing and
// where to set it up, not that the network is down.
TEST_F(GetNumber, NoAccountSaysWhereToSetItUp)
{
    form->ADOConnection2.exec("update tuser set sess='',sesst=''");
    form->ADOTable1.requery();
    peer.setFallback(HttpReply::bytes("", "text/html", 500));
    peer.clearRequests();
    goTo("A1");
    vt::ui::Script script;
    EXPECT_EQ(form->GetNumberFromCode(1, form->orders().currentId()), 1);
    EXPECT_TRUE(peer.requests("/ordhub/waybgeta1.jsp").isEmpty());
    ASSERT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
    const QString text = script.texts().first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("尚未设置电子面单账号"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("基础设置")) && text.contains(QStringLiteral("获取授权"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("网络"))) << text.toStdString();
    EXPECT_EQ(shou("快递单号", "A1").toString(), "");
}

TEST_F(GetNumber, PrintLoopRetriesOnceAndSkipsRefundsSilently)
{
    int n = 0;
    peer.on("POST", "/ordhub/waybgeta1.jsp", [&](const vt::test::HttpRequest&) {
        return ++n == 1 ? HttpReply::bytes("", "text/html", 500) : HttpReply::bytes(printData(R"({"waybillCode":"99"})"));
    });
    goTo("A1");
    {
        vt::ui::Script script;
        EXPECT_EQ(form->GetNumberFromCode(2, form->orders().currentId()), 0);
        EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
        EXPECT_EQ(shou("快递单号", "A1").toString(), "99");
    }
    // A3 has a refund and, emptied, no contents text: skipped without a request or a message.
    form->ADOConnection2.exec("update shou set 内件信息='' where tid='A3'");
    form->orders().rows().close();
    form->orders().rows().setSql("select * from shou where tid='A3'");
    form->orders().rows().open();
    n = 0;
    vt::ui::Script script;
    EXPECT_EQ(form->GetNumberFromCode(2, form->orders().ids().first()), 2);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(script.texts().isEmpty());
}

TEST_F(GetNumber, CarrierMismatchFailsAndOneTickedOrderIsServedAlone)
{
    form->ADOConnection2.exec("update tuser set 快递='YTO'");
    form->ADOTable1.requery();
    goTo("A1");
    {
        vt::ui::Script script;
        EXPECT_EQ(form->GetNumberFromCode(1, form->orders().currentId()), 1);
        EXPECT_EQ(peer.requestCount(), 0);
    }
    form->ADOConnection2.exec("update tuser set 快递='ZTO'");
    form->ADOTable1.requery();
    form->ADOConnection2.exec("update shou set gid=1 where tid='A1'");
    peer.setFallback(HttpReply::bytes(printData(R"({"waybillCode":"5"})")));
    form->OpenGridTable();
    vt::test::settleOrderList();
    goTo("M1");
    vt::ui::Script script;
    pressGetNumber();
    EXPECT_TRUE(script.wasShown("单个订单不必勾选！"));
    EXPECT_EQ(shou("快递单号", "M1").toString(), "5"); // the order under the cursor, not the ticked one
    EXPECT_EQ(shou("快递单号", "A1").toString(), "");
}

// The window opened on a merged order's further row serves the order, by its head row; the
// order query standing elsewhere changes nothing.
TEST_F(GetNumber, FurtherRowOfAMergedOrderIsServedByItsHead)
{
    peer.setFallback(HttpReply::bytes(printData(R"({"waybillCode":"6"})")));
    ASSERT_NO_FATAL_FAILURE(pressOrder("M1", 2));
    form->orders().rows().moveTo(gridRow("A1") + 1);
    vt::ui::Script script;
    pressGetNumber();
    EXPECT_EQ(Form12->OrderLabel->text(), QStringLiteral("订单：M1"));
    EXPECT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 1) << script.texts().join('|').toStdString();
    EXPECT_EQ(shou("快递单号", "M1", 1).toString(), "6");
    EXPECT_EQ(shou("快递单号", "M1", 2).toString(), "");
    EXPECT_EQ(shou("快递单号", "A1").toString(), "");
}

// Sorted by 品名 either way, M1's further line stands away from its head (first, or under
// another order): the window opened on it serves M1 by its head, as 修改订单 does.
TEST_F(GetNumber, AFurtherLineListedAwayFromItsHeadIsServedByItsHeadInEitherSort)
{
    peer.setFallback(HttpReply::bytes(printData(R"({"waybillCode":"6"})")));
    form->ADOConnection2.exec("update shou set 内件信息='0' where tid='M1' and orderno=2");
    const int c = vt::test::gridColumn(*form, QStringLiteral("品名"));
    ASSERT_GE(c, 0);
    for (const char* way : {"ascending", "descending"}) {
        SCOPED_TRACE(way);
        form->ADOConnection2.exec("update shou set 快递单号=''");
        form->DBGridEh1->scrollTo(form->DBGridEh1->model()->index(0, c));
        QHeaderView* h = form->DBGridEh1->horizontalHeader();
        vt::test::press(h->viewport(), QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
        vt::test::settleOrderList();
        ASSERT_NE(gridRow("M1", 2), gridRow("M1") + 1) << "the line stands right under its head";
        ASSERT_NO_FATAL_FAILURE(pressOrder("M1", 2));
        vt::ui::Script script;
        pressGetNumber();
        EXPECT_EQ(Form12->OrderLabel->text(), QStringLiteral("订单：M1"));
        EXPECT_EQ(shou("快递单号", "M1", 1).toString(), "6") << script.texts().join('|').toStdString();
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 快递单号<>'' and not (tid='M1' and orderno=1)")
                      .toInt(),
                  0);
        Form12->hide();
    }
}

// Another machine merged A1 into M1 after the list was read: the window opened on A1 as the
// list shows it asks for no number and names the merge; nothing lands on the line.
TEST_F(GetNumber, AnOrderTheListShowsButMergedElsewhereGetsNoNumber)
{
    peer.setFallback(HttpReply::bytes(printData(R"({"waybillCode":"6"})")));
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(folder.file("order.dba")));
        other.exec("update shou set ordercount=3 where tid='M1'");
        other.exec("update shou set tid='M1',gid=3,orderno=3,ordercount=3,姓名='已合并' where 订单号='A1'");
    }
    ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
    vt::ui::Script script;
    pressGetNumber();
    EXPECT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 0);
    EXPECT_EQ(form->ADOConnection2.scalar("select 快递单号 from shou where 订单号='A1'").toString(), "");
    const QStringList told = script.texts();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("订单A1")) && told[0].contains(QStringLiteral("M1"))) << told[0].toStdString();
}

TEST_F(GetNumber, WindowDragsByItsTitleStrip)
{
    const int ppi = vt::ui::screenPpi();
    EXPECT_EQ(Form12->hitTest(QPoint(ppi * 365 / 96 - 1, ppi * 25 / 96 - 1)), 2);
    EXPECT_EQ(Form12->hitTest(QPoint(ppi * 365 / 96, 2)), 1);
    EXPECT_EQ(Form12->hitTest(QPoint(5, ppi * 25 / 96)), 1);
}

TEST_F(GetNumber, Screenshot)
{
    Form12->Label4->setText(QStringLiteral("中通快递"));
    Form12->ComboBox1->addItem(QStringLiteral("杭州西湖区文三路网点"));
    Form12->Label6->setText(QStringLiteral("1280"));
    Form12->show();
    QCoreApplication::processEvents();
    const QImage shot = Form12->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/ewaybill-window.png"));
    }
    Form12->hide();
}

TEST_F(GetNumber, SortingCodeFromRegionTableAndAreaService)
{
    form->ADOConnection2.exec("delete from code");
    for (const char* code : {"330106", "330106A", "330106B"})
        form->ADOConnection2.exec("insert into code (省份,城市,地区,代码) values ('浙江省','杭州市','西湖区',:c)", {{":c", code}});
    QByteArray asked;
    peer.on("POST", "/zto/api_utf8/baseArea", [&](const vt::test::HttpRequest& r) {
        asked = r.query;
        return HttpReply::bytes(R"({"result":[{"mark":"300-A","printMark":"杭州 300"}]})", "application/json");
    });
    goTo("A1");
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N28"));
    EXPECT_EQ(asked, "msg_type=GET_AREA&data=330106B"); // three rows: the third
    EXPECT_EQ(shou("目的地", "A1").toString(), "杭州 300"); // a ZTO template: the printed mark
    // an order whose region is unknown gets the message and an empty sorting code
    form->ADOConnection2.exec("update shou set 城市='无此市' where tid='A1'");
    form->OpenGridTable();
    vt::test::settleOrderList();
    goTo("A1");
    ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(form, "N26"));
    EXPECT_TRUE(script.wasShown("地址录入不规范，无法获取大头笔！"));
    EXPECT_EQ(shou("目的地", "A1").toString(), "");
}

TEST_F(GetNumber, NumberRunsOverTickedOrdersBelowTheBase)
{
    ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, "圆通快递"));
    form->ADOConnection2.exec("update shou set gid=1 where tid in ('A1','M1') and orderno=1");
    form->OpenGridTable();
    vt::test::settleOrderList();
    // rows: M1, M1 (merged, gid 3), A1; base on M1 head
    goTo("M1");
    // The base number typed into the cell and posted, as the seller's edit is
    ASSERT_TRUE(form->orders().writeValues(form->orders().currentId(), {{"快递单号", "YT00000012"}}));
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(form, "N1"));
    EXPECT_EQ(shou("快递单号", "M1").toString(), "YT00000012");
    EXPECT_EQ(shou("快递单号", "M1", 2).toString(), ""); // secondary rows are never numbered
    EXPECT_EQ(shou("快递单号", "A1").toString(), "YT00000013");
    EXPECT_EQ(shou("快递", "A1").toString(), "圆通快递");
    EXPECT_EQ(reportValue("numbo", "圆通快递").toString(), "YT00000013");
    // decrement from the same base; the template keeps the base
    goTo("M1");
    ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(form, "N2"));
    EXPECT_EQ(shou("快递单号", "A1").toString(), "YT00000011");
    EXPECT_EQ(reportValue("numbo", "圆通快递").toString(), "YT00000012");
    // the last ticked row as base: nothing below it
    goTo("A1");
    ASSERT_NO_FATAL_FAILURE(vt::test::pickNumberMenu(form, "N1"));
    EXPECT_TRUE(script.wasShown("请选择要自动录入的订单！"));
}
