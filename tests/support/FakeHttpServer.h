#pragma once
// A scripted HTTP peer on 127.0.0.1 for tests (relay, gateway, e-order service, web pages).
// Runs on its own threads; replies are raw bytes; every request is recorded as it came.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

namespace vt::test {

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/html; charset=GBK";
    QList<QPair<QByteArray, QByteArray>> headers; // extra response headers
    int delayMs = 0;          // wait before answering
    bool neverAnswer = false; // hold the request until the server stops (client timeouts)
    bool endless = false;     // `body` sent again and again, chunked, until the client stops reading

    static HttpReply bytes(const QByteArray& body, const QByteArray& contentType = "text/html; charset=GBK",
                           int status = 200)
    {
        HttpReply r;
        r.status = status;
        r.body = body;
        r.contentType = contentType;
        return r;
    }
    // A body without end: `chunk` repeated for as long as the client reads.
    static HttpReply endlessBody(const QByteArray& chunk, const QByteArray& contentType = "application/octet-stream")
    {
        HttpReply r = bytes(chunk, contentType);
        r.endless = true;
        return r;
    }
    static HttpReply hang()
    {
        HttpReply r;
        r.neverAnswer = true;
        return r;
    }
};

struct HttpRequest {
    QByteArray method;  // "GET", "POST", ...
    QByteArray path;    // path without the query
    QByteArray target;  // path and query as sent
    QByteArray query;   // raw text after '?', empty when none
    QByteArray version; // "HTTP/1.1", "HTTP/1.0"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;    // raw body bytes

    // First header of that name (case-insensitive), empty when missing.
    QByteArray header(const QByteArray& name) const;
};

class FakeHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    FakeHttpServer();
    ~FakeHttpServer(); // stops

    // Binds to 127.0.0.1 on a free port and starts serving; false when it cannot.
    bool start();
    void stop();
    bool running() const;
    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // Handler for one method ("GET", "POST", ...; empty for any) and path; wins over queued replies.
    void on(const QByteArray& method, const QByteArray& path, Handler handler);
    // Replies for a path (any method), taken in order; a path with nothing queued and no
    // handler answers the fallback reply (404 unless set).
    void queue(const QByteArray& path, const HttpReply& reply);
    void setFallback(const HttpReply& reply);
    // Applies to every request until changed: hold it unanswered, or delay each answer.
    void setNeverAnswer(bool on);
    void setDelay(int ms);

    QList<HttpRequest> requests() const;
    QList<HttpRequest> requests(const QByteArray& path) const;
    int requestCount() const;
    HttpRequest lastRequest() const;
    void clearRequests();
    // Waits until at least n requests have arrived (counted since the last clear).
    bool waitForRequests(int n, int timeoutMs = 5000) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vt::test
