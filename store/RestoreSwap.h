#pragma once
// The swap of restored files into the program folder as one recorded step. A journal in the
// folder of the replaced files (".replaced/") names the scratch folder and the files before the
// first rename; a start that finds the journal half-done completes the swap, so a crash between
// two renames never leaves files of different dates. The replaced files stay in ".replaced/"
// until a start has opened the restored ones cleanly, and can be put back until then.
#include <QString>
#include <QStringList>

namespace vt::store {

inline constexpr const char* kReplacedFolder = ".replaced";

// Moves `names` (in that order) from scratchDir, a folder inside programFolder, into
// programFolder; each file they replace goes to ".replaced/". The journal is written first and
// marked done last. false with *error when a rename fails midway: the journal then stays, and
// the next start completes the swap.
bool swapInFiles(const QString& programFolder, const QString& scratchDir, const QStringList& names, QString* error);

// Start-up: completes a swap that a crash interrupted. Returns the restored files that await
// their first clean opening (empty when no restore is pending).
QStringList finishRecordedSwap(const QString& programFolder);

// The restored files opened cleanly: the replaced ones and the journal are removed.
void dropReplaced(const QString& programFolder);

// The restored files could not be used: the replaced files go back in their place, files the
// restore added are removed, and the journal with them. false with *error when a file cannot move.
bool putBackReplaced(const QString& programFolder, QString* error);

// The scratch folder a swap that could not be completed still needs (empty when none).
QString pendingSwapScratch(const QString& programFolder);

} // namespace vt::store
