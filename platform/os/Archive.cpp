#include "platform/os/Archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace vt::os {

namespace {

constexpr int kArchiverTimeoutMs = 10 * 60 * 1000;

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runArchiver(const QStringList& args, const QString& workDir = {}) {
    Run r;
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.setProgram(archiverProgram());
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice()); // never wait at a password prompt
    p.start();
    if (!p.waitForStarted(30000))
        return r;
    if (!p.waitForFinished(kArchiverTimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString failure(const Run& r) {
    if (r.exitCode < 0)
        return QStringLiteral("archiver %1 could not run").arg(archiverProgram());
    QString text = r.err.trimmed();
    if (text.isEmpty())
        text = r.out.trimmed().section('\n', -3);
    return QStringLiteral("archiver exit code %1: %2").arg(r.exitCode).arg(text);
}

QStringList passwordArgs(const QString& password) {
    // -p with nothing after it would prompt; an empty password means none.
    return password.isEmpty() ? QStringList{QStringLiteral("-p-")} : QStringList{QStringLiteral("-p") + password};
}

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
        if (QFileInfo::exists(dest) && !QFile::remove(dest)) {
            *error = QStringLiteral("cannot replace %1").arg(dest);
            return false;
        }
        if (!QFile::rename(fi.filePath(), dest) && !QFile::copy(fi.filePath(), dest)) {
            *error = QStringLiteral("cannot write %1").arg(dest);
            return false;
        }
    }
    return true;
}

} // namespace

QString archiverProgram() {
    const QString env = qEnvironmentVariable("VANTREL_7ZZ");
    return env.isEmpty() ? QStringLiteral("7zz") : env;
}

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

bool listArchive(const QString& archive, QVector<ArchiveMember>* members, QString* error,
                 const QString& password) {
    members->clear();
    QStringList args{QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"),
                     QStringLiteral("-sccUTF-8")};
    args << passwordArgs(password) << QStringLiteral("--") << archive;
    const Run r = runArchiver(args);
    if (r.exitCode != 0) {
        if (error)
            *error = failure(r);
        return false;
    }
    ArchiveMember cur;
    bool open = false;
    const auto flush = [&] {
        if (open)
            members->push_back(cur);
        cur = ArchiveMember{};
        open = false;
    };
    for (const QString& raw : r.out.split('\n')) {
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
            cur.folder = cur.folder || attrs.startsWith('D');
            for (const QString& word : attrs.split(' ', Qt::SkipEmptyParts))
                if (word.size() == 10 && word[0] == 'l')
                    cur.link = true;
        } else if (open && line.startsWith(QLatin1String("Symbolic Link = ")) && line.size() > 16) {
            cur.link = true;
        }
    }
    flush();
    return true;
}

ArchiveResult extractArchive(const QString& archive, const QString& targetDir, const QStringList& only,
                             const QString& password) {
    ArchiveResult res;
    if (!QFileInfo(archive).isFile()) {
        res.message = QStringLiteral("archive %1 not found").arg(archive);
        return res;
    }
    QVector<ArchiveMember> members;
    QString err;
    if (!listArchive(archive, &members, &err, password)) {
        res.message = err;
        return res;
    }
    for (const ArchiveMember& m : members) {
        if (!only.isEmpty() && !only.contains(m.path))
            continue;
        if (!safeMemberPath(m.path) || m.link) {
            res.message = QStringLiteral("archive member %1 refused").arg(m.path);
            return res;
        }
    }
    QDir().mkpath(targetDir);
    // The scratch folder sits beside the target so the final moves are renames on one disk.
    QTemporaryDir scratch(QDir(targetDir).absoluteFilePath(QStringLiteral("../.extract-XXXXXX")));
    if (!scratch.isValid()) {
        res.message = QStringLiteral("cannot make a folder beside %1").arg(targetDir);
        return res;
    }
    QStringList args{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                     QStringLiteral("-o") + scratch.path()};
    args << passwordArgs(password) << QStringLiteral("--") << archive;
    for (const QString& m : only)
        args << m;
    const Run r = runArchiver(args);
    res.exitCode = r.exitCode;
    if (r.exitCode != 0) {
        res.message = failure(r);
        return res;
    }
    QString bad;
    if (!linkFree(scratch.path(), &bad)) {
        res.message = QStringLiteral("archive member %1 refused").arg(bad);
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
                            const QString& password, int level) {
    ArchiveResult res;
    const QFileInfo target(archive);
    QDir().mkpath(target.absolutePath());
    // The archiver picks the type from the name, so the partial file keeps the suffix.
    const QString partial = target.absolutePath() + QStringLiteral("/.partial-") + target.fileName();
    QFile::remove(partial);
    QStringList args{QStringLiteral("a"), QStringLiteral("-y"), QStringLiteral("-bd")};
    if (!password.isEmpty()) {
        args << QStringLiteral("-p") + password;
        if (target.suffix().compare(QLatin1String("7z"), Qt::CaseInsensitive) == 0)
            args << QStringLiteral("-mhe=on");
    }
    if (level >= 0 && level <= 9)
        args << QStringLiteral("-mx%1").arg(level);
    args << QStringLiteral("--") << partial << paths;
    const Run r = runArchiver(args, workDir);
    res.exitCode = r.exitCode;
    if (r.exitCode != 0) {
        QFile::remove(partial);
        res.message = failure(r);
        return res;
    }
    {
        QFile f(partial);
        if (f.open(QIODevice::ReadWrite))
            f.flush(), ::fsync(f.handle());
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(partial);
        res.message = QStringLiteral("cannot write %1").arg(archive);
        return res;
    }
    res.ok = true;
    return res;
}

} // namespace vt::os
