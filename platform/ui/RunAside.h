#pragma once
// Work the GUI thread would otherwise stall on, run on a thread of its own while the GUI thread
// goes on turning (timers, painting, the busy window); the user's input waits meanwhile, so the
// windows stay as the work found them. Returns once the work has ended; an exception it threw is
// thrown again here. The work must not touch widgets: what it needs of them is taken before.
#include <functional>

namespace vt::ui {

void runAside(const std::function<void()>& work);

} // namespace vt::ui
