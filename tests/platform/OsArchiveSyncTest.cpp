// A new archive is on the disk before it takes its name: its whole content is synced before the
// rename that puts it in place, so a power cut right after 数据备份 leaves either the old archive or
// the whole new one under the final name, never a short one.
//
// This binary's own fsync and rename stand in front of the C library's (an executable's
// definitions come first for the program's calls, and for the libraries' too): while a test
// watches, they note what they were asked for, in order, and then do it with the system calls.
#include "platform/os/Archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

struct FileCall {
    std::string what; // "fsync" or "rename"
    std::string path; // the file synced, or the name renamed
    std::string to;   // the new name
    long long size;   // the synced file's size
};

std::atomic<bool> watching{false};
std::mutex callsLock;
std::vector<FileCall> calls;

void note(FileCall c)
{
    std::lock_guard<std::mutex> g(callsLock);
    calls.push_back(std::move(c));
}

std::string absolute(const char* path)
{
    return QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath().toStdString();
}

} // namespace

extern "C" int fsync(int fd)
{
    if (watching) {
        char link[64];
        char target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        struct stat st {};
        const long long size = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
        note({"fsync", n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string(), {}, size});
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    if (watching)
        note({"rename", absolute(from), absolute(to), -1});
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

TEST(ArchiveOnDisk, TheWholeArchiveIsSyncedBeforeItTakesItsName)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("src")));
    {
        QFile f(tmp.filePath("src/order.dba"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(256 * 1024, 'o'));
    }
    const QString archive = QFileInfo(tmp.filePath("out/ordk.de")).absoluteFilePath();
    {
        std::lock_guard<std::mutex> g(callsLock);
        calls.clear();
    }
    watching = true;
    const vt::os::ArchiveResult made = vt::os::createArchive(archive, {"order.dba"}, tmp.filePath("src"), {}, 1);
    watching = false;
    ASSERT_TRUE(made.ok) << made.message.toStdString();

    std::lock_guard<std::mutex> g(callsLock);
    int renamed = -1;
    for (int i = 0; i < int(calls.size()) && renamed < 0; ++i)
        if (calls[i].what == "rename" && calls[i].to == archive.toStdString())
            renamed = i;
    ASSERT_GE(renamed, 0) << "the archive was not renamed into place";
    const std::string partial = calls[renamed].path;
    bool synced = false;
    for (int i = 0; i < renamed; ++i)
        if (calls[i].what == "fsync" && calls[i].path == partial) {
            synced = true;
            EXPECT_EQ(calls[i].size, QFileInfo(archive).size()) << "synced while not whole";
        }
    EXPECT_TRUE(synced) << partial << " took the name " << archive.toStdString() << " unsynced";
}

} // namespace
