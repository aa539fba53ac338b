/*
 * Ends a worker by interruption request, network abort and join, and the two deleters do this
 * before freeing the object so that no thread outlives it.
 */
#include "download/DownloadWorkers.h"

#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"

#include <QCoreApplication>
#include <QThread>

namespace vt::download {

void stopWorker(QThread* worker, vt::net::HttpClient* network)
{
    if (!worker)
        return;
    if (!worker->isRunning()) {
        worker->wait();
        return;
    }
    worker->requestInterruption();
    if (network)
        network->abort();
    const bool gui = qApp && QThread::currentThread() == qApp->thread();
    if (gui) {
        // Waiting in 20 ms slices lets calls queued by the worker run here in between.
        while (!worker->wait(20))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        worker->wait();
    }
}

void WorkerStop::operator()(TMyThreada* t) const
{
    stopWorker(t, t ? &t->relayClient() : nullptr);
    delete t;
}

void WorkerStop::operator()(TMyThreadb* t) const
{
    stopWorker(t);
    delete t;
}

} // namespace vt::download
