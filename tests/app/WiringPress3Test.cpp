// Wiring that only a hand reaches, pressed through the windows of the program as it starts: the
// busy window's button (OK after 意见建议 is sent, 停止 while 软件升级 downloads) and its timers,
// which carry 软件升级 on to the updater by themselves; the two-browser window's pop-ups, each
// shown in the other browser, as a tutorial page opened from the grant window makes them.
#include "NavFixture.h"
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "TestMakerKey.h"
#include "download/GrantCapture.h"
#include "download/TForm6.h"
#include "download/TForm9.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/FileBytes.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <functional>

using vt::test::HttpReply;
using vt::test::pressLink;
using vt::test::waitUntil;

namespace {

using vt::test::readAll;

// The maker's host is a fake one that has a newer version; the updater in the program folder is
// a file of its own (an update replaces it).
class BusyWindow : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        ASSERT_TRUE(maker.start());
        maker.queue("/akfiles/version.txt", HttpReply::bytes("999\r\n", "text/plain"));
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("update", "host", maker.baseUrl() + "/");
        ini.writeString("login", "host", maker.baseUrl() + "/");
        QFile::remove(pf.file("update"));
        pf.writeFile("update", "old updater");
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        // The start asked the maker for the newest version number.
        ASSERT_TRUE(waitUntil([] { return Form3->NewestVersionChecked(); }));
        Form1->ServerBaseUrl = maker.baseUrl() + "/ordhub/";
        library = readAll(pf.file("libprint.so"));
        script.clear(); // the start's notice of the newer version
        press(Form1->SpeedButton21); // 功能扩展
    }

    vt::test::FakeHttpServer maker;
    QByteArray library;
};

