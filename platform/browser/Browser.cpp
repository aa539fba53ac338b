#include "platform/browser/Browser.h"
#include "platform/ui/Dialogs.h"
#include "platform/webengine/WebEngine.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLibrary>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QLoggingCategory>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

// Qt's hook (libQt6Gui) that sets the context shared by all others, as the application object does.
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace vt::browser {

namespace {

// The engine's own sandbox needs user namespaces; a kernel that turns them off for ordinary
// users leaves it unusable, and the engine then ends the process instead of starting.
bool namespaceSandboxUsable()
{
    auto number = [](const char* path, int fallback) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly))
            return fallback;
        bool ok = false;
        const int v = f.readAll().trimmed().toInt(&ok);
        return ok ? v : fallback;
    };
    return number("/proc/sys/kernel/unprivileged_userns_clone", 1) != 0 && number("/proc/sys/user/max_user_namespaces", 1) != 0;
}

QString helperProgram()
{
    const QString set = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!set.isEmpty())
        return set;
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
}

// The engine's own notes are no lines of the program: its start parameters, the pages' console
// lines and Chromium's log stay off the terminal, which keeps the program's own messages and
// errors (and any fatal error of the engine).
const char* const kEngineNotes[] = {
    "Release of profile requested but WebEnginePage still not deleted",
};
QtMessageHandler g_nextHandler = nullptr;

void programLinesOnly(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    for (const char* note : kEngineNotes)
        if (text.startsWith(QLatin1String(note)))
            return;
    if (g_nextHandler)
        g_nextHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

void quietEngine(QByteArray& flags)
{
    if (!flags.contains("--log-level"))
        flags = (flags.trimmed() + " --log-level=3").trimmed();
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs=false"));
    g_nextHandler = qInstallMessageHandler(programLinesOnly);
}

QString engineStartProblem()
{
    // The engine reads its switches once, when it starts.
    QByteArray quiet = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    quietEngine(quiet);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", quiet);
    if (geteuid() == 0 || !namespaceSandboxUsable()) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.split(' ').contains("--no-sandbox")) {
            flags = flags.trimmed().isEmpty() ? QByteArray("--no-sandbox") : flags.trimmed() + " --no-sandbox";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
    const QString helper = helperProgram();
    if (!QFileInfo(helper).isExecutable())
        return QStringLiteral("内置浏览器无法启动：找不到浏览器组件 %1。\n网页窗口暂不可用，其他功能不受影响。"
                              "请重新安装 Qt WebEngine（Debian 软件包 qt6-webengine-dev）后重新启动程序。")
            .arg(helper);
    return QString();
}

// The OpenGL context every other context of the program shares, through which the engine draws
// its pages. The application object makes one only when told before it exists, which costs every
// start a fifth of a second; so it is made here, before the engine loads and reads it.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* shared = new QOpenGLContext; // lives to the process's end, as the engine does
    shared->setFormat(QSurfaceFormat::defaultFormat());
    if (!shared->create()) {
        delete shared;
        return; // no OpenGL here: the engine draws its pages without it (platform/webengine)
    }
    qt_gl_set_global_share_context(shared);
}

#ifndef VT_WEBENGINE_MODULE
#define VT_WEBENGINE_MODULE ""
#endif

