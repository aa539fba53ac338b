#pragma once
// Where the two databases live, and the file-level work done on them at start-up.
#include <QString>

namespace vt::store {

// Support number shown at the end of the damaged-file message.
extern const char* const kSupportNumber;

// "<folder>order.dba" on a single machine, the share's file in network mode.
QString workingDatabasePath(const QString& programFolder, const QString& serverName);
QString historyDatabasePath(const QString& programFolder, const QString& serverName);
// Where the servers' shares are mounted (vsxut.dba [rname] root, default "/mnt/"), ending with "/".
QString shareRoot(const QString& programFolder);
// The folder of the shared databases on a server: share root + server + "/Vantrel/".
QString serverFolder(const QString& programFolder, const QString& serverName);

// Result of the start-up compaction.
enum class CompactResult { Compacted, Skipped, Failed, Missing };

// Compacts folder/order.dba into folder/item.de and puts the copy in its place.
// Never deletes item.de while order.dba is missing (it becomes order.dba again), and never
// swaps the file while another process has it open. Returns Missing when order.dba does not
// exist afterwards.
CompactResult compactWorkingDatabase(const QString& programFolder);

} // namespace vt::store
