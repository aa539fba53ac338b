#include "platform/report/QueuePrint.h"
#include "platform/os/Os.h"
#include "platform/os/PrinterQueue.h"
#include "platform/os/Scratch.h"

namespace vt::report {

bool sendToQueue(vt::os::PrinterQueue& queue, const QString& printer, const RenderedDocument& doc,
                 const PaintOptions& options, int* jobId, QString* error)
{
    if (jobId) *jobId = 0;
    if (doc.pages.isEmpty()) {
        if (error) *error = QStringLiteral("没有可输出的页面");
        return false;
    }
    // The page file is made in the program's own folder, listed as scratch until it is gone.
    const QString folder = vt::os::programFolder();
    vt::os::ScratchDir dir(folder, folder + QStringLiteral(".print-"));
    if (!dir.isValid()) {
        if (error) *error = QStringLiteral("临时文件无法创建：") + dir.errorString();
        return false;
    }
    // A paused printer would hold the job and print nothing while the order is marked printed.
    if (queue.paused(printer)) {
        if (error) *error = vt::os::pausedPrinterMessage(printer);
        return false;
    }
    const QString pdf = dir.path() + QStringLiteral("/job.pdf");
    PaintOptions o = options;
    o.printing = true;
    if (!exportPdf(doc, pdf, o, error))
        return false;
    const int id = queue.submit(printer, pdf, kJobTitle, int(doc.pages.size()), doc.pages.first().size, error);
    if (jobId) *jobId = id;
    return id > 0;
}

} // namespace vt::report
