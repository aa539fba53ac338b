// Waybill numbers fetched one by one from a loopback relay: our path (request built from the order
// row, posted through the HTTP client, reply read, number stored in the order row as the
// get-number window stores it) against a bare libcurl loop posting the same bodies. Both open a
// connection per request (HTTP/1.0, no reuse), as the program's client does.
// (1) 1,000 numbers from a relay that answers at once: what the program costs per order.
// (2) 500 numbers from a relay that answers after 20 ms, as a near one does: the program must add
//     nothing to the network's time (ratio_latency=<ours/bare>, goal <= 1.1).
// (3) kill -9 during a batch, ten kills against a relay answering in 5 ms and ten against one
//     answering in 400 ms: a child process serves the orders without a number as the batch does
//     (each order read by its key, asked for, its number stored by the key) and is killed at a
//     random moment, then started again. Per kill at most the one number in flight may be lost;
//     every order holds one number, the last the relay issued for it.
// Last line: ratio=<ours/baseline> of (1).
// `bench_waybill --side bare|ours|store` runs one side of (1) once and exits, for counting its
// instructions (valgrind --tool=callgrind).
#include "BenchTiming.h"
#include "ewaybill/Envelopes.h"
#include "ewaybill/Replies.h"
#include "ewaybill/Requests.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/net/HttpClient.h"
#include "store/Schema.h"
#include "tests/support/FakeHttpServer.h"
#include "waybill/NumberJournal.h"
#include "waybill/NumberStore.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <curl/curl.h>
#include <vector>

using namespace vt::ewaybill;

