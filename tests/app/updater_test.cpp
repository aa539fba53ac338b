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

// A missing file reads as empty, which differs from each text expected below, so no separate
// existence check is needed.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Updater, WaitsForTheProgramThenCopiesAndRestarts)
{
    struct Case { bool newLibrary; };
    // With a staged libprint.so the new library must end up in place; without one, libprintold.so
    // has to become libprint.so.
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
        // A shell script stands in for the program. Its only effect is the file "restarted", which
        // proves that the updater launched it and that VANTREL_HOME led to this folder.
        pf.writeFile("program", "#!/bin/sh\necho restarted > \"$VANTREL_HOME/restarted\"\n");
        // The script can be started only with its execute permission set.
        QFile::setPermissions(pf.file("program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The running program holds its marker for a while after the updater starts.
        auto program = std::make_unique<vt::os::SingleInstance>(QStringLiteral("RunOnlyOneInstance"));
        ASSERT_TRUE(program->acquired());
        QProcess p;
        p.start(QStringLiteral(VT_BIN_DIR "/update"), {"0328", pf.file("program")});
        ASSERT_TRUE(p.waitForStarted());
        // Time enough for an updater that does not wait to finish or copy; the two checks below
        // would then fail.
        QThread::msleep(400);
        EXPECT_EQ(p.state(), QProcess::Running);
        EXPECT_FALSE(QFile::exists(pf.file("rept/1.rmf")));
        // Gives up the marker, which is what the updater has been waiting for.
        program.reset();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        EXPECT_EQ(readAll(pf.file("rept/1.rmf")), "new template");
        EXPECT_EQ(readAll(pf.file("keep.txt")), "kept");
        EXPECT_EQ(readAll(pf.file("libprint.so")), c.newLibrary ? "new library" : "old library");
        EXPECT_FALSE(QFileInfo::exists(pf.file("newver")));
        // The restarted program runs apart from the updater, so its file may appear after the
        // updater has exited; hence the polling for up to five seconds.
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(pf.file("restarted")) && t.elapsed() < 5000)
            QThread::msleep(20);
        EXPECT_TRUE(QFile::exists(pf.file("restarted")));
    }
}
