/*
 * Replaces files of the program folder with those of a scratch folder, in steps that can be
 * resumed after a crash. swapInFiles() records the plan in a journal, moves the current files
 * aside and renames the new ones in; finishRecordedSwap() completes an interrupted run. The caller
 * then keeps the result with dropReplaced() or undoes it with putBackReplaced(). The journal lies
 * in the folder of replaced files, so removing that folder also ends the recorded swap.
 */
#include "store/RestoreSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vt::store {

namespace {

struct Journal {
    QString state;      // "swap" while files move, "check" once all are in place
    QString scratch;    // the scratch folder's name inside the program folder
    QStringList files;  // in the order they move
    QStringList added;  // files that had no earlier version
};

QString replacedDir(const QString& programFolder)
{
    return programFolder + QString::fromLatin1(kReplacedFolder) + u'/';
}

QString journalPath(const QString& programFolder)
{
    return replacedDir(programFolder) + QStringLiteral("swap");
}

// A rename changes the folder, not the file, so the folder itself must be synced for it to survive
// a power loss. Failure is ignored.
void syncDir(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool renameFile(const QString& from, const QString& to)
{
    // The POSIX rename replaces an existing target in one step, where QFile::rename would refuse;
    // putBackReplaced() depends on this.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool writeJournal(const QString& programFolder, const Journal& j)
{
    // QSaveFile puts the new text in place at commit, so a crash leaves the old journal or the new
    // one, not half of one.
    QSaveFile f(journalPath(programFolder));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "state=" + j.state.toUtf8() + "\nscratch=" + j.scratch.toUtf8() + '\n';
    for (const QString& name : j.files)
        text += "file=" + name.toUtf8() + '\n';
    for (const QString& name : j.added)
        text += "added=" + name.toUtf8() + '\n';
    if (f.write(text) != text.size() || !f.commit())
        return false;
    syncDir(replacedDir(programFolder));
    return true;
}

bool readJournal(const QString& programFolder, Journal* j)
{
    QFile f(journalPath(programFolder));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Cut at the first "=", so a file name may itself contain one.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        // Names are plain file names of the program folder; anything else is not ours.
        const bool plain = !value.isEmpty() && !value.contains(u'/') && value != QLatin1String("..")
            && value != QLatin1String(".");
        if (key == QLatin1String("state"))
            j->state = value;
        else if (key == QLatin1String("scratch") && plain)
            j->scratch = value;
        else if (key == QLatin1String("file") && plain)
            j->files << value;
        else if (key == QLatin1String("added") && plain)
            j->added << value;
    }
    // A journal without a known state counts as none.
    return j->state == QLatin1String("swap") || j->state == QLatin1String("check");
}

// Moves each file not yet in place: the current one aside (unless it was already), then the new one in.
bool moveIn(const QString& programFolder, const Journal& j, QString* error)
{
    const QString kept = replacedDir(programFolder);
    const QString scratch = programFolder + j.scratch + u'/';
    for (const QString& name : j.files) {
        // A file still in scratch is one not yet moved in, which is what makes a repeated run
        // possible. After a crash between the two renames, the current file is missing and its
        // kept copy exists, so just the second rename runs. An existing kept copy is not
        // overwritten, as it is the earlier version that an undo needs.
        const QString incoming = scratch + name;
        if (!QFileInfo::exists(incoming))
            continue; // already moved
        const QString current = programFolder + name;
        if (QFileInfo::exists(current) && !QFileInfo::exists(kept + name) && !renameFile(current, kept + name)) {
            if (error)
                *error = QStringLiteral("文件%1无法移开！").arg(name);
            return false;
        }
        if (!renameFile(incoming, current)) {
            if (error)
                *error = QStringLiteral("文件%1无法恢复！").arg(name);
            return false;
        }
    }
    syncDir(programFolder);
    return true;
}

} // namespace

bool swapInFiles(const QString& programFolder, const QString& scratchDir, const QStringList& names, QString* error)
{
    const QString kept = replacedDir(programFolder);
    QDir(kept).removeRecursively(); // files kept from an earlier restore are superseded
    if (!QDir().mkpath(kept)) {
        *error = QStringLiteral("程序文件夹无法写入，数据未恢复！");
        return false;
    }
    Journal j;
    j.state = QStringLiteral("swap");
    j.scratch = QDir(programFolder).relativeFilePath(scratchDir);
    j.files = names;
    // Must be recorded before the moves: afterwards a new file looks the same as a replaced one.
    for (const QString& name : names)
        if (!QFileInfo::exists(programFolder + name))
            j.added << name;
    // The scratch folder must lie directly in the program folder, since readJournal() drops names
    // with a slash. The journal must be written before the first rename; as nothing has moved yet,
    // a failure can simply clear the folder.
    if (j.scratch.contains(u'/') || !writeJournal(programFolder, j)) {
        QDir(kept).removeRecursively();
        *error = QStringLiteral("程序文件夹无法写入，数据未恢复！");
        return false;
    }
    // On failure the journal stays in state "swap" with the kept files, so the swap can still be
    // finished or put back.
    if (!moveIn(programFolder, j, error))
        return false;
    j.state = QStringLiteral("check");
    // If this write fails, the state stays "swap"; a later finish finds nothing left in scratch
    // and moves nothing.
    writeJournal(programFolder, j);
    return true;
}

QStringList finishRecordedSwap(const QString& programFolder)
{
    Journal j;
    // An empty list means no swap is recorded. In state "check" the same files are returned on
    // each call until the journal is removed.
    if (!readJournal(programFolder, &j))
        return {};
    if (j.state == QLatin1String("swap")) {
        if (!moveIn(programFolder, j, nullptr))
            return j.files; // what moved is checked; the rest stays for the next start
        j.state = QStringLiteral("check");
        writeJournal(programFolder, j);
    }
    // With an empty name the path would be the program folder itself, and all of it would be
    // deleted.
    if (!j.scratch.isEmpty())
        QDir(programFolder + j.scratch).removeRecursively();
    return j.files;
}

void dropReplaced(const QString& programFolder)
{
    QDir(replacedDir(programFolder)).removeRecursively();
}

bool putBackReplaced(const QString& programFolder, QString* error)
{
    Journal j;
    readJournal(programFolder, &j);
    const QString kept = replacedDir(programFolder);
    for (const QString& name : QDir(kept).entryList(QDir::Files | QDir::Hidden)) {
        // The journal shares this folder and must stay until the undo is complete.
        if (name == QLatin1String("swap"))
            continue;
        // Overwrites the new file with the earlier one. After a failure the call can be repeated:
        // files already put back are no longer in the folder.
        if (!renameFile(kept + name, programFolder + name)) {
            *error = QStringLiteral("文件%1无法换回！").arg(name);
            return false;
        }
    }
    // These had no earlier version, so undoing the swap means deleting them. One that never
    // arrived is simply not there to remove.
    for (const QString& name : j.added)
        QFile::remove(programFolder + name);
    syncDir(programFolder);
    // Comes last, because it removes the journal that a repeated undo would need.
    QDir(kept).removeRecursively();
    return true;
}

QString pendingSwapScratch(const QString& programFolder)
{
    Journal j;
    // Answers just in state "swap", when the scratch folder may still hold files waiting to be
    // moved in and must be kept.
    if (!readJournal(programFolder, &j) || j.state != QLatin1String("swap") || j.scratch.isEmpty())
        return {};
    return programFolder + j.scratch;
}

} // namespace vt::store
