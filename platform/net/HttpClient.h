#pragma once
// Blocking HTTP client on libcurl: form posts with raw bodies, GET, downloads to a file.
// Every request uses a fresh connection, so a client may be used from several threads.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <mutex>
#include <stdexcept>

class QIODevice;

namespace vt::net {

// Raised when a request cannot be completed: no connection, no answer in time, an answer
// that is not 2xx, or a cancelled request. The message is Chinese first (host not found,
// refused, no connection, timed out, ...), the technical text after it. status is the HTTP
// status, 0 when there was none.
class HttpError : public std::runtime_error {
public:
    HttpError(const QString& msg, int status = 0, bool timedOut = false, bool tooLarge = false, QByteArray body = {})
        : std::runtime_error(msg.toStdString()), msg_(msg), status_(status), timedOut_(timedOut), tooLarge_(tooLarge),
          body_(std::move(body)) {}
    QString message() const { return msg_; }
    int status() const { return status_; }
    // What the peer sent with a failing status (within the request's byte limit).
    const QByteArray& body() const { return body_; }
    bool timedOut() const { return timedOut_; }
    // The answer was longer than the request's byte limit; reading it stopped there.
    bool tooLarge() const { return tooLarge_; }
    // How far the request came before it failed: a connection to the peer, the peer's answer begun.
    bool connected() const { return connected_; }
    bool answerBegun() const { return answerBegun_; }
    HttpError& reached(bool connected, bool answerBegun)
    {
        connected_ = connected;
        answerBegun_ = answerBegun;
        return *this;
    }
private:
    QString msg_;
    int status_;
    bool timedOut_;
    bool tooLarge_;
    QByteArray body_;
    bool connected_ = false;
    bool answerBegun_ = false;
};

// "4KB", "128MB": a byte limit as a seller reads it.
QString byteLimitText(qint64 bytes);

struct HttpSettings {
    QByteArray accept = "text/html, */*";
    QByteArray contentType = "application/x-www-form-urlencoded;charset=gbk";
    QByteArray userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    bool postAsHttp10 = true;       // posts go out as HTTP/1.0
    int connectTimeoutMs = 10000;   // connecting to the peer
    int timeoutMs = 60000;          // a whole post or GET, answer included
    int stallTimeoutMs = 30000;     // downloads: abort when no byte arrives for this long
    // The longest answer taken from the peer (posts, GETs and downloads); a longer one is refused
    // with tooLarge() once the limit is passed, without reading on. A request's own limit
    // (download's maxBytes) takes its place.
    qint64 maxBodyBytes = 64LL * 1024 * 1024;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
};

class HttpClient {
public:
    HttpClient();
    explicit HttpClient(const HttpSettings& s);

    HttpSettings settings() const;
    void setSettings(const HttpSettings& s);
    void setTimeouts(int connectMs, int totalMs);

    // POST of a body that is sent byte for byte; returns the reply body. Throws HttpError.
    QByteArray post(const QString& url, const QByteArray& body) const;
    // GET; returns the reply body. Throws HttpError.
    QByteArray get(const QString& url) const;
    // GET streamed into a file, which is written only when the whole answer arrived; at most
    // maxBytes (the settings' maxBodyBytes when negative). Throws HttpError.
    void download(const QString& url, const QString& filePath, qint64 maxBytes = -1) const;

    // Ends requests in flight on this client at once (they raise) and refuses new ones
    // until reset(); used when the program closes while a worker waits on the network.
    void abort();
    void reset();
    // true after abort() until reset().
    bool aborted() const { return aborted_; }

private:
    QByteArray perform(const QString& url, const QByteArray* postBody, bool stallOnly, QIODevice* sink = nullptr,
                       qint64 maxBytes = -1) const;

    mutable std::mutex m_;
    HttpSettings s_;
    std::atomic<bool> aborted_{false};
};

} // namespace vt::net
