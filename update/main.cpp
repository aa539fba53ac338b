// The updater. "0326": brings the order tables of both databases up to the current columns and
// fills empty region tables from the shipped region/code.csv.
// "0328" [program]: waits for the program to end, copies the files unpacked into newver/ over
// the program folder's, and starts the program again.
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
    int rc = 0;
    QDirIterator it(staging, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString rel = QDir(staging).relativeFilePath(from);
        if (it.fileInfo().isSymLink() || rel.startsWith(QLatin1String("..")))
            continue;
        const QString to = folder + rel;
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!copyReplacing(from, to)) {
            std::fprintf(stderr, "update: cannot write %s\n", qPrintable(to));
            rc = 1;
        }
    }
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
