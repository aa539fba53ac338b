// 下载 on the browser road: the seller pages come from a loopback server and are read in the
// embedded browsers of the browser download window.
#include "app/TForm1.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/TForm14.h"
#include "download/SellerPages.h"
#include "download/TForm19.h"
#include "download/TMyThreadb.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/download/BrowserPageLoads.h"
#include "tests/support/PressShown.h"
#include "tests/download/DownloadFixture.h"
#include "tests/download/SellerPageFixtures.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/PreparedBrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::PageLoads;
using vt::test::waitUntil;

namespace {

HttpReply page(const QString& html)
{
    return HttpReply::bytes(vt::text::toGbk(html));
}

class BrowserDownloadTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer web;
    vt::ui::Script script;
    vt::db::Connection db;
    QStringList ids = {"7001", "7002", "7003"};
    // While set, the second order's detail page is held unanswered until letSecondCome().
    std::mutex holdLock;
    std::condition_variable holdEnded;
    bool holdSecond = false;

    void letSecondCome()
    {
        {
            std::lock_guard l(holdLock);
            holdSecond = false;
        }
        holdEnded.notify_all();
    }

    const int readLimit = vt::download::sellerPageReadMs;

    void SetUp() override
    {
        // These pages answer: their reads must not run out of time on a loaded machine (the
        // bound itself has its own tests).
        vt::download::sellerPageReadMs = 600000;
        pf.createDatabases();
        ASSERT_TRUE(web.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("browser", "trade", web.baseUrl());
        ini.writeString("browser", "tradeplain", web.baseUrl());
        ini.writeString("browser", "login", web.baseUrl() + "/login");
        ini.writeString("browser", "seller", web.baseUrl() + "/seller");
        web.on("GET", "/trade/detail/trade_order_detail.htm", [this](const HttpRequest& r) {
            const QString id = QUrlQuery(QString::fromLatin1(r.query)).queryItemValue("biz_order_id");
            vt::test::DetailOrder o;
            o.lines = {{"8" + id, "10.00", "1", "未发货", QString(), "10.00", {"颜色：红"}}};
            o.paid = id == "7003" ? QStringLiteral("2024-02-10 08:00:00") : QStringLiteral("2024-03-01 10:05:00");
            HttpReply reply = page(vt::test::detailPage(o));
            if (id == "7002") {
                std::unique_lock l(holdLock);
                holdEnded.wait(l, [this] { return !holdSecond; });
            }
            return reply;
        });
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        ASSERT_NO_FATAL_FAILURE(vt::test::openMainWindow(pf));
        vt::test::prepareDownload();
        Form1->FilterChanged = 1; // 下载 runs 查询 first, which builds the list condition
        Form1->DownloadMode = -1; // 普通抓取
        Form14 = new TForm14;
    }

    void TearDown() override
    {
        vt::download::sellerPageReadMs = readLimit;
        letSecondCome();
        Form1->StopDownloadWorkers();
        delete Form19;
        delete Form14;
        Form14 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }

    QString listPage() const
    {
        QList<vt::test::ListOrder> orders;
        for (const QString& id : ids)
            orders.append({id, 1, {"SKU-" + id}});
        return vt::test::soldListPage(orders, QString::number(ids.size()));
    }

    int orders() { return db.scalar("select count(*) from shou").toInt(); }

    // The list read: its counter as the list page finished loading.
    static QString listCounter() { return Form19->Label1->isVisible() ? Form19->Label1->text() : QString(); }

    bool finished()
    {
        return Form19 && !Form19->isVisible() && Form1->MergeWorker && Form1->MergeWorker->isFinished();
    }
};

TEST_F(BrowserDownloadTest, LoggedInSellerGetsAllOrdersThenTheMergeWorker)
{
    web.queue("/trade/itemlist/list_sold_items.htm", page(listPage()));
    vt::test::pressShown(Form1->SpeedButton10);
    ASSERT_TRUE(Form19 && Form19->isVisible());
    PageLoads list(Form19->CppWebBrowser1, listCounter);
    PageLoads caption(Form19->CppWebBrowser1, [] { return Form19->Label3->text(); });
    PageLoads details(Form19->CppWebBrowser2, [&] { return QString::number(orders()); });
    ASSERT_TRUE(list.waitFor(1));
    ASSERT_EQ(list.reading(1), "1 / 3") << "the list page loaded, but its orders were not counted";
    EXPECT_EQ(caption.reading(1), browserDownloadingText().toStdString());
    ASSERT_NO_FATAL_FAILURE(vt::test::expectEachPageStoresItsOrder(details, 3));
    ASSERT_TRUE(waitUntil([&] { return finished(); }));
    EXPECT_EQ(script.texts(), QStringList());
    EXPECT_EQ(orders(), 3);
    const HttpRequest listRequest = web.requests("/trade/itemlist/list_sold_items.htm").value(0);
    EXPECT_EQ(listRequest.query, "action=itemlist/SoldQueryAction&event_submit_do_query=1&auctionStatus=PAID&tabCode=waitSend");
    EXPECT_EQ(Form19->Label1->text(), "3 / 3");
    EXPECT_EQ(db.scalar("select 商家编码 from shou where tid='7002'").toString(), "SKU-7002");
    EXPECT_EQ(Form1->NewOrdersPending, 1);
    // The list start moves to the day before the last order's pay time.
    EXPECT_EQ(Form1->DateTimePicker1->date(), QDate(2024, 2, 9));
}

TEST_F(BrowserDownloadTest, LoginPageShownThenTheSellerCentreBecomesTheList)
{
    // Not logged in: the platform's login page (named by its assets' host, which is never
    // fetched here); after the login it sends the browser to the seller centre, which the
    // window replaces by the list for the chosen status.
    web.queue("/trade/itemlist/list_sold_items.htm",
              page("<html><body><div data-assets=\"//g.alicdn.com\">登录</div></body></html>"));
    web.queue("/trade/itemlist/list_sold_items.htm", page(listPage()));
    Form1->ComboBox5->setCurrentIndex(2);
    vt::test::pressShown(Form1->SpeedButton10);
    ASSERT_TRUE(Form19 && Form19->isVisible());
    PageLoads list(Form19->CppWebBrowser1, [] { return Form19->Panel1->isHidden() ? QString("page shown") : listCounter(); });
    PageLoads details(Form19->CppWebBrowser2, [&] { return QString::number(orders()); });
    ASSERT_TRUE(list.waitFor(1));
    EXPECT_EQ(list.reading(1), "page shown") << "the login page was not shown";
    // The seller logs in: the page's own script sends the browser on.
    // The refused seller centre ends as a load of its own, and then the list loads.
    Form19->CppWebBrowser1->runScript("location.href='" + web.baseUrl() + "/seller/home.htm';", false, {});
    ASSERT_TRUE(list.waitFor(3));
    ASSERT_EQ(list.reading(3), "1 / 3")
        << "after the login the browser went to " << list.address(3) << ", and no list was read there";
    ASSERT_NO_FATAL_FAILURE(vt::test::expectEachPageStoresItsOrder(details, 3));
    ASSERT_TRUE(waitUntil([&] { return finished(); }));
    EXPECT_TRUE(web.requests("/seller/home.htm").isEmpty());
    const QList<HttpRequest> lists = web.requests("/trade/itemlist/list_sold_items.htm");
    ASSERT_EQ(lists.size(), 2);
    EXPECT_TRUE(lists[1].query.endsWith("auctionStatus=SUCCESS&tabCode=success"));
    EXPECT_EQ(orders(), 3);
}

// After the login the platform may show a page of its own before the list (a check of the
// seller); the window says it is counting the orders and waits for the list.
TEST_F(BrowserDownloadTest, APlatformPageAfterTheLoginSaysTheOrdersAreCounted)
{
    web.queue("/trade/itemlist/list_sold_items.htm",
              page("<html><body><div data-assets=\"//g.alicdn.com\">登录</div></body></html>"));
    web.on("GET", "/check.htm", [](const HttpRequest&) {
        return page("<html><body><div id=\"tb-beacon-aplus\">安全验证</div></body></html>");
    });
    vt::test::pressShown(Form1->SpeedButton10);
    ASSERT_TRUE(Form19 && Form19->isVisible());
    PageLoads list(Form19->CppWebBrowser1, [] { return Form19->Panel1->isHidden() ? QString("page shown") : Form19->Label3->text(); });
    ASSERT_TRUE(list.waitFor(1));
    // Once the login page was read, its own script moves on to the platform's page.
    Form19->CppWebBrowser1->runScript("location.href='" + web.baseUrl() + "/check.htm';", false, {});
    ASSERT_TRUE(list.waitFor(2));
    EXPECT_EQ(list.reading(1), "page shown");
    EXPECT_EQ(list.reading(2), "正在统计订单数量...\n（如因网页变动无法获取请设置使用接口获取）") << list.address(2);
    EXPECT_EQ(orders(), 0);
    EXPECT_EQ(script.texts(), QStringList());
}

TEST_F(BrowserDownloadTest, StopKeepsStoredRowsAndRestartReadsTheListAgain)
{
    holdSecond = true; // the second detail page comes only after 停止下载
    web.queue("/trade/itemlist/list_sold_items.htm", page(listPage()));
    vt::test::pressShown(Form1->SpeedButton10);
    ASSERT_TRUE(Form19 && Form19->isVisible());
    PageLoads list(Form19->CppWebBrowser1, listCounter);
    PageLoads details(Form19->CppWebBrowser2, [&] { return QString::number(orders()); });
    ASSERT_TRUE(list.waitFor(1));
    ASSERT_EQ(list.reading(1), "1 / 3") << "the list page loaded, but its orders were not counted";
    ASSERT_NO_FATAL_FAILURE(vt::test::expectEachPageStoresItsOrder(details, 1));
    ASSERT_TRUE(Form19->SpeedButton1->isVisible());
    vt::test::press(Form19->SpeedButton1); // 停止下载
    ASSERT_EQ(Form19->Label3->text().toStdString(), "已停止读取订单") << "停止下载 pressed, but the download did not stop";
    EXPECT_TRUE(Form19->SpeedButton2->isVisible());
    EXPECT_FALSE(Form19->SpeedButton1->isVisible());
    letSecondCome();
    const QString shots = qEnvironmentVariable("VT_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        Form19->grab().save(shots + "/browser-download.png");
    }
    // The detail page that arrives after the stop is ignored; no worker starts.
    ASSERT_TRUE(details.waitFor(2));
    EXPECT_NE(details.address(2).find("7002"), std::string::npos) << details.address(2);
    EXPECT_EQ(details.reading(2), "1");
    EXPECT_EQ(orders(), 1);
    EXPECT_FALSE(Form1->MergeWorker);

    db.exec("update shou set 买家留言='kept' where tid='7001'");
    PageLoads again(Form19->CppWebBrowser2, [&] { return QString::number(orders()); });
    // What the caption says while the list page is read again, before the list is worked through.
    QStringList captions;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (captions.isEmpty() || captions.last() != Form19->Label3->text())
            captions << Form19->Label3->text();
    });
    watch.start(0);
    vt::test::press(Form19->SpeedButton2); // 开始下载
    ASSERT_NO_FATAL_FAILURE(vt::test::expectEachPageStoresItsOrder(again, 3));
    watch.stop();
    EXPECT_TRUE(captions.contains(QStringLiteral("正在读取订单..."))) << captions.join('|').toStdString();
    ASSERT_TRUE(waitUntil([&] { return finished(); }));
    EXPECT_EQ(orders(), 3);
    EXPECT_EQ(db.scalar("select count(*) from shou where tid='7001'").toInt(), 1); // updated in place
    EXPECT_EQ(web.requests("/trade/itemlist/list_sold_items.htm").size(), 1);
}

