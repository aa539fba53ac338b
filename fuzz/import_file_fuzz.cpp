// Import files: the platform's order and item reports and the fixed-format files, read and then
// stored into a scratch order database.
#include "FuzzSetup.h"
#include "platform/db/Database.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "transfer/PlatformReport.h"

#include <cstdint>

using namespace vt::transfer;

using vt::fuzz::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the reader, the rest is the file, decoded as the import reads it.
    const QByteArray raw(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QString error;
    const bool utf16 = raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF");
    if (!utf16 && raw.contains('\0'))
        return 0;
    QByteArray text;
    if (!decodeImportBytes(raw, &text, &error) || text.contains('\0'))
        return 0;
    QByteArray first = text, second;
    checkPlatformReports(first, second, QStringLiteral("a"), QString());
    try {
        if (data[0] % 3 == 0) {
            QList<OrderRecord> orders;
            if (readOrderReport(text, &orders, &error))
                storePlatformReports(*db, orders, {}, {});
        } else if (data[0] % 3 == 1) {
            QList<ItemRecord> items;
            if (readItemReport(text, &items, &error))
                storePlatformReports(*db, {}, items, {});
        } else {
            QList<FixedOrder> orders;
            if (readFixedFormat(text, data[0] & 8, [](int n) { return QString::number(n); }, QDateTime(), &orders, &error))
                storeFixedOrders(*db, orders, {});
        }
    } catch (const vt::db::DbError&) {
        // A value the database refuses ends the import with a message; nothing to check here.
    }
    db->execNative(QStringLiteral("delete from shou"));
    return 0;
}
