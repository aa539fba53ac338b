#pragma once
// Preview of a rendered document: pages, zoom, print, export to PDF and PNG.
#include "platform/report/DisplayList.h"
#include "platform/report/Painter.h"
#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
namespace vt::os { class PrinterQueue; }

namespace vt::report {

// The printer for the preview's 打印: the queue's printers, opening on the given one.
class PrinterChoice : public QDialog {
    Q_OBJECT
public:
    PrinterChoice(const QStringList& printers, const QString& current, QWidget* parent = nullptr);
    QString printer() const;

    QComboBox* printerBox;
    QPushButton *okButton, *cancelButton;
};

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // 打印 sends the pages to the queue as the print commands do (the machine's CUPS queue when
    // none is given), opening its printer choice on printerName or, failing that, the system's.
    PreviewWindow(const RenderedDocument& doc, const QString& printerName, const PaintOptions& printOptions,
                  QWidget* parent = nullptr, std::shared_ptr<vt::os::PrinterQueue> queue = nullptr);

    const RenderedDocument& document() const { return doc_; }
    int page() const { return page_; }
    double zoom() const { return zoom_; }
    void setPage(int page);
    void setZoom(double zoom);
    // The file gets the format's extension when it lacks it and is readable by its owner only.
    bool exportPdfTo(const QString& path);
    bool exportPngTo(const QString& path);   // the current page
    bool print();

    QToolButton *zoomIn, *zoomOut, *prevPage, *nextPage, *printButton, *pdfButton, *pngButton, *closeButton;

private:
    void refresh();
    RenderedDocument doc_;
    QString printer_;
    std::shared_ptr<vt::os::PrinterQueue> queue_;
    PaintOptions printOptions_;
    int page_ = 0;
    double zoom_ = 1.0;
    QLabel* image_;
    QLabel* status_;
    QScrollArea* scroll_;
};

} // namespace vt::report
