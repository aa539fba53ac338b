#include "transfer/Restore.h"

#include "platform/db/Database.h"
#include "platform/db/FileUse.h"
#include "platform/os/Archive.h"
#include "platform/os/Scratch.h"
#include "orderlist/Settings.h"
#include "platform/text/IniFile.h"
#include "store/RestoreSwap.h"
#include "store/Schema.h"
#include "transfer/Backup.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <list>
#include <unistd.h>

namespace vt::transfer {

namespace {

bool restoredHasSqliteHeader(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

bool isDatabaseName(const QString& name)
{
    return name == QLatin1String("order.dba") || name == QLatin1String("backup.dba");
}

// The settings files among the restored ones, read by the program as INI files.
bool isSettingsName(const QString& name)
{
    return name == QLatin1String("vsxut.dba") || name == QLatin1String("rm.dba");
}

bool isRestoredName(const QString& name)
{
    for (const char* ours : kRestoredFiles)
        if (name == QLatin1String(ours))
            return true;
    return false;
}

// The log or journal a database file of the archive may have beside it ("order.dba-wal"): what
// it holds is part of the database.
bool isCompanionName(const QString& name)
{
    for (const char* db : {"order.dba", "backup.dba"})
        for (const char* suffix : {"-wal", "-journal"})
            if (name == QLatin1String(db) + QLatin1String(suffix))
                return true;
    return false;
}

RestoreResult failed(const QString& summary, const QString& detail = {})
{
    RestoreResult r;
    r.message = detail.isEmpty() ? summary : summary + u'\n' + detail;
    return r;
}

} // namespace

PreparedRestore::PreparedRestore() = default;
PreparedRestore::~PreparedRestore() = default;
PreparedRestore::PreparedRestore(PreparedRestore&&) noexcept = default;
PreparedRestore& PreparedRestore::operator=(PreparedRestore&&) noexcept = default;

RestoreResult prepareRestore(const QString& archive, const QString& programFolder, PreparedRestore* out,
                             const vt::os::ExtractLimits& limits, const std::atomic<bool>* stop)
{
    const auto stopped = [stop] { return stop && stop->load(); };
    const auto stoppedResult = [] {
        RestoreResult r = failed(QStringLiteral("数据恢复已停止，数据未改动。"));
        r.cancelled = true;
        return r;
    };
    const QString notBackup = QStringLiteral("此文件不是有效的备份文件，数据未恢复！");
    QVector<vt::os::ArchiveMember> members;
    QString err;
    if (!vt::os::listArchive(archive, &members, &err, {}, stop))
        return stopped() ? stoppedResult() : failed(notBackup, err);
    // Only the files a backup of ours holds, at the archive's top; anything else is passed over.
    QStringList wanted;
    for (const vt::os::ArchiveMember& m : members)
        if (!m.folder && (isRestoredName(m.path) || isCompanionName(m.path)) && !wanted.contains(m.path))
            wanted << m.path;
    QStringList missing;
    for (const char* name : {"order.dba", "backup.dba", kBackupMarker})
        if (!wanted.contains(QString::fromUtf8(name)))
            missing << QString::fromUtf8(name);
    if (!missing.isEmpty())
        return failed(notBackup, QStringLiteral("文件中没有%1。").arg(missing.join(QStringLiteral("、"))));

    auto scratch = std::make_unique<vt::os::ScratchDir>(programFolder, programFolder + QStringLiteral(".restore-"));
    if (!scratch->isValid())
        return failed(QStringLiteral("程序文件夹无法写入，数据未恢复！"));
    const vt::os::ArchiveResult x = vt::os::extractArchive(archive, scratch->path(), wanted, {}, limits, stop, programFolder);
    if (x.cancelled || stopped())
        return stoppedResult();
    if (!x.ok)
        return failed(QStringLiteral("数据未恢复！"), x.message);

    const QString dir = scratch->path() + u'/';
    // What the database layer says names the file by its scratch path: the seller reads the
    // file's own name, after the Chinese lines.
    const auto detail = [&dir](QString text) { return text.replace(dir, QString()); };
    // A database comes in the program's journal mode, with what its log or journal holds.
    for (const QString& name : wanted) {
        if (!isDatabaseName(name))
            continue;
        const QFileInfo fi(dir + name);
        if (!fi.isFile() || fi.isSymLink())
            return failed(notBackup, QStringLiteral("文件中没有%1。").arg(name));
        for (const char* suffix : {"-wal", "-journal"}) {
            const QFileInfo companion(dir + name + QLatin1String(suffix));
            if (companion.exists() && (!companion.isFile() || companion.isSymLink()))
                return failed(notBackup, QStringLiteral("文件%1不能使用。").arg(companion.fileName()));
        }
        if (!vt::db::Connection::settleJournal(fi.filePath(), &err))
            return failed(QStringLiteral("备份文件中的数据库%1已损坏，数据未恢复！").arg(name),
                          QStringLiteral("详细信息：") + detail(err));
    }
    for (const QString& name : QStringList(wanted)) {
        if (isCompanionName(name)) {
            wanted.removeAll(name);
            QFile::remove(dir + name);
        }
    }
    for (const QString& name : wanted) {
        if (stopped())
            return stoppedResult();
        const QFileInfo fi(dir + name);
        if (!fi.isFile() || fi.isSymLink())
            return failed(notBackup, QStringLiteral("文件中没有%1。").arg(name));
        if (isSettingsName(name)) {
            // The start reads the settings before any window shows: a file it cannot read, or a
            // list count it would have to walk, must not reach the program folder.
            QString problem = vt::text::settingsFileProblem(fi.filePath(), kMaxRestoredSettingsBytes);
            if (problem.isEmpty())
                problem = vt::orderlist::listCountProblem(vt::text::IniFile(fi.filePath()));
            if (!problem.isEmpty())
                return failed(QStringLiteral("备份文件中的%1不能使用，数据未恢复！").arg(name), problem);
        } else if (!isDatabaseName(name) && !restoredHasSqliteHeader(fi.filePath())) {
            continue;
        }
        // The checks of a large history take seconds: a stop ends them at once.
        if (isDatabaseName(name)) {
            // The restored file must be a database of this program, not merely a sound file.
            const QString problem = vt::store::checkDatabaseFile(
                fi.filePath(),
                name == QLatin1String("order.dba") ? vt::store::DatabaseKind::Working : vt::store::DatabaseKind::History,
                stop);
            if (stopped())
                return stoppedResult();
            if (!problem.isEmpty())
                return failed(QStringLiteral("备份文件中的%1不能使用，数据未恢复！").arg(name), detail(problem));
        } else if (!isSettingsName(name)) {
            vt::db::Connection c;
            c.setMarkUse(false);
            bool sound = c.open(fi.filePath(), &err);
            if (sound) {
                const vt::db::InterruptOnStop interruptible(c, stop);
                sound = c.integrityOk(&err);
            }
            if (stopped())
                return stoppedResult();
            if (!sound)
                return failed(QStringLiteral("备份文件中的数据库%1已损坏，数据未恢复！").arg(name),
                              QStringLiteral("详细信息：") + detail(err));
        }
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadWrite))
            ::fsync(f.handle());
    }
    out->scratch = std::move(scratch);
    out->files = wanted;
    RestoreResult r;
    r.ok = true;
    r.files = wanted;
    return r;
}

