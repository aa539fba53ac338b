// What the seller sees of the browser download and of the grant page read in the two-browser
// window when a page, the engine or the order file does not play along: the caption while the
// platform's login page loads, an engine too old for the pages, an order file another machine
// holds, an order the file refuses or a detail page that cannot be read, and an expired access
// code.
#include "app/TForm1.h"
#include "download/GrantCapture.h"
#include "download/SellerPages.h"
#include "download/TForm19.h"
#include "download/TForm6.h"
#include "download/TForm9.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/app/StartedProgram.h"
#include "tests/download/BrowserPageLoads.h"
#include "tests/download/SellerPageFixtures.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/PreparedBrowser.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::PageLoads;
using vt::test::waitUntil;

namespace {

const QByteArray kList = "/trade/itemlist/list_sold_items.htm";
const QByteArray kDetail = "/trade/detail/trade_order_detail.htm";

HttpReply page(const QString& html)
{
    return HttpReply::bytes(vt::text::toGbk(html));
}

// The texts of the message boxes and questions shown, without the windows opened.
QStringList saidIn(const vt::ui::Script& script)
{
    QStringList out;
    for (const vt::ui::Shown& s : script.shown())
        if (s.kind == vt::ui::Shown::Message || s.kind == vt::ui::Shown::Question || s.kind == vt::ui::Shown::Error)
            out << s.text;
    return out;
}

// The started program whose seller pages are on a local web server.
class BrowserDownloadSeen : public vt::test::ShownProgram {
protected:
    vt::test::FakeHttpServer web;

    QStringList said() const { return saidIn(script); }

    void prepareFolder() override
    {
        ASSERT_TRUE(web.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, web.baseUrl());
    }

    // 下载 on the order page.
    void pressDownload()
    {
        press(Form1->SpeedButton1); // 订单处理
        press(Form1->SpeedButton10);
        ASSERT_TRUE(Form19 && Form19->isVisible());
    }

    static QString listOf(const QStringList& ids)
    {
        QList<vt::test::ListOrder> orders;
        for (const QString& id : ids)
            orders.append({id, 1, {"SKU-" + id}});
        return vt::test::soldListPage(orders, QString::number(ids.size()));
    }

    static QString detailOf(const QString& id)
    {
        vt::test::DetailOrder o;
        o.lines = {{"8" + id, "10.00", "1", "未发货", QString(), "10.00", {"颜色：红"}}};
        return vt::test::detailPage(o);
    }

