/*
 * Runs one POST at a time on a worker thread and hands the answer back through a queued call on
 * this object's thread. post() creates a flight shared with the worker, finished() delivers it,
 * and stop() moves it to the stopping list. An answer queued before a stop is dropped, because its
 * flight is no longer the current one.
 */
#include "orderlist/PeerCall.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <thread>

namespace vt::orderlist {

struct PeerCall::Flight : vt::net::RequestThread {
    using RequestThread::RequestThread;
    std::atomic<bool> stopped{false};
    Done whenDone;
    Answer answer;
};

PeerCall::PeerCall(QObject* parent) : QObject(parent) {}

PeerCall::~PeerCall()
{
    stopAndJoin();
}

bool PeerCall::post(const vt::net::HttpSettings& settings, const QString& url, const QByteArray& body, Done done)
{
    if (running_)
        return false;
    if (flight_)
        flight_->join();
    stopping_.reap();
    auto f = std::make_shared<Flight>(settings);
    f->whenDone = std::move(done);
    flight_ = f;
    running_ = true;
    const QPointer<PeerCall> self(this);
    f->thread = std::thread([f, self, url, body] {
        try {
            f->answer.body = f->client.post(url, body);
            f->answer.ok = true;
        } catch (const vt::net::HttpError& e) {
            f->answer.error = e.message();
        }
        f->done = true;
        QMetaObject::invokeMethod(self.data(), [self, f] {
            if (self)
                self->finished(f);
        }, Qt::QueuedConnection);
    });
    return true;
}

void PeerCall::finished(const std::shared_ptr<Flight>& f)
{
    // The queued call may arrive after stop() or after a newer post().
    if (f != flight_ || f->stopped)
        return;
    // Cleared before the callback, so that whenDone may start the next post() itself.
    running_ = false;
    f->join();
    if (f->whenDone)
        f->whenDone(f->answer);
}

void PeerCall::stop()
{
    if (!flight_)
        return;
    flight_->stopped = true;
    flight_->client.abort();
    // Its thread ends as soon as the client gives up; it is joined once it has.
    stopping_.add(std::move(flight_));
    flight_.reset();
    running_ = false;
}

void PeerCall::stopAndJoin()
{
    stop();
    stopping_.stopAll();
}

} // namespace vt::orderlist
