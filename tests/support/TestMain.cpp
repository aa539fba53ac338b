#include "tests/support/PinnedClock.h"

#include <gtest/gtest.h>
#include <QApplication>
#include "download/GrantCapture.h"
#include "download/SellerPages.h"
#ifdef VT_TEST_VANTREL_APPLICATION
#include "app/VantrelApplication.h"
#endif
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Every test starts with the program's clock at the same moment.
class PinClock : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { vt::text::Clock::pin(vt::test::pinnedNow()); }
};

// A test whose program ended asked the application to quit, and while that request stands every
// event loop returns at once without turning: the next test's waits would spin without end. The
// request is taken back by the application's own loop (its end-of-run signal held back).
class TakeBackQuit : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
        if (probe.exec() != -1)
            return;
        const QSignalBlocker quiet(qApp);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Started by the code under test as "the program" (a restart): note the arguments, run nothing.
    if (const QByteArray mark = qgetenv("VT_TEST_STARTED_MARK"); !mark.isEmpty()) {
        // Written whole under a temporary name, so a test that waits for the mark reads it complete.
        QSaveFile f(QString::fromLocal8Bit(mark));
        if (f.open(QIODevice::WriteOnly)) {
            for (int i = 1; i < argc; ++i)
                f.write(QByteArray(argv[i]) + '\n');
            f.commit();
        }
        return 0;
    }
    // The fake peers' pages answer: their reads get the time a loaded machine needs. The tests of
    // the reads' bounds set their own.
    vt::download::sellerPageReadMs = 600000;
    vt::download::grantPageReadMs = 600000;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Each test process gets its own runtime, data and cache folders, so the single-instance
    // marker and the browser profile (cookies, disk cache) of one test never meet those of another
    // test running in parallel. Child processes inherit them.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("VT_TEST_RUNTIME_SHARED") && runtime.isValid()) {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("XDG_DATA_HOME", (runtime.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (runtime.path() + "/cache").toUtf8());
        qputenv("VT_TEST_RUNTIME_SHARED", "1");
    }
    // Tests run as root, as the program may: the browser layer passes the engine the switches
    // it needs there itself, so nothing is set for it here.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef VT_TEST_VANTREL_APPLICATION
    // The program's own application object, with its guard on every delivered event.
    VantrelApplication app(argc, argv);
#else
    QApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    vt::text::Clock::pin(vt::test::pinnedNow());
    ::testing::UnitTest::GetInstance()->listeners().Append(new PinClock);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TakeBackQuit);
    return RUN_ALL_TESTS();
}
