// 下载 in the browser download window when a seller page moves on by its own script, or never
// finishes loading: the window reads the page it lands on (a page that left while it was read was
// not read), never waits out a read on a page that is gone, never says the page format changed;
// a list page that never comes is bounded, and 停止下载 stops it from the first moment.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "download/SellerPages.h"
#include "download/TForm19.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "tests/download/BrowserPageLoads.h"
#include "tests/download/SellerPageFixtures.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/WaitUntil.h"

#include <QLabel>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <mutex>

using vt::test::HttpReply;
using vt::test::waitUntil;

namespace {

const char* const kMovingListPath = "/trade/itemlist/list_sold_items.htm";

HttpReply sellerHtml(const QString& html)
{
    return HttpReply::bytes(vt::text::toGbk(html));
}

// The shop's seller pages come from a fake platform: three orders on the list, each detail page
// answered at once.
class MovingSellerPage : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        ASSERT_TRUE(web.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, web.baseUrl());
        web.on("GET", "/trade/detail/trade_order_detail.htm", [](const vt::test::HttpRequest& r) {
            const QString id = QUrlQuery(QString::fromLatin1(r.query)).queryItemValue("biz_order_id");
            vt::test::DetailOrder o;
            o.lines = {{"8" + id, "10.00", "1", "未发货", QString(), "10.00", {"颜色：红"}}};
            return sellerHtml(vt::test::detailPage(o));
        });
        web.on("GET", "/login-page", [login = loginPage](const vt::test::HttpRequest&) { return sellerHtml(*login); });
        web.on("GET", "/hold", [gate = hold](const vt::test::HttpRequest&) {
            gate->pass();
            return sellerHtml("<html><body>held</body></html>");
        });
    }

    void SetUp() override
    {
        hold->close();
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        db.exec("delete from shou");
        script.clear(); // the login window of the start
    }

    void TearDown() override
    {
        hold->open();
        vt::download::sellerPageLoadMs = loadLimit;
        StartedProgram::TearDown();
    }

    static QString listPage()
    {
        QList<vt::test::ListOrder> orders;
        for (const char* id : {"7001", "7002", "7003"})
            orders.append({id, 1, {QStringLiteral("SKU-") + id}});
        return vt::test::soldListPage(orders, "3");
    }

    int orders() { return db.scalar("select count(distinct tid) from shou").toInt(); }
    // The run's merge of the stored orders has ended, and the list shows them: 下载 can be
    // pressed again.
    static bool runEnded()
    {
        return waitUntil([] { return !Form1->DownloadRunning() && !Form1->OrderListLoading(); });
    }

    // The addresses asked for, in turn.
    std::string asked() const
    {
        std::string out;
        for (const vt::test::HttpRequest& r : web.requests())
            out += r.target.toStdString() + " ";
        return out;
    }

    // What the window's caption said, turn by turn, while `done` did not hold yet.
    bool watchCaptions(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            const QString now = Form19 ? Form19->Label3->text() : QString();
            if (captions.isEmpty() || captions.last() != now)
                captions << now;
            return done();
        });
    }

    vt::test::FakeHttpServer web;
    vt::db::Connection db;
    // /hold answers when the test ends.
    const std::shared_ptr<vt::test::ReplyGate> hold = std::make_shared<vt::test::ReplyGate>();
    const std::shared_ptr<QString> loginPage = std::make_shared<QString>();
    const int loadLimit = vt::download::sellerPageLoadMs;
    QStringList captions;
};

