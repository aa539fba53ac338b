// The courier branch search: what each courier button opens and fills, the page steps and their
// stages, and the courier-site window driving pages of a loopback server.
#include "app/TForm1.h"
#include "editing/CourierSite.h"
#include "editing/TForm7.h"
#include "editing/TForm8.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/editing/CourierSiteLoads.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <atomic>
#include <memory>
#include <optional>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWindow>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/PreparedBrowser.h"

using vt::test::press;
using vt::test::waitUntil;

using namespace vt::editing;
using vt::test::HttpReply;
using vt::test::HttpRequest;

namespace {

TEST(CourierSiteRules, WhatEachButtonOpensAndFills)
{
    const Region hz{"浙江省", "杭州市", "西湖区"};
    const Region county{"浙江省", "杭州市", "桐庐县"};
    const Region mine{"山西省", "大同市", "矿区"};
    const QString zj = "%E6%B5%99%E6%B1%9F%E7%9C%81", hzc = "%E6%9D%AD%E5%B7%9E%E5%B8%82";
    struct Case {
        const char* caption;
        Region region;
        const char* name;
        int stage; // -1: kept
        QString fill;
        bool clipboard;
        QString path;
        QString home;
    };
    const Case cases[] = {
        // 中通: a district with 区 and no 矿 runs no step; others put the district key or the mining name.
        {"中通", hz, "中通", 0, "", false, "/GuestService/SiteQuery?Province=" + zj + "-" + hzc, "/"},
        {"中通", county, "中通", 1, "桐庐", false, "/GuestService/SiteQuery?Province=" + zj + "-" + hzc, "/"},
        {"中通", {"", "", "萧县"}, "中通", 1, "萧县", false, "/GuestService/SiteQuery?Province=-", "/"},
        {"中通", {"", "", ""}, "中通", 1, "", false, "/GuestService/SiteQuery?Province=-", "/"},
        {"中通", mine, "中通", 1, "大同矿新区", false, "/GuestService/SiteQuery?Province=%E5%B1%B1%E8%A5%BF%E7%9C%81-%E5%A4%A7%E5%90%8C%E5%B8%82", "/"},
        {"中通", {"", "阳泉市", "矿区"}, "中通", 1, "矿区", false, "/GuestService/SiteQuery?Province=-%E9%98%B3%E6%B3%89%E5%B8%82", "/"},
        {"中通", {"", "", "白云矿区"}, "中通", 1, "白云", false, "/GuestService/SiteQuery?Province=-", "/"},
        {"申通", hz, "申通", 1, "西湖", false, "/Service/SiteList?provinceId=33", "/"},
        {"百世", hz, "汇通", 1, "浙江省-杭州市-西湖区", false, "/Site/Query", "/"},
        {"百世", county, "汇通", 2, "浙江省-杭州市-桐庐县", false, "/Site/Query", "/"},
        {"百世", {"山西省", "大同市", "南郊矿区"}, "汇通", 2, "山西省-大同市-南郊矿区", false, "/Site/Query", "/"},
        {"圆通", hz, "圆通", -1, "", false, "/gw/service/branchsearch.html", "/"},
        {"韵达", county, "韵达", 1, "桐庐县", false, "/fuwuwangdian.html", "/"},
        {"顺丰", hz, "顺丰", -1, "", false, "/cn/sc/dynamic_functions/range/", "/"},
        {"宅急送", hz, "宅急送", -1, "", false, "/psqycx/index.jhtml", "/"},
        // 天天: no step for 区, nor for a county that repeats the city's stem.
        {"天天", hz, "天天", 0, "", false, "/staticFile/pages/networkQuery.html", "/"},
        {"天天", {"吉林省", "吉林市", "吉林县"}, "天天", 0, "", false, "/staticFile/pages/networkQuery.html", "/"},
        {"天天", county, "天天", 1, "", false, "/staticFile/pages/networkQuery.html", "/"},
        {"优速", {"广西壮族自治区", "南宁市", "兴宁区"}, "优速", 1, "兴宁", false,
         "/service/queryCity.html?city=%25E5%258D%2597%25E5%25AE%2581%25E5%25B8%2582&province=%25E5%25B9%25BF%25E8%25A5%25BF", "/"},
        {"优速", {"河北省", "", "x"}, "优速", 1, "x", false, "/service/queryCity.html?city=&province=%25E6%25B2%25B3%25E5%258C%2597", "/"},
        {"优速", {"北京市", "", ""}, "优速", 1, "", false, "/service/queryCity.html?city=&province=%25E5%258C%2597%25E4%25BA%25AC%25E5%25B8%2582", "/"},
        {"快捷", hz, "快捷", 1, "西湖区", false, "/customer/sitequery", ""},
        {"全峰", county, "全峰", -1, "", false,
         "/city.aspx?wang=&city=&type=%E7%BD%91%E7%AB%99%E5%90%8D%E7%A7%B0&keywords=%E6%A1%90%E5%BA%90", "/"},
        {"国通", county, "国通", 1, "桐庐", true, "/plus/search.php?typeid=96&searchType=0&keyword=%E6%A1%90%E5%BA%90", "/index.html"},
        {"德邦", hz, "德邦", -1, "浙江省-杭州市-西湖区", true, "/express/QueryPolitAgentCity.action", "/"},
        {"EMS", hz, "", -1, "", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " " + c.region.district.toStdString());
        const CourierPlan p = courierPlan(QString::fromUtf8(c.caption), c.region, "33");
        EXPECT_EQ(p.name, QString::fromUtf8(c.name));
        EXPECT_EQ(p.stage.value_or(-1), c.stage);
        EXPECT_EQ(p.fill, c.fill);
        EXPECT_EQ(p.toClipboard, c.clipboard);
        EXPECT_EQ(p.path, c.path);
        if (!p.name.isEmpty())
            EXPECT_EQ(p.home, c.home);
    }
    // The other administrative suffixes of 优速.
    for (const auto& [province, shortName] : {std::pair{"新疆维吾尔自治区", "新疆"}, {"香港特别行政区", "香港"}, {"西藏自治区", "西藏"}}) {
        const CourierPlan p = courierPlan("优速", {province, "", ""}, "");
        EXPECT_TRUE(p.path.endsWith("&province=" + addressEncode(addressEncode(shortName)))) << province;
    }
}

TEST(CourierSiteRules, AddressEncodingAndHosts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"O'Brien", "O'Brien"},
        {"</script>", "%3C/script%3E"},
        {"5'--", "5'--"},
        {"100%棉", "100%25%E6%A3%89"},
        {"a b*#\\", "a%20b%2A%23\\"},
        {"&x=1", "&x=1"},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(addressEncode(QString::fromUtf8(text)), QString::fromUtf8(encoded)) << text;

