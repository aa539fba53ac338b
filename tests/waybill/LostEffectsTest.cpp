// What the seller is told when an e-waybill command cannot go on: an order or a template the
// database will not read or store, a plain template, an account without the carrier applied for.
// The order keeps what it had.
#include "tests/waybill/CancelFixture.h"
#include "tests/support/ListSettle.h"
#include "tests/waybill/EWaybillFixture.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/WaitUntil.h"
#include "printing/TForm2.h"
#include "waybill/TForm12.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::printData;

namespace {

const char* kCancelReply = R"({"cainiao_waybill_ii_cancel_response":{"cancel_result":true}})";

class CommandFailures : public vt::test::CancelFixture {
protected:
    QString said(const vt::ui::Script& s) const { return s.texts().join('|'); }
};

} // namespace

// The order is read before anything is written: a file that refuses the read leaves the numbers
// and the codes on the order, and says so.
TEST_F(CommandFailures, AnOrderThatCannotBeReadKeepsItsNumbers)
{
    // e-order cancel: the package sequence is read before the numbers are forgotten
    numbered("A1", "中通热敏", "K1");
    form->ADOConnection2.execNative("alter table shou rename column 付款方式 to 付款方式0");
    {
        vt::ui::Script script;
        vt::test::pickOrderMenu(form, "N10");
        EXPECT_TRUE(said(script).contains(QStringLiteral("订单读取失败！"))) << said(script).toStdString();
        EXPECT_EQ(shou("快递单号", "A1").toString(), "K1");
    }
    form->ADOConnection2.execNative("alter table shou rename column 付款方式0 to 付款方式");

    // relay update: the order is read again once the reply is in; meanwhile its table went away
    peer.on("POST", "/ordhub/update1.jsp", [this](const HttpRequest&) {
        vt::db::Connection other;
        if (other.open(folder.file("order.dba")))
            other.execNative("alter table shou rename to shou0");
        return HttpReply::bytes(printData(R"({"sortation":{"name":"320 Z"},"routeCode":"R9"})"));
    });
    numbered("A1", "电子面单", "7512345");
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N12");
    form->ADOConnection2.execNative("alter table shou0 rename to shou");
    EXPECT_TRUE(said(script).contains(QStringLiteral("订单读取失败！"))) << said(script).toStdString();
    EXPECT_FALSE(script.wasShown(QStringLiteral("电子面单信息已同步更新！")));
    EXPECT_EQ(shou("目的地", "A1").toString(), "310");
    EXPECT_EQ(shou("目的地编码", "A1").toString(), "R1");
}

// An archived order whose numbers are cancelled: the history file refuses the fresh copy, and the
// seller learns that the history still shows the cancelled numbers.
TEST_F(CommandFailures, CancelTellsWhenTheHistoryCopyIsRefused)
{
    peer.setFallback(HttpReply::bytes(kCancelReply));
    form->ADOConnection2.exec("update shou set outb=2 where tid='M1'");
    {
        vt::db::Connection h;
        ASSERT_TRUE(h.open(folder.file("backup.dba")));
        h.exec("insert into shou (tid,orderno,快递单号) values ('M1',1,'YT100')");
        h.execNative("create trigger refuse before insert on shou begin select raise(abort,'历史文件只读'); end");
    }
    numbered("M1", "电子面单", "YT100");
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N10");
    EXPECT_TRUE(said(script).contains(QStringLiteral("历史订单更新失败！"))) << said(script).toStdString();
    EXPECT_TRUE(said(script).contains(QStringLiteral("历史文件只读")));
    EXPECT_EQ(shou("快递单号", "M1").toString(), ""); // the cancel itself stands
    vt::db::Connection h;
    ASSERT_TRUE(h.open(folder.file("backup.dba")));
    EXPECT_EQ(h.scalar("select 快递单号 from shou where tid='M1'").toString(), "YT100");
}

