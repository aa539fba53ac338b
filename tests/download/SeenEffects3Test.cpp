// What the seller is told when a file fails under a download-side command: the authorisation
// window's 在线申请 and 确定 on a refused read or write of order.dba, and the QR picture that
// cannot be written.
#include "tests/support/Hand.h"
#include "app/TForm1.h"
#include "download/TForm6.h"
#include "download/TFormqr.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/app/StartedProgram.h"
#include "tests/download/GrantFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const bool prepared = (vt::browser::prepareApplication(), true);

class CarrierApplicationRefusals : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer eorder;
    vt::ui::Script script;
    vt::db::Connection db;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::startPeer(pf, eorder, "eorder", db));
        db.exec("insert into report (name,[group],gname,typtext3,visible) values ('韵达热敏','热敏','韵达','',1)");
        db.exec("update tuser set type=''");
        ASSERT_NO_FATAL_FAILURE(vt::test::openGrantMainWindow(pf, nullptr));
        Form1->DBLookupComboBox1CloseUp();
        vt::test::copyRegionCodes(pf);
        Form6 = new TForm6;
        Form6->RadioGroup2->setItemIndex(2); // the carrier's own interface
    }
    void TearDown() override { vt::test::closeGrantWindows(); }
    void fill(int carrier)
    {
        Form6->RadioGroup3->setItemIndex(carrier);
        Form6->show();
        Form6->ComboBox1->setEditText("浙江省");
        Form6->ComboBox2->setEditText("杭州市");
        Form6->ComboBox3->setEditText("西湖区");
        Form6->Edit3->setText("文三路1号");
        Form6->Edit4->setText("张三");
        Form6->Edit5->setText("13800000000");
    }
    void typeInto(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->setPalette(QPalette()); // the hint's grey is gone once the seller types
        box->setText(text);
    }
    QString route(const QString& carrier)
    {
        return db.scalar("select ifnull(numbo,'')||'|'||ifnull(typtext1,'')||'|'||ifnull(typtext3,'') from report "
                         "where gname=:g",
                         {{":g", carrier}})
            .toString();
    }
};

// 在线申请 with a region table that cannot be read, or a branch the template refuses: the
// reason is shown, no application is sent and no confirmation code is made.
TEST_F(CarrierApplicationRefusals, ApplicationStopsOnARefusedReadOrWrite)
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
        fill(11); // 韵达: an application with a branch
        typeInto(Form6->Edit9, "B站");
        db.execNative(QString::fromUtf8(c.breakIt));
        vt::test::press(Form6->SpeedButton1);
        EXPECT_EQ(script.texts().size(), 1);
        EXPECT_TRUE(script.texts().value(0).startsWith(QString::fromUtf8(c.message))) << script.texts().join('|').toStdString();
        EXPECT_EQ(eorder.requestCount(), 0);
        EXPECT_EQ(Form6->Edit2->text(), "");
        EXPECT_EQ(route("韵达"), "||");
        db.execNative("drop trigger if exists refuse");
        if (db.tableExists("code_gone"))
            db.execNative("alter table code_gone rename to code");
    }
}

// 确定 on the carrier's own account when the template refuses the account: the reason is shown,
// the window stays open with its code and the template keeps its old route.
TEST_F(CarrierApplicationRefusals, ConfirmedAccountTheTemplateRefusesIsTold)
{
    fill(1); // 中通: account and password
    typeInto(Form6->Edit7, "A1");
    Form6->Edit8->setText("P1");
    vt::test::press(Form6->SpeedButton1);
    const QString code = Form6->Edit2->text();
    ASSERT_EQ(code.size(), 32);
    db.execNative("create trigger refuse before update on report begin select raise(abort,'磁盘写入被拒绝'); end");
    script.clear();
    vt::test::press(Form6->SpeedButton4);
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts()[0].startsWith("快递账号保存失败！\n")) << script.texts()[0].toStdString();
    EXPECT_TRUE(script.texts()[0].contains("磁盘写入被拒绝"));
    EXPECT_TRUE(Form6->isVisible());
    EXPECT_EQ(Form6->Edit2->text(), code);
    EXPECT_EQ(route("中通"), "||");
}

// 在线申请 the carrier's service turns down: its own answer is shown, not the success text.
TEST_F(CarrierApplicationRefusals, AnApplicationTheServiceRefusesShowsItsAnswer)
{
    const QString refusal = QStringLiteral("{\"Success\":false,\"Reason\":\"网点不存在\"}");
    eorder.queue("/api/Eorderservice", vt::test::HttpReply::bytes(refusal.toUtf8(), "application/json"));
    fill(11);
    typeInto(Form6->Edit9, "B站");
    vt::test::press(Form6->SpeedButton1);
    EXPECT_EQ(eorder.requestCount(), 1);
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts()[0].contains("网点不存在")) << script.texts()[0].toStdString();
}

// 确定 of the QR window where qr.bmp cannot be written (a folder of that name): the seller is
// told the picture was not saved, rather than finding no file later.
class ShopQrPicture : public vt::test::ShownProgram {};

TEST_F(ShopQrPicture, AFileThatCannotBeWrittenIsTold)
{
    ASSERT_TRUE(QDir().mkpath(pf.file("qr.bmp")));
    script.clear(); // the login of the start
    press(Form1->SpeedButton2); // 基础设置
    vt::test::enter(Form1->Edit7, "https://shop.example.cn/?id=5");
    press(Form1->SpeedButton19);
    ASSERT_NE(Formqr, nullptr);
    ASSERT_TRUE(Formqr->isVisible());
    press(Formqr->SpeedButton1);
    EXPECT_EQ(messages(), QStringList{"二维码保存失败：" + pf.file("qr.bmp")});
    EXPECT_FALSE(Formqr->isVisible());
}

} // namespace
