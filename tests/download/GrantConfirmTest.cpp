// Confirming a grant on the platform road (fake relay) and the gateway road (fake gateway).
#include "app/TForm1.h"
#include "download/GrantConfirm.h"
#include "orderlist/Relay.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/download/GrantFixture.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace vt::download;
using vt::test::HttpReply;

namespace {

// Confirms grants against a fake relay and a fake gateway, then checks what was written to the
// shop's row in tuser, the carrier's row in report and the fields of Form1. The confirm functions
// work on the global Form1, so open() has to run first: it prepares the databases, points the
// program at the fake servers and picks the shop admin. A test then sets a reply, confirms, and
// reads the tables back through its own connection. What the user was told is compared, in order,
// through script.
class GrantConfirmTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeRelay relay;
    vt::test::FakeHttpServer gateway;
    vt::ui::Script script;
    vt::db::Connection db;

    // Each name in moreShops becomes a further tuser row with an old session, next to the admin
    // row that the fresh database already has.
    void open(const QStringList& moreShops = {})
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::startPeer(pf, gateway, "gateway", db));
        for (const QString& s : moreShops)
            db.exec("insert into tuser (用户名,type,sess,密码,地址) values (:n,'TB','S-old','0','旧址')", {{":n", s}});
        // Only the two carriers below remain, both with code X and numbo OT, so route() gives
        // "X|OT" for as long as a carrier's row is untouched.
        db.exec("delete from report");
        for (const char* carrier : {"邮政", "中通"})
            db.exec("insert into report (name,group,gname,code,numbo) values (:n,'热敏',:g,'X','OT')",
                    {{":n", QString::fromUtf8(carrier) + "热敏"}, {":g", QString::fromUtf8(carrier)}});
        vt::orderlist::relayHttp().reset();
        vt::orderlist::relayHttp().setTimeouts(1000, 1500);
        ASSERT_NO_FATAL_FAILURE(vt::test::openGrantMainWindow(pf, vt::test::fakeDigest));
        // Label61 and ServerBaseUrl start on the old base and Label65 holds the other one, so a
        // test can see a successful platform grant move the program from one to the other.
        Form1->Label61->setText(relay.oldBase());
        Form1->Label65->setText(relay.base());
        Form1->ServerBaseUrl = relay.oldBase();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickShop(pf, "admin"));
    }
    void TearDown() override
    {
        // Form1 is a global, so it is cleared as well as deleted; the next test's open() builds
        // its own.
        delete Form1;
        Form1 = nullptr;
        vt::orderlist::relayHttp().reset();
    }
    // tuser rows as "用户名|column" values, in natural order.
    QStringList rows(const QString& column)
    {
        vt::db::Dataset q(&db);
        q.setSql("select * from tuser");
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.asString("用户名") + "|" + q.asString(column);
        return out;
    }
    // The carrier's code and numbo as "code|numbo"; an empty numbo leaves the bar at the end, as
    // in "X|".
    QString route(const QString& carrier)
    {
        vt::db::Dataset q(&db);
        q.setSql("select code,numbo from report where gname=:g");
        q.setParam(":g", carrier);
        q.open();
        return q.asString("code") + "|" + q.asString("numbo");
    }
};

// The quote in the nick checks that it survives being written to the database, and province, city
// and addr lie apart so that joining them in the right order can be seen.
const QString kAddr = QStringLiteral(
    "{\"user\":{\"nick\":\"O'Brien店\",\"type\":\"B\",\"user_id\":2201},\"addr\":\"文三路1号\",\"city\":\"杭州市\","
    "\"contact_name\":\"张三\",\"mobile_phone\":\"139\",\"phone\":\"0571\",\"province\":\"浙江省\"}");

