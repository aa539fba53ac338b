// The e-waybill batch over twelve ticked orders against fake relay, gateway and e-order servers,
// a batch cut off after five numbers and run again, and the stop between orders.
#include "EWaybillFixture.h"
#include "tests/support/ListSettle.h"
#include "tests/support/WaitUntil.h"

#include "orderlist/TForm14.h"
#include "platform/text/Gbk.h"
#include "printing/TForm2.h"
#include "waybill/TForm12.h"
#include "tests/support/BuildPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QComboBox>
#include <QRegularExpression>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::printData;

namespace {

// Twelve ticked orders N01 to N12 on top of the base fixture's data, and one answer function
// behind all three service routes. The fake servers count what they are asked and what they hand
// out, so a test can compare the requests made with the numbers that reached the database.
class Batch : public vt::test::EWaybillFixture {
protected:
    // Raised only when a number is really handed out, so no two orders in a run are given the same
    // one.
    int issued = 0;
    QMap<QString, int> asked; // requests per order
    bool flaky = true;        // the first request of N03 raises once

    void prepareDatabase(vt::db::Connection& c) override
    {
        // Unticks the rows the base fixture brings, leaving the twelve below as the whole batch.
        c.exec("update shou set gid=0");
        for (int i = 1; i <= 12; ++i) {
            // Padded to two digits, 3 becoming N03, because orderOf looks for an N with exactly
            // two digits behind it.
            const QString tid = QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0'));
            // N05 and N09 have an address the services cannot serve.
            const QString detail = i == 5 || i == 9 ? QStringLiteral("无法派送") : QStringLiteral("文三路%1号").arg(i);
            // Pay times run from 11:01 to 11:12, one minute apart, so no two orders share one.
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,refound,pay_time,paytime,creatime,电话,"
                   "姓名,name,省,城市,区,详细地址,地址,内件信息,品名,总数量,快递单号,pic) values (:t,:t,1,1,1,'等待发货',0,"
                   ":pt,:pt,:pt,'13800000000','钱一','钱一',"
                   "'浙江省','杭州市','西湖区',:d,:d,'衬衫','衬衫',1,'','')",
                   {{":t", tid}, {":d", detail}, {":pt", QStringLiteral("2024-03-05 11:%1:00").arg(i, 2, 10, QLatin1Char('0'))}});
        }
    }

    // Which order a request serves: the tid follows the order key of each route.
    static QString textOf(const HttpRequest& r, bool eorder)
    {
        // The e-order route sends a percent-encoded UTF-8 form, the other two send GBK; the wrong
        // decoding would garble the address that answer looks for.
        return eorder ? QString::fromUtf8(QByteArray::fromPercentEncoding(r.body)) : vt::text::fromGbk(r.body);
    }
    static QString orderOf(const QString& text)
    {
        // Searches from the first N after "rade", so an N with digits earlier in the request is
        // not taken for the order. Without such a place the search starts at the beginning, and a
        // request with no match gives an empty string.
        const qsizetype at = text.indexOf(QLatin1String("N"), text.indexOf(QLatin1String("rade")));
        const QRegularExpression re(QStringLiteral("N\\d\\d"));
        const auto m = re.match(text, at < 0 ? 0 : at);
        return m.hasMatch() ? m.captured() : QString();
    }

