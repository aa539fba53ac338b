// The archiver layer over 7zz: round trip, refused members, failures that leave the target alone,
// owner-only archives, a cancelled packing.
#include "platform/os/Archive.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>

using namespace vt::os;

namespace {

// Creates missing parent folders, then replaces the file's content. The ASSERT leaves only this
// helper, not the test that called it, and needs the void return type. The file is closed on
// return, so a program started afterwards reads it whole.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that is missing or cannot be opened reads as empty, so a comparison with expected text
// fails in that case too.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the archiver directly, for archives that need switches of their own. The working folder
// matters: relative names in args are looked up from dir and stored that way in the archive.
int run7zz(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(archiverProgram(), args);
    p.waitForFinished();
    return p.exitCode();
}

} // namespace

TEST(Archive, MemberPaths) {
    // Backslashes count as separators and a drive letter as an absolute path, on every platform:
    // "a\..\..\b" climbs out of the folder only when read that way. Two dots are refused as a
    // whole path component, not inside a name, so "a..b/c" passes. An empty name is refused.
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
    // The password holds an ampersand and a space, which a shell would break apart, so the round
    // trip shows that it reaches the archiver unchanged.
    ArchiveResult made = createArchive(archive, {"order.dba", "rept"}, tmp.filePath("src"), "s&cret pw");
    ASSERT_TRUE(made.ok) << made.message.toStdString();
    EXPECT_FALSE(made.message.contains("s&cret"));

    // An older file in the target shows both sides: the wrong password must leave it alone, and
    // the right one must replace it.
    writeFile(tmp.filePath("dst/order.dba"), "old");
    ArchiveResult wrong = extractArchive(archive, tmp.filePath("dst"), {}, "nope");
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(readFile(tmp.filePath("dst/order.dba")), "old");

    // Only the named member is wanted, so rept/1.rmf must not appear; the empty list in the call
    // above asks for all members.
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
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("压缩文件中的“d/l”"))) << r.message.toStdString();
    // a.txt is an ordinary member, but one refused member refuses the whole archive, so it must
    // not be unpacked either.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("dst/d/a.txt")));

    // The -spf switch stores the full path, so the member's name begins with a slash.
    ASSERT_EQ(run7zz({"a", "-bd", "-spf", tmp.filePath("abs.zip"), tmp.filePath("src/d/a.txt")}, tmp.path()), 0);
    r = extractArchive(tmp.filePath("abs.zip"), tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
    // Compared only up to the member's name, which would hold the temporary folder's changing
    // path.
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("压缩文件中的"))) << r.message.toStdString();
}

// Each failure says what went wrong in Chinese first; the archiver's own text comes after.
TEST(Archive, FailuresAreReportedInChineseFirst) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("junk.7z"), "not an archive");
    ArchiveResult r = extractArchive(tmp.filePath("junk.7z"), tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("压缩程序出错"))) << r.message.toStdString();
    r = extractArchive(tmp.filePath("missing.7z"), tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("压缩文件"))) << r.message.toStdString();
    r = createArchive(tmp.filePath("x.7z"), {"no-such-file"}, tmp.path());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("压缩程序出错"))) << r.message.toStdString();
    // A failed packing must not leave an archive under the final name.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("x.7z")));
    // Names the archiver to run. Pointing it at a file that does not exist makes the start itself
    // fail, unlike the cases above, where the archiver runs and reports an error.
    qputenv("VANTREL_7ZZ", tmp.filePath("no-archiver").toUtf8());
    r = createArchive(tmp.filePath("x.7z"), {"junk.7z"}, tmp.path());
    // Removed before the check, since the environment belongs to the whole process and later tests
    // need the real archiver.
    qunsetenv("VANTREL_7ZZ");
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("压缩程序"))) << r.message.toStdString();
}

