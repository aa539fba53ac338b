#pragma once
// Waiting for a waybill peer without freezing the program. The request (address and body, taken
// on the GUI thread) is posted by a worker thread with its own HTTP client; meanwhile the GUI
// thread keeps serving events, user input outside the wait window is held back, and after a
// short moment the wait window shows what is awaited with a 停止 button. The reply comes back
// through the GUI-thread hand-over.
#include "platform/net/HttpClient.h"
#include <QByteArray>
#include <QString>
#include <functional>

class QDialog;

namespace vt::waybill {

// Whole-request limits that fit each kind of request (connecting: at most kConnectMs).
struct PeerTimeouts {
    static constexpr int kConnectMs = 8000;
    static constexpr int kNumberMs = 20000;   // one waybill number
    static constexpr int kAccountMs = 15000;  // account and quota query
    static constexpr int kCancelMs = 15000;   // cancel of one order's numbers
    static constexpr int kUpdateMs = 15000;   // update of one order's waybill data
    static constexpr int kShipMs = 30000;     // one ship request of up to 20 orders
    static constexpr int kQueryMs = 15000;    // reachability and area queries
};

struct PeerReply {
    enum Outcome { Answered, Failed, TimedOut, Stopped };
    Outcome outcome = Failed;
    QByteArray body;   // the answer; with a failing status, what the peer sent with it
    int status = 0;    // the failing HTTP status, 0 when there was none
    QString error;
    bool answered() const { return outcome == Answered; }
    bool stopped() const { return outcome == Stopped; }
    // A quick failure (refused connection, an error status) that one more attempt may mend;
    // a request that ran into its limit or was stopped (by 停止 or by the program ending every
    // request in flight) is not tried again.
    bool worthRetry() const { return outcome == Failed; }
};

// What the caller does with a reply that arrives after the wait for it was stopped
// (on the GUI thread): a peer that issues something for a request (a waybill number) may have
// issued it whether or not anyone still waits.
using LateReply = std::function<void(const QByteArray& body)>;

// Posts body to url with the settings of `like` (headers, HTTP version) and the shorter of its
// limit and timeoutMs, and waits as described above; `what` names the wait in the window. With
// `late`, 停止 ends the wait but not the request, and a reply that comes within the request's
// limit is given to `late`; without it, 停止 ends the request too.
PeerReply postAndWait(const vt::net::HttpClient& like, const QString& url, const QByteArray& body, int timeoutMs,
                      const QString& what, LateReply late = {});
PeerReply getAndWait(const vt::net::HttpClient& like, const QString& url, int timeoutMs, const QString& what);

// Whether the last wait that ended was stopped by the user.
bool lastPeerWaitStopped();

// Replies of stopped waits that came while another wait stood: their late handling runs once no
// wait stands, so that what it shows is never held back behind a wait. How many are held now.
int heldLateReplies();

// The wait window while a wait runs (else nullptr); its 停止 button ends the wait.
QDialog* currentPeerWait();

// Ends every request still in flight and joins the worker threads; run when the program ends.
void stopPeerCalls();

} // namespace vt::waybill
