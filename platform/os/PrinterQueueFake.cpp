/*
 * Holds print jobs in plain lists so that a test decides when each one ends. submit puts a job
 * into sent and, unless autoFinish is set, into queued, which jobs reports from and cancel and
 * finishOne shorten.
 */
#include "platform/os/PrinterQueueFake.h"

namespace vt::os {

QList<QueueJob> FakePrinterQueue::jobs(const QString& printer)
{
    QList<QueueJob> out;
    // A job that is still spooling is reported with 0 pages, whatever count it was given.
    for (const Job& j : queued)
        if (j.printer == printer)
            out << QueueJob{j.id, j.spooling ? 0 : j.pages, j.spooling};
    return out;
}

int FakePrinterQueue::submit(const QString& printer, const QString& pdfPath, const QString& title, int pages,
                             const QSizeF& pageMm, QString* error)
{
    if (failSubmit || !installed.contains(printer)) {
        if (error) *error = QStringLiteral("printer not available");
        return 0;
    }
    // The counter goes up before use, so ids start at 101 and a result of 0 is left to mean
    // refusal.
    Job j{++nextId_, printer, title, pdfPath, pages, pageMm, true, false};
    sent << j;
    if (!autoFinish)
        queued << j;
    return j.id;
}

bool FakePrinterQueue::cancel(const QString& printer, int jobId)
{
    for (int i = 0; i < queued.size(); ++i)
        if (queued[i].id == jobId && queued[i].printer == printer) {
            queued.removeAt(i);
            cancelled << jobId;
            return true;
        }
    return false;
}

void FakePrinterQueue::addForeignJob(const QString& printer, int pages)
{
    queued << Job{++nextId_, printer, QStringLiteral("other"), QString(), pages, QSizeF(), false, false};
}

void FakePrinterQueue::finishOne()
{
    if (!queued.isEmpty())
        queued.removeFirst();
}

} // namespace vt::os
