#pragma once
// The printer queue: printers, the jobs waiting in a queue with their page counts, sending a
// document, and cancelling one job of ours. CUPS on the machine; a fake for tests.
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

namespace vt::os {

struct QueueJob {
    int id = 0;
    int pages = 0;          // total pages of the job (0 while it is still spooling)
    bool spooling = false;  // not yet complete in the queue
};

class PrinterQueue {
public:
    virtual ~PrinterQueue() = default;
    virtual QStringList printers() = 0;
    virtual QString defaultPrinter() = 0;
    // Jobs not yet finished in the printer's queue; empty when the printer cannot be opened.
    virtual QList<QueueJob> jobs(const QString& printer) = 0;
    // Sends a PDF file whose pages are pageMm (as drawn, orientation applied); the job asks for
    // that paper and prints the pages at their size. Returns the job id, or 0 with *error set.
    virtual int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages,
                       const QSizeF& pageMm, QString* error) = 0;
    // Cancels one job by id (only jobs this program sent are ever passed).
    virtual bool cancel(const QString& printer, int jobId) = 0;
    // The printer is paused: it takes jobs and prints none until it is resumed.
    virtual bool paused(const QString& printer) = 0;
};

// The queue of the machine, through CUPS.
class CupsPrinterQueue : public PrinterQueue {
public:
    QStringList printers() override;
    QString defaultPrinter() override;
    QList<QueueJob> jobs(const QString& printer) override;
    int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages, const QSizeF& pageMm,
               QString* error) override;
    bool cancel(const QString& printer, int jobId) override;
    bool paused(const QString& printer) override;
};

// The CUPS media of a page size in millimetres: "Custom.<w>x<h>mm", at most two decimals.
QString customMedia(const QSizeF& pageMm);

// The seller's message when no printer can be used: the machine has none installed, or none is
// chosen.
QString noPrinterMessage(bool noneInstalled);
// The seller's message for a job a paused printer would hold.
QString pausedPrinterMessage(const QString& printer);

// The printer to use: the stored one while the queue lists it; else the system default; else the
// only printer there is; else the stored name as it stands (empty when none was stored).
QString choosePrinter(const QString& stored, const QStringList& printers, const QString& systemDefault);

} // namespace vt::os
