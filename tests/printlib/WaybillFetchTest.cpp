// The library's own number fetch for thermal labels, against fake relay, gateway and e-order peers.
#include "Fixture.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/PeerWaitWindow.h"
#include "printlib/PrintSettings.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using vt::printlib::BatchPrintDialog;
using vt::test::FakeHttpServer;
using vt::test::HttpReply;

namespace {

// A tick of a batch's run, gone on once the printer queue has answered and the marks it gave
// have landed.
void tick(vt::printlib::BatchPrintDialog* bd)
{
    bd->Timer1Timer();
    ASSERT_TRUE(vt::test::waitUntil([bd] {
        const vt::printlib::ReportModule* m = vt::printlib::currentModule();
        return !bd->askingQueue() && !(m && m->marksPending());
    }));
}

QByteArray printData(const char* inner)
{
    QByteArray s = vt::text::toGbk(QString::fromUtf8(inner));
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

struct FetchFixture : vt::test::PrintFixture {
    FakeHttpServer peer;
    int pos = 0;
    FetchFixture(const char* numbo)
    {
        EXPECT_TRUE(peer.start());
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder"})
            ini.writeString(s, "host", peer.baseUrl());
        pos = addWaybillTemplate("zt0", "热敏", "ZTO", 4);
        db.exec("update report set numbo=:n where id='zt0'", {{":n", QString::fromLatin1(numbo)}});
        vt::printlib::writePrinterAndOffsets("zt0.rmf", "Thermal 1", 0, 0);
        setShop({{"sess", "S1"}, {"sesst", "P1"}, {"快递", "ZTO"}, {"姓名", "李四"}, {"seller_id", "99"}, {"ver", 0}});
    }
    qint64 order(const QString& tid, int gid = 1)
    {
        return addOrder({{"tid", tid}, {"订单号", tid}, {"gid", gid}, {"姓名", "张三"}, {"省", "浙江省"}, {"城市", "杭州市"},
                         {"区", "西湖区"}, {"详细地址", "文三路1号"}, {"内件信息", "衣服"}, {"总数量", 1}});
    }
};

using vt::test::press;

// The queue at hand-over: which number each page carries and whether that number was already
// stored (committed, as another connection reads it) when the page was sent.
struct StoreCheckingQueue : vt::test::RecordingPrinterQueue {
    StoreCheckingQueue(QList<vt::test::Printed>* printed, vt::db::Connection* db) : RecordingPrinterQueue(printed), db_(db) {}
    int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages, const QSizeF& pageMm,
               QString* error) override
    {
        const int id = RecordingPrinterQueue::submit(printer, pdfPath, title, pages, pageMm, error);
        numbers << printed_->last().text("memo24");
        storedFirst << (db_->scalar("select count(*) from shou where 快递单号=:n", {{":n", numbers.last()}}).toInt() == 1);
        return id;
    }
    QStringList numbers;
    QList<bool> storedFirst;

private:
    vt::db::Connection* db_;
};

// 全部 on the library's batch window for the ticked orders, left to run on its own timer; the
// messages shown.
QStringList runWholeBatch(FetchFixture& f)
{
    vt::ui::Script script;
    script.onModal("BatchPrintDialog", [&](QDialog* d) {
        auto* bd = static_cast<BatchPrintDialog*>(d);
        press(bd->BitBtn2);
        QElapsedTimer t;
        t.start();
        while ((bd->Timer1->isActive() || bd->askingQueue()) && !bd->finished && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return int(QDialog::Accepted);
    });
    f.call(23, f.pos, "0", "gid<2");
    QStringList messages; // what the batch told the user, its own window left out
    for (const vt::ui::Shown& x : script.shown())
        if (x.kind != vt::ui::Shown::Modal)
            messages << x.text;
    return messages;
}

} // namespace

TEST(LibraryFetch, SinglePrintGetsTheNumberBeforePrinting)
{
    struct Case {
        const char* numbo;
        const char* path;
        QByteArray reply;
        const char* bodyStart;
    };
    const Case cases[] = {
        {"", "/ordhub/waybgeta1.jsp",
         printData(R"({"sortation":{"name":"310"},"consolidation":{"code":"C1","name":"杭州"},"waybillCode":"7500001"})"),
         "sess=S1&argu={\"cp_code\":\"ZTO\""},
        {"OT", "/gateway/link.do", printData(R"({"sortation":{"name":"310"},"waybillCode":"7500001"})"),
         "logistic_provider_id=P1&msg_type=TMS_WAYBILL_GET&logistics_interface={\"cpCode\":\"ZTO\""},
        {"KT", "/api/Eorderservice", R"({"Order":{"LogisticCode":"7500001","MarkDestination":"310-A1"},"Success":true})",
         "RequestData={\"ShipperCode\":\"ZTO\""},
    };
    for (const Case& c : cases) {
        FetchFixture f(c.numbo);
        f.peer.queue(c.path, HttpReply::bytes(c.reply));
        const qint64 id = f.order("T1");
        vt::ui::Script script;
        EXPECT_EQ(f.call(23, f.pos, QString::number(id)), 1) << c.numbo << script.texts().join('|').toStdString();
        ASSERT_EQ(f.peer.requests(c.path).size(), 1) << c.numbo;
        EXPECT_TRUE(f.peer.requests(c.path).first().body.startsWith(vt::text::toGbk(QString::fromUtf8(c.bodyStart))))
            << c.numbo << f.peer.requests(c.path).first().body.left(120).toStdString();
        EXPECT_EQ(f.field(id, "快递单号").toString(), "7500001") << c.numbo;
        EXPECT_EQ(f.field(id, "快递").toString(), "t_zt0") << c.numbo;
        EXPECT_EQ(f.field(id, "目的地").toString(), "310") << c.numbo;
        // The label went out (result 1): the caller marks the order printed, the fetch does not.
        EXPECT_FALSE(f.field(id, "快单打印").toBool()) << c.numbo;
        ASSERT_EQ(f.printed.size(), 1) << c.numbo;
    }
}

TEST(LibraryFetch, RefusalsAndBadRepliesKeepTheOrderWithoutNumber)
{
    struct Case {
        const char* what;
        HttpReply reply;
        const char* message; // nullptr: nothing shown
    };
    const Case cases[] = {
        {"sub message", HttpReply::bytes(vt::text::toGbk(R"({"error_response":{"sub_msg":"地址不可达"}})")), "地址不可达"},
        {"quota", HttpReply::bytes(vt::text::toGbk("余额不足")), "获取电子面单号失败，请检查可用单号数量！"},
        {"empty", HttpReply::bytes(""), "获取电子面单号失败,请点右键-获取电子面单号重试！"},
        {"html error page", HttpReply::bytes("<html><body>bad gateway</body></html>", "text/html", 200),
         "获取电子面单号失败,请点右键-获取电子面单号重试！"},
        {"number with a blank", HttpReply::bytes(printData(R"({"sortation":{"name":"310"},"waybillCode":"75 01"})")),
         "获取电子面单号失败,请点右键-获取电子面单号重试！"},
        {"server error twice", HttpReply::bytes("", "text/html", 500), "网络连接错误！"},
        // Turned away for coming too often: the gateway's reason, not the network.
        {"too frequent", HttpReply::bytes(R"({"success":false,"errorMsg":"调用频率超限"})", "application/json", 429),
         "获取电子面单号失败：调用频率超限，请稍后再试！"},
        {"too frequent, bare", HttpReply::bytes("", "text/html", 429), "获取电子面单号失败：请求过于频繁（HTTP 429），请稍后再试！"},
    };
    for (const Case& c : cases) {
        FetchFixture f("OT");
        f.peer.setFallback(c.reply);
        const qint64 id = f.order("T1");
        vt::ui::Script script;
        f.call(23, f.pos, QString::number(id));
        EXPECT_TRUE(script.wasShown(QString::fromUtf8(c.message))) << c.what << " " << script.texts().join('|').toStdString();
        EXPECT_EQ(f.field(id, "快递单号").toString(), "") << c.what;
        EXPECT_EQ(f.field(id, "目的地").toString(), "") << c.what; // nothing of the reply is kept
        EXPECT_FALSE(f.field(id, "快单打印").toBool()) << c.what;
        EXPECT_TRUE(f.printed.isEmpty()) << c.what;
    }
}

TEST(LibraryFetch, BatchStopsAtTheFirstFailureWithItsMessage)
{
    FetchFixture f("OT");
    f.queue->autoFinish = true;
    const qint64 a = f.order("A");
    const qint64 b = f.order("B");
    int n = 0;
    f.peer.on("POST", "/gateway/link.do", [&](const vt::test::HttpRequest&) {
        return ++n == 1 ? HttpReply::bytes(printData(R"({"waybillCode":"7500001"})"))
                        : HttpReply::bytes("subscribe service not found");
    });
    vt::ui::Script script;
    script.onModal("BatchPrintDialog", [&](QDialog* d) {
        auto* bd = static_cast<BatchPrintDialog*>(d);
        press(bd->BitBtn2);
        for (int i = 0; i < 10 && !bd->finished && bd->Timer1->isActive(); ++i)
            tick(bd);
        EXPECT_FALSE(bd->Timer1->isActive());
        return int(QDialog::Accepted);
    });
    f.call(23, f.pos, "0", "gid<2");
    EXPECT_TRUE(script.wasShown("请点右键，在获取电子面单号中查看是否开通此快递电子面单！")) << script.texts().join('|').toStdString();
    EXPECT_EQ(f.field(a, "快递单号").toString(), "7500001");
    EXPECT_TRUE(f.field(a, "快单打印").toBool());
    EXPECT_EQ(f.field(b, "快递单号").toString(), "");
    EXPECT_FALSE(f.field(b, "快单打印").toBool());
}

TEST(LibraryFetch, RefundedOrderWithoutContentsSendsNothing)
{
    FetchFixture f("OT");
    const qint64 id = f.addOrder({{"tid", "R"}, {"gid", 1}, {"退款", "已申请"}, {"内件信息", ""}});
    vt::ui::Script script;
    f.call(23, f.pos, QString::number(id));
    EXPECT_TRUE(script.wasShown("已申请退款订单！"));
    EXPECT_EQ(f.peer.requestCount(), 0);
}

TEST(LibraryFetch, ABatchOfOrdersWithoutNumbersStoresEachBeforeItsPage)
{
    FetchFixture f("OT");
    auto queue = std::make_shared<StoreCheckingQueue>(&f.printed, &f.db);
    queue->autoFinish = true;
    vt::printlib::ReportModule::setPrinterQueue(queue);
    QList<qint64> ids;
    for (int i = 0; i < 20; ++i)
        ids << f.order(QStringLiteral("T%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    int n = 0;
    f.peer.on("POST", "/gateway/link.do", [&](const vt::test::HttpRequest&) {
        return HttpReply::bytes(printData(QStringLiteral(R"({"waybillCode":"75%1"})").arg(++n, 4, 10, QLatin1Char('0')).toUtf8().constData()));
    });
    const QStringList shown = runWholeBatch(f);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    EXPECT_EQ(f.peer.requests("/gateway/link.do").size(), 20);
    QSet<QString> stored;
    for (qint64 id : ids) {
        stored << f.field(id, "快递单号").toString();
        EXPECT_TRUE(f.field(id, "快单打印").toBool()) << id;
    }
    EXPECT_EQ(stored.size(), 20);
    EXPECT_FALSE(stored.contains(QString()));
    EXPECT_EQ(queue->numbers.size(), 20);
    EXPECT_EQ(QSet<QString>(queue->numbers.begin(), queue->numbers.end()), stored);
    EXPECT_FALSE(queue->storedFirst.contains(false));
}

TEST(LibraryFetch, ANumberThatCannotBeStoredIsShownWithItsOrder)
{
    FetchFixture f("OT");
    const qint64 a = f.order("A");
    const qint64 b = f.order("B");
    f.order("C");
    f.db.exec("create trigger nostore before update of 快递单号 on shou when new.tid='B' "
              "begin select raise(abort,'disk I/O error'); end");
    int n = 0;
    f.peer.on("POST", "/gateway/link.do", [&](const vt::test::HttpRequest&) {
        return HttpReply::bytes(printData(QStringLiteral(R"({"waybillCode":"760%1"})").arg(++n).toUtf8().constData()));
    });
    const QStringList shown = runWholeBatch(f);
    // B's number was issued and could not be kept: the user is told which number of which order
    ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("单号无法保存，订单未打印！"))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("订单号：B"))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("单号：7602"))) << shown.first().toStdString();
    EXPECT_EQ(f.peer.requests("/gateway/link.do").size(), 2);
    EXPECT_EQ(f.field(a, "快递单号").toString(), "7601");
    EXPECT_EQ(f.field(b, "快递单号").toString(), "");
    EXPECT_FALSE(f.field(b, "快单打印").toBool());
    EXPECT_EQ(f.printed.size(), 1);
}