    vt::test::TempProgramFolder pf;
    vt::text::IniFile ini(pf.file("vsxut.dba"));
    ini.writeString("courier", "韵达", "127.0.0.1:81/");
    ini.writeString("courier", "search", "http://127.0.0.1:82");
    const CourierHosts h = courierHosts(pf.path());
    EXPECT_EQ(courierAddress(h, "韵达", "/x"), "http://127.0.0.1:81/x");
    EXPECT_EQ(courierAddress(h, "中通", "/"), "http://www.zto.com/");
    EXPECT_EQ(courierAddress(h, "快捷", ""), "http://www.fastexpress.com.cn");
    EXPECT_EQ(courierAddress(h, "安能", "/"), "");
    EXPECT_EQ(webSearchAddress(h, "中通"), "http://127.0.0.1:82/s?wd=%E4%B8%AD%E9%80%9A");
    EXPECT_EQ(webSearchAddress(courierHosts(QString()), "德邦"), "https://www.baidu.com/s?wd=%E5%BE%B7%E9%82%A6");
}

TEST(CourierSiteRules, PageStepsAndStages)
{
    struct Case {
        const char* courier;
        int stage;
        bool runs;
        int after;
        bool timer, readBody;
        QStringList kinds; // the actions in order
    };
    const Case cases[] = {
        {"中通", 1, true, 2, false, false, {"fill", "submit"}},
        {"中通", 2, true, 0, false, false, {"press"}},
        {"中通", 0, false, 0, false, false, {}},
        {"申通", 1, true, 0, false, true, {}},
        {"申通", 2, true, 0, false, false, {"fill", "fill", "submit"}},
        {"汇通", 1, true, 0, false, false, {"fill", "submit"}},
        {"汇通", 2, true, 0, true, false, {"fill", "submit"}},
        {"天天", 1, true, 0, false, false, {"press"}},
        {"天天", 2, false, 0, false, false, {}},
        {"韵达", 1, true, 0, false, false, {"fill", "submit"}},
        {"优速", 1, true, 0, true, false, {}},
        {"快捷", 1, true, 0, false, false, {"fill", "submit"}},
        {"国通", 1, false, 0, false, false, {}},
        {"安能", 1, false, 0, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.courier) + " " + std::to_string(c.stage));
        const auto s = pageStep(QString::fromUtf8(c.courier), c.stage, {"p", "c", "d"}, "f");
        ASSERT_EQ(s.has_value(), c.runs);
        if (!s)
            continue;
        EXPECT_EQ(s->stage, c.after);
        EXPECT_EQ(s->startTimer, c.timer);
        EXPECT_EQ(s->readBody, c.readBody);
        QStringList kinds;
        for (const QJsonValue& a : s->actions)
            kinds << a.toArray().at(0).toString();
        EXPECT_EQ(kinds, c.kinds);
    }
    EXPECT_EQ(delayedActions("汇通", {}, "x").size(), 1);
    EXPECT_EQ(delayedActions("优速", {}, "x").at(0).toArray().at(2).toString(), "x");
    EXPECT_TRUE(delayedActions("中通", {}, "x").isEmpty());

    EXPECT_TRUE(stoImageFound("<div><IMG src=\"http://img.test/wd12.gif\"></div>", "img.test"));
    EXPECT_FALSE(stoImageFound("<img src=\"http://evil.test/wd12.gif\">", "img.test"));
    EXPECT_FALSE(stoImageFound("<img src=\"http://img.test/x.gif\">", "img.test"));
}

