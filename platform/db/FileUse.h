#pragma once
// A mark that a process uses a database file: a shared lock on the file, released when the
// object goes or the process ends. Whoever replaces the file (compaction, restore) first takes
// the lock exclusively, so it never swaps a file that someone has open.
#include <QString>

namespace vt::db {

class FileUse {
public:
    FileUse() = default;
    explicit FileUse(const QString& path) { acquire(path); }
    ~FileUse() { release(); }
    FileUse(const FileUse&) = delete;
    FileUse& operator=(const FileUse&) = delete;
    // Waits (bounded) while the file is held exclusively, and makes sure the mark sits on the
    // file that has the name now, not on one a swap replaced meanwhile.
    void acquire(const QString& path);
    void release();
    bool held() const { return fd_ >= 0; }
private:
    int fd_ = -1;
};

// True when some process (this one included) marks the file as in use.
bool fileInUse(const QString& path);

// Holds a file exclusively for as long as the object lives; acquired() tells whether it got it.
class ExclusiveFileUse {
public:
    explicit ExclusiveFileUse(const QString& path);
    ~ExclusiveFileUse();
    ExclusiveFileUse(const ExclusiveFileUse&) = delete;
    ExclusiveFileUse& operator=(const ExclusiveFileUse&) = delete;
    bool acquired() const { return acquired_; }
private:
    int fd_ = -1;
    bool acquired_ = false;
};

} // namespace vt::db
