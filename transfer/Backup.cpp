/*
 * Packs the program folder's "*.dba" files into one archive and shifts the earlier archives up a
 * number to make room. The copies and the archive are built in a staging folder, the archive is
 * then brought beside its final name, and only after that do the generations move and the last
 * rename happen. Up to the rotation, a failure or a stop therefore leaves the earlier archives as
 * they were.
 */
#include "transfer/Backup.h"

#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "platform/os/Scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <unistd.h>

namespace vt::transfer {

namespace {

// The header is 15 characters and a closing NUL, so the comparison is given length 16 to include
// that NUL. A file shorter than 16 bytes, an empty one included, doesn't match and is copied as a
// plain file.
bool hasSqliteHeader(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

// The folder must end with a slash, as the name is simply appended: 0 gives ordk.de, 3 gives
// ordk_3.de.
QString generation(const QString& folder, int n)
{
    return n == 0 ? folder + QString::fromUtf8(kBackupName) : folder + QStringLiteral("ordk_%1.de").arg(n);
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// rename() replaces an existing target in one step, where QFile::rename refuses to. It fails
// between two file systems, which is how backupProgramFolder finds out that it has to copy.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A copy of from at to (a new file, the owner's alone), on the disk before it returns.
bool copySynced(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    // NewOnly makes the open fail when the name exists, so nothing is overwritten. The permissions
    // are narrowed before the first byte is written.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !out.setPermissions(kOwnerOnly))
        return false;
    QByteArray block;
    // Reads blocks of 1 MiB. An empty block means the end or a read error, so in.error() below has
    // to tell the two apart.
    while (!(block = in.read(1 << 20)).isEmpty())
        if (out.write(block) != block.size())
            return false;
    // flush() must come before fsync(): it hands Qt's own buffer to the system, and fsync() can
    // only sync what the system already has.
    return in.error() == QFileDevice::NoError && out.flush() && ::fsync(out.handle()) == 0;
}

} // namespace

QStringList backupFileNames(const QString& programFolder)
{
    QStringList names;
    const QDir dir(programFolder);
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.dba")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        // The listing also returns links that point to files; these are dropped here.
        if (!fi.isSymLink() && fi.fileName().endsWith(QLatin1String(".dba"), Qt::CaseInsensitive))
            names << fi.fileName();
    }
    return names;
}

bool rotateBackups(const QString& targetFolder, QString* error)
{
    QString folder = targetFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString oldest = generation(folder, kBackupGenerations);
    if (QFileInfo::exists(oldest) && !QFile::remove(oldest)) {
        if (error)
            *error = QStringLiteral("文件%1无法删除。").arg(oldest);
        return false;
    }
    // Runs from the highest number down, so each target name has just been freed: 4 to 5, 3 to 4,
    // and at last 0 to 1. Counting up would overwrite the next generation before it had moved.
    for (int n = kBackupGenerations - 1; n >= 0; --n) {
        const QString from = generation(folder, n);
        if (!QFileInfo::exists(from))
            continue;
        if (!renameOver(from, generation(folder, n + 1))) {
            if (error)
                *error = QStringLiteral("文件%1无法改名。").arg(from);
            return false;
        }
        // Older generations written by earlier versions become the owner's alone as they move.
        QFile::setPermissions(generation(folder, n + 1), kOwnerOnly);
    }
    return true;
}

// programFolder must end with a slash, because file names are appended to it directly.
BackupResult backupProgramFolder(const QString& programFolder, const QString& archive,
                                 const std::atomic<bool>* cancel)
{
    BackupResult res;
    const auto cancelled = [&] {
        res.cancelled = true;
        res.message = QStringLiteral("数据备份已停止，原有备份未改动。");
        return res;
    };
    const auto fail = [&](const QString& summary, const QString& detail) {
        res.message = detail.isEmpty() ? summary : summary + u'\n' + detail;
        return res;
    };
    // The marker is created before the names are listed, so that a first backup already packs it.
    const QString marker = programFolder + QString::fromUtf8(kBackupMarker);
    if (!QFileInfo::exists(marker)) {
        QFile m(marker);
        if (!m.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("数据备份失败！"), QStringLiteral("文件%1无法建立。").arg(marker));
    }
    const QFileInfo target(archive);
    // The copies are made in the program folder, recorded there: a start removes what a killed
    // backup left.
    vt::os::ScratchDir staging(programFolder, programFolder + QStringLiteral(".backup-"));
    if (!staging.isValid())
        return fail(QStringLiteral("写入失败，请更换备份文件位置！"), staging.errorString());
    const QString stage = staging.path() + u'/';
    QStringList names = backupFileNames(programFolder);
    for (const QString& name : names) {
        if (cancel && cancel->load())
            return cancelled();
        const QString from = programFolder + name;
        QString err;
        // A database goes through a connection, so the copy is consistent while others write; a
        // plain file copy could catch it halfway.
        if (hasSqliteHeader(from)) {
            vt::db::Connection c;
            if (!c.open(from, &err) || !c.backupTo(stage + name, &err))
                return fail(QStringLiteral("数据库%1无法备份！").arg(name), err);
        } else if (!QFile::copy(from, stage + name)) {
            return fail(QStringLiteral("文件%1无法备份！").arg(name), QString());
        }
    }
    // Packed (owner-only: it holds the shops' tokens) in the staging folder; generations move
    // only after it is whole.
    const QString fresh = stage + QStringLiteral(".new-") + target.fileName();
    const vt::os::ArchiveResult a = vt::os::createArchive(fresh, names, staging.path(), {}, 1, cancel);
    if (a.cancelled)
        return cancelled();
    if (!a.ok)
        return fail(QStringLiteral("数据备份失败，原有备份未改动！"), a.message);
    // The new archive goes beside its name first: a rename on the program folder's disk, a copy
    // onto another (a USB stick), listed as the program's scratch until it is in place. Only then
    // do the generations move.
    QString beside;
    do {
        // The number is padded to six digits, so 42 gives ".partial-000042-" before the archive's
        // name. The link test is needed because exists() follows links and is false for one that
        // points nowhere.
        beside = target.absolutePath() + QStringLiteral("/.partial-%1-").arg(QRandomGenerator::global()->generate() % 1000000, 6, 10, QLatin1Char('0'))
            + target.fileName();
    } while (QFileInfo::exists(beside) || QFileInfo(beside).isSymLink());
    // Recorded before the file is made, so a kill at any later moment leaves a listed name.
    if (!vt::os::recordScratch(programFolder, beside))
        return fail(QStringLiteral("数据备份失败，原有备份未改动！"), QStringLiteral("程序文件夹无法写入。"));
    // Runs on each return from here on. After success the file has already been renamed away and
    // only the record is dropped; a file that can't be removed stays recorded.
    struct Forget {
        const QString& folder;
        const QString& path;
        ~Forget()
        {
            QFile::remove(path);
            if (!QFileInfo::exists(path))
                vt::os::forgetScratch(folder, path);
        }
    } forget{programFolder, beside};
    if (!renameOver(fresh, beside)) {
        if (!copySynced(fresh, beside))
            return fail(QStringLiteral("数据备份失败，原有备份未改动！"), QStringLiteral("文件%1无法写入。").arg(archive));
    }
    // From here the generations may have moved, so the failure messages no longer say that the old
    // backups are unchanged.
    QString err;
    if (!rotateBackups(target.absolutePath(), &err))
        return fail(QStringLiteral("数据备份失败！"), err);
    if (!renameOver(beside, target.absoluteFilePath()))
        return fail(QStringLiteral("数据备份失败！"), QStringLiteral("文件%1无法写入。").arg(archive));
    res.ok = true;
    res.files = names;
    return res;
}

} // namespace vt::transfer
