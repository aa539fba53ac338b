// Commands of the program as it starts, each pressed on its own page at 1024 x 768: the
// extension page, the grant capture's next step, the newest version from the maker, the goods
// save reaching the order-entry window, the download mode a grant sets, the order page's shop
// switch, the merge after a download, and the pages the program opens from its own folder.
#include "app/TForm1.h"
#include "app/TForm17.h"
#include "orderlist/TForm3.h"
#include "orderlist/Relay.h"
#include "download/TForm6.h"
#include "download/TForm19.h"
#include "download/TForm9.h"
#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"
#include "editing/TForm10.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/SettingsPage.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/ReplyGate.h"
#include "app/ProgramUpdate.h"
#include "transfer/TForm24.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/download/DownloadFixture.h"
#include "platform/text/Clock.h"
#include "tests/support/BuildPaths.h"

using vt::test::pressLink;
using vt::test::waitUntil;

using vt::test::HttpReply;
using vt::test::HttpRequest;

namespace {

// A function-local static list, since a Qt message handler is a plain function that can carry no
// state of its own. It lasts for the whole process, so SetUp empties it before each test.
QStringList& qtWarnings()
{
    static QStringList list;
    return list;
}

// Keeps warnings and critical messages and drops the other kinds. While it is installed it stands
// in for the handler before it, so nothing it receives is printed.
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        qtWarnings() << text;
}

const QString kToken = QStringLiteral("TOKEN-A");

// One waiting order with one item, as the relay would send it. The tid fills several fields:
// trade("1001", ...) gives the buyer 买家1001, the item id o1001 and the title 商品1001. The three
// values are set in by one arg call, so a percent mark inside one is not replaced again, but
// nothing is escaped: a quote in a value would break the JSON.
QString trade(const QString& tid, const QString& name, const QString& mobile)
{
    return QStringLiteral("{\"tid\":\"%1\",\"buyer_nick\":\"买家%1\",\"created\":\"2024-03-01 10:00:00\","
                          "\"pay_time\":\"2024-03-01 10:05:00\",\"payment\":\"10.00\",\"receiver_name\":\"%2\","
                          "\"receiver_mobile\":\"%3\",\"receiver_state\":\"浙江省\",\"receiver_city\":\"杭州市\","
                          "\"receiver_district\":\"西湖区\",\"receiver_address\":\"文三路1号\",\"status\":\"WAIT_SELLER_SEND_GOODS\","
                          "\"type\":\"fixed\",\"orders\":{\"order\":[{\"oid\":\"o%1\",\"title\":\"商品%1\",\"num\":1,"
                          "\"price\":\"10.00\"}]}}")
        .arg(tid, name, mobile);
}

class StartedFaults : public vt::test::StartedProgram {
protected:
    // Messages are recorded only while the windows are being created, because that is when their
    // layouts are built. What a test's own presses cause is not in the list.
    void SetUp() override
    {
        qtWarnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        StartedProgram::SetUp();
        // Reached even when the base SetUp fails, since a failed ASSERT there returns only from
        // that function. The recorder therefore never stays installed for the next test.
        qInstallMessageHandler(previous);
        // A fatal failure in the base SetUp does not stop this one by itself, and there may then
        // be no main window to show.
        if (HasFatalFailure())
            return;
        showAt1024x768();
    }

    void TearDown() override
    {
        // The program's windows go first, while the objects they may use still stand. Form17 is
        // then deleted and set to null so that the next test in this process does not meet an old
        // pointer; when it was never created the delete does nothing.
        StartedProgram::TearDown();
        delete Form17;
        Form17 = nullptr;
        vt::orderlist::relayHttp().reset();
    }

    // The control hangs in the page's own widget tree, shows there, and lies inside the window.
    static void expectOnPage(QWidget* control, QWidget* page)
    {
        // Ends only this helper when the control is null. The calling test goes on with its next
        // control, so one missing control does not hide the others.
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(page->isAncestorOf(control)) << control->objectName().toStdString();
        EXPECT_EQ(control->window(), Form1) << control->objectName().toStdString();
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
        // The control's rectangle in main window coordinates, whatever parents lie between. It has
        // to fit whole: a button that sticks out by one pixel at the right or the bottom fails.
        const QRect r(control->mapTo(Form1, QPoint(0, 0)), control->size());
        EXPECT_TRUE(Form1->rect().contains(r)) << control->objectName().toStdString() << " at " << r.x() << ","
                                                << r.y() << " " << r.width() << "x" << r.height();
    }

