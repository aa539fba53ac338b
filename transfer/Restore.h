#pragma once
// Restore of the program folder from a backup archive.
#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;

namespace vt::transfer {

struct RestoreResult {
    bool ok = false;
    QString message;     // what failed, for the user
    QStringList files;   // the files put in place
};

// Files extracted from a backup archive and checked, waiting to be moved in.
struct PreparedRestore {
    PreparedRestore();
    ~PreparedRestore();
    PreparedRestore(PreparedRestore&&) noexcept;
    PreparedRestore& operator=(PreparedRestore&&) noexcept;
    std::unique_ptr<QTemporaryDir> scratch;
    QStringList files;
};

// Takes the "*.dba" files that lie at the top of the archive (nothing else: no program, library
// or other file, no member inside a folder) into a scratch folder inside the program folder and
// checks them: the marker wetcn.dba must be there, each database (order.dba, backup.dba and any
// file with the SQLite header) must open and pass integrity_check. The program folder is not
// changed.
RestoreResult prepareRestore(const QString& archive, const QString& programFolder, PreparedRestore* out);

// Moves the checked files in, each by a rename, the marker last, while the databases of the
// folder are held exclusively (their connections must be closed). The old marker is removed
// first, so a marker in the folder means a finished restore.
RestoreResult commitRestore(PreparedRestore& prepared, const QString& programFolder);

// Both steps.
RestoreResult restoreProgramFolder(const QString& archive, const QString& programFolder);

} // namespace vt::transfer
