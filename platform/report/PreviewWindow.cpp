#include "platform/report/PreviewWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vt::report {

PreviewWindow::PreviewWindow(const RenderedDocument& doc, const QString& printerName, const PaintOptions& printOptions,
                             QWidget* parent)
    : QDialog(parent), doc_(doc), printer_(printerName), printOptions_(printOptions)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("打印预览"));
    resize(vt::ui::fittingSize(parent, QSize(900, 760)));
    auto button = [this](const QString& text) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    zoomIn = button(QStringLiteral("放大"));
    zoomOut = button(QStringLiteral("缩小"));
    prevPage = button(QStringLiteral("上一页"));
    nextPage = button(QStringLiteral("下一页"));
    printButton = button(QStringLiteral("打印"));
    pdfButton = button(QStringLiteral("导出PDF"));
    pngButton = button(QStringLiteral("导出图片"));
    closeButton = button(QStringLiteral("关闭"));
    status_ = new QLabel;
    auto* bar = new QHBoxLayout;
    for (QToolButton* b : {zoomIn, zoomOut, prevPage, nextPage, printButton, pdfButton, pngButton})
        bar->addWidget(b);
    bar->addWidget(status_);
    bar->addStretch();
    bar->addWidget(closeButton);
    image_ = new QLabel;
    image_->setAlignment(Qt::AlignCenter);
    scroll_ = new QScrollArea;
    scroll_->setWidget(image_);
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(scroll_, 1);
    connect(zoomIn, &QToolButton::clicked, this, [this] { setZoom(zoom_ * 1.25); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { setZoom(zoom_ / 1.25); });
    connect(prevPage, &QToolButton::clicked, this, [this] { setPage(page_ - 1); });
    connect(nextPage, &QToolButton::clicked, this, [this] { setPage(page_ + 1); });
    connect(printButton, &QToolButton::clicked, this, [this] { print(); });
    connect(pdfButton, &QToolButton::clicked, this, [this] {
        const QString path = vt::ui::getSaveFileName(this, QStringLiteral("导出PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty()) exportPdfTo(path);
    });
    connect(pngButton, &QToolButton::clicked, this, [this] {
        const QString path = vt::ui::getSaveFileName(this, QStringLiteral("导出图片"), QString(), QStringLiteral("PNG (*.png)"));
        if (!path.isEmpty()) exportPngTo(path);
    });
    connect(closeButton, &QToolButton::clicked, this, &QDialog::accept);
    refresh();
    vt::ui::pressOnEscape(this, closeButton);
}

void PreviewWindow::setPage(int page)
{
    page_ = std::clamp(page, 0, std::max(0, int(doc_.pages.size()) - 1));
    refresh();
}

void PreviewWindow::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, 0.25, 6.0);
    refresh();
}

void PreviewWindow::refresh()
{
    status_->setText(QStringLiteral("第%1页/共%2页  %3%").arg(page_ + 1).arg(doc_.pages.size()).arg(qRound(zoom_ * 100)));
    prevPage->setEnabled(page_ > 0);
    nextPage->setEnabled(page_ + 1 < doc_.pages.size());
    if (doc_.pages.isEmpty()) {
        image_->clear();
        return;
    }
    image_->setPixmap(QPixmap::fromImage(renderImage(doc_.pages[page_], 96 * zoom_)));
}

bool PreviewWindow::exportPdfTo(const QString& path)
{
    QString error;
    if (!exportPdf(doc_, path, printOptions_, &error)) {
        vt::ui::messageBox(error, QStringLiteral("提示信息"));
        return false;
    }
    return true;
}

bool PreviewWindow::exportPngTo(const QString& path)
{
    return !doc_.pages.isEmpty() && savePng(doc_.pages[page_], path, 300, printOptions_);
}

bool PreviewWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!printer_.isEmpty())
        printer.setPrinterName(printer_);
    QPrintDialog dialog(&printer, this);
    if (vt::ui::execModal(&dialog) != QDialog::Accepted)
        return false;
    PaintOptions o = printOptions_;
    o.printing = true;
    return printDocument(doc_, printer, o);
}

} // namespace vt::report
