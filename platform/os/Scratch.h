#pragma once
// Scratch files and folders the program makes (the staging of a backup, a restore, an
// extraction or a package import, an archive being written, the package's plain text). Each is
// recorded in a list in the program folder before it is made and taken off once it is removed,
// so a start after a killed run removes exactly what that run left, wherever it made it, and
// nothing the seller keeps (whatever its name).
#include <QString>
#include <QStringList>

namespace vt::os {

// The list, in the program folder.
inline constexpr const char* kScratchList = ".scratch";

// The names the program gives its scratch files and folders; a listed path whose name does not
// begin with one of them was not written by the program and is left alone.
inline constexpr const char* kScratchNames[] = {".backup-", ".restore-", ".extract-", ".package-", ".partial-",
                                                "bookmd.det", "ecte.det",
                                                ".print-"};

// Adds path (absolute) to the list of programFolder, synced to disk before it returns. false
// when the list cannot be written.
bool recordScratch(const QString& programFolder, const QString& path);
// Takes path off the list; the list goes when it empties.
void forgetScratch(const QString& programFolder, const QString& path);
// The paths the list names.
QStringList recordedScratch(const QString& programFolder);
// Removes each file and folder the list names (a link itself, never what it points to), except
// the paths in keep, which stay listed; the rest goes off the list.
void removeRecordedScratch(const QString& programFolder, const QStringList& keep = {});

// A scratch folder named `prefix` (a path ending in one of kScratchNames) and six random
// characters, readable by its owner only. With a program folder it is recorded in that folder's
// list before it is made. The object's end removes it with its content and takes it off the
// list, unless setAutoRemove(false) left it for the next start.
class ScratchDir {
public:
    ScratchDir(const QString& programFolder, const QString& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    QString errorString() const { return error_; }
    void setAutoRemove(bool on) { autoRemove_ = on; }

private:
    QString programFolder_;
    QString path_;
    QString error_;
    bool autoRemove_ = true;
};

// A scratch folder for the whole process (named `prefix` and six random characters), made and
// recorded in programFolder's list the first time it is asked for, and again should it be gone:
// files made in it one after another cost no change of the list. The process's end removes it;
// a start after a killed run removes it as it removes every listed path. Empty, with *error set,
// when it cannot be made. Safe from any thread.
QString processScratchDir(const QString& programFolder, const QString& prefix, QString* error = nullptr);

} // namespace vt::os
