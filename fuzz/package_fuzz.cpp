// Courier order packages: bookmd.det read into records and stored into a scratch order database.
#include "platform/db/Database.h"
#include "store/Schema.h"
#include "transfer/Package.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {
vt::db::Connection* db = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.dba"));
    vt::store::createOrderDatabase(path);
    db = new vt::db::Connection;
    if (!db->open(path))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QStringList> records = vt::transfer::readPackage(bytes);
    for (const QStringList& r : records)
        if (r.size() != vt::transfer::kPackageFields)
            abort();
    QString error;
    if (!vt::transfer::importPackage(*db, nullptr, records, QDateTime::currentDateTime(), &error))
        abort();
    db->exec(QStringLiteral("delete from shou"));
    return 0;
}
