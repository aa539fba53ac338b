/*
 * Gives each navigation test a main window of its own over a temporary program folder, and offers
 * makeArchive, which packs given files with 7zz. SetUp fills the folder before constructing Form1,
 * and loginWithSysedit then writes through Form1's connection, so it can run only after SetUp. The
 * windows are held in global pointers shared with the program's own code, which is why TearDown
 * both deletes and nulls them.
 */
#pragma once
// A started main window over a fresh program folder, with the busy window and an accounts
// window whose logged-in account's rights the test sets.
#include "app/TForm1.h"
#include "tests/support/ListSettle.h"
#include "app/TForm17.h"
#include "app/ProgramUpdateWindow.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "FakeHttpServer.h"
#include "ProgramFolder.h"
#include "platform/text/Gbk.h"
#include "tests/support/BuildPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace navtest {

class NavFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::ui::resetTerminated();
        pf.createDatabases();
        const QString bin = vt::test::binDir() + "/";
        QFile::copy(bin + "libprint.so", pf.file("libprint.so"));
        Form1 = new TForm1;
        Form1->FormCreate();
        Form3 = new vt::app::ProgramUpdateWindow;
    }

    // Deleting a null pointer does nothing, so Form16 and Form17 may never have been opened by the
    // test. Nulling each pointer keeps the next test from meeting a window that is gone.
    void TearDown() override
    {
        delete Form17;
        Form17 = nullptr;
        delete Form16;
        Form16 = nullptr;
        delete Form3;
        Form3 = nullptr;
        delete Form1;
        Form1 = nullptr;
        vt::ui::resetTerminated();
    }

    // Logs an account with the given sysedit right in (the accounts window's rights table).
    void loginWithSysedit(int sysedit)
    {
        // Only sysedit varies. The names user and index are quoted because SQL can read them as
        // keywords.
        Form1->ADOConnection2.execNative(
            "insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\") values ('u','',1,1,:s,1,0,1)",
            {{":s", sysedit}});
        // Relies on the row just inserted having the largest rowid. The caller deletes an earlier
        // Form16 first, because the pointer is overwritten below.
        const qint64 rowid = Form1->ADOConnection2.scalar("select max(rowid) from userid").toLongLong();
        Form15 = nullptr;
        Form16 = new TForm16;
        Form16->FormCreate();
        Form16->LoggedInRowId = rowid;
    }

    static bool highlighted(const QLabel* image)
    {
        // One sample point decides: it must be exactly opaque white, so a near-white shade counts
        // as not highlighted.
        return image->pixmap().toImage().pixel(60, 29) == qRgb(255, 255, 255);
    }

    // Declared first, so destroyed last: the folder outlives the two members below.
    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
    vt::test::SettleOrderListAfterInput settleList;
};

inline int run7zz(const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("7zz", args);
    p.waitForFinished(30000);
    return p.exitCode();
}

// An archive of the given members (relative paths may climb with "../"), made by 7zz in a
// scratch folder; returns its bytes.
inline QByteArray makeArchive(const QList<QPair<QString, QByteArray>>& members, const QString& suffix)
{
    QTemporaryDir tmp;
    // Two levels deep, so a member named "../../x" still lands inside the scratch folder.
    const QString work = tmp.filePath("a/b");
    QDir().mkpath(work);
    QStringList names;
    for (const auto& [name, bytes] : members) {
        const QString path = QDir(work).absoluteFilePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The file closes at the end of each pass, so its bytes are written out before 7zz reads
        // them.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        names << name;
    }
    const QString out = tmp.filePath("out" + suffix);
    // -spf keeps the paths as given, so a climbing "../" survives in the archive. 7zz picks the
    // format from the suffix of the output name.
    EXPECT_EQ(run7zz(QStringList{"a", "-bd", "-spf", out} + names, work), 0);
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace navtest