namespace {

class WindowFailures : public vt::test::EWaybillFixture {
protected:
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
        ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, QStringLiteral("电子面单")));
        ASSERT_EQ(Form2->MemTableEh1->asString("group"), "热敏");
    }
    void goTo(const QString& tid)
    {
        const int r = gridRow(tid);
        ASSERT_GE(r, 0) << tid.toStdString();
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(r, 1));
        form->orders().rows().moveTo(r + 1);
    }
    QString said(const vt::ui::Script& s) const { return s.texts().join('|'); }
};

} // namespace

// 获取电子面单号 on a plain template: refused with the reason, the window stays shut.
TEST_F(WindowFailures, PlainTemplateGetsNoWaybillWindow)
{
    ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, QStringLiteral("圆通快递")));
    goTo("A1");
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N3");
    EXPECT_TRUE(script.wasShown(QStringLiteral("您选择的是普通模板，普通模板无法获取电子面单号！"))) << said(script).toStdString();
    EXPECT_FALSE(Form12->isVisible());
    EXPECT_EQ(peer.requestCount(), 0);
}

// An account that has not applied for the carrier: the window offers the application address,
// and its copy button puts it on the clipboard and tells the seller where to paste it.
TEST_F(WindowFailures, ApplicationAddressIsCopied)
{
    peer.queue("/ordhub/waybserch1.jsp", HttpReply::bytes(R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO"}})"));
    goTo("A1");
    QApplication::clipboard()->clear();
    vt::ui::Script script;
    vt::test::pickOrderMenu(form, "N3");
    ASSERT_TRUE(vt::test::waitUntil([] { return Form12->isVisible() && !Form12->SpeedButton12->isHidden(); }))
        << said(script).toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form12->windowHandle()));
    vt::test::press(Form12->SpeedButton12);
    EXPECT_TRUE(script.wasShown(QStringLiteral("链接已复制，请粘贴到一个常用浏览器中打开！"))) << said(script).toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://fuwu.taobao.com/activateServiceProviders.htm"));
    Form12->hide();
}

// An OT shop with quota: the template is marked for the gateway when the window opens; a file
// that refuses the mark says so, and the template stays unmarked.
TEST_F(WindowFailures, RefusedGatewayMarkIsTold)
{
    form->ADOConnection2.exec("update tuser set type='OT'");
    form->ADOTable1.requery();
    const QString name = Form2->MemTableEh1->asString("name");
    form->ADOConnection2.exec("update report set numbo='' where name=:n", {{":n", name}});
    Form2->MemTableEh1->setValue("numbo", "");
    form->ADOConnection2.execNative(
        "create trigger refuse before update of numbo on report begin select raise(abort,'模板文件只读'); end");
    Form12->Label6->setText(QStringLiteral("500"));
    vt::ui::Script script;
    Form12->show();
    EXPECT_TRUE(said(script).contains(QStringLiteral("模板保存失败！"))) << said(script).toStdString();
    EXPECT_TRUE(said(script).contains(QStringLiteral("模板文件只读")));
    EXPECT_EQ(reportValue("numbo", name).toString(), "");
    Form12->hide();
}

// An order without contents text asked a number for: without an article name no number is asked
// for and the seller is told to enter one; with a name but no contents format the contents are
// set to 001 and the seller is told where to set the format.
TEST_F(WindowFailures, MissingContentsAreToldBeforeTheNumber)
{
    const struct {
        const char* name;
        const char* message;
        const char* contents; // stored after
        bool asked;           // a number asked for
    } cases[] = {
        {"", "缺少内件信息，无法获取单号,请录入品名！", "", false},
        {"T恤", "内件信息已置为001，如显示品名可在基础设置中设置内件信息格式后点保存按钮！", "001", true},
    };
    for (QCheckBox* b : {form->CheckBox40, form->CheckBox41, form->CheckBox42, form->CheckBox43})
        if (b)
            b->setChecked(false);
    peer.setFallback(HttpReply::bytes(printData(R"({"waybillCode":"7500009"})")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        form->ADOConnection2.exec("update shou set 内件信息='',品名=:p,快递单号='' where tid='A1'", {{":p", QString::fromUtf8(c.name)}});
        form->orders().rows().requery();
        form->OpenGridTable();
        vt::test::settleOrderList();
        peer.clearRequests();
        goTo("A1");
        vt::ui::Script script;
        form->GetNumberFromCode(1, form->orders().currentId());
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.message))) << said(script).toStdString();
        EXPECT_EQ(shou("内件信息", "A1").toString(), QString::fromUtf8(c.contents));
        EXPECT_EQ(!peer.requests("/ordhub/waybgeta1.jsp").isEmpty(), c.asked);
    }
}

