/*
 * Encodes a text as a QR code, paints its modules into a small square picture and can save that as
 * a bitmap.
 */
#include "download/ShopQr.h"

#include "platform/report/Barcode.h"

#include <QPainter>

namespace vt::download {

QImage shopQrImage(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto shape = vt::report::encodeBarcode(vt::report::Symbology::QrCode, text);
    if (!shape->valid())
        return {};
    const int side = 85;
    const int margin = 4;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The margins leave 85 - 8 = 77 pixels, so a code 33 modules wide is drawn at about 2.33
    // pixels a module.
    const double scale = double(side - 2 * margin) / qMax(shape->modulesWide, shape->modulesHigh);
    p.translate(margin, margin);
    p.scale(scale, scale);
    for (const QRectF& m : shape->modules)
        p.fillRect(m, Qt::black);
    p.end();
    return img;
}

bool writeShopQr(const QString& text, const QString& path)
{
    const QImage img = shopQrImage(text);
    return !img.isNull() && img.save(path, "BMP");
}

} // namespace vt::download
