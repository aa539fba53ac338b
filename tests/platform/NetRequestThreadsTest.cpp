// The list of request threads: a finished thread is joined when the next request is added, a
// request the owner still holds stays, and the end stops every client and joins every thread.
#include "platform/net/RequestThreads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// A request that runs until the test releases it (or its client is aborted).
struct HeldRequest : vt::net::RequestThread {
    using RequestThread::RequestThread;
    bool held = false; // the owner still wants it
    bool sawAbort = false;
};

class RequestGate {
public:
    void open()
    {
        std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

std::shared_ptr<HeldRequest> startHeld(vt::net::RequestThreads<HeldRequest>& list, RequestGate& gate)
{
    auto r = std::make_shared<HeldRequest>(vt::net::HttpSettings{});
    list.add(r);
    r->thread = std::thread([r, &gate] {
        gate.pass();
        r->done = true;
    });
    return r;
}

} // namespace

TEST(NetRequestThreads, FinishedThreadsAreJoinedWhenTheNextRequestIsAdded)
{
    vt::net::RequestThreads<HeldRequest> list([](const HeldRequest& r) { return r.held; });
    RequestGate first, running, kept;
    const auto finished = startHeld(list, first);
    const auto busy = startHeld(list, running);
    const auto held = startHeld(list, kept);
    held->held = true;
    first.open();
    kept.open();
    while (!finished->done || !held->done)
        std::this_thread::yield();

    RequestGate last;
    startHeld(list, last);
    // The finished one is gone; the one still running and the one still held stay.
    EXPECT_EQ(list.size(), 3u);
    EXPECT_FALSE(list.find([&](const HeldRequest& r) { return &r == finished.get(); }));
    EXPECT_FALSE(finished->thread.joinable());
    EXPECT_TRUE(list.find([&](const HeldRequest& r) { return &r == busy.get(); }));
    EXPECT_TRUE(list.find([&](const HeldRequest& r) { return &r == held.get(); }));
    EXPECT_TRUE(held->thread.joinable());

    held->held = false;
    list.reap();
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(held->thread.joinable());

    running.open();
    last.open();
    list.stopAll();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_FALSE(busy->thread.joinable());
}

TEST(NetRequestThreads, TheEndAbortsEveryClientBeforeJoiningItsThread)
{
    std::vector<std::shared_ptr<HeldRequest>> started;
    {
        vt::net::RequestThreads<HeldRequest> list;
        for (int i = 0; i < 3; ++i) {
            auto r = std::make_shared<HeldRequest>(vt::net::HttpSettings{});
            list.add(r);
            // A request that only its client's abort ends.
            r->thread = std::thread([r] {
                while (!r->client.aborted())
                    std::this_thread::yield();
                r->sawAbort = true;
                r->done = true;
            });
            started.push_back(r);
        }
    } // the list ends here
    for (const auto& r : started) {
        EXPECT_TRUE(r->sawAbort);
        EXPECT_FALSE(r->thread.joinable());
    }
}
