// The archiver layer over 7zz: round trip, refused members, failures that leave the target alone.
#include "platform/os/Archive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt::os;

namespace {

// Exercises packing, listing and unpacking on real archives inside a temporary folder, judging
// each call by its result and by the files on disk afterwards. Where a test needs an archive with
// unusual contents, run7zz builds it directly with the archiver, and the layer under test then has
// to extract or refuse it. The refusal tests share one pattern: build, extract, expect a failed
// result, then check that the target gained nothing. Each test has its own QTemporaryDir, so no
// files pass from one to the next.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that cannot be opened reads as empty, so comparing with non-empty text also fails when
// the file is missing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Relative names in args resolve against dir, which is how the members get short stored paths such
// as d/a.txt.
int run7zz(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(archiverProgram(), args);
    p.waitForFinished();
    return p.exitCode();
}

} // namespace

TEST(Archive, MemberPaths) {
    // Only a whole .. component is refused: the dots in a..b/c belong to a name. Backslashes count
    // as separators too, so a\..\..\b fares like a/../../b.
    const struct { const char* path; bool safe; } cases[] = {
        {"a.txt", true}, {"rept/1.rmf", true}, {"订单/备份.dba", true}, {"a..b/c", true},
        {"../a", false}, {"a/../../b", false}, {"/etc/passwd", false}, {"\\x\\..\\y", false},
        {"C:/Windows/x", false}, {"a\\..\\..\\b", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeMemberPath(QString::fromUtf8(c.path)), c.safe) << c.path;
}

// The count of 3 at the end stands for src, out and dst. A scratch folder left by any of the three
// calls would raise it, even a hidden one.
TEST(Archive, RoundTripWithPasswordAndReplace) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("src/order.dba"), "orders");
    writeFile(tmp.filePath("src/rept/1.rmf"), "template");
    const QString archive = tmp.filePath("out/b1.7z");
    // Member names are relative to the source folder, and the folder rept is packed with its
    // contents. The ampersand and space in the password would expose faulty quoting.
    ArchiveResult made = createArchive(archive, {"order.dba", "rept"}, tmp.filePath("src"), "s&cret pw");
    ASSERT_TRUE(made.ok) << made.message.toStdString();
    EXPECT_FALSE(made.message.contains("s&cret"));

    // An older file stands in the target first, so a failed extraction that emptied or replaced it
    // would show.
    writeFile(tmp.filePath("dst/order.dba"), "old");
    ArchiveResult wrong = extractArchive(archive, tmp.filePath("dst"), {}, "nope");
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(readFile(tmp.filePath("dst/order.dba")), "old");

    // Naming one member both replaces the old file and leaves rept/1.rmf unextracted.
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
    // One refused member refuses the whole archive: a.txt is an ordinary file, yet it must not
    // appear. The message names the member at fault.
    ArchiveResult r = extractArchive(tmp.filePath("links.7z"), tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("d/l")) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("dst/d/a.txt")));

    // The -spf switch stores the full path, so the member's name is absolute.
    ASSERT_EQ(run7zz({"a", "-bd", "-spf", tmp.filePath("abs.zip"), tmp.filePath("src/d/a.txt")}, tmp.path()), 0);
    r = extractArchive(tmp.filePath("abs.zip"), tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
}

TEST(Archive, FailuresAreReported) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("junk.7z"), "not an archive");
    EXPECT_FALSE(extractArchive(tmp.filePath("junk.7z"), tmp.filePath("dst")).ok);
    EXPECT_FALSE(extractArchive(tmp.filePath("missing.7z"), tmp.filePath("dst")).ok);
    // A missing source must not leave a partial archive under the requested name.
    ArchiveResult r = createArchive(tmp.filePath("x.7z"), {"no-such-file"}, tmp.path());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("x.7z")));
}

namespace {

// A file of zeros that takes no room on disk (a hole), packed small.
void zeroFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

// The scratch name starts with a dot, so without QDir::Hidden the listing would skip it and this
// would report false every time. Callers pass the parent of the target.
bool holdsScratch(const QString& dir) {
    return !QDir(dir).entryList({QStringLiteral(".extract-*")}, QDir::Dirs | QDir::Hidden).isEmpty();
}

} // namespace

