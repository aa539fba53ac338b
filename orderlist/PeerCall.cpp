#include "orderlist/PeerCall.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <thread>

namespace vt::orderlist {

struct PeerCall::Flight {
    explicit Flight(const vt::net::HttpSettings& s) : client(s) {}
    vt::net::HttpClient client;
    std::thread thread;
    std::atomic<bool> stopped{false};
    std::atomic<bool> ended{false};
    Done done;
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
    if (flight_ && flight_->thread.joinable())
        flight_->thread.join();
    reap(false);
    auto f = std::make_shared<Flight>(settings);
    f->done = std::move(done);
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
        f->ended = true;
        QMetaObject::invokeMethod(self.data(), [self, f] {
            if (self)
                self->finished(f);
        }, Qt::QueuedConnection);
    });
    return true;
}

void PeerCall::finished(const std::shared_ptr<Flight>& f)
{
    if (f != flight_ || f->stopped)
        return;
    running_ = false;
    if (f->thread.joinable())
        f->thread.join();
    if (f->done)
        f->done(f->answer);
}

void PeerCall::stop()
{
    if (!flight_)
        return;
    flight_->stopped = true;
    flight_->client.abort();
    if (flight_->thread.joinable())
        stopping_.push_back(flight_);
    flight_.reset();
    running_ = false;
    reap(false);
}

void PeerCall::stopAndJoin()
{
    stop();
    reap(true);
}

void PeerCall::reap(bool all)
{
    for (auto it = stopping_.begin(); it != stopping_.end();) {
        if (all || (*it)->ended) {
            if ((*it)->thread.joinable())
                (*it)->thread.join();
            it = stopping_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vt::orderlist