    // Counts the request before anything else, so failed attempts show up in asked too. An order
    // is refused by the address in its request, which makes the outcome independent of the order
    // in which requests arrive.
    HttpReply answer(const HttpRequest& r, bool eorder)
    {
        const QString text = textOf(r, eorder);
        const QString tid = orderOf(text);
        asked[tid] += 1;
        // Answers with status 500 before a number is issued, so the repeated request does not
        // leave a gap or use up a second number.
        if (flaky && tid == QLatin1String("N03") && asked[tid] == 1)
            return HttpReply::bytes("", "text/html", 500);
        const bool bad = text.contains(QStringLiteral("无法派送"));
        if (eorder) {
            if (bad)
                return HttpReply::bytes(R"({"Success":false,"Reason":"地址不可达"})", "application/json");
            return HttpReply::bytes(QStringLiteral(R"({"Success":true,"Order":{"LogisticCode":"E%1","MarkDestination":"300-A%1"}})")
                                        .arg(++issued)
                                        .toUtf8(),
                                    "application/json");
        }
        // A refusal on these routes is a well-formed reply with a sorting name but no waybillCode,
        // so the row can receive a 目的地 without a number.
        if (bad)
            return HttpReply::bytes(printData(QStringLiteral(R"({"sortation":{"name":"杭州 300"}})")));
        // The counter is padded to four digits: the first number is 750001, the twelfth 750012.
        return HttpReply::bytes(printData(
            QStringLiteral(R"({"consolidation":{"code":"C1","name":"杭州集包"},"sortation":{"name":"310 A1"},"waybillCode":"75%1"})")
                .arg(++issued, 4, 10, QLatin1Char('0'))));
    }

    void SetUp() override
    {
        EWaybillFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked before form and peer are used.
        if (HasFatalFailure())
            return;
        // Relay and gateway share one reply format and therefore one handler; the e-order service
        // answers in its own.
        for (const char* path : {"/ordhub/waybgeta1.jsp", "/gateway/link.do"})
            peer.on("POST", path, [this](const HttpRequest& r) { return answer(r, false); });
        peer.on("POST", "/api/Eorderservice", [this](const HttpRequest& r) { return answer(r, true); });
        Form2->ReloadKeepingPosition();
        form->BuildWaybillParts();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, QStringLiteral("电子面单")));
        form->OpenGridTable();
        vt::test::settleOrderList();
        Form14 = new TForm14;
    }
    void TearDown() override
    {
        // The progress window goes first and its global pointer is cleared, so the base TearDown
        // cannot reach a deleted window.
        delete Form14;
        Form14 = nullptr;
        EWaybillFixture::TearDown();
    }

    // Starts a batch as the seller would, from a freshly loaded list. The current cell goes back
    // to the first row because an earlier batch leaves it on a failed order.
    void start()
    {
        form->OpenGridTable();
        vt::test::settleOrderList();
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(0, 1));
        form->WaybillCallMode = 0;
        Form12->Label7->hide();
        pressGetNumber();
    }
    // Runs ticks until the batch ends or `until` holds.
    void run(const std::function<bool()>& until = {})
    {
        // An empty until counts as false, so run() without an argument goes on to the end of the
        // batch. The condition is tested between event passes, and after 180 seconds the loop
        // gives up silently, which is why the tests check Timer2 afterwards.
        QElapsedTimer t;
        t.start();
        while (Form12->Timer2->isActive() && t.elapsed() < 180000 && !(until && until())) {
            QCoreApplication::processEvents();
        }
    }
    int numbered()
    {
        // Counts in the database and not in the batch's own counters, so it shows what was really
        // stored.
        return form->ADOConnection2
            .scalar("select count(*) from shou where tid like 'N%' and 快递单号<>''")
            .toInt();
    }
};

} // namespace

