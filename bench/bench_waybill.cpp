// Waybill numbers fetched one by one from a loopback relay: our path (request built from the order
// row, posted through the HTTP client, reply read, number stored in the order row as the
// get-number window stores it) against a bare libcurl loop posting the same bodies. Both open a
// connection per request (HTTP/1.0, no reuse), as the program's client does.
// (1) 1,000 numbers from a relay that answers at once: what the program costs per order.
// (2) 500 numbers from a relay that answers after 20 ms, as a near one does: the program must add
//     nothing to the network's time (ratio_latency=<ours/bare>, goal <= 1.1).
// Last line: ratio=<ours/baseline> of (1).
#include "BenchTiming.h"
#include "ewaybill/Envelopes.h"
#include "ewaybill/Replies.h"
#include "ewaybill/Requests.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/net/HttpClient.h"
#include "store/Schema.h"
#include "tests/support/FakeHttpServer.h"
#include "waybill/NumberStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <curl/curl.h>
#include <vector>

using namespace vt::ewaybill;

namespace {

constexpr int kOrders = 1000;
constexpr int kReps = 5;
constexpr int kLatencyMs = 20;
constexpr int kLatencyOrders = 500;
constexpr int kLatencyBlocks = 5; // ours and bare alternate in blocks, so load hits both alike

size_t sink(char* p, size_t s, size_t n, void* out)
{
    static_cast<QByteArray*>(out)->append(p, qsizetype(s * n));
    return s * n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_ALL);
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
    db.execNative("PRAGMA synchronous=OFF");
    {
        vt::db::Transaction t(db);
        for (int i = 0; i < kOrders; ++i)
            db.exec("insert into shou (tid,订单号,姓名,电话,省,城市,区,详细地址,内件信息,总数量,channel) values "
                    "(:t,:t,'张三','13800000000','浙江省','杭州市','西湖区','文三路1号','衣服*1',1,'TB')",
                    {{":t", QString("T%1").arg(i)}});
        t.commit();
    }
    const Row sender = {{"快递", "ZTO"}, {"姓名", "李四"}, {"电话", "0571-88888888"}, {"省", "浙江省"},
                        {"城市", "杭州市"}, {"区县", "余杭区"}, {"街道", "仓前街道"}, {"详址", "文一西路"}, {"seller_id", "1"}};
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
    vt::waybill::NumberStore numbers;
    // The first `count` orders.
    auto ours = [&](bool store, const QString& url, int count) {
        vt::db::Dataset q(&db);
        q.setSql("select * from shou");
        q.open();
        int got = 0;
        for (q.first(); !q.eof() && q.recNo() <= count; q.next()) {
            const Row o = vt::db::rowOf(q);
            const qint64 id = q.asInteger("id");
            const QByteArray reply = http.post(url, relayBody("S1", buildRequest(ctx, o, sender, {})));
            const ReplyFields r = parseRelayGatewayReply(reply);
            if (!r.number)
                continue;
            // As the get-number window does: each number committed by the order's key at once.
            if (store)
                numbers.store(db, id, {*r.number, "中通快递", r.sortCode, r.sortCodeId, r.hub, r.hubCode});
            ++got;
        }
        numbers.release();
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

    std::vector<double> a, b, c;
    for (int rep = 0; rep < kReps; ++rep) {
        int n1 = 0, n2 = 0, n3 = 0;
        b.push_back(vt::bench::timeIt([&] { n1 = baseline(url, kOrders); }));
        c.push_back(vt::bench::timeIt([&] { n3 = ours(false, url, kOrders); }));
        a.push_back(vt::bench::timeIt([&] { n2 = ours(true, url, kOrders); }));
        if (n1 != kOrders || n2 != kOrders || n3 != kOrders) {
            std::fprintf(stderr, "incomplete run: baseline %d, ours %d/%d\n", n1, n3, n2);
            return 1;
        }
    }
    const double ma = vt::bench::median(a), mb = vt::bench::median(b), mc = vt::bench::median(c);

    // The relay 20 ms away: blocks of orders, ours and bare in turn, each side's blocks summed.
    constexpr int block = kLatencyOrders / kLatencyBlocks;
    double latencyOurs = 0, latencyBare = 0;
    for (int i = 0; i < kLatencyBlocks; ++i) {
        int n1 = 0, n2 = 0;
        latencyBare += vt::bench::timeIt([&] { n1 = baseline(slowUrl, block); });
        latencyOurs += vt::bench::timeIt([&] { n2 = ours(true, slowUrl, block); });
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
    std::printf("ratio=%.2f\n", ma / mb);
    curl_global_cleanup();
    return 0;
}
