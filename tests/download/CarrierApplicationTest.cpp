// 在线申请 of the authorisation window: the checks, the e-order request "1107" against a fake
// e-order server, the confirmation code, and 确定 on the carrier-own road.
#include "tests/support/Hand.h"
#include "tests/support/PressShown.h"
#include "app/TForm1.h"
#include "download/CarrierApplication.h"
#include "download/TForm6.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "store/Md5.h"
#include "tests/download/GrantFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PreparedBrowser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

using vt::download::CarrierApplication;
using vt::test::HttpReply;

namespace {

// A table of single changes to a sender that passes: the first case changes nothing and expects an
// empty message, the others name the box at fault. The second case clears province and city
// together and expects the province message, which pins the order of the two checks.
TEST(CarrierApplication, SenderChecksInOrder)
{
    // The blank fields may stay blank: the unchanged sender is accepted.
    const CarrierApplication ok{"浙江省", "杭州市", "", "文三路1号", "张三", "13800000000", "", ""};
    struct Case {
        std::function<void(CarrierApplication&)> change;
        QString message;
    };
    // The two bad mobiles fail for different reasons: 23800000000 has eleven digits but starts
    // with 2, 1380000000 starts with 1 but has ten. With the mobile cleared the landline is judged
    // instead: 571-8888 lacks the area code's leading 0, 0571-8888 passes.
    const Case cases[] = {
        {[](CarrierApplication&) {}, ""},
        {[](CarrierApplication& a) { a.province.clear(); a.city.clear(); }, "省份必须录入！"},
        {[](CarrierApplication& a) { a.city.clear(); }, "城市必须录入！"},
        {[](CarrierApplication& a) { a.street.clear(); }, "具体地址必须录入！"},
        {[](CarrierApplication& a) { a.sender.clear(); }, "寄件人必须录入！"},
        {[](CarrierApplication& a) { a.mobile.clear(); }, "手机和固话必须至少录入一个！"},
        {[](CarrierApplication& a) { a.mobile = "23800000000"; }, "请输入正确的手机号码！"},
        {[](CarrierApplication& a) { a.mobile = "1380000000"; }, "请输入正确的手机号码！"},
        {[](CarrierApplication& a) { a.mobile.clear(); a.landline = "571-8888"; }, "固定电话请加区号！"},
        {[](CarrierApplication& a) { a.mobile.clear(); a.landline = "0571-8888"; }, ""},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so one case's cleared fields do not carry over into the next.
        CarrierApplication a = ok;
        c.change(a);
        EXPECT_EQ(a.senderRefusal(), c.message);
    }
}

// Drives the authorisation window as a seller would and judges it from three sides: the messages
// shown, the request the fake server received, and the rows left in the database.
class CarrierApplicationWindowTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer eorder;
    // Holds the messages shown since the last clear(), so a test that compares the whole list
    // clears it before a further press.
    vt::ui::Script script;
    vt::db::Connection db;

    void SetUp() override
    {
        // A fatal failure inside a helper returns from that helper alone; the wrapper makes it end
        // SetUp too, before later steps use a window or connection that is not there.
        ASSERT_NO_FATAL_FAILURE(vt::test::startPeer(pf, eorder, "eorder", db));
        // The branch column typtext3 starts empty, so a test can tell a saved branch from a
        // refused one.
        db.exec("insert into report (name,[group],gname,typtext3,visible) values ('韵达热敏','热敏','韵达','',1)");
        db.exec("insert into report (name,[group],gname,code,visible) values ('顺丰热敏','热敏','顺丰','SF',1)");
        // A shop that is offered the interface choice: the carrier-own interface is chosen there.
        db.exec("update tuser set type=''");
        ASSERT_NO_FATAL_FAILURE(vt::test::openGrantMainWindow(pf, nullptr));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickShop(pf, "admin"));
        vt::test::copyRegionCodes(pf);
        Form6 = new TForm6;
        // Index 2 is the carrier-own interface, the road the tests of this fixture take.
        Form6->RadioGroup2->setItemIndex(2);
    }
    // Runs before the members are destroyed, so the windows are closed while the folder, server
    // and connection still exist.
    void TearDown() override { vt::test::closeGrantWindows(); }
    // carrier is the index in RadioGroup3. A null branch leaves the branch box untouched, for
    // carriers tested without one; an empty but non-null string would still be typed in.
    void fill(int carrier, const QString& branch)
    {
        Form6->RadioGroup3->setItemIndex(carrier);
        Form6->show();
        // Province, then city, then district: setting the province later would empty the other
        // two.
        Form6->ComboBox1->setEditText("浙江省");
        Form6->ComboBox2->setEditText("杭州市");
        Form6->ComboBox3->setEditText("西湖区");
        // The double quote in the street must be escaped in the request's JSON, and the single
        // quote in the name below must survive being written to the database.
        Form6->Edit3->setText("文三路\"1\"号");
        Form6->Edit4->setText("张'三");
        Form6->Edit5->setText("13800000000");
        Form6->Edit6->setText("0571-8888");
        if (!branch.isNull())
            typeInto(Form6->Edit9, branch);
    }
    // setText alone changes neither focus nor colour, so both are set here to leave the box as
    // typing would.
    void typeInto(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->setPalette(QPalette()); // the hint's grey is gone once the seller types
        box->setText(text);
    }
    // The carrier's template as numbo|typtext1|typtext3. In SQL, joining a null makes the whole
    // result null, hence the ifnull around each column; an untouched template reads "||".
    QString route(const QString& carrier)
    {
        return db.scalar("select ifnull(numbo,'')||'|'||ifnull(typtext1,'')||'|'||ifnull(typtext3,'') from report "
                         "where gname=:g",
                         {{":g", carrier}})
            .toString();
    }
    // Cuts the JSON out of the form body: it starts after the 12 characters of "RequestData=" and
    // ends where "&EBusinessID=" begins, so that field has to follow it.
    QByteArray requestData()
    {
        const QByteArray body = eorder.lastRequest().body;
        const int from = body.indexOf("RequestData=") + 12;
        return body.mid(from, body.indexOf("&EBusinessID=") - from);
    }
    // A column name cannot be a bound value, so it is pasted into the query; callers pass fixed
    // names.
    QString shop(const QString& column) { return db.scalar("select " + column + " from tuser").toString(); }
};

