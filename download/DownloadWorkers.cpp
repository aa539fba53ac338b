#include "download/DownloadWorkers.h"

#include "download/Relay.h"
#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"

#include <QCoreApplication>
#include <QThread>

namespace vt::download {

void stopWorker(QThread* worker, bool abortNetwork)
{
    if (!worker)
        return;
    if (!worker->isRunning()) {
        worker->wait();
        return;
    }
    worker->requestInterruption();
    if (abortNetwork)
        relayHttp().abort();
    const bool gui = qApp && QThread::currentThread() == qApp->thread();
    if (gui) {
        while (!worker->wait(20))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        worker->wait();
    }
    if (abortNetwork)
        relayHttp().reset();
}

void WorkerStop::operator()(TMyThreada* t) const
{
    stopWorker(t, true);
    delete t;
}

void WorkerStop::operator()(TMyThreadb* t) const
{
    stopWorker(t, false);
    delete t;
}

} // namespace vt::download
