// Prepares a program folder: fresh order.dba and backup.dba where missing, and the shipped
// templates (rept/) where missing. Existing files are never touched.
#include "store/Schema.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdio>

#ifndef VT_DATA_DIR
#define VT_DATA_DIR ""
#endif

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString folder = args.size() > 1 ? args.at(1) : QCoreApplication::applicationDirPath();
    if (!folder.endsWith('/'))
        folder += '/';
    QDir().mkpath(folder);
    try {
        if (!QFile::exists(folder + "order.dba"))
            vt::store::createOrderDatabase(folder + "order.dba");
        if (!QFile::exists(folder + "backup.dba"))
            vt::store::createBackupDatabase(folder + "backup.dba");
    } catch (const vt::db::DbError& e) {
        std::fprintf(stderr, "makedb: %s\n", e.what());
        return 1;
    }
    const QString data = QStringLiteral(VT_DATA_DIR);
    if (!data.isEmpty()) {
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
    return 0;
}
