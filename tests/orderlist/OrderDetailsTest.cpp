// The order-details view: which rows a fill reads, the money summary, refunded lines, the flag,
// item pictures (fetched once; a failed one stays blank) and the buyer's online state.
#include "OrderListFixture.h"
#include "app/TForm1.h"
#include "orderlist/DetailsFetches.h"
#include "orderlist/OrderDetails.h"
#include "orderlist/PictureCache.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/net/HttpClient.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderGrid.h"
#include "tests/support/StallProbe.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QModelIndex>
#include <QTimer>
#include <functional>
#include <QImage>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>
#include "tests/support/WaitUntil.h"

using vt::test::waitUntil;

using namespace vt::orderlist;

namespace {


// A double click on a cell of the main window's order grid, given through the window where the
// seller sees the cell (the grid scrolled to it first).
void doubleClickCell(const QModelIndex& index)
{
    QTableView* grid = Form1->DBGridEh1;
    grid->scrollTo(index);
    const QRect r = grid->visualRect(index);
    ASSERT_TRUE(r.isValid());
    const QPoint at = grid->viewport()->mapTo(Form1, r.center());
    QWidget* hit = Form1->childAt(at);
    ASSERT_TRUE(hit && grid->isAncestorOf(hit)) << "the cell is covered by " << (hit ? hit->metaObject()->className() : "nothing");
    QTest::mouseDClick(Form1->windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

// The main window shown as the seller sees it.
void showMainWindow()
{
    Form1->resize(1024, 768);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
}

struct Line {
    const char* tid;
    const char* orderNo; // 订单号
    int gid;
    const char* refund;
    double price;
    int qty;
    const char* pic; // path on the fake server, "" for none
    const char* item;
};

// Merged order M (head, a refunded further row, a further row), then order S of three lines.
const Line kLines[] = {
    {"M", "M", 0, "", 10.5, 2, "/img/a.jpg", "M1"},
    {"M", "M-2", 3, "退款成功", 5, 1, "/img/missing.jpg", "M2"},
    {"M", "M-3", 3, "", 3, 3, "", "M3"},
    {"S", "S", 0, "", 7, 1, "/img/a.jpg", "S1"},
    {"S", "S", 0, "退款中", 2, 4, "/img/notpicture.jpg", "S2"},
    {"S", "S", 0, "", 1, 1, "", "S3"},
};

class OrderDetailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.createDatabases();
        ASSERT_TRUE(server.start());
        server.on("GET", "/img/a.jpg_sum.jpg", [](const vt::test::HttpRequest&) {
            return vt::test::HttpReply::bytes(vt::test::pngBytes(4, Qt::blue), "image/png");
        });
        server.on("GET", "/img/notpicture.jpg_sum.jpg", [](const vt::test::HttpRequest&) {
            return vt::test::HttpReply::bytes("<html>not found</html>");
        });
        ASSERT_TRUE(db.open(folder.file("order.dba")));
        int flag = 0;
        for (const Line& l : kLines) {
            const QString pic = *l.pic ? server.baseUrl() + QString::fromUtf8(l.pic) : QString();
            db.exec(QStringLiteral(
                        "insert into shou (tid,订单号,gid,退款,单价,数量,pic,付款总额,运费,其它,旗帜,town,详细地址,"
                        "昵称,品名,规格,creatime,paytime) values (:tid,:no,:gid,:rf,:pr,:q,:pic,30,6,1,:flag,'城东街道',"
                        ":addr,:nick,:item,'红色','2024-03-05 10:00:00','2024-03-05 10:01:00')"),
                    {{":tid", QString::fromUtf8(l.tid)}, {":no", QString::fromUtf8(l.orderNo)}, {":gid", l.gid},
                     {":rf", QString::fromUtf8(l.refund)}, {":pr", l.price}, {":q", l.qty}, {":pic", pic},
                     {":flag", flag++}, {":addr", QStringLiteral("城东街道人民路1号")},
                     {":nick", QString::fromUtf8(l.tid) + "_buyer"}, {":item", QString::fromUtf8(l.item)}});
        }
        query.setConnection(&db);
        query.setSql("select * from shou order by id");
        query.open();
    }

    OrderDetails fill(int recNo)
    {
        const int f = query.fieldIndex("gid");
        const int t = query.fieldIndex("tid");
        return readOrderDetails(query, recNo, query.valueAt(recNo, f).toLongLong(), query.valueAt(recNo, t).toString(),
                                folder.file("pic") + "/", [](const QString& url, bool* ok) {
                                    try {
                                        return vt::net::HttpClient().get(url);
                                    } catch (const vt::net::HttpError&) {
                                        *ok = false;
                                        return QByteArray();
                                    }
                                });
    }

    vt::test::TempProgramFolder folder;
    vt::test::FakeHttpServer server;
    vt::db::Connection db;
    vt::db::Dataset query;
};

TEST_F(OrderDetailsTest, RowsAndSummaryOfTheOrderUnderTheCursor)
{
    struct Case {
        int recNo;
        const char* header;      // Edit1
        QStringList items;       // the lines listed
        QList<bool> refunded;
        const char* refund;      // Edit12 at the end
        const char* summary[5];
        int flag;
        int after;               // the query's row afterwards (0: past the end)
    };
    const Case cases[] = {
        // A further row of the merged order: its head and every line of the order.
        {2, "M", {"M1", "M2", "M3"}, {false, true, false}, "退款成功",
         {"应付：30.00", "优惠：7.00", "运费：6.00", "其它：1.00", "实收：30.00"}, 0, 4},
        // A line of an order that is not the last row: the fill starts at that line.
        {5, "S", {"S2", "S3"}, {true, false}, "退款中",
         {"应付：1.00", "优惠：-22.00", "运费：6.00", "其它：1.00", "实收：30.00"}, 4, 0},
        // The last row of the list: the order's first line.
        {6, "S", {"S1", "S2", "S3"}, {false, true, false}, "退款中",
         {"应付：8.00", "优惠：-15.00", "运费：6.00", "其它：1.00", "实收：30.00"}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recNo);
        const OrderDetails d = fill(c.recNo);
        EXPECT_EQ(d.Edit1, c.header);
        QStringList items;
        QList<bool> refunded;
        for (const OrderDetailsLine& l : d.lines) {
            items << l.item;
            refunded << l.refunded;
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(refunded, c.refunded);
        EXPECT_EQ(d.Edit12, c.refund);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d.summary[i], c.summary[i]);
        EXPECT_EQ(d.flag, c.flag);
        EXPECT_EQ(d.Edit9, "人民路1号");
        if (c.after)
            EXPECT_EQ(query.recNo(), c.after);
        else
            EXPECT_TRUE(query.eof());
    }
    const OrderDetails m = fill(1);
    EXPECT_EQ(m.lines[0].price, "10.50");
    EXPECT_EQ(m.lines[0].quantity, "2");
    EXPECT_EQ(m.lines[0].amount, "21.00");
}

TEST_F(OrderDetailsTest, PicturesFetchedOnceAndFailuresStayBlank)
{
    OrderDetails d = fill(1);
    ASSERT_EQ(d.lines.size(), 3);
    EXPECT_EQ(d.lines[0].pictureFile, folder.file("pic") + "/a.jpg");
    EXPECT_FALSE(QImage(d.lines[0].pictureFile).isNull());
    EXPECT_TRUE(d.lines[1].pictureFile.isEmpty()); // 404: the fill goes on
    EXPECT_TRUE(d.lines[2].pictureFile.isEmpty()); // no address: nothing fetched
    EXPECT_EQ(d.summary[4], "实收：30.00");        // the summary row is still made

    server.clearRequests();
    d = fill(4);
    EXPECT_EQ(d.lines[0].pictureFile, folder.file("pic") + "/a.jpg");
    EXPECT_TRUE(d.lines[1].pictureFile.isEmpty()); // fetched, but no picture
    EXPECT_EQ(server.requests("/img/a.jpg_sum.jpg").size(), 0);
    EXPECT_EQ(server.requests("/img/notpicture.jpg_sum.jpg").size(), 1);
}

TEST(OrderDetailsOnline, RequestAndReply)
{
    EXPECT_EQ(onlineRequestBody(QStringLiteral("张三&x")),
              QByteArray("beginnum=0&site=cntaobao&uids=") + QByteArray("\xd5\xc5\xc8\xfd&x"));
    const std::pair<const char*, bool> replies[] = {{"10", true}, {"1", true}, {"0", false}, {"", false}};
    for (const auto& r : replies)
        EXPECT_EQ(onlineReply(r.first), r.second) << r.first;
}

// The details window as the order list sees it.
class FakeDetailsWindow : public OrderDetailsView {
public:
    void fill(const OrderDetails& d) override { filled << d.Edit1; buyer = d.Edit4; }
    void setOnline(bool on) override { online = on ? 1 : 0; }
    bool checksOnline() const override { return checks; }
    QString buyerId() const override { return buyer; }
    bool isShown() const override { return shown; }
    void showDetails() override { shown = true; }
    QStringList filled;
    QString buyer;
    int online = -1;
    bool checks = true;
    bool shown = false;
};

TEST_F(OrderDetailsTest, OrderPageButtonsAndDoubleClick)
{
    vt::ui::resetTerminated();
    vt::ui::Script dialogs;
    vt::text::IniFile ini(folder.file("vsxut.dba"));
    ini.writeString("messenger", "host", server.baseUrl());
    server.on("POST", "/muliuserstatus.aw", [](const vt::test::HttpRequest&) {
        return vt::test::HttpReply::bytes("10");
    });
    Form1 = new TForm1;
    Form1->ProgramFolder = folder.path();
    FakeDetailsWindow window;
    Form1->OrderDetailsWindow = &window;

    ASSERT_NO_FATAL_FAILURE(showMainWindow());
    vt::test::press(Form1->SpeedButton17);
    vt::test::press(Form1->SpeedButton65);
    EXPECT_EQ(dialogs.texts(), (QStringList{"没有订单数据，无法继续！", "您没有发送短信的权限！"}));
    EXPECT_FALSE(window.shown);

    Form1->orders().rows().setConnection(&db);
    Form1->orders().rows().setSql("select * from shou order by id");
    Form1->orders().rows().open();
    Form1->FillGridTable();
    const int nick = vt::test::gridColumn(*Form1, "昵称");
    const int tick = vt::test::gridColumn(*Form1, "gid");
    ASSERT_NO_FATAL_FAILURE(doubleClickCell(Form1->DBGridEh1->model()->index(1, nick)));
    EXPECT_EQ(window.filled.value(0), "M");
    EXPECT_TRUE(window.shown);
    // The state comes from a worker; the window is told when it arrives.
    EXPECT_TRUE(waitUntil([&] { return window.online == 1; }));
    EXPECT_EQ(server.requests("/muliuserstatus.aw").value(0).body, "beginnum=0&site=cntaobao&uids=M_buyer");
    // Known now: another click asks nobody.
    window.online = -1;
    Form1->fm7onlne();
    EXPECT_EQ(window.online, 1);
    EXPECT_EQ(server.requests("/muliuserstatus.aw").size(), 1);

    // The tick column marks a further row 2 in the grid only.
    waitUntil([&] { return vt::test::gridPictures(*Form1)->pending() == 0; });
    const qsizetype fills = window.filled.size();
    ASSERT_NO_FATAL_FAILURE(doubleClickCell(Form1->DBGridEh1->model()->index(1, tick)));
    EXPECT_EQ(Form1->GridValue(2, "gid").toInt(), 2);
    EXPECT_EQ(db.scalar("select gid from shou where 订单号='M-2'").toInt(), 3);
    EXPECT_EQ(window.filled.size(), fills);

    // A status service that fails leaves the glyph as it was, and is not asked again for that buyer.
    window.online = -1;
    window.buyer = "S_buyer";
    server.stop();
    Form1->fm7onlne();
    const int asked = Form1->DetailsFetch->onlineRequests();
    // The glyph stays as it was while the refused request comes back.
    EXPECT_FALSE(waitUntil([&] { return window.online != -1; }, 300));
    Form1->fm7onlne();
    EXPECT_EQ(Form1->DetailsFetch->onlineRequests(), asked);
    EXPECT_EQ(window.online, -1);

    Form1->OrderDetailsWindow = nullptr;
    delete Form1;
    Form1 = nullptr;
}

TEST_F(OrderDetailsTest, PeersThatHangNeverHoldTheWindow)
{
    vt::ui::resetTerminated();
    vt::ui::Script dialogs;
    vt::test::FakeHttpServer hung;
    ASSERT_TRUE(hung.start());
    hung.setNeverAnswer(true);
    vt::text::IniFile(folder.file("vsxut.dba")).writeString("messenger", "host", hung.baseUrl());
    db.exec("update shou set pic=:p where pic<>''", {{":p", hung.baseUrl() + "/img/slow.jpg"}});
    Form1 = new TForm1;
    Form1->ProgramFolder = folder.path();
    FakeDetailsWindow window;
    Form1->OrderDetailsWindow = &window;
    Form1->orders().rows().setConnection(&db);
    Form1->orders().rows().setSql("select * from shou order by id");
    Form1->orders().rows().open();
    Form1->FillGridTable();
    const QModelIndex buyer = Form1->DBGridEh1->model()->index(1, vt::test::gridColumn(*Form1, "昵称"));
    ASSERT_NO_FATAL_FAILURE(showMainWindow());

    // The event loop keeps turning while the service never answers.
    vt::test::StallProbe probe;
    EXPECT_LT(vt::test::StallProbe::heldMs([&] { doubleClickCell(buyer); }), vt::test::StallProbe::kLimitMs);
    EXPECT_EQ(window.filled.value(0), "M"); // the text is there at once, the pictures follow
    EXPECT_TRUE(window.shown);
    EXPECT_TRUE(waitUntil([&] { return !hung.requests("/muliuserstatus.aw").isEmpty(); }));
    EXPECT_FALSE(waitUntil([&] { return window.online != -1; }, 500));
    EXPECT_LT(probe.worst(), vt::test::StallProbe::kLimitMs);
    EXPECT_EQ(window.online, -1);

    // Another click while the service is asked sends no second request.
    ASSERT_NO_FATAL_FAILURE(doubleClickCell(buyer));
    EXPECT_FALSE(waitUntil([&] { return hung.requests("/muliuserstatus.aw").size() > 1; }, 200));
    EXPECT_EQ(hung.requests("/muliuserstatus.aw").size(), 1);

    hung.stop(); // lets the held requests end
    Form1->OrderDetailsWindow = nullptr;
    delete Form1;
    Form1 = nullptr;
}

} // namespace
