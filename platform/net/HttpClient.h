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

namespace vt::net {

// Raised when a request cannot be completed: no connection, no answer in time, an answer
// that is not 2xx, or a cancelled request. The message is Chinese first (host not found,
// refused, no connection, timed out, ...), the technical text after it. status is the HTTP
// status, 0 when there was none.
class HttpError : public std::runtime_error {
public:
    HttpError(const QString& msg, int status = 0, bool timedOut = false)
        : std::runtime_error(msg.toStdString()), msg_(msg), status_(status), timedOut_(timedOut) {}
    QString message() const { return msg_; }
    int status() const { return status_; }
    bool timedOut() const { return timedOut_; }
private:
    QString msg_;
    int status_;
    bool timedOut_;
};

struct HttpSettings {
    QByteArray accept = "text/html, */*";
    QByteArray contentType = "application/x-www-form-urlencoded;charset=gbk";
    QByteArray userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    bool postAsHttp10 = true;       // posts go out as HTTP/1.0
    int connectTimeoutMs = 10000;   // connecting to the peer
    int timeoutMs = 60000;          // a whole post or GET, answer included
    int stallTimeoutMs = 30000;     // downloads: abort when no byte arrives for this long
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
    // GET into a file (written only when the whole answer arrived). Throws HttpError.
    void download(const QString& url, const QString& filePath) const;

    // Ends requests in flight on this client at once (they raise) and refuses new ones
    // until reset(); used when the program closes while a worker waits on the network.
    void abort();
    void reset();
    // true after abort() until reset().
    bool aborted() const { return aborted_; }

private:
    QByteArray perform(const QString& url, const QByteArray* postBody, bool stallOnly) const;

    mutable std::mutex m_;
    HttpSettings s_;
    std::atomic<bool> aborted_{false};
};

} // namespace vt::net
