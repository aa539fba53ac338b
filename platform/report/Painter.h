#pragma once
// Draws rendered pages: screen, images and PDF. Coordinates are taken from the paper
// edge (full-page mode), so a template prints where it was drawn; offsets go on top.
#include "platform/report/DisplayList.h"
#include <QString>

class QPainter;

namespace vt::report {

struct PaintOptions {
    bool printing = false;      // skip objects marked not printable and a form background
    double offsetTop = 0;       // mm, added to every item
    double offsetLeft = 0;
    double barcodeDpi = 0;      // dot grid barcodes snap to; 0: the device's resolution
};

// Paints one page; the painter works in device pixels with dotsPerMm pixels per millimetre.
void paintPage(QPainter& painter, const RenderedPage& page, double dotsPerMm, const PaintOptions& options);

QImage renderImage(const RenderedPage& page, double dpi, const PaintOptions& options = {});
bool savePng(const RenderedPage& page, const QString& path, double dpi, const PaintOptions& options = {});
bool exportPdf(const RenderedDocument& doc, const QString& path, const PaintOptions& options = {},
               QString* error = nullptr, int resolution = 600);

// A text keeps this distance (mm) from each framed side of its box, so that the cells of a
// table never have their text on the rule.
inline constexpr double kFramedTextGapMm = 1.0;
// Where a text is laid out inside its box (any unit), given the box's framed sides.
QRectF framedTextArea(const QRectF& box, int frameSides, double gap);

// Height in mm a text needs at the given width (used to stretch bands).
double measureTextHeight(const QString& text, const FontStyle& font, double widthMm, bool wrap, double lineSpacing);

} // namespace vt::report
