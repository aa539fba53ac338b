#include "platform/browser/Browser.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>
#include <memory>
#include <unistd.h>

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

} // namespace

void prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    prepareEngine();
}

QString prepareEngine()
{
    static const QString problem = engineStartProblem();
    return problem;
}

QWebEngineProfile* profile()
{
    // Named profile: stored on disk, so logins on the grant pages survive the run.
    static QWebEngineProfile* p = [] {
        auto* made = new QWebEngineProfile(QStringLiteral("Vantrel"));
        // A page that answers with a file offers it: the user picks where it goes, or cancels.
        QObject::connect(made, &QWebEngineProfile::downloadRequested, made, [](QWebEngineDownloadRequest* d) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            const QString path = vt::ui::getSaveFileName(nullptr, QStringLiteral("保存文件"),
                                                         QDir(folder).filePath(d->downloadFileName()), QString());
            if (path.isEmpty()) {
                d->cancel();
                return;
            }
            const QFileInfo target(path);
            d->setDownloadDirectory(target.absolutePath());
            d->setDownloadFileName(target.fileName());
            d->accept();
        });
        return made;
    }();
    return p;
}

class BrowserView::Page : public QWebEnginePage {
public:
    Page(BrowserView* owner) : QWebEnginePage(vt::browser::profile(), owner), owner_(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || !owner_->beforeNavigate)
            return true;
        return owner_->beforeNavigate(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override
    {
        BrowserView* target = owner_->newWindow ? owner_->newWindow() : nullptr;
        if (!target || !target->view_)
            target = owner_;
        return target->view_->page();
    }

private:
    BrowserView* owner_;
};

BrowserView::BrowserView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString problem = prepareEngine();
    if (!problem.isEmpty()) {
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
    view_ = new QWebEngineView(this);
    view_->setPage(new Page(this));
    // The program's own pages in its folder (the cloud-print preview, help pages) show pictures
    // and pages that local services and the maker serve over http.
    view_->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    layout->addWidget(view_);
    connect(view_->page(), &QWebEnginePage::loadFinished, this,
            [this](bool ok) { emit loadFinished(address(), ok); });
    connect(view_->page(), &QWebEnginePage::renderProcessTerminated, this,
            [](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                vt::ui::showMessage(QStringLiteral("内置浏览器的网页进程意外结束，网页无法显示。\n"
                                                   "请关闭此窗口后重新打开；仍不能显示时请重新启动程序。\n\n详细信息：退出代码 %1")
                                        .arg(code));
            });
}

BrowserView::~BrowserView() = default;

void BrowserView::setFailurePage(const QString& html)
{
    if (!view_)
        return;
    const bool first = failurePage_.isEmpty();
    failurePage_ = html;
    view_->page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    if (!first)
        return;
    connect(view_->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            ++loadsStarted_;
            return;
        }
        // A load cut short by the next navigation (ERR_ABORTED) is no failure of the page.
        const int aborted = -3;
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == aborted)
            return;
        // Shown once the failed load has ended, unless another load has started since. The
        // engine's own idea of the requested address is no guide: a load refused before it
        // committed may leave it empty.
        QMetaObject::invokeMethod(
            this,
            [this, started = loadsStarted_] {
                if (loadsStarted_ == started)
                    view_->page()->setHtml(failurePage_);
            },
            Qt::QueuedConnection);
    });
}

void BrowserView::navigate(const QString& address)
{
    if (view_)
        view_->setUrl(QUrl(address));
}

QString BrowserView::address() const
{
    return view_ ? view_->page()->url().toString() : QString();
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
    if (!view_)
        return QString();
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    view_->page()->runJavaScript(
        QStringLiteral("(function(){var d=document;var e=(d.compatMode||'').toLowerCase()==='css1compat'"
                       "?d.documentElement:d.body;return e?e.outerHTML:'';})()"),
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
    return QString::fromLatin1(qWebEngineChromiumVersion()).section(QLatin1Char('.'), 0, 0).toInt();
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