TEST_F(Batch, TwelveTickedOrdersWithTwoFailuresOverEachRoute)
{
    struct Route {
        int kind;
        const char* path;
        const char* numberStart;
        const char* failedSort; // 目的地 kept on a failed row
    };
    // The relay and gateway refusals carry a sorting name, which stays on the failed row; the
    // e-order refusal has none, so there 目的地 stays empty.
    const Route routes[] = {
        {1, "/ordhub/waybgeta1.jsp", "75", "杭州 300"},
        {2, "/gateway/link.do", "75", "杭州 300"},
        {3, "/api/Eorderservice", "E", ""},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.kind);
        // Takes back what the previous route wrote. Orders that still had a number would be
        // skipped and the next route would have nothing to do.
        form->ADOConnection2.exec("update shou set 快递单号='',目的地='',集包地='' where tid like 'N%'");
        issued = 0;
        // With the counts cleared, N03 fails its first request again on each route.
        asked.clear();
        peer.clearRequests();
        form->WaybillApiKind = r.kind;
        vt::ui::Script script;
        start();
        ASSERT_TRUE(Form12->Timer2->isActive()) << script.texts().join('|').toStdString();
        run();
        EXPECT_FALSE(Form12->Timer2->isActive());
        // N03's first post raised and was sent again (the e-order transport retries by itself).
        EXPECT_EQ(asked.value("N03"), 2);
        // Twelve orders and one repeat for N03. The refused N05 and N09 are asked once each and
        // not tried again.
        EXPECT_EQ(peer.requests(r.path).size(), 13);
        EXPECT_EQ(Form12->Batch.SuccessCount, 10);
        EXPECT_EQ(Form12->Batch.FailureCount, 2);
        EXPECT_EQ(Form14->Label1->text(), QStringLiteral("已获取单号数量：10/12"));
        EXPECT_TRUE(script.wasShown(QStringLiteral("2个单号获取失败！请检查地址是否规范以及可用单号数量。")))
            << script.texts().join('|').toStdString();
        EXPECT_EQ(numbered(), 10);
        EXPECT_TRUE(shou("快递单号", "N01").toString().startsWith(QString::fromLatin1(r.numberStart)));
        EXPECT_EQ(shou("快递", "N01").toString(), QStringLiteral("电子面单"));
        EXPECT_EQ(shou("快递单号", "N05").toString(), "");
        EXPECT_EQ(shou("快递单号", "N09").toString(), "");
        EXPECT_EQ(shou("目的地", "N09").toString(), QString::fromUtf8(r.failedSort));
        // the grid shows the numbers and stands on the last failed order
        const int cur = form->DBGridEh1->currentIndex().row();
        // Model rows count from 0 and GridValue from 1, hence the + 1.
        const QString at = form->GridValue(cur + 1, "tid").toString();
        EXPECT_TRUE(at == "N05" || at == "N09") << at.toStdString();
        // The batch's remembered return order and the grid's current row must name the same order.
        EXPECT_EQ(form->orders().valueOf(Form12->Batch.ReturnOrder, "tid").toString(), at);
        // rows outside the batch are untouched
        EXPECT_EQ(shou("快递单号", "M1").toString(), "YT100");
    }
}