// Where the engine module may be: beside the program, else where the build put it.
QStringList enginePlaces()
{
    QStringList places{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libvt_webengine.so"))};
    const QString built = QString::fromUtf8(VT_WEBENGINE_MODULE);
    if (!built.isEmpty())
        places << built;
    return places;
}

bool engineTried = false;

// The engine module: the first of enginePlaces() found.
vt::webengine::Engine* loadEngine(QString* why)
{
    static vt::webengine::Engine* engine = nullptr;
    static QString problem;
    if (!engineTried) {
        engineTried = true;
        const QString name = QStringLiteral("libvt_webengine.so");
        const QStringList places = enginePlaces();
        shareOpenGLContexts();
        QString errors;
        // The first module found is the one: a refused module beside the program is not
        // passed over for another.
        for (const QString& path : places) {
            if (!QFileInfo::exists(path))
                continue;
            QLibrary module(path);
            using Version = int (*)();
            using Entry = vt::webengine::Engine* (*)();
            if (!module.load()) {
                errors += module.errorString() + u'\n';
                break;
            }
            // A module of another interface version is never called: its classes have another
            // layout, and the first call would end the program.
            const auto version = reinterpret_cast<Version>(module.resolve(VT_WEBENGINE_INTERFACE_ENTRY));
            const int reported = version ? version() : 0;
            if (reported != VT_WEBENGINE_INTERFACE) {
                errors += QStringLiteral("%1：接口版本 %2，本程序需要版本 %3").arg(path).arg(reported).arg(VT_WEBENGINE_INTERFACE)
                    + u'\n';
                break;
            }
            if (auto entry = reinterpret_cast<Entry>(module.resolve(VT_WEBENGINE_ENTRY)))
                engine = entry();
            else
                errors += module.errorString() + u'\n';
            break;
        }
        if (engine)
            engine->setSaveAsker([](const QString& suggested) {
                return vt::ui::getSaveFileName(nullptr, QStringLiteral("保存文件"), suggested, QString());
            });
        else
            problem = QStringLiteral("内置浏览器无法启动：浏览器模块 %1 无法载入。\n网页窗口暂不可用，其他功能不受影响。"
                                     "请重新安装本程序后重新启动。%2")
                          .arg(name, errors.isEmpty() ? QString() : QStringLiteral("\n\n详细信息：") + errors.trimmed());
    }
    if (why)
        *why = problem;
    return engine;
}

// A start under way: the callers waiting for it.
struct EngineStart {
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};
EngineStart* g_start = nullptr;

void finishStart()
{
    // The libraries are mapped now: loading the module only starts it; the profile starts the
    // engine's own threads, which the first view would otherwise do.
    profile();
    const auto waiting = std::move(g_start->waiting);
    delete g_start;
    g_start = nullptr;
    for (const auto& [context, ready] : waiting)
        if (context)
            ready();
}

// The second step: the module's libraries mapped on a worker (their loading runs none of the
// engine's own code that needs this thread), while this thread takes input.
void mapEngine()
{
    QString first;
    for (const QString& path : enginePlaces())
        if (QFileInfo::exists(path)) {
            first = path;
            break;
        }
    if (first.isEmpty() || engineTried) {
        finishStart();
        return;
    }
    QThread* mapper = QThread::create([first] { QLibrary(first).load(); });
    QObject::connect(mapper, &QThread::finished, qApp, [mapper] {
        mapper->deleteLater();
        finishStart();
    });
    mapper->start();
}

} // namespace

void startEngine(QObject* context, std::function<void()> ready)
{
    if (engineTried || !prepareEngine().isEmpty()) {
        ready();
        return;
    }
    if (g_start) {
        g_start->waiting.emplace_back(context, std::move(ready));
        return;
    }
    g_start = new EngineStart;
    g_start->waiting.emplace_back(context, std::move(ready));
    // The first step, in its own turn of the event loop so that the press that asked has returned
    // and the busy cursor shows: the shared context, which the engine reads as it loads.
    QTimer::singleShot(0, qApp, [] {
        shareOpenGLContexts();
        mapEngine();
    });
}

bool engineStarting()
{
    return g_start != nullptr;
}

bool engineStarted()
{
    return engineTried || !prepareEngine().isEmpty();
}

void prepareApplication()
{
    prepareEngine();
}

QString prepareEngine()
{
    static const QString problem = engineStartProblem();
    return problem;
}

QWebEngineProfile* profile()
{
    if (!prepareEngine().isEmpty())
        return nullptr;
    vt::webengine::Engine* engine = loadEngine(nullptr);
    return engine ? engine->profile() : nullptr;
}

BrowserView::BrowserView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString problem = prepareEngine();
    vt::webengine::Engine* engine = problem.isEmpty() ? loadEngine(&problem) : nullptr;
    if (!engine) {
        // The engine is never touched: it would end the process. The window says why it is empty.
        auto* why = new QLabel(problem, this);
        why->setWordWrap(true);
        why->setAlignment(Qt::AlignCenter);
        layout->addWidget(why);
        static bool told = false;
        if (!told) {
            told = true;
            vt::ui::showMessage(problem);
        }
        return;
    }
    vt::webengine::View::Hooks hooks;
    hooks.beforeNavigate = [this](const QUrl& target) { return !beforeNavigate || beforeNavigate(target); };
    hooks.newWindow = [this]() -> vt::webengine::View* {
        BrowserView* target = newWindow ? newWindow() : nullptr;
        return target && target->engine_ ? target->engine_.get() : engine_.get();
    };
    hooks.loadStarted = [this] {
        ++loadsStarted_;
        pageLeft();
        emit loadStarted();
    };
    hooks.loadFinished = [this](bool ok) { emit loadFinished(address(), ok); };
    hooks.loadFailed = [this](vt::webengine::LoadFailure kind, int code) {
        emit loadFailed(kind == vt::webengine::LoadFailure::Network);
        // A load cut short by the next navigation (ERR_ABORTED) is no failure of the page.
        const int aborted = -3;
        if (failurePage_.isEmpty() || code == aborted)
            return;
        // Shown once the failed load has ended, unless another load has started since. The
        // engine's own idea of the requested address is no guide: a load refused before it
        // committed may leave it empty.
        QMetaObject::invokeMethod(
            this,
            [this, started = loadsStarted_] {
                if (loadsStarted_ == started && engine_)
                    engine_->setHtml(failurePage_);
            },
            Qt::QueuedConnection);
    };
    hooks.rendererEnded = [](int code) {
        vt::ui::showMessage(QStringLiteral("内置浏览器的网页进程意外结束，网页无法显示。\n"
                                           "请关闭此窗口后重新打开；仍不能显示时请重新启动程序。\n\n详细信息：退出代码 %1")
                                .arg(code));
    };
    engine_.reset(engine->makeView(this, std::move(hooks)));
    layout->addWidget(engine_->widget());
}