    // The upper edge in main window coordinates, so that controls with different parents can be
    // compared.
    static int top(QWidget* w) { return w->mapTo(Form1, QPoint(0, 0)).y(); }


    // 获取授权 on the settings page, which opens the grant window.
    static void pressGrant()
    {
        press(Form1->SpeedButton2); // 基础设置
        // The grant window is modal, so this press returns only when the window has ended. A test
        // registers its TForm6 handler before calling pressGrant and can check what the handler
        // noted right after.
        press(Form1->SpeedButton7); // 获取授权
    }

    // Builds a new IniFile for each call, so a test asks for what the program has written by then
    // and not for what stood there at the start.
    QString ini(const QString& file, const QString& section, const QString& key)
    {
        return vt::text::IniFile(pf.file(file)).readString(section, key);
    }
};

// ---- 功能扩展 ----

TEST_F(StartedFaults, ExtensionPageHoldsItsWholeMenuAndTheFeedbackPanel)
{
    // Looks at the warnings of the start, which SetUp collected. Only those that mention QLayout
    // count; other warnings do not fail the test.
    EXPECT_TRUE(qtWarnings().filter(QStringLiteral("QLayout")).isEmpty()) << qtWarnings().join('\n').toStdString();

    press(Form1->SpeedButton21); // 功能扩展
    ASSERT_EQ(Form1->PageControl1->currentWidget(), Form1->TabSheet5);
    QWidget* const menu[] = {Form1->VersionLabel, Form1->SpeedButton35, Form1->SpeedButton43, Form1->SpeedButton45,
                             Form1->SpeedButton36};
    for (QWidget* w : menu)
        expectOnPage(w, Form1->TabSheet5);
    EXPECT_EQ(Form1->VersionLabel->text(), QStringLiteral("版本：100"));
    // Each entry has to lie strictly below the one before it, four comparisons for five controls.
    // Two entries on the same height fail too.
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(top(menu[i - 1]), top(menu[i])) << i;

    // Guards the checks against the window's rectangle: a window that had grown to fit its content
    // would hold every control and prove nothing about 1024 x 768.
    EXPECT_EQ(Form1->size(), QSize(1024, 768));
    press(Form1->SpeedButton36); // 意见建议
    // Lets the layout of the newly shown panel run before its geometry is read.
    QApplication::processEvents();
    EXPECT_FALSE(Form1->Panel38->isWindow());
    // The whole form shows inside the panel.
    EXPECT_TRUE(Form1->Panel38->rect().contains(Form1->Panel35->geometry()))
        << Form1->Panel35->x() << "," << Form1->Panel35->y() << " in " << Form1->Panel38->width() << "x"
        << Form1->Panel38->height();
    expectOnPage(Form1->Panel38, Form1->TabSheet5);
    expectOnPage(Form1->Memo1, Form1->TabSheet5);
    expectOnPage(Form1->SpeedButton42, Form1->TabSheet5);
    // The picture is written into the source tree only when VT_WRITE_DOCS is set and not empty, so
    // an ordinary run leaves the sources as they are.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(Form1->grab().save(vt::test::sourceDir() + "/docs/extension-page.png"));
    }

    press(Form1->SpeedButton43); // 数据备份 hides the panel and opens its window
    EXPECT_TRUE(Form1->Panel38->isHidden());
    ASSERT_NE(Form24, nullptr);
    EXPECT_TRUE(Form24->isVisible());
    EXPECT_EQ(Form24->Label1->text(), QStringLiteral("数据备份"));
    Form24->close();
}

// ---- the grant capture's next step ----

