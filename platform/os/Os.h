#pragma once
// Process-level services: single instance, program folder, other programs, the print library.
#include <QString>
#include <QStringList>
#include <memory>

namespace vt::os {

// Folder of the running program with a trailing "/", or VANTREL_HOME (with "/") when set.
QString programFolder();

// Named single-instance marker, held for the life of the process and released by its end,
// also after a crash (an flock on a file in the runtime directory).
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // true when this process holds the marker; false when another process does.
    bool acquired() const { return fd_ >= 0; }
private:
    int fd_ = -1;
};

// Starts another program without waiting; hidden means no window is asked for (offscreen).
bool startProgram(const QString& program, const QStringList& args, const QString& workDir, bool hidden);
// Runs a program and waits for it; returns its exit code, -1 when it could not run.
int runProgram(const QString& program, const QStringList& args, const QString& workDir, int timeoutMs = -1);
// Opens a file or web address with the desktop's handler; while a vt::ui::Script is installed
// it is recorded there instead.
bool openDocument(const QString& pathOrUrl);

// Forces a file's data, or a folder's entries, to the disk: opens path with the open(2) flags
// (O_RDONLY | O_DIRECTORY for a folder) and fsyncs it. False when it cannot be opened or synced.
bool syncPath(const QString& path, int openFlags);

// A loaded shared library.
class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool load(const QString& path, QString* error = nullptr);
    void* resolve(const char* symbol) const;
    void unload();
    bool loaded() const { return handle_ != nullptr; }
private:
    void* handle_ = nullptr;
};

} // namespace vt::os
