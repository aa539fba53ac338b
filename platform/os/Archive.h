#pragma once
// The archiver: 7-Zip's command-line program (`7zz`), run with an argument list and its exit
// code checked. Extraction goes through a fresh folder and refuses members that would land
// outside the target (absolute paths, "..", links) before anything reaches the target.
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

namespace vt::os {

struct ArchiveResult {
    bool ok = false;
    int exitCode = -1;   // the archiver's exit code; -1 when it could not run
    QString message;     // what went wrong, Chinese first (never holds the password)
    bool cancelled = false; // stopped because the caller asked
};

struct ArchiveMember {
    QString path;        // as stored, with "/" separators
    bool folder = false;
    bool link = false;
    qint64 size = 0;     // the size the listing gives for the member once extracted
};

// How much an extraction may write. The listed sizes are checked before anything is written;
// the archiver cannot write a file past the largest listed size, and an extraction that writes
// more than the listed total is stopped and nothing of it is kept.
struct ExtractLimits {
    qint64 maxMember = 256LL * 1024 * 1024;
    qint64 maxTotal = 512LL * 1024 * 1024;
    // When 0 or more: the target's disk must keep this much free after the listed total.
    qint64 keepFree = -1;
};

// The archiver program: VANTREL_7ZZ when set (tests), else "7zz" from PATH.
QString archiverProgram();

// true when a member path stays inside the folder it is extracted to.
bool safeMemberPath(const QString& path);

// The archive's members; false with *error set when the archiver fails or the listing is
// unreadable. When *cancel turns true the archiver is ended at once and false is returned.
bool listArchive(const QString& archive, QVector<ArchiveMember>* members, QString* error,
                 const QString& password = {}, const std::atomic<bool>* cancel = nullptr);

// Extracts the archive (or only the named members) into targetDir, creating it. Nothing is
// written to targetDir unless every member is safe and the archiver succeeded; existing files
// of the same name are replaced. When *cancel turns true the archiver is ended at once, its
// scratch folder removed and nothing written to targetDir (cancelled is set). The scratch folder
// (beside targetDir) is recorded in the scratch list of the program folder recordIn when given.
ArchiveResult extractArchive(const QString& archive, const QString& targetDir,
                             const QStringList& only = {}, const QString& password = {},
                             const ExtractLimits& limits = {}, const std::atomic<bool>* cancel = nullptr,
                             const QString& recordIn = {});

// A result's message in Chinese alone: where it quotes the archiver's own words, the reason
// they give in place of them (密码错误, not an archive, damaged), or that the archiver failed.
QString archiveReason(const ArchiveResult& result);

// The size in the units a user reads (KB, MB, GB).
QString sizeText(qint64 bytes);

// Folders a killed extraction leaves beside its target (".extract-…").
inline constexpr const char* kExtractScratchPrefix = ".extract-";

// Creates (or replaces) archive from files and folders given relative to workDir. The archive
// is written beside its final name and renamed over it only after the archiver succeeded.
// The type follows the archive's suffix (.7z, .zip; 7z for others). level 0..9 sets the
// compression level (-mx), -1 leaves the archiver's default. The archive is readable and
// writable by its owner only. When *cancel turns true the archiver is ended at once and
// nothing of the new archive stays (cancelled is set). The file written beside the archive is
// recorded in the scratch list of the program folder recordIn when given.
ArchiveResult createArchive(const QString& archive, const QStringList& paths, const QString& workDir,
                            const QString& password = {}, int level = -1,
                            const std::atomic<bool>* cancel = nullptr, const QString& recordIn = {});

} // namespace vt::os