// A number fetched for a label whose page then fails (the queue refuses it), alone and in a
// batch: the number is kept, but the order is neither marked printed nor reported printed.
TEST(LibraryFetch, ANumberWhosePageFailedIsKeptAndTheOrderStaysUnprinted)
{
    for (const bool batch : {false, true}) {
        FetchFixture f("OT");
        f.queue->failSubmit = true;
        f.peer.queue("/gateway/link.do", HttpReply::bytes(printData(R"({"waybillCode":"7500009"})")));
        const qint64 id = f.order("T1");
        int result = -1;
        if (batch) {
            runWholeBatch(f);
        } else {
            vt::ui::Script script;
            result = f.call(23, f.pos, QString::number(id));
            EXPECT_TRUE(script.texts().filter(QStringLiteral("打印失败")).size() == 1) << script.texts().join('|').toStdString();
        }
        EXPECT_EQ(f.field(id, "快递单号").toString(), "7500009") << batch;
        EXPECT_FALSE(f.field(id, "快单打印").toBool()) << batch;
        EXPECT_EQ(f.field(id, "outb").toInt(), 0) << batch;
        if (!batch)
            EXPECT_EQ(result, 0) << "the caller would mark the order printed";
    }
}

namespace {

// A gateway that holds each number request until the test lets it answer (the gateway's end lets
// every one go; a program that waited on the reply ends at its own bound); each order's number
// follows its trade number.
// Its state is shared with the server's handler, so a request still answering when the test
// ends never meets a gateway already gone.
class HeldGateway {
public:
    explicit HeldGateway(FakeHttpServer& peer) : s_(std::make_shared<State>())
    {
        peer.on("POST", "/gateway/link.do", [s = s_](const vt::test::HttpRequest& r) {
            std::unique_lock<std::mutex> g(s->m);
            QString tid;
            for (auto it = s->numbers.cbegin(); it != s->numbers.cend(); ++it)
                if (r.body.contains(it.key().toUtf8()))
                    tid = it.key();
            const int index = int(s->asked.size());
            s->asked << tid;
            s->cv.wait(g, [&] { return s->released > index; });
            return HttpReply::bytes(printData(QStringLiteral(R"({"waybillCode":"%1"})").arg(s->numbers.value(tid)).toUtf8().constData()));
        });
    }
    ~HeldGateway() { release(1000); }
    // Lets the first `n` requests (in arrival order) answer.
    void release(int n)
    {
        std::lock_guard<std::mutex> g(s_->m);
        s_->released = n;
        s_->cv.notify_all();
    }
    QStringList seen()
    {
        std::lock_guard<std::mutex> g(s_->m);
        return s_->asked;
    }
    int answered()
    {
        std::lock_guard<std::mutex> g(s_->m);
        return s_->released;
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        int released = 0;  // requests allowed to answer, in arrival order
        QStringList asked; // trade number of each request, as it came
        QMap<QString, QString> numbers{{"ORD-A", "7500001"}, {"ORD-B", "7500002"}, {"ORD-C", "7500003"}};
    };
    std::shared_ptr<State> s_;
};

// Runs each step once its condition holds, on ticks of the event loop, so that steps also run
// while the batch waits in a loop of its own.
class Steps {
public:
    void add(std::function<bool()> when, std::function<void()> then) { steps_.append({std::move(when), std::move(then)}); }
    void start()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ < steps_.size() && steps_[next_].first())
                steps_[next_++].second();
        });
        timer_.start(5);
    }
    bool done() const { return next_ == steps_.size(); }
    int reached() const { return next_; }

