#pragma once
// Restore of the program folder from a backup archive.
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "platform/os/Archive.h"

namespace vt::os { class ScratchDir; }

namespace vt::transfer {

struct RestoreResult {
    bool ok = false;
    QString message;     // what failed, for the user
    QStringList files;   // the files put in place
    bool cancelled = false; // stopped because the caller asked
};

// Files extracted from a backup archive and checked, waiting to be moved in.
struct PreparedRestore {
    PreparedRestore();
    ~PreparedRestore();
    PreparedRestore(PreparedRestore&&) noexcept;
    PreparedRestore& operator=(PreparedRestore&&) noexcept;
    std::unique_ptr<vt::os::ScratchDir> scratch;
    QStringList files;
};

// The bounds of a restore's extraction: a member up to 4 GB, 8 GB in all, and 512 MB of the
// program folder's disk left free after it.
vt::os::ExtractLimits restoreLimits();

// A restored settings file is at most this long (the program's own are a few kilobytes).
inline constexpr qint64 kMaxRestoredSettingsBytes = 4LL * 1024 * 1024;

// Takes the files of kRestoredFiles that lie at the top of the archive (nothing else: no other
// file, no member inside a folder) into a scratch folder inside the program folder and checks
// them: order.dba, backup.dba and the marker wetcn.dba must be there, the databases must open, pass
// integrity_check and hold the tables and columns the program needs (older files are brought
// up to the current columns) and no objects it does not make, the settings files must read as
// settings within kMaxRestoredSettingsBytes with every list count within a list's bound, and
// any other file with the SQLite header must open and pass integrity_check. The program folder is not changed. When *stop turns true the archiver is
// ended at once, the scratch folder removed and cancelled set.
RestoreResult prepareRestore(const QString& archive, const QString& programFolder, PreparedRestore* out,
                             const vt::os::ExtractLimits& limits = restoreLimits(),
                             const std::atomic<bool>* stop = nullptr);

// Moves the checked files in as one recorded step (the marker last), while the databases of
// the folder are held exclusively (their connections must be closed). The files replaced are
// kept in ".replaced/" until the next start has opened the restored ones cleanly.
RestoreResult commitRestore(PreparedRestore& prepared, const QString& programFolder);

// Both steps.
RestoreResult restoreProgramFolder(const QString& archive, const QString& programFolder,
                                   const vt::os::ExtractLimits& limits = restoreLimits());

} // namespace vt::transfer