class GrantCaptureStep : public StartedFaults {
protected:
    // Runs before the windows are created, so the start already finds these hosts. The server has
    // to be started first, because its port goes into the settings.
    void prepareFolder() override
    {
        ASSERT_TRUE(web.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        // Host and port without a scheme, since the browser section keeps the scheme under a key
        // of its own. The relay entry takes the full base URL instead.
        const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(web.port());
        ini.writeString("browser", "scheme", "http://");
        ini.writeString("browser", "cnlogin", hostPort);
        ini.writeString("browser", "cainiao", hostPort);
        ini.writeString("relay", "host", web.baseUrl());
        // A shop that is no platform shop yet: the grant window offers it the interface choice.
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set ver=0,type=''");
    }
    // A member of the fixture, so it outlives TearDown: the windows that may still be loading a
    // page from it are gone before the server is.
    vt::test::FakeHttpServer web;
};

TEST_F(GrantCaptureStep, YesOnTheCapturedCodeOpensTheWaybillApplication)
{
    // The piece has 18 characters, so the code has 90. The test waits for the edit to hold exactly
    // this text, which a shortened code would never match.
    const QString code = QString(QStringLiteral("AC0123456789abcdef")).repeated(5);
    // Answers each path that has no route of its own, so the pages opened after the capture load
    // from this server too.
    web.setFallback(HttpReply::bytes("<html><body>page</body></html>"));
    // The code reaches the fe_text element only when the page's script runs; the element is empty
    // in the markup itself.
    web.on("GET", "/grant", [code](const vt::test::HttpRequest&) {
        return HttpReply::bytes(vt::text::toGbk(
            QStringLiteral("<!DOCTYPE html><html><body><div id=\"fe_text\"></div><script>"
                           "document.getElementById('fe_text').innerHTML='")
            + code + QStringLiteral("';</script></body></html>")));
    });
    bool captured = false;
    // Runs while the grant window is open. It takes the place of a hand at the window, and what it
    // returns becomes the result of the modal call.
    script.onModal("TForm6", [&](QDialog* d) {
        pressRadio(Form6->RadioGroup1, QStringLiteral("通过本系统直接授权"));
        pressRadio(Form6->RadioGroup2, QStringLiteral("非淘菜鸟接口"));
        Form6->Panel5->hide();
        Form6->CppWebBrowser1->show();
        Form6->CppWebBrowser1->navigate(web.baseUrl() + "/grant?accessCode=1");
        captured = waitUntil([&] { return Form6->Edit2->text() == code; });
        // 申请开通电子面单 opens the subscription page in the two-browser window.
        waitUntil([] { return Form9 && Form9->isVisible(); });
        return d->result();
    });
    pressGrant();
    ASSERT_TRUE(captured) << script.texts().join(" | ").toStdString();
    EXPECT_TRUE(script.texts().contains(QStringLiteral("已成功获取授权码，如果还没有申请电子面单请进入下一步，是否继续？")));
    ASSERT_NE(Form9, nullptr);
    // The page may still be loading when the grant window has closed, so the request is waited for
    // and not looked up once.
    EXPECT_TRUE(waitUntil([&] { return !web.requests("/login2.htm").isEmpty(); }));
    EXPECT_TRUE(Form9->CppWebBrowser1->address().contains(QStringLiteral("/miandan/subscribe/subscribe.htm")))
        << Form9->CppWebBrowser1->address().toStdString();
}

TEST_F(GrantCaptureStep, HelpLinksOpenPagesTheProgramFolderHolds)
{
    QStringList opened;
    script.onModal("TForm6", [&](QDialog* d) {
        const std::pair<QLabel*, QString> links[] = {{Form6->Label57, QStringLiteral("/help/demo.html")},
                                                     {Form6->Label58, QStringLiteral("/help/demo5.html")}};
        press(Form6->SpeedButton9); // 帮 助
        for (const auto& [link, page] : links) {
            pressLink(link);
            // The end of the address tells the two pages apart, so the second wait cannot be met
            // by the page still standing from the first link. A page that never comes adds nothing
            // to the list, and the count of 2 below then fails.
            if (waitUntil([page] { return Form9 && Form9->CppWebBrowser1->address().endsWith(page); }))
                opened << QUrl(Form9->CppWebBrowser1->address()).toLocalFile();
        }
        return d->result();
    });
    pressGrant();
    ASSERT_EQ(opened.size(), 2) << opened.join(' ').toStdString();
    for (const QString& f : opened) {
        // The help folder is joined without a separator, so pf.path() has to end in a slash. The
        // check shows that the page comes from this test's own program folder.
        EXPECT_TRUE(f.startsWith(pf.path() + "help/")) << f.toStdString();
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    }
}

// The carrier-own interface's help link tells how that carrier's customer code is obtained.
TEST_F(GrantCaptureStep, CarrierHelpLinkTellsHowTheCustomerCodeIsObtained)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("优速"), QStringLiteral("在线申请审核通过后将收到内有客户编码的短信，输入客户编码后点确定即可！")},
        {QStringLiteral("德邦"), QStringLiteral("联系快递网点开通后，在软件客户编码中输入月结编码点确定即可！")},
        {QStringLiteral("顺丰"), QStringLiteral("此快递电子面单接口暂时不可直接对接使用，请使用菜鸟接口！")},
    };
    QStringList seen;
    script.onModal("TForm6", [&](QDialog* d) {
        pressRadio(Form6->RadioGroup2, QStringLiteral("快递自有接口"));
        for (const auto& [carrier, message] : rows) {
            pressRadio(Form6->RadioGroup3, carrier);
            // The number of messages before the press. Waiting for it to grow makes sure that
            // last() is this carrier's message and not the one before.
            const qsizetype before = script.texts().size();
            pressLink(Form6->Label55);
            waitUntil([&] { return script.texts().size() > before; });
            // A message that did not come is noted as an empty text, so that each entry keeps the
            // index of its row and the comparison below names the right carrier.
            seen << (script.texts().size() > before ? script.texts().last() : QString());
        }
        return d->result();
    });
    pressGrant();
    ASSERT_EQ(seen.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i], rows[i].second) << rows[i].first.toStdString();
}