private:
    QList<QPair<std::function<bool()>, std::function<void()>>> steps_;
    int next_ = 0;
    QTimer timer_;
};

} // namespace

// 全部 while the courier holds the first reply: the window goes on turning, 暂停 ends the wait at
// once, no order is asked twice (also when 继续 comes while its request is still out), and a
// number the courier issued is stored on its order even when it comes while the batch is paused.
TEST(LibraryFetch, ABatchWaitingOnTheCourierCanBePausedAndAsksEachOrderOnce)
{
    for (const bool answerWhilePaused : {false, true}) {
        SCOPED_TRACE(answerWhilePaused ? "answer while paused" : "continue while held");
        FetchFixture f("OT");
        HeldGateway gateway(f.peer);
        const qint64 a = f.order("ORD-A");
        const qint64 b = f.order("ORD-B");
        const qint64 c = f.order("ORD-C");
        bool turnedWhileHeld = false, pausedWhileHeld = false, heldAfterPause = false, askedOnceWhileWaiting = false;
        vt::ui::Script script;
        script.onModal("BatchPrintDialog", [&](QDialog* d) {
            auto* bd = static_cast<BatchPrintDialog*>(d);
            Steps steps;
            // the first request is out and held: the window still turns; 暂停 ends the wait
            steps.add([&] { return gateway.seen().size() == 1; },
                      [&] {
                          QTimer::singleShot(0, [&] { turnedWhileHeld = gateway.answered() == 0 && f.field(a, "快递单号").toString().isEmpty(); });
                      });
            steps.add([&] { return turnedWhileHeld; },
                      [&] {
                          press(bd->BitBtn2);
                          pausedWhileHeld = bd->BitBtn2->text() == QStringLiteral("继续");
                      });
            steps.add([&] { return bd->BitBtn3->isEnabled(); }, [&] { heldAfterPause = gateway.answered() == 0; });
            if (answerWhilePaused) {
                steps.add([] { return true; }, [&] { gateway.release(1); });
                steps.add([&] { return !f.field(a, "快递单号").toString().isEmpty(); }, [&] { press(bd->BitBtn2); });
                steps.add([] { return true; }, [&] { gateway.release(1000); });
            } else {
                steps.add([] { return true; }, [&] { press(bd->BitBtn2); });
                // waiting again for the same request, which is not sent a second time
                steps.add([&] { return bd->Label6->text().startsWith(QStringLiteral("正在获取单号")); },
                          [&] {
                              askedOnceWhileWaiting = gateway.seen().size() == 1;
                              gateway.release(1000);
                          });
            }
            bd->finishDelayMs = 0;
            press(bd->BitBtn2);
            steps.start();
            QElapsedTimer t;
            t.start();
            while (!(steps.done() && bd->finished) && t.elapsed() < 180000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_TRUE(steps.done()) << "stuck after step " << steps.reached();
            return int(QDialog::Accepted);
        });
        f.queue->autoFinish = true;
        f.call(23, f.pos, "0", "gid<2");
        EXPECT_TRUE(turnedWhileHeld);
        EXPECT_TRUE(pausedWhileHeld);
        EXPECT_TRUE(heldAfterPause);
        if (!answerWhilePaused)
            EXPECT_TRUE(askedOnceWhileWaiting);
        EXPECT_EQ(gateway.seen(), QStringList({"ORD-A", "ORD-B", "ORD-C"}));
        QStringList labels;
        for (const vt::test::Printed& p : f.printed)
            labels << p.text("memo24");
        EXPECT_EQ(labels, QStringList({"7500001", "7500002", "7500003"}));
        for (const auto& [id, number] : {std::pair{a, "7500001"}, {b, "7500002"}, {c, "7500003"}}) {
            EXPECT_EQ(f.field(id, "快递单号").toString(), QString::fromUtf8(number));
            EXPECT_TRUE(f.field(id, "快单打印").toBool()) << number;
        }
        EXPECT_TRUE(script.texts().filter(QStringLiteral("网络")).isEmpty()) << script.texts().join('|').toStdString();
    }
}

// One label without a batch window: the wait window's 停止 ends the print at once; the number
// the courier issues afterwards is stored on the order, and the next print takes it unasked.
TEST(LibraryFetch, AStoppedSingleWaitKeepsTheNumberThatComesLater)
{
    FetchFixture f("OT");
    HeldGateway gateway(f.peer);
    const qint64 a = f.order("ORD-A");
    vt::ui::Script script;
    Steps steps;
    bool heldWhenStopped = false;
    auto waitWindow = []() -> vt::ui::PeerWaitWindow* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<vt::ui::PeerWaitWindow*>(w); p && p->isVisible())
                return p;
        return nullptr;
    };
    steps.add([&] { return gateway.seen().size() == 1 && waitWindow(); },
              [&] {
                  heldWhenStopped = gateway.answered() == 0;
                  press(waitWindow()->stop);
              });
    steps.start();
    EXPECT_EQ(f.call(23, f.pos, QString::number(a)), 0);
    EXPECT_TRUE(steps.done());
    EXPECT_TRUE(heldWhenStopped);
    EXPECT_TRUE(f.printed.isEmpty());
    gateway.release(1);
    QElapsedTimer t;
    t.start();
    while (f.field(a, "快递单号").toString().isEmpty() && t.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(f.field(a, "快递单号").toString(), "7500001");
    // the order is no longer marked as being asked for by this machine
    EXPECT_EQ(f.db.scalar("select count(*) from numbering").toInt(), 0);
    EXPECT_EQ(f.call(23, f.pos, QString::number(a)), 1);
    EXPECT_EQ(gateway.seen(), QStringList({"ORD-A"}));
    ASSERT_EQ(f.printed.size(), 1);
    EXPECT_EQ(f.printed.first().text("memo24"), "7500001");
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
}

