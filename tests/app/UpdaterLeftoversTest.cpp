// After an update the program folder holds the program's files only: the updater's temporary
// copies and the replaced files' copies are gone, whether the update went through or not.
#include "ProgramFolder.h"
#include "tests/support/BuildPaths.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({"*.update-new", "*.update-old"}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(UpdaterLeftovers, NoTemporaryOrReplacedCopyStaysBehind)
{
    struct Case { const char* name; bool obstacle; int rc; };
    for (const Case c : {Case{"went through", false, 0}, Case{"refused", true, 1}}) {
        SCOPED_TRACE(c.name);
        vt::test::TempProgramFolder pf;
        pf.writeFile("Corvane", "old program");
        pf.writeFile("libprintold.so", "old library");
        QDir().mkpath(pf.file("newver"));
        pf.writeFile("newver/Corvane", "new program");
        pf.writeFile("newver/libprint.so", "new library");
        pf.writeFile("program", "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(pf.file("program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A folder in the way of the new library's temporary copy makes the update fail.
        if (c.obstacle)
            QDir().mkpath(pf.file("libprint.so.update-new/x"));

        QProcess p;
        p.start(vt::test::binDir() + "/update", {"0328", pf.file("program")});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), c.rc) << p.readAllStandardError().toStdString();
        EXPECT_EQ(leftovers(pf.path()), QStringList()) << QDir(pf.path()).entryList().join(' ').toStdString();
    }
}