TEST_F(GrantConfirmTest, PlatformRoadTakesOverThePlaceholderRow)
{
    open();
    // The spaces and the line break around the JSON must not keep the reply from being read.
    relay.reply("addr.jsp", "  " + kAddr + "\r\n");
    ASSERT_TRUE(confirmPlatformGrant("AT-1&RT-2", QStringLiteral("邮政")));
    // Only the half before "&" goes to the relay as the session; the other half is stored in
    // resess, as checked below.
    EXPECT_EQ(relay.bodyTexts("addr.jsp"), QStringList{"sess=AT-1"});
    // Still a single row: admin has been renamed to the shop's nick instead of a second row being
    // added.
    EXPECT_EQ(rows("sess"), QStringList{QStringLiteral("O'Brien店|AT-1")});
    EXPECT_EQ(rows("resess"), QStringList{QStringLiteral("O'Brien店|RT-2")});
    EXPECT_EQ(rows("密码"), QStringList{QStringLiteral("O'Brien店|1")});
    EXPECT_EQ(rows("type"), QStringList{QStringLiteral("O'Brien店|TM")});
    EXPECT_EQ(rows("seller_id"), QStringList{QStringLiteral("O'Brien店|2201")});
    // Built as province, city, addr: 浙江省 + 杭州市 + 文三路1号. The phone column joins the mobile and the
    // fixed number with a space in the same way.
    EXPECT_EQ(rows("地址"), QStringList{QStringLiteral("O'Brien店|浙江省杭州市文三路1号")});
    EXPECT_EQ(rows("电话"), QStringList{QStringLiteral("O'Brien店|139 0571")});
    EXPECT_EQ(rows("ver"), QStringList{QStringLiteral("O'Brien店|1")});
    EXPECT_EQ(Form1->ShopSession, "AT-1");
    EXPECT_EQ(Form1->Label61->text(), relay.base());
    EXPECT_EQ(Form1->ServerBaseUrl, relay.base());
    EXPECT_EQ(Form1->DBLookupComboBox1->currentText(), QStringLiteral("O'Brien店"));
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("张三"));
    // The confirmed carrier gets a new code and loses its numbo; the other carrier's row keeps
    // both values.
    EXPECT_EQ(route(QStringLiteral("邮政")), "0389829682093|");
    EXPECT_EQ(route(QStringLiteral("中通")), "X|OT");
}

TEST_F(GrantConfirmTest, PlatformRoadAppendsOrUpdatesByNick)
{
    // The nick of the reply already has a row here, so that row is updated and admin keeps its
    // name and its empty session.
    open({QStringLiteral("O'Brien店")});
    relay.reply("addr.jsp", kAddr);
    ASSERT_TRUE(confirmPlatformGrant("AT-9&RT-9", QStringLiteral("中通")));
    EXPECT_EQ(rows("sess"), (QStringList{"admin|", QStringLiteral("O'Brien店|AT-9")}));
    EXPECT_FALSE(Form1->CheckBox83->isChecked());
    EXPECT_EQ(rows("密码"), (QStringList{"admin|0", QStringLiteral("O'Brien店|0")}));

    // No row has this nick, so a third one is appended. The reply carries no type either, and the
    // row gets TB.
    relay.reply("addr.jsp", QStringLiteral("{\"nick\":\"新店\"}"));
    ASSERT_TRUE(confirmPlatformGrant("AT-3&RT-3", QStringLiteral("中通")));
    EXPECT_EQ(rows("sess").size(), 3);
    EXPECT_EQ(rows("type").last(), QStringLiteral("新店|TB"));
    // For 中通 the code X stays and only numbo is emptied, unlike 邮政 in the test above, whose code
    // is replaced too.
    EXPECT_EQ(route(QStringLiteral("中通")), "X|");
}

TEST_F(GrantConfirmTest, FailedPlatformRepliesWriteNothing)
{
    open();
    // Taken before the first failure, so the comparison at the end covers both failed attempts
    // together.
    const QStringList before = rows("sess");
    relay.replyStatus("addr.jsp", 500);
    EXPECT_FALSE(confirmPlatformGrant("AT&RT", QStringLiteral("邮政")));
    // The request itself succeeds this time, but the body has no nick. That is told as a failed
    // grant, where the status 500 before it was told as a network failure.
    relay.reply("addr.jsp", "{\"error_response\":{\"code\":27}}");
    EXPECT_FALSE(confirmPlatformGrant("AT&RT", QStringLiteral("邮政")));
    EXPECT_EQ(script.texts(),
              (QStringList{vt::orderlist::networkFailureText(), QStringLiteral("授权失败，请稍后再试！")}));
    EXPECT_EQ(rows("sess"), before);
    EXPECT_EQ(route(QStringLiteral("邮政")), "X|OT");
}

