// Courier order packages: bookmd.det read into records and stored into a scratch order database.
#include "FuzzSetup.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "transfer/ImportText.h"
#include "transfer/Package.h"
#include "transfer/Spreadsheet.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using vt::fuzz::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("7z\xBC\xAF")) {
        // A package archive: bookmd.det taken out within the import's bounds, then read as a file.
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("order.de"));
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 0;
        f.close();
        vt::os::ExtractLimits limits;
        limits.maxMember = vt::transfer::kMaxImportFileBytes;
        limits.maxTotal = vt::transfer::kMaxImportFileBytes;
        const QString out = dir.filePath(QStringLiteral("out"));
        if (!vt::os::extractArchive(archive, out, {QString::fromUtf8(vt::transfer::kPackageMember)}, {}, limits).ok)
            return 0;
        QString error;
        if (vt::transfer::readImportFile(out + QStringLiteral("/bookmd.det"), &bytes, &error)
            != vt::transfer::ImportFileResult::Read)
            return 0;
    }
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
