/*
 * Marks a database file as in use with flock() on a descriptor that stays open: users hold the
 * shared lock, a replacer the exclusive one. The lock lives as long as the descriptor, so closing
 * it is the whole release.
 */
#include "platform/db/FileUse.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::db {

void FileUse::acquire(const QString& path)
{
    release();
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 400; ++attempt) { // about 20 s at most
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            ::usleep(50 * 1000);
            continue;
        }
        // A swap between open() and flock() leaves the lock on the replaced file. Comparing inode
        // and device with what the name means now detects that, and the loop tries again.
        struct stat a {}, b {};
        if (::fstat(fd, &a) == 0 && ::stat(name.constData(), &b) == 0 && a.st_ino == b.st_ino
            && a.st_dev == b.st_dev) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

void FileUse::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool fileInUse(const QString& path)
{
    ExclusiveFileUse probe(path);
    return QFile::exists(path) && !probe.acquired();
}

ExclusiveFileUse::ExclusiveFileUse(const QString& path)
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    acquired_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

ExclusiveFileUse::~ExclusiveFileUse()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace vt::db
