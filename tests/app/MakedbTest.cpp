// makedb on the built binary: its usage, bad arguments (no folder among them), and a program
// folder that starts with its printing library and updater, made its owner's alone when new.
#include "ProgramFolder.h"
#include "tests/support/BuildPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kBin = vt::test::binDir() + "/";

struct MakedbRun {
    int code = -1;
    QString out, err;
};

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

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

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
    const struct { const char* name; QStringList args; int code; bool toStdout; } cases[] = {
        {"--help", {"--help"}, 0, true},
        {"-h", {"-h"}, 0, true},
        {"unknown option", {"--force"}, 2, false},
        {"option-like folder", {"-x"}, 2, false},
        {"two folders", {"a", "b"}, 2, false},
        {"empty folder name", {""}, 2, false},
        {"no folder", {}, 2, false},
    };
    // Without a folder nothing lands beside makedb either.
    const bool buildHadOrders = QFile::exists(kBin + "order.dba");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const MakedbRun r = makedb(c.args, work.path());
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE((c.toStdout ? r.out : r.err).contains("usage: makedb")) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
    }
    if (!buildHadOrders)
        EXPECT_FALSE(QFile::exists(kBin + "order.dba"));
}

TEST(Makedb, AProgramFolderGetsTheLibraryAndTheUpdaterBesideItsData)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.path() + "/程序 O'Brien/";
    // A usual account's mask, which leaves a folder made without care readable by all.
    const mode_t mask = ::umask(022);
    MakedbRun r = makedb({folder}, work.path());
    ::umask(mask);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const char* f : {"order.dba", "backup.dba", "rept/1.rmf", "libprint.so", "update"})
        EXPECT_TRUE(QFile::exists(folder + f)) << f;
    // The new folder will hold buyers' data: its owner's alone. The folder above it is not touched.
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(work.path()), 0700); // QTemporaryDir's own
    const QString shared = work.path() + "/shared";
    ASSERT_TRUE(QDir().mkdir(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    r = makedb({shared}, work.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(modeOf(shared), 0705) << "an existing folder keeps its mode";
    EXPECT_EQ(digest(folder + "libprint.so"), digest(kBin + "libprint.so"));
    EXPECT_TRUE(QFileInfo(folder + "update").isExecutable());

    // A second run keeps the data; an older library copy is replaced by the build's.
    const QByteArray marker = "kept";
    {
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
    EXPECT_FALSE(QFile::exists(folder + "libprint.so.new"));
}