// ---- the authorisation window after a database error ----

TEST_F(GrantCaptureStep, ConfirmTakesTheNextTryAfterADatabaseError)
{
    // A second fake host, only for this test. The windows exist already, so its address goes into
    // the settings file and also into Label65 of the main window.
    vt::test::FakeRelay relay;
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("relay", "host", relay.host());
    Form1->Label65->setText(relay.base());
    relay.always("addr.jsp", QStringLiteral("{\"user\":{\"nick\":\"小店\",\"type\":\"B\",\"user_id\":7}}"));
    bool enabledAfter = false;
    script.onModal("TForm6", [&](QDialog* d) {
        // The template table refuses the carrier's thermal template route.
        Form1->ADOConnection2.execNative(
            "insert into report (name,\"group\",gname,code,numbo) values ('锁定热敏','热敏',:g,'X','')",
            {{":g", Form6->RadioGroup3->itemText()}});
        // An SQLite trigger fires once for each row an update touches. Without the row inserted
        // above for the chosen carrier, the update could find nothing to change and no error would
        // arise.
        Form1->ADOConnection2.execNative(
            "create trigger no_route before update on report begin select raise(abort,'locked'); end");
        pressRadio(Form6->RadioGroup2, QStringLiteral("淘宝天猫接口"));
        vt::test::enter(Form6->Edit2, "AT-1&RT-2");
        press(Form6->SpeedButton4); // 确定
        // Read while the window is still open. Both have to be back after the error: a button left
        // disabled or a Confirming left above zero would keep the user from trying again.
        enabledAfter = Form6->SpeedButton4->isEnabled() && Form6->Confirming == 0;
        return d->result();
    });
    pressGrant();
    EXPECT_TRUE(enabledAfter);
    EXPECT_FALSE(script.texts().contains(QStringLiteral("授权成功！")));
    EXPECT_FALSE(script.texts().filter(QStringLiteral("locked")).isEmpty()) << script.texts().join(" | ").toStdString();
}

// ---- the newest version number ----

