#pragma once
// A fake order relay on 127.0.0.1: scripted replies per endpoint, given as text and sent as
// GBK bytes (or as raw bytes), and the raw body of every request kept for byte comparisons.
#include "tests/support/FakeHttpServer.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace vt::test {

class FakeRelay {
public:
    FakeRelay();    // starts serving
    ~FakeRelay();

    // "http://127.0.0.1:<port>", the relay host.
    QString host() const;
    // host + "/ordhub/qx/" and host + "/ordhub/": the newer and the older base.
    QString base() const;
    QString oldBase() const;

    // Queued replies for an endpoint of the newer base ("order.jsp"), taken in order; when the
    // queue is empty the endpoint answers its standing reply (set by always(), else a 404).
    void reply(const QString& endpoint, const QString& text);
    void replyBytes(const QString& endpoint, const QByteArray& bytes);
    void replyStatus(const QString& endpoint, int status);   // a failing HTTP answer
    void hang(const QString& endpoint);                      // one request never answered
    void always(const QString& endpoint, const QString& text);

    // Raw request bodies of an endpoint, in arrival order, and the same decoded from GBK.
    QList<QByteArray> bodies(const QString& endpoint) const;
    QStringList bodyTexts(const QString& endpoint) const;
    // Endpoints of all requests, in arrival order ("token.jsp", "order.jsp", ...).
    QStringList endpoints() const;
    QList<HttpRequest> requests() const { return server_.requests(); }
    void clear() { server_.clearRequests(); }

    FakeHttpServer& server() { return server_; }

private:
    struct Script;
    QByteArray path(const QString& endpoint) const;
    void push(const QString& endpoint, const HttpReply& r);
    std::shared_ptr<Script> script_;
    FakeHttpServer server_;
};

} // namespace vt::test
