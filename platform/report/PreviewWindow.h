#pragma once
// Preview of a rendered document: pages, zoom, print, export to PDF and PNG.
#include "platform/report/DisplayList.h"
#include "platform/report/Painter.h"
#include <QDialog>

class QLabel;
class QScrollArea;
class QToolButton;

namespace vt::report {

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(const RenderedDocument& doc, const QString& printerName, const PaintOptions& printOptions,
                  QWidget* parent = nullptr);

    const RenderedDocument& document() const { return doc_; }
    int page() const { return page_; }
    double zoom() const { return zoom_; }
    void setPage(int page);
    void setZoom(double zoom);
    bool exportPdfTo(const QString& path);
    bool exportPngTo(const QString& path);   // the current page
    bool print();

    QToolButton *zoomIn, *zoomOut, *prevPage, *nextPage, *printButton, *pdfButton, *pngButton, *closeButton;

private:
    void refresh();
    RenderedDocument doc_;
    QString printer_;
    PaintOptions printOptions_;
    int page_ = 0;
    double zoom_ = 1.0;
    QLabel* image_;
    QLabel* status_;
    QScrollArea* scroll_;
};

} // namespace vt::report