// While the orders are read, the order list stays on the orders it shows: a command on the order
// the seller picks in the list acts on that order. Each read order is stored by its own key,
// whatever the list shows meanwhile.
TEST_F(BrowserDownloadTest, TheListKeepsItsOrdersWhileADownloadRuns)
{
    // 7002 was stored before, outside the list's time window; the list shows 6001 without a
    // number and 6002 with one on a plain template.
    const struct {
        const char* tid;
        const char* paid;
        const char* number;
    } stored[] = {{"7002", "2024-02-01 09:00:00", ""}, {"6001", "2024-03-02 09:00:00", ""}, {"6002", "2024-03-05 09:00:00", "YT1"}};
    for (const auto& o : stored)
        db.exec("insert into shou (tid,订单号,oid,orderno,ordercount,gid,outb,statu,pay_time,paytime,快递,快递单号) "
                "values (:t,:t,:o,1,1,0,0,'等待发货',:p,:p,'圆通快递',:n)",
                {{":t", o.tid}, {":o", QStringLiteral("8") + o.tid}, {":p", o.paid}, {":n", o.number}});
    Form1->BuildWaybillParts(); // the order menu's waybill commands, wired as the program's start wires them
    holdSecond = true;
    web.queue("/trade/itemlist/list_sold_items.htm", page(listPage()));
    vt::test::pressShown(Form1->SpeedButton10);
    ASSERT_TRUE(Form19 && Form19->isVisible());
    PageLoads list(Form19->CppWebBrowser1, listCounter);
    PageLoads details(Form19->CppWebBrowser2, [&] { return db.scalar("select count(*) from shou where tid='7001'").toString(); });
    ASSERT_TRUE(list.waitFor(1));
    ASSERT_EQ(list.reading(1), "1 / 3") << "the list page loaded, but its orders were not counted";
    ASSERT_TRUE(details.waitFor(1));
    ASSERT_EQ(details.reading(1), "1") << "the first detail page loaded, but its order was not stored";

    // The second page is held: the seller picks 6002 and asks to cancel its number.
    int row = -1;
    for (int r = 0; r < Form1->GridRowCount(); ++r)
        if (Form1->GridValue(r + 1, "tid").toString() == "6002")
            row = r;
    ASSERT_GE(row, 0) << "6002 is not listed";
    vt::test::pressRow(Form1->DBGridEh1, row, 2);
    ASSERT_EQ(Form1->GridRecNo(), row + 1);
    script.clear();
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, "N10")); // 取消电子面单号
    EXPECT_EQ(script.texts().join('|').toStdString(), "普通面单无需取消！") << "the command read another order than 6002";
    EXPECT_EQ(Form1->orders().valueOf(Form1->orders().currentId(), "tid").toString().toStdString(), "6002");

    // The list is read again (查询) before the held page comes.
    vt::test::press(Form1->SpeedButton22);
    ASSERT_TRUE(waitUntil([] { return !Form1->OrderListLoading(); }));
    letSecondCome();
    ASSERT_TRUE(waitUntil([&] { return finished(); }));
    EXPECT_EQ(db.scalar("select count(*) from shou where tid='7002'").toInt(), 1) << "7002 was stored twice";
    EXPECT_EQ(db.scalar("select pay_time from shou where tid='7002'").toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 5)));
    EXPECT_EQ(db.scalar("select 快递单号 from shou where tid='6002'").toString(), "YT1");
}