RestoreResult commitRestore(PreparedRestore& prepared, const QString& programFolder)
{
    if (!prepared.scratch)
        return failed(QStringLiteral("数据未恢复！"));
    std::list<vt::db::ExclusiveFileUse> held;
    for (const QString& name : prepared.files) {
        const QString path = programFolder + name;
        if (!isDatabaseName(name) || !QFileInfo::exists(path))
            continue;
        held.emplace_back(path);
        if (!held.back().acquired())
            return failed(QStringLiteral("数据库%1正在使用，数据未恢复！").arg(name));
    }
    const QString marker = QString::fromUtf8(kBackupMarker);
    QStringList order = prepared.files;
    order.removeAll(marker);
    order << marker;
    // Whatever modes the archive kept, the restored files are the owner's alone.
    const QString dir = prepared.scratch->path() + u'/';
    for (const QString& name : order)
        if (!QFile::setPermissions(dir + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return failed(QStringLiteral("文件%1无法恢复！").arg(name));
    // One recorded step: a crash midway is completed by the next start.
    QString err;
    if (!vt::store::swapInFiles(programFolder, prepared.scratch->path(), order, &err)) {
        prepared.scratch->setAutoRemove(false); // the next start completes the swap from it
        return failed(err);
    }
    RestoreResult r;
    r.ok = true;
    r.files = prepared.files;
    return r;
}

vt::os::ExtractLimits restoreLimits()
{
    vt::os::ExtractLimits l;
    l.maxMember = 4LL * 1024 * 1024 * 1024;
    l.maxTotal = 8LL * 1024 * 1024 * 1024;
    l.keepFree = 512LL * 1024 * 1024;
    return l;
}

RestoreResult restoreProgramFolder(const QString& archive, const QString& programFolder,
                                   const vt::os::ExtractLimits& limits)
{
    PreparedRestore p;
    RestoreResult r = prepareRestore(archive, programFolder, &p, limits);
    if (!r.ok)
        return r;
    return commitRestore(p, programFolder);
}

} // namespace vt::transfer
