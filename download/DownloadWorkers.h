#pragma once
// Ownership of the download and merge workers: the main window holds each in a unique_ptr
// whose deleter stops the worker before it is freed.
#include <memory>

class QThread;
namespace vt::net { class HttpClient; }
class TMyThreada;
class TMyThreadb;

namespace vt::download {

// Asks the worker to end and waits for it. On the GUI thread the wait keeps serving the steps
// the worker hands to that thread, so a worker waiting for the GUI thread cannot deadlock it.
// network, when given, is the worker's own client: the request it waits on is ended too.
void stopWorker(QThread* worker, vt::net::HttpClient* network = nullptr);

struct WorkerStop {
    void operator()(TMyThreada* t) const;
    void operator()(TMyThreadb* t) const;
};

} // namespace vt::download

using DownloadWorkerPtr = std::unique_ptr<TMyThreada, vt::download::WorkerStop>;
using MergeWorkerPtr = std::unique_ptr<TMyThreadb, vt::download::WorkerStop>;