// Zero-filled members: the listed sizes are read before anything is written, and a member or a
// total past the bound, or more than the disk can hold with its margin, is refused.
TEST(Archive, ListedSizesAreBoundedBeforeExtraction) {
    QTemporaryDir tmp;
    zeroFile(tmp.filePath("src/order.dba"), 64LL * 1024 * 1024);
    zeroFile(tmp.filePath("src/a.dba"), 8LL * 1024 * 1024);
    zeroFile(tmp.filePath("src/b.dba"), 8LL * 1024 * 1024);
    const QString archive = tmp.filePath("zeros.zip");
    ASSERT_EQ(run7zz({"a", "-bd", "-mx1", archive, "order.dba", "a.dba", "b.dba"}, tmp.filePath("src")), 0);
    // 80 MB of zeros pack into less than 1 MB, so the archive's own size says nothing about what
    // it expands to.
    EXPECT_LT(QFileInfo(archive).size(), 1024 * 1024);

    QVector<ArchiveMember> members;
    QString err;
    ASSERT_TRUE(listArchive(archive, &members, &err)) << err.toStdString();
    ASSERT_EQ(members.size(), 3);
    for (const ArchiveMember& m : members)
        EXPECT_EQ(m.size, m.path == "order.dba" ? 64LL * 1024 * 1024 : 8LL * 1024 * 1024) << m.path.toStdString();

    struct Case {
        const char* what;
        QStringList only;
        ExtractLimits limits;
        const char* says;
    };
    // Each row trips one limit. With no names given, order.dba at 64 MB exceeds 16 MB; a.dba and
    // b.dba pass singly at 8 MB but total 16 MB against 12 MB; a.dba alone fits both bounds, but
    // no disk keeps 1 << 60 bytes free.
    const Case cases[] = {
        {"member past its bound", {}, {16LL << 20, 1LL << 40, -1}, "超过了单个文件16.0MB的上限"},
        {"total past its bound", {"a.dba", "b.dba"}, {16LL << 20, 12LL << 20, -1}, "超过12.0MB的上限"},
        {"more than the disk keeps", {"a.dba"}, {16LL << 20, 1LL << 40, 1LL << 60}, "磁盘空间不足"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = tmp.filePath("dst");
        const ArchiveResult r = extractArchive(archive, target, c.only, {}, c.limits);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
        EXPECT_TRUE(QDir(target).isEmpty());
        EXPECT_FALSE(holdsScratch(tmp.path()));
    }
    // The unselected order.dba does not count: only the 8 MB of a.dba is held against the two 16
    // MB bounds.
    const ArchiveResult fits = extractArchive(archive, tmp.filePath("dst"), {"a.dba"}, {}, {16LL << 20, 16LL << 20, 0});
    EXPECT_TRUE(fits.ok) << fits.message.toStdString();
    EXPECT_EQ(QFileInfo(tmp.filePath("dst/a.dba")).size(), 8LL * 1024 * 1024);
}

// A member whose listing claims 1,000 bytes but whose data expands to 4 MB: the archiver cannot
// write past the listed size, and nothing of the extraction is kept.
TEST(Archive, ExtractionWritingMoreThanListedIsStopped) {
    QTemporaryDir tmp;
    zeroFile(tmp.filePath("src/bookmd.det"), 4LL * 1024 * 1024);
    const QString archive = tmp.filePath("lies.zip");
    ASSERT_EQ(run7zz({"a", "-bd", "-mx1", "-tzip", archive, "bookmd.det"}, tmp.filePath("src")), 0);
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // ZIP stores numbers low byte first, so 1000 (0x3E8) becomes E8 03 00 00.
    auto put32 = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // Offset 22 below counts from the start of a local header, so that header must begin the file.
    ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
    put32(22, 1000); // local header: uncompressed size
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    put32(central + 24, 1000); // central directory: uncompressed size
    // Reading left the position at the end; without the seek the changed bytes would be appended.
    // Their length is unchanged, so they cover the file exactly.
    f.seek(0);
    f.write(bytes);
    f.close();

    QVector<ArchiveMember> members;
    QString err;
    ASSERT_TRUE(listArchive(archive, &members, &err));
    // Proves the altered size is what the listing reports before extraction is judged. value(0)
    // gives a default member for an empty list instead of reading past it.
    ASSERT_EQ(members.value(0).size, 1000);
    const ArchiveResult r = extractArchive(archive, tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("dst/bookmd.det")));
    EXPECT_FALSE(holdsScratch(tmp.path()));
}
