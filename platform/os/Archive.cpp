/*
 * Runs an external archiver process to list, extract and create archives, and judges each run by
 * its exit code and output. Extraction lists the archive first, checks the selected members'
 * paths, links and sizes against the limits, unpacks into a scratch folder, checks what was really
 * written and then moves it into the target. Creation writes a partial file beside the final name
 * and renames it into place. All of these go through runArchiver, which ends the process on
 * timeout, on cancellation or when a watched folder grows too large. Callers pass the cancel flag
 * by pointer, so it has to outlive the call.
 */
#include "platform/os/Archive.h"
#include "platform/os/Scratch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::os {

namespace {

// Ten minutes, 600000 ms, counted from the moment the archiver has started.
constexpr int kArchiverTimeoutMs = 10 * 60 * 1000;

// Outcome of one run. out and err are filled when the process ended by itself; exitCode stays -1
// when it could not start, was killed here or crashed.
struct Run {
    int exitCode = -1;
    bool overrun = false;   // stopped because the watched folder grew past its limit
    bool cancelled = false; // stopped because the caller asked
    QString out;
    QString err;
};

struct RunOptions {
    QString workDir;
    qint64 fileLimit = 0;   // > 0: no file the archiver writes can grow past it (the kernel stops it)
    QString watchDir;       // set: stopped once the folder holds more than watchLimit bytes
    qint64 watchLimit = 0;
    bool ownerOnly = false; // the files it creates are the owner's alone from their first byte
    const std::atomic<bool>* cancel = nullptr; // stopped at once when it turns true
};

// Adds up file lengths, not disk blocks, so the sum can be compared with the sizes a listing
// gives. An empty folder gives 0.
qint64 treeSize(const QString& root)
{
    qint64 total = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Blocks the calling thread until the archiver ends or is killed. Arguments go to the process
// directly, without a shell.
Run runArchiver(const QStringList& args, const RunOptions& o = {})
{
    Run r;
    QProcess p;
    if (!o.workDir.isEmpty())
        p.setWorkingDirectory(o.workDir);
    p.setProgram(archiverProgram());
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice()); // never wait at a password prompt
    const qint64 fileLimit = o.fileLimit;
    const bool ownerOnly = o.ownerOnly;
    // Runs in the child between fork and exec, so the mask and the limit affect the archiver and
    // not this program. Keep it to plain system calls on values captured by copy: allocating or
    // locking here can hang the child.
    p.setChildProcessModifier([fileLimit, ownerOnly] {
        if (ownerOnly)
            ::umask(077);
        if (fileLimit > 0) {
            struct rlimit lim;
            // Setting the hard limit along with the soft one keeps an unprivileged archiver from
            // raising it again.
            lim.rlim_cur = lim.rlim_max = rlim_t(fileLimit);
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
    });
    p.start();
    if (!p.waitForStarted(30000))
        return r;
    QElapsedTimer clock;
    clock.start();
    // With a folder or a cancel flag to look at, the wait is cut into 100 ms slices; otherwise one
    // wait covers the whole time allowed.
    const bool polled = !o.watchDir.isEmpty() || o.cancel;
    bool finished = false;
    while (!finished && clock.elapsed() < kArchiverTimeoutMs) {
        finished = p.waitForFinished(polled ? 100 : kArchiverTimeoutMs);
        if (finished)
            break;
        if (o.cancel && o.cancel->load()) {
            r.cancelled = true;
            break;
        }
        if (!o.watchDir.isEmpty() && treeSize(o.watchDir) > o.watchLimit) {
            r.overrun = true;
            break;
        }
    }
    // Reached on timeout, cancellation or overrun. The output is dropped and exitCode stays -1, so
    // callers need the two flags to tell the last two cases from the first.
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // After a crash the exit code has no meaning, so -1 stands in for it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Prefers the error stream and falls back to the last three lines of standard output.
// archiveReason searches for the "详细信息：" written here, so the two texts must change together; the
// message for a negative exit code has no such mark and passes through archiveReason unchanged.
QString failure(const Run& r) {
    if (r.exitCode < 0)
        return QStringLiteral("压缩程序%1无法运行！").arg(archiverProgram());
    QString text = r.err.trimmed();
    if (text.isEmpty())
        text = r.out.trimmed().section('\n', -3);
    return QStringLiteral("压缩程序出错（代码%1）。\n详细信息：%2").arg(r.exitCode).arg(text);
}

// Switch and password form one argument, so spaces or quotes in the password need no escaping.
QStringList passwordArgs(const QString& password) {
    // -p with nothing after it would prompt; an empty password means none.
    return password.isEmpty() ? QStringList{QStringLiteral("-p-")} : QStringList{QStringLiteral("-p") + password};
}

QString refusedMember(const QString& path) {
    return QStringLiteral("压缩文件中的“%1”会写到解压文件夹之外（绝对路径、“..”或链接），已拒绝，未解压！").arg(path);
}

// Checks the unpacked tree itself, whatever the listing said. The trailing "/" on both sides makes
// the prefix test stop at a folder boundary: with root /t/x, /t/xy does not pass. On failure *bad
// gets the path relative to root, which must come without a trailing "/".
bool linkFree(const QString& root, QString* bad) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath() + '/';
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink() || !(fi.canonicalFilePath() + '/').startsWith(canonicalRoot)) {
            *bad = fi.filePath().mid(root.size() + 1);
            return false;
        }
    }
    return true;
}

