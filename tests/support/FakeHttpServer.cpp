// Same configuration as the system's compiled cpp-httplib (its types depend on it).
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include <httplib.h>

#include "tests/support/FakeHttpServer.h"

#include <QMap>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vt::test {

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// State shared by the test's thread and the server's workers. The mutex m guards the members
// declared after it; server, thread and port stand outside it and are set up by start() and
// stop(). The condition variable serves two events, a request recorded and the server stopping, so
// each wait on it checks its own predicate.
struct FakeHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;

    mutable std::mutex m;
    mutable std::condition_variable cv;
    bool stopping = false;
    bool neverAnswer = false;
    int delayMs = 0;
    // Holds one entry per method and path, because on() replaces. The first match wins, so an
    // entry for any method that was added earlier beats a later one for "GET".
    QList<QPair<QPair<QByteArray, QByteArray>, Handler>> handlers; // (method, path) -> handler
    QMap<QByteArray, QList<HttpReply>> queues;
    HttpReply fallback = HttpReply::bytes("not found", "text/plain", 404);
    QList<HttpRequest> seen;

    static HttpRequest convert(const httplib::Request& req)
    {
        HttpRequest r;
        r.method = QByteArray::fromStdString(req.method);
        r.target = QByteArray::fromStdString(req.target);
        // Split at the first '?': "/a?b=1?c" gives the path "/a" and the query "b=1?c".
        const qsizetype q = r.target.indexOf('?');
        r.path = q < 0 ? r.target : r.target.left(q);
        r.query = q < 0 ? QByteArray() : r.target.mid(q + 1);
        r.version = QByteArray::fromStdString(req.version);
        for (const auto& [k, v] : req.headers)
            r.headers.append({QByteArray::fromStdString(k), QByteArray::fromStdString(v)});
        r.body = QByteArray(req.body.data(), static_cast<qsizetype>(req.body.size()));
        return r;
    }

    // Waits up to ms (forever when negative) unless the server stops; true when stopped.
    bool waitStop(std::unique_lock<std::mutex>& lock, int ms)
    {
        if (ms < 0) {
            cv.wait(lock, [&] { return stopping; });
            return true;
        }
        // The lock is released during the wait, so other workers go on. False means the whole
        // delay passed without a stop.
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }

    // Runs on a worker thread, several at once. The reply is chosen under the lock, a handler is
    // called without it, and the lock is taken again for holding or delaying.
    void serve(const httplib::Request& req, httplib::Response& res)
    {
        const HttpRequest r = convert(req);
        Handler handler;
        HttpReply reply;
        bool haveReply = false;
        {
            std::unique_lock lock(m);
            // Recorded before any reply is chosen, so waitForRequests() also sees a request that
            // is then held, and a handler finds its own request in the list.
            seen.append(r);
            cv.notify_all();
            for (const auto& h : handlers) {
                if ((h.first.first.isEmpty() || h.first.first == r.method) && h.first.second == r.path) {
                    handler = h.second;
                    break;
                }
            }
            // An empty Handler given to on() counts as none, and the queue or the fallback
            // answers.
            if (!handler) {
                auto it = queues.find(r.path);
                if (it != queues.end() && !it->isEmpty())
                    reply = it->takeFirst();
                else
                    reply = fallback;
                haveReply = true;
            }
        }
        // Called without the lock, so a handler may itself use on(), queue() or requests(); m is
        // not recursive and would deadlock. Two workers can be in the same handler at once.
        if (!haveReply)
            reply = handler(r);

        {
            std::unique_lock lock(m);
            if (neverAnswer || reply.neverAnswer) {
                // Only stopping ends this wait: setNeverAnswer(false) does not release a request
                // already held.
                waitStop(lock, -1);
                res.status = 503;
                return;
            }
            // The reply's own delay replaces the general one and is not added: 50 against a
            // general 200 waits 50 ms, while 0 waits 200.
            const int delay = reply.delayMs > 0 ? reply.delayMs : delayMs;
            if (delay > 0 && waitStop(lock, delay)) {
                res.status = 503;
                return;
            }
        }
        res.status = reply.status;
        for (const auto& h : reply.headers)
            res.set_header(h.first.toStdString(), h.second.toStdString());
        if (reply.endless && !reply.body.isEmpty()) {
            // Copied into the provider, which httplib calls after serve() has returned and its
            // locals are gone.
            const QByteArray chunk = reply.body;
            res.set_chunked_content_provider(reply.contentType.toStdString(), [this, chunk](size_t, httplib::DataSink& sink) {
                {
                    std::lock_guard lock(m);
                    // Ends the stream on a stop; otherwise a client that keeps reading would hold
                    // its worker, and the join in stop() with it.
                    if (stopping)
                        return false;
                }
                return sink.write(chunk.constData(), static_cast<size_t>(chunk.size()));
            });
            return;
        }
        res.set_content(std::string(reply.body.constData(), static_cast<size_t>(reply.body.size())),
                        reply.contentType.toStdString());
    }
};

