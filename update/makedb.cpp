// Prepares a program folder: creates it owner-only (0700) where it is missing, the shipped
// data files (templates in rept/, the region table file, ...) where missing, fresh order.dba (its
// region table filled) and backup.dba where missing, and the printing library and the updater
// from makedb's own folder, so that the program started on that folder finds them. Existing
// databases, templates and settings are never touched; a program file is replaced only by a
// newer build.
#include "store/RegionTable.h"
#include "store/Schema.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

const char kUsage[] =
    "usage: makedb FOLDER\n"
    "Prepares the program folder FOLDER: creates it (readable by its owner only) where it is\n"
    "missing, creates order.dba and backup.dba and copies the shipped templates where they are\n"
    "missing, and puts the printing library (libprint.so) and the updater (update) there.\n"
    "Existing data files are kept.\n"
    "  -h, --help  show this text and make nothing\n";

// The program files the main program loads or starts from its program folder.
const char* const kProgramFiles[] = {"libprint.so", "update"};

// Copies src over dst when dst is missing or older; through a temporary file, so a program that
// has the old library loaded keeps its copy and never sees a half-written one.
bool installProgramFile(const QString& src, const QString& dst)
{
    const QFileInfo s(src), d(dst);
    if (!s.exists())
        return true;
    if (d.exists() && s.canonicalFilePath() == d.canonicalFilePath())
        return true;
    if (d.exists() && !d.isSymLink() && d.size() == s.size() && d.lastModified() >= s.lastModified())
        return true;
    const QString tmp = dst + ".new";
    QFile::remove(tmp);
    if (!QFile::copy(src, tmp))
        return false;
    QFile::setPermissions(tmp, QFile::permissions(src));
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(dst).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && (args.at(1) == "-h" || args.at(1) == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Without a folder nothing is made: the build folder is no place for orders.
    if (args.size() < 2) {
        std::fprintf(stderr, "makedb: no program folder given\n%s", kUsage);
        return 2;
    }
    if (args.size() > 2 || args.at(1).startsWith('-') || args.at(1).isEmpty()) {
        std::fprintf(stderr, "makedb: unexpected argument \"%s\"\n%s", qPrintable(args.at(args.size() > 2 ? 2 : 1)), kUsage);
        return 2;
    }
    const QString own = QCoreApplication::applicationDirPath() + '/';
    QString folder = args.at(1);
    if (!folder.endsWith('/'))
        folder += '/';
    // A new program folder will hold the buyers' data: its owner's alone. An existing one is kept as it is.
    const QString clean = QDir::cleanPath(QDir().absoluteFilePath(folder));
    if (!QFileInfo(clean).isDir()
        && (!QDir().mkpath(QFileInfo(clean).path())
            || !QDir().mkdir(clean, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))) {
        std::fprintf(stderr, "makedb: cannot create the folder %s\n", qPrintable(folder));
        return 1;
    }
    // The shipped data first: the fresh working database takes its region table from there. It is
    // the folder "data" beside makedb (the build links it to the checkout's data/).
    const QString data = own + "data";
    if (QFileInfo(data).isDir()) {
        QDirIterator it(data, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString dst = folder + QDir(data).relativeFilePath(src);
            if (QFile::exists(dst))
                continue;
            QDir().mkpath(QFileInfo(dst).path());
            QFile::copy(src, dst);
        }
    }
    const QString regions = vt::store::regionFile(folder);
    if (!QFile::exists(folder + "order.dba") && !QFile::exists(regions)) {
        std::fprintf(stderr, "makedb: the region table file %s is missing\n", qPrintable(regions));
        return 1;
    }
    try {
        if (!QFile::exists(folder + "order.dba"))
            vt::store::createOrderDatabase(folder + "order.dba", regions);
        if (!QFile::exists(folder + "backup.dba"))
            vt::store::createBackupDatabase(folder + "backup.dba");
    } catch (const vt::db::DbError& e) {
        std::fprintf(stderr, "makedb: %s\n", e.what());
        return 1;
    }
    int rc = 0;
    for (const char* name : kProgramFiles) {
        if (!installProgramFile(own + name, folder + name)) {
            std::fprintf(stderr, "makedb: cannot copy %s into %s\n", name, qPrintable(folder));
            rc = 1;
        }
    }
    return rc;
}