TEST_F(MovingSellerPage, ALoginPageThatMovesOnByItsOwnScriptLeadsToTheList)
{
    // The platform's login page (named by its assets' host) sends the browser to the seller
    // centre, as it does after a login; the window makes that the list for the chosen status.
    const QString centre = web.baseUrl() + "/seller/home.htm";
    const struct Case {
        const char* name;
        QString script;
        bool ofItsOwnSite; // the login page comes from a site of its own, as a platform's does
    } cases[] = {
        {"after 200 ms", "window.onload=function(){setTimeout(function(){location.href='" + centre + "';},200);};", false},
        {"at once", "location.href='" + centre + "';", false},
        // It moves on and then hangs in a request that never answers: a read of the login page
        // that had not run by then never answers, and the list opens in a page process of its own.
        {"hanging as it leaves",
         "window.onload=function(){setTimeout(function(){location.href='" + centre
             + "';var x=new XMLHttpRequest();x.open('GET','/hold',false);x.send();},0);};",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("delete from shou");
        captions.clear();
        const QString login = "<html><body><div data-assets=\"//g.alicdn.com\">登录</div><script>" + c.script
            + "</script></body></html>";
        if (c.ofItsOwnSite) {
            *loginPage = login;
            HttpReply moved = HttpReply::bytes(QByteArray(), "text/html", 302);
            moved.headers.append({"Location", QStringLiteral("http://localhost:%1/login-page").arg(web.port()).toLatin1()});
            web.queue(kMovingListPath, moved);
        } else {
            web.queue(kMovingListPath, sellerHtml(login));
        }
        web.queue(kMovingListPath, sellerHtml(listPage()));
        press(Form1->SpeedButton10); // 下载
        ASSERT_TRUE(Form19 && Form19->isVisible()) << script.texts().join('|').toStdString();
        ASSERT_TRUE(watchCaptions([&] { return !Form19->isVisible() || orders() == 3; }))
            << captions.join('|').toStdString() << " | asked: " << asked();
        EXPECT_TRUE(waitUntil([&] { return !Form19->isVisible(); }))
            << "the orders were stored but the window did not end the run: " << Form19->Label3->text().toStdString();
        EXPECT_EQ(orders(), 3) << captions.join('|').toStdString();
        for (const QString& caption : captions) {
            EXPECT_FALSE(caption.contains(QStringLiteral("网页格式变动"))) << captions.join('|').toStdString();
            EXPECT_NE(caption, vt::download::pageReadTimeoutText()) << captions.join('|').toStdString();
        }
        EXPECT_EQ(script.texts(), QStringList());
        EXPECT_EQ(web.requests(kMovingListPath).size(), 2) << "the login page and the list, each asked for once";
        web.clearRequests();
        ASSERT_TRUE(runEnded());
    }
}

// The list page never comes (its answer held, or its script looping as it is parsed): 停止下载
// stands from the first moment and stops it, 开始下载 loads it again; left alone, the load ends at
// its bound and the window says so.
TEST_F(MovingSellerPage, AListPageThatNeverComesIsStoppedOrBounded)
{
    const struct Case {
        const char* name;
        HttpReply list;   // what the list address answers until 开始下载 is pressed
        bool stopByHand;  // else the load bound ends it
    } cases[] = {
        {"held, stopped", HttpReply::hang(), true},
        {"looping, stopped", sellerHtml("<html><body>已卖出<script>for(;;){}</script></body></html>"), true},
        {"held, bounded", HttpReply::hang(), false},
    };
    // The answer goes by when the page asked, not by the order of arrival: a bound of 0 ends the
    // first load before its request may have left, and the ended page's request may arrive after
    // the new one.
    struct ListAnswers {
        std::mutex m;
        HttpReply before;
        bool pressed = false;
        int afterPress = 0;
    };
    const auto answers = std::make_shared<ListAnswers>();
    web.on("GET", kMovingListPath, [answers, list = listPage()](const vt::test::HttpRequest&) {
        std::lock_guard lock(answers->m);
        if (!answers->pressed)
            return answers->before;
        ++answers->afterPress;
        return sellerHtml(list);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("delete from shou");
        {
            std::lock_guard lock(answers->m);
            answers->before = c.list;
            answers->pressed = false;
            answers->afterPress = 0;
        }
        vt::download::sellerPageLoadMs = c.stopByHand ? loadLimit : 0;
        press(Form1->SpeedButton10); // 下载
        ASSERT_TRUE(Form19 && Form19->isVisible()) << script.texts().join('|').toStdString();
        EXPECT_EQ(Form19->Label3->text().toStdString(), "准备下载订单...");
        if (c.stopByHand) {
            ASSERT_TRUE(waitUntil([&] { return web.requests(kMovingListPath).size() == 1; }));
            press(Form19->SpeedButton1); // 停止下载
            EXPECT_EQ(Form19->Label3->text().toStdString(), "已停止读取订单");
        } else {
            ASSERT_TRUE(waitUntil([&] { return Form19->SpeedButton2->isVisible(); }))
                << "the list page never came and the window still waits: " << Form19->Label3->text().toStdString();
            EXPECT_EQ(Form19->Label3->text(), vt::download::pageReadTimeoutText());
        }
        ASSERT_TRUE(Form19->SpeedButton2->isVisible());
        EXPECT_FALSE(Form19->SpeedButton1->isVisible());
        // The list comes now: 开始下载 loads it again and reads every order.
        vt::download::sellerPageLoadMs = loadLimit;
        {
            std::lock_guard lock(answers->m);
            answers->pressed = true;
        }
        press(Form19->SpeedButton2); // 开始下载
        ASSERT_TRUE(waitUntil([&] { return !Form19->isVisible() && orders() == 3; }))
            << Form19->Label3->text().toStdString() << " | " << script.texts().join('|').toStdString() << " | asked: " << asked();
        {
            std::lock_guard lock(answers->m);
            // The window that stopped by hand had its page's request; a bounded one's may still
            // arrive after the press, and is answered then.
            EXPECT_GE(answers->afterPress, 1);
            EXPECT_LE(web.requests(kMovingListPath).size(), 2) << asked();
            if (c.stopByHand)
                EXPECT_EQ(web.requests(kMovingListPath).size(), 2) << asked();
        }
        EXPECT_EQ(script.texts(), QStringList());
        web.clearRequests();
        ASSERT_TRUE(runEnded());
    }
}

} // namespace
