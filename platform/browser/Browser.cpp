#include "platform/browser/Browser.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>

namespace vt::browser {

void prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
        return (target ? target : owner_)->view_->page();
    }

private:
    BrowserView* owner_;
};

BrowserView::BrowserView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    view_->setPage(new Page(this));
    // The program's own pages in its folder (the cloud-print preview, help pages) show pictures
    // and pages that local services and the maker serve over http.
    view_->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    layout->addWidget(view_);
    connect(view_->page(), &QWebEnginePage::loadFinished, this,
            [this](bool ok) { emit loadFinished(address(), ok); });
}

BrowserView::~BrowserView() = default;

void BrowserView::navigate(const QString& address)
{
    view_->setUrl(QUrl(address));
}

QString BrowserView::address() const
{
    return view_->page()->url().toString();
}

QString BrowserView::rootHtml(int timeoutMs)
{
    // The answer may come after the wait gave up: it then lands in the shared state only.
    struct State {
        QString html;
        bool done = false;
        QEventLoop* loop = nullptr;
    };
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
    return state->done ? state->html : QString();
}

int engineMajorVersion()
{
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
