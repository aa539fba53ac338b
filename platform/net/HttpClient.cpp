/*
 * Runs one blocking HTTP exchange per call with libcurl. post, get and download all go through
 * perform, which copies the settings under the mutex, prepares a curl handle, collects the answer
 * through writeBody and turns a bad outcome into an HttpError. A Transfer on perform's stack
 * connects the curl callbacks to that one call. After the settings are copied, the atomic aborted_
 * flag is the only client state a running request still reads, so new settings affect later
 * requests only.
 */
#include "platform/net/HttpClient.h"
#include "platform/net/NetFailure.h"

#include <QFile>
#include <algorithm>
#include <QSaveFile>
#include <cerrno>
#include <curl/curl.h>

namespace vt::net {

namespace {

// curl_global_init must come before the first handle and is not thread-safe in every libcurl
// build, so both constructors pass through this once-flag.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// overLimit and sinkFailed record why writeBody stopped, because curl itself reports both cases as
// the same write error.
struct Transfer {
    QByteArray body;
    QIODevice* sink = nullptr; // the answer goes here instead of into body
    qint64 limit = 0;          // bytes taken at most
    qint64 received = 0;
    bool overLimit = false;
    bool sinkFailed = false;
    const std::atomic<bool>* aborted = nullptr;
};

// Takes the answer's bytes up to the limit; past it (or when the file cannot be written) the
// transfer stops at once, so an endless answer costs no more than the limit.
size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 n = static_cast<qint64>(size * count);
    // The chunk that would cross the limit is refused whole: with a limit of 10 and 8 received, 2
    // more bytes are taken but 3 are not. Returning a count other than the chunk's size makes curl
    // end the transfer.
    if (t->received + n > t->limit) {
        t->overLimit = true;
        return 0;
    }
    t->received += n;
    if (t->sink) {
        if (t->sink->write(data, n) != n) {
            t->sinkFailed = true;
            return 0;
        }
    } else {
        t->body.append(data, static_cast<qsizetype>(n));
    }
    return size * count;
}

// curl calls this during the transfer and also while it waits. A non-zero return ends
// curl_easy_perform with CURLE_ABORTED_BY_CALLBACK, which failureOf maps to Cancelled.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    return t->aborted && t->aborted->load() ? 1 : 0;
}

// One handle per thread, reset before each request: a request still gets a connection of its
// own (FORBID_REUSE, FRESH_CONNECT), without building a new handle and its caches every time.
struct ThreadHandle {
    CURL* h = nullptr;
    bool busy = false;
    ~ThreadHandle()
    {
        if (h)
            curl_easy_cleanup(h);
    }
};

// Borrows the thread's cached handle, or makes one of its own when the cached one is already in
// use on this thread. owner is set only for a borrowed handle and decides who frees it. h stays
// null if curl gives no handle, so it must be checked before use.
struct Easy {
    Easy()
    {
        static thread_local ThreadHandle cached;
        if (!cached.busy) {
            if (!cached.h)
                cached.h = curl_easy_init();
            else
                curl_easy_reset(cached.h);
            if (cached.h) {
                h = cached.h;
                owner = &cached;
                cached.busy = true;
                return;
            }
        }
        h = curl_easy_init();
    }
    CURL* h = nullptr;
    ThreadHandle* owner = nullptr;
    curl_slist* headers = nullptr;
    ~Easy()
    {
        // curl keeps only a pointer to the header list, so the list has to live until the transfer
        // is over and is freed here.
        if (headers)
            curl_slist_free_all(headers);
        // A borrowed handle is only marked free again; ThreadHandle cleans it up when the thread
        // ends.
        if (owner)
            owner->busy = false;
        else if (h)
            curl_easy_cleanup(h);
    }
};

NetFailure failureOf(CURLcode rc, long osError)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NetFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        // osError matters only here: a failed connect counts as Refused for ECONNREFUSED and as
        // NoConnection for any other value, 0 included.
        return osError == ECONNREFUSED ? NetFailure::Refused : NetFailure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return NetFailure::TimedOut;
    case CURLE_ABORTED_BY_CALLBACK:
        return NetFailure::Cancelled;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return NetFailure::Interrupted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return NetFailure::Secure;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return NetFailure::BadAddress;
    default:
        return NetFailure::Other;
    }
}

} // namespace

HttpClient::HttpClient()
{
    globalInit();
}

HttpClient::HttpClient(const HttpSettings& s) : s_(s)
{
    globalInit();
}

HttpSettings HttpClient::settings() const
{
    std::lock_guard lock(m_);
    return s_;
}

void HttpClient::setSettings(const HttpSettings& s)
{
    std::lock_guard lock(m_);
    s_ = s;
}

// stallTimeoutMs is left as it was, so of these two values a download feels only the connect
// timeout.
void HttpClient::setTimeouts(int connectMs, int totalMs)
{
    std::lock_guard lock(m_);
    s_.connectTimeoutMs = connectMs;
    s_.timeoutMs = totalMs;
}

void HttpClient::abort()
{
    aborted_ = true;
}

void HttpClient::reset()
{
    // Call this after the aborted requests have ended; one that has not yet seen the flag would
    // simply carry on.
    aborted_ = false;
}

// Picks the largest unit that divides the limit evenly, so nothing is rounded: 67108864 gives
// "64MB", 1572864 gives "1536KB", and 1536 stays a plain byte count.
QString byteLimitText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1KB").arg(bytes / 1024);
    return QStringLiteral("%1字节").arg(bytes);
}

