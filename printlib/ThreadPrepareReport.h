#pragma once
// The engine's ThreadPrepareReport: a document rendered, written as a PDF and handed to the
// printer queue on a thread of its own, from a copy of the report and of its data, so that the
// window's thread goes on turning meanwhile. A failure is shown on the GUI thread.
#include "platform/report/Painter.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportTemplate.h"

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace vt::os { class PrinterQueue; }

namespace vt::printlib {

class ThreadPrepareReport {
public:
    // What the thread works on, taken on the GUI thread; nothing of it is shared with the module.
    struct Job {
        vt::report::ReportTemplate report;
        vt::report::ReportContext context;
        vt::report::PaintOptions options;
        QString printer;
        std::shared_ptr<vt::os::PrinterQueue> queue;
    };
    // A copy of the context whose data sets are the thread's own (a render moves their rows).
    static vt::report::ReportContext ownCopy(const vt::report::ReportContext& context);

    // Starts at once.
    explicit ThreadPrepareReport(Job job);
    // Waits until the document reached the queue or failed.
    ~ThreadPrepareReport();
    ThreadPrepareReport(const ThreadPrepareReport&) = delete;
    ThreadPrepareReport& operator=(const ThreadPrepareReport&) = delete;

    bool finished() const { return finished_; }
    // The queue's job id once finished (0 when it failed).
    int jobId() const { return jobId_; }
    void wait();

private:
    void run(Job job);
    std::atomic<bool> finished_{false};
    std::atomic<int> jobId_{0};
    std::thread thread_;
};

} // namespace vt::printlib
