#pragma once
// The designer's page: drawn at real size times the zoom, with grid, bands, the form background
// and the objects; the mouse places, selects, moves and resizes objects and band heights.
#include "platform/report/DesignerWindow.h"
#include <QWidget>

namespace vt::report {

class DesignerCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignerCanvas(DesignerWindow* window);

    static constexpr int kMargin = 24;   // pixels around the page
    static constexpr int kHandle = 7;    // side of a resize handle in pixels

    double pixelsPerMm() const;
    QPointF toPixel(const QPointF& mm) const;
    QPointF toMm(const QPointF& px) const;
    void updateSize();

    // Handles of an object in pixels: 8 for boxes (clockwise from top-left), 2 for lines (start, end).
    QList<QRectF> handles(ObjectRef ref) const;
    ObjectRef objectAt(const QPointF& px) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    enum class Drag { None, Create, Move, Resize, BandHeight };
    void updateCursor(const QPointF& px);
    int handleAt(const QPointF& px) const;
    int bandEdgeAt(const QPointF& px) const;
    DesignerWindow* w_;
    Drag drag_ = Drag::None;
    QPointF pressMm_;
    QPointF currentMm_;
    int handle_ = -1;
    int band_ = -1;
    bool moved_ = false;
};

} // namespace vt::report