// A search form as the branch pages have it.
const char kFormPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
    "<form action=\"/found\" method=\"get\">"
    "<select name=\"province\"><option value=\"\">请选择</option><option value=\"bj\">北京</option>"
    "<option value=\"ob\">O'Brien省</option></select>"
    "<input name=\"keyword\"><input name=\"address\"><input type=\"hidden\" name=\"picked\" id=\"picked\">"
    "<button id=\"btnSearch\" type=\"submit\">查询</button></form>"
    "<ul class=\"suggest\"><li onclick=\"document.getElementById('picked').value='1'\">建议</li></ul>"
    "</body></html>";

// Ample time for a page's step once the event that starts it has come, on a busy machine too.
constexpr int kStepMs = 20000;

class CourierSiteWindowTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer web;
    vt::ui::Script script;
    vt::db::Connection db;

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(web.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        for (const char* name : {"中通", "申通", "汇通", "韵达", "优速", "国通", "德邦"})
            ini.writeString("courier", QString::fromUtf8(name), web.baseUrl().mid(7));
        ini.writeString("courier", "search", web.baseUrl());
        ini.writeString("courier", "stoimage", "img.test");
        for (const char* path : {"/fuwuwangdian.html", "/GuestService/SiteQuery", "/service_network.asp",
                                 "/service/queryCity.html", "/Site/Query"})
            web.on("GET", path, [](const HttpRequest&) { return HttpReply::bytes(kFormPage, "text/html; charset=utf-8"); });
        web.on("GET", "/found", [](const HttpRequest&) {
            return HttpReply::bytes(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{font-family:sans-serif;margin:24px}"
                "li{padding:6px 0;border-bottom:1px solid #ddd}a{color:#1a5fb4}</style></head><body>"
                "<h2>网点查询结果</h2><ul class=\"site-list\">"
                "<li><a href=\"/site1\">杭州西湖文新网点</a> 电话 0571-88880001 派送范围：文新街道、翠苑街道</li>"
                "<li><a href=\"/site2\">杭州西湖古荡网点</a> 电话 0571-88880002 派送范围：古荡街道</li>"
                "</ul></body></html>",
                "text/html; charset=utf-8");
        });
        web.on("GET", "/Service/SiteList", [](const HttpRequest&) {
            return HttpReply::bytes("<html><body><p><img src=\"http://img.test/wd3.gif\"></p></body></html>");
        });
        web.setFallback(HttpReply::bytes("<html><body>page</body></html>"));
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
        ASSERT_TRUE(Form7);
    }
    void TearDown() override
    {
        delete Form8;
        delete Form1;
        Form1 = nullptr;
    }
    // The next request of path that arrives (after `seen` of them), decoded.
    QUrlQuery nextQuery(const QByteArray& path, int seen)
    {
        EXPECT_TRUE(waitUntil([&] { return web.requests(path).size() > seen; }))
            << path.constData() << " not requested; the browser is at "
            << (Form8 ? Form8->CppWebBrowser1->address().toStdString() + " at stage " + std::to_string(Form8->Stage) : "");
        const QList<HttpRequest> r = web.requests(path);
        if (r.size() <= seen)
            return QUrlQuery();
        QByteArray q = r[seen].query;
        q.replace('+', ' ');
        return QUrlQuery(QString::fromUtf8(q));
    }
    static QString value(const QUrlQuery& q, const char* key) { return q.queryItemValue(key, QUrl::FullyDecoded); }
    // A click on a button of the order details or the courier-site window, through its window.
    // A courier button of the order details, which the test shows as the order page does.
    static void pressCourier(QToolButton* button)
    {
        Form7->show();
        press(button);
    }
    void region(const QString& province, const QString& city, const QString& district)
    {
        Form7->Edit6->setText(province);
        Form7->Edit7->setText(city);
        Form7->Edit8->setText(district);
    }
};