// A stored printer the machine no longer has, and no system default among several printers: the
// batch window names it as missing, and neither a batch, a single step nor one order's print asks
// the courier before saying that no printer is chosen.
TEST(LibraryFetch, NoPrinterIsSaidBeforeTheCourierIsAsked)
{
    for (const char* how : {"全部", "单张", "one order"}) {
        SCOPED_TRACE(how);
        FetchFixture f("OT");
        f.queue->systemDefault.clear();
        vt::printlib::writePrinterAndOffsets("zt0.rmf", "Gone 9", 0, 0);
        f.peer.setFallback(HttpReply::bytes(printData(R"({"waybillCode":"7500001"})")));
        const qint64 a = f.order("ORD-A");
        vt::ui::Script script;
        QString shownPrinter, placeholder;
        script.onModal("BatchPrintDialog", [&](QDialog* d) {
            auto* bd = static_cast<BatchPrintDialog*>(d);
            shownPrinter = bd->ComboBox1->currentText();
            placeholder = bd->ComboBox1->lineEdit()->placeholderText();
            press(QString::fromUtf8(how) == QStringLiteral("全部") ? bd->BitBtn2 : bd->BitBtn1);
            for (int i = 0; i < 5 && bd->Timer1->isActive(); ++i)
                tick(bd);
            return int(QDialog::Accepted);
        });
        if (QString::fromUtf8(how) == QStringLiteral("one order"))
            f.call(23, f.pos, QString::number(a));
        else
            f.call(23, f.pos, "0", "gid<2");
        EXPECT_TRUE(script.wasShown("未选择打印机，请先选择打印机再打印！")) << script.texts().join('|').toStdString();
        EXPECT_EQ(f.peer.requestCount(), 0);
        EXPECT_EQ(f.field(a, "快递单号").toString(), "");
        if (QString::fromUtf8(how) != QStringLiteral("one order")) {
            EXPECT_EQ(shownPrinter, "");
            EXPECT_TRUE(placeholder.contains("Gone 9")) << placeholder.toStdString();
        }
    }
}

