/*
 * Lays a template out over its data and yields pages of display items in millimetres. render runs
 * one Flow, which opens a page with the page objects and the header band, places the other bands
 * downwards and changes page when a band would pass the limit above the footer. buildBand turns
 * the objects of a band into items and finds the height they need. Expressions are expanded at
 * that moment, so the active data set, its row and the line and page numbers must be set in the
 * context before a band is built. The page count is known last and is filled in at the end of the
 * run.
 */
#include "platform/report/Renderer.h"
#include "platform/report/Expression.h"
#include "platform/report/Painter.h"
#include <QFileInfo>
#include <QDateTime>
#include <QHash>
#include <functional>
#include <QImageReader>

namespace vt::report {

const DisplayItem* RenderedPage::find(const QString& name) const
{
    for (const DisplayItem& it : items)
        if (it.name == name)
            return &it;
    return nullptr;
}

// The pointers lead into items and hold until that list changes. An object of a data band occurs
// once per printed row, hence several matches.
QList<const DisplayItem*> RenderedPage::findAll(const QString& name) const
{
    QList<const DisplayItem*> out;
    for (const DisplayItem& it : items)
        if (it.name == name)
            out << &it;
    return out;
}

namespace {

// Keeps decoded pictures per thread, so no lock is needed, and reuses one while the file's
// modification time stays the same. A picture that cannot be read is remembered too, as a null
// image; a missing file is not, so it is found once it appears.
QImage loadPictureFile(const QString& path)
{
    thread_local QHash<QString, QPair<QDateTime, QImage>> cache;
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        return QImage();
    auto it = cache.constFind(path);
    if (it != cache.constEnd() && it->first == fi.lastModified())
        return it->second;
    QImageReader reader(path);
    QImage img;
    // The size comes from the picture's header, before the pixels are decoded. 8000 x 5000 is just
    // within the limit; the product is taken in 64 bits because it could overflow an int.
    const QSize sz = reader.size();
    if (sz.isValid() && qint64(sz.width()) * sz.height() <= 40LL * 1000 * 1000)
        img = reader.read();
    if (cache.size() > 64)
        cache.clear();
    cache.insert(path, {fi.lastModified(), img});
    return img;
}

// A line may have one zero side, being then vertical or horizontal; other objects need a positive
// width.
bool hidden(const ReportObject& o)
{
    if (o.type == ObjectType::Line)
        return o.w == 0 && o.h == 0;
    return o.w <= 0;
}

DisplayItem makeItem(const ReportObject& o, const ReportContext& ctx, double ox, double oy)
{
    DisplayItem it = itemFrame(o, ox, oy);
    it.printable = o.printable;
    switch (o.type) {
    case ObjectType::Text:
        it.text = expandText(o.text, ctx);
        break;
    case ObjectType::Rect:
    case ObjectType::Line:
        break;
    case ObjectType::Picture:
        // An embedded picture wins over a path, and the path may itself contain expressions.
        if (!o.image.isNull())
            it.image = o.image;
        else if (!o.text.trimmed().isEmpty())
            it.image = loadPictureFile(expandText(o.text, ctx).trimmed());
        break;
    case ObjectType::Barcode:
        it.text = expandText(o.text, ctx).trimmed();
        it.barcode = encodeBarcode(o.symbology, it.text);
        break;
    }
    return it;
}

// Item positions are relative to the band's corner, and the caller moves them once it knows the
// page and y. The height starts at the template's and can only grow, through stretched texts;
// objects below such a text are not pushed down.
QList<DisplayItem> buildBand(const Band& b, const ReportContext& ctx, double* height)
{
    QList<DisplayItem> items;
    double h = b.height;
    for (const ReportObject& o : b.objects) {
        if (hidden(o))
            continue;
        DisplayItem it = makeItem(o, ctx, 0, 0);
        if (o.type == ObjectType::Text && o.stretch && o.rotation == 0) {
            // the text's own area: a framed side keeps its gap
            const QRectF area = framedTextArea(QRectF(0, 0, o.w, o.h), o.frameSides, kFramedTextGapMm);
            // Adds back what the framed sides take from the box: a 5 mm box framed above and below
            // leaves 3 mm, so a text of 8 mm needs 8 + 5 - 3 = 10 mm.
            const double need = measureTextHeight(it.text, o.font, area.width(), o.wrap, o.LineSpacing) + o.h - area.height();
            if (need > it.rect.height())
                it.rect.setHeight(need);
            h = std::max(h, o.y + it.rect.height());
        }
        items << it;
    }
    *height = h;
    return items;
}

class Flow {
public:
    Flow(const ReportTemplate& t, ReportContext& ctx, RenderedDocument& doc) : t_(t), ctx_(ctx), doc_(doc)
    {
        // The first header and the first footer count; run() passes over bands of these types.
        for (const Band& b : t.bands) {
            if (b.type == BandType::PageHeader && !header_) header_ = &b;
            if (b.type == BandType::PageFooter && !footer_) footer_ = &b;
        }
    }