class NewestVersion : public StartedFaults {
protected:
    // Runs after the base SetUp has written its closed port as the login host, so the fake maker
    // replaces it. prepareMaker comes last so that a derived fixture can overwrite these entries
    // again.
    void prepareFolder() override
    {
        ASSERT_TRUE(maker.start());
        maker.setFallback(HttpReply::bytes("", "text/html", 404));
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("login", "host", maker.baseUrl() + "/");
        ini.writeString("relay", "host", maker.baseUrl());
        prepareMaker();
    }
    virtual void prepareMaker() {}
    // The ASSERT leaves only this helper, which is why the tests call it inside
    // ASSERT_NO_FATAL_FAILURE. Form3 is tested for null first.
    void waitForTheNumber() { ASSERT_TRUE(waitUntil([] { return Form3 && !Form3->NewestVersionPending(); })); }
    // The 公告 picture's dot square shows the plain background.
    static bool dotRemoved()
    {
        const QImage img = Form1->Image7->pixmap().toImage();
        return img.pixel(32, 5) == img.pixel(4, 5);
    }
    vt::test::FakeHttpServer maker;
};

// The maker's answer is held until the test lets it go: the login ends before the number is known.
// The read waits as long as the hold does (the start, the login and a busy machine take what they
// take); its own bound stands again after the test.
class NewestVersionFromTheMaker : public NewestVersion {
    void prepareMaker() override
    {
        keptTimeoutMs = vt::app::newestVersionHttpSettings().timeoutMs;
        vt::app::newestVersionHttpSettings().timeoutMs = 0; // no bound
        // Shut before the route is registered, so that even the first request is held.
        answer->close();
        // The handler owns its own share of the gate. The fixture's answer is destroyed before the
        // server in the base class, and the gate still has to live as long as the handler does.
        maker.on("GET", "/akfiles/version.txt", [gate = answer](const HttpRequest&) {
            gate->pass();
            // The reply ends with a line break while the test expects the bare 105, so the reading
            // has to strip it.
            return HttpReply::bytes("105\r\n", "text/plain");
        });
    }
    void TearDown() override
    {
        // Opened before anything is taken down: a test that failed early leaves the gate shut, and
        // a request still held would have no end, as the read has no time limit here.
        answer->open();
        NewestVersion::TearDown();
        vt::app::newestVersionHttpSettings().timeoutMs = keptTimeoutMs;
    }

protected:
    std::shared_ptr<vt::test::ReplyGate> answer = std::make_shared<vt::test::ReplyGate>();
    int keptTimeoutMs = 0;
};

TEST_F(NewestVersionFromTheMaker, IsReadAtStartUpAndDrivesTheNotices)
{
    // SetUp has returned, so windows and login are done although the reply is still held. This
    // shows that the start does not wait for the maker.
    ASSERT_TRUE(Form3->NewestVersionPending()); // the login is over, the number still under way
    EXPECT_FALSE(script.texts().contains(QStringLiteral("有新的重要公告发布，请注意查看,查看后将不再提示！")));
    answer->open();
    ASSERT_NO_FATAL_FAILURE(waitForTheNumber());
    EXPECT_EQ(Form3->NewestVersion, "105");
    EXPECT_EQ(maker.requests("/akfiles/version.txt").size(), 1);
    // The number is also kept in the settings file, the same entry from which NewestVersionStored
    // starts.
    EXPECT_EQ(ini("vsxut.dba", "update", "newest"), "105");
    // The login's notice step ran once the number was known: a newer notice is announced.
    EXPECT_TRUE(script.texts().contains(QStringLiteral("有新的重要公告发布，请注意查看,查看后将不再提示！")))
        << script.texts().join(" | ").toStdString();
    // The dot stays until the notice is opened; knowing the number alone does not remove it.
    EXPECT_FALSE(dotRemoved());

    press(Form1->SpeedButton56); // 公告
    EXPECT_EQ(ini("notice.ini", "news", "item"), "105");
    EXPECT_TRUE(dotRemoved());
    ASSERT_NE(Form17, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !maker.requests("/ordhub/notice.jsp").isEmpty(); }));
    // The page is asked for with 100, the number the version label shows, and not with the newest
    // number 105.
    EXPECT_EQ(maker.requests("/ordhub/notice.jsp").value(0).query, "id=100");
}

