#pragma once
// The printer queue: printers, the jobs waiting in a queue with their page counts, sending a
// document, and cancelling one job of ours. CUPS on the machine; a fake for tests.
#include <QList>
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
    // Sends a PDF file; returns the job id, or 0 with *error set.
    virtual int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages,
                       QString* error) = 0;
    // Cancels one job by id (only jobs this program sent are ever passed).
    virtual bool cancel(const QString& printer, int jobId) = 0;
};

// The queue of the machine, through CUPS.
class CupsPrinterQueue : public PrinterQueue {
public:
    QStringList printers() override;
    QString defaultPrinter() override;
    QList<QueueJob> jobs(const QString& printer) override;
    int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages, QString* error) override;
    bool cancel(const QString& printer, int jobId) override;
};

} // namespace vt::os