    void run()
    {
        startPage();
        const QList<Band>& bands = t_.bands;
        for (int i = 0; i < bands.size(); ++i) {
            const Band& b = bands[i];
            switch (b.type) {
            case BandType::ReportTitle:
            case BandType::Summary:
                ctx_.activeDataSet.clear();
                place(b);
                break;
            case BandType::MasterData: {
                int j = i + 1;
                QList<const Band*> details;
                while (j < bands.size() && bands[j].type == BandType::DetailData)
                    details << &bands[j++];
                // The detail bands directly after a master are walked once for each master row,
                // right below it.
                walk(b, [&] {
                    for (const Band* d : details)
                        walk(*d, nullptr);
                });
                // The loop's own ++i then lands behind the details: master at 2, details at 3 and
                // 4, j = 5, i = 4, next band 5.
                i = j - 1;
                break;
            }
            case BandType::DetailData:
                walk(b, nullptr);
                break;
            default:
                break;
            }
        }
        finishPage();
        const QString total = QString::number(doc_.pages.size() - firstPage_);
        // Has to wait for the last page, since a marker on page 1 needs the final count.
        for (int p = firstPage_; p < doc_.pages.size(); ++p)
            for (DisplayItem& it : doc_.pages[p].items)
                if (it.text.contains(kTotalPagesMarker))
                    it.text.replace(kTotalPagesMarker, total);
    }

private:
    void walk(const Band& b, const std::function<void()>& perRow)
    {
        DataSet* ds = b.dataSet.isEmpty() ? nullptr : ctx_.dataSet(b.dataSet);
        const QString saved = ctx_.activeDataSet;
        if (!ds || b.dataSet == ctx_.reportDataSet) {
            ctx_.activeDataSet = b.dataSet;
            ctx_.lineNumber = 1;
            place(b);
            if (perRow) perRow();
        } else {
            // Put back after the loop, because an outer walk or another band may read the same
            // data set.
            const int keep = ds->current();
            for (int r = 0; r < ds->rowCount(); ++r) {
                ds->setCurrent(r);
                ctx_.activeDataSet = b.dataSet;
                ctx_.lineNumber = r + 1;
                place(b);
                if (perRow) perRow();
            }
            ds->setCurrent(keep);
        }
        ctx_.activeDataSet = saved;
    }