class NewestVersionStored : public NewestVersion {
    void prepareMaker() override
    {
        // The port is read while the server still runs. After stop nothing listens there, so the
        // connection fails.
        const int port = maker.port();
        maker.stop(); // the maker cannot be reached
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("login", "host", QStringLiteral("http://127.0.0.1:%1/").arg(port));
        // Stored number and seen notice are both 104, so nothing counts as new. With a lower
        // number in notice.ini the announcement would be due.
        ini.writeString("update", "newest", "104");
        vt::text::IniFile(pf.file("notice.ini")).writeString("news", "item", "104");
    }
};

TEST_F(NewestVersionStored, KeepsTheStoredNumberWhenTheMakerCannotBeReached)
{
    // The pending state has to end after a failed read as well, or this wait would run out.
    ASSERT_NO_FATAL_FAILURE(waitForTheNumber());
    EXPECT_EQ(Form3->NewestVersion, "104");
    EXPECT_FALSE(script.texts().contains(QStringLiteral("有新的重要公告发布，请注意查看,查看后将不再提示！")));
    EXPECT_TRUE(dotRemoved()); // the notice was seen already
    press(Form1->SpeedButton56); // 公告
    EXPECT_EQ(ini("notice.ini", "news", "item"), "104");
}

// ---- goods 保存 ----

TEST_F(StartedFaults, GoodsSaveFillsTheOpenEntryWindowAndSurvivesAFailedWrite)
{
    // The entry window is opened before the goods are saved, so its list was filled without the
    // new item. Finding the item there later shows that the save reached an open window.
    press(Form1->SpeedButton58); // 新增订单
    ASSERT_NE(Form10, nullptr);
    press(Form1->SpeedButton2); // 基础设置
    ASSERT_EQ(Form1->PageControl1->currentWidget(), Form1->TabSheet3);
    expectOnPage(Form1->SpeedButton18, Form1->TabSheet3);
    expectOnPage(Form1->SpeedButton64, Form1->TabSheet3);

    press(Form1->SpeedButton64); // 添加商品
    // The added row is the last one, so the index is taken after the press.
    const int row = Form1->DBGridEh2->rowCount() - 1;
    Form1->DBGridEh2->item(row, 0)->setText(QStringLiteral("纯棉短袖T恤"));
    Form1->DBGridEh2->item(row, 1)->setText(QStringLiteral("T恤"));

    // A write that fails is undone in the table and leaves the grid without an id for the row.
    Form1->ADOConnection1.execNative(
        "create trigger no_goods before insert on jxc_citem begin select raise(abort,'disk full'); end");
    press(Form1->SpeedButton18); // 保存
    // Any message will do here; what matters is that the failure is told.
    EXPECT_FALSE(script.texts().isEmpty());
    Form1->ADOConnection1.execNative("drop trigger no_goods");
    // Forgets the message of the failed try, so that the next check speaks of the second save
    // alone.
    script.clear();

    press(Form1->SpeedButton18); // 保存
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join(" | ").toStdString();
    // Exactly one row: the failed try left none behind, and the second save inserted the item
    // instead of updating a row that was never stored.
    EXPECT_EQ(Form1->ADOConnection1.scalar(QStringLiteral("select count(*) from jxc_citem where 品名='纯棉短袖T恤'")).toInt(), 1);
    QStringList names;
    for (int i = 0; i < Form10->ComboBox5->count(); ++i)
        names << Form10->ComboBox5->itemText(i);
    EXPECT_TRUE(names.contains(QStringLiteral("T恤"))) << names.join(' ').toStdString();
}

// ---- download mode, shop switch, merge after a download ----

class StartedWithRelay : public StartedFaults {
protected:
    // The reset comes before setTimeouts, as the relay client is shared by the whole process and a
    // reset afterwards could undo the short limits. The loop points login at the relay as well, in
    // place of the closed port from the base SetUp.
    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        vt::orderlist::relayHttp().setTimeouts(1000, 2000);
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder", "area", "login"})
            ini.writeString(s, "host", relay->host());
        prepareShops();
    }
    virtual void prepareShops() {}
    std::unique_ptr<vt::test::FakeRelay> relay;
};