    int orders(vt::db::Connection& db) { return db.scalar("select count(*) from shou").toInt(); }
};

// Not logged in, the platform sends the list address on to its login page. While that page
// loads the window says the orders are being downloaded; once it is in, the seller sees it.
TEST_F(BrowserDownloadSeen, TheLoginPageLoadsUnderTheDownloadingCaption)
{
    // A first 下载 while logged in finds no order; the seller closes the window.
    web.queue(kList, page(vt::test::soldListPage({}, "0")));
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    {
        PageLoads empty(Form19->CppWebBrowser1, [] { return Form19->Label3->text(); });
        ASSERT_TRUE(empty.waitFor(1));
        ASSERT_EQ(empty.reading(1), "未找到订单！");
    }
    press(Form19->SpeedButton4); // 关闭
    ASSERT_FALSE(Form19->isVisible());

    // Logged out since: the list address is sent on to the login page.
    HttpReply toLogin = HttpReply::bytes(QByteArray(), "text/html", 302);
    toLogin.headers.append({"Location", web.baseUrl().toLatin1() + "/login/index.htm?from=list"});
    web.queue(kList, toLogin);
    web.on("GET", "/login/index.htm", [](const HttpRequest&) {
        return page("<html><body><div data-assets=\"//g.alicdn.com\">登录</div></body></html>");
    });
    // The caption is read as the login address becomes the page's address, before the page is in.
    QStringList seen;
    QWebEnginePage* p = Form19->CppWebBrowser1->view()->page();
    const QMetaObject::Connection watch = QObject::connect(p, &QWebEnginePage::urlChanged, p, [&](const QUrl& url) {
        if (url.path().startsWith("/login"))
            seen << (Form19->Panel1->isVisible() ? Form19->Label3->text() : QStringLiteral("page shown"));
    });
    PageLoads login(Form19->CppWebBrowser1, [] { return Form19->Panel1->isHidden() ? QString("page shown") : Form19->Label3->text(); });
    press(Form1->SpeedButton10);
    ASSERT_TRUE(Form19->isVisible());
    ASSERT_TRUE(login.waitFor(1));
    QObject::disconnect(watch);
    EXPECT_NE(login.address(1).find("/login/index.htm"), std::string::npos) << login.address(1);
    EXPECT_EQ(login.reading(1), "page shown") << "the login page loaded, but the seller was not shown it";
    ASSERT_FALSE(seen.isEmpty()) << "the browser never went to the login page";
    EXPECT_EQ(seen.first(), browserDownloadingText());
    EXPECT_EQ(said(), QStringList());
}

// An engine older than the platform's pages need: the seller is told, the window says why, and
// no page is asked for.
TEST_F(BrowserDownloadSeen, AnEngineTooOldForThePagesIsTold)
{
    vt::browser::ReportedEngineVersion old(9);
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    EXPECT_EQ(said(), QStringList{"程序内置浏览器版本过低，不能使用本功能，建议在基础设置中使用接口获取授权!"});
    EXPECT_EQ(Form19->Label3->text(), "内置浏览器版本过低！");
    EXPECT_TRUE(Form19->Panel1->isVisible());
    EXPECT_TRUE(Form19->Label4->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(web.requestCount(), 0);
}

// Another machine holds the order file while the first order's page is stored: the seller is
// told the order was not saved and why, nothing of it is kept, and no further page is read.
TEST_F(BrowserDownloadSeen, AnOrderFileHeldByAnotherMachineIsToldAndTheRunEnds)
{
    // The server's thread takes the lock as it answers the page; the test lets go after the read.
    const auto other = std::make_shared<vt::db::Connection>();
    ASSERT_TRUE(other->open(pf.file("order.dba")));
    const auto held = std::make_shared<std::atomic<bool>>(false);
    web.queue(kList, page(listOf({"7001", "7002"})));
    web.on("GET", kDetail, [other, held](const HttpRequest&) {
        other->execNative("begin exclusive");
        *held = true;
        return page(detailOf("7001"));
    });
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    PageLoads details(Form19->CppWebBrowser2, [] { return Form19->Label1->text(); });
    ASSERT_TRUE(details.waitFor(1));
    ASSERT_TRUE(*held);
    other->execNative("rollback");
    EXPECT_EQ(details.reading(1), "1 / 2");
    const QStringList shown = said();
    ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[0].startsWith("订单保存失败！\n")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("locked")) << shown[0].toStdString();
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    EXPECT_EQ(orders(db), 0);
    QApplication::processEvents();
    EXPECT_EQ(web.requests(kDetail).size(), 1) << "the run went on after the first order";
}

// The first order's page is read but cannot be stored: the file refuses the row, or the page is
// not the detail page the window knows. The seller is told which, nothing of it is kept and the
// run ends there.
TEST_F(BrowserDownloadSeen, AnOrderThatCannotBeStoredIsToldAndEndsTheRun)
{
    struct Case {
        const char* what;
        const char* refusal; // statement run on the file before 下载
        QString detail;
        QString message;
    };
    const Case cases[] = {
        {"the file refuses the row",
         "create trigger refuse before insert on shou begin select raise(abort,'订单只读'); end",
         detailOf("7001"), "订单保存失败！\n"},
        {"a page whose format changed", "", "<html><body>别的页面</body></html>",
         vt::download::pageFormatChangedText()},
    };
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        db.exec("drop trigger if exists refuse");
        if (*c.refusal)
            db.exec(c.refusal);
        web.queue(kList, page(listOf({"7001", "7002"})));
        const QString detail = c.detail;
        web.on("GET", kDetail, [detail](const HttpRequest&) { return page(detail); });
        const int before = web.requests(kDetail).size();
        ASSERT_NO_FATAL_FAILURE(pressDownload());
        PageLoads details(Form19->CppWebBrowser2, [] { return Form19->Label1->text(); });
        ASSERT_TRUE(details.waitFor(1));
        EXPECT_EQ(details.reading(1), "1 / 2");
        const QStringList shown = said();
        ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.message)) << shown[0].toStdString();
        if (*c.refusal)
            EXPECT_TRUE(shown[0].contains("订单只读")) << shown[0].toStdString();
        EXPECT_EQ(orders(db), 0);
        QApplication::processEvents();
        EXPECT_EQ(web.requests(kDetail).size(), before + 1) << "the run went on after the first order";
        press(Form19->SpeedButton4); // 关闭
        ASSERT_FALSE(Form19->isVisible());
    }
}