    void startPage()
    {
        RenderedPage page;
        page.size = QSizeF(t_.page.width, t_.page.height);
        page.landscape = t_.page.landscape;
        page.background = t_.page.background;
        page.printBackground = t_.page.printBackground;
        doc_.pages.append(page);
        ctx_.pageNumber = int(doc_.pages.size()) - firstPage_;
        // A page can break in the middle of a data row. Clearing the name keeps that row's fields
        // out of the page objects and the header; it is restored for the band that goes on.
        const QString saved = ctx_.activeDataSet;
        ctx_.activeDataSet.clear();
        for (const ReportObject& o : t_.objects)
            if (!hidden(o))
                doc_.pages.last().items << makeItem(o, ctx_, 0, 0);
        y_ = t_.page.marginTop;
        if (header_) {
            double h = 0;
            for (DisplayItem it : buildBand(*header_, ctx_, &h)) {
                it.rect.translate(t_.page.marginLeft, y_);
                doc_.pages.last().items << it;
            }
            y_ += h;
        }
        contentTop_ = y_;
        // The footer counts with its template height: 297 mm less a 10 mm margin and a 15 mm
        // footer gives 272.
        limit_ = t_.page.height - t_.page.marginBottom - (footer_ ? footer_->height : 0);
        ctx_.activeDataSet = saved;
    }

    void finishPage()
    {
        if (!footer_)
            return;
        const QString saved = ctx_.activeDataSet;
        ctx_.activeDataSet.clear();
        double h = 0;
        for (DisplayItem it : buildBand(*footer_, ctx_, &h)) {
            it.rect.translate(t_.page.marginLeft, t_.page.height - t_.page.marginBottom - footer_->height);
            doc_.pages.last().items << it;
        }
        ctx_.activeDataSet = saved;
    }

    void place(const Band& b)
    {
        double h = 0;
        QList<DisplayItem> items = buildBand(b, ctx_, &h);
        // With the limit at 272, a 5 mm band at 268 moves to a new page. A band too tall for any
        // page stays where it is if nothing stands above it, as a break would just leave an empty
        // page behind. The 1e-6 absorbs rounding in the summed heights.
        if (y_ + h > limit_ + 1e-6 && y_ > contentTop_ + 1e-6) {
            finishPage();
            startPage();
            items = buildBand(b, ctx_, &h); // page numbers may have changed
        }
        for (DisplayItem& it : items) {
            it.rect.translate(t_.page.marginLeft, y_);
            doc_.pages.last().items << it;
        }
        y_ += h;
    }

    const ReportTemplate& t_;
    ReportContext& ctx_;
    RenderedDocument& doc_;
    const Band* header_ = nullptr;
    const Band* footer_ = nullptr;
    // y_ is the top of the next band, limit_ the lowest place its bottom may reach, and
    // contentTop_ the y_ right after the header, which tells an unused page.
    double y_ = 0, limit_ = 0, contentTop_ = 0;
    int firstPage_ = 0;
};

} // namespace

DisplayItem itemFrame(const ReportObject& o, double ox, double oy)
{
    DisplayItem it;
    it.name = o.name;
    it.rect = QRectF(ox + o.x, oy + o.y, o.w, o.h);
    it.font = o.font;
    it.align = o.align;
    it.valign = o.valign;
    it.wrap = o.wrap;
    it.LineSpacing = o.LineSpacing;
    it.rotation = o.rotation;
    it.FillColor = o.FillColor;
    it.frameSides = o.frameSides;
    it.frameWidth = o.frameWidth;
    it.frameColor = o.frameColor;
    it.keepAspect = o.keepAspect;
    it.showText = o.showText;
    switch (o.type) {
    case ObjectType::Text: it.kind = DisplayItem::Text; break;
    case ObjectType::Rect: it.kind = DisplayItem::Rect; break;
    case ObjectType::Line: it.kind = DisplayItem::Line; break;
    case ObjectType::Picture: it.kind = DisplayItem::Picture; break;
    case ObjectType::Barcode: it.kind = DisplayItem::Barcode; break;
    }
    return it;
}

// Writes to ctx while it runs: the page and line numbers keep their last values afterwards, while
// the rows of the walked data sets are put back.
RenderedDocument render(const ReportTemplate& tpl, ReportContext& ctx)
{
    RenderedDocument doc;
    Flow(tpl, ctx, doc).run();
    return doc;
}

} // namespace vt::report
