#pragma once
// The renderer's output: pages of drawing items in millimetres from the paper edge.
// Tests assert on it; the painter draws it on screen, PDF, images and printers.
#include "platform/report/Barcode.h"
#include "platform/report/ReportTemplate.h"
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <memory>

namespace vt::report {

struct DisplayItem {
    enum Kind { Text, Rect, Line, Picture, Barcode } kind = Text;
    QString name;               // the template object's name
    QRectF rect;                // mm; for lines from topLeft to bottomRight
    QString text;               // Text: the expanded text; Barcode: the data
    FontStyle font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;
    double LineSpacing = 0;
    int rotation = 0;
    QColor FillColor;
    int frameSides = 0;
    double frameWidth = 0.2;
    QColor frameColor = Qt::black;
    QImage image;
    bool keepAspect = true;
    std::shared_ptr<const BarcodeShape> barcode;
    bool showText = true;
    bool printable = true;
};

struct RenderedPage {
    QSizeF size;                // mm
    bool landscape = false;
    QImage background;
    bool printBackground = false;
    QList<DisplayItem> items;

    const DisplayItem* find(const QString& name) const;
    QList<const DisplayItem*> findAll(const QString& name) const;
};

struct RenderedDocument {
    QList<RenderedPage> pages;
    void append(const RenderedDocument& other) { pages += other.pages; }
};

} // namespace vt::report
