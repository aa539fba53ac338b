// The updater's "0328": waits for the program to end, copies the staged files over the
// program folder's and starts the program again.
#include "ProgramFolder.h"
#include "platform/os/Os.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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

        // The running program holds its marker for a while after the updater starts.
        auto program = std::make_unique<vt::os::SingleInstance>(QStringLiteral("RunOnlyOneInstance"));
        ASSERT_TRUE(program->acquired());
        QProcess p;
        p.start(QStringLiteral(VT_BIN_DIR "/update"), {"0328", pf.file("program")});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(400);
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
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(pf.file("restarted")) && t.elapsed() < 5000)
            QThread::msleep(20);
        EXPECT_TRUE(QFile::exists(pf.file("restarted")));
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
        p.start(QStringLiteral(VT_BIN_DIR "/update"), {"0328", pf.file("program")});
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