TEST_F(CarrierApplicationWindowTest, GoldenRequestsForTheCarriersWithAnApplication)
{
    struct Case {
        int carrier;
        QString code;
        QByteArray json;
    };
    // The JSON is compared byte for byte, so key order and escaping count. 圆通 gets the branch
    // twice, as StationCode and StationName, while 韵达 gets StationName alone.
    const Case cases[] = {
        {11, "YD",
         "{\"Address\":\"文三路\\\"1\\\"号\",\"CityName\":\"杭州市\",\"Company\":\"快递鸟\",\"ExpAreaName\":\"西湖区\","
         "\"Mobile\":\"13800000000\",\"Name\":\"张'三\",\"ProvinceName\":\"浙江省\",\"ShipperCode\":\"YD\","
         "\"StationName\":\"B站\"}"},
        {2, "YTO",
         "{\"Address\":\"文三路\\\"1\\\"号\",\"CityName\":\"杭州市\",\"Company\":\"快递鸟\",\"ExpAreaName\":\"西湖区\","
         "\"Mobile\":\"13800000000\",\"Name\":\"张'三\",\"ProvinceName\":\"浙江省\",\"ShipperCode\":\"YTO\","
         "\"StationCode\":\"B站\",\"StationName\":\"B站\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        script.clear();
        // The reply is queued before the press, since the press itself sends the request.
        eorder.queue("/api/Eorderservice", HttpReply::bytes("{ \"Success\" : true }", "application/json"));
        fill(c.carrier, "B站");
        vt::test::pressShown(Form6->SpeedButton1);
        EXPECT_EQ(script.texts(), QStringList{"已成功提交，请等待审核结果！"});
        EXPECT_TRUE(eorder.lastRequest().body.contains("RequestType=1107"));
        EXPECT_EQ(requestData(), c.json);
    }
    EXPECT_EQ(db.scalar("select typtext3 from report where gname='韵达'").toString(), "B站");
    const QString address = "浙江省杭州市西湖区文三路\"1\"号";
    EXPECT_EQ(Form1->Edit3->text(), address);
    // The code is the MD5 of the GBK bytes of carrier name, joined address, sender, mobile and
    // landline. It carries 圆通 because that case ran last.
    EXPECT_EQ(Form6->Edit2->text(),
              vt::store::Md5Text(vt::text::toGbk("圆通" + address + "张'三" + "13800000000" + "0571-8888")));
}

TEST_F(CarrierApplicationWindowTest, RefusalsWriteNothing)
{
    fill(11, "B站");
    // The landline is still filled in, yet the application is refused: here a mobile is required,
    // unlike in senderRefusal(), which accepts either number.
    Form6->Edit5->clear();
    // A marker: it would be overwritten if the main window's boxes were filled before the checks
    // had passed.
    Form1->Edit5->setText("keep");
    vt::test::pressShown(Form6->SpeedButton1);
    EXPECT_EQ(script.texts(), QStringList{"手机号用于接收开通短信和重要信息必须录入！"});
    EXPECT_EQ(db.scalar("select typtext3 from report where gname='韵达'").toString(), "");
    EXPECT_EQ(Form1->Edit5->text(), "keep");
    EXPECT_EQ(eorder.requestCount(), 0);

    script.clear();
    fill(11, QString());
    // The first fill left B站 in this box and a null branch does not touch it, so it is emptied by
    // hand.
    Form6->Edit9->clear();
    vt::test::pressShown(Form6->SpeedButton1);
    EXPECT_EQ(script.texts(), QStringList{"快递网点必须录入！"});

    script.clear();
    fill(11, "B站");
    Form6->ComboBox1->setEditText("火星省"); // a changed province empties city and district
    EXPECT_EQ(Form6->ComboBox2->currentText(), "");
    // City and district are entered again so that the press gets past the checks for empty boxes
    // and fails on the unknown province.
    Form6->ComboBox2->setEditText("杭州市");
    Form6->ComboBox3->setEditText("西湖区");
    vt::test::pressShown(Form6->SpeedButton1);
    EXPECT_EQ(script.texts(), QStringList{"地址录入有误！"});
    EXPECT_EQ(db.scalar("select typtext3 from report where gname='韵达'").toString(), "");
}

TEST_F(CarrierApplicationWindowTest, CarrierWithoutApplicationThenConfirmation)
{
    fill(0, QString()); // 顺丰: no request, the code at once
    vt::test::pressShown(Form6->SpeedButton1);
    EXPECT_EQ(eorder.requestCount(), 0);
    const QString code = Form6->Edit2->text();
    // An MD5 written as hexadecimal is 32 characters long.
    EXPECT_EQ(code.size(), 32);
    EXPECT_EQ(Form1->Edit1->text(), "张'三");
    EXPECT_EQ(Form1->Edit10->text(), "13800000000");

    // The same sender with another carrier gives another code.
    Form6->RadioGroup4->setItemIndex(1);
    vt::test::pressShown(Form6->SpeedButton1);
    EXPECT_NE(Form6->Edit2->text(), code);
    Form6->RadioGroup3->setItemIndex(0);

    // The code depends on the entries alone, so going back to the first carrier must give the
    // first code again.
    vt::test::pressShown(Form6->SpeedButton1);
    ASSERT_EQ(Form6->Edit2->text(), code);
    vt::test::pressShown(Form6->SpeedButton4);
    EXPECT_TRUE(script.wasShown("授权成功！"));
    EXPECT_EQ(shop("密码"), "1");
    EXPECT_EQ(shop("sesst"), code);
    EXPECT_EQ(shop("快递"), "SF");
    EXPECT_EQ(shop("地址"), "浙江省杭州市西湖区文三路\"1\"号");
    // Mobile and landline are stored in one column, joined by a space.
    EXPECT_EQ(shop("电话"), "13800000000 0571-8888");
    EXPECT_EQ(db.scalar("select numbo from report where gname='顺丰'").toString(), "KT");
}

// The carrier's own account confirmed: it goes to the carrier's template (account and password
// where the window asks for them, the post's fixed routes where it asks for none); a box asked
// for and left empty is named and nothing is written.
TEST_F(CarrierApplicationWindowTest, TheCarriersOwnAccountGoesToItsTemplate)
{
    // 中通's template comes with the program (code ZTO); the others are added.
    for (const char* g : {"德邦", "邮政", "邮政包裹"})
        db.exec("insert into report (name,[group],gname,code,visible) values (:n,'热敏',:g,'X',1)",
                {{":n", QString::fromUtf8(g) + "热敏"}, {":g", QString::fromUtf8(g)}});
    // Hides the fixture's route(): this one puts the code first and ends with typtext2, the
    // password, instead of the branch.
    auto route = [this](const QString& carrier) {
        return db.scalar("select code||'|'||ifnull(numbo,'')||'|'||ifnull(typtext1,'')||'|'||ifnull(typtext2,'') "
                         "from report where gname=:g",
                         {{":g", carrier}})
            .toString()
            .toStdString();
    };
    // The order matters, because rows persist between cases: 中通's two refusals come before its
    // success so that they can expect an unwritten template. The two post carriers also have their
    // code X replaced, by YZBK and YZPY, while 德邦 keeps X.
    const struct {
        int carrier;
        const char* name;
        const char* account;  // typed into the account box; none: the box is not asked for
        const char* password; // the same for the password box
        const char* message;  // empty: 授权成功！
        const char* route;    // code|numbo|typtext1|typtext2 afterwards
    } cases[] = {
        {1, "中通", "", "P1", "客户编码必须录入！", "ZTO|||"},
        {1, "中通", "A1", "", "密码必须录入！", "ZTO|||"},
        {1, "中通", "A1", "P1", "", "ZTO|KT|A1|P1"},
        {14, "德邦", "M2", nullptr, "", "X|KT|M2|"},
        {6, "邮政", nullptr, nullptr, "", "YZBK|KT||"},
        {7, "邮政包裹", nullptr, nullptr, "", "YZPY|KT||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.message ? c.message : ""));
        script.clear();
        fill(c.carrier, QString());
        // A null pointer means the box must be hidden; an empty string means it is shown and left
        // empty, which is what the refusals need.
        EXPECT_EQ(Form6->Edit7->isVisible(), c.account != nullptr);
        EXPECT_EQ(Form6->Edit8->isVisible(), c.password != nullptr);
        if (c.account) {
            Form6->Edit7->setFocus();
            Form6->Edit7->setPalette(QPalette());
            Form6->Edit7->setText(QString::fromUtf8(c.account));
        }
        if (c.password)
            Form6->Edit8->setText(QString::fromUtf8(c.password));
        vt::test::press(Form6->SpeedButton1); // the code for this sender and carrier
        vt::test::press(Form6->SpeedButton4); // 确定
        EXPECT_EQ(script.texts(), QStringList{*c.message ? QString::fromUtf8(c.message) : QStringLiteral("授权成功！")});
        EXPECT_EQ(route(QString::fromUtf8(c.name)), c.route);
    }
}

// 在线申请 with a region table that cannot be read, or a branch the template refuses: the
// reason is shown, no application is sent and no confirmation code is made.
TEST_F(CarrierApplicationWindowTest, ApplicationStopsOnARefusedReadOrWrite)
{
    const struct {
        const char* name;
        const char* breakIt;
        const char* message;
    } cases[] = {
        {"region table gone", "alter table code rename to code_gone", "地区表读取失败！\n"},
        {"branch refused",
         "create trigger refuse before update of typtext3 on report begin select raise(abort,'磁盘写入被拒绝'); end",
         "快递网点保存失败！\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        fill(11, "B站"); // 韵达: an application with a branch
        // Broken after the form is filled, so that the press is the step that meets the fault.
        db.execNative(QString::fromUtf8(c.breakIt));
        vt::test::press(Form6->SpeedButton1);
        EXPECT_EQ(script.texts().size(), 1);
        // Only the heading is compared, as the database's own reason follows it.
        EXPECT_TRUE(script.texts().value(0).startsWith(QString::fromUtf8(c.message))) << script.texts().join('|').toStdString();
        // For the refused branch this also shows that the branch is saved before the request is
        // sent.
        EXPECT_EQ(eorder.requestCount(), 0);
        EXPECT_EQ(Form6->Edit2->text(), "");
        EXPECT_EQ(route("韵达"), "||");
        // Mends the database for the next case; both repairs are conditional because a case breaks
        // just one of the two things.
        db.execNative("drop trigger if exists refuse");
        if (db.tableExists("code_gone"))
            db.execNative("alter table code_gone rename to code");
    }
}

// 确定 on the carrier's own account when the template refuses the account: the reason is shown,
// the window stays open with its code and the template keeps its old route.
TEST_F(CarrierApplicationWindowTest, ConfirmedAccountTheTemplateRefusesIsTold)
{
    fill(1, QString()); // 中通: account and password
    typeInto(Form6->Edit7, "A1");
    Form6->Edit8->setText("P1");
    vt::test::press(Form6->SpeedButton1);
    const QString code = Form6->Edit2->text();
    ASSERT_EQ(code.size(), 32);
    // Created after the code was made, so 确定 is the step that runs into it.
    db.execNative("create trigger refuse before update on report begin select raise(abort,'磁盘写入被拒绝'); end");
    script.clear();
    vt::test::press(Form6->SpeedButton4);
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts()[0].startsWith("快递账号保存失败！\n")) << script.texts()[0].toStdString();
    // The trigger's own text must reach the seller, not just the general heading.
    EXPECT_TRUE(script.texts()[0].contains("磁盘写入被拒绝"));
    EXPECT_TRUE(Form6->isVisible());
    EXPECT_EQ(Form6->Edit2->text(), code);
    EXPECT_EQ(route("中通"), "||");
}

// 在线申请 the carrier's service turns down: its own answer is shown, not the success text.
TEST_F(CarrierApplicationWindowTest, AnApplicationTheServiceRefusesShowsItsAnswer)
{
    // The HTTP exchange itself succeeds; the refusal lies in the body's Success field.
    const QString refusal = QStringLiteral("{\"Success\":false,\"Reason\":\"网点不存在\"}");
    eorder.queue("/api/Eorderservice", vt::test::HttpReply::bytes(refusal.toUtf8(), "application/json"));
    fill(11, "B站");
    vt::test::press(Form6->SpeedButton1);
    // Exactly one request: it was sent, and the refusal did not lead to a second try.
    EXPECT_EQ(eorder.requestCount(), 1);
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts()[0].contains("网点不存在")) << script.texts()[0].toStdString();
}

} // namespace
