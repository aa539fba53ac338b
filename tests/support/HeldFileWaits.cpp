#include "HeldFileWaits.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vt::test {

namespace {

struct Layer {
    sqlite3_vfs vfs{};      // the default file layer with its sleep replaced
    sqlite3_vfs* plain = nullptr;
    std::mutex m;
    std::condition_variable slept;
    long long sleeps = 0;   // sleeps of busy waits through this layer
};

Layer& layer()
{
    // Lives as long as the process: connections opened through it may outlive a HeldFileWaits.
    static Layer* l = [] {
        auto* n = new Layer;
        n->plain = sqlite3_vfs_find(nullptr);
        n->vfs = *n->plain;
        n->vfs.pNext = nullptr;
        n->vfs.zName = "vt-held-file-waits";
        n->vfs.xSleep = [](sqlite3_vfs*, int micros) {
            Layer& me = layer();
            {
                std::lock_guard<std::mutex> g(me.m);
                ++me.sleeps;
            }
            me.slept.notify_all();
            return me.plain->xSleep(me.plain, micros);
        };
        return n;
    }();
    return *l;
}

} // namespace

HeldFileWaits::HeldFileWaits()
{
    sqlite3_vfs_register(&layer().vfs, 1);
}

HeldFileWaits::~HeldFileWaits()
{
    sqlite3_vfs_register(layer().plain, 1);
}

bool HeldFileWaits::waitForAWaiter(int ms)
{
    Layer& l = layer();
    std::unique_lock<std::mutex> g(l.m);
    const long long before = l.sleeps;
    return l.slept.wait_for(g, std::chrono::milliseconds(ms), [&] { return l.sleeps > before; });
}

} // namespace vt::test