// 获取淘外菜鸟授权 in the authorisation window opens the logistics login in the program's
// two-browser window; the page it sends on to holds a code too short to be an access code.
class ExpiredAccessCode : public vt::test::ShownProgram {
protected:
    vt::test::FakeHttpServer web;

    QStringList said() const { return saidIn(script); }

    void prepareFolder() override
    {
        ASSERT_TRUE(web.start());
        const QString host = web.baseUrl().mid(QStringLiteral("http://").size());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("browser", "scheme", "http://");
        ini.writeString("browser", "plainscheme", "http://");
        ini.writeString("browser", "cnlogin", host);
        ini.writeString("browser", "help", host);
        ini.writeString("browser", "ordhub", host);
        // A shop that may choose its interface.
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set type='',ver=0");
    }
};

TEST_F(ExpiredAccessCode, IsToldAndNoCodeIsKept)
{
    HttpReply toCode = HttpReply::bytes(QByteArray(), "text/html", 302);
    toCode.headers.append({"Location", web.baseUrl().toLatin1() + "/ordhub/cncode.jsp?ext=121&accessCode=1"});
    web.queue("/login2.htm", toCode);
    web.on("GET", "/ordhub/cncode.jsp", [](const HttpRequest&) {
        return page("<!DOCTYPE html><html><body><div id=\"fe_text\"></div><script>"
                    "document.getElementById('fe_text').innerHTML='AC0123456789';</script></body></html>");
    });
    press(Form1->SpeedButton2); // 基础设置
    QStringList shownInWindow;
    bool browserClosed = false;
    QString codeBox = "unread";
    script.onModal("TForm6", [&](QDialog* d) {
        EXPECT_TRUE(Form6->RadioGroup2->box->isVisible());
        press(Form6->RadioGroup2->box->findChildren<QRadioButton*>().at(1)); // 非淘菜鸟接口
        EXPECT_EQ(Form6->RadioGroup1->itemIndex(), 0);                        // 通过本系统直接授权
        press(Form6->SpeedButton7); // 获取淘外菜鸟授权
        EXPECT_TRUE(Form9 && Form9->isVisible());
        if (!Form9)
            return d->result();
        // Read as the code page is in: the window read it first.
        PageLoads pages(Form9->CppWebBrowser1, [&] {
            shownInWindow = said();
            browserClosed = !Form9->isVisible();
            codeBox = Form6->Edit2->text();
            return QString();
        });
        EXPECT_TRUE(pages.waitFor(1)) << "the code page never loaded";
        press(Form6->SpeedButton5); // the title bar's close button
        return d->result();
    });
    press(Form1->SpeedButton7); // 获取授权
    EXPECT_EQ(shownInWindow, QStringList{vt::download::expiredAccessCodeText()});
    EXPECT_TRUE(browserClosed);
    EXPECT_EQ(codeBox, "");
    EXPECT_FALSE(web.requests("/ordhub/cncode.jsp").isEmpty());
}

} // namespace
