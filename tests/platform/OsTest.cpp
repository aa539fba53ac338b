/*
 * Runs the platform layer against the real system: environment variables, lock files, child
 * processes and shared libraries. EnvGuard changes a variable for one scope, and uniqueMarker
 * gives each single-instance test a name of its own, so the tests do not disturb one another. The
 * killed-holder test starts this same binary again, with a filter that picks the helper test, and
 * the two processes talk through an environment variable and the child's standard output.
 */
#include "platform/os/Os.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace vt::os;

namespace {

// Sets or clears an environment variable for one scope.
class EnvGuard {
public:
    // The initialisers save the old state before the body changes it. had_ is kept apart from old_
    // because qgetenv returns an empty array both for an unset variable and for an empty one. Only
    // the pointer to the name is stored, so the name must outlive the guard, as a literal does.
    EnvGuard(const char* name, const QByteArray* value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

QString uniqueMarker()
{
    return QStringLiteral("VtTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(OsProgramFolder, FollowsVantrelHome)
{
    {
        // With or without a trailing slash in the variable, the result ends in exactly one.
        const QByteArray v("/srv/vantrel");
        EnvGuard g("VANTREL_HOME", &v);
        EXPECT_EQ(programFolder(), QStringLiteral("/srv/vantrel/"));
    }
    {
        const QByteArray v("/srv/vantrel/");
        EnvGuard g("VANTREL_HOME", &v);
        EXPECT_EQ(programFolder(), QStringLiteral("/srv/vantrel/"));
    }
    {
        EnvGuard g("VANTREL_HOME", nullptr);
        EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }
}

TEST(OsSingleInstance, SecondMarkerInTheSameProcessFails)
{
    const QString name = uniqueMarker();
    {
        SingleInstance first(name);
        ASSERT_TRUE(first.acquired());
        // The refusal must hold within one process too, where a lock owned per process would let
        // the second object in.
        SingleInstance second(name);
        EXPECT_FALSE(second.acquired());
        SingleInstance other(name + QStringLiteral("-other"));
        EXPECT_TRUE(other.acquired());
    }
    SingleInstance again(name);
    EXPECT_TRUE(again.acquired()) << "released when the holder is gone";
}

TEST(OsSingleInstance, UsesTheRuntimeFolder)
{
    QTemporaryDir runtime;
    const QByteArray v = QFile::encodeName(runtime.path());
    // Declaration order matters: the marker is destroyed first, then the variable is restored,
    // then the folder is removed.
    EnvGuard g("XDG_RUNTIME_DIR", &v);
    const QString name = uniqueMarker();
    SingleInstance marker(name);
    ASSERT_TRUE(marker.acquired());
    EXPECT_TRUE(QFile::exists(runtime.path() + QStringLiteral("/vantrel-%1-%2.lock").arg(::getuid()).arg(name)));
}

// Run only as the child of the test below: holds the marker until killed.
TEST(OsSingleInstanceChild, HoldMarker)
{
    // In an ordinary run of the whole suite the variable is unset, and without this skip the test
    // would block forever.
    const QString name = qEnvironmentVariable("VT_HOLD_MARKER");
    if (name.isEmpty())
        GTEST_SKIP() << "helper of KilledHolderReleasesIt";
    SingleInstance marker(name);
    printf(marker.acquired() ? "holding\n" : "refused\n");
    // Output to a pipe is buffered in full, and the loop below never returns to flush it.
    fflush(stdout);
    for (;;)
        ::pause();
}

TEST(OsSingleInstance, KilledHolderReleasesIt)
{
    const QString name = uniqueMarker();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VT_HOLD_MARKER"), name);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // The offscreen platform set above lets the child start without a display.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=OsSingleInstanceChild.HoldMarker")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    // The output may come in pieces with the test framework's own lines in between, so it is
    // gathered until either word appears or nothing new arrives for ten seconds.
    while (!out.contains("holding") && !out.contains("refused") && child.waitForReadyRead(10000))
        out += child.readAllStandardOutput();
    out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("holding")) << out.constData();

    {
        SingleInstance second(name);
        EXPECT_FALSE(second.acquired());
    }
    child.kill(); // SIGKILL: no clean-up in the child
    // Waits until the process is really gone; trying the marker earlier would race with its end.
    ASSERT_TRUE(child.waitForFinished(10000));
    SingleInstance after(name);
    EXPECT_TRUE(after.acquired());
}

TEST(OsPrograms, RunProgramReturnsExitCode)
{
    QTemporaryDir dir;
    EXPECT_EQ(runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, QString()), 3);
    EXPECT_EQ(runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("touch made")}, dir.path()), 0);
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/made"))) << "runs in the given folder";
    // A program that cannot start and one that overruns its limit both give -1.
    EXPECT_EQ(runProgram(dir.path() + QStringLiteral("/no-such-program"), {}, QString()), -1);
    EXPECT_EQ(runProgram(QStringLiteral("/bin/sleep"), {QStringLiteral("5")}, QString(), 200), -1) << "timed out";
}

TEST(OsPrograms, StartProgramHiddenRunsOffscreenWithoutWaiting)
{
    QTemporaryDir dir;
    // A value other than the expected one, so "offscreen" in the output can only come from
    // startProgram.
    const QByteArray none("xcb");
    EnvGuard g("QT_QPA_PLATFORM", &none);
    ASSERT_TRUE(startProgram(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("sleep 0.2; echo \"$QT_QPA_PLATFORM\" > out.txt")},
                             dir.path(), true));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/out.txt"))) << "did not wait";
    QFile out(dir.path() + QStringLiteral("/out.txt"));
    // Waits up to 5 s (100 × 50 ms) for content, not for existence: the shell creates out.txt
    // empty before echo writes to it.
    for (int i = 0; i < 100 && out.size() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll().trimmed(), QByteArray("offscreen"));
    EXPECT_FALSE(startProgram(dir.path() + QStringLiteral("/no-such-program"), {}, QString(), false));
}

TEST(OsLibrary, LoadFailureAndResolve)
{
    Library missing;
    QString error;
    EXPECT_FALSE(missing.load(QStringLiteral("/nonexistent/libprint.so"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.resolve("TaskKeys"), nullptr);

    Library libm;
    ASSERT_TRUE(libm.load(QStringLiteral("libm.so.6"), &error)) << error.toStdString();
    // resolve gives an untyped address, so the cast must match the C signature of cos. The
    // function is called before unload, while its code is sure to be mapped.
    auto* cosine = reinterpret_cast<double (*)(double)>(libm.resolve("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(libm.resolve("NoSuchExport"), nullptr);
    libm.unload();
    EXPECT_FALSE(libm.loaded());
}
