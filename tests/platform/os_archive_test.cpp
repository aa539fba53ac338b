// The archiver layer over 7zz: round trip, refused members, failures that leave the target alone.
#include "platform/os/Archive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt::os;

namespace {

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int run7zz(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(archiverProgram(), args);
    p.waitForFinished();
    return p.exitCode();
}

} // namespace

TEST(Archive, MemberPaths) {
    const struct { const char* path; bool safe; } cases[] = {
        {"a.txt", true}, {"rept/1.rmf", true}, {"订单/备份.dba", true}, {"a..b/c", true},
        {"../a", false}, {"a/../../b", false}, {"/etc/passwd", false}, {"\\x\\..\\y", false},
        {"C:/Windows/x", false}, {"a\\..\\..\\b", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeMemberPath(QString::fromUtf8(c.path)), c.safe) << c.path;
}

TEST(Archive, RoundTripWithPasswordAndReplace) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("src/order.dba"), "orders");
    writeFile(tmp.filePath("src/rept/1.rmf"), "template");
    const QString archive = tmp.filePath("out/b1.7z");
    ArchiveResult made = createArchive(archive, {"order.dba", "rept"}, tmp.filePath("src"), "s&cret pw");
    ASSERT_TRUE(made.ok) << made.message.toStdString();
    EXPECT_FALSE(made.message.contains("s&cret"));

    writeFile(tmp.filePath("dst/order.dba"), "old");
    ArchiveResult wrong = extractArchive(archive, tmp.filePath("dst"), {}, "nope");
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(readFile(tmp.filePath("dst/order.dba")), "old");

    ArchiveResult got = extractArchive(archive, tmp.filePath("dst"), {"order.dba"}, "s&cret pw");
    ASSERT_TRUE(got.ok) << got.message.toStdString();
    EXPECT_EQ(readFile(tmp.filePath("dst/order.dba")), "orders");
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("dst/rept/1.rmf")));
    // Only the target and the archive folder: no scratch folders left behind.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 3);
}

TEST(Archive, RefusesLinksAndAbsoluteMembers) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("src/d/a.txt"), "a");
    QFile::link("/etc/hostname", tmp.filePath("src/d/l"));
    // Stores the link as a link.
    ASSERT_EQ(run7zz({"a", "-bd", "-snl", tmp.filePath("links.7z"), "d"}, tmp.filePath("src")), 0);
    ArchiveResult r = extractArchive(tmp.filePath("links.7z"), tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("d/l")) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("dst/d/a.txt")));

    ASSERT_EQ(run7zz({"a", "-bd", "-spf", tmp.filePath("abs.zip"), tmp.filePath("src/d/a.txt")}, tmp.path()), 0);
    r = extractArchive(tmp.filePath("abs.zip"), tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
}

TEST(Archive, FailuresAreReported) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("junk.7z"), "not an archive");
    EXPECT_FALSE(extractArchive(tmp.filePath("junk.7z"), tmp.filePath("dst")).ok);
    EXPECT_FALSE(extractArchive(tmp.filePath("missing.7z"), tmp.filePath("dst")).ok);
    ArchiveResult r = createArchive(tmp.filePath("x.7z"), {"no-such-file"}, tmp.path());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("x.7z")));
}
