// Courier order packages: bookmd.det read into records and stored into a scratch order database.
#include "FuzzSetup.h"
#include "platform/db/Database.h"
#include "transfer/Package.h"

#include <cstdint>
#include <cstdlib>

using vt::fuzz::db;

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
