#pragma once
// A printer queue in memory for tests: jobs stay queued until the test finishes them.
#include "platform/os/PrinterQueue.h"
#include <QMap>

namespace vt::os {

class FakePrinterQueue : public PrinterQueue {
public:
    struct Job {
        int id = 0;
        QString printer, title, pdfPath;
        int pages = 0;
        QSizeF pageMm;
        bool ours = true;       // false: a job of another program
        bool spooling = false;
    };

    QStringList installed{QStringLiteral("Thermal 1"), QStringLiteral("Office A4")};
    QString systemDefault = QStringLiteral("Office A4");
    QList<Job> queued;          // waiting, oldest first
    QList<Job> sent;            // everything submitted, in order
    QList<int> cancelled;
    QStringList pausedPrinters; // paused in the system's printer settings
    bool failSubmit = false;    // the next submissions fail
    bool autoFinish = false;    // jobs leave the queue at once

    QStringList printers() override { return installed; }
    QString defaultPrinter() override { return systemDefault; }
    QList<QueueJob> jobs(const QString& printer) override;
    int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages, const QSizeF& pageMm,
               QString* error) override;
    bool cancel(const QString& printer, int jobId) override;
    bool paused(const QString& printer) override { return pausedPrinters.contains(printer); }

    // Another program's job in the queue.
    void addForeignJob(const QString& printer, int pages);
    // The printer finishes its oldest job.
    void finishOne();

private:
    int nextId_ = 100;
};

} // namespace vt::os