TEST_F(BrowserDownloadTest, ListPagesThatCannotBeRead)
{
    struct Case {
        QString html;
        QString label;
        bool link;
        QStringList messages;
    };
    const Case cases[] = {
        {"<html><body>别的页面</body></html>",
         "因网页格式变动或内置浏览器未能打开网页获取失败，请在基础设置中获取授权使用接口下载订单！", true, {}},
        {"<html><body>已卖出 您当前使用的浏览器是旧版</body></html>",
         "网页认为内置浏览器版本过低，无法下载订单，请在基础设置中获取授权使用接口下载订单！", true, {}},
        {vt::test::soldListPage({}, "0"), "未找到订单！", false, {}},
        {"<html><body>已卖出</body></html>", "未找到订单！", false,
         {"因网页格式变动无法获取订单信息，请在基础设置中获取授权使用接口下载订单！"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        vt::ui::Script s;
        web.queue("/trade/itemlist/list_sold_items.htm", page(c.html));
        vt::test::pressShown(Form1->SpeedButton10);
        ASSERT_TRUE(Form19 && Form19->isVisible());
        // Until the list page is in, the caption says what the window is about to do.
        EXPECT_EQ(Form19->Label3->text().toStdString(), "准备下载订单...");
        PageLoads list(Form19->CppWebBrowser1, [] { return Form19->Label3->text(); });
        ASSERT_TRUE(list.waitFor(1));
        ASSERT_EQ(list.reading(1), c.label.toStdString()) << "the list page loaded, but the window did not say what it found";
        EXPECT_EQ(Form19->Label4->isVisibleTo(Form19), c.link);
        // It names the engine the pages open in and offers nothing to install or click.
        EXPECT_TRUE(Form19->Label4->text().contains(QStringLiteral("内置浏览器（Chromium %1）").arg(vt::browser::engineMajorVersion())))
            << Form19->Label4->text().toStdString();
        EXPECT_FALSE(Form19->Label4->text().contains("IE"));
        EXPECT_NE(Form19->Label4->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(Form19->Label3->text().contains("IE"));
        QStringList shown;
        for (const vt::ui::Shown& m : s.shown())
            shown << m.text;
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(orders(), 0);
        vt::test::press(Form19->SpeedButton4); // 关闭
        ASSERT_FALSE(Form19->isVisible());
    }
}

TEST_F(BrowserDownloadTest, CashOnDeliveryOpensNoWindow)
{
    Form1->ComboBox5->setCurrentIndex(3);
    vt::test::pressShown(Form1->SpeedButton10);
    EXPECT_TRUE(!Form19 || !Form19->isVisible());
    EXPECT_EQ(web.requestCount(), 0);
}

} // namespace
