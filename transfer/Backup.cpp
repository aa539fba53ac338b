#include "transfer/Backup.h"

#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "platform/os/Scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace vt::transfer {

namespace {

bool hasSqliteHeader(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

QString generation(const QString& folder, int n)
{
    return n == 0 ? folder + QString::fromUtf8(kBackupName) : folder + QStringLiteral("ordk_%1.de").arg(n);
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QStringList backupFileNames(const QString& programFolder)
{
    QStringList names;
    const QDir dir(programFolder);
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.dba")}, QDir::Files | QDir::Hidden, QDir::Name)) {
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
    QString err;
    if (!rotateBackups(target.absolutePath(), &err)) {
        QFile::remove(fresh);
        return fail(QStringLiteral("数据备份失败！"), err);
    }
    if (!renameOver(fresh, target.absoluteFilePath())) {
        QFile::remove(fresh);
        return fail(QStringLiteral("数据备份失败！"), QStringLiteral("文件%1无法写入。").arg(archive));
    }
    res.ok = true;
    res.files = names;
    return res;
}

} // namespace vt::transfer
