/*
 * Shows a rendered document page by page in a dialog and sends it on to a printer, a PDF or a PNG.
 * Page and zoom changes go through setPage and setZoom, which clamp the value and then call
 * refresh to render the current page anew and bring the status text and page buttons in line. PDF
 * export and printing take the whole document, PNG export the page on view. Printing first asks
 * for a printer in a PrinterChoice and then hands over to sendToQueue.
 */
#include "platform/report/PreviewWindow.h"
#include "platform/os/PrinterQueue.h"
#include "platform/report/QueuePrint.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vt::report {

PrinterChoice::PrinterChoice(const QStringList& printers, const QString& current, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrinterChoice"));
    setWindowTitle(QStringLiteral("打印"));
    printerBox = new QComboBox;
    printerBox->setObjectName(QStringLiteral("printerBox"));
    printerBox->addItems(printers);
    // The printer the print commands would take (vt::os::choosePrinter); none when they would
    // take none, so that the seller picks one here as in the print dialog.
    printerBox->setCurrentIndex(int(printers.indexOf(current)));
    printerBox->setMinimumContentsLength(24);
    okButton = new QPushButton(QStringLiteral("确定"));
    cancelButton = new QPushButton(QStringLiteral("取消"));
    okButton->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("打印机：")));
    row->addWidget(printerBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* root = new QVBoxLayout(this);
    root->addLayout(row);
    root->addLayout(buttons);
    // Closes with Accepted when a printer is selected and stays open otherwise, so print() can
    // count on a non-empty name afterwards. The message differs between an empty list and a list
    // with nothing picked.
    connect(okButton, &QPushButton::clicked, this, [this] {
        if (printer().isEmpty()) {
            vt::ui::messageBox(vt::os::noPrinterMessage(printerBox->count() == 0), QStringLiteral("提示信息"),
                               vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
            return;
        }
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Empty while nothing is selected: a preset name missing from the list gives index -1, which
// leaves the box without a choice.
QString PrinterChoice::printer() const { return printerBox->currentText(); }

PreviewWindow::PreviewWindow(const RenderedDocument& doc, const QString& printerName, const PaintOptions& printOptions,
                             QWidget* parent, std::shared_ptr<vt::os::PrinterQueue> queue)
    : QDialog(parent), doc_(doc), printer_(printerName),
      queue_(queue ? std::move(queue) : std::make_shared<vt::os::CupsPrinterQueue>()), printOptions_(printOptions)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("打印预览"));
    resize(vt::ui::fittingSize(parent, QSize(900, 760)));
    auto button = [](const QString& text) {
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
    // Steps multiply, so one step out undoes one step in: 1.0 goes to 1.25, then 1.5625, and back
    // to 1.25, unless setZoom's limits cut a step short.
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
    // Has to follow the building of the widgets, since refresh writes to the picture, the status
    // and the page buttons.
    refresh();
    vt::ui::pressOnEscape(this, closeButton);
}

void PreviewWindow::setPage(int page)
{
    // Five pages allow 0 to 4. With no pages the inner max keeps the upper bound at 0, as
    // std::clamp must not get an upper bound below the lower one.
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
    // Rendered afresh at the zoomed resolution instead of scaling a picture, so text stays sharp:
    // 96 dpi at zoom 1 makes a 210 mm page about 794 pixels wide. The default options apply, so
    // objects marked not printable show here.
    image_->setPixmap(QPixmap::fromImage(renderImage(doc_.pages[page_], 96 * zoom_)));
}

namespace {

// The path with the format's extension, as the seller's viewers need it.
QString withExtension(const QString& path, const QString& extension)
{
    // Case is ignored: bill.PDF stays as it is, bill becomes bill.pdf and bill.v2 becomes
    // bill.v2.pdf.
    return path.endsWith(u'.' + extension, Qt::CaseInsensitive) ? path : path + u'.' + extension;
}

// A page names a buyer, a phone and an address: the file is its owner's alone before a byte is
// written. True when this call created the file.
bool makeOwnerOnly(const QString& path)
{
    QFile f(path);
    // A file that was there before is reported as not created, so the callers do not delete it
    // when the export fails.
    if (f.exists()) {
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return false;
    }
    // The permissions go in with the open, so the new file does not exist for a moment with wider
    // ones.
    if (!f.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    f.close();
    return true;
}

} // namespace

bool PreviewWindow::exportPdfTo(const QString& chosen)
{
    const QString path = withExtension(chosen, QStringLiteral("pdf"));
    // Needs the final path, extension included, and has to come before the export writes any
    // content.
    const bool created = makeOwnerOnly(path);
    QString error;
    if (!exportPdf(doc_, path, printOptions_, &error)) {
        if (created)
            QFile::remove(path);
        vt::ui::messageBox(error, QStringLiteral("提示信息"));
        return false;
    }
    return true;
}

bool PreviewWindow::exportPngTo(const QString& chosen)
{
    // Without pages page_ is 0, and indexing the empty list would be out of range.
    if (doc_.pages.isEmpty())
        return false;
    const QString path = withExtension(chosen, QStringLiteral("png"));
    const bool created = makeOwnerOnly(path);
    // 300 dpi whatever the zoom on screen: a 210 mm page gives about 2480 pixels across.
    if (!savePng(doc_.pages[page_], path, 300, printOptions_)) {
        if (created)
            QFile::remove(path);
        vt::ui::messageBox(QStringLiteral("文件无法写入：") + path, QStringLiteral("提示信息"));
        return false;
    }
    return true;
}

bool PreviewWindow::print()
{
    const QStringList printers = queue_->printers();
    PrinterChoice choice(printers, vt::os::choosePrinter(printer_, printers, queue_->defaultPrinter()), this);
    if (vt::ui::execModal(&choice) != QDialog::Accepted)
        return false;
    QString error;
    // True means that the queue took the job, not that paper came out. sendToQueue turns on the
    // printing option itself, so printOptions_ goes in as it was given.
    if (!sendToQueue(*queue_, choice.printer(), doc_, printOptions_, nullptr, &error)) {
        vt::ui::messageBox(error, QStringLiteral("提示信息"), vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
        return false;
    }
    return true;
}

} // namespace vt::report