// China Post on the e-order route: the postcode of the order's region is stored on the order
// before its number is asked, and its address is extended by it unless it carries it already.
// Another machine stores a new address for one order while the batch window stands open: that
// address stays, nothing is asked or printed for the order, and the batch names it at its end.
TEST(LibraryFetch, ChinaPostWritesThePostcodeOnlyOnTheAddressItRead)
{
    FetchFixture f("KT");
    f.setShop({{"快递", "EMS"}});
    f.db.exec("insert into code (省份,城市,地区,代码,邮编) values ('浙江省','杭州市','西湖区','330106','310000')");
    const auto order = [&](const char* tid, const char* detail) {
        return f.addOrder({{"tid", tid}, {"订单号", tid}, {"gid", 1}, {"省", "浙江省"}, {"城市", "杭州市"}, {"区", "西湖区"},
                           {"详细地址", QString::fromUtf8(detail)}, {"地址", QStringLiteral("浙江省杭州市西湖区") + QString::fromUtf8(detail)},
                           {"内件信息", "衣服"}, {"总数量", 1}});
    };
    const qint64 a = order("ORD-A", "文三路1号");
    const qint64 b = order("ORD-B", "文三路2号");
    const qint64 c = order("ORD-C", "文三路3号(310000)");
    f.peer.on("POST", "/api/Eorderservice", [](const vt::test::HttpRequest& r) {
        const QByteArray n = r.body.contains("ORD-A") ? "7500001" : r.body.contains("ORD-B") ? "7500002" : "7500003";
        return HttpReply::bytes(R"({"Order":{"LogisticCode":")" + n + R"("},"Success":true})", "application/json");
    });
    vt::db::Connection other;
    ASSERT_TRUE(other.open(f.folder.file("order.dba")));
    vt::ui::Script script;
    script.onModal("BatchPrintDialog", [&](QDialog* d) {
        other.exec("update shou set 详细地址='解放路8号',地址='浙江省杭州市西湖区解放路8号' where id=:id", {{":id", b}});
        auto* bd = static_cast<BatchPrintDialog*>(d);
        press(bd->BitBtn2); // 全部
        QElapsedTimer t;
        t.start();
        while (!bd->finished && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return int(QDialog::Accepted);
    });
    f.call(23, f.pos, "0", "gid<2");

    EXPECT_EQ(f.field(a, "邮编").toString(), "310000");
    EXPECT_EQ(f.field(a, "详细地址").toString(), "文三路1号 310000");
    EXPECT_EQ(f.field(a, "地址").toString(), "浙江省杭州市西湖区文三路1号 310000");
    EXPECT_EQ(f.field(a, "快递单号").toString(), "7500001");
    EXPECT_EQ(f.field(c, "邮编").toString(), "310000");
    EXPECT_EQ(f.field(c, "详细地址").toString(), "文三路3号(310000)");
    EXPECT_EQ(f.field(c, "地址").toString(), "浙江省杭州市西湖区文三路3号(310000)");
    EXPECT_EQ(f.field(c, "快递单号").toString(), "7500003");
    // The other machine's address stays; nothing was asked for the order.
    EXPECT_EQ(f.field(b, "详细地址").toString(), "解放路8号");
    EXPECT_EQ(f.field(b, "地址").toString(), "浙江省杭州市西湖区解放路8号");
    EXPECT_EQ(f.field(b, "邮编").toString(), "");
    EXPECT_EQ(f.field(b, "快递单号").toString(), "");
    EXPECT_FALSE(f.field(b, "快单打印").toBool());
    QStringList asked;
    for (const vt::test::HttpRequest& r : f.peer.requests("/api/Eorderservice"))
        asked << (r.body.contains("ORD-A") ? "ORD-A" : r.body.contains("ORD-B") ? "ORD-B" : "ORD-C");
    asked.sort();
    EXPECT_EQ(asked, QStringList({"ORD-A", "ORD-C"}));
    EXPECT_EQ(f.printed.size(), 2);
    EXPECT_TRUE(script.wasShown(QStringLiteral("以下订单未在本机打印：\n订单ORD-B的收件地址在打印窗口打开后已被修改（可能是其他电脑"
                                               "或下载所改），未获取单号，未打印，请重新打印。")))
        << script.texts().join('|').toStdString();
    // This machine's marks are gone with the run.
    EXPECT_EQ(f.db.scalar("select count(*) from numbering").toInt(), 0);
}

// An order without contents text gets "001" before its number is asked, unless another machine
// stores a contents text while the batch window stands open: that text stays and the request
// carries it.
TEST(LibraryFetch, ContentsAnotherMachineStoredStayAndAreSent)
{
    FetchFixture f("KT");
    const auto order = [&](const char* tid) {
        return f.addOrder({{"tid", tid}, {"订单号", tid}, {"gid", 1}, {"姓名", "张三"}, {"省", "浙江省"}, {"城市", "杭州市"},
                           {"区", "西湖区"}, {"详细地址", "文三路1号"}, {"内件信息", ""}, {"总数量", 1}});
    };
    const qint64 a = order("ORD-A");
    const qint64 b = order("ORD-B");
    f.peer.on("POST", "/api/Eorderservice", [](const vt::test::HttpRequest& r) {
        const QByteArray n = r.body.contains("ORD-A") ? "7500001" : "7500002";
        return HttpReply::bytes(R"({"Order":{"LogisticCode":")" + n + R"("},"Success":true})", "application/json");
    });
    vt::db::Connection other;
    ASSERT_TRUE(other.open(f.folder.file("order.dba")));
    vt::ui::Script script;
    script.onModal("BatchPrintDialog", [&](QDialog* d) {
        other.exec("update shou set 内件信息='茶叶*2' where id=:id", {{":id", b}});
        auto* bd = static_cast<BatchPrintDialog*>(d);
        press(bd->BitBtn2); // 全部
        QElapsedTimer t;
        t.start();
        while (!bd->finished && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return int(QDialog::Accepted);
    });
    f.call(23, f.pos, "0", "gid<2");

    EXPECT_EQ(f.field(a, "内件信息").toString(), "001");
    EXPECT_EQ(f.field(b, "内件信息").toString(), QStringLiteral("茶叶*2"));
    QMap<QString, QString> goods;
    for (const vt::test::HttpRequest& r : f.peer.requests("/api/Eorderservice")) {
        const QString body = QString::fromUtf8(r.body);
        const qsizetype at = body.indexOf(QStringLiteral("GoodsName"));
        goods.insert(r.body.contains("ORD-A") ? "ORD-A" : "ORD-B", at < 0 ? QString() : body.mid(at, 20));
    }
    ASSERT_EQ(goods.size(), 2) << script.texts().join('|').toStdString();
    EXPECT_TRUE(goods["ORD-A"].contains(QStringLiteral("001"))) << goods["ORD-A"].toStdString();
    EXPECT_TRUE(goods["ORD-B"].contains(QStringLiteral("茶叶*2"))) << goods["ORD-B"].toStdString();
    EXPECT_EQ(f.field(b, "快递单号").toString(), "7500002");
}

// The China Post step's write of the postcode fails in the database: nothing is asked for the
// order, nothing printed, and the seller is told which order could not be stored.
TEST(LibraryFetch, APostcodeThatCannotBeStoredAsksNothing)
{
    FetchFixture f("KT");
    f.setShop({{"快递", "EMS"}});
    f.db.exec("insert into code (省份,城市,地区,代码,邮编) values ('浙江省','杭州市','西湖区','330106','310000')");
    const qint64 id = f.addOrder({{"tid", "ORD-A"}, {"订单号", "ORD-A"}, {"gid", 1}, {"省", "浙江省"}, {"城市", "杭州市"},
                                  {"区", "西湖区"}, {"详细地址", "文三路1号"}, {"地址", "浙江省杭州市西湖区文三路1号"},
                                  {"内件信息", "衣服"}, {"总数量", 1}});
    f.peer.setFallback(HttpReply::bytes(R"({"Order":{"LogisticCode":"7500001"},"Success":true})", "application/json"));
    f.db.exec("create trigger nopostcode before update of 邮编 on shou begin select raise(abort,'disk I/O error'); end");
    vt::ui::Script script;
    EXPECT_EQ(f.call(23, f.pos, QString::number(id)), 0);
    EXPECT_EQ(f.peer.requestCount(), 0);
    EXPECT_TRUE(f.printed.isEmpty());
    EXPECT_EQ(f.field(id, "快递单号").toString(), "");
    EXPECT_EQ(f.field(id, "详细地址").toString(), QStringLiteral("文三路1号"));
    EXPECT_EQ(script.texts().filter(QStringLiteral("订单ORD-A的邮编和地址未能保存，未获取单号，未打印")).size(), 1)
        << script.texts().join('|').toStdString();
    // This machine's mark is gone with the order.
    EXPECT_EQ(f.db.scalar("select count(*) from numbering").toInt(), 0);
}
