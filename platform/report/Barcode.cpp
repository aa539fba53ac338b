/*
 * Turns text into the dark runs of a barcode through zint and remembers the results. encodeBarcode
 * looks in its cache first and calls encodeUncached on a miss; a refusal comes back as a shape
 * with error set and is cached like a success.
 */
#include "platform/report/Barcode.h"
#include <QHash>
#include <zint.h>

namespace vt::report {

namespace {

std::shared_ptr<const BarcodeShape> encodeUncached(Symbology symbology, const QString& text)
{
    auto shape = std::make_shared<BarcodeShape>();
    shape->symbology = symbology;
    shape->text = text;
    if (text.isEmpty()) {
        shape->error = QStringLiteral("no data");
        return shape;
    }
    zint_symbol* s = ZBarcode_Create();
    if (!s) {
        shape->error = QStringLiteral("out of memory");
        return shape;
    }
    s->symbology = symbology == Symbology::QrCode ? BARCODE_QRCODE : BARCODE_CODE128;
    s->input_mode = UNICODE_MODE;
    if (symbology == Symbology::QrCode)
        s->option_1 = 2; // error correction M
    const QByteArray utf8 = text.toUtf8();
    const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    // Codes below ZINT_ERROR are warnings, with which zint still delivers a symbol.
    if (rc >= ZINT_ERROR) {
        shape->error = QString::fromLatin1(s->errtxt);
        ZBarcode_Delete(s);
        return shape;
    }
    shape->modulesWide = s->width;
    shape->modulesHigh = symbology == Symbology::QrCode ? s->rows : 1;
    const int rows = symbology == Symbology::QrCode ? s->rows : 1;
    for (int r = 0; r < rows; ++r) {
        int c = 0;
        while (c < s->width) {
            // Eight modules share a byte, lowest bit first: column 10 is bit 2 of byte 1.
            auto set = [&](int col) { return (s->encoded_data[r][col >> 3] >> (col & 7)) & 1; };
            if (!set(c)) { ++c; continue; }
            // Neighbouring dark modules become one rectangle: dark columns 3, 4 and 5 give x 3 and
            // width 3.
            int end = c;
            while (end < s->width && set(end)) ++end;
            shape->modules.append(QRectF(c, r, end - c, 1));
            c = end;
        }
    }
    ZBarcode_Delete(s);
    return shape;
}

} // namespace

std::shared_ptr<const BarcodeShape> encodeBarcode(Symbology symbology, const QString& text)
{
    // One cache per thread, so no lock is needed.
    thread_local QHash<QString, std::shared_ptr<const BarcodeShape>> cache;
    const QString key = QString::number(int(symbology)) + u'|' + text;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    auto shape = encodeUncached(symbology, text);
    // The cache is emptied as a whole; shapes already handed out live on through their shared
    // pointers.
    if (cache.size() > 4000)
        cache.clear();
    cache.insert(key, shape);
    return shape;
}

} // namespace vt::report
