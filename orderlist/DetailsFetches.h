#pragma once
// The order-details window's peers, never waited for on the GUI thread: missing item pictures
// come through the order grid's picture cache, the buyer's online state from a worker thread
// with a client and time limit of its own. Answers and failures are kept for the run, so a row
// click asks no peer twice; what arrives later reaches the window if it still shows that order.
#include "orderlist/OrderDetails.h"
#include "platform/net/RequestThreads.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class OrderListSlice;

namespace vt::orderlist {

class PictureCache;

class DetailsFetches : public QObject {
    Q_OBJECT
public:
    // Whole online-state request, connecting included.
    static constexpr int kOnlineConnectMs = 5000;
    static constexpr int kOnlineTimeoutMs = 10000;

    DetailsFetches(OrderListSlice* slice, QObject* parent);
    ~DetailsFetches() override; // stops

    // Ends the requests in flight and joins their threads; their answers are dropped.
    void stop();

    // Fills the window with details; missing pictures are fetched and filled in when they come.
    void show(const OrderDetails& details, PictureCache* pictures, const QString& pictureFolder);
    // The buyer's state from what is known, else asked of the status service at url.
    void online(const QString& buyerId, const QString& url);

    // Requests sent to the status service this run.
    int onlineRequests() const { return onlineRequests_; }

private:
    struct Call;
    void pictureReady(const QString& url);
    void onlineAnswered(const QString& buyerId, int state);

    OrderListSlice* slice_;
    OrderDetails shown_;
    QString pictureFolder_;
    PictureCache* pictures_ = nullptr;
    QHash<QString, int> online_; // buyer id -> 1 online, 0 offline, -1 not answered
    QSet<QString> asking_;
    vt::net::RequestThreads<Call> calls_;
    int onlineRequests_ = 0;
};

} // namespace vt::orderlist
