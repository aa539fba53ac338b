/*
 * Keeps a text list of scratch paths, one a line, in the program folder, and makes and removes the
 * folders it names. Each change reads the list, alters it and writes it back under listLock, so
 * threads cannot lose each other's lines. ScratchDir writes its line before the folder exists and
 * takes it off after the folder is gone, so a run that dies in between leaves a line that
 * removeRecordedScratch can work from. processScratchDir shares one such folder per program folder
 * and prefix.
 */
#include "platform/os/Scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::os {

namespace {

// One change of a list at a time within the process (the workers of a backup, a restore and an
// import may make scratch folders at once).
QMutex& listLock()
{
    static QMutex m;
    return m;
}

// Creating, renaming or removing a file changes the folder's own entries, and these reach the disk
// for certain only when the folder itself is synced.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString listPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QString::fromLatin1(kScratchList));
}

QStringList readList(const QString& programFolder)
{
    QFile f(listPath(programFolder));
    QStringList paths;
    // A missing list reads as an empty one: it is the normal state when nothing is recorded.
    if (!f.open(QIODevice::ReadOnly))
        return paths;
    // A list of a few lines; a longer one is not the program's.
    for (const QByteArray& line : f.read(1024 * 1024).split('\n'))
        if (!line.isEmpty())
            paths << QString::fromUtf8(line);
    paths.removeDuplicates();
    return paths;
}

bool writeList(const QString& programFolder, const QStringList& paths)
{
    const QString file = listPath(programFolder);
    // An empty list is kept as no file at all; a file that is already absent counts as success.
    if (paths.isEmpty()) {
        const bool gone = !QFileInfo::exists(file) || QFile::remove(file);
        syncFolder(programFolder);
        return gone;
    }
    // QSaveFile writes beside the old list and swaps it in on commit, so an early return below
    // leaves the old list in place.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray text = paths.join(u'\n').toUtf8() + '\n';
    // The order matters: flush empties Qt's buffer into the file, fsync puts the data on disk, and
    // only then does commit rename it over the old list. Renaming first could leave an empty list
    // after a power loss.
    if (f.write(text) != text.size() || !f.flush() || ::fsync(f.handle()) != 0 || !f.commit())
        return false;
    syncFolder(programFolder);
    return true;
}

// Whether the name is one the program gives its scratch files and folders.
bool scratchName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    for (const char* ours : kScratchNames)
        if (name.startsWith(QLatin1String(ours)))
            return true;
    return false;
}

void removePath(const QString& path)
{
    // lstat looks at a link itself, so a link to a folder takes the QFile::remove branch and its
    // target is untouched.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// The form a path is listed in: absolute and cleaned.
QString listed(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool recordScratch(const QString& programFolder, const QString& given)
{
    const QString path = listed(given);
    QMutexLocker lock(&listLock());
    QStringList paths = readList(programFolder);
    if (paths.contains(path))
        return true;
    paths << path;
    return writeList(programFolder, paths);
}

void forgetScratch(const QString& programFolder, const QString& given)
{
    const QString path = listed(given);
    QMutexLocker lock(&listLock());
    QStringList paths = readList(programFolder);
    if (paths.removeAll(path) > 0)
        writeList(programFolder, paths);
}

QStringList recordedScratch(const QString& programFolder)
{
    QMutexLocker lock(&listLock());
    return readList(programFolder);
}

void removeRecordedScratch(const QString& programFolder, const QStringList& keep)
{
    // Brought to the same form as the recorded paths, since the comparison below is by exact text.
    QStringList keepListed;
    for (const QString& k : keep)
        keepListed << listed(k);
    QMutexLocker lock(&listLock());
    const QStringList paths = readList(programFolder);
    QStringList kept;
    for (const QString& path : paths) {
        if (keepListed.contains(path)) {
            kept << path;
            continue;
        }
        // A line that fails this test is dropped from the list too, but what it names stays on
        // disk.
        if (QFileInfo(path).isAbsolute() && scratchName(path))
            removePath(path);
    }
    if (kept != paths)
        writeList(programFolder, kept);
}

ScratchDir::ScratchDir(const QString& programFolder, const QString& prefix) : programFolder_(programFolder)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Lexically cleaned: the folder named before ".." may be gone when the list is read.
    const QString base = QDir::cleanPath(QFileInfo(prefix).absoluteFilePath());
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = base;
        // kChars holds 62 characters and a closing null, so sizeof is 63 and bounded(62) picks an
        // index from 0 to 61, never the null.
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
        // Checked before recording, because a listed path is one that a later start may delete.
        if (QFileInfo::exists(candidate))
            continue;
        if (!programFolder_.isEmpty() && !recordScratch(programFolder_, candidate)) {
            error_ = QStringLiteral("程序文件夹无法写入：%1").arg(listPath(programFolder_));
            return;
        }
        // mkdir makes the folder or fails in one step, so a folder that appeared since the check
        // above is never taken over.
        if (::mkdir(QFile::encodeName(candidate).constData(), 0700) == 0) {
            path_ = candidate;
            return;
        }
        // Saved at once, as the file calls in forgetScratch may overwrite errno.
        const int err = errno;
        if (!programFolder_.isEmpty())
            forgetScratch(programFolder_, candidate);
        // A name taken meanwhile is worth another try; other errors would come back for each new
        // name.
        if (err != EEXIST) {
            error_ = QString::fromLocal8Bit(std::strerror(err));
            return;
        }
    }
    error_ = QStringLiteral("无法建立临时文件夹：%1").arg(base);
}

ScratchDir::~ScratchDir()
{
    if (path_.isEmpty() || !autoRemove_)
        return;
    QDir(path_).removeRecursively();
    // If some of the content could not be removed, the line stays so that a later start can try
    // again.
    if (!programFolder_.isEmpty() && !QFileInfo::exists(path_))
        forgetScratch(programFolder_, path_);
}

QString processScratchDir(const QString& programFolder, const QString& prefix, QString* error)
{
    // Held until the process ends, whose static destruction removes each folder and its line (the
    // list's lock is made first, so it outlives them).
    listLock();
    static QMutex lock;
    static std::map<QString, std::unique_ptr<ScratchDir>> dirs;
    QMutexLocker hold(&lock);
    // A reference to the map's entry, null on the first request; the assignment below fills it. A
    // failed attempt leaves it null, so the next call tries anew.
    std::unique_ptr<ScratchDir>& dir = dirs[programFolder + u'\n' + prefix];
    if (dir && dir->isValid() && QFileInfo(dir->path()).isDir())
        return dir->path();
    dir.reset(); // gone meanwhile: its line goes with it
    auto made = std::make_unique<ScratchDir>(programFolder, prefix);
    if (!made->isValid()) {
        if (error)
            *error = made->errorString();
        return QString();
    }
    dir = std::move(made);
    return dir->path();
}

} // namespace vt::os
