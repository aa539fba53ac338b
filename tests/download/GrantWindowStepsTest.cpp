// What the seller sees on the authorisation window's steps and on the shop commands of 基础设置:
// the pages handed to the default browser, the links copied and the advice when a step comes too
// early; and what the seller is told when order.dba refuses a write (a trigger aborting it).
#include "app/TForm1.h"
#include "download/TForm6.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"
#include "tests/download/GrantFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/PressShown.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PreparedBrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using vt::test::HttpReply;

namespace {

const char* const kRefuse = "select raise(abort,'磁盘写入被拒绝')";

// Stands for the desktop's default browser: the web addresses handed to it, in order.
class DesktopBrowser : public QObject {
    Q_OBJECT
public:
    DesktopBrowser()
    {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    ~DesktopBrowser() override
    {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// The authorisation window of a shop that is offered the interface choice and holds no grant.
class GrantWindowSteps : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer peer;
    vt::ui::Script script;
    vt::db::Connection db;

    void open(const char* section)
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::startPeer(pf, peer, section, db));
        db.exec("update tuser set ver=0,type='',sesst=''");
        ASSERT_NO_FATAL_FAILURE(vt::test::openGrantMainWindow(pf, vt::test::fakeDigest));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickShop(pf, "admin"));
        vt::test::copyRegionCodes(pf);
    }
    void showGrantWindow()
    {
        Form6 = new TForm6;
        ASSERT_NO_FATAL_FAILURE(vt::test::showWindowOf(Form6));
    }
    void TearDown() override { vt::test::closeGrantWindows(); }
    QString shop(const QString& column) { return db.scalar("select " + column + " from tuser").toString(); }
};

// Through the default browser each step hands its page to the desktop; a copy button copies
// the page's address once its step was opened, and before that advises to use the step; step 3
// asks for the grant first.
TEST_F(GrantWindowSteps, StepsInTheDefaultBrowserOpenOrCopyTheirPagesInTurn)
{
    ASSERT_NO_FATAL_FAILURE(open("gateway"));
    ASSERT_NO_FATAL_FAILURE(showGrantWindow());
    DesktopBrowser browser;
    ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup2, QStringLiteral("非淘菜鸟接口")));
    ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup1, QStringLiteral("通过默认浏览器授权")));
    const QString advice = QStringLiteral("请先点击左侧按钮，如果左侧按钮无法打开再复制此网址，否则无需复制！");
    const QString copied =
        QStringLiteral("链接已复制，如果左侧按钮无法打开请将此网址粘贴到一个有极速模式的常用浏览器中手动打开！");
    const QString grant = QString(QStringLiteral("AC0123456789abcdef")).repeated(5); // over 80 characters
    const struct {
        const char* what;
        QToolButton* button;
        QString pasted;  // put in the code box with 粘贴 first
        QString message; // empty: none
        QString opened;  // the start of the address handed to the browser; empty: none
        QString copied;  // the start of the address on the clipboard; empty: left alone
    } steps[] = {
        {"copy 1 before step 1", Form6->SpeedButton12, {}, advice, {}, {}},
        {"copy 2 before step 2", Form6->SpeedButton13, {}, advice, {}, {}},
        {"copy 3 before step 1", Form6->SpeedButton11, {}, advice, {}, {}},
        {"step 1", Form6->SpeedButton6, {},
         QStringLiteral("即将打开默认浏览器，注册成功后请关闭浏览器进入第二步点获取淘外菜鸟授权按钮。\n"
                        "如果默认IE无法使用请点右侧按钮复制网址换一个浏览器打开。"),
         "https://cnlogin.cainiao.com/register.htm", {}},
        {"copy 1", Form6->SpeedButton12, {}, copied, {}, "http://cnlogin.cainiao.com/register.htm"},
        {"copy 3 without a grant", Form6->SpeedButton11, {}, QStringLiteral("请先获取授权！"), {}, {}},
        {"step 3 without a grant", Form6->SpeedButton8, {},
         QStringLiteral("请先获取授权，把授权码粘贴到下面文字框再点此按钮！"), {}, {}},
        {"step 2", Form6->SpeedButton7, {},
         QStringLiteral("如果因系统延迟反应慢出现异常，重新进入第二步再次点击获取淘外菜鸟授权按钮即可。"),
         "https://cnlogin.cainiao.com/login2.htm?type=WLY", {}},
        {"copy 2", Form6->SpeedButton13, {}, copied, {}, "http://cnlogin.cainiao.com/login2.htm?type=WLY"},
        {"step 3 with the grant pasted", Form6->SpeedButton8, grant, {},
         "https://cnlogin.cainiao.com/login2.htm?showreg=true&redirect_url=https://www.cainiao.com/miandan/subscribe/", {}},
        {"copy 3", Form6->SpeedButton11, {}, copied,
         {}, "http://cnlogin.cainiao.com/login2.htm?showreg=true&redirect_url=https://www.cainiao.com/miandan/subscribe/"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.pasted.isEmpty()) {
            QApplication::clipboard()->setText(s.pasted);
            ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(Form6->SpeedButton2)); // 粘贴
            ASSERT_EQ(Form6->Edit2->text(), s.pasted);
        }
        script.clear();
        browser.opened.clear();
        QApplication::clipboard()->setText(QStringLiteral("seller's own text"));
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(s.button));
        EXPECT_EQ(script.texts(), s.message.isEmpty() ? QStringList() : QStringList{s.message});
        if (s.opened.isEmpty()) {
            EXPECT_EQ(browser.opened, QStringList());
        } else {
            ASSERT_EQ(browser.opened.size(), 1) << browser.opened.join(' ').toStdString();
            EXPECT_TRUE(browser.opened[0].startsWith(s.opened)) << browser.opened[0].toStdString();
        }
        const QString clip = QApplication::clipboard()->text();
        if (s.copied.isEmpty())
            EXPECT_EQ(clip, QStringLiteral("seller's own text"));
        else
            EXPECT_TRUE(clip.startsWith(s.copied)) << clip.toStdString();
    }
}