// The busy window's one button does what its caption says: OK closes the result of 意见建议's
// 提交; 停止 ends the download of 软件升级, which says so and changes nothing.
TEST_F(BusyWindow, ItsButtonEndsWhatTheWindowShows)
{
    vt::test::UpdateTicks ticks;
    struct Case {
        const char* name;
        std::function<void()> start; // what the seller does until the button shows
        const char* caption;         // of the button
        QStringList messages;        // shown after the press
    } cases[] = {
        {"意见建议 提交", [this] {
             maker.queue("/notebsv.php", HttpReply::bytes("ok"));
             press(Form1->SpeedButton36); // 意见建议
             vt::test::enter(Form1->Memo1, QStringLiteral("打印偏移"));
             vt::test::enter(Form1->Edit18, QStringLiteral("qq12345"));
             press(Form1->SpeedButton42); // 提交
             EXPECT_EQ(Form3->windowTitle(), QStringLiteral("已提交！"));
         }, "OK", {}},
        {"软件升级 download", [this, &ticks] {
             maker.queue("/akfiles/app.zip", HttpReply::hang());
             press(Form1->SpeedButton35); // 软件升级
             EXPECT_TRUE(waitUntil([&] { return Form3->Button1->isVisible() || !ticks.missed.empty(); }, 60000));
         }, "停止", {QStringLiteral("已停止下载更新包，程序未升级。")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        c.start();
        ASSERT_TRUE(ticks.missed.empty()) << ticks.missed;
        ASSERT_TRUE(Form3->isVisible()) << script.texts().join('|').toStdString();
        ASSERT_TRUE(Form3->Button1->isVisible());
        ASSERT_EQ(Form3->Button1->text(), QString::fromUtf8(c.caption));
        press(Form3->Button1);
        EXPECT_TRUE(waitUntil([] { return !Form3->isVisible(); }, 60000));
        EXPECT_EQ(script.texts(), c.messages);
    }
    EXPECT_FALSE(vt::ui::terminated());
    EXPECT_EQ(readAll(pf.file("libprint.so")), library);
    EXPECT_EQ(readAll(pf.file("update")), "old updater");
}

// 软件升级 with a newer signed package on the maker's host goes on by itself: the package is
// fetched and unpacked, the new updater put in place and started, and the program ends.
TEST_F(BusyWindow, AnUpdateGoesOnToTheUpdaterByItself)
{
    const QByteArray package = navtest::makeArchive(
        {{"update", "#!/bin/sh\necho \"$1\" > \"$VANTREL_HOME/updater-ran\"\n"}, {"libprint.so", "new library"}},
        ".zip");
    maker.queue("/akfiles/app.zip", HttpReply::bytes(package, "application/zip"));
    maker.queue("/akfiles/app.zip.sig", HttpReply::bytes(vt::test::testSignature(package), "text/plain"));
    vt::test::UpdateTicks ticks;
    press(Form1->SpeedButton35); // 软件升级
    ASSERT_TRUE(waitUntil([&] {
        return (vt::ui::terminated() && QFile::exists(pf.file("updater-ran"))) || !ticks.missed.empty();
    }, 120000)) << script.texts().join('|').toStdString();
    ASSERT_TRUE(ticks.missed.empty()) << ticks.missed;
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_TRUE(waitUntil([&] { return readAll(pf.file("updater-ran")).trimmed() == "0328"; }));
    EXPECT_EQ(readAll(pf.file("newver/libprint.so")), "new library");
    EXPECT_FALSE(Form1->isVisible());
}

// ---- the two-browser window ----

// The grant window is offered the interface choice; the maker's pages (the redirect page of the
// gateway grant included) come from a fake web host, whose redirect page answers with a code
// that tells which address it was asked for: the one a page opened, or the one the first browser
// corrects it to.
class TwoBrowserPopUps : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        ASSERT_TRUE(web.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("browser", "help", web.baseUrl().mid(7));
        ini.writeString("browser", "ordhub", web.baseUrl().mid(7));
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set ver=0,type=''");
        web.on("GET", "/ordhub/cncode.jspext=121", [](const vt::test::HttpRequest&) { return codePage(kAsOpened); });
        web.on("GET", "/ordhub/cncode.jsp", [](const vt::test::HttpRequest&) { return codePage(kCorrected); });
    }

    static HttpReply codePage(const QString& code)
    {
        return HttpReply::bytes(("<!DOCTYPE html><html><body><div id=\"fe_text\"></div><script>"
                                 "document.getElementById('fe_text').innerHTML='" + code + "';</script></body></html>")
                                    .toLatin1());
    }

    static inline const QString kAsOpened = "AC" + QString(30, QLatin1Char('1'));
    static inline const QString kCorrected = "AC" + QString(30, QLatin1Char('2'));
    vt::test::FakeHttpServer web;
};

// The gateway grant's redirect page, opened as a new window, is read where it lands: a pop-up of
// the first browser goes to the second, which reads the page as it was opened; a pop-up of the
// second browser goes back to the first, which corrects the address before it reads the page.
TEST_F(TwoBrowserPopUps, EachBrowsersPopUpOpensInTheOther)
{
    const QString redirect = web.baseUrl() + "/ordhub/cncode.jspext=121?accessCode=1";
    web.on("GET", "/pop.html", [redirect](const vt::test::HttpRequest&) {
        return HttpReply::bytes(("<html><body>教程<script>window.open('" + redirect + "');</script></body></html>").toUtf8(),
                                "text/html; charset=utf-8");
    });
    struct Case {
        const char* name;
        QString opens; // what the tutorial page opens as a new window
        QString code;  // what the grant window's code box then holds
    } cases[] = {
        {"a pop-up of the first browser", redirect, kAsOpened},
        {"a pop-up of a pop-up", web.baseUrl() + "/pop.html", kCorrected},
    };
    bool done = false;
    script.onModal("TForm6", [&](QDialog* d) {
        [&] {
            ASSERT_NO_FATAL_FAILURE(pressRadio(Form6->RadioGroup2, QStringLiteral("非淘菜鸟接口")));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                pf.writeFile("help/demo5.html",
                             ("<html><body>演示<script>window.open('" + c.opens + "');</script></body></html>").toUtf8());
                Form6->Edit2->clear();
                script.clear();
                script.answer(vt::ui::No);
                press(Form6->SpeedButton9); // 帮 助
                ASSERT_TRUE(Form6->Label58->isVisible());
                pressLink(Form6->Label58); // 2、点击查看非淘菜鸟接口演示教程
                ASSERT_TRUE(Form9 && Form9->isVisible());
                EXPECT_TRUE(waitUntil([&] { return !Form6->Edit2->text().isEmpty() && !Form9->isVisible(); }, 120000))
                    << script.texts().join('|').toStdString();
                EXPECT_EQ(Form6->Edit2->text().toStdString(), c.code.toStdString());
                EXPECT_EQ(script.texts(), QStringList{vt::download::grantCapturedQuestion()});
            }
            done = true;
        }();
        return d->result();
    });
    press(Form1->SpeedButton2); // 基础设置
    press(Form1->SpeedButton7); // 获取授权
    EXPECT_TRUE(done) << script.texts().join('|').toStdString();
}

} // namespace