TEST_F(GrantConfirmTest, GatewayRoadNeedsARecognisableSuccess)
{
    open();
    const QString code = QStringLiteral("AC0123456789abcdef0123456789abcd");
    struct Case { HttpReply reply; QString message; };
    // Three kinds of failure with a message each: an HTTP error, an explicit refusal, and a page
    // that is not an answer at all.
    const Case failing[] = {
        {HttpReply::bytes("x", "text/plain", 500), QStringLiteral("网络连接错误！")},
        {HttpReply::bytes("{\"success\":\"false\",\"errorCode\":\"S01\"}"),
         QStringLiteral("请稍等几分钟待授权码生效后重试，您也可以先申请开通电子面单再进行授权！")},
        {HttpReply::bytes("<html>维护中</html>"), QStringLiteral("授权码验证失败：菜鸟返回的内容无法识别，请稍后重试！")},
    };
    for (const Case& c : failing) {
        script.clear();
        gateway.queue("/gateway/link.do", c.reply);
        EXPECT_FALSE(confirmGatewayGrant(code, QStringLiteral("邮政")));
        EXPECT_EQ(script.texts(), QStringList{c.message});
        // Checked after each reply, so no failure can leave the code behind for the next one to
        // hide.
        EXPECT_EQ(rows("sesst"), QStringList{"admin|"});
    }
    EXPECT_EQ(route(QStringLiteral("邮政")), "X|OT");

    // Emptied through the test's own connection, so Form1's table has to be requeried before it
    // sees the change; the OT found further down is then written by the confirmation.
    db.exec("update tuser set type=''");
    Form1->ADOTable1.requery();
    // The reply is sent in GBK, so the Chinese address arrives intact only if the body is decoded
    // that way. It has no city or district, and the address becomes 广东省 followed directly by
    // 天河路1号.
    gateway.queue("/gateway/link.do", HttpReply::bytes(vt::text::toGbk(QStringLiteral(
        "{\"success\":\"true\",\"waybillApplySubscriptionCols\":[{\"cpCode\":\"POSTB\",\"branchAccountCols\":[{"
        "\"shippAddressCols\":[{\"province\":\"广东省\",\"detail\":\"天河路1号\"}]}]}]}"))));
    Form1->md5Basegw = vt::test::fakeDigest;
    script.clear();
    ASSERT_TRUE(confirmGatewayGrant(code, QStringLiteral("邮政")));
    EXPECT_TRUE(script.texts().isEmpty());
    EXPECT_EQ(rows("sesst"), QStringList{"admin|" + code});
    EXPECT_EQ(rows("密码"), QStringList{"admin|1"});
    EXPECT_EQ(rows("type"), QStringList{"admin|OT"});
    EXPECT_EQ(rows("seller_id"), QStringList{"admin|12"});
    EXPECT_EQ(rows("快递"), QStringList{"admin|POSTB"});
    EXPECT_EQ(rows("地址"), QStringList{QStringLiteral("admin|广东省天河路1号")});
    EXPECT_EQ(Form1->Edit3->text(), QStringLiteral("广东省天河路1号"));
    EXPECT_TRUE(Form1->CheckBox83->isChecked());
    EXPECT_EQ(Form1->WaybillApiKind, 2);
    // The gateway road replaces the code of 邮政 as the platform road does, but leaves numbo at OT.
    EXPECT_EQ(route(QStringLiteral("邮政")), "0389829682093|OT");
}