// 获取大头笔: a region table that cannot be read asks nothing; an address changed by another
// machine during the wait keeps its sorting code. The seller is told either way.
TEST_F(WindowFailures, SortingCodeNotWrittenIsTold)
{
    form->ADOConnection2.exec("delete from code");
    form->ADOConnection2.exec("insert into code (省份,城市,地区,代码) values ('浙江省','杭州市','西湖区','330106')");
    form->ADOConnection2.exec("update shou set 目的地='旧' where tid='A1'");
    bool down = false;
    peer.on("POST", "/zto/api_utf8/baseArea", [this, &down](const HttpRequest&) {
        if (down)
            return HttpReply::bytes("", "text/html", 500);
        vt::db::Connection other;
        if (other.open(folder.file("order.dba")))
            other.exec("update shou set 城市='宁波市' where tid='A1'");
        return HttpReply::bytes(R"({"result":[{"mark":"300-A","printMark":"杭州 300"}]})", "application/json");
    });
    const struct {
        const char* what;
        const char* message;
        bool asked; // the area service asked
        bool down;  // and it does not answer
    } cases[] = {
        {"region table unreadable", "地区查询失败！", false, false},
        {"area service down", "数据获取失败！请检查网络是否已连接？", true, true},
        {"address changed meanwhile", "订单“A1”在获取大头笔期间已被修改或删除，大头笔未写入。", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        down = c.down;
        const bool unreadable = !c.asked;
        if (unreadable)
            form->ADOConnection2.execNative("alter table code rename column 代码 to 代码0");
        peer.clearRequests();
        goTo("A1");
        vt::ui::Script script;
        vt::test::pickOrderMenu(form, "N28");
        if (unreadable)
            form->ADOConnection2.execNative("alter table code rename column 代码0 to 代码");
        EXPECT_TRUE(said(script).contains(QString::fromUtf8(c.message))) << said(script).toStdString();
        EXPECT_EQ(!peer.requests("/zto/api_utf8/baseArea").isEmpty(), c.asked);
        EXPECT_EQ(shou("目的地", "A1").toString(), "旧");
    }
}

namespace {

// With the gateway and e-order templates on the courier tabs.
class RouteFailures : public WindowFailures {
protected:
    QStringList storedCommon() const override
    {
        return {QStringLiteral("圆通快递"), QStringLiteral("电子面单"), QStringLiteral("韵达热敏"), QStringLiteral("中通热敏")};
    }
};

} // namespace

// A number asked for on the gateway that does not answer or refuses the account, or on the
// e-order route answered with an error page: the seller is told, the order gets no number.
TEST_F(RouteFailures, NumberFailuresOnTheGatewayAndTheEOrderRoute)
{
    const struct {
        const char* templ;
        const char* path;
        HttpReply reply;
        const char* message;
    } cases[] = {
        {"韵达热敏", "/gateway/link.do", HttpReply::bytes("", "text/html", 500), "请检查网络是否已连接？"},
        {"中通热敏", "/api/Eorderservice", HttpReply::bytes("<html><body>502</body></html>"), "单号获取失败！服务返回了错误页面。"},
        {"韵达热敏", "/gateway/link.do", HttpReply::bytes(vt::text::toGbk(QStringLiteral("false:鉴权失败"))),
         "软件非淘电子面单授权失效，请在基础设置中重新获取授权！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, QString::fromUtf8(c.templ)));
        peer.setFallback(c.reply);
        peer.clearRequests();
        goTo("A1");
        vt::ui::Script script;
        EXPECT_EQ(form->GetNumberFromCode(1, form->orders().currentId()), 1);
        EXPECT_FALSE(peer.requests(c.path).isEmpty()) << said(script).toStdString();
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.message))) << said(script).toStdString();
        EXPECT_EQ(shou("快递单号", "A1").toString(), "");
    }
}
