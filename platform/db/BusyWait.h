#pragma once
// Waiting on a file another connection holds, as the busy timeout does, but ending at once when
// the stop flag is set (SQLite's own busy wait does not see an interrupt).
#include "platform/db/Database.h"
#include <atomic>

namespace vt::db {

void busyWaitUnlessStopped(Connection& c, const std::atomic<bool>* stop);

} // namespace vt::db