TEST_F(CourierSiteWindowTest, HostileTextsReachTheSearchFormIntact)
{
    const QString values[] = {"O'Brien", "</script>", "5'--", "100%棉", "C:\\a\\b\\", "\"]);alert(1);//",
                              QString("a") + QChar(0x2028) + "b"};
    int seen = 0, found = 0;
    QMetaObject::Connection counting;
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        region("浙江省", "杭州市", v);
        pressCourier(Form7->SpeedButton8); // 韵达
        ASSERT_TRUE(Form8 && Form8->isVisible());
        if (!seen)
            counting = QObject::connect(Form8->CppWebBrowser1, &vt::browser::BrowserView::loadFinished, Form8,
                             [&](const QString& a) { found += a.contains("/found"); });
        EXPECT_EQ(value(nextQuery("/found", seen++), "keyword"), v);
        EXPECT_EQ(Form8->Stage, 0);
        // The result page has loaded before the next button.
        EXPECT_TRUE(waitUntil([&] { return found == seen; }));
    }
    QObject::disconnect(counting);
    EXPECT_EQ(Form8->HomeAddress, web.baseUrl() + "/");
    // Shown full screen from the top left, the pop-up browser closed.
    EXPECT_EQ(Form8->geometry(), Form8->screen()->geometry());
    EXPECT_EQ(Form8->CppWebBrowser2->height(), 0);
}