// The carrier's own interface: a sender the window refuses sends no application and makes no
// code; and 确定 whose shop row order.dba refuses tells the reason, not 授权成功！.
TEST_F(GrantWindowSteps, CarrierOwnSenderRefusedAndShopRowRefused)
{
    ASSERT_NO_FATAL_FAILURE(open("eorder"));
    db.exec("insert into report (name,[group],gname,typtext3,visible) values ('韵达热敏','热敏','韵达','',1)");
    db.exec("insert into report (name,[group],gname,code,visible) values ('顺丰热敏','热敏','顺丰','SF',1)");
    ASSERT_NO_FATAL_FAILURE(showGrantWindow());
    ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup2, QStringLiteral("快递自有接口")));
    auto fill = [](const QString& sender, const QString& mobile) {
        Form6->ComboBox1->setEditText("浙江省");
        Form6->ComboBox2->setEditText("杭州市");
        Form6->ComboBox3->setEditText("西湖区");
        Form6->Edit3->setText("文三路1号");
        Form6->Edit4->setText(sender);
        Form6->Edit5->setText(mobile);
        Form6->Edit6->clear();
    };

    const struct {
        const char* sender;
        const char* mobile;
        const char* message;
    } refused[] = {
        {"", "13800000000", "寄件人必须录入！"},
        {"张三", "23800000000", "请输入正确的手机号码！"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup3, QStringLiteral("韵达")));
        fill(QString::fromUtf8(r.sender), QString::fromUtf8(r.mobile));
        Form6->Edit9->setFocus();
        Form6->Edit9->setText("B站");
        script.clear();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(Form6->SpeedButton1)); // 在线申请
        EXPECT_EQ(script.texts(), QStringList{QString::fromUtf8(r.message)});
        EXPECT_EQ(peer.requestCount(), 0);
        EXPECT_EQ(Form6->Edit2->text(), "");
        EXPECT_EQ(db.scalar("select typtext3 from report where gname='韵达'").toString(), "");
    }

    // 顺丰 needs no application: the code comes at once; the shop row then refuses the write.
    ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup3, QStringLiteral("顺丰")));
    fill("张三", "13800000000");
    ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(Form6->SpeedButton1));
    const QString code = Form6->Edit2->text();
    ASSERT_EQ(code.size(), 32);
    db.execNative(QStringLiteral("create trigger refuse before update on tuser begin %1; end").arg(kRefuse));
    script.clear();
    ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(Form6->SpeedButton4)); // 确定
    ASSERT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
    EXPECT_TRUE(script.texts()[0].contains("磁盘写入被拒绝")) << script.texts()[0].toStdString();
    EXPECT_TRUE(Form6->isVisible());
    EXPECT_EQ(Form6->Edit2->text(), code);
    EXPECT_EQ(shop("sesst"), "");
    EXPECT_EQ(shop("密码"), "0");
    EXPECT_EQ(Form1->ADOTable1.asString("sesst"), "");
}

