/*
 * Wraps process-level system services: finding the program folder, holding a lock as a
 * single-instance marker, starting other programs, opening documents, loading shared libraries and
 * syncing paths to disk. The functions work independently, though programFolder may rewrite an
 * environment variable that started programs inherit. SingleInstance and Library each own one
 * system handle and release it in their destructors.
 */
#include "platform/os/Os.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QtGui/QDesktopServices>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vt::os {

QString programFolder()
{
    QString home = qEnvironmentVariable("VANTREL_HOME");
    if (!home.isEmpty()) {
        if (QDir::isRelativePath(home)) {
            // Made absolute once, against the folder the program started in, and kept so in the
            // environment: the library and the programs we start see the same folder.
            home = QDir::cleanPath(QDir::current().absoluteFilePath(home));
            qputenv("VANTREL_HOME", QFile::encodeName(home));
        }
        if (!home.endsWith(QLatin1Char('/')))
            home += QLatin1Char('/');
        return home;
    }
    // applicationDirPath needs an application object; before there is one, the /proc link gives
    // the executable's path.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QLatin1Char('/');
}

namespace {

// The user id keeps the markers of different users apart in a shared folder. Returns -1 when the
// file cannot be opened, so the caller can try another folder.
int lockIn(const QString& dir, const QString& name)
{
    const QString path = dir + QStringLiteral("/vantrel-%1-%2.lock").arg(::getuid()).arg(name);
    // Close-on-exec: a started program must not keep the marker alive after we end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd;
}

} // namespace

SingleInstance::SingleInstance(const QString& name)
{
    QString safe = name;
    // Keeps the name a single file name: "a/b" becomes "a_b".
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    int fd = -1;
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        fd = lockIn(runtime, safe);
    if (fd < 0)
        fd = lockIn(QStringLiteral("/tmp"), safe);
    if (fd < 0)
        return;
    // The lock belongs to this open file description; the kernel drops it when the process ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstance::~SingleInstance()
{
    // Closing releases the lock. The file stays, since deleting it could let two processes lock
    // different files under one name.
    if (fd_ >= 0)
        ::close(fd_);
}

bool startProgram(const QString& program, const QStringList& args, const QString& workDir, bool hidden)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    if (hidden) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
    }
    // True means the program was started; how it ends is not reported.
    return p.startDetached();
}

int runProgram(const QString& program, const QStringList& args, const QString& workDir, int timeoutMs)
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted())
        return -1;
    // A negative timeout waits without limit. After a kill, the second wait collects the ended
    // process.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

bool openDocument(const QString& pathOrUrl)
{
    if (vt::ui::Script* s = vt::ui::Script::current()) {
        s->recordOpened(pathOrUrl);
        return s->hasFileViewer();
    }
    const QUrl url(pathOrUrl);
    // "https" counts as a scheme; "/a/b.pdf" has none and is opened as a local file.
    const bool hasScheme = url.isValid() && url.scheme().size() > 1; // "c:" is no scheme
    return QDesktopServices::openUrl(hasScheme ? url : QUrl::fromLocalFile(pathOrUrl));
}

Library::~Library()
{
    unload();
}

bool Library::load(const QString& path, QString* error)
{
    // The previous library is dropped even if the new one then fails to load, and pointers
    // resolved from it must no longer be used.
    unload();
    // Clears an older error, so the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes a missing symbol fail here instead of at a later call.
    handle_ = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        if (error) {
            const char* e = dlerror();
            *error = e ? QString::fromLocal8Bit(e) : QStringLiteral("cannot load %1").arg(path);
        }
        return false;
    }
    return true;
}

void* Library::resolve(const char* symbol) const
{
    if (!handle_ || !symbol)
        return nullptr;
    return ::dlsym(handle_, symbol);
}

void Library::unload()
{
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

// Opens without a mode argument, so openFlags must not include O_CREAT.
bool syncPath(const QString& path, int openFlags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), openFlags);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace vt::os
