#pragma once
// Barcode geometry through zint: dark modules as rectangles in module units.
#include "platform/report/ReportTemplate.h"
#include <QRectF>
#include <QString>
#include <QVector>
#include <memory>

namespace vt::report {

struct BarcodeShape {
    Symbology symbology = Symbology::Code128;
    int modulesWide = 0;
    int modulesHigh = 0;        // rows; 1 for linear codes (bars fill the height)
    QVector<QRectF> modules;    // dark runs, in modules
    QString text;               // the encoded text
    QString error;              // set when zint refused the data
    bool valid() const { return modulesWide > 0 && error.isEmpty(); }
};

// Encodes text; results are cached per (symbology, text). Never returns null.
std::shared_ptr<const BarcodeShape> encodeBarcode(Symbology symbology, const QString& text);

} // namespace vt::report