TEST_F(CourierSiteWindowTest, StepsOfTheCouriersThatFillTheirPages)
{
    // 中通: the search, then the first branch found.
    region("浙江省", "杭州市", "桐庐县");
    pressCourier(Form7->SpeedButton6); // 中通
    QStringList loaded;
    QObject watching;
    QObject::connect(Form8->CppWebBrowser1, &vt::browser::BrowserView::loadFinished, &watching,
                     [&](const QString& a) { loaded << QUrl(a).path(); });
    EXPECT_EQ(value(nextQuery("/found", 0), "keyword"), "桐庐");
    ASSERT_TRUE(waitUntil([&] { return loaded.contains("/found"); }));
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/site1").isEmpty(); }))
        << "the page the search led to did not get its step: its first branch was not opened";
    EXPECT_EQ(Form8->Stage, 0);
    EXPECT_EQ(web.requests("/GuestService/SiteQuery").value(0).target,
              "/GuestService/SiteQuery?Province=%E6%B5%99%E6%B1%9F%E7%9C%81-%E6%9D%AD%E5%B7%9E%E5%B8%82");

    // 申通: the province code is looked up with the text bound (a quote is just a character);
    // the page with the branch-list image leads to the search page, which gets province and key.
    db.exec("insert into code (省份,代码) values (:p,'99')", {{":p", QStringLiteral("O'Brien省")}});
    region("O'Brien省", "x市", "朝阳区");
    pressCourier(Form7->SpeedButton4); // 申通
    const QUrlQuery sto = nextQuery("/found", 1);
    EXPECT_EQ(value(sto, "province"), "ob");
    EXPECT_EQ(value(sto, "keyword"), "朝阳");
    EXPECT_EQ(web.requests("/Service/SiteList").value(0).query, "provinceId=99");
    EXPECT_TRUE(script.texts().isEmpty());

    // 优速: one second after the page, the key, a suggestion and the search.
    region("广西壮族自治区", "南宁市", "兴宁区");
    int looks = 0;
    QObject::connect(Form8->Timer1, &QTimer::timeout, &watching, [&] { ++looks; });
    pressCourier(Form7->SpeedButton12); // 优速
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/service/queryCity.html").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return looks > 0; })) << "the page's step did not start its one-second wait";
    ASSERT_TRUE(waitUntil([&] { return web.requests("/found").size() > 2; }))
        << "one second after the page, the key, a suggestion and the search did not come";
    const QUrlQuery us = nextQuery("/found", 2);
    EXPECT_EQ(value(us, "keyword"), "兴宁");
    EXPECT_EQ(value(us, "picked"), "1");
    EXPECT_EQ(web.requests("/service/queryCity.html").value(0).query,
              "city=%25E5%258D%2597%25E5%25AE%2581%25E5%25B8%2582&province=%25E5%25B9%25BF%25E8%25A5%25BF");

    // 百世: the region in one box.
    region("浙江省", "杭州市", "西湖区");
    pressCourier(Form7->SpeedButton5); // 百世
    EXPECT_EQ(value(nextQuery("/found", 3), "address"), "浙江省-杭州市-西湖区");

    // 德邦 fills nothing on the page: the region waits on the clipboard for the user.
    pressCourier(Form7->SpeedButton16); // 德邦
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/express/QueryPolitAgentCity.action").isEmpty(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), "浙江省-杭州市-西湖区");
    EXPECT_EQ(Form8->Courier, "德邦");
}

// A search form that sends its key from the page (to /sent, and keeps it in window.sent), with
// `extra` after it.
QByteArray keptSearchPage(const char* extra)
{
    return QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                      "<form action=\"/found\" onsubmit=\"window.sent=this.keyword.value;"
                      "fetch('/sent?keyword='+encodeURIComponent(window.sent));return false;\">"
                      "<input name=\"keyword\"><button id=\"btnSearch\" type=\"submit\">查询</button></form>")
        + extra + "</body></html>";
}

// The page is filled when its load ends, not at a later look: the page keeps loading (a picture
// held) past the window's looks, and the step's script has run on the page before scripts the
// test sends the page after the load signal. Twice, so a look that falls at the load's end by
// chance cannot pass for it.
TEST_F(CourierSiteWindowTest, APageIsFilledAsSoonAsItHasLoaded)
{
    const auto asked = std::make_shared<std::atomic<int>>(0);
    // Each round's picture waits until the round lets it come; the test's end lets every one go.
    const auto picture = std::make_shared<vt::test::ReplyGate>();
    picture->close();
    struct Release {
        std::shared_ptr<vt::test::ReplyGate> gate;
        ~Release() { gate->open(); }
    } atEnd{picture};
    web.on("GET", "/fuwuwangdian.html", [](const HttpRequest&) {
        return HttpReply::bytes(keptSearchPage("<img src=\"/held.gif\">"), "text/html; charset=utf-8");
    });
    web.on("GET", "/held.gif", [asked, picture](const HttpRequest&) {
        ++*asked;
        picture->pass();
        HttpReply reply = HttpReply::bytes("GIF89a", "image/gif");
        reply.headers = {{"Cache-Control", "no-store"}};
        return reply;
    });
    region("浙江省", "杭州市", "桐庐县");
    QObject watching;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        pressCourier(Form7->SpeedButton8); // 韵达
        ASSERT_TRUE(waitUntil([&] { return *asked == round; }));
        QWebEnginePage* page = Form8->CppWebBrowser1->view()->page();
        // What the page had sent when the test's scripts, sent after the load signal, ran there.
        const auto sentAtLoad = std::make_shared<std::optional<QString>>();
        const QMetaObject::Connection c = QObject::connect(
            page, &QWebEnginePage::loadingChanged, &watching, [page, sentAtLoad](const QWebEngineLoadingInfo& i) {
                if (i.status() != QWebEngineLoadingInfo::LoadSucceededStatus || !i.url().path().endsWith("/fuwuwangdian.html"))
                    return;
                page->runJavaScript("0", [page, sentAtLoad](const QVariant&) {
                    page->runJavaScript("window.sent===undefined?null:window.sent", [sentAtLoad](const QVariant& v) {
                        if (!sentAtLoad->has_value())
                            *sentAtLoad = v.isNull() ? QString("(nothing)") : v.toString();
                    });
                });
            });
        EXPECT_EQ(web.requests("/sent").size(), round - 1);
        picture->let(1);
        const bool ended = waitUntil([&] { return sentAtLoad->has_value(); });
        QObject::disconnect(c);
        ASSERT_TRUE(ended) << "the page's load did not end";
        EXPECT_EQ(sentAtLoad->value().toStdString(), "桐庐县") << "the page was not filled when its load ended";
        ASSERT_TRUE(waitUntil([&] { return web.requests("/sent").size() == round; }));
    }
}