TEST_F(StartedWithRelay, PlatformGrantChoosesTheFastInterfaceAndDownloadFollowsIt)
{
    // The start value matters: the grant has to move the choice from 0 to 2 without a press on the
    // radio group.
    ASSERT_EQ(Form1->RadioGroup1->itemIndex(), 0);
    relay->always("addr.jsp", QStringLiteral("{\"user\":{\"nick\":\"小店\",\"type\":\"B\",\"user_id\":7},"
                                             "\"addr\":\"文三路1号\",\"city\":\"杭州市\",\"province\":\"浙江省\"}"));
    script.onModal("TForm6", [&](QDialog* d) {
        // A platform shop is offered 淘宝天猫接口 alone.
        EXPECT_FALSE(Form6->RadioGroup2->box->isVisible());
        EXPECT_EQ(Form6->RadioGroup2->itemIndex(), 0);
        vt::test::enter(Form6->Edit2, "AT-1&RT-2");
        press(Form6->SpeedButton4); // 确定
        return d->result();
    });
    pressGrant();
    ASSERT_TRUE(script.texts().contains(QStringLiteral("授权成功！"))) << script.texts().join(" | ").toStdString();
    EXPECT_EQ(Form1->RadioGroup1->itemIndex(), 2); // 极速接口
    EXPECT_EQ(Form1->DownloadMode, 1);

    // 下载 takes the interface road: the relay is asked for orders, the browser window stays shut.
    relay->always("order.jsp", QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"trades\":{\"trade\":[]}}}"));
    relay->always("orderi.jsp", QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"trades\":{\"trade\":[]}}}"));
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton10); // 下载
    // Either order.jsp or orderi.jsp satisfies this, since only the beginning of the endpoint's
    // name is compared.
    EXPECT_TRUE(waitUntil([&] {
        for (const QString& e : relay->endpoints())
            if (e.startsWith("order"))
                return true;
        return false;
    }));
    // The browser window may never have been created, which is as good as being hidden.
    EXPECT_TRUE(!Form19 || !Form19->isVisible());
}

class TwoShops : public StartedWithRelay {
    void prepareShops() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        // There is no where clause, so each existing row gets this name. The test expects 2 shops,
        // which holds because the fresh table has one row and the insert adds the second.
        c.exec("update tuser set 用户名='小店',姓名='张三'");
        c.exec("insert into tuser (用户名,type,姓名,密码) values ('第二店','TB','李四','0')");
    }
};

TEST_F(TwoShops, OrderPageShopSwitchChoosesTheShop)
{
    press(Form1->SpeedButton1); // 订单处理
    QComboBox* shops = Form1->DBLookupComboBox2;
    expectOnPage(shops, Form1->TabSheet1);
    ASSERT_EQ(shops->count(), 2);
    EXPECT_EQ(shops->currentText(), QStringLiteral("小店"));
    press(shops);
    // While the drop-down is open it takes the keys. It is closed first so that the Down key
    // reaches the box itself and moves it from the first shop to the second.
    if (QWidget* list = QApplication::activePopupWidget())
        vt::test::key(list, Qt::Key_Escape); // the drop-down a click opens
    ASSERT_TRUE(shops->hasFocus());
    vt::test::key(shops, Qt::Key_Down);
    EXPECT_EQ(shops->currentText(), QStringLiteral("第二店"));
    // One key press has to move everything that follows the shop: the table's current row, the
    // name in Edit1 and the other shop box.
    EXPECT_EQ(Form1->ADOTable1.asString(QStringLiteral("用户名")), QStringLiteral("第二店"));
    EXPECT_EQ(Form1->Edit1->text(), QStringLiteral("李四"));
    EXPECT_EQ(Form1->DBLookupComboBox1->currentText(), QStringLiteral("第二店"));
}

