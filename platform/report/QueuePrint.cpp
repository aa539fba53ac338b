#include "platform/report/QueuePrint.h"
#include "platform/os/Os.h"
#include "platform/os/PrinterQueue.h"
#include "platform/os/Scratch.h"

#include <QFile>

#include <atomic>

namespace vt::report {

bool sendToQueue(vt::os::PrinterQueue& queue, const QString& printer, const RenderedDocument& doc,
                 const PaintOptions& options, int* jobId, QString* error, const std::function<bool()>& ready)
{
    if (jobId) *jobId = 0;
    if (doc.pages.isEmpty()) {
        if (error) *error = QStringLiteral("没有可输出的页面");
        return false;
    }
    // The page file is made in the program's scratch folder for print files (listed once for the
    // process, so a killed run leaves nothing behind) and removed once handed over.
    const QString folder = vt::os::programFolder();
    QString why;
    const QString dir = vt::os::processScratchDir(folder, folder + QStringLiteral(".print-"), &why);
    if (dir.isEmpty()) {
        if (error) *error = QStringLiteral("临时文件无法创建：") + why;
        return false;
    }
    // A paused printer would hold the job and print nothing while the order is marked printed.
    if (queue.paused(printer)) {
        if (error) *error = vt::os::pausedPrinterMessage(printer);
        return false;
    }
    static std::atomic<quint64> serial{0};
    const QString pdf = dir + QStringLiteral("/job-%1.pdf").arg(++serial);
    PaintOptions o = options;
    o.printing = true;
    const bool made = exportPdf(doc, pdf, o, error) && (!ready || ready());
    const int id = made ? queue.submit(printer, pdf, kJobTitle, int(doc.pages.size()), doc.pages.first().size, error) : 0;
    QFile::remove(pdf);
    if (jobId) *jobId = id;
    return id > 0;
}

} // namespace vt::report
