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

// Reads the package twice: the first pass collects the numbers and must reach End, the second
// stores the records and is held to the first pass's order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bookmd.det"));
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("7z\xBC\xAF")) {
        // A package archive: bookmd.det taken out within the import's bounds, then read as a file.
        const QString archive = dir.filePath(QStringLiteral("order.de"));
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 0;
        // The archive is opened again by its path, so the buffered bytes have to be on disk first.
        f.close();
        vt::os::ExtractLimits limits;
        limits.maxMember = vt::transfer::kMaxImportFileBytes;
        limits.maxTotal = vt::transfer::kMaxImportFileBytes;
        const QString out = dir.filePath(QStringLiteral("out"));
        if (!vt::os::extractArchive(archive, out, {QString::fromUtf8(vt::transfer::kPackageMember)}, {}, limits).ok)
            return 0;
        file = out + QStringLiteral("/bookmd.det");
    } else {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 0;
    }
    // Read as the import worker reads it: checked to its end, then stored.
    QStringList record, numbers;
    QString number, error;
    vt::transfer::PackageReader check(file);
    vt::transfer::PackageReader::Result r;
    // r keeps the result that ended the loop, so the check below can tell the end of the file from
    // a refusal.
    while ((r = check.nextNumber(&number, &error)) == vt::transfer::PackageReader::Result::Record)
        numbers << number;
    if (r != vt::transfer::PackageReader::Result::End)
        return 0;
    try {
        vt::transfer::PackageStore store(*db, {}, QDateTime::currentDateTime());
        store.prefetch(numbers);
        vt::transfer::PackageReader reader(file);
        while (reader.next(&record, &error) == vt::transfer::PackageReader::Result::Record) {
            // records() already counts the record just read: at the first one it is 1 and the
            // number compared is numbers[0]. value() gives an empty string past the end, so a
            // surplus record fails the comparison instead of indexing out of range.
            if (record.size() != vt::transfer::kPackageFields || record.value(0) != numbers.value(reader.records() - 1))
                abort();
            store.add(record);
        }
        store.commit();
    } catch (const vt::db::DbError&) {
        // The file has passed the first pass, so a value the database refuses here counts as a
        // failure, not as a rejected input.
        abort();
    }
    // An upper bound only: fewer rows than records pass.
    if (db->scalar(QStringLiteral("select count(*) from shou")).toInt() > check.records())
        abort();
    // The database outlives this input; rows left in shou would add to the next input's count.
    db->exec(QStringLiteral("delete from shou"));
    return 0;
}
