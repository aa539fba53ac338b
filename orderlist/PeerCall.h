#pragma once
// One request to a peer on a thread of its own, with a client and time limits of its own, so the
// GUI thread never waits on the network. The answer comes back on the GUI thread; a call that was
// stopped, or whose owner is gone, delivers nothing. A stopped request's thread ends as soon as
// its client gives up and is joined later, so stopping never holds the GUI thread.
#include "platform/net/HttpClient.h"
#include "platform/net/RequestThreads.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vt::orderlist {

class PeerCall : public QObject {
    Q_OBJECT
public:
    struct Answer {
        bool ok = false;
        QByteArray body;
        QString error;
    };
    using Done = std::function<void(const Answer&)>;

    explicit PeerCall(QObject* parent = nullptr);
    ~PeerCall() override; // stops and joins

    bool running() const { return running_; }
    // Starts a POST; false when a call is still running.
    bool post(const vt::net::HttpSettings& settings, const QString& url, const QByteArray& body, Done done);
    // Ends the request in flight; its answer is not delivered.
    void stop();
    // Stops and waits until no thread of this call runs any more.
    void stopAndJoin();

private:
    struct Flight;
    void finished(const std::shared_ptr<Flight>& f);
    std::shared_ptr<Flight> flight_;
    vt::net::RequestThreads<Flight> stopping_; // stopped, their threads not yet joined
    bool running_ = false;
};

} // namespace vt::orderlist