BrowserView::~BrowserView() = default;

QWebEngineView* BrowserView::view() const { return engine_ ? engine_->engineView() : nullptr; }

void BrowserView::setFailurePage(const QString& html)
{
    if (!engine_)
        return;
    failurePage_ = html;
    engine_->setErrorPageEnabled(false);
}

void BrowserView::navigate(const QString& address)
{
    if (engine_)
        engine_->navigate(QUrl(address));
}

QString BrowserView::address() const
{
    return engine_ ? engine_->address() : QString();
}

void BrowserView::setContent(const QByteArray& data, const QString& mimeType, const QUrl& base)
{
    if (engine_)
        engine_->setContent(data, mimeType, base);
}

void BrowserView::back()
{
    if (engine_)
        engine_->back();
}

void BrowserView::forward()
{
    if (engine_)
        engine_->forward();
}

void BrowserView::allowUnknownSchemes()
{
    if (engine_)
        engine_->allowUnknownSchemes();
}

void BrowserView::runScript(const QString& code, bool isolated, std::function<void(const QVariant&)> done)
{
    if (engine_)
        engine_->runScript(code, isolated, std::move(done));
}

QString BrowserView::PageText(int timeoutMs, bool* answered)
{
    // The answer may come after the wait gave up: it then lands in the shared state only.
    struct State {
        QString html;
        bool done = false;
        QEventLoop* loop = nullptr;
    };
    if (answered)
        *answered = false;
    if (!engine_)
        return QString();
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    engine_->runScript(
        QStringLiteral("(function(){var d=document;var e=(d.compatMode||'').toLowerCase()==='css1compat'"
                       "?d.documentElement:d.body;return e?e.outerHTML:'';})()"),
        false,
        [state](const QVariant& v) {
            state->html = v.toString();
            state->done = true;
            if (state->loop)
                state->loop->quit();
        });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!state->done)
        loop.exec();
    state->loop = nullptr;
    if (answered)
        *answered = state->done;
    return state->done ? state->html : QString();
}

struct BrowserView::PendingRead {
    std::function<void(Read, const QString&)> done;
};

void BrowserView::readPage(int timeoutMs, std::function<void(Read, const QString&)> done)
{
    auto read = std::make_shared<PendingRead>();
    read->done = std::move(done);
    reads_.push_back(read);
    if (!engine_) {
        QTimer::singleShot(0, this, [this, read] { answerRead(read, Read::TimedOut, QString()); });
        return;
    }
    std::weak_ptr<PendingRead> weak = read;
    engine_->runScript(
        QStringLiteral("(function(){var d=document;var e=(d.compatMode||'').toLowerCase()==='css1compat'"
                       "?d.documentElement:d.body;return e?e.outerHTML:'';})()"),
        false,
        [self = QPointer<BrowserView>(this), weak](const QVariant& v) {
            // No value: the page went before the script ran; its leaving answers the read.
            if (!self || !v.isValid())
                return;
            if (auto r = weak.lock())
                self->answerRead(r, Read::Whole, v.toString());
        });
    QTimer::singleShot(timeoutMs, this, [this, weak] {
        if (auto r = weak.lock())
            answerRead(r, Read::TimedOut, QString());
    });
}

void BrowserView::answerRead(const std::shared_ptr<PendingRead>& read, Read how, const QString& text)
{
    const auto at = std::find(reads_.begin(), reads_.end(), read);
    if (at == reads_.end())
        return; // answered before
    reads_.erase(at);
    // Called last: the owner may close or end the view in it.
    const auto done = std::move(read->done);
    QPointer<BrowserView> self(this);
    if (done)
        done(how, text);
    if (self)
        emit readEnded();
}

void BrowserView::pageLeft()
{
    const auto pending = reads_;
    for (const auto& read : pending)
        answerRead(read, Read::Left, QString());
}

void BrowserView::stop()
{
    if (engine_)
        engine_->stop();
}

void BrowserView::endPage()
{
    if (!engine_)
        return;
    pageLeft();
    engine_->endPage();
}

namespace {
int reportedMajor = 0; // 0: the engine's own version
}

ReportedEngineVersion::ReportedEngineVersion(int major) : previous_(reportedMajor)
{
    reportedMajor = major;
}

ReportedEngineVersion::~ReportedEngineVersion()
{
    reportedMajor = previous_;
}

int engineMajorVersion()
{
    if (reportedMajor > 0)
        return reportedMajor;
    vt::webengine::Engine* engine = loadEngine(nullptr);
    return engine ? engine->chromiumVersion().section(QLatin1Char('.'), 0, 0).toInt() : 0;
}

bool isWebAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool openOutside(const QString& address)
{
    if (!isWebAddress(address))
        return false;
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

} // namespace vt::browser
