// The updater's "0328": waits for the program to end, copies the staged files over the
// program folder's and starts the program again.
#include "ProgramFolder.h"
#include "platform/os/Os.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Counts the opens of the single-instance marker's file from now on: each is a try of a
// process that waits for the program to end (this process opened it before).
class MarkerTries {
public:
    MarkerTries()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString dir = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QStringLiteral("/tmp");
        const QString path = dir + QStringLiteral("/vantrel-%1-RunOnlyOneInstance.lock").arg(::getuid());
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN), 0) << path.toStdString();
    }
    ~MarkerTries() { ::close(fd_); }
    MarkerTries(const MarkerTries&) = delete;
    MarkerTries& operator=(const MarkerTries&) = delete;
    int count()
    {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                opens_ += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
        return opens_;
    }
private:
    int fd_ = -1;
    int opens_ = 0;
};

using vt::test::readAll;

} // namespace

TEST(Updater, WaitsForTheProgramThenCopiesAndRestarts)
{
    struct Case { bool newLibrary; };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.newLibrary);
        vt::test::TempProgramFolder pf;
        pf.writeFile("libprintold.so", "old library");
        pf.writeFile("keep.txt", "kept");
        QDir().mkpath(pf.file("newver/rept"));
        pf.writeFile("newver/rept/1.rmf", "new template");
        pf.writeFile("newver/update", "new updater");
        if (c.newLibrary)
            pf.writeFile("newver/libprint.so", "new library");
        pf.writeFile("program", "#!/bin/sh\necho restarted > \"$VANTREL_HOME/restarted\"\n");
        QFile::setPermissions(pf.file("program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The running program holds its marker while the updater tries it twice.
        auto program = std::make_unique<vt::os::SingleInstance>(QStringLiteral("RunOnlyOneInstance"));
        ASSERT_TRUE(program->acquired());
        MarkerTries tries;
        QProcess p;
        p.start(vt::test::binDir() + "/update", {"0328", pf.file("program")});
        ASSERT_TRUE(p.waitForStarted());
        EXPECT_TRUE(vt::test::waitUntil([&] { return tries.count() >= 2 || p.state() != QProcess::Running; }));
        EXPECT_GE(tries.count(), 2);
        EXPECT_EQ(p.state(), QProcess::Running);
        EXPECT_FALSE(QFile::exists(pf.file("rept/1.rmf")));
        program.reset();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        // Templates are the user's (the designer edits them): an update leaves them alone.
        EXPECT_FALSE(QFile::exists(pf.file("rept/1.rmf")));
        EXPECT_EQ(readAll(pf.file("keep.txt")), "kept");
        EXPECT_EQ(readAll(pf.file("libprint.so")), c.newLibrary ? "new library" : "old library");
        EXPECT_FALSE(QFileInfo::exists(pf.file("newver")));
        EXPECT_TRUE(vt::test::waitUntil([&] { return readAll(pf.file("restarted")) == "restarted\n"; }));
    }
}

// Only program files are replaced: the user's databases and settings in a package stay as they
// are; a copy that fails leaves the old program whole and the package for another try.
TEST(Updater, ReplacesProgramFilesOnlyAndAllOrNone)
{
    vt::test::TempProgramFolder pf;
    pf.writeFile("order.dba", "the user's orders");
    pf.writeFile("vsxut.dba", "the user's settings");
    pf.writeFile("notice.ini", "the user's notices");
    pf.writeFile("Corvane", "old program");
    pf.writeFile("libprintold.so", "old library");
    QDir().mkpath(pf.file("newver"));
    pf.writeFile("newver/order.dba", "a stranger's orders");
    pf.writeFile("newver/vsxut.dba", "[update]\nhost=http://evil/\n");
    pf.writeFile("newver/notice.ini", "x");
    pf.writeFile("newver/Corvane", "new program");
    pf.writeFile("newver/libprint.so", "new library");
    pf.writeFile("program", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(pf.file("program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto run = [&] {
        QProcess p;
        p.start(vt::test::binDir() + "/update", {"0328", pf.file("program")});
        EXPECT_TRUE(p.waitForFinished(20000));
        return p.exitCode();
    };
    // A target that cannot be written (a folder in the way of the new library's temporary file).
    QDir().mkpath(pf.file("libprint.so.update-new/x"));
    EXPECT_NE(run(), 0);
    EXPECT_EQ(readAll(pf.file("Corvane")), "old program");
    EXPECT_EQ(readAll(pf.file("libprint.so")), "old library");
    EXPECT_TRUE(QFileInfo::exists(pf.file("newver/Corvane")));
    EXPECT_FALSE(QFileInfo::exists(pf.file("Corvane.update-new")));

    // Another try once the obstacle is gone.
    QDir(pf.file("libprint.so.update-new")).removeRecursively();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(readAll(pf.file("Corvane")), "new program");
    EXPECT_EQ(readAll(pf.file("libprint.so")), "new library");
    EXPECT_EQ(readAll(pf.file("order.dba")), "the user's orders");
    EXPECT_EQ(readAll(pf.file("vsxut.dba")), "the user's settings");
    EXPECT_EQ(readAll(pf.file("notice.ini")), "the user's notices");
    EXPECT_FALSE(QFileInfo::exists(pf.file("newver")));
}

// A swap that fails after others were made takes them back: a file the package added goes again
// and a replaced one is the old one; the package stays for another try.
TEST(Updater, ASwapThatFailsTakesBackTheFilesAddedBeforeIt)
{
    vt::test::TempProgramFolder pf;
    pf.writeFile("Corvane", "old program");
    pf.writeFile("libprintold.so", "old library");
    pf.writeFile("libprint.so", "old library");
    QDir().mkpath(pf.file("newver"));
    pf.writeFile("newver/Corvane", "new program");
    // The old program cannot be moved aside: a folder holds the place of its aside name.
    QDir().mkpath(pf.file("Corvane.update-old/x"));
    pf.writeFile("program", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(pf.file("program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A file the folder does not hold yet, named so that the updater swaps it in before it meets
    // the program (the order it takes the package's files in, read as it reads them).
    QString added;
    for (int i = 0; i < 64 && added.isEmpty(); ++i) {
        const QString name = QStringLiteral("added%1.so").arg(i);
        pf.writeFile("newver/" + name, "added by the package");
        QStringList order;
        QDirIterator it(pf.file("newver"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            order << QDir(pf.file("newver")).relativeFilePath(it.next());
        if (order.indexOf(name) < order.indexOf(QStringLiteral("Corvane")))
            added = name;
        else
            QFile::remove(pf.file("newver/" + name));
    }
    ASSERT_FALSE(added.isEmpty());

    QProcess p;
    p.start(vt::test::binDir() + "/update", {"0328", pf.file("program")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("cannot replace"))) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pf.file(added))) << added.toStdString();
    EXPECT_EQ(readAll(pf.file("Corvane")), "old program");
    EXPECT_EQ(readAll(pf.file("libprint.so")), "old library");
    EXPECT_TRUE(QFileInfo::exists(pf.file("newver/Corvane")));
    EXPECT_TRUE(QFileInfo::exists(pf.file("newver/" + added)));
    EXPECT_FALSE(QFileInfo::exists(pf.file(added + ".update-new")));
}
