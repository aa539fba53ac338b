// The updater. "0326": brings the order tables of both databases up to the current columns and
// fills empty region tables from the shipped region/code.csv.
// "0328" [program]: waits for the program to end, puts the program files unpacked into newver/
// in place of the program folder's (never databases, settings, templates or other user files),
// all or none, and starts the program again. After a failure the old program is whole and
// newver/ stays for another try.
#include "platform/db/Database.h"
#include "platform/os/Os.h"
#include "store/RegionTable.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <cstdio>
#include <memory>

namespace {

int upgradeDatabases(const QString& folder)
{
    int rc = 0;
    const struct { const char* file; bool history; } files[] = {{"order.dba", false}, {"backup.dba", true}};
    for (const auto& f : files) {
        const QString path = folder + f.file;
        vt::db::Connection c;
        QString err;
        if (!c.open(path, &err)) {
            std::fprintf(stderr, "%s: %s\n", f.file, qPrintable(err));
            rc = 1;
            continue;
        }
        try {
            const QStringList added = f.history ? vt::store::upgradeBackupDatabase(c)
                                                : vt::store::upgradeOrderDatabase(c, vt::store::regionFile(folder));
            if (!added.isEmpty())
                std::printf("%s: added %s\n", f.file, qPrintable(added.join(",")));
        } catch (const vt::db::DbError& e) {
            std::fprintf(stderr, "%s: %s\n", f.file, e.what());
            rc = 1;
        }
    }
    return rc;
}

// Replaces `to` by a copy of `from` through a temporary file, so a killed copy leaves the old file.
bool copyReplacing(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    // A replaced program keeps its execute bits even when the archive dropped them.
    const QFile::Permissions kept = QFile::exists(to) ? QFile::permissions(to) : QFile::Permissions();
    if (!out.commit())
        return false;
    return QFile::setPermissions(to, in.permissions() | kept);
}

// Files an update may replace: the programs, libraries and shipped data; never the user's
// databases and settings (".dba", ".ini"), templates, help pages, working folders or hidden files.
bool isProgramFile(const QString& rel)
{
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString& p : parts)
        if (p.startsWith(u'.') || p == QLatin1String(".."))
            return false;
    static const QStringList userFolders{QStringLiteral("rept"), QStringLiteral("help"), QStringLiteral("com"),
                                         QStringLiteral("newver"), QStringLiteral("region")};
    if (parts.size() > 1 && userFolders.contains(parts.first()))
        return false;
    const QString name = parts.last().toLower();
    for (const char* suffix : {".dba", ".ini", ".de", ".det", ".db", ".sqlite", ".journal"})
        if (name.endsWith(QLatin1String(suffix)))
            return false;
    return name != QLatin1String("app.zip");
}

int applyUpdate(const QString& folder, const QString& program)
{
    // The program holds its single-instance marker until it ends; wait up to a minute for it.
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        vt::os::SingleInstance marker(QStringLiteral("RunOnlyOneInstance"));
        ended = marker.acquired();
        if (!ended)
            QThread::msleep(100);
    }
    if (!ended) {
        std::fprintf(stderr, "update: the program is still running\n");
        return 1;
    }

    const QString staging = folder + QStringLiteral("newver/");
    QStringList files;
    QDirIterator it(staging, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString rel = QDir(staging).relativeFilePath(from);
        if (it.fileInfo().isSymLink() || rel.startsWith(QLatin1String("..")))
            continue;
        if (!isProgramFile(rel)) {
            std::fprintf(stderr, "update: %s is not a program file, left alone\n", qPrintable(rel));
            continue;
        }
        files << rel;
    }
    // First every new file beside its target, whole; only then the swaps. A failure before the
    // swaps leaves the old program as it was.
    const QString newSuffix = QStringLiteral(".update-new"), oldSuffix = QStringLiteral(".update-old");
    int rc = 0;
    bool written = true;
    for (const QString& rel : files) {
        const QString to = folder + rel;
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!copyReplacing(staging + rel, to + newSuffix)) {
            std::fprintf(stderr, "update: cannot write %s\n", qPrintable(to));
            written = false;
            break;
        }
        if (QFile::exists(to))
            QFile::setPermissions(to + newSuffix, QFile::permissions(to + newSuffix) | QFile::permissions(to));
    }
    QStringList swapped;
    bool swappedAll = written;
    for (const QString& rel : written ? files : QStringList()) {
        const QString to = folder + rel;
        const bool had = QFile::exists(to);
        QFile::remove(to + oldSuffix);
        if ((had && std::rename(QFile::encodeName(to).constData(), QFile::encodeName(to + oldSuffix).constData()) != 0)
            || std::rename(QFile::encodeName(to + newSuffix).constData(), QFile::encodeName(to).constData()) != 0) {
            if (had && !QFile::exists(to))
                std::rename(QFile::encodeName(to + oldSuffix).constData(), QFile::encodeName(to).constData());
            std::fprintf(stderr, "update: cannot replace %s\n", qPrintable(to));
            swappedAll = false;
            break;
        }
        swapped << rel;
    }
    if (!swappedAll) {
        // Back to the old program: the files already swapped return.
        for (const QString& rel : swapped) {
            const QString to = folder + rel;
            if (QFile::exists(to + oldSuffix))
                std::rename(QFile::encodeName(to + oldSuffix).constData(), QFile::encodeName(to).constData());
            else
                QFile::remove(to);
        }
        rc = 1;
    }
    for (const QString& rel : files) {
        QFile::remove(folder + rel + newSuffix);
        QFile::remove(folder + rel + oldSuffix);
    }
    if (swappedAll)
        QDir(staging).removeRecursively();
    // The printing library never goes missing: without a new one the old one comes back.
    if (!QFile::exists(folder + "libprint.so") && QFile::exists(folder + "libprintold.so"))
        QFile::rename(folder + "libprintold.so", folder + "libprint.so");

    QString restart = program;
    if (restart.isEmpty() || !QFile::exists(restart))
        restart = folder + QStringLiteral("Corvane");
    if (QFile::exists(restart) && !vt::os::startProgram(restart, {}, folder, false)) {
        std::fprintf(stderr, "update: cannot start %s\n", qPrintable(restart));
        rc = 1;
    }
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString folder = vt::os::programFolder();
    if (args.size() >= 2 && args.at(1) == "0326")
        return upgradeDatabases(folder);
    if (args.size() >= 2 && args.at(1) == "0328")
        return applyUpdate(folder, args.size() >= 3 ? args.at(2) : QString());
    std::fprintf(stderr, "usage: update 0326 | update 0328 [program]\n");
    return 2;
}