// A confirmed grant whose new template order order.dba refuses: the seller is told the order was
// not saved; the grant itself stands, and the stored order is the old one.
TEST_F(GrantWindowSteps, TemplateOrderThatCannotBeSavedIsTold)
{
    ASSERT_NO_FATAL_FAILURE(vt::test::startPeer(pf, peer, "gateway", db));
    vt::text::IniFile ini(pf.file("vsxut.dba"));
    ini.writeInteger("sec", "count", 1);
    ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
    db.exec("delete from report");
    const char* const templates[][3] = {
        {"圆通快递", "多打", "圆通"}, {"中通热敏", "热敏", "中通"}, {"中通热敏-菜鸟", "热敏", "中通菜鸟"}};
    int sort = 0;
    for (const auto& t : templates) {
        db.exec("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible) "
                "values (:n,:g,:id,:i,:s,:gn,'',' ',-1)",
                {{":n", QString::fromUtf8(t[0])}, {":g", QString::fromUtf8(t[1])}, {":id", QString::number(100 + sort)},
                 {":i", sort == 0 ? 0 : -1}, {":s", sort + 1}, {":gn", QString::fromUtf8(t[2])}});
        ++sort;
    }
    db.exec("update tuser set ver=0,type='',sesst=''");
    ASSERT_NO_FATAL_FAILURE(vt::test::openGrantMainWindow(pf, vt::test::fakeDigest));
    ASSERT_NO_FATAL_FAILURE(vt::test::pickShop(pf, "admin"));
    Form2 = new TForm2;
    ASSERT_TRUE(Form2->FormCreate());
    ASSERT_NO_FATAL_FAILURE(showGrantWindow());
    db.execNative(QStringLiteral("create trigger refuse before update of [index] on report begin %1; end").arg(kRefuse));
    auto storedOrder = [this] {
        return db.scalar("select group_concat(name||' '||[index],',') from (select name,[index] from report order by sort)")
            .toString();
    };
    const QString before = storedOrder();

    ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup2, QStringLiteral("非淘菜鸟接口")));
    ASSERT_NO_FATAL_FAILURE(vt::test::pressRadio(Form6->RadioGroup3, QStringLiteral("中通")));
    Form6->Edit2->setText(QStringLiteral("AC0123456789abcdef0123456789abcd"));
    peer.queue("/gateway/link.do", HttpReply::bytes("{\"success\":\"true\",\"cpCode\":\"ZTO\"}"));
    ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(Form6->SpeedButton4)); // 确定

    ASSERT_EQ(script.texts().size(), 2) << script.texts().join('|').toStdString();
    EXPECT_TRUE(script.texts()[0].startsWith(QStringLiteral("模版顺序保存失败！\n"))) << script.texts()[0].toStdString();
    EXPECT_TRUE(script.texts()[0].contains("磁盘写入被拒绝"));
    EXPECT_EQ(script.texts()[1], QStringLiteral("授权成功！"));
    EXPECT_EQ(shop("快递"), "ZTO");
    EXPECT_EQ(storedOrder(), before);
    delete Form2;
    Form2 = nullptr;
}

// The shop commands of 基础设置 when order.dba refuses their write: the reason is shown and the
// row stays as it was.
class ShopWritesRefused : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
    vt::db::Connection db;

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        db.exec("update tuser set 姓名='管理员',密码='1'");
        db.exec("insert into tuser (用户名,type,sess,密码,姓名) values ('小店','TB','S-小店','0','寄件小店')");
        ASSERT_NO_FATAL_FAILURE(vt::test::openMainWindow(pf));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickShop(pf, "admin"));
    }
    void TearDown() override
    {
        delete Form1;
        Form1 = nullptr;
    }
    QString rows()
    {
        return db.scalar("select group_concat(用户名||' '||姓名||' '||密码,',') from tuser").toString();
    }
};

TEST_F(ShopWritesRefused, SaveAppliedBoxAndDeleteTellTheReason)
{
    const struct {
        const char* what;
        const char* trigger; // before ... on tuser
        std::function<void()> press;
    } cases[] = {
        {"保存", "update", [] {
             Form1->Edit1->setText("新寄件人");
             vt::test::pressShown(Form1->SpeedButton9);
         }},
        {"已申请电子面单", "update", [] { vt::test::pressShown(Form1->CheckBox83); }},
        {"删除", "delete", [this] {
             script.answer(vt::ui::Yes);
             vt::test::pressShown(Form1->SpeedButton32);
         }},
    };
    const QString before = rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.execNative(QStringLiteral("create trigger refuse before %1 on tuser begin %2; end")
                          .arg(QString::fromLatin1(c.trigger), QString::fromUtf8(kRefuse)));
        script.clear();
        ASSERT_NO_FATAL_FAILURE(c.press());
        EXPECT_EQ(script.texts().size(), c.trigger == std::string("delete") ? 2 : 1) << script.texts().join('|').toStdString();
        EXPECT_TRUE(script.texts().value(script.texts().size() - 1).contains("磁盘写入被拒绝"));
        EXPECT_EQ(rows(), before);
        // The applied box shows what the row holds, not the refused tick.
        EXPECT_EQ(Form1->CheckBox83->isChecked(), db.scalar("select 密码 from tuser where 用户名='admin'").toString() == "1");
        db.execNative("drop trigger refuse");
    }
    EXPECT_EQ(Form1->DBLookupComboBox1->count(), 2);
    EXPECT_EQ(Form1->SenderChanged, 1); // the refused sender stays to be saved
}

} // namespace

#include "GrantWindowStepsTest.moc"