// Merges one tree into another: existing folders are kept and files of the same name replaced. It
// stops at the first failure, and what was moved before that stays in the target. Run linkFree on
// the source first, because isDir() follows links.
bool moveTree(const QString& from, const QString& to, QString* error) {
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo& fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString dest = to + '/' + fi.fileName();
        if (fi.isDir()) {
            if (!moveTree(fi.filePath(), dest, error))
                return false;
            continue;
        }
        // QFile::rename refuses an existing destination, so the old file has to go first.
        if (QFileInfo::exists(dest) && !QFile::remove(dest)) {
            *error = QStringLiteral("文件%1无法替换！").arg(dest);
            return false;
        }
        // The copy is the fallback when renaming fails; it leaves the source file where it was.
        if (!QFile::rename(fi.filePath(), dest) && !QFile::copy(fi.filePath(), dest)) {
            *error = QStringLiteral("文件%1无法写入！").arg(dest);
            return false;
        }
    }
    return true;
}

} // namespace

// Reads the environment on each call, so a changed variable takes effect with the next run.
QString archiverProgram() {
    const QString env = qEnvironmentVariable("VANTREL_7ZZ");
    return env.isEmpty() ? QStringLiteral("7zz") : env;
}

// Judges the text alone, without touching the disk. Backslashes count as separators, so "..\x" is
// refused like "../x". "a/../b" is refused although it would end up inside, "a..b" passes, and an
// empty path or one with a drive such as "c:x" is refused.
bool safeMemberPath(const QString& path) {
    QString p = path;
    p.replace('\\', '/');
    if (p.isEmpty() || p.startsWith('/') || (p.size() > 1 && p[1] == ':'))
        return false;
    for (const QString& part : p.split('/', Qt::SkipEmptyParts))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// Parses the listing's "Key = value" lines, where each "Path = " line begins a new member. The
// output is cleared first and filled after a successful run, so it is empty when the archiver
// fails.
bool listArchive(const QString& archive, QVector<ArchiveMember>* members, QString* error,
                 const QString& password, const std::atomic<bool>* cancel) {
    members->clear();
    // -slt prints one property per line and -ba leaves out the headers, so the archive's own path
    // is not taken for a member. The UTF-8 switch matches the decoding in runArchiver.
    QStringList args{QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"),
                     QStringLiteral("-sccUTF-8")};
    // "--" ends the switches, so an archive name starting with "-" is still read as a name.
    args << passwordArgs(password) << QStringLiteral("--") << archive;
    RunOptions run;
    run.cancel = cancel;
    const Run r = runArchiver(args, run);
    if (r.exitCode != 0) {
        if (error)
            *error = r.cancelled ? QStringLiteral("已停止。") : failure(r);
        return false;
    }
    ArchiveMember cur;
    bool open = false;
    // Stores the member collected so far and resets cur, so that no link flag or size carries over
    // to the next one.
    const auto flush = [&] {
        if (open)
            members->push_back(cur);
        cur = ArchiveMember{};
        open = false;
    };
    for (const QString& raw : r.out.split('\n')) {
        // Trimming shortens an empty "Size = " to "Size =", which no branch matches, so the field
        // keeps its default.
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Path = "))) {
            flush();
            cur.path = line.mid(7);
            cur.path.replace('\\', '/');
            open = true;
        } else if (open && line.startsWith(QLatin1String("Folder = "))) {
            cur.folder = line.endsWith('+');
        } else if (open && line.startsWith(QLatin1String("Attributes = "))) {
            // Unix modes follow the Windows letters, e.g. "A_ -rw-r--r--" or " lrwxrwxrwx".
            const QString attrs = line.mid(13);
            // Keeps a folder mark already set by an earlier "Folder = +" line.
            cur.folder = cur.folder || attrs.startsWith('D');
            for (const QString& word : attrs.split(' ', Qt::SkipEmptyParts))
                if (word.size() == 10 && word[0] == 'l')
                    cur.link = true;
        } else if (open && line.startsWith(QLatin1String("Symbolic Link = ")) && line.size() > 16) {
            cur.link = true;
        } else if (open && line.startsWith(QLatin1String("Hard Link = ")) && line.size() > 12) {
            // A tar hard link names another file, which may lie anywhere.
            cur.link = true;
        } else if (open && line.startsWith(QLatin1String("Size = "))) {
            // No size (a folder) counts as 0: a member that then writes anything is stopped.
            bool ok = false;
            const QString text = line.mid(7).trimmed();
            const qint64 n = text.toLongLong(&ok);
            // An unreadable or negative size, such as "12x", becomes the largest qint64, so
            // extractArchive refuses the member under any smaller maxMember.
            cur.size = text.isEmpty() ? 0 : ok && n >= 0 ? n : std::numeric_limits<qint64>::max();
        }
    }
    // The last member has no "Path = " line after it to store it.
    flush();
    return true;
}

