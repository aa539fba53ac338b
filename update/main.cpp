// The updater. "0326": brings the order tables of both databases up to the current columns.
#include "platform/db/Database.h"
#include "platform/os/Os.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.at(1) != "0326") {
        std::fprintf(stderr, "usage: update 0326\n");
        return 2;
    }
    const QString folder = vt::os::programFolder();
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
            const QStringList added = f.history ? vt::store::upgradeBackupDatabase(c) : vt::store::upgradeOrderDatabase(c);
            if (!added.isEmpty())
                std::printf("%s: added %s\n", f.file, qPrintable(added.join(",")));
        } catch (const vt::db::DbError& e) {
            std::fprintf(stderr, "%s: %s\n", f.file, e.what());
            rc = 1;
        }
    }
    return rc;
}
