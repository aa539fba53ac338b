// The browser engine module: Qt WebEngine behind the program's own interface (WebEngine.h).
#include "platform/webengine/WebEngine.h"

#include <QDir>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace vt::webengine {
namespace {

class EngineView;

class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, EngineView* owner, QObject* parent)
        : QWebEnginePage(profile, parent), owner_(owner)
    {
    }
    // An ended page tells its owner nothing more; it goes at the next turn of the event loop.
    bool ended = false;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType) override;

private:
    EngineView* owner_;
};

class EngineView : public View {
public:
    EngineView(QWebEngineProfile* profile, QWidget* parent, Hooks hooks) : hooks_(std::move(hooks))
    {
        view_ = new QWebEngineView(parent);
        view_->setPage(makePage(profile));
    }
    ~EngineView() override
    {
        // The widget may already be gone with its parent.
        if (view_)
            delete view_.data();
    }

    QWidget* widget() override { return view_; }
    void navigate(const QUrl& address) override
    {
        if (view_)
            view_->setUrl(address);
    }
    void setContent(const QByteArray& data, const QString& mimeType, const QUrl& base) override
    {
        if (view_)
            view_->setContent(data, mimeType, base);
    }
    void setHtml(const QString& html) override
    {
        if (view_)
            view_->page()->setHtml(html);
    }
    QString address() const override { return view_ ? view_->page()->url().toString() : QString(); }
    void back() override
    {
        if (view_)
            view_->back();
    }
    void forward() override
    {
        if (view_)
            view_->forward();
    }
    void setErrorPageEnabled(bool enabled) override
    {
        errorPage_ = enabled;
        if (view_)
            view_->page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, enabled);
    }
    void allowUnknownSchemes() override
    {
        unknownSchemes_ = true;
        if (view_)
            view_->page()->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    }
    void stop() override
    {
        if (view_)
            view_->page()->triggerAction(QWebEnginePage::Stop);
    }
    void endPage() override
    {
        if (!view_)
            return;
        auto* old = static_cast<Page*>(view_->page());
        old->ended = true;
        view_->setPage(makePage(old->profile()));
        // Deleting the page ends its frames in the page process: a script looping there stops
        // with them. Later, not here: the owner may end it while the page reports an event.
        old->deleteLater();
    }
    void runScript(const QString& code, bool isolated, std::function<void(const QVariant&)> done) override
    {
        if (!view_)
            return;
        const quint32 world = isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
        if (done)
            view_->page()->runJavaScript(code, world, std::move(done));
        else
            view_->page()->runJavaScript(code, world);
    }
    QWebEngineView* engineView() override { return view_; }

    const Hooks& hooks() const { return hooks_; }
    QWebEnginePage* page() const { return view_ ? view_->page() : nullptr; }

private:
    // A page of this view with its hooks and the settings the owner chose.
    QWebEnginePage* makePage(QWebEngineProfile* profile)
    {
        auto* page = new Page(profile, this, view_);
        // The program's own pages in its folder (the cloud-print preview, help pages) show
        // pictures and pages that local services and the maker serve over http.
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, errorPage_);
        if (unknownSchemes_)
            page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this, page](bool ok) {
            if (!page->ended && hooks_.loadFinished)
                hooks_.loadFinished(ok);
        });
        QObject::connect(page, &QWebEnginePage::loadingChanged, page, [this, page](const QWebEngineLoadingInfo& info) {
            if (page->ended)
                return;
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                if (hooks_.loadStarted)
                    hooks_.loadStarted();
            } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && hooks_.loadFailed) {
                const auto domain = info.errorDomain();
                const bool network = domain == QWebEngineLoadingInfo::ConnectionErrorDomain
                    || domain == QWebEngineLoadingInfo::DnsErrorDomain;
                hooks_.loadFailed(network ? LoadFailure::Network : LoadFailure::Other, info.errorCode());
            }
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                         [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                             if (!page->ended && status != QWebEnginePage::NormalTerminationStatus && hooks_.rendererEnded)
                                 hooks_.rendererEnded(code);
                         });
        return page;
    }

    Hooks hooks_;
    QPointer<QWebEngineView> view_;
    bool errorPage_ = true;
    bool unknownSchemes_ = false;
};

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    if (ended)
        return false;
    if (!isMainFrame || !owner_->hooks().beforeNavigate)
        return true;
    return owner_->hooks().beforeNavigate(url);
}

QWebEnginePage* Page::createWindow(WebWindowType)
{
    if (ended)
        return nullptr;
    View* target = owner_->hooks().newWindow ? owner_->hooks().newWindow() : nullptr;
    auto* chosen = static_cast<EngineView*>(target);
    if (!chosen || !chosen->page())
        chosen = owner_;
    return chosen->page();
}

class WebEngine : public Engine {
public:
    View* makeView(QWidget* parent, View::Hooks hooks) override
    {
        return new EngineView(profile(), parent, std::move(hooks));
    }

    QWebEngineProfile* profile() override
    {
        if (profile_)
            return profile_;
        // Named profile: stored on disk, so logins on the grant pages survive the run.
        profile_ = new QWebEngineProfile(QStringLiteral("Vantrel"));
        // A page that answers with a file offers it: the user picks where it goes, or cancels.
        QObject::connect(profile_, &QWebEngineProfile::downloadRequested, profile_, [this](QWebEngineDownloadRequest* d) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            const QString suggested = QDir(folder).filePath(d->downloadFileName());
            const QString path = ask_ ? ask_(suggested) : QString();
            if (path.isEmpty()) {
                d->cancel();
                return;
            }
            const QFileInfo target(path);
            d->setDownloadDirectory(target.absolutePath());
            d->setDownloadFileName(target.fileName());
            d->accept();
        });
        return profile_;
    }

    void setSaveAsker(std::function<QString(const QString&)> ask) override { ask_ = std::move(ask); }

    QString chromiumVersion() const override { return QString::fromLatin1(qWebEngineChromiumVersion()); }

private:
    QWebEngineProfile* profile_ = nullptr;
    std::function<QString(const QString&)> ask_;
};

} // namespace
} // namespace vt::webengine

extern "C" int vt_webengine_interface()
{
    return VT_WEBENGINE_INTERFACE;
}

extern "C" vt::webengine::Engine* vt_webengine_engine()
{
    // Without OpenGL (some remote desktops give none) the views draw in software: through
    // OpenGL the window's first paint would end the program. The offscreen platform draws no
    // window and is left as it is.
    static const bool drawn = [] {
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        if ((!shared || !shared->isValid()) && QGuiApplication::platformName() != QLatin1String("offscreen"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    (void)drawn;
    // Lives to the process's end, as the engine does: the profile must outlast every page.
    static auto* engine = new vt::webengine::WebEngine;
    return engine;
}
