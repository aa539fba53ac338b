#include "waybill/PeerWait.h"

#include "platform/net/RequestThreads.h"
#include "platform/ui/PeerWaitWindow.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vt::waybill {

namespace {

// Beyond the request's own limit, the wait ends by itself after this much more.
constexpr int kGraceMs = 3000;

// One request in flight: the worker's own client and, once done, its reply.
struct Call : vt::net::RequestThread {
    explicit Call(const vt::net::HttpSettings& s) : RequestThread(s) {}
    std::mutex m;
    PeerReply reply;
    QPointer<QEventLoop> loop; // GUI thread only
    bool taken = false;        // GUI thread: the wait took the reply
    LateReply late;            // GUI thread: given the reply that comes after a stopped wait
};

// Every worker thread the waits started, joined once finished or when the program ends.
using Workers = vt::net::RequestThreads<Call>;

Workers& workers()
{
    static Workers w;
    return w;
}

bool g_lastStopped = false;

std::vector<QPointer<QDialog>>& openWaits()
{
    static std::vector<QPointer<QDialog>> w;
    return w;
}

// Replies of stopped waits that came while another wait stood (GUI thread): what their caller
// shows would sit behind that wait's hold on the seller's input, so they are handed over once
// no wait stands.
std::vector<std::shared_ptr<Call>>& heldLate()
{
    static std::vector<std::shared_ptr<Call>> h;
    return h;
}

// Gives the reply of a stopped wait to its caller's late handling, or holds it while a wait stands.
void handLate(const std::shared_ptr<Call>& call)
{
    if (call->taken || !call->late)
        return;
    if (currentPeerWait()) {
        heldLate().push_back(call);
        return;
    }
    call->taken = true;
    QByteArray body;
    {
        std::lock_guard<std::mutex> g(call->m);
        if (!call->reply.answered())
            return;
        body = call->reply.body;
    }
    call->late(body);
}

// The replies held while waits stood, from the event loop once the last wait is over.
void handHeldLate()
{
    if (heldLate().empty() || !qApp)
        return;
    QTimer::singleShot(0, qApp, [] {
        for (const std::shared_ptr<Call>& call : std::exchange(heldLate(), {}))
            handLate(call);
    });
}

PeerReply run(const vt::net::HttpClient& like, const QString& url, const QByteArray* body, int timeoutMs,
              const QString& what, LateReply late)
{
    vt::net::HttpSettings s = like.settings();
    s.timeoutMs = std::min(s.timeoutMs, timeoutMs);
    s.connectTimeoutMs = std::min(s.connectTimeoutMs, std::min(PeerTimeouts::kConnectMs, s.timeoutMs));
    auto call = std::make_shared<Call>(s);
    const bool post = body != nullptr;
    const QByteArray sent = post ? *body : QByteArray();

    // The worker: posts with its own client and hands the reply to the GUI thread.
    call->thread = std::thread([call, url, sent, post] {
        PeerReply r;
        try {
            r.body = post ? call->client.post(url, sent) : call->client.get(url);
            r.outcome = PeerReply::Answered;
        } catch (const vt::net::HttpError& e) {
            // An abort is a stop (the wait's own limit says otherwise below), never a failure
            // worth another attempt.
            r.outcome = call->client.aborted() ? PeerReply::Stopped
                        : e.timedOut()         ? PeerReply::TimedOut
                                               : PeerReply::Failed;
            r.error = e.message();
            r.status = e.status();
            r.body = e.body();
        }
        {
            std::lock_guard<std::mutex> g(call->m);
            call->reply = r;
        }
        call->done = true;
        vt::ui::postToGuiThread([call] {
            if (call->loop) {
                call->loop->quit();
                return;
            }
            // Nobody waits any more: a reply of a stopped wait goes to its caller's late handling.
            handLate(call);
        });
    });
    // Off the GUI thread nothing freezes: the caller simply waits.
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        call->join();
        std::lock_guard<std::mutex> g(call->m);
        return call->reply;
    }
    workers().add(call);

    QEventLoop loop;
    call->loop = &loop;
    auto* window = new vt::ui::PeerWaitWindow(what);
    openWaits().push_back(window);
    bool stopped = false;
    const bool keepsRunning = bool(late);
    QObject::connect(window->stop, &QPushButton::clicked, &loop, [&] {
        stopped = true;
        if (!keepsRunning)
            call->client.abort();
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    bool limitHit = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        limitHit = true;
        call->client.abort();
        loop.quit();
    });
    limit.start(s.timeoutMs + kGraceMs);
    if (!call->done)
        loop.exec(QEventLoop::AllEvents);
    limit.stop();
    call->loop = nullptr;
    openWaits().erase(std::remove_if(openWaits().begin(), openWaits().end(),
                                     [window](const QPointer<QDialog>& w) { return !w || w.data() == window; }),
                      openWaits().end());
    window->finish();
    window->deleteLater();
    g_lastStopped = stopped;
    if (!currentPeerWait())
        handHeldLate();

    if (!call->done) {
        // The worker ends by itself once its client gives up; it is joined later. A stopped
        // request that goes on hands its reply to the caller's late handling.
        if (stopped && !limitHit)
            call->late = std::move(late);
        PeerReply r;
        r.outcome = stopped ? PeerReply::Stopped : PeerReply::TimedOut;
        r.error = stopped ? QStringLiteral("已停止") : QStringLiteral("等待超时");
        return r;
    }
    call->taken = true;
    std::lock_guard<std::mutex> g(call->m);
    PeerReply r = call->reply;
    if (stopped && !r.answered())
        r.outcome = PeerReply::Stopped;
    else if (limitHit && r.stopped())
        r.outcome = PeerReply::TimedOut;
    // Ended by the program (every request in flight stopped as it ends): a stop as well.
    g_lastStopped = r.stopped();
    return r;
}

} // namespace

PeerReply postAndWait(const vt::net::HttpClient& like, const QString& url, const QByteArray& body, int timeoutMs,
                      const QString& what, LateReply late)
{
    return run(like, url, &body, timeoutMs, what, std::move(late));
}

PeerReply getAndWait(const vt::net::HttpClient& like, const QString& url, int timeoutMs, const QString& what)
{
    return run(like, url, nullptr, timeoutMs, what, {});
}

bool lastPeerWaitStopped()
{
    return g_lastStopped;
}

int heldLateReplies()
{
    return int(heldLate().size());
}

QDialog* currentPeerWait()
{
    auto& w = openWaits();
    while (!w.empty() && !w.back())
        w.pop_back();
    return w.empty() ? nullptr : w.back().data();
}

void stopPeerCalls()
{
    workers().stopAll();
}

} // namespace vt::waybill
