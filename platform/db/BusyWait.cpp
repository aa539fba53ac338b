/*
 * Makes a connection wait on a locked file in 10 ms sleeps, for at most 500 tries (about five
 * seconds) or until the flag is set.
 */
#include "platform/db/BusyWait.h"
#include <sqlite3.h>

namespace vt::db {

void busyWaitUnlessStopped(Connection& c, const std::atomic<bool>* stop)
{
    if (!stop || !c.handle())
        return;
    auto busy = [](void* flag, int tries) -> int {
        if (static_cast<const std::atomic<bool>*>(flag)->load() || tries >= 500)
            return 0;
        sqlite3_sleep(10);
        return 1;
    };
    sqlite3_busy_handler(c.handle(), busy, const_cast<std::atomic<bool>*>(stop));
}

} // namespace vt::db
