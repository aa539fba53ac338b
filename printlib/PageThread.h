#pragma once
// The thread a batch's documents are laid out, drawn as PDFs and handed to the printer queue on:
// one for the module, kept while the module lives. Qt keeps the fonts and glyphs it loaded per
// thread, so a thread of its own for each document loaded every font of the template again for
// each label; this one loads them for the first document and reuses them for the rest.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vt::printlib {

class PageThread {
public:
    PageThread();
    // Ends the thread once the work in hand is done.
    ~PageThread();
    PageThread(const PageThread&) = delete;
    PageThread& operator=(const PageThread&) = delete;

    // Runs `work` on the thread and returns once it ran; what it throws is thrown here. Callers
    // take turns.
    void run(const std::function<void()>& work);

private:
    void loop();

    std::mutex callers_; // held by the caller whose work is handed over
    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* work_ = nullptr; // handed over, not yet done
    bool done_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

} // namespace vt::printlib