// A null postBody means GET. With a sink the answer goes there and the returned array is empty.
QByteArray HttpClient::perform(const QString& url, const QByteArray* postBody, bool stallOnly, QIODevice* sink,
                               qint64 maxBytes) const
{
    if (aborted_)
        throw HttpError(failureText(NetFailure::Cancelled));
    const HttpSettings s = settings();
    Easy e;
    if (!e.h)
        throw HttpError(QStringLiteral("网络请求无法建立。"));
    Transfer t;
    t.aborted = &aborted_;
    t.sink = sink;
    // Only a negative maxBytes selects the settings' limit. 0 is a real limit, under which
    // writeBody refuses the first byte.
    t.limit = maxBytes >= 0 ? maxBytes : s.maxBodyBytes;
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(e.h, CURLOPT_URL, u.constData());
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable with requests
    // on several threads.
    curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e.h, CURLOPT_PROXY, "");          // no proxy, also not from the environment
    // A redirect is not followed; its 3xx status ends in the HttpError thrown below for anything
    // but 2xx.
    curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e.h, CURLOPT_FORBID_REUSE, 1L);   // every request on its own connection
    curl_easy_setopt(e.h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &t);
    // An answer that announces more than the limit is refused before its body is read.
    curl_easy_setopt(e.h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));
    // curl calls the progress function only when NOPROGRESS is off; without this line abort()
    // could not stop a running transfer.
    curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, &t);
    if (s.connectTimeoutMs > 0)
        curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    // A download has no total time limit, only a stall check in whole seconds: 30000 ms gives 30,
    // and 500 ms would give 0, which turns the check off, so it is raised to 1.
    if (stallOnly) {
        if (s.stallTimeoutMs > 0) {
            curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(s.stallTimeoutMs / 1000)));
        }
    } else if (s.timeoutMs > 0) {
        curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeoutMs));
    }
    if (!s.userAgent.isEmpty())
        curl_easy_setopt(e.h, CURLOPT_USERAGENT, s.userAgent.constData());

    const auto header = [&e](const QByteArray& line) { e.headers = curl_slist_append(e.headers, line.constData()); };
    header("Accept: " + s.accept);
    if (postBody) {
        header("Content-Type: " + s.contentType);
        // An HTTP/1.0 post never carries Expect; each header line costs libcurl a scan per
        // header it writes, so the empty one goes only where it stops "100-continue".
        if (!s.postAsHttp10)
            header("Expect:");
    }
    for (const auto& h : s.extraHeaders)
        header(h.first + ": " + h.second);
    curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);

    if (postBody) {
        curl_easy_setopt(e.h, CURLOPT_POST, 1L);
        // curl reads the body in place, so it must outlive the transfer. The explicit size lets
        // zero bytes inside it be sent too.
        curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
        if (s.postAsHttp10)
            curl_easy_setopt(e.h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    } else {
        curl_easy_setopt(e.h, CURLOPT_HTTPGET, 1L);
    }

    char err[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, err);
    const CURLcode rc = curl_easy_perform(e.h);
    // These two flags are tested before rc, since a stop by writeBody would otherwise surface as a
    // general network failure.
    if (t.overLimit || rc == CURLE_FILESIZE_EXCEEDED)
        throw HttpError(QStringLiteral("服务器的回复超过%1，已拒收。").arg(byteLimitText(t.limit)), 0, false, true);
    if (t.sinkFailed)
        throw HttpError(QStringLiteral("下载的内容无法写入文件。"));
    if (rc != CURLE_OK) {
        long osError = 0;
        curl_easy_getinfo(e.h, CURLINFO_OS_ERRNO, &osError);
        const QString detail = QString::fromUtf8(err[0] ? err : curl_easy_strerror(rc));
        curl_off_t connectTime = 0;
        long answered = 0;
        // A connect time above 0 shows that the peer was reached, and a non-zero response code
        // that its answer had begun.
        curl_easy_getinfo(e.h, CURLINFO_CONNECT_TIME_T, &connectTime);
        curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &answered);
        throw HttpError(failureText(failureOf(rc, osError), detail), 0, rc == CURLE_OPERATION_TIMEDOUT)
            .reached(connectTime > 0, answered != 0);
    }
    long status = 0;
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
    // With a sink, the error page went there and t.body is empty; the throw keeps download from
    // committing it.
    if (status < 200 || status >= 300)
        throw HttpError(QStringLiteral("服务器未能处理请求，请稍后再试。（HTTP %1）").arg(status), static_cast<int>(status), false,
                        false, t.body);
    return t.body;
}

QByteArray HttpClient::post(const QString& url, const QByteArray& body) const
{
    return perform(url, &body, false);
}

QByteArray HttpClient::get(const QString& url) const
{
    return perform(url, nullptr, false);
}

void HttpClient::download(const QString& url, const QString& filePath, qint64 maxBytes) const
{
    // If perform throws, f is destroyed uncommitted, which discards the partial data and leaves an
    // earlier file at filePath untouched.
    QSaveFile f(filePath);
    if (!f.open(QIODevice::WriteOnly))
        throw HttpError(QStringLiteral("下载的文件%1无法保存。").arg(filePath));
    // Streamed into the file as it arrives; the file is put in place only when all of it came.
    perform(url, nullptr, true, &f, maxBytes);
    if (!f.commit())
        throw HttpError(QStringLiteral("下载的文件%1无法保存。").arg(filePath));
}

} // namespace vt::net
