/*
 * Runs one job at a time on its own thread, then brings the follow-up step back to the thread this
 * object lives in.
 */
#include "transfer/FileWork.h"

#include "orderlist/TForm14.h"

#include <QThread>

namespace vt::transfer {

FileWork::FileWork(QObject* owner) : QObject(owner) {}

FileWork::~FileWork()
{
    wait();
}

bool FileWork::running() const
{
    return busy_;
}

void FileWork::wait()
{
    if (thread_)
        thread_->wait();
}

bool FileWork::start(const QString& caption, std::function<void()> work, std::function<void()> done)
{
    if (running())
        return false;
    // The last thread may still be winding down after its done step, and a QThread must not be
    // destroyed while it runs.
    if (thread_)
        thread_->wait();
    done_ = std::move(done);
    thread_.reset(QThread::create(std::move(work)));
    const bool progress = !caption.isEmpty() && Form14;
    connect(thread_.get(), &QThread::finished, this, [this, progress] {
        if (progress && Form14)
            Form14->hide();
        // Moved out, with busy_ cleared, before the call, so done may itself call start().
        auto done = std::move(done_);
        done_ = nullptr;
        busy_ = false;
        if (done)
            done();
    }, Qt::QueuedConnection);
    if (progress) {
        Form14->setWindowTitle(caption);
        Form14->SetLabel(caption, 50);
        Form14->show();
    }
    busy_ = true;
    thread_->start();
    return true;
}

} // namespace vt::transfer