TEST_F(GrantConfirmTest, CodeBoxChecks)
{
    open();
    bool clear = false;
    // The second argument picks the advice for an empty box: false points to the button that gets
    // the grant, true to the offline application.
    EXPECT_FALSE(checkGrantCode("", false, &clear));
    EXPECT_FALSE(checkGrantCode("", true, &clear));
    EXPECT_FALSE(checkGrantCode("https://link.cainiao.com/a?x=1", false, &clear));
    EXPECT_TRUE(clear);
    EXPECT_FALSE(checkGrantCode("httpx 5'--;rm -rf ~", false, &clear)); // not an address: never opened
    EXPECT_TRUE(clear);
    EXPECT_TRUE(checkGrantCode("AT&RT", false, &clear));
    // It was true after the previous call, so the function also sets the flag back when it accepts
    // a code.
    EXPECT_FALSE(clear);
    // Four refusals give four messages; the accepted code adds none.
    EXPECT_EQ(script.texts(),
              (QStringList{QStringLiteral("  授权码不能是空的，请先点击上面获取授权按钮！  "),
                           QStringLiteral("  授权码不能是空的，请先点击线下申请按钮！  "),
                           QStringLiteral("这是一个网址不是授权码，请将复制的网址粘贴到一个常用的浏览器中！"),
                           QStringLiteral("这是一个网址不是授权码，请将复制的网址粘贴到一个常用的浏览器中！")}));
}

TEST_F(GrantConfirmTest, PlatformRoadNamesTheLoggedInAdminAccountAfterTheShop)
{
    // The logged-in account, another account and the outcome for the logged-in one.
    struct Case { const char* loggedIn; const char* other; bool filtered; const char* expected; };
    const Case cases[] = {
        {"admin", "admin2", true, "O'Brien店"},
        {"admin", "店员", false, "O'Brien店"},
        {"店主", "admin", false, "店主"},   // another account named admin is not the logged-in one
        {"Admin", "x", true, "Admin"},      // the name is compared exactly
    };
    // Runs once for the whole table: the first round renames the admin shop, and the later rounds
    // find the row by its nick.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loggedIn);
        db.exec("delete from userid");
        db.exec("insert into userid ([user],bz,[index],odedit) values (:u,1,1,1)", {{":u", QString::fromUtf8(c.loggedIn)}});
        // Read before the other account is inserted, while the highest rowid is still that of the
        // logged-in account.
        const qint64 me = db.scalar("select max(rowid) from userid").toLongLong();
        db.exec("insert into userid ([user],bz,[index],odedit) values (:u,0,2,1)", {{":u", QString::fromUtf8(c.other)}});
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "item", QString::fromUtf8(c.loggedIn));
        Form15 = new TForm15;
        Form15->ComboBox1->addItems({QString::fromUtf8(c.loggedIn), QString::fromUtf8(c.other)});
        Form16 = new TForm16;
        Form16->ADOQuery1.setConnection(&Form1->ADOConnection2);
        // In the filtered rounds the query is narrowed to the old name, and after the renaming it
        // must still have a current row.
        if (c.filtered)
            Form16->ADOQuery1.setFilter(QString::fromUtf8(c.loggedIn));
        else
            Form16->ADOQuery1.clearFilter();
        Form16->MemTableEh1.open();
        Form16->LoggedInRowId = me;
        Form16->LoggedInRow()->odedit = 0; // a pending change of the rights table stays

        relay.reply("addr.jsp", kAddr);
        ASSERT_TRUE(confirmPlatformGrant("AT&RT", QStringLiteral("中通")));
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(db.scalar("select [user] from userid where rowid=:id", {{":id", me}}).toString(), expected);
        // The other account keeps its name, even when that name is admin and the logged-in one is
        // 店主.
        EXPECT_EQ(db.scalar("select count(*) from userid where [user]=:u", {{":u", QString::fromUtf8(c.other)}}).toInt(), 1);
        ASSERT_NE(Form16->ADOQuery1.current(), nullptr);
        EXPECT_EQ(Form16->ADOQuery1.current()->user, expected);
        EXPECT_EQ(Form16->LoggedInRow()->user, expected);
        // The database row was inserted with odedit 1, so a 0 here is the unsaved change, which a
        // reload of the rights table would have lost.
        EXPECT_EQ(Form16->LoggedInRow()->odedit, 0);
        EXPECT_EQ(Form15->ComboBox1->itemText(0), expected);
        EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readString("login", "item"), expected);

        // Both windows are built anew in each round. Form16 goes while Form1, whose connection its
        // query uses, still exists.
        delete Form16;
        Form16 = nullptr;
        delete Form15;
        Form15 = nullptr;
    }
}

} // namespace
