// After an update the program folder holds the program's files only: the updater's temporary
// copies and the replaced files' copies are gone, whether the update went through or not.
#include "ProgramFolder.h"
#include "tests/support/BuildPaths.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({"*.update-new", "*.update-old"}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(UpdaterLeftovers, NoTemporaryOrReplacedCopyStaysBehind)
{
    // An obstacle: a folder where the updater wants a file. In the way of the new library's
    // temporary copy it stops the copies; in the way of the old program's copy it stops the swaps,
    // after every temporary copy was written.
    struct Case { const char* name; const char* obstacle; int rc; };
    for (const Case c : {Case{"went through", nullptr, 0}, Case{"refused while copying", "libprint.so.update-new/x", 1},
                         Case{"refused while swapping", "Corvane.update-old/x", 1}}) {
        SCOPED_TRACE(c.name);
        vt::test::TempProgramFolder pf;
        pf.writeFile("Corvane", "old program");
        pf.writeFile("libprintold.so", "old library");
        QDir().mkpath(pf.file("newver"));
        pf.writeFile("newver/Corvane", "new program");
        pf.writeFile("newver/libprint.so", "new library");
        pf.writeFile("program", "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(pf.file("program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (c.obstacle)
            QDir().mkpath(pf.file(c.obstacle));

        // A marker of its own: a start-up run earlier in this process holds this process's one.
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(vt::test::binDir() + "/update", {"0328", pf.file("program")});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), c.rc) << p.readAllStandardError().toStdString();
        EXPECT_EQ(leftovers(pf.path()), QStringList()) << QDir(pf.path()).entryList().join(' ').toStdString();
    }
}