namespace {

constexpr int kOrders = 1000;
constexpr int kReps = 9; // ours and bare in turn; the fastest of each is compared
constexpr int kLatencyMs = 20;
constexpr int kLatencyOrders = 500;
constexpr int kLatencyBlocks = 5; // ours and bare alternate in blocks, so load hits both alike

size_t sink(char* p, size_t s, size_t n, void* out)
{
    static_cast<QByteArray*>(out)->append(p, qsizetype(s * n));
    return s * n;
}

const Row kSender = {{"快递", "ZTO"}, {"姓名", "李四"}, {"电话", "0571-88888888"}, {"省", "浙江省"},
                     {"城市", "杭州市"}, {"区县", "余杭区"}, {"街道", "仓前街道"}, {"详址", "文一西路"}, {"seller_id", "1"}};

void insertOrders(vt::db::Connection& db, int n)
{
    vt::db::Transaction t(db);
    for (int i = 0; i < n; ++i)
        db.exec("insert into shou (tid,订单号,姓名,电话,省,城市,区,详细地址,内件信息,总数量,channel,快递单号) values "
                "(:t,:t,'张三','13800000000','浙江省','杭州市','西湖区','文三路1号','衣服*1',1,'TB','')",
                {{":t", QString("T%1").arg(i)}});
    t.commit();
}

// The batch as a child process: the orders without a number, each read by its key, asked for and
// its number stored by that key at once; a restarted batch passes over numbered orders.
int runBatchChild(const QString& path, const QString& url)
{
    vt::db::Connection db;
    if (!db.open(path))
        return 1;
    const RequestContext ctx{Route::Relay, Builder::ProgramBatch, "cp.test"};
    const QString head = senderHead(ctx, kSender, {});
    QList<qint64> ids;
    {
        vt::db::Dataset q(&db);
        q.setSql("select id from shou order by id");
        q.open();
        for (q.first(); !q.eof(); q.next())
            ids.append(q.asInteger("id"));
    }
    vt::waybill::NumberJournal::recover(db);
    vt::waybill::NumberJournal numbers(path);
    vt::net::HttpClient http;
    vt::db::Dataset order(&db);
    order.setSql("select * from shou where id=:id");
    for (qint64 id : ids) {
        order.close();
        order.setParam(":id", id);
        order.open();
        if (order.isEmpty() || !order.asString("快递单号").isEmpty())
            continue;
        const QByteArray reply = http.post(url, relayBody("S1", head + orderPart(ctx, vt::db::rowOf(order), kSender)));
        const ReplyFields r = parseRelayGatewayReply(reply);
        if (r.number)
            numbers.add(id, {*r.number, "中通快递", r.sortCode, r.sortCodeId, r.hub, r.hubCode});
    }
    numbers.finish();
    return 0;
}

struct KillFigures {
    int kills = 0;
    int lostMost = 0;       // the most numbers one kill lost
    int lostTotal = 0;
    int doubleNumbers = 0;  // orders holding something else than the last number issued for them
    int askedAfterStored = 0;
};

// Ten kills of the batch child against a relay answering after delayMs; the batch is then run to
// its end and every order checked against what the relay issued.
KillFigures killRuns(const QString& program, int delayMs, int orders, int killMinMs, int killMaxMs)
{
    KillFigures f;
    std::mutex m;
    QList<QPair<QString, QString>> issued; // trade, number, in issue order
    int counter = 0;
    vt::test::FakeHttpServer relay;
    if (!relay.start())
        return f;
    relay.on("POST", "/ordhub/waybgeta1.jsp", [&](const vt::test::HttpRequest& r) {
        const QString text = QString::fromUtf8(r.body);
        const qsizetype at = text.indexOf(QStringLiteral("trade_order_list"));
        QString tid;
        if (at >= 0) {
            const qsizetype open = text.indexOf('"', text.indexOf('[', at));
            tid = text.mid(open + 1, text.indexOf('"', open + 1) - open - 1);
        }
        QByteArray number;
        {
            std::lock_guard<std::mutex> g(m);
            number = "75" + QByteArray::number(1000000 + ++counter);
            issued.append({tid, QString::fromLatin1(number)});
        }
        vt::test::HttpReply reply = vt::test::HttpReply::bytes(
            "{\"print_data\":\"{\\\"sortation\\\":{\\\"name\\\":\\\"310\\\"},\\\"waybillCode\\\":\\\"" + number
            + "\\\"}\"}");
        reply.delayMs = delayMs;
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("order.dba");
    vt::store::createOrderDatabase(path);
    {
        vt::db::Connection db;
        db.open(path);
        insertOrders(db, orders);
    }
    const QStringList args{"--batch-child", path, relay.baseUrl() + "/ordhub/waybgeta1.jsp"};
    auto stored = [&] {
        QMap<QString, QString> out;
        vt::db::Connection db;
        db.open(path);
        // As the next start does: numbers the killed batch journalled go into their orders.
        vt::waybill::NumberJournal::recover(db);
        vt::db::Dataset q(&db);
        q.setSql("select tid,快递单号 from shou where 快递单号<>''");
        q.open();
        for (q.first(); !q.eof(); q.next())
            out[q.asString("tid")] = q.asString("快递单号");
        return out;
    };
    for (int k = 0; k < 10; ++k) {
        QProcess child;
        child.start(program, args);
        child.waitForStarted();
        QThread::msleep(ulong(QRandomGenerator::global()->bounded(killMinMs, killMaxMs)));
        child.kill(); // SIGKILL
        child.waitForFinished();
        QThread::msleep(ulong(delayMs + 50)); // the request in flight ends at the relay
        const QMap<QString, QString> now = stored();
        int lost = 0;
        {
            std::lock_guard<std::mutex> g(m);
            for (const auto& [tid, number] : issued)
                if (now.value(tid) != number)
                    ++lost;
        }
        lost -= f.lostTotal;
        f.lostTotal += lost;
        f.lostMost = std::max(f.lostMost, lost);
        ++f.kills;
    }
    // The batch run to its end after the last kill.
    QProcess last;
    last.start(program, args);
    last.waitForFinished(600000);
    const QMap<QString, QString> done = stored();
    QMap<QString, QStringList> byTrade;
    {
        std::lock_guard<std::mutex> g(m);
        for (const auto& [tid, number] : issued)
            byTrade[tid].append(number);
    }
    for (auto it = byTrade.begin(); it != byTrade.end(); ++it) {
        if (done.value(it.key()) != it.value().last())
            ++f.doubleNumbers;
        // Every number before the last one was lost in a kill; a stored one is never asked again.
        for (int i = 0; i + 1 < it.value().size(); ++i)
            if (done.value(it.key()) == it.value()[i])
                ++f.askedAfterStored;
    }
    if (done.size() != orders)
        f.doubleNumbers += orders - int(done.size());
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_ALL);
    if (argc == 4 && QByteArray(argv[1]) == "--batch-child")
        return runBatchChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    std::atomic<int> counter{0};
    auto answer = [&](int delayMs) {
        return [&counter, delayMs](const vt::test::HttpRequest&) {
            QByteArray r = "{\"print_data\":\"{\\\"sortation\\\":{\\\"name\\\":\\\"310\\\"},\\\"waybillCode\\\":\\\"75"
                + QByteArray::number(1000000 + ++counter) + "\\\"}\"}";
            vt::test::HttpReply reply = vt::test::HttpReply::bytes(r);
            reply.delayMs = delayMs;
            return reply;
        };
    };
    vt::test::FakeHttpServer server, slowServer;
    if (!server.start() || !slowServer.start())
        return 1;
    server.on("POST", "/ordhub/waybgeta1.jsp", answer(0));
    slowServer.on("POST", "/ordhub/waybgeta1.jsp", answer(kLatencyMs));
    const QString url = server.baseUrl() + "/ordhub/waybgeta1.jsp";
    const QString slowUrl = slowServer.baseUrl() + "/ordhub/waybgeta1.jsp";

    QTemporaryDir dir;
    const QString path = dir.filePath("order.dba");
    vt::store::createOrderDatabase(path);
    vt::db::Connection db;
    if (!db.open(path))
        return 1;
    // The program's own durability: every committed number is on disk.
    insertOrders(db, kOrders);
    const Row& sender = kSender;
    const RequestContext ctx{Route::Relay, Builder::Program, "cp.test"};

    // Bodies for the baseline: the same bytes our path sends.
    std::vector<QByteArray> bodies;
    {
        vt::db::Dataset q(&db);
        q.setSql("select * from shou");
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const Row o = vt::db::rowOf(q);
            bodies.push_back(relayBody("S1", buildRequest(ctx, o, sender, {})));
        }
    }

    vt::net::HttpClient http;
    // The first `count` orders.
    auto ours = [&](bool store, const QString& url, int count) {
        vt::db::Dataset q(&db);
        q.setSql("select * from shou");
        q.open();
        int got = 0;
        // As the get-number batch does: each number journalled at once, written into its order
        // by the journal's own writer; the run ends when every number is in its order.
        std::optional<vt::waybill::NumberJournal> numbers;
        if (store)
            numbers.emplace(path);
        for (q.first(); !q.eof() && q.recNo() <= count; q.next()) {
            const Row o = vt::db::rowOf(q);
            const qint64 id = q.asInteger("id");
            const QByteArray reply = http.post(url, relayBody("S1", buildRequest(ctx, o, sender, {})));
            const ReplyFields r = parseRelayGatewayReply(reply);
            if (!r.number)
                continue;
            if (numbers)
                numbers->add(id, {*r.number, "中通快递", r.sortCode, r.sortCodeId, r.hub, r.hubCode});
            ++got;
        }
        // Only numbers now in their orders count.
        if (numbers)
            got = numbers->finish().stored;
        return got;
    };
    auto baseline = [&](const QString& url, int count) {
        CURL* c = curl_easy_init();
        const QByteArray u = url.toUtf8();
        int got = 0;
        for (int i = 0; i < count; ++i) {
            const QByteArray& b = bodies[size_t(i)];
            QByteArray out;
            curl_easy_setopt(c, CURLOPT_URL, u.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, b.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(b.size()));
            curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
            curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
            if (curl_easy_perform(c) == CURLE_OK && out.contains("waybillCode"))
                ++got;
        }
        curl_easy_cleanup(c);
        return got;
    };

    // Between runs, outside the timing: the orders as they were, without numbers, so each run
    // stores every number (an order holding another number keeps it).
    auto clearNumbers = [&] {
        db.exec("update shou set 快递单号='',快递=null,目的地=null,目的地编码=null,集包地=null,集包地编码=null");
    };
    if (argc == 3 && QByteArray(argv[1]) == "--side") {
        const QByteArray side = argv[2];
        const int n = side == "bare" ? baseline(url, kOrders) : ours(side == "store", url, kOrders);
        std::printf("%s=%d\n", side.constData(), n);
        return n == kOrders ? 0 : 1;
    }
    std::vector<double> a, b, c;
    for (int rep = 0; rep < kReps; ++rep) {
        int n1 = 0, n2 = 0, n3 = 0;
        b.push_back(vt::bench::timeIt([&] { n1 = baseline(url, kOrders); }));
        c.push_back(vt::bench::timeIt([&] { n3 = ours(false, url, kOrders); }));
        a.push_back(vt::bench::timeIt([&] { n2 = ours(true, url, kOrders); }));
        clearNumbers();
        if (n1 != kOrders || n2 != kOrders || n3 != kOrders) {
            std::fprintf(stderr, "incomplete run: baseline %d, ours %d/%d\n", n1, n3, n2);
            return 1;
        }
    }
    // The fastest run of each side: on a shared machine the slower runs measure the other programs
    // (the relay answering in this process is scheduled as much as either client).
    const double ma = vt::bench::best(a), mb = vt::bench::best(b), mc = vt::bench::best(c);

    // The relay 20 ms away: blocks of orders, ours and bare in turn, each side's blocks summed.
    constexpr int block = kLatencyOrders / kLatencyBlocks;
    double latencyOurs = 0, latencyBare = 0;
    for (int i = 0; i < kLatencyBlocks; ++i) {
        int n1 = 0, n2 = 0;
        latencyBare += vt::bench::timeIt([&] { n1 = baseline(slowUrl, block); });
        latencyOurs += vt::bench::timeIt([&] { n2 = ours(true, slowUrl, block); });
        clearNumbers();
        if (n1 != block || n2 != block) {
            std::fprintf(stderr, "incomplete run at 20 ms: baseline %d, ours %d\n", n1, n2);
            return 1;
        }
    }

    // ours_ms includes one committed write per order, which the bare loop does not do.
    std::printf("orders=%d\nbaseline_ms=%.1f\nours_without_store_ms=%.1f\nours_ms=%.1f\nratio_without_store=%.2f\n",
                kOrders, mb, mc, ma, mc / mb);
    std::printf("ours_per_order_us=%.1f\nbare_per_order_us=%.1f\n", ma * 1000 / kOrders, mb * 1000 / kOrders);
    std::printf("latency_orders=%d\nlatency_ms_per_request=%d\nlatency_bare_ms=%.1f\nlatency_ours_ms=%.1f\n"
                "ratio_latency=%.3f\n",
                kLatencyOrders, kLatencyMs, latencyBare, latencyOurs, latencyOurs / latencyBare);
    // kill -9 during a batch.
    const QString self = QCoreApplication::applicationFilePath();
    const KillFigures fast = killRuns(self, 5, 400, 50, 400);
    const KillFigures slow = killRuns(self, 400, 60, 200, 1500);
    for (const auto& [name, k] : {std::pair{"5ms", fast}, std::pair{"400ms", slow}})
        std::printf("kills_%s=%d\nlost_most_per_kill_%s=%d\nlost_total_%s=%d\norders_not_holding_their_last_number_%s=%d\n"
                    "stored_orders_asked_again_%s=%d\n",
                    name, k.kills, name, k.lostMost, name, k.lostTotal, name, k.doubleNumbers, name, k.askedAfterStored);
    std::printf("ratio=%.2f\n", ma / mb);
    curl_global_cleanup();
    return 0;
}
