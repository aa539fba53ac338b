#pragma once
// Backup of the program folder: every "*.dba" file (databases, settings files, the marker
// wetcn.dba) into the archive ordk.de, with the older generations ordk_1.de .. ordk_5.de.
#include <QString>
#include <QStringList>

#include <atomic>

namespace vt::transfer {

inline constexpr const char* kBackupName = "ordk.de";
inline constexpr const char* kBackupMarker = "wetcn.dba";
constexpr int kBackupGenerations = 5; // ordk_1.de .. ordk_5.de beside ordk.de

// The files of the program folder that a backup holds and a restore writes back: the two
// databases, the settings files and the marker. A restore writes no other file.
inline constexpr const char* kRestoredFiles[] = {"order.dba", "backup.dba", "vsxut.dba", "rm.dba", "wetcn.dba"};

struct BackupResult {
    bool ok = false;
    bool cancelled = false; // stopped on request: nothing was written, the generations are as they were
    QString message;     // what failed, for the user (Chinese summary, detail on a line of its own)
    QStringList files;   // the files packed
};

// The "*.dba" files directly in the folder (plain files, no links), sorted.
QStringList backupFileNames(const QString& programFolder);

// ordk_5.de is deleted, ordk_4.de .. ordk_1.de move up one, ordk.de becomes ordk_1.de;
// missing files are passed over. false with *error when a file cannot be moved.
bool rotateBackups(const QString& targetFolder, QString* error);

// Backs up the program folder into archive (a file named ordk.de): a consistent copy of each
// database (SQLite's online backup, so writers of other connections never tear it), the other
// files copied, all packed at the fastest level in a scratch folder of the program folder, the
// new archive then brought beside ordk.de (copied when the archive's folder is on another
// disk). Only when that succeeded are the generations rotated and the new file put in place.
// When *cancel turns true the archiver is ended at once and nothing of the backup stays.
BackupResult backupProgramFolder(const QString& programFolder, const QString& archive,
                                 const std::atomic<bool>* cancel = nullptr);

} // namespace vt::transfer