class DownloadingShop : public StartedWithRelay {
    void prepareShops() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        // Without the shipped orders, the single row the test expects at the end can only be the
        // downloaded one.
        c.exec("delete from shou");
        c.exec("update tuser set 用户名='小店',ver=1,sess=:s,resess='RT-1',retime=:r,firsttime='',lasttime=''",
               {{":s", kToken}, {":r", vt::text::dateTimeText(vt::text::Clock::now())}});
        // The file counts from 1 and the radio group from 0: a stored 3 becomes itemIndex 2, which
        // the test checks first.
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("secna", "radiog", "3"); // 极速接口
    }
};

TEST_F(DownloadingShop, MergeAfterADownloadPutsTheDeliveryNotesBackOnUnprinted)
{
    ASSERT_EQ(Form1->RadioGroup1->itemIndex(), 2);
    vt::test::setDownloadWindow(Form1);
    press(Form1->SpeedButton1);            // 订单处理
    press(Form1->SpeedButton22);           // 查询
    // Leaves the unprinted tab on purpose; otherwise finding index 0 after the merge would prove
    // nothing.
    pressTab(Form1->TabControl5, 1);       // 已打印
    ASSERT_EQ(Form1->TabControl5->currentIndex(), 1);

    const QString none = QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"trades\":{\"trade\":[]}}}");
    // Meant for the first request alone: the download gets order 1001 once, and later requests get
    // the empty list registered below.
    relay->reply("order.jsp", QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"trades\":{\"trade\":[%1]}}}")
                                  .arg(trade("1001", "张三", "13800000001")));
    relay->always("order.jsp", none);
    relay->always("orderi.jsp", none);
    press(Form1->SpeedButton10); // 下载
    // The pointer stays null until the download has begun, so it is tested before isFinished. The
    // merge is waited for second because it follows the download.
    ASSERT_TRUE(waitUntil([] { return Form1->DownloadThread && Form1->DownloadThread->isFinished(); }));
    ASSERT_TRUE(waitUntil([] { return Form1->MergeWorker && Form1->MergeWorker->isFinished(); }));
    // A thread that has finished may also have failed or been stopped, so its outcome is checked
    // separately.
    EXPECT_EQ(Form1->DownloadThread->outcome(), TMyThreada::Outcome::Completed);
    EXPECT_EQ(Form1->TabControl5->currentIndex(), 0); // 未打印
    // The list is read again aside once the merge has ended: its new rows replace the old ones.
    EXPECT_TRUE(waitUntil([] { return !Form1->OrderListLoading() && Form1->GridRowCount() == 1; }))
        << Form1->GridRowCount();
}

// ---- files the program opens from its folder ----

TEST(ShippedPages, MakedbPutsThePagesTheProgramOpensIntoTheProgramFolder)
{
    QTemporaryDir dir;
    // execute waits for the tool and returns its exit code, or a negative number when it cannot
    // start or crashes, so 0 rules out all three kinds of failure.
    ASSERT_EQ(QProcess::execute(vt::test::binDir() + "/makedb", {dir.path()}), 0);
    for (const char* f : {"prew.html", "help/demo.html", "help/demo5.html"})
        EXPECT_TRUE(QFileInfo(QDir(dir.path()).filePath(QString::fromLatin1(f))).isFile()) << f;
}

TEST(ShippedPages, CloudPreviewPageShowsThePictureNamedAfterTheHash)
{
    vt::test::FakeHttpServer pictures;
    ASSERT_TRUE(pictures.start());
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    {
        // The inner block destroys the buffer, which closes it, before the bytes are handed to the
        // server.
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        png.save(&b, "PNG");
    }
    pictures.queue("/p/1.png", HttpReply::bytes(bytes, "image/png"));
    vt::browser::BrowserView view;
    view.resize(400, 300);
    view.show();
    // The picture's URL travels behind the hash sign, which the browser does not use to find the
    // file; it is left to the page's own script to read it.
    view.navigate(QUrl::fromLocalFile(vt::test::sourceDir() + "/data/prew.html").toString() + "#"
                  + pictures.baseUrl() + "/p/1.png");
    // The request at the picture server is the proof: it comes only if the page took the URL from
    // the hash and asked for the picture.
    EXPECT_TRUE(waitUntil([&] { return !pictures.requests("/p/1.png").isEmpty(); }));
}

} // namespace
