#pragma once
// Work the GUI thread would otherwise stall on, run on a thread of its own while the GUI thread
// goes on turning (timers, painting, the busy window). For a caller that cannot go on before the
// work has ended: meanwhile the user's input is taken and refused, not held back to act later on
// windows the work has changed, and after a moment the busy cursor shows. A window opened during
// the wait (a message) takes input as usual. Returns once the work has ended; an exception it
// threw is thrown again here. The work must not touch widgets: what it needs of them is taken before.
#include <functional>

namespace vt::ui {

void runAside(const std::function<void()>& work);

// How long a wait aside runs before the busy cursor shows.
inline constexpr int kBusyCursorAfterMs = 200;

// While one lives, the user's clicks, keys and wheel turns given to any window at the event-loop
// level where it was made, or at a level nested inside that no loop of its own runs at, are
// refused; a loop started deeper (a modal window's) takes them as usual. After kBusyCursorAfterMs
// the application shows the busy cursor until it ends.
class InputRefusal {
public:
    InputRefusal();
    ~InputRefusal();
    InputRefusal(const InputRefusal&) = delete;
    InputRefusal& operator=(const InputRefusal&) = delete;

private:
    struct Impl;
    Impl* d_;
};

} // namespace vt::ui