TEST_F(Batch, BatchCutOffAfterFiveNumbersAndRunAgainGivesNoSecondNumber)
{
    flaky = false;
    // Gives N05 and N09 a deliverable address as well, so that all twelve can succeed in the end.
    form->ADOConnection2.exec("update shou set 详细地址='文三路' where tid like 'N%'");
    form->WaybillApiKind = 1;
    vt::ui::Script script;
    start();
    run([&] { return Form12->Batch.SuccessCount >= 5; });
    // The process dies here: no end step runs; the five numbers are journalled and reach their
    // orders (by the journal's writer, or at the next start).
    Form12->Timer2->stop();
    // The numbers reach the orders after the batch has counted them, so the test waits for the
    // table to catch up.
    EXPECT_TRUE(vt::test::waitUntil([&] { return numbered() == 5; }));
    // Remembers which order got which number, to compare after the second run.
    QMap<QString, QString> first;
    {
        vt::db::Dataset d(&form->ADOConnection2);
        d.setSql("select tid,快递单号 from shou where tid like 'N%' and 快递单号<>''");
        d.open();
        for (d.first(); !d.eof(); d.next())
            first[d.asString("tid")] = d.asString("快递单号");
    }
    ASSERT_EQ(first.size(), 5);
    // All twelve are still ticked, so the batch itself must leave out the five that have a number.
    start();
    run();
    EXPECT_EQ(numbered(), 12);
    for (auto it = first.begin(); it != first.end(); ++it)
        EXPECT_EQ(shou("快递单号", it.key()).toString(), it.value()) << it.key().toStdString();
    // asked is not cleared between the runs, so a count of 1 means that none of the first five was
    // requested again, not merely that a second number was thrown away.
    for (auto it = asked.begin(); it != asked.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(form->ADOConnection2.scalar("select count(distinct 快递单号) from shou where tid like 'N%'").toInt(), 12);
    // 12 ticked less 5 already numbered leaves 7, and the total shown counts only those.
    EXPECT_EQ(Form14->Label1->text(),
              QStringLiteral("已获取单号数量：7/7\n5个订单已有单号，未重复获取。"));
}

// Other work (a merge ending, an import) closes the shared progress window: the batch shows it
// again and serves every ticked order.
TEST_F(Batch, GoesOnWhenOtherWorkClosesTheProgressWindow)
{
    flaky = false;
    form->WaybillApiKind = 1;
    vt::ui::Script script;
    start();
    // Stops in the middle of the batch, so the window is closed while orders are still waiting.
    run([&] { return Form12->Batch.SuccessCount >= 3; });
    Form14->close();
    run();
    EXPECT_FALSE(Form12->Timer2->isActive());
    EXPECT_EQ(numbered(), 10);
    // One request per order: with flaky off there is no repeat, and the closed window caused
    // neither a gap nor a second request.
    EXPECT_EQ(peer.requests("/ordhub/waybgeta1.jsp").size(), 12);
    EXPECT_TRUE(Form14->isVisible());
    EXPECT_EQ(Form14->Label1->text(), QStringLiteral("已获取单号数量：10/12"));
}

// The relay stops answering after two numbers: the batch halts, the seller is told to check the
// network, and the two numbers stay on their orders.
TEST_F(Batch, NetworkDownHaltsTheBatchAndSaysSo)
{
    int served = 0;
    // Takes the place of the handler set in SetUp. The first two requests are served as usual and
    // the rest get status 500. served is captured by reference, which works because run() ends the
    // batch before the variable goes out of scope.
    peer.on("POST", "/ordhub/waybgeta1.jsp", [this, &served](const HttpRequest& r) {
        return ++served <= 2 ? answer(r, false) : HttpReply::bytes("", "text/html", 500);
    });
    // Keeps N03's own failure out, so the failures seen here all come from the relay going down.
    flaky = false;
    vt::ui::Script script;
    start();
    run();
    EXPECT_FALSE(Form12->Timer2->isActive());
    EXPECT_TRUE(script.wasShown(QStringLiteral("数据获取失败！请检查网络是否已连接？"))) << script.texts().join('|').toStdString();
    EXPECT_EQ(numbered(), 2);
}

TEST_F(Batch, Screenshot)
{
    flaky = false;
    form->WaybillApiKind = 1;
    vt::ui::Script script;
    start();
    run();
    // Fixed texts put in after the batch has ended, so the picture does not depend on the
    // fixture's data.
    Form12->Label4->setText(QStringLiteral("中通快递"));
    Form12->ComboBox1->clear();
    Form12->ComboBox1->addItems({QStringLiteral("杭州西湖区文三路网点"), QStringLiteral("杭州拱墅区网点")});
    Form12->Label6->setText(QStringLiteral("1280"));
    Form12->show();
    Form14->show();
    QCoreApplication::processEvents();
    const QImage a = Form12->grab().toImage();
    const QImage b = Form14->grab().toImage();
    // The 24 extra pixels are three margins of 8: left, between the windows and right. With
    // windows 400 and 300 wide the image is 724 wide and the second window starts at 416.
    QImage shot(a.width() + b.width() + 24, qMax(a.height(), b.height()) + 16, QImage::Format_RGB32);
    shot.fill(QColor(0xe8, 0xec, 0xf0));
    QPainter p(&shot);
    p.drawImage(8, 8, a);
    p.drawImage(a.width() + 16, 8, b);
    p.end();
    ASSERT_FALSE(a.isNull());
    // The picture is written into the source tree only on request; an ordinary run just checks
    // that the windows can be drawn.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/ewaybill-batch.png"));
    }
    Form12->hide();
}
