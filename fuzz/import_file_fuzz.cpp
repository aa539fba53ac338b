// Import files: the platform's order and item reports and the fixed-format files, read and then
// stored into a scratch order database.
#include "FuzzSetup.h"
#include "platform/db/Database.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "transfer/PlatformReport.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace vt::transfer;

using vt::fuzz::db;

namespace {

// The file as the import worker reads it, chunk by chunk.
QString fileOf(const QByteArray& raw)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(raw) != raw.size())
        std::abort();
    return path;
}

// Read from the file, a report gives the records its whole text gives.
void sameAsWhole(const QByteArray& raw, const QList<OrderRecord>& whole)
{
    ImportByteReader file(fileOf(raw));
    QList<OrderRecord> streamed;
    QString error;
    if (!readOrderReport(file, &streamed, &error))
        return;
    if (streamed.size() != whole.size())
        std::abort();
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const OrderRecord& a = whole[i];
        const OrderRecord& b = streamed[i];
        if (QStringList({a.tid, a.nick, a.freight, a.statu, a.name, a.address.full, a.title, a.shop, a.props})
            != QStringList({b.tid, b.nick, b.freight, b.statu, b.name, b.address.full, b.title, b.shop, b.props}))
            std::abort();
    }
}

void sameAsWhole(const QByteArray& raw, const QList<ItemRecord>& whole)
{
    ImportByteReader file(fileOf(raw));
    QList<ItemRecord> streamed;
    QString error;
    if (!readItemReport(file, &streamed, &error))
        return;
    if (streamed.size() != whole.size())
        std::abort();
    for (qsizetype i = 0; i < whole.size(); ++i)
        if (QStringList({whole[i].tid, whole[i].price, whole[i].code, whole[i].props})
                != QStringList({streamed[i].tid, streamed[i].price, streamed[i].code, streamed[i].props})
            || whole[i].closed != streamed[i].closed)
            std::abort();
}

} // namespace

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
            if (readOrderReport(text, &orders, &error)) {
                if (data[0] & 4)
                    sameAsWhole(raw, orders);
                storePlatformReports(*db, orders, {}, {});
            }
        } else if (data[0] % 3 == 1) {
            QList<ItemRecord> items;
            if (readItemReport(text, &items, &error)) {
                if (data[0] & 4)
                    sameAsWhole(raw, items);
                storePlatformReports(*db, {}, items, {});
            }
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
