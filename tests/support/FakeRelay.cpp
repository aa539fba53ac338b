/*
 * Plays a relay for tests by putting scripted replies on a FakeHttpServer. Each scripting call
 * turns an endpoint name into a path and stores a one-time or a standing reply under it, in a
 * Script shared with the server's handlers. The first reply for a path also registers its handler,
 * which asks the Script for an answer at each request. What clients sent is read back from the
 * server's record.
 */
#include "tests/support/FakeRelay.h"
#include "platform/text/Gbk.h"

#include <QMap>
#include <mutex>
#include <stdexcept>

namespace vt::test {

// Per endpoint: queued replies first, then the standing reply, else 404.
struct FakeRelay::Script {
    std::mutex m;
    QMap<QByteArray, QList<HttpReply>> queued;
    QMap<QByteArray, HttpReply> standing;

    HttpReply next(const QByteArray& path)
    {
        std::lock_guard lock(m);
        auto q = queued.find(path);
        // The emptied list stays in the map, and push() and always() rely on that key to know the
        // path has its handler.
        if (q != queued.end() && !q->isEmpty())
            return q->takeFirst();
        auto s = standing.find(path);
        if (s != standing.end())
            return *s;
        return HttpReply::bytes("not found", "text/plain", 404);
    }
};

FakeRelay::FakeRelay() : script_(std::make_shared<Script>())
{
    // Started here so that host() has its port as soon as the object exists.
    if (!server_.start())
        throw std::runtime_error("the fake relay cannot listen on 127.0.0.1");
}

FakeRelay::~FakeRelay()
{
    server_.stop();
}

QString FakeRelay::host() const
{
    return server_.baseUrl();
}

QString FakeRelay::base() const
{
    return host() + QStringLiteral("/ordhub/qx/");
}

QString FakeRelay::oldBase() const
{
    return host() + QStringLiteral("/ordhub/");
}

QByteArray FakeRelay::path(const QString& endpoint) const
{
    return QByteArrayLiteral("/ordhub/qx/") + endpoint.toUtf8();
}

void FakeRelay::push(const QString& endpoint, const HttpReply& r)
{
    const QByteArray p = path(endpoint);
    bool fresh = false;
    {
        std::lock_guard lock(script_->m);
        // Looked up before the reply is added, which would itself create the key.
        fresh = !script_->queued.contains(p) && !script_->standing.contains(p);
        script_->queued[p].append(r);
    }
    if (fresh) {
        // Registered after the reply is stored, so the first request already finds it. The handler
        // keeps the Script alive through its own shared pointer.
        auto s = script_;
        server_.on(QByteArray(), p, [s, p](const HttpRequest&) { return s->next(p); });
    }
}

void FakeRelay::reply(const QString& endpoint, const QString& text)
{
    replyBytes(endpoint, vt::text::toGbk(text));
}

void FakeRelay::replyBytes(const QString& endpoint, const QByteArray& bytes)
{
    push(endpoint, HttpReply::bytes(bytes));
}

void FakeRelay::replyStatus(const QString& endpoint, int status)
{
    push(endpoint, HttpReply::bytes("server error", "text/plain", status));
}

void FakeRelay::hang(const QString& endpoint)
{
    push(endpoint, HttpReply::hang());
}

void FakeRelay::always(const QString& endpoint, const QString& text)
{
    const QByteArray p = path(endpoint);
    bool fresh = false;
    {
        std::lock_guard lock(script_->m);
        fresh = !script_->queued.contains(p) && !script_->standing.contains(p);
        // Replaces an earlier standing reply but leaves the queue: with A queued and B standing,
        // requests get A, B, B.
        script_->standing[p] = HttpReply::bytes(vt::text::toGbk(text));
    }
    if (fresh) {
        auto s = script_;
        server_.on(QByteArray(), p, [s, p](const HttpRequest&) { return s->next(p); });
    }
}

QList<QByteArray> FakeRelay::bodies(const QString& endpoint) const
{
    QList<QByteArray> out;
    for (const HttpRequest& r : server_.requests(path(endpoint)))
        out << r.body;
    return out;
}

QStringList FakeRelay::bodyTexts(const QString& endpoint) const
{
    QStringList out;
    for (const QByteArray& b : bodies(endpoint))
        out << vt::text::fromGbk(b);
    return out;
}

QStringList FakeRelay::endpoints() const
{
    QStringList out;
    for (const HttpRequest& r : server_.requests()) {
        const QString p = QString::fromUtf8(r.path);
        // "/ordhub/qx/list" gives "list"; a path without a slash is kept whole, as -1 + 1 is 0.
        out << p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return out;
}

} // namespace vt::test
