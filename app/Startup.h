#pragma once
#include <QString>
#include <QStringList>

namespace vt::db { class Connection; }

namespace vt::app {

// The process entry after the QApplication exists: single instance, splash, windows,
// message loop. Returns the process exit code. Nothing escapes it: an error of any kind is
// shown as the default error report (its text, or an empty report) and the result is 0.
int runCorvane(const QStringList& args);
// Marks this start as failed (a database the program needs is missing or damaged): runCorvane
// then returns 1.
void failStart();

// The message for a failed archive pass (printed orders copied into backup.dba): a short
// Chinese text naming what failed (the history's order table lacking columns of the working
// one, with the upgrade to run), the database's text as detail.
QString archiveFailureMessage(const QStringList& workingColumns, const QStringList& historyColumns,
                              const QString& databaseText);
// Same, reading the columns of shou on both connections.
QString archiveFailureMessage(vt::db::Connection& working, vt::db::Connection& history, const QString& databaseText);

// Start-up work on the files a restore, backup or extraction left: a recorded swap of restored
// files is completed; restored databases are opened and checked once, the files they replaced
// dropped when they are sound and offered back when they are not; scratch folders of killed
// runs are removed.
void settleLeftFiles(const QString& programFolder);

// Lets the splash turn (its timer, its painting) between steps of the start-up that together
// would hold the window's thread for long; the user's input waits. Nothing without the splash up.
void turnSplash();

// What the splash says while the start-up compaction of order.dba takes a while.
QString compactingText();
// How long the compaction runs before the splash says so.
inline constexpr int kCompactingNoteAfterMs = 700;

// Test seam: while one is alive, the start-up compaction waits before it touches order.dba
// until release() or the end of the hold. waiting() tells that it has come that far.
class CompactionHold {
public:
    CompactionHold();
    ~CompactionHold();
    CompactionHold(const CompactionHold&) = delete;
    CompactionHold& operator=(const CompactionHold&) = delete;
    bool waiting() const;
    void release();
};
// Where the compaction stops while a CompactionHold is alive; returns at once otherwise.
void passCompactionHold();

} // namespace vt::app