FakeHttpServer::FakeHttpServer() : d(std::make_unique<Impl>())
{
    auto h = [this](const httplib::Request& req, httplib::Response& res) { d->serve(req, res); };
    const char* any = ".*";
    d->server.Get(any, h);
    d->server.Post(any, h);
    d->server.Put(any, h);
    d->server.Patch(any, h);
    d->server.Delete(any, h);
    d->server.Options(any, h);
}

FakeHttpServer::~FakeHttpServer()
{
    stop();
}

bool FakeHttpServer::start()
{
    if (d->thread.joinable())
        return true;
    {
        std::lock_guard lock(d->m);
        // Cleared before listening, since after an earlier stop() a held or delayed request would
        // get 503 at once.
        d->stopping = false;
    }
    // A held request keeps its worker until the server stops, and a browser keeps up to six idle
    // connections, each on a worker of its own: the default pool of eight would leave a later
    // request unserved.
    d->server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Bound on the caller's thread, so the port is known before the serving thread exists. A
    // restart may get another port, so baseUrl() has to be read again.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return false;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Waits up to about one second (500 times 2 ms) for the listening loop to come up.
    for (int i = 0; i < 500 && !d->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return d->server.is_running();
}

// The order matters: held requests are released first, because the join waits for the workers they
// occupy. A second call finds no thread to join. Calling it from a handler would make the join
// wait for that handler itself.
void FakeHttpServer::stop()
{
    {
        std::lock_guard lock(d->m);
        // Set under the lock so that a worker between its check and its sleep cannot miss the
        // wake-up.
        d->stopping = true; // releases held requests
    }
    d->cv.notify_all();
    if (d->thread.joinable()) {
        d->server.stop();
        d->thread.join();
    }
}

bool FakeHttpServer::running() const
{
    return d->server.is_running();
}

int FakeHttpServer::port() const
{
    return d->port;
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void FakeHttpServer::on(const QByteArray& method, const QByteArray& path, Handler handler)
{
    std::lock_guard lock(d->m);
    for (auto& h : d->handlers) {
        if (h.first.first == method && h.first.second == path) {
            // Replaced in place, so the entry keeps its rank in the search order.
            h.second = std::move(handler);
            return;
        }
    }
    d->handlers.append({{method, path}, std::move(handler)});
}

void FakeHttpServer::queue(const QByteArray& path, const HttpReply& reply)
{
    std::lock_guard lock(d->m);
    // The key is compared with the path without its query, so a '?' in it would never match.
    d->queues[path].append(reply);
}

void FakeHttpServer::setFallback(const HttpReply& reply)
{
    std::lock_guard lock(d->m);
    d->fallback = reply;
}

void FakeHttpServer::setNeverAnswer(bool on)
{
    std::lock_guard lock(d->m);
    d->neverAnswer = on;
}

void FakeHttpServer::setDelay(int ms)
{
    std::lock_guard lock(d->m);
    d->delayMs = ms;
}

QList<HttpRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(d->m);
    return d->seen;
}

QList<HttpRequest> FakeHttpServer::requests(const QByteArray& path) const
{
    std::lock_guard lock(d->m);
    QList<HttpRequest> out;
    for (const auto& r : d->seen)
        if (r.path == path)
            out.append(r);
    return out;
}

int FakeHttpServer::requestCount() const
{
    std::lock_guard lock(d->m);
    return static_cast<int>(d->seen.size());
}

HttpRequest FakeHttpServer::lastRequest() const
{
    std::lock_guard lock(d->m);
    return d->seen.isEmpty() ? HttpRequest() : d->seen.last();
}

void FakeHttpServer::clearRequests()
{
    std::lock_guard lock(d->m);
    d->seen.clear();
}

bool FakeHttpServer::waitForRequests(int n, int timeoutMs) const
{
    std::unique_lock lock(d->m);
    // Woken by each recorded request; false when the time runs out first.
    return d->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->seen.size() >= n; });
}

} // namespace vt::test