// Sorts the archiver's English words into a few reasons by searching for known phrases. The order
// of the tests matters, since one text can match several; with no match, the part before the mark
// is returned.
QString archiveReason(const ArchiveResult& result)
{
    const QString mark = QStringLiteral("详细信息：");
    const qsizetype at = result.message.indexOf(mark);
    if (at < 0)
        return result.message;
    const QString words = result.message.mid(at + mark.size());
    const auto says = [&words](const char* text) { return words.contains(QLatin1String(text), Qt::CaseInsensitive); };
    // Comes before the damage test because 7-Zip's "Data Error in encrypted file. Wrong password?"
    // matches both.
    if (says("Wrong password"))
        return QStringLiteral("密码错误，文件不是用本软件的密码加密的。");
    if (says("Unexpected end") || says("Data Error") || says("CRC Failed") || says("Headers Error")
        || says("There are some data after the end"))
        return QStringLiteral("压缩文件已损坏或不完整。");
    if (says("Is not archive") || says("Cannot open the file as") || says("Can not open the file as")
        || says("Can't open as archive"))
        return QStringLiteral("文件不是压缩文件或已损坏。");
    // Has to follow the test above: "Cannot open the file as archive" also contains "Cannot open".
    if (says("Can not open") || says("Cannot open") || says("Permission denied"))
        return QStringLiteral("压缩文件无法读取。");
    if (says("memory"))
        return QStringLiteral("内存不足。");
    if (says("disk") || says("space"))
        return QStringLiteral("磁盘空间不足或无法写入。");
    return result.message.left(at).trimmed();
}

// Units are powers of 1024. KB rounds up, so 1 byte reads 1KB and 1025 bytes read 2KB, while
// 1572864 bytes read 1.5MB.
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024LL * 1024 * 1024)
        return QStringLiteral("%1GB").arg(double(bytes) / (1024.0 * 1024 * 1024), 0, 'f', 1);
    if (bytes >= 1024LL * 1024)
        return QStringLiteral("%1MB").arg(double(bytes) / (1024.0 * 1024), 0, 'f', 1);
    return QStringLiteral("%1KB").arg((bytes + 1023) / 1024);
}

