#pragma once
// The suite's one hold of a fake peer: a gate its handler passes before it answers. Closed, each
// request waits at the gate until the test lets it through, one by one or all at once, so what
// lands when is set by the test, not by a delay, however busy the machine. No clock opens it: the
// test opens it, and the fixture's TearDown opens it too (before the peer stops), so a failed test
// leaves no peer waiting. Shared between the test and the peer's threads (hold it by shared_ptr).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace vt::test {

class ReplyGate {
public:
    // Requests from now on wait at the gate.
    void close()
    {
        std::lock_guard<std::mutex> g(m_);
        closed_ = true;
        permits_ = 0;
    }
    // Every waiting and later request goes through.
    void open()
    {
        {
            std::lock_guard<std::mutex> g(m_);
            closed_ = false;
        }
        cv_.notify_all();
    }
    // While closed, n more requests go through.
    void let(int n = 1)
    {
        {
            std::lock_guard<std::mutex> g(m_);
            permits_ += n;
        }
        cv_.notify_all();
    }
    // On the peer's thread: returns once the request may be answered.
    void pass()
    {
        std::unique_lock<std::mutex> g(m_);
        ++waiting_;
        cv_.wait(g, [&] { return !closed_ || permits_ > 0; });
        if (closed_ && permits_ > 0)
            --permits_;
        --waiting_;
    }
    // The requests held at the gate now.
    int waiting() const
    {
        std::lock_guard<std::mutex> g(m_);
        return waiting_;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool closed_ = false;
    int permits_ = 0;
    int waiting_ = 0;
};

// Opens the gate when it goes out of scope, however the test ends (a failed assertion included):
// no peer is left waiting at it.
class GateOpenedAtEnd {
public:
    explicit GateOpenedAtEnd(std::shared_ptr<ReplyGate> gate) : gate_(std::move(gate)) {}
    ~GateOpenedAtEnd() { gate_->open(); }
    GateOpenedAtEnd(const GateOpenedAtEnd&) = delete;
    GateOpenedAtEnd& operator=(const GateOpenedAtEnd&) = delete;

private:
    std::shared_ptr<ReplyGate> gate_;
};

} // namespace vt::test
