#pragma once
// Requests that each run on a thread of their own with a client of their own, and the list that
// owns those threads: a finished thread is joined when the next request is added, and whatever is
// left is stopped and joined when the list ends, so no thread outlives its owner and none is
// joined while its request still runs.
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vt::net {

// One request's thread and client; a request that carries more derives from it. The thread sets
// done once its request has ended and its reply is stored.
struct RequestThread {
    explicit RequestThread(const HttpSettings& s) : client(s) {}
    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;
    HttpClient client;
    std::thread thread;
    std::atomic<bool> done{false};
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
};

// The requests of one owner. Thread-safe.
template <class Call>
class RequestThreads {
public:
    // held: a finished request the owner still needs stays in the list (its thread joined later).
    explicit RequestThreads(std::function<bool(const Call&)> held = {}) : held_(std::move(held)) {}
    RequestThreads(const RequestThreads&) = delete;
    RequestThreads& operator=(const RequestThreads&) = delete;
    ~RequestThreads() { stopAll(); }

    // Joins and drops the finished requests, then keeps call.
    void add(std::shared_ptr<Call> call)
    {
        std::lock_guard<std::mutex> g(m_);
        reapLocked();
        calls_.push_back(std::move(call));
    }

    // Joins and drops the finished requests.
    void reap()
    {
        std::lock_guard<std::mutex> g(m_);
        reapLocked();
    }

    // The first request kept that matches, else nullptr.
    std::shared_ptr<Call> find(const std::function<bool(const Call&)>& matches) const
    {
        std::lock_guard<std::mutex> g(m_);
        for (const auto& c : calls_)
            if (matches(*c))
                return c;
        return nullptr;
    }

    // Ends every request kept and joins its thread; the list is empty after it.
    void stopAll()
    {
        std::vector<std::shared_ptr<Call>> all;
        {
            std::lock_guard<std::mutex> g(m_);
            all.swap(calls_);
        }
        for (const auto& c : all)
            c->client.abort();
        for (const auto& c : all)
            c->join();
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> g(m_);
        return calls_.size();
    }

private:
    void reapLocked()
    {
        auto finished = [this](const std::shared_ptr<Call>& c) {
            if (!c->done || (held_ && held_(*c)))
                return false;
            c->join();
            return true;
        };
        calls_.erase(std::remove_if(calls_.begin(), calls_.end(), finished), calls_.end());
    }

    mutable std::mutex m_;
    std::vector<std::shared_ptr<Call>> calls_;
    std::function<bool(const Call&)> held_;
};

} // namespace vt::net
