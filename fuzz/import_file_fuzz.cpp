// Import files: the platform's order and item reports and the fixed-format files, read and then
// stored into a scratch order database.
#include "FuzzSetup.h"
#include "platform/db/Database.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "transfer/PlatformReport.h"
#include "platform/text/Gbk.h"

#include <QStringDecoder>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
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

// Whether a read chunk by chunk takes the file for the encoding its whole text is taken for:
// without a mark it goes by the bytes from the first one that is not ASCII to the end of their
// chunk, the whole text by all its bytes.
bool decidedAlike(const QByteArray& raw, qint64 chunk)
{
    if (raw.startsWith("\xEF\xBB\xBF") || raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF"))
        return true;
    qsizetype p = 0;
    while (p < raw.size() && uchar(raw[p]) < 0x80)
        ++p;
    if (p == raw.size())
        return true;
    const qsizetype end = qMin<qsizetype>(raw.size(), (p / chunk + 1) * chunk);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString trial = utf8.decode(QByteArrayView(raw).sliced(p, end - p)); // decodes only when made a string
    return !utf8.hasError() == vt::text::isValidUtf8(raw);
}

// Read from the file chunk by chunk as the import worker reads it (its first chunk looked at
// first, the rest drained after a refusal), a report gives the records its whole text gives, or
// the same refusal.
template <class Record, class Read, class Same>
void sameAsWhole(const QByteArray& raw, qint64 chunk, bool wholeRead, const QString& wholeError,
                 const QList<Record>& whole, Read read, Same same)
{
    if (!decidedAlike(raw, chunk))
        return;
    ImportByteReader file(fileOf(raw), chunk);
    file.head();
    QList<Record> streamed;
    QString error;
    const bool streamRead = read(file, &streamed, &error);
    if (streamRead != wholeRead || error != (wholeRead ? QString() : wholeError)) {
        std::fprintf(stderr, "whole: %s\nchunked by %lld: %s\n", qPrintable(wholeError), chunk, qPrintable(error));
        std::abort();
    }
    if (!file.drain() || !file.refusal().isEmpty())
        std::abort();
    if (streamed.size() != whole.size())
        std::abort();
    for (qsizetype i = 0; i < whole.size(); ++i)
        if (!same(whole[i], streamed[i]))
            std::abort();
}

bool sameOrder(const OrderRecord& a, const OrderRecord& b)
{
    return QStringList({a.tid, a.nick, a.freight, a.statu, a.name, a.address.full, a.title, a.shop, a.props})
        == QStringList({b.tid, b.nick, b.freight, b.statu, b.name, b.address.full, b.title, b.shop, b.props});
}

bool sameItem(const ItemRecord& a, const ItemRecord& b)
{
    return QStringList({a.tid, a.price, a.code, a.props}) == QStringList({b.tid, b.price, b.code, b.props})
        && a.closed == b.closed;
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
        // Chunks of a few bytes, so that chunk ends fall everywhere in a small file.
        const qint64 chunk = 4 + (data[0] >> 3);
        if (data[0] % 3 == 0) {
            QList<OrderRecord> orders;
            const bool read = readOrderReport(text, &orders, &error);
            if (data[0] & 4)
                sameAsWhole(raw, chunk, read, error, orders,
                            [](ImportByteReader& f, QList<OrderRecord>* r, QString* e) { return readOrderReport(f, r, e); },
                            sameOrder);
            if (read)
                storePlatformReports(*db, orders, {}, {});
        } else if (data[0] % 3 == 1) {
            QList<ItemRecord> items;
            const bool read = readItemReport(text, &items, &error);
            if (data[0] & 4)
                sameAsWhole(raw, chunk, read, error, items,
                            [](ImportByteReader& f, QList<ItemRecord>* r, QString* e) { return readItemReport(f, r, e); },
                            sameItem);
            if (read)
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
