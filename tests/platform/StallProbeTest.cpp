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
#include <unistd.h>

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

// Milliseconds the machine's host has taken processor `cpu` away from this machine (steal time):
// the thread seems to run meanwhile, so no probe inside can leave that time out.
qint64 stolenMs(int cpu)
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = "cpu" + QByteArray::number(cpu) + ' ';
    for (QByteArray line = stat.readLine(); !line.isEmpty(); line = stat.readLine()) {
        if (!line.startsWith(name))
            continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        return f.size() > 8 ? f[8].toLongLong() * 1000 / sysconf(_SC_CLK_TCK) : 0;
    }
    return 0;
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
    const int cpu = sched_getcpu();
    const qint64 stolenBefore = stolenMs(cpu);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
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
    const qint64 stolen = stolenMs(cpu) - stolenBefore;
    if (wall < 150)
        GTEST_SKIP() << "the watched thread was not held back (" << wall << " ms)";
    // Counting the queued time would count about all of it; a busy machine's own short waits
    // and what its host took away are let through.
    EXPECT_LT(counted - stolen, std::max<qint64>(100, wall / 2)) << "held back " << wall << " ms, stolen " << stolen << " ms";
    std::printf("held back %lld ms, counted %lld ms, stolen %lld ms\n", wall, counted, stolen);
}