// Archives hold orders and tokens: readable by their owner alone, whatever the umask.
TEST(Archive, CreatedArchivesAreTheOwnersAlone) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("src/order.dba"), "orders");
    // With a mask of 022 a file created as 0666 ends up as 0644, readable by everyone. The 0600
    // expected below therefore cannot come from the mask. The old mask is put back right after the
    // call because it applies to the whole process.
    const mode_t old = ::umask(022);
    const ArchiveResult r = createArchive(tmp.filePath("out/order.de"), {"order.dba"}, tmp.filePath("src"), "pw", 1);
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tmp.filePath("out/order.de")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Cancelling ends an archiver that would run for minutes at once, packing or unpacking, and
// nothing of the new archive or of the unpacking stays.
TEST(Archive, CancelEndsTheArchiverAtOnce) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("src/order.dba"), "orders");
    const QString archive = tmp.filePath("ordk.de");
    // Packed by the real archiver before the slow one takes its place, so that the unpacking case
    // has a valid archive to list.
    ASSERT_EQ(run7zz({"a", "-bd", "-t7z", archive, "order.dba"}, tmp.filePath("src")), 0);
    // Lists as the real one does; packs or unpacks a part and waits.
    writeFile(tmp.filePath("slow7zz"), "#!/bin/sh\n"
                                       "case \"$1\" in\n"
                                       "l) exec 7zz \"$@\";;\n"
                                       "x) for a in \"$@\"; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
                                       "   printf half > \"$out/order.dba\"; exec sleep 120;;\n"
                                       "esac\n"
                                       "while [ \"$1\" != -- ]; do shift; done; shift\n"
                                       "printf half > \"$1\"\n"
                                       "exec sleep 120\n");
    // The script has to be executable to be started. Its exec lines replace the shell with sleep,
    // so the process that was started is the one that waits, and ending it leaves no child
    // running.
    QFile::setPermissions(tmp.filePath("slow7zz"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VANTREL_7ZZ", tmp.filePath("slow7zz").toUtf8());
    struct Case {
        const char* name;
        // Hides the differing arguments of packing and unpacking, so both go through the same loop
        // and the same checks. The pointer is the flag the call has to watch.
        std::function<ArchiveResult(const std::atomic<bool>*)> run;
    };
    const Case cases[] = {
        {"packing", [&](const std::atomic<bool>* c) { return createArchive(tmp.filePath("out/ordk.de"), {"order.dba"}, tmp.filePath("src"), {}, 1, c); }},
        {"unpacking", [&](const std::atomic<bool>* c) { return extractArchive(archive, tmp.filePath("out/restored"), {}, {}, {}, c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel{false};
        QElapsedTimer t;
        t.start();
        // Written by the stopper thread and read here after the join.
        std::atomic<qint64> cancelledAt{0};
        // Cancelled once the archiver has written its part and waits.
        std::thread stopper([&] {
            // Any file under out/ is the sign that the script has written its part. The 60 second
            // limit ends the wait if none ever appears; the flag is then set all the same.
            while (!QDirIterator(tmp.filePath("out"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).hasNext()
                   && t.elapsed() < 60000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Taken before the flag is set, so the measured time covers the whole reaction to it.
            cancelledAt = t.elapsed();
            cancel = true;
        });
        const ArchiveResult r = c.run(&cancel);
        stopper.join();
        // Computed after the join, when cancelledAt is certain to hold its final value.
        const qint64 took = t.elapsed() - cancelledAt;
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.cancelled);
        // The script sleeps for 120 seconds, so a return within 2 seconds means it was ended and
        // not waited for.
        EXPECT_LT(took, 2000);
        // No file at all under out/, the archiver's scratch folders included.
        QDirIterator left(tmp.filePath("out"), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        // The next case depends on this too: a file left here would make its stopper cancel before
        // the archiver had written anything.
        EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
        // The check above sees only files, so an empty scratch folder has to be looked for by
        // name.
        EXPECT_TRUE(QDir(tmp.filePath("out")).entryList({".extract-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
    qunsetenv("VANTREL_7ZZ");
}

namespace {

// A file of zeros that takes no room on disk (a hole), packed small.
void zeroFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

// Looks only at the direct children of dir, so callers pass the folder that contains the target,
// not the target itself.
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
    // The 80 MB of zeros pack to less than 1 MB, so the archive's own size gives no hint of how
    // much it unpacks to.
    EXPECT_LT(QFileInfo(archive).size(), 1024 * 1024);

    QVector<ArchiveMember> members;
    QString err;
    ASSERT_TRUE(listArchive(archive, &members, &err)) << err.toStdString();
    // Checked before the loop, which would pass without comparing anything if the list were empty.
    ASSERT_EQ(members.size(), 3);
    for (const ArchiveMember& m : members)
        EXPECT_EQ(m.size, m.path == "order.dba" ? 64LL * 1024 * 1024 : 8LL * 1024 * 1024) << m.path.toStdString();

    struct Case {
        const char* what;
        QStringList only;
        ExtractLimits limits;
        const char* says;
    };
    // The limits are the largest member, the total, and the disk space to keep free. Each row
    // breaks one of them. All members together include order.dba with 64 MB, past 16 MB. In the
    // second row a.dba and b.dba pass singly with 8 MB each, but their 16 MB exceed the total of
    // 12 MB. In the third, 8 MB fits both bounds, but no disk keeps 1<<60 bytes free.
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
    // Only the chosen members are measured: order.dba is still in the archive and far past the 16
    // MB bound, yet a.dba alone is accepted.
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
    // Writes a number as four bytes, lowest first, as zip headers store it: 1000 is 0x3E8 and
    // becomes E8 03 00 00.
    auto put32 = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    // Makes sure the local header sits at the very start, since the offset 22 below counts from
    // there.
    ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
    put32(22, 1000); // local header: uncompressed size
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    // The size is stored in two places, and both are changed so that they agree whichever one a
    // reader uses.
    put32(central + 24, 1000); // central directory: uncompressed size
    // The length has not changed, so writing from the start replaces the old content completely.
    f.seek(0);
    f.write(bytes);
    f.close();

    QVector<ArchiveMember> members;
    QString err;
    ASSERT_TRUE(listArchive(archive, &members, &err));
    // Confirms that the listing now shows the false size; otherwise the refusal below could have
    // another cause. value(0) returns a default member if the list is empty, so the comparison
    // fails cleanly.
    ASSERT_EQ(members.value(0).size, 1000);
    const ArchiveResult r = extractArchive(archive, tmp.filePath("dst"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("dst/bookmd.det")));
    EXPECT_FALSE(holdsScratch(tmp.path()));
}
