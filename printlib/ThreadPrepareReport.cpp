/*
 * Prints one job on a worker thread. The constructor moves the job into the thread, where run()
 * renders it and sends it to the queue. Failures are posted to the GUI thread, and the atomics
 * tell the owner the outcome.
 */
#include "printlib/ThreadPrepareReport.h"
#include "printlib/ReportModule.h"
#include "platform/os/PrinterQueue.h"
#include "platform/report/QueuePrint.h"
#include "platform/report/Renderer.h"
#include "platform/ui/Dialogs.h"

namespace vt::printlib {

vt::report::ReportContext ThreadPrepareReport::ownCopy(const vt::report::ReportContext& context)
{
    vt::report::ReportContext copy = context;
    for (const QString& alias : context.dataSetNames())
        if (const vt::report::DataSet* ds = context.dataSet(alias))
            copy.setDataSet(alias, std::make_shared<vt::report::DataSet>(*ds));
    return copy;
}

// thread_ is declared last, so both atomics exist before run() can touch them.
ThreadPrepareReport::ThreadPrepareReport(Job job) : thread_([this, job = std::move(job)]() mutable { run(std::move(job)); }) {}

ThreadPrepareReport::~ThreadPrepareReport() { wait(); }

void ThreadPrepareReport::wait()
{
    // False after the first join, so the destructor may follow an explicit wait().
    if (thread_.joinable())
        thread_.join();
}

void ThreadPrepareReport::run(Job job)
{
    try {
        const vt::report::RenderedDocument doc = vt::report::render(job.report, job.context);
        QString error;
        int id = 0;
        if (vt::report::sendToQueue(*job.queue, job.printer, doc, job.options, &id, &error))
            jobId_ = id;
        else
            vt::ui::postToGuiThread([error] {
                vt::ui::messageBox(QStringLiteral("打印失败：%1").arg(error), QStringLiteral("提示信息"), vt::ui::Buttons::Ok,
                                   vt::ui::Icon::Warning);
            });
    } catch (...) {
        // An exception leaving the thread function would end the program, so it is carried over
        // and rethrown there.
        const std::exception_ptr e = std::current_exception();
        vt::ui::postToGuiThread([e] {
            try {
                std::rethrow_exception(e);
            } catch (...) {
                reportTaskFailure();
            }
        });
    }
    // Set last, after jobId_, so whoever sees it true reads the final id.
    finished_ = true;
}

} // namespace vt::printlib
