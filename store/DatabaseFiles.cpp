#include "store/DatabaseFiles.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::store {

const char* const kSupportNumber = "800066188";

QString serverFolder(const QString& serverName)
{
    return QStringLiteral("//") + serverName + QStringLiteral("/Vantrel/");
}

QString workingDatabasePath(const QString& programFolder, const QString& serverName)
{
    return serverName.isEmpty() ? programFolder + "order.dba" : serverFolder(serverName) + "order.dba";
}

QString historyDatabasePath(const QString& programFolder, const QString& serverName)
{
    return serverName.isEmpty() ? programFolder + "backup.dba" : serverFolder(serverName) + "backup.dba";
}

QString historyPassword(const QString& programFolder)
{
    return text::IniFile(programFolder + "vsxut.dba").readString("history", "password", "7342");
}

void DatabaseUse::acquire(const QString& path)
{
    release();
    const QByteArray name = QFile::encodeName(path);
    // Wait (up to about 30 s) for a running compaction; then make sure the mark sits on the
    // file that now has the name, not on one that a swap replaced meanwhile.
    for (int attempt = 0; attempt < 600; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            ::usleep(50 * 1000);
            continue;
        }
        struct stat a {}, b {};
        if (::fstat(fd, &a) == 0 && ::stat(name.constData(), &b) == 0 && a.st_ino == b.st_ino
            && a.st_dev == b.st_dev) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

void DatabaseUse::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool databaseInUse(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return inUse;
}

CompactResult compactWorkingDatabase(const QString& programFolder)
{
    const QString orderPath = programFolder + "order.dba";
    const QString copyPath = programFolder + "item.de";

    // A copy left by an interrupted swap is the only copy of the data: bring it back.
    if (!QFile::exists(orderPath) && QFile::exists(copyPath)) {
        db::Connection probe;
        if (probe.open(copyPath)) {
            probe.close();
            QFile::rename(copyPath, orderPath);
        }
    }
    if (!QFile::exists(orderPath))
        return CompactResult::Missing;

    // Hold the file exclusively for the whole swap; another running copy keeps its own mark.
    const int lockFd = ::open(QFile::encodeName(orderPath).constData(), O_RDONLY | O_CLOEXEC);
    if (lockFd < 0)
        return CompactResult::Failed;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return CompactResult::Skipped;
    }

    CompactResult result = CompactResult::Failed;
    QFile::remove(copyPath);
    {
        db::Connection src;
        if (src.open(orderPath)) {
            try {
                src.execNative(QStringLiteral("VACUUM INTO :target"), {{":target", copyPath}});
                src.close();
                db::Connection check;
                if (check.open(copyPath)) {
                    check.close();
                    // rename() replaces the old file in one step: there is never a moment
                    // without an order.dba.
                    if (std::rename(QFile::encodeName(copyPath).constData(),
                                    QFile::encodeName(orderPath).constData()) == 0)
                        result = CompactResult::Compacted;
                }
            } catch (const db::DbError&) {
            }
        }
    }
    if (result != CompactResult::Compacted && QFile::exists(orderPath))
        QFile::remove(copyPath);
    ::close(lockFd);
    return QFile::exists(orderPath) ? result : CompactResult::Missing;
}

} // namespace vt::store