// A page whose load never ends (a frame it opens once loaded is held for ever) is filled all the
// same, by the window's half-second look.
TEST_F(CourierSiteWindowTest, APageWhoseLoadNeverEndsIsFilledByTheLook)
{
    web.on("GET", "/fuwuwangdian.html", [](const HttpRequest&) {
        return HttpReply::bytes(keptSearchPage("<script>window.addEventListener('load',function(){"
                                               "var f=document.createElement('iframe');f.src='/held';"
                                               "document.body.appendChild(f);});</script>"),
                                "text/html; charset=utf-8");
    });
    web.on("GET", "/held", [](const HttpRequest&) { return HttpReply::hang(); });
    QStringList ended;
    region("浙江省", "杭州市", "桐庐县");
    pressCourier(Form7->SpeedButton8); // 韵达
    QObject watching;
    QObject::connect(Form8->CppWebBrowser1->view()->page(), &QWebEnginePage::loadingChanged, &watching,
                     [&](const QWebEngineLoadingInfo& i) {
                         if (i.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                             ended << i.url().path();
                     });
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/held").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/sent").isEmpty(); }))
        << "the page whose load never ends was not filled (load signals: " << ended.join(',').toStdString() << ")";
    EXPECT_EQ(value(nextQuery("/sent", 0), "keyword"), "桐庐县");
}

