/*
 * Draws the report template for editing and turns mouse actions into changes of it. Two coordinate
 * systems meet here, widget pixels and page millimetres, joined by toPixel and toMm. A press
 * chooses the kind of drag, moves rewrite the window's drag model from the state at the press, and
 * the release commits the change or adds a new object. Template, selection, tool and zoom are
 * asked of the window each time. Objects in a band store positions relative to the left margin and
 * the band's top, so work in page positions adds these offsets and takes them off again before
 * storing.
 */
#include "platform/report/DesignerCanvas.h"
#include "platform/report/Renderer.h"
#include "platform/report/DesignerProperties.h"
#include "platform/report/Painter.h"
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace vt::report {

namespace {

const QString kSampleNumber = QStringLiteral("123456789012");

// What the designer shows for an object: texts as written, barcodes with a sample when their
// data is an expression.
DisplayItem designItem(const ReportObject& o, double ox, double oy)
{
    DisplayItem it = itemFrame(o, ox, oy);
    switch (o.type) {
    case ObjectType::Text:
        it.text = o.text;
        break;
    case ObjectType::Rect:
    case ObjectType::Line:
        break;
    case ObjectType::Picture:
        it.image = o.image;
        break;
    case ObjectType::Barcode: {
        const QString data = o.text.trimmed();
        // Empty data gets the sample as well, since encodeBarcode would return an error shape
        // without modules for it.
        it.text = data.isEmpty() || data.contains(u'[') ? kSampleNumber : data;
        it.barcode = encodeBarcode(o.symbology, it.text);
        break;
    }
    }
    return it;
}

// Tells which objects have no extent to draw. A line of 30 by 0 is an ordinary horizontal line, so
// a line is hidden only when both sides are 0; for other types the width alone decides. paintEvent
// marks hidden objects with a red stroke so they can still be found.
bool hiddenObject(const ReportObject& o)
{
    return o.type == ObjectType::Line ? (o.w == 0 && o.h == 0) : o.w <= 0;
}

// Projects p onto the line through a and b and clamps the position t to the segment, so beyond an
// end the end itself counts. With a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, and the
// distance is that to (10,0), which is 5. A segment without length is treated as the point a.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = len2 > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

} // namespace

DesignerCanvas::DesignerCanvas(DesignerWindow* window) : QWidget(window), w_(window)
{
    setObjectName(QStringLiteral("DesignerCanvas"));
    // Without tracking, moves arrive only while a button is down and updateCursor could not follow
    // the hovering mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    updateSize();
}

double DesignerCanvas::pixelsPerMm() const
{
    // At 96 dpi and zoom 1 a millimetre is about 3.78 pixels. The fallback keeps the scale above
    // 0, as toMm divides by it.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return dpi / 25.4 * w_->zoom();
}

// kMargin is a border in pixels that does not grow with the zoom, so it is added after scaling;
// toMm undoes the steps in reverse.
QPointF DesignerCanvas::toPixel(const QPointF& mm) const
{
    const double s = pixelsPerMm();
    return QPointF(kMargin + mm.x() * s, kMargin + mm.y() * s);
}

QPointF DesignerCanvas::toMm(const QPointF& px) const
{
    const double s = pixelsPerMm();
    return QPointF((px.x() - kMargin) / s, (px.y() - kMargin) / s);
}

// The widget's size depends on zoom, page width and canvas height, so a change of one of them
// calls for another run. Rounding up keeps the last part of a pixel: 210 mm at 96 dpi and zoom 1
// is 793.7, so 794 pixels plus the border on both sides.
void DesignerCanvas::updateSize()
{
    const double s = pixelsPerMm();
    setFixedSize(int(std::ceil(w_->model().page.width * s)) + 2 * kMargin,
                 int(std::ceil(w_->canvasHeight() * s)) + 2 * kMargin);
    update();
}

// The position in the returned list is the handle's number, which mouseMoveEvent and updateCursor
// rely on, so the order must not change. A line has 0 at its start and 1 at its end. Other objects
// count clockwise from the top left corner: 0, 2, 4 and 6 are corners, 1 top, 3 right, 5 bottom
// and 7 left. An unknown ref gives an empty list.
QList<QRectF> DesignerCanvas::handles(ObjectRef ref) const
{
    QList<QRectF> out;
    const ReportObject* o = w_->object(ref);
    if (!o)
        return out;
    const QRectF r = w_->objectRect(ref);
    auto at = [&](double x, double y) {
        const QPointF c = toPixel(QPointF(x, y));
        out << QRectF(c.x() - kHandle / 2.0, c.y() - kHandle / 2.0, kHandle, kHandle);
    };
    if (o->type == ObjectType::Line) {
        at(r.left(), r.top());
        // Width and height of a line may be negative, which puts its end to the left of or above
        // its start.
        at(r.left() + r.width(), r.top() + r.height());
        return out;
    }
    const double l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
    const double cx = (l + rr) / 2, cy = (t + b) / 2;
    at(l, t); at(cx, t); at(rr, t); at(rr, cy); at(rr, b); at(cx, b); at(l, b); at(l, cy);
    return out;
}

int DesignerCanvas::handleAt(const QPointF& px) const
{
    const QList<QRectF> hs = handles(w_->selection());
    // Each handle is widened by 2 pixels on each side to be easier to hit. On a small object,
    // where handles overlap, the lowest number wins.
    for (int i = 0; i < hs.size(); ++i)
        if (hs[i].adjusted(-2, -2, 2, 2).contains(px))
            return i;
    return -1;
}

ObjectRef DesignerCanvas::objectAt(const QPointF& px) const
{
    const ReportTemplate& t = w_->model();
    // Tests in pixels rather than millimetres, so the tolerance feels the same at each zoom.
    auto hit = [&](ObjectRef ref) {
        const ReportObject* o = w_->object(ref);
        const QRectF r = w_->objectRect(ref);
        const QPointF a = toPixel(r.topLeft());
        const QPointF b = toPixel(QPointF(r.left() + r.width(), r.top() + r.height()));
        if (o->type == ObjectType::Line)
            return distanceToSegment(px, a, b) <= 4;
        QRectF pr = QRectF(a, b).normalized();
        // Thin boxes are widened to give the mouse something to hit: one of 1 pixel becomes 5 wide
        // here and 7 with the margin below.
        if (pr.width() < 4) pr.adjust(-2, 0, 2, 0);
        if (pr.height() < 4) pr.adjust(0, -2, 0, 2);
        return pr.adjusted(-1, -1, 1, 1).contains(px);
    };
    // Goes through the objects in the reverse of the order in which paintEvent lists them, so of
    // two overlapping objects the later one is picked.
    for (int b = int(t.bands.size()) - 1; b >= 0; --b)
        for (int i = int(t.bands[b].objects.size()) - 1; i >= 0; --i)
            if (hit({b, i})) return {b, i};
    for (int i = int(t.objects.size()) - 1; i >= 0; --i)
        if (hit({-1, i})) return {-1, i};
    return {};
}

int DesignerCanvas::bandEdgeAt(const QPointF& px) const
{
    const ReportTemplate& t = w_->model();
    // Where bottom edges coincide, the search from the end picks the later band.
    for (int b = int(t.bands.size()) - 1; b >= 0; --b) {
        const QRectF r = w_->bandRect(b);
        const QPointF l = toPixel(r.bottomLeft()), rr = toPixel(r.bottomRight());
        if (std::abs(px.y() - l.y()) <= 3 && px.x() >= l.x() && px.x() <= rr.x())
            return b;
    }
    return -1;
}

void DesignerCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const ReportTemplate& t = w_->model();
    const double s = pixelsPerMm();
    const QPointF origin = toPixel(QPointF(0, 0));
    const QRectF pagePx(origin, QSizeF(t.page.width * s, t.page.height * s));
    const double fullH = w_->canvasHeight();
    // The canvas can be taller than the paper; the part beyond it is gray, and the white page is
    // then painted over the rest.
    if (fullH > t.page.height)
        p.fillRect(QRectF(origin, QSizeF(t.page.width * s, fullH * s)), QColor(235, 235, 235));
    p.fillRect(pagePx, Qt::white);
    if (!t.page.background.isNull())
        p.drawImage(pagePx, t.page.background);

    // bands under everything else
    QFont small = font();
    small.setPointSizeF(7.5);
    for (int b = 0; b < t.bands.size(); ++b) {
        const QRectF r = w_->bandRect(b);
        const QRectF rp(toPixel(r.topLeft()), QSizeF(r.width() * s, r.height() * s));
        // The colours are mostly transparent, so the page background stays visible through the
        // bands.
        p.fillRect(rp, b % 2 ? QColor(230, 240, 255, 90) : QColor(255, 245, 225, 90));
    }

    // grid
    if (w_->gridVisible() && w_->gridStep() > 0) {
        // A local copy is doubled until lines are at least 6 pixels apart: a 1 mm step at 3.78
        // pixels per mm is drawn each 2 mm. The window's own step does not change.
        double step = w_->gridStep();
        while (step * s < 6)
            step *= 2;
        p.setPen(QPen(QColor(215, 222, 238), 0));
        for (double x = step; x < t.page.width; x += step)
            p.drawLine(QPointF(origin.x() + x * s, origin.y()), QPointF(origin.x() + x * s, origin.y() + fullH * s));
        for (double y = step; y < fullH; y += step)
            p.drawLine(QPointF(origin.x(), origin.y() + y * s), QPointF(origin.x() + t.page.width * s, origin.y() + y * s));
    }

    // margins
    p.setPen(QPen(QColor(160, 160, 220), 0, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(toPixel(QPointF(t.page.marginLeft, t.page.marginTop)),
                      toPixel(QPointF(t.page.width - t.page.marginRight, t.page.height - t.page.marginBottom))));

    // the objects, drawn as they print
    RenderedPage page;
    page.size = QSizeF(t.page.width, fullH);
    // Objects without extent are set aside and marked after the others are drawn.
    QList<QPair<ObjectRef, QRectF>> hidden;
    for (int i = 0; i < t.objects.size(); ++i) {
        if (hiddenObject(t.objects[i])) hidden << qMakePair(ObjectRef{-1, i}, w_->objectRect({-1, i}));
        else page.items << designItem(t.objects[i], 0, 0);
    }
    for (int b = 0; b < t.bands.size(); ++b)
        for (int i = 0; i < t.bands[b].objects.size(); ++i) {
            const ReportObject& o = t.bands[b].objects[i];
            if (hiddenObject(o)) hidden << qMakePair(ObjectRef{b, i}, w_->objectRect({b, i}));
            else page.items << designItem(o, t.page.marginLeft, w_->bandTop(b));
        }
    // paintPage gets positions counted from the page corner, so the painter is shifted for it. The
    // shift must be undone afterwards, because toPixel already contains the border.
    p.save();
    p.translate(origin);
    paintPage(p, page, s, PaintOptions());
    p.restore();

    // outlines of objects without a frame, placeholders of empty pictures
    p.setBrush(Qt::NoBrush);
    auto outline = [&](ObjectRef ref) {
        const ReportObject* o = w_->object(ref);
        if (o->type == ObjectType::Line)
            return;
        const QRectF r = w_->objectRect(ref);
        const QRectF rp = QRectF(toPixel(r.topLeft()), QSizeF(r.width() * s, r.height() * s)).normalized();
        if (o->frameSides != FrameAll) {
            // A reddish outline tells objects that are not printed from the gray of the others.
            p.setPen(QPen(o->printable ? QColor(180, 180, 180) : QColor(230, 120, 120), 0, Qt::DotLine));
            p.drawRect(rp);
        }
        if (o->type == ObjectType::Picture && o->image.isNull()) {
            p.setPen(QColor(140, 140, 140));
            p.setFont(small);
            p.drawText(rp, Qt::AlignCenter | Qt::TextWordWrap,
                       o->text.isEmpty() ? QStringLiteral("图片") : o->text);
        }
    };
    for (int i = 0; i < t.objects.size(); ++i) outline({-1, i});
    for (int b = 0; b < t.bands.size(); ++b)
        for (int i = 0; i < t.bands[b].objects.size(); ++i) outline({b, i});
    p.setPen(QPen(QColor(220, 60, 60), 0, Qt::DashLine));
    for (const auto& h : hidden) {
        const QPointF a = toPixel(h.second.topLeft());
        // At least 4 pixels long, so an object without height can be seen too.
        p.drawLine(a, a + QPointF(0, std::max(4.0, h.second.height() * s)));
    }

    // band frames and captions
    p.setFont(small);
    for (int b = 0; b < t.bands.size(); ++b) {
        const QRectF r = w_->bandRect(b);
        const QRectF rp(toPixel(r.topLeft()), QSizeF(r.width() * s, r.height() * s));
        // The band is highlighted only while no object is selected, so just one thing looks
        // selected.
        const bool sel = w_->selectedBand() == b && !w_->selection().valid();
        p.setPen(QPen(sel ? QColor(30, 100, 220) : QColor(120, 150, 200), sel ? 2 : 0, Qt::DashLine));
        p.drawRect(rp);
        QString caption = bandTypeName(t.bands[b].type);
        if (!t.bands[b].dataSet.isEmpty())
            caption += QStringLiteral("：") + t.bands[b].dataSet;
        p.setPen(QColor(70, 100, 160));
        p.drawText(rp.adjusted(3, 1, -3, 0), Qt::AlignRight | Qt::AlignTop, caption);
    }

    // selection
    if (w_->selection().valid()) {
        const QRectF r = w_->objectRect(w_->selection());
        p.setPen(QPen(QColor(30, 100, 220), 0, Qt::DashLine));
        if (w_->object(w_->selection())->type == ObjectType::Line)
            p.drawLine(toPixel(r.topLeft()), toPixel(QPointF(r.left() + r.width(), r.top() + r.height())));
        else
            p.drawRect(QRectF(toPixel(r.topLeft()), QSizeF(r.width() * s, r.height() * s)).normalized());
        p.setPen(QColor(30, 100, 220));
        p.setBrush(Qt::white);
        // Handles come after the selection frame so that their white squares cover its line.
        for (const QRectF& h : handles(w_->selection()))
            p.drawRect(h);
    }

    // rubber band of an object being placed
    if (drag_ == Drag::Create) {
        p.setPen(QPen(QColor(30, 100, 220), 0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // Snapped just as in mouseReleaseEvent, so the preview of a dragged object shows where it
        // will land.
        const QPointF a = toPixel(QPointF(w_->snap(pressMm_.x()), w_->snap(pressMm_.y())));
        const QPointF b = toPixel(QPointF(w_->snap(currentMm_.x()), w_->snap(currentMm_.y())));
        if (w_->tool() == DesignerWindow::Tool::Line) p.drawLine(a, b);
        else p.drawRect(QRectF(a, b).normalized());
    }
}

// Decides by priority what the press starts: placing an object with a tool, then a handle of the
// selection, an object, the lower edge of a band, and last the plain selection of a band or of
// nothing. updateCursor tests in the same order, so the two have to be changed together.
void DesignerCanvas::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    setFocus();
    const QPointF px = e->position();
    const QPointF mm = toMm(px);
    pressMm_ = currentMm_ = mm;
    moved_ = false;
    if (w_->tool() != DesignerWindow::Tool::Select) {
        drag_ = Drag::Create;
        // The band under the press owns the new object, even when the drag ends in another band.
        band_ = w_->bandAt(mm);
        update();
        return;
    }
    // Handles stick out beyond their object and may lie over a neighbour, so they are tried before
    // objectAt.
    if (w_->selection().valid()) {
        const int h = handleAt(px);
        if (h >= 0) {
            drag_ = Drag::Resize;
            handle_ = h;
            // Needed before the first move, which reads the state at the press through dragStart.
            w_->beginDrag();
            return;
        }
    }
    const ObjectRef r = objectAt(px);
    if (r.valid()) {
        // The selection is what tells mouseMoveEvent which object to change, so it is set before
        // the drag begins.
        w_->select(r);
        drag_ = Drag::Move;
        w_->beginDrag();
        return;
    }
    const int edge = bandEdgeAt(px);
    if (edge >= 0) {
        w_->selectBand(edge);
        drag_ = Drag::BandHeight;
        band_ = edge;
        w_->beginDrag();
        return;
    }
    const int b = w_->bandAt(mm);
    // A press inside a band but on no object selects the band; outside the bands it clears the
    // selection.
    if (b >= 0) w_->selectBand(b);
    else w_->select({});
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF px = e->position();
    const QPointF mm = toMm(px);
    currentMm_ = mm;
    if (drag_ == Drag::None) {
        updateCursor(px);
        return;
    }
    if (drag_ == Drag::Create) {
        update();
        return;
    }
    if (!moved_) {
        // a click is not a move: the mouse has to travel a few pixels first
        if ((px - toPixel(pressMm_)).manhattanLength() < 3)
            return;
        // Stays set until the next press, so the object still follows when the mouse comes back
        // near its starting point.
        moved_ = true;
    }
    // Positions are worked out from the state at the press plus the whole distance travelled, not
    // from the previous move, so snapping errors do not add up.
    ReportTemplate& t = w_->dragModel();
    const ReportTemplate& t0 = w_->dragStart();
    if (drag_ == Drag::BandHeight) {
        if (band_ < 0 || band_ >= t.bands.size()) return;
        // The height runs from the band's top to the snapped mouse position and stops at 0 when
        // the mouse goes above the top.
        const double h = std::max(0.0, w_->snap(mm.y()) - w_->bandTop(band_));
        if (h == t.bands[band_].height) return;
        t.bands[band_].height = h;
        w_->dragChanged();
        return;
    }
    const ObjectRef ref = w_->selection();
    ReportObject* o = w_->object(ref);
    if (!o) return;
    const ReportObject& o0 = ref.band < 0 ? t0.objects[ref.index] : t0.bands[ref.band].objects[ref.index];
    // page position of the object's container
    const double offX = ref.band < 0 ? 0 : t.page.marginLeft;
    const double offY = ref.band < 0 ? 0 : w_->bandTop(ref.band);
    const QPointF d = mm - pressMm_;
    // Kept to compare at the end, so a move within the same grid step reports no change.
    const QRectF was(o->x, o->y, o->w, o->h);
    if (drag_ == Drag::Move) {
        // The page position is snapped, not the stored one, so objects of different bands share
        // one grid. With an offset of 10, a stored x of 3 and a move of 4.3, snap gets 17.3; if it
        // answers 15, 5 is stored.
        o->x = w_->snap(o0.x + offX + d.x()) - offX;
        o->y = w_->snap(o0.y + offY + d.y()) - offY;
    } else if (o->type == ObjectType::Line) {
        const double ex = o0.x + o0.w, ey = o0.y + o0.h;
        const double sx = w_->snap(mm.x()) - offX, sy = w_->snap(mm.y()) - offY;
        // Moving the start keeps the end in place, so the extent is worked out anew. A line from
        // 10 to 40 whose start is pulled to 50 gets a width of -10, which is allowed for lines.
        if (handle_ == 0) {
            o->x = sx; o->y = sy; o->w = ex - sx; o->h = ey - sy;
        } else {
            o->w = sx - o0.x; o->h = sy - o0.y;
        }
    } else {
        // The edge opposite the handle stays put and the box keeps at least 1 mm, so it cannot
        // turn over. With edges at 10 and 40 and the left one pulled to 45, left becomes 39.
        constexpr double kMin = 1.0;
        double l = o0.x + offX, tp = o0.y + offY, r = l + o0.w, b = tp + o0.h;
        const double x = w_->snap(mm.x()), y = w_->snap(mm.y());
        // A corner belongs to two groups and moves two edges: 0 is left and top, 4 is right and
        // bottom. Handles 1, 3, 5 and 7 move one edge each.
        const bool left = handle_ == 0 || handle_ == 6 || handle_ == 7;
        const bool right = handle_ >= 2 && handle_ <= 4;
        const bool top = handle_ <= 2;
        const bool bottom = handle_ >= 4 && handle_ <= 6;
        if (left) l = std::min(x, r - kMin);
        if (right) r = std::max(x, l + kMin);
        if (top) tp = std::min(y, b - kMin);
        if (bottom) b = std::max(y, tp + kMin);
        o->x = l - offX; o->y = tp - offY; o->w = r - l; o->h = b - tp;
    }
    if (QRectF(o->x, o->y, o->w, o->h) != was)
        w_->dragChanged();
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    currentMm_ = toMm(e->position());
    const Drag d = drag_;
    // Cleared before the window is called, so a repaint that follows no longer draws the rubber
    // band.
    drag_ = Drag::None;
    if (d == Drag::Create) {
        const DesignerWindow::Tool tool = w_->tool();
        ReportObject o;
        const QPointF a(w_->snap(pressMm_.x()), w_->snap(pressMm_.y()));
        const QPointF b(w_->snap(currentMm_.x()), w_->snap(currentMm_.y()));
        // Less than 1 mm in both directions counts as a click and keeps the default size set
        // below. A drag of 20 by 0.5 is no click; its height is raised to 1, except for a line.
        const bool click = std::abs(b.x() - a.x()) < 1 && std::abs(b.y() - a.y()) < 1;
        switch (tool) {
        case DesignerWindow::Tool::Text:
            o.type = ObjectType::Text; o.w = 30; o.h = 6; o.text = QStringLiteral("文本"); break;
        case DesignerWindow::Tool::Picture:
            o.type = ObjectType::Picture; o.w = 20; o.h = 20; break;
        case DesignerWindow::Tool::Barcode:
            o.type = ObjectType::Barcode; o.w = 50; o.h = 15; o.text = QStringLiteral("123456789012"); o.showText = true; break;
        case DesignerWindow::Tool::Line:
            o.type = ObjectType::Line; o.w = 30; o.h = 0; o.frameWidth = 0.3; break;
        default:
            o.type = ObjectType::Rect; o.w = 30; o.h = 20; o.frameSides = FrameAll; break;
        }
        if (tool == DesignerWindow::Tool::Line) {
            // A line keeps its direction, so its corners are not normalized as those of a box are.
            o.x = a.x(); o.y = a.y();
            if (!click) { o.w = b.x() - a.x(); o.h = b.y() - a.y(); }
        } else {
            const QRectF r = QRectF(a, b).normalized();
            o.x = r.x(); o.y = r.y();
            if (!click) { o.w = std::max(1.0, r.width()); o.h = std::max(1.0, r.height()); }
        }
        const ReportTemplate& t = w_->model();
        // The position so far is one on the page; an object of a band stores it relative to the
        // band. A press outside the bands makes an object of the page itself, with band -1.
        if (band_ >= 0 && band_ < t.bands.size()) {
            o.x -= t.page.marginLeft;
            o.y -= w_->bandTop(band_);
        } else {
            band_ = -1;
        }
        o.name = w_->uniqueName(o.type);
        w_->addObject(band_, o);
        // One object per choice of a tool: the next press selects again.
        w_->setTool(DesignerWindow::Tool::Select);
        update();
        return;
    }
    // Also reached after a click without a move, because the press has already called beginDrag.
    if (d == Drag::Move) w_->commitDrag(QStringLiteral("移动"));
    else if (d == Drag::Resize) w_->commitDrag(QStringLiteral("调整大小"));
    else if (d == Drag::BandHeight) w_->commitDrag(QStringLiteral("栏高度"));
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (objectAt(e->position()).valid())
        w_->properties()->focusText();
}

// The window moves and deletes the selection; the scroll area around the canvas would take the
// arrow keys for scrolling.
void DesignerCanvas::keyPressEvent(QKeyEvent* e)
{
    QCoreApplication::sendEvent(w_, e);
}

void DesignerCanvas::wheelEvent(QWheelEvent* e)
{
    if (!(e->modifiers() & Qt::ControlModifier)) {
        // Ignoring the event passes it on to the parent, so the wheel scrolls as usual without
        // Ctrl.
        e->ignore();
        return;
    }
    // 1.25 and 0.8 cancel each other: a step up and a step down bring a zoom of 1 back to 1.
    w_->setZoom(w_->zoom() * (e->angleDelta().y() > 0 ? 1.25 : 0.8));
}

void DesignerCanvas::updateCursor(const QPointF& px)
{
    if (w_->tool() != DesignerWindow::Tool::Select) {
        setCursor(Qt::CrossCursor);
        return;
    }
    const int h = w_->selection().valid() ? handleAt(px) : -1;
    if (h >= 0) {
        const ReportObject* o = w_->object(w_->selection());
        // A line's end can go in any direction, hence the cross. For boxes, opposite handles share
        // a cursor, such as 0 and 4 on the same diagonal.
        if (o->type == ObjectType::Line) setCursor(Qt::CrossCursor);
        else if (h == 0 || h == 4) setCursor(Qt::SizeFDiagCursor);
        else if (h == 2 || h == 6) setCursor(Qt::SizeBDiagCursor);
        else if (h == 1 || h == 5) setCursor(Qt::SizeVerCursor);
        else setCursor(Qt::SizeHorCursor);
    } else if (objectAt(px).valid()) {
        setCursor(Qt::SizeAllCursor);
    } else if (bandEdgeAt(px) >= 0) {
        setCursor(Qt::SplitVCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

} // namespace vt::report
