#pragma once
// Reading, parsing or extracting an outside file on a thread of its own while the progress
// window shows what is being done; the result is handed to the GUI thread when the work ends.
// The thread is owned: destroying the FileWork waits for it.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace vt::transfer {

class FileWork : public QObject {
    Q_OBJECT
public:
    explicit FileWork(QObject* owner = nullptr);
    ~FileWork() override;

    // Runs `work` on the thread, then `done` on the GUI thread. The progress window shows
    // `caption` meanwhile (none when it is empty: the caller shows its own). false when work
    // is still running.
    bool start(const QString& caption, std::function<void()> work, std::function<void()> done);
    // true from start() until the done step has run.
    bool running() const;
    // Waits for the running work (without running its done step).
    void wait();

private:
    std::unique_ptr<QThread> thread_;
    std::function<void()> done_;
    bool busy_ = false;
};

} // namespace vt::transfer
