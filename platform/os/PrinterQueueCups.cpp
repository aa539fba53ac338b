#include "platform/os/PrinterQueue.h"
#include "platform/ui/RunAside.h"
#include <QRegularExpression>
#include <cmath>
#include <cups/cups.h>

namespace vt::os {

// The scheduler's list of queues. Asking takes round trips to the scheduler, which a busy
// machine answers late: they run on a thread of their own (its own connection) while the window
// goes on turning.
QStringList CupsPrinterQueue::printers()
{
    QStringList out;
    vt::ui::runAside([&] {
        cups_dest_t* dests = nullptr;
        const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        for (int i = 0; i < n; ++i)
            if (!dests[i].instance)
                out << QString::fromUtf8(dests[i].name);
        cupsFreeDests(n, dests);
    });
    return out;
}

QString CupsPrinterQueue::defaultPrinter()
{
    QString name;
    vt::ui::runAside([&] {
        cups_dest_t* dests = nullptr;
        const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        if (cups_dest_t* d = cupsGetDest(nullptr, nullptr, n, dests))
            name = QString::fromUtf8(d->name);
        cupsFreeDests(n, dests);
    });
    return name;
}

bool CupsPrinterQueue::paused(const QString& printer)
{
    if (printer.isEmpty())
        return false;
    bool stopped = false;
    const QByteArray name = printer.toUtf8();
    vt::ui::runAside([&] {
        cups_dest_t* dests = nullptr;
        const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        if (cups_dest_t* d = cupsGetDest(name.constData(), nullptr, n, dests))
            if (const char* state = cupsGetOption("printer-state", d->num_options, d->options))
                stopped = QByteArray(state).toInt() == IPP_PSTATE_STOPPED;
        cupsFreeDests(n, dests);
    });
    return stopped;
}

QString noPrinterMessage(bool noneInstalled)
{
    return noneInstalled ? QStringLiteral("本机没有安装打印机，请先在系统中添加打印机再打印！")
                         : QStringLiteral("未选择打印机，请先选择打印机再打印！");
}

QString pausedPrinterMessage(const QString& printer)
{
    return QStringLiteral("打印机“%1”已暂停，请先在系统的打印机设置中恢复该打印机再打印！").arg(printer);
}

QList<QueueJob> CupsPrinterQueue::jobs(const QString& printer)
{
    QList<QueueJob> out;
    if (printer.isEmpty())
        return out;
    const QByteArray name = printer.toUtf8();
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", name.constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    static const char* const attrs[] = {"job-id", "job-impressions", "job-media-sheets", "job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, attrs);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return out;
    QueueJob job;
    bool inJob = false;
    auto flush = [&] {
        if (inJob && job.id > 0) {
            if (job.pages <= 0 && !job.spooling)
                job.pages = 1; // a queued job without a count still holds at least one page
            out << job;
        }
        job = QueueJob();
        inJob = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (!ippGetName(a)) { flush(); continue; }
        if (ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        inJob = true;
        const QByteArray n = ippGetName(a);
        if (n == "job-id") job.id = ippGetInteger(a, 0);
        else if (n == "job-impressions" || n == "job-media-sheets") job.pages = std::max(job.pages, ippGetInteger(a, 0));
        else if (n == "job-state-reasons") {
            for (int i = 0; i < ippGetCount(a); ++i)
                if (QByteArray(ippGetString(a, i, nullptr)) == "job-incoming")
                    job.spooling = true;
        }
    }
    flush();
    ippDelete(response);
    return out;
}

QString customMedia(const QSizeF& pageMm)
{
    auto mm = [](double v) { return QString::number(std::round(v * 100) / 100, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); };
    return QStringLiteral("Custom.%1x%2mm").arg(mm(pageMm.width()), mm(pageMm.height()));
}

QString choosePrinter(const QString& stored, const QStringList& printers, const QString& systemDefault)
{
    if (!stored.isEmpty() && printers.contains(stored))
        return stored;
    if (!systemDefault.isEmpty())
        return systemDefault;
    if (printers.size() == 1)
        return printers.first();
    return stored;
}

int CupsPrinterQueue::submit(const QString& printer, const QString& pdfPath, const QString& title, int pages,
                             const QSizeF& pageMm, QString* error)
{
    (void)pages;
    if (printer.isEmpty()) {
        if (error) *error = QStringLiteral("未选择打印机");
        return 0;
    }
    cups_option_t* options = nullptr;
    int n = 0;
    n = cupsAddOption("fit-to-page", "false", n, &options);
    n = cupsAddOption("print-scaling", "none", n, &options);
    if (pageMm.width() > 0 && pageMm.height() > 0) {
        // The paper of the page as drawn; the page already has its orientation, so the queue is
        // told not to turn it (it would otherwise lay a landscape page onto its default paper).
        n = cupsAddOption("media", customMedia(pageMm).toUtf8().constData(), n, &options);
        n = cupsAddOption("orientation-requested", "3", n, &options);
    }
    // Handing the file to the scheduler takes a round trip and a copy of the file: it runs on a
    // thread of its own (its own connection to the scheduler) while the window goes on turning.
    int id = 0;
    QString detail;
    const QByteArray printerName = printer.toUtf8(), file = pdfPath.toUtf8(), jobTitle = title.toUtf8();
    vt::ui::runAside([&] {
        id = cupsPrintFile2(CUPS_HTTP_DEFAULT, printerName.constData(), file.constData(), jobTitle.constData(), n, options);
        if (id <= 0)
            detail = QString::fromUtf8(cupsLastErrorString());
    });
    cupsFreeOptions(n, options);
    if (id <= 0 && error) {
        *error = printers().contains(printer) ? QStringLiteral("打印机“%1”无法接收打印任务（%2）").arg(printer, detail)
                                              : QStringLiteral("找不到打印机“%1”（%2）").arg(printer, detail);
    }
    return id > 0 ? id : 0;
}

bool CupsPrinterQueue::cancel(const QString& printer, int jobId)
{
    return cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), jobId, 0) == IPP_STATUS_OK;
}

} // namespace vt::os