TEST_F(CourierSiteWindowTest, NavigationBarPopUpsAndTracking)
{
    const auto opener = [](const char* opens) {
        return [opens](const HttpRequest&) {
            return HttpReply::bytes(QByteArray("<html><body><script>window.open('") + opens + "');</script></body></html>");
        };
    };
    web.on("GET", "/opener", opener("/pop"));
    web.on("GET", "/chain", opener("/hop"));
    web.on("GET", "/hop", opener("/pop2"));
    region("浙江省", "杭州市", "西湖区");
    pressCourier(Form7->SpeedButton8); // 韵达
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/fuwuwangdian.html").isEmpty(); }));
    vt::test::CourierSiteLoads pages(Form8);
    const QStringList& inSite = pages.inSite;
    const QStringList& inPopUp = pages.inPopUp;
    const auto loaded = [&](const QString& path) { return pages.loaded(path, 180000); };

    // A page's new window covers the main browser; 后退 then only closes it.
    Form8->CppWebBrowser1->navigate(web.baseUrl() + "/opener");
    ASSERT_TRUE(loaded("/pop")) << "the page's new window never loaded";
    ASSERT_TRUE(inPopUp.contains("/pop") && Form8->PopupShown())
        << "the page's new window did not open over the site's page";
    EXPECT_EQ(Form8->CppWebBrowser2->geometry(), Form8->CppWebBrowser1->geometry());
    press(Form8->SpeedButton1); // 后退
    EXPECT_FALSE(Form8->PopupShown());
    EXPECT_EQ(Form8->CppWebBrowser2->height(), 0);
    EXPECT_EQ(Form8->CppWebBrowser1->address(), web.baseUrl() + "/opener");

    // A window the pop-up opens closes it and shows in the site's browser.
    Form8->CppWebBrowser1->navigate(web.baseUrl() + "/chain");
    ASSERT_TRUE(loaded("/pop2")) << "the pop-up's own new window never loaded";
    ASSERT_TRUE(inSite.contains("/pop2") && !Form8->PopupShown())
        << "the pop-up's own new window did not show in the site's browser";
    EXPECT_TRUE(inPopUp.contains("/hop"));
    EXPECT_EQ(Form8->CppWebBrowser2->height(), 0);

    // 百度搜索 searches the courier name; the mode lasts until the window is shown again.
    press(Form8->SpeedButton2); // 百度搜索
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/s").isEmpty(); }));
    EXPECT_EQ(web.requests("/s").value(0).query, "wd=%E9%9F%B5%E8%BE%BE");
    EXPECT_TRUE(Form8->WebSearchMode);
    const int homes = web.requests("/").size();
    press(Form8->SpeedButton3); // 主页
    ASSERT_TRUE(waitUntil([&] { return web.requests("/").size() > homes; }));

    // 关闭 blanks the page and hides the window; showing it again clears the search mode.
    press(Form8->SpeedButton4); // 关闭
    EXPECT_FALSE(Form8->isVisible());
    ASSERT_TRUE(waitUntil([&] { return Form8->CppWebBrowser1->address() == "about:blank"; }));

    // The tracking command shows its page in the window and leaves the stage alone.
    Form8->Stage = 2;
    Form1->ShowCourierSite("安能", web.baseUrl() + "/track?q=1", web.baseUrl() + "/home");
    EXPECT_TRUE(Form8->isVisible());
    EXPECT_FALSE(Form8->WebSearchMode);
    EXPECT_EQ(Form8->Courier, "安能");
    EXPECT_EQ(Form8->HomeAddress, web.baseUrl() + "/home");
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/track").isEmpty(); }));
    EXPECT_EQ(Form8->Stage, 2);
}

TEST_F(CourierSiteWindowTest, BarDragsTheWindowAndTheCloseButtonLightsUnderThePointer)
{
    Form1->ShowCourierSite("中通", "about:blank", "about:blank");
    ASSERT_TRUE(Form8->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form8->windowHandle()));
    const QPoint start = Form8->pos();
    // Mouse input through the window at points of the screen: the window moves with the drag, so
    // each point is taken where the window is then.
    QWindow* window = Form8->windowHandle();
    const auto local = [](QPoint global) { return Form8->mapFromGlobal(global); };
    const auto at = [](QWidget* w, QPoint p) { return w->mapTo(Form8, p); };
    const QPoint grip = Form8->Panel1->mapToGlobal(QPoint(300, 10));
    QTest::mousePress(window, Qt::LeftButton, {}, local(grip));
    QTest::mouseMove(window, local(grip + QPoint(40, 20)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, local(grip + QPoint(40, 20)));
    EXPECT_EQ(Form8->pos(), start + QPoint(40, 20));
    QTest::mousePress(window, Qt::RightButton, {}, at(Form8->Panel1, {300, 10}));
    QTest::mouseMove(window, at(Form8->Panel1, {360, 30}));
    QTest::mouseRelease(window, Qt::RightButton, {}, at(Form8->Panel1, {360, 30}));
    EXPECT_EQ(Form8->pos(), start + QPoint(40, 20));

    QTest::mouseMove(window, at(Form8->SpeedButton4, {2, 2}));
    EXPECT_TRUE(Form8->CloseHover);
    QTest::mouseMove(window, at(Form8->Panel1, {100, 2}));
    EXPECT_FALSE(Form8->CloseHover);
}

TEST_F(CourierSiteWindowTest, Picture)
{
    if (qEnvironmentVariableIsEmpty("VT_WRITE_DOCS"))
        GTEST_SKIP() << "VT_WRITE_DOCS not set";
    region("浙江省", "杭州市", "西湖区");
    pressCourier(Form7->SpeedButton8); // 韵达
    ASSERT_TRUE(waitUntil([&] { return !web.requests("/found").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return Form8->CppWebBrowser1->PageText().contains("site-list"); }));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(Form8->grab().save(vt::test::sourceDir() + "/docs/courier-site.png"));
}

} // namespace
