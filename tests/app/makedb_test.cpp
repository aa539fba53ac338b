// makedb on the built binary: its usage, bad arguments, and a program folder that starts with
// its printing library and updater.
#include "ProgramFolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kBin = QStringLiteral(VT_BIN_DIR) + "/";

// code stays -1 when the run times out or crashes, which matches neither 0 nor 2, the exit codes
// the tests expect.
struct MakedbRun {
    int code = -1;
    QString out, err;
};

// Runs the built binary with workDir as its current folder, so a relative folder argument such as
// "a" would be created there, where the caller can see it.
MakedbRun makedb(const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(kBin + "makedb", args);
    MakedbRun r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A file that cannot be opened gives an empty array rather than a hash, so two unreadable files
// would compare equal; the test checks that the copy exists before it compares digests.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST(Makedb, HelpAndBadArgumentsPrintTheUsageAndMakeNothing)
{
    // Help is a success, with code 0 and the usage on standard output; a wrong call gives code 2
    // and the usage on standard error.
    const struct { const char* name; QStringList args; int code; bool toStdout; } cases[] = {
        {"--help", {"--help"}, 0, true},
        {"-h", {"-h"}, 0, true},
        {"unknown option", {"--force"}, 2, false},
        {"option-like folder", {"-x"}, 2, false},
        {"two folders", {"a", "b"}, 2, false},
        {"empty folder name", {""}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so anything found in it afterwards was made by that call.
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const MakedbRun r = makedb(c.args, work.path());
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE((c.toStdout ? r.out : r.err).contains("usage: makedb")) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
    }
}

TEST(Makedb, AProgramFolderGetsTheLibraryAndTheUpdaterBesideItsData)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // The name holds a space, an apostrophe and Chinese characters, so a path that is split or
    // quoted wrongly on the way shows up here. The closing slash lets file names be appended
    // directly.
    const QString folder = work.path() + "/程序 O'Brien/";
    MakedbRun r = makedb({folder}, work.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const char* f : {"order.dba", "backup.dba", "rept/1.rmf", "libprint.so", "update"})
        EXPECT_TRUE(QFile::exists(folder + f)) << f;
    EXPECT_EQ(digest(folder + "libprint.so"), digest(kBin + "libprint.so"));
    EXPECT_TRUE(QFileInfo(folder + "update").isExecutable());

    // A second run keeps the data; an older library copy is replaced by the build's.
    const QByteArray marker = "kept";
    {
        // Bytes added at the end survive only if the second run leaves the file alone; a database
        // made anew would not end with them.
        QFile f(folder + "order.dba");
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(marker);
    }
    {
        QFile f(folder + "libprint.so");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old build");
        f.close();
        f.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime);
    }
    r = makedb({folder}, work.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile o(folder + "order.dba");
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_TRUE(o.readAll().endsWith(marker));
    EXPECT_EQ(digest(folder + "libprint.so"), digest(kBin + "libprint.so"));
    // No file under the .new name may stay behind once the library has been replaced.
    EXPECT_FALSE(QFile::exists(folder + "libprint.so.new"));
}
