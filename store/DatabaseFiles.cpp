#include "store/DatabaseFiles.h"
#include "platform/db/Database.h"
#include "platform/db/OwnerOnly.h"
#include "platform/os/Os.h"
#include "platform/text/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>

namespace vt::store {

const char* const kSupportNumber = "800066188";

QString shareRoot(const QString& programFolder)
{
    QString root = text::IniFile(programFolder + "vsxut.dba").readString("rname", "root", "/mnt/").trimmed();
    if (root.isEmpty())
        root = QStringLiteral("/mnt/");
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

QString serverFolder(const QString& programFolder, const QString& serverName)
{
    return shareRoot(programFolder) + serverName + QStringLiteral("/Vantrel/");
}

QString workingDatabasePath(const QString& programFolder, const QString& serverName)
{
    return serverName.isEmpty() ? programFolder + "order.dba" : serverFolder(programFolder, serverName) + "order.dba";
}

QString historyDatabasePath(const QString& programFolder, const QString& serverName)
{
    return serverName.isEmpty() ? programFolder + "backup.dba" : serverFolder(programFolder, serverName) + "backup.dba";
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

    // Hold the file exclusively for the whole swap: every open connection marks its file as in
    // use, so this fails while another running copy or the print library has it open.
    db::ExclusiveFileUse exclusive(orderPath);
    if (!exclusive.acquired())
        return QFile::exists(orderPath) ? CompactResult::Skipped : CompactResult::Missing;

    CompactResult result = CompactResult::Failed;
    QFile::remove(copyPath);
    {
        db::Connection src;
        src.setMarkUse(false);
        if (src.open(orderPath)) {
            try {
                // The copy gets the source's page cache: one pass over the pages needs no more
                // than SQLite's default.
                const db::DefaultPageCache cache(src);
                // The copy is owner-only before the first page goes into it.
                if (!db::createOwnerOnly(copyPath))
                    throw db::DbError(QStringLiteral("cannot create %1").arg(copyPath));
                src.execNative(QStringLiteral("VACUUM INTO :target"), {{":target", copyPath}});
                src.close();
                db::Connection check;
                check.setMarkUse(false);
                if (check.open(copyPath)) {
                    check.close();
                    // The copy is on the disk before it takes the name, so a power cut never leaves
                    // an order.dba with nothing in it. rename() replaces the old file in one step:
                    // there is never a moment without an order.dba.
                    if (os::syncPath(copyPath, O_RDWR | O_CLOEXEC)
                        && std::rename(QFile::encodeName(copyPath).constData(),
                                       QFile::encodeName(orderPath).constData()) == 0) {
                        os::syncPath(QFileInfo(orderPath).absolutePath(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                        result = CompactResult::Compacted;
                    }
                }
            } catch (const db::DbError&) {
            }
        }
    }
    if (result != CompactResult::Compacted && QFile::exists(orderPath))
        QFile::remove(copyPath);
    return QFile::exists(orderPath) ? result : CompactResult::Missing;
}

} // namespace vt::store
