// The stall probe counts the GUI thread's own work and waits, and not the time a busy machine
// keeps it queued.
#include "tests/support/StallProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <sched.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

using vt::test::StallProbe;

namespace {

void turnFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

TEST(StallProbe, WorkAndWaitsOnTheThreadCountInFull)
{
    struct Case {
        const char* what;
        std::function<void()> hold;
    } cases[] = {
        {"work", [] { // 800 ms of the thread's own processor time, however long a busy machine makes it
             volatile unsigned x = 0;
             for (const qint64 from = threadCpuMs(); threadCpuMs() - from < 800;)
                 x = x + 1;
         }},
        {"wait", [] { QThread::msleep(800); }},
    };
    for (const Case& c : cases) {
        StallProbe probe;
        turnFor(50);
        c.hold();
        turnFor(50);
        EXPECT_GE(probe.worst(), 700) << c.what;
    }
}

TEST(StallProbe, TimeQueuedBehindOtherThreadsIsNotCounted)
{
    if (!QFile::exists(QStringLiteral("/proc/thread-self/schedstat")))
        GTEST_SKIP() << "the kernel keeps no scheduling figures";
    // A watched thread of the lowest scheduling class shares one processor with four busy
    // threads: it is held back in the queue again and again while its own work stays short.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    std::atomic<bool> stop{false};
    std::vector<std::thread> hogs;
    for (int i = 0; i < 4; ++i)
        hogs.emplace_back([&] {
            sched_setaffinity(0, sizeof one, &one);
            volatile unsigned x = 0;
            while (!stop)
                x = x + 1;
        });
    qint64 counted = 0, wall = 0;
    std::thread watched([&] {
        sched_setaffinity(0, sizeof one, &one);
        sched_param none{};
        sched_setscheduler(0, SCHED_IDLE, &none);
        QEventLoop loop;
        StallProbe probe;
        QElapsedTimer clock, sinceTick;
        clock.start();
        sinceTick.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            wall = std::max(wall, sinceTick.restart());
            if (clock.elapsed() > 1500)
                loop.quit();
        });
        tick.start(5);
        loop.exec();
        counted = probe.worst();
    });
    watched.join();
    stop = true;
    for (auto& h : hogs)
        h.join();
    if (wall < 150)
        GTEST_SKIP() << "the watched thread was not held back (" << wall << " ms)";
    EXPECT_LT(counted, 100) << "held back " << wall << " ms";
    std::printf("held back %lld ms, counted %lld ms\n", wall, counted);
}