ArchiveResult extractArchive(const QString& archive, const QString& targetDir, const QStringList& only,
                             const QString& password, const ExtractLimits& limits,
                             const std::atomic<bool>* cancel, const QString& recordIn) {
    ArchiveResult res;
    if (!QFileInfo(archive).isFile()) {
        res.message = QStringLiteral("压缩文件%1不存在！").arg(archive);
        return res;
    }
    QVector<ArchiveMember> members;
    QString err;
    if (!listArchive(archive, &members, &err, password, cancel)) {
        // listArchive returns just a bool, so the flag is read again to tell a cancellation from a
        // failure.
        res.cancelled = cancel && cancel->load();
        res.message = err;
        return res;
    }
    qint64 total = 0, largest = 0;
    for (const ArchiveMember& m : members) {
        // Names are compared as whole stored paths; members left out neither count towards the
        // limits nor block the extraction.
        if (!only.isEmpty() && !only.contains(m.path))
            continue;
        // Tested before folders are skipped, so a folder with an unsafe path is refused too.
        if (!safeMemberPath(m.path) || m.link) {
            res.message = refusedMember(m.path);
            return res;
        }
        if (m.folder)
            continue;
        if (m.size > limits.maxMember) {
            res.message = QStringLiteral("压缩文件中的%1解压后有%2，超过了单个文件%3的上限，未解压！")
                              .arg(m.path, sizeText(m.size), sizeText(limits.maxMember));
            return res;
        }
        largest = std::max(largest, m.size);
        // With the default limits, three members of 200 MB give 200, 400 and then 600, which
        // passes 512 and is refused.
        total += m.size;
        if (total > limits.maxTotal) {
            res.message = QStringLiteral("压缩文件解压后超过%1的上限，未解压！").arg(sizeText(limits.maxTotal));
            return res;
        }
    }
    // QStorageInfo needs an existing path, so the folder is made before the disk is asked. It can
    // therefore remain, empty, after a refusal below.
    QDir().mkpath(targetDir);
    if (limits.keepFree >= 0) {
        const QStorageInfo disk(targetDir);
        // With 10 GB available, 2 GB to unpack and 9 GB to keep, 8 is less than 9 and the
        // extraction is refused. The check is skipped when the disk cannot be identified.
        if (disk.isValid() && disk.bytesAvailable() - total < limits.keepFree) {
            res.message = QStringLiteral("磁盘空间不足：解压需要%1，并需另留%2的空间，磁盘上只有%3可用，未解压！")
                              .arg(sizeText(total), sizeText(limits.keepFree), sizeText(disk.bytesAvailable()));
            return res;
        }
    }
    // The scratch folder sits beside the target so the final moves are renames on one disk.
    ScratchDir scratch(recordIn, QDir(targetDir).absoluteFilePath(QStringLiteral("../") + QString::fromLatin1(kExtractScratchPrefix)));
    if (!scratch.isValid()) {
        res.message = QStringLiteral("无法在%1旁建立临时文件夹，未解压！").arg(QDir::cleanPath(targetDir));
        return res;
    }
    QStringList args{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                     QStringLiteral("-o") + scratch.path()};
    args << passwordArgs(password) << QStringLiteral("--") << archive;
    for (const QString& m : only)
        args << m;
    // A member that expands past its listed size meets the file limit; many that do, the watch.
    RunOptions run;
    // The extra byte keeps the limit above 0 when all listed sizes are 0, since RunOptions takes 0
    // as no limit.
    run.fileLimit = largest + 1;
    run.watchDir = scratch.path();
    run.watchLimit = total;
    run.cancel = cancel;
    const Run r = runArchiver(args, run);
    res.exitCode = r.exitCode;
    // Cancellation and overrun are handled before the exit code: both leave it at -1, which
    // failure() would report as an archiver that could not run.
    if (r.cancelled) {
        res.cancelled = true;
        res.message = QStringLiteral("已停止，未解压。");
        return res;
    }
    // Measured again because the process may have written more between the last poll and its end.
    if (r.overrun || treeSize(scratch.path()) > total) {
        res.message = QStringLiteral("压缩文件解压时写出的数据超过了文件中列出的大小（%1），已停止，未解压！").arg(sizeText(total));
        return res;
    }
    if (r.exitCode != 0) {
        res.message = failure(r);
        return res;
    }
    QString bad;
    // Last check before anything is moved into the target, made on the files themselves because
    // the listing may not have marked a link.
    if (!linkFree(scratch.path(), &bad)) {
        res.message = refusedMember(bad);
        return res;
    }
    if (!moveTree(scratch.path(), targetDir, &err)) {
        res.message = err;
        return res;
    }
    res.ok = true;
    return res;
}

