/*
 * Draws rendered pages with QPainter, for the screen, images and PDF alike. paintPage() converts
 * millimetres to device pixels with one factor, dotsPerMm, and hands each item to the helper for
 * its kind; the image and PDF functions only prepare a device and call it. Text measuring shares
 * the font and line layout code with text drawing, so a change to makeFont() or layText() affects
 * both the measured heights and the drawn result.
 */
#include "platform/report/Painter.h"
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <cmath>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vt::report {

namespace {

constexpr double kMmPerPt = 25.4 / 72.0;

// The size in pixels is size * kMmPerPt * dotsPerMm, whatever dpi the device reports. For 10 pt at
// 300 dpi that is about 41.7 pixels: 10 pt on a device reporting 300 dpi, but 31.25 pt on one
// reporting 96.
QFont makeFont(const FontStyle& f, double dotsPerMm, int deviceDpi)
{
    QFont font(f.family);
    // Qt turns points into pixels with the device's logical dpi; we want size pt at dotsPerMm.
    font.setPointSizeF(std::max(0.1, f.size * kMmPerPt * dotsPerMm * 72.0 / std::max(1, deviceDpi)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    // The wanted character width is compared with 0.6 of the font size, taken as the normal width.
    // At size 10, a width of 6 gives 100 percent and 3 gives 50; results outside 50 to 200 are
    // clamped. Zero leaves the font unstretched.
    if (f.FontScaleWidth > 0)
        font.setStretch(std::clamp(int(std::lround(100.0 * f.FontScaleWidth / (f.size * 0.6))), 50, 200));
    // Hinting would fit glyphs to the pixel grid and change their widths with the resolution,
    // which could move line breaks between measuring and drawing.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The height holds only for the device and scale the layout was made with.
struct Laid {
    std::unique_ptr<QTextLayout> layout;
    double height = 0; // pixels
};

// Breaks the text into lines and stacks them from y = 0, leaving alignment to the caller.
// leadingPx goes between lines only: three lines of 20 pixels with a leading of 5 are 70 high.
Laid layText(const QString& text, const QFont& font, double width, bool wrap, double leadingPx, QPaintDevice* device)
{
    Laid r;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // QTextLayout lays out a single paragraph and breaks lines at LineSeparator, not at a newline
    // character.
    t.replace(u'\n', QChar::LineSeparator);
    r.layout = std::make_unique<QTextLayout>(t, font, device);
    QTextOption opt;
    opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    r.layout->setTextOption(opt);
    r.layout->beginLayout();
    double y = 0;
    bool first = true;
    for (;;) {
        QTextLine line = r.layout->createLine();
        if (!line.isValid())
            break;
        // Without wrapping the line gets a width that text will not reach, so only explicit line
        // breaks count.
        line.setLineWidth(wrap ? std::max(1.0, width) : 1e6);
        if (!first)
            y += leadingPx;
        line.setPosition(QPointF(0, y));
        y += line.height();
        first = false;
    }
    r.layout->endLayout();
    r.height = y;
    return r;
}

// Only the resolution of this image matters, since nothing is drawn on it. Each thread has its
// own, so measuring needs no lock.
QImage& measureDevice()
{
    thread_local QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(int(std::lround(300 / 0.0254)));
        i.setDotsPerMeterY(int(std::lround(300 / 0.0254)));
        return i;
    }();
    return img;
}

void drawFrame(QPainter& p, const QRectF& r, int sides, double widthPx, const QColor& color)
{
    if (!sides || !color.isValid() || widthPx <= 0)
        return;
    QPen pen(color, widthPx);
    // Lines are centred on the edge of the box, half their width outside. Square caps extend them
    // by the same half, which fills the corners where two sides meet.
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (sides & FrameLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & FrameTop) p.drawLine(r.topLeft(), r.topRight());
    if (sides & FrameRight) p.drawLine(r.topRight(), r.bottomRight());
    if (sides & FrameBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawText(QPainter& p, const DisplayItem& it, const QRectF& box, double dotsPerMm)
{
    if (it.text.isEmpty() || !it.font.color.isValid())
        return;
    const QRectF r = framedTextArea(box, it.frameSides, kFramedTextGapMm * dotsPerMm);
    const QFont font = makeFont(it.font, dotsPerMm, p.device()->logicalDpiY());
    // A quarter turn swaps the sides: in a box 10 wide and 40 high the text is laid out 40 wide
    // and 10 high.
    const bool sideways = it.rotation == 90 || it.rotation == 270;
    const double boxW = sideways ? r.height() : r.width();
    const double boxH = sideways ? r.width() : r.height();
    Laid laid = layText(it.text, font, boxW, it.wrap, it.LineSpacing * kMmPerPt * dotsPerMm, p.device());
    double y0 = 0;
    // Text higher than the box gives a negative y0. Middle then overflows at both ends and Bottom
    // at the start, and the clip cuts off the excess.
    if (it.valign == VAlign::Middle) y0 = (boxH - laid.height) / 2;
    else if (it.valign == VAlign::Bottom) y0 = boxH - laid.height;
    p.save();
    // Must come before the rotation, so that the clip is the box as it lies on the page.
    p.setClipRect(box.adjusted(-1, -1, 1, 1));
    p.translate(r.center());
    p.rotate(-it.rotation); // counter-clockwise, as drawn in the designer
    // After turning about the centre, this puts the origin at the corner where the text starts, so
    // the lines below can ignore the rotation.
    p.translate(-boxW / 2, -boxH / 2);
    p.setPen(it.font.color);
    p.setFont(font);
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
        QTextLine line = laid.layout->lineAt(i);
        double x = 0;
        // The natural width is used because the line width is the whole box, or 1e6 without
        // wrapping.
        if (it.align == HAlign::Center) x = (boxW - line.naturalTextWidth()) / 2;
        else if (it.align == HAlign::Right) x = boxW - line.naturalTextWidth();
        line.draw(&p, QPointF(x, y0));
    }
    p.restore();
}

void drawBarcode(QPainter& p, const DisplayItem& it, const QRectF& r, double dotsPerMm, double snapDpi)
{
    const BarcodeShape* b = it.barcode.get();
    if (!b || !b->valid())
        return;
    // the grid of printer dots, in device pixels
    const double dot = snapDpi > 0 ? dotsPerMm * 25.4 / snapDpi : 1.0;
    // Edges are placed on whole printer dots so that equal modules print equally wide. At 600 dpi
    // output and snapDpi 300 a dot is 2 pixels, and 7.3 snaps to 8.
    auto snap = [&](double v) { return std::floor(v / dot + 0.5) * dot; };
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (b->symbology == Symbology::QrCode) {
        const double side = std::min(r.width(), r.height());
        // The module is rounded down to whole dots and the rest becomes margin: 100 dots for 21
        // modules give 4 dots each, 84 in total and 8 on either side. The minimum of one dot means
        // that a box too small for the code is exceeded.
        const double module = std::max(1.0, std::floor(side / dot / b->modulesWide)) * dot;
        const double total = module * b->modulesWide;
        const double x0 = snap(r.left() + (r.width() - total) / 2);
        const double y0 = snap(r.top() + (r.height() - total) / 2);
        for (const QRectF& m : b->modules)
            p.drawRect(QRectF(x0 + m.x() * module, y0 + m.y() * module, m.width() * module, module));
    } else {
        double textH = 0;
        QFont font;
        if (it.showText) {
            font = makeFont(it.font, dotsPerMm, p.device()->logicalDpiY());
            textH = QFontMetricsF(font, p.device()).height();
        }
        // The caption takes its height from the bottom of the box and the bars get the rest, at
        // least one pixel.
        const double barH = std::max(1.0, r.height() - textH);
        const double module = std::max(1.0, std::floor(r.width() / dot / b->modulesWide)) * dot;
        const double total = module * b->modulesWide;
        const double x0 = snap(r.left() + (r.width() - total) / 2);
        const double y0 = r.top();
        // Bars run the full height, so only x and width of a module are used here.
        for (const QRectF& m : b->modules)
            p.drawRect(QRectF(x0 + m.x() * module, y0, m.width() * module, barH));
        if (it.showText) {
            // The pen was switched off for the bars and text is drawn with the pen, so it is set
            // again.
            p.setPen(Qt::black);
            p.setFont(font);
            p.drawText(QRectF(r.left(), y0 + barH, r.width(), textH), Qt::AlignHCenter | Qt::AlignTop, b->text);
        }
    }
    p.restore();
}

void drawPicture(QPainter& p, const DisplayItem& it, const QRectF& r)
{
    if (it.image.isNull())
        return;
    QRectF target = r;
    // Fits the whole picture into the box and centres it: a square image in a 40 x 20 box becomes
    // 20 x 20 with 10 free on each side. Otherwise it is stretched to the box.
    if (it.keepAspect) {
        QSizeF s = it.image.size();
        s.scale(r.size(), Qt::KeepAspectRatio);
        target = QRectF(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2, s.width(), s.height());
    }
    p.drawImage(target, it.image);
}

// Qt's PDF engine compresses every page through two fresh 16 MB buffers. With glibc's default
// thresholds each document grows the heap by 32 MB and hands it back to the system when the page
// is written, paying page faults and TLB flushes on every thread for every document. Fixed at
// the values glibc's own adjustment reaches at its ceiling (map above 32 MB, trim above twice
// that), the buffers stay in the heap for the next document.
void keepPdfBuffersInHeap()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    // mallopt() changes the whole process, so the first export sets it and call_once covers
    // exports starting on several threads.
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

} // namespace

// Items are painted in list order, so later ones cover earlier ones. The offsets are millimetres
// and move the items but not the background. The painter's state is restored at the end.
void paintPage(QPainter& p, const RenderedPage& page, double dotsPerMm, const PaintOptions& o)
{
    p.save();
    // Without antialiasing the edges of bars, frames and fills stay sharp; text is smoothed
    // separately.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Without a barcode resolution the device's own is used, which makes one dot equal to one
    // pixel.
    const double snapDpi = o.barcodeDpi > 0 ? o.barcodeDpi : dotsPerMm * 25.4;
    // On screen the background is shown whenever there is one; in print it also needs
    // printBackground.
    if (!page.background.isNull() && (!o.printing || page.printBackground))
        p.drawImage(QRectF(0, 0, page.size.width() * dotsPerMm, page.size.height() * dotsPerMm), page.background);
    const double dx = o.offsetLeft, dy = o.offsetTop;
    for (const DisplayItem& it : page.items) {
        if (o.printing && !it.printable)
            continue;
        const QRectF r((it.rect.x() + dx) * dotsPerMm, (it.rect.y() + dy) * dotsPerMm, it.rect.width() * dotsPerMm,
                       it.rect.height() * dotsPerMm);
        const double penPx = it.frameWidth * dotsPerMm;
        switch (it.kind) {
        case DisplayItem::Line: {
            if (penPx <= 0 || !it.frameColor.isValid()) break;
            QPen pen(it.frameColor, penPx);
            // Flat caps end the line exactly at its end points.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case DisplayItem::Rect:
        case DisplayItem::Text:
            // The order matters: the fill would hide the text, and the frame goes last to stay on
            // top of both.
            if (it.FillColor.isValid())
                p.fillRect(r, it.FillColor);
            if (it.kind == DisplayItem::Text)
                drawText(p, it, r, dotsPerMm);
            drawFrame(p, r, it.frameSides, penPx, it.frameColor);
            break;
        case DisplayItem::Picture:
            if (it.FillColor.isValid())
                p.fillRect(r, it.FillColor);
            drawPicture(p, it, r);
            drawFrame(p, r, it.frameSides, penPx, it.frameColor);
            break;
        case DisplayItem::Barcode:
            drawBarcode(p, it, r, dotsPerMm, snapDpi);
            break;
        }
    }
    p.restore();
}

// An A4 page at 300 dpi gives 2480 x 3508 pixels. The image has no alpha channel and starts with
// undefined content, hence the white fill before painting.
QImage renderImage(const RenderedPage& page, double dpi, const PaintOptions& options)
{
    const double dpm = dpi / 25.4;
    QImage img(std::max(1, int(std::lround(page.size.width() * dpm))), std::max(1, int(std::lround(page.size.height() * dpm))),
               QImage::Format_RGB32);
    // makeFont() reads the dpi back from the device, so it is set before the painter starts.
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, page, dpm, options);
    // The painter must release the image before it is returned.
    p.end();
    return img;
}

bool savePng(const RenderedPage& page, const QString& path, double dpi, const PaintOptions& options)
{
    return renderImage(page, dpi, options).save(path, "PNG");
}

// Writes one PDF page per rendered page, each with its own paper size. An empty document is
// refused before the file is touched.
bool exportPdf(const RenderedDocument& doc, const QString& path, const PaintOptions& options, QString* error, int resolution)
{
    if (doc.pages.isEmpty()) {
        if (error) *error = QStringLiteral("没有可输出的页面");
        return false;
    }
    keepPdfBuffersInHeap();
    QPdfWriter w(path);
    w.setResolution(resolution);
    w.setCreator(QStringLiteral("Vantrel"));
    // The page size already has its final width and height, so Portrait leaves even a wide page as
    // it is. Zero margins put the origin at the paper corner, from which items are measured, and
    // ExactMatch keeps odd sizes from becoming a standard one.
    auto layoutFor = [](const RenderedPage& pg) {
        return QPageLayout(QPageSize(pg.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // The first page exists as soon as painting begins, so its layout must be set before begin().
    w.setPageLayout(layoutFor(doc.pages.first()));
    QPainter p;
    if (!p.begin(&w)) {
        if (error) *error = QStringLiteral("文件无法写入：%1").arg(path);
        return false;
    }
    const double dpm = resolution / 25.4;
    for (int i = 0; i < doc.pages.size(); ++i) {
        if (i > 0) {
            // A new layout applies from the next page on, so it has to precede newPage().
            w.setPageLayout(layoutFor(doc.pages[i]));
            w.newPage();
        }
        paintPage(p, doc.pages[i], dpm, options);
    }
    return p.end();
}

// Only sides that have a frame move inwards. Box and gap must share a unit: with a gap of 5 and
// frames left and right, a width of 100 becomes 90.
QRectF framedTextArea(const QRectF& box, int frameSides, double gap)
{
    return box.adjusted(frameSides & FrameLeft ? gap : 0, frameSides & FrameTop ? gap : 0,
                        frameSides & FrameRight ? -gap : 0, frameSides & FrameBottom ? -gap : 0);
}

// Lays the text out at 300 dpi and converts the height back, so 125 pixels give about 10.6 mm.
// Frame gaps are not subtracted here; widthMm must already be the width left for the text. Empty
// text has no height, not that of one line.
double measureTextHeight(const QString& text, const FontStyle& f, double widthMm, bool wrap, double lineSpacing)
{
    if (text.isEmpty())
        return 0;
    const double dpm = 300 / 25.4;
    QImage& dev = measureDevice();
    const QFont font = makeFont(f, dpm, dev.logicalDpiY());
    Laid laid = layText(text, font, widthMm * dpm, wrap, lineSpacing * kMmPerPt * dpm, &dev);
    return laid.height / dpm;
}

} // namespace vt::report
