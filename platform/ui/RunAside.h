#pragma once
// Work the GUI thread would otherwise stall on, run on a thread of its own while the GUI thread
// goes on turning (timers, painting, the busy window), for a caller that cannot go on before the
// work has ended. For a moment (kBusyCursorAfterMs) the wait is as any handler's work: the user's
// input waits and then acts on the windows as the wait left them (nothing shown is replaced during
// a wait: see whenWaitsEnd). Past that moment the busy cursor shows, and input given meanwhile is
// taken and refused, not held back to act once the work has changed the windows; a window opened
// during the wait (a message) takes input as usual. Returns once the work has ended; an exception
// it threw is thrown again here. The work must not touch widgets: what it needs of them is taken
// before.
#include <functional>

class QObject;

namespace vt::ui {

void runAside(const std::function<void()>& work);

// How long a wait aside runs before the busy cursor shows and input is refused.
inline constexpr int kBusyCursorAfterMs = 200;

// A wait aside runs on the GUI thread now.
bool waitingAside();
// Runs f on the GUI thread once no wait aside runs (at once when none does), unless context is
// gone by then: for what would change the windows under input that waits.
void whenWaitsEnd(QObject* context, std::function<void()> f);

// While one lives, the user's clicks, keys and wheel turns given to any window at the event-loop
// level where it was made, or at a level nested inside that no loop of its own runs at, are
// refused; a loop started deeper (a modal window's) takes them as usual. After cursorAfterMs the
// application shows the busy cursor until it ends.
class InputRefusal {
public:
    explicit InputRefusal(int cursorAfterMs = kBusyCursorAfterMs);
    ~InputRefusal();
    InputRefusal(const InputRefusal&) = delete;
    InputRefusal& operator=(const InputRefusal&) = delete;

private:
    struct Impl;
    Impl* d_;
};

} // namespace vt::ui