ArchiveResult createArchive(const QString& archive, const QStringList& paths, const QString& workDir,
                            const QString& password, int level, const std::atomic<bool>* cancel,
                            const QString& recordIn) {
    ArchiveResult res;
    const QFileInfo target(archive);
    QDir().mkpath(target.absolutePath());
    // The archiver picks the type from the name, so the partial file keeps the suffix. Its name is
    // new: no file of the folder is written over or removed but the one made here.
    QString partial;
    // Gives names like ".partial-004217-backup.7z". A dangling link does not count as existing,
    // hence the separate link test.
    do {
        partial = target.absolutePath() + QStringLiteral("/.partial-%1-").arg(QRandomGenerator::global()->generate() % 1000000, 6, 10, QLatin1Char('0'))
            + target.fileName();
    } while (QFileInfo::exists(partial) || QFileInfo(partial).isSymLink());
    // Recorded before the file is created, so a program killed during the run leaves a record of
    // what to clear away.
    if (!recordIn.isEmpty() && !recordScratch(recordIn, partial)) {
        res.message = QStringLiteral("程序文件夹无法写入，压缩文件未写入！");
        return res;
    }
    // Drops the record on each return below, provided the partial file is gone; if it is still
    // there, the record stays. It holds references, so both strings must outlive it.
    struct Forget {
        const QString& folder;
        const QString& path;
        ~Forget()
        {
            if (!folder.isEmpty() && !QFileInfo::exists(path))
                forgetScratch(folder, path);
        }
    } forget{recordIn, partial};
    QStringList args{QStringLiteral("a"), QStringLiteral("-y"), QStringLiteral("-bd")};
    if (!password.isEmpty()) {
        args << QStringLiteral("-p") + password;
        // Encrypts the member names as well. The switch belongs to the 7z format and does not
        // apply to zip.
        if (target.suffix().compare(QLatin1String("7z"), Qt::CaseInsensitive) == 0)
            args << QStringLiteral("-mhe=on");
    }
    if (level >= 0 && level <= 9)
        args << QStringLiteral("-mx%1").arg(level);
    // The paths are resolved against workDir, while partial is absolute and not affected by it.
    args << QStringLiteral("--") << partial << paths;
    RunOptions run;
    run.workDir = workDir;
    run.ownerOnly = true;
    run.cancel = cancel;
    const Run r = runArchiver(args, run);
    res.exitCode = r.exitCode;
    if (r.exitCode != 0) {
        QFile::remove(partial);
        res.cancelled = r.cancelled;
        res.message = r.cancelled ? QStringLiteral("已停止，压缩文件未写入。") : failure(r);
        return res;
    }
    {
        // The data goes to disk before the rename; otherwise a power loss could leave the final
        // name on an incomplete archive. The block closes the file before it is renamed.
        QFile f(partial);
        if (f.open(QIODevice::ReadWrite))
            f.flush(), ::fsync(f.handle());
    }
    QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // rename(2) replaces an existing archive in one step, which QFile::rename would refuse to do.
    // Both names lie in the same folder, so no copy between disks is needed.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(partial);
        res.message = QStringLiteral("文件%1无法写入！").arg(archive);
        return res;
    }
    res.ok = true;
    return res;
}

} // namespace vt::os
