#pragma once
// The embedded browser: one persistent profile for every browser window of the program, a view
// with before-navigate, load-finished and new-window hooks, the page's root HTML read in one
// step, and "open outside" in the desktop's default browser.
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QWebEngineProfile;
class QWebEngineView;

namespace vt::browser {

// Must run before the application object is made: the engine shares the GUI's OpenGL contexts.
void prepareApplication();

// The profile shared by all browser windows; cookies and storage persist between runs.
QWebEngineProfile* profile();

class BrowserView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    void navigate(const QString& address);
    QString address() const;

    // Asked before the main frame navigates anywhere (links, forms, redirects, scripts); false
    // cancels the navigation. Unset: everything is allowed.
    std::function<bool(const QUrl& target)> beforeNavigate;
    // A page asks for a new window: the view the new page goes to. Unset or null: this view.
    std::function<BrowserView*()> newWindow;

    // The root element's outer HTML (documentElement in standards mode, else body), read from
    // the loaded page as one step; empty when the page cannot be read within timeoutMs.
    QString rootHtml(int timeoutMs = 5000);

    QWebEngineView* view() const { return view_; }

signals:
    // A page finished loading (ok false for an error page); address is where it ended up.
    void loadFinished(const QString& address, bool ok);

private:
    class Page;
    QWebEngineView* view_ = nullptr;
};

// Major version of the browser engine (Chromium) the program runs its pages in.
int engineMajorVersion();

// True for an absolute http:// or https:// address with a host.
bool isWebAddress(const QString& text);
// Opens a web address in the desktop's default browser; anything else is refused (false).
bool openOutside(const QString& address);

} // namespace vt::browser
