// 下载 in the browser download window when a seller page does not answer its read in time (a
// busy machine): the download stops and says the page was too slow, never that the page format
// changed; 开始下载 reads again and stores every order.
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
#include <memory>

using vt::test::HttpReply;
using vt::test::waitUntil;

namespace {

// The shop's seller pages come from a fake platform; the seller is logged in there. The first
// order's detail page comes a moment late, so a test can make its read run out of time.
class SlowSellerPage : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        ASSERT_TRUE(web.start());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        writeSellerHosts(ini, web.baseUrl());
        web.on("GET", "/trade/detail/trade_order_detail.htm", [gate = gate](const vt::test::HttpRequest& r) {
            const QString id = QUrlQuery(QString::fromLatin1(r.query)).queryItemValue("biz_order_id");
            vt::test::DetailOrder o;
            o.lines = {{"8" + id, "10.00", "1", "未发货", QString(), "10.00", {"颜色：红"}}};
            o.paid = QStringLiteral("2024-03-01 10:05:00");
            HttpReply reply = HttpReply::bytes(vt::text::toGbk(vt::test::detailPage(o)));
            if (id == "7001")
                gate->pass();
            return reply;
        });
        QList<vt::test::ListOrder> orders;
        for (const char* id : {"7001", "7002", "7003"})
            orders.append({id, 1, {QStringLiteral("SKU-") + id}});
        web.setFallback(HttpReply::bytes(vt::text::toGbk(vt::test::soldListPage(orders, "3"))));
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        db.exec("delete from shou");
        script.clear(); // the login window of the start
    }

    void TearDown() override
    {
        gate->open();
        vt::download::sellerPageReadMs = limit;
        StartedProgram::TearDown();
    }

    int orders() { return db.scalar("select count(distinct tid) from shou").toInt(); }

    vt::test::FakeHttpServer web;
    vt::db::Connection db;
    // The first detail page is held here until the test lets it through.
    const std::shared_ptr<vt::test::ReplyGate> gate = [] {
        auto g = std::make_shared<vt::test::ReplyGate>();
        g->close();
        return g;
    }();
    const int limit = vt::download::sellerPageReadMs;
};

TEST_F(SlowSellerPage, ADetailPageReadThatRunsOutOfTimeStopsTheDownloadAndSaysSo)
{
    press(Form1->SpeedButton10); // 下载
    ASSERT_TRUE(Form19 && Form19->isVisible()) << script.texts().join('|').toStdString();
    vt::test::PageLoads list(Form19->CppWebBrowser1, [] { return Form19->Label1->text(); });
    vt::test::PageLoads details(Form19->CppWebBrowser2, [] {
        return Form19->SpeedButton2->isVisible() ? Form19->Label3->text() : QString("still reading");
    });
    // The list is read; the first detail page is on its way when the machine turns slow.
    ASSERT_TRUE(list.waitFor(1));
    ASSERT_EQ(list.reading(1), "1 / 3") << "the list page loaded, but its orders were not counted";
    vt::download::sellerPageReadMs = 0;
    gate->open();
    // The run stops as the page finishes loading, and says why.
    ASSERT_TRUE(details.waitFor(1));
    ASSERT_EQ(details.reading(1), vt::download::pageReadTimeoutText().toStdString())
        << "the detail page loaded, its read ran out of time, but the download did not stop";
    EXPECT_EQ(Form19->Label3->text(), vt::download::pageReadTimeoutText());
    EXPECT_TRUE(Form19->Label3->isVisible());
    EXPECT_EQ(script.texts(), QStringList());
    EXPECT_EQ(orders(), 0);

    // The machine has room again: 开始下载 reads the list again and stores every order.
    vt::download::sellerPageReadMs = limit;
    vt::test::PageLoads again(Form19->CppWebBrowser2, [&] { return QString::number(orders()); });
    press(Form19->SpeedButton2); // 开始下载
    ASSERT_NO_FATAL_FAILURE(vt::test::expectEachPageStoresItsOrder(again, 3));
    ASSERT_TRUE(waitUntil([&] { return !Form19->isVisible() && orders() == 3; }))
        << Form19->Label3->text().toStdString() << " | " << script.texts().join('|').toStdString();
    EXPECT_EQ(script.texts(), QStringList());
}

} // namespace
