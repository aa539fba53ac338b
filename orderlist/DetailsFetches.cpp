/*
 * Fills the order-details window at once with what is known and adds pictures and the buyer's
 * online state as they arrive. The details shown are kept, so a late picture can be put into them
 * and the window filled again. An online request runs on a worker thread, but its answer is queued
 * back to this object's thread, where the maps of known and asked buyers are used without a lock.
 */
#include "orderlist/DetailsFetches.h"

#include "orderlist/Relay.h"
#include "orderlist/OrderListSlice.h"
#include "orderlist/PictureCache.h"
#include "platform/net/HttpClient.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <thread>

namespace vt::orderlist {

// Defined here so the header can do with a forward declaration.
struct DetailsFetches::Call : vt::net::RequestThread {
    using RequestThread::RequestThread;
};

DetailsFetches::DetailsFetches(OrderListSlice* slice, QObject* parent) : QObject(parent), slice_(slice) {}

DetailsFetches::~DetailsFetches()
{
    stop();
}

void DetailsFetches::stop()
{
    calls_.stopAll();
}

void DetailsFetches::show(const OrderDetails& details, PictureCache* pictures, const QString& pictureFolder)
{
    shown_ = details;
    pictureFolder_ = pictureFolder;
    // Connected only when the cache changes; connecting at each call would run pictureReady
    // several times per picture. A null cache keeps the former one.
    if (pictures && pictures != pictures_) {
        if (pictures_)
            disconnect(pictures_, nullptr, this, nullptr);
        pictures_ = pictures;
        connect(pictures_, &PictureCache::ready, this, &DetailsFetches::pictureReady);
    }
    if (slice_->OrderDetailsWindow)
        slice_->OrderDetailsWindow->fill(shown_);
    if (!pictures_)
        return;
    for (const OrderDetailsLine& line : shown_.lines)
        if (line.pictureFile.isEmpty() && !line.picture.isEmpty()) {
            // The cache fetches into the folder only when it is there.
            QDir().mkpath(pictureFolder_);
            pictures_->picture(line.picture);
        }
}

void DetailsFetches::pictureReady(const QString& url)
{
    bool changed = false;
    // Lines sharing a url all get the file, and the window is refilled once. A picture of an order
    // no longer shown matches no line, unless the new order uses it too.
    for (OrderDetailsLine& line : shown_.lines) {
        if (line.picture != url || !line.pictureFile.isEmpty())
            continue;
        const QString file = pictureFolder_ + PictureCache::fileName(url);
        if (QFileInfo(file).isFile() && QImageReader(file).canRead()) {
            line.pictureFile = file;
            changed = true;
        }
    }
    if (changed && slice_->OrderDetailsWindow)
        slice_->OrderDetailsWindow->fill(shown_);
}

void DetailsFetches::online(const QString& buyerId, const QString& url)
{
    if (buyerId.isEmpty() || !slice_->OrderDetailsWindow)
        return;
    const auto known = online_.constFind(buyerId);
    if (known != online_.constEnd()) {
        // A service that did not answer leaves the glyph as it was.
        if (*known >= 0)
            slice_->OrderDetailsWindow->setOnline(*known == 1);
        return;
    }
    // A request for this buyer is under way, and its answer will reach the window.
    if (asking_.contains(buyerId))
        return;
    asking_.insert(buyerId);
    ++onlineRequests_;
    vt::net::HttpSettings s = vt::orderlist::relayHttp().settings();
    s.connectTimeoutMs = kOnlineConnectMs;
    s.timeoutMs = kOnlineTimeoutMs;
    auto call = std::make_shared<Call>(s);
    // Finished threads are joined before another starts.
    calls_.add(call);
    const QByteArray body = onlineRequestBody(buyerId);
    const QPointer<DetailsFetches> self(this);
    // The lambda holds call, so the client lives until the post has ended.
    call->thread = std::thread([call, self, url, body, buyerId] {
        // Stays -1 when the post throws HttpError, and is then recorded as not answered.
        int state = -1;
        try {
            state = onlineReply(call->client.post(url, body)) ? 1 : 0;
        } catch (const vt::net::HttpError&) {
        }
        call->done = true;
        // Dropped when the window's helper is gone by then.
        QMetaObject::invokeMethod(self.data(), [self, buyerId, state] {
            if (self)
                self->onlineAnswered(buyerId, state);
        }, Qt::QueuedConnection);
    });
}

void DetailsFetches::onlineAnswered(const QString& buyerId, int state)
{
    asking_.remove(buyerId);
    // A failure is stored too, so this buyer is not asked again.
    online_.insert(buyerId, state);
    OrderDetailsView* w = slice_->OrderDetailsWindow;
    // The window may have moved on to another buyer while the request ran.
    if (state >= 0 && w && w->buyerId() == buyerId)
        w->setOnline(state == 1);
}

} // namespace vt::orderlist
