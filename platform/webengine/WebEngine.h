#pragma once
// The browser engine as the program sees it. The engine itself (Qt WebEngine, a Chromium) lives in
// a module of its own that the program loads when a browser window is first made: linked into the
// program, its loading alone would take most of the start-up. This header is all the two share:
// plain Qt types and callbacks, no symbol of either side.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;
class QWebEngineProfile;
class QWebEngineView;

namespace vt::webengine {

// Where a failed load failed: the network (no connection, no such host) or anything else.
enum class LoadFailure { Network, Other };

class View {
public:
    // What the view tells its owner; each is called on the window's thread and may be unset.
    struct Hooks {
        std::function<bool(const QUrl& target)> beforeNavigate; // false cancels (main frame only)
        std::function<View*()> newWindow;                        // the view a new page goes to
        std::function<void()> loadStarted;
        std::function<void(bool ok)> loadFinished;
        std::function<void(LoadFailure kind, int code)> loadFailed;
        std::function<void(int exitCode)> rendererEnded;         // the page's process ended abnormally
    };

    virtual ~View() = default;
    // The widget that shows the page; its parent is the owner's widget.
    virtual QWidget* widget() = 0;
    virtual void navigate(const QUrl& address) = 0;
    virtual void setContent(const QByteArray& data, const QString& mimeType, const QUrl& base) = 0;
    virtual void setHtml(const QString& html) = 0;
    virtual QString address() const = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    // The engine's own error page shows (true) or not (false, the owner shows a page of its own).
    virtual void setErrorPageEnabled(bool enabled) = 0;
    // Addresses of schemes the engine does not know are handed to beforeNavigate, not refused.
    virtual void allowUnknownSchemes() = 0;
    // Runs a script in the page (in a world of its own when `isolated`); `done` gets its value.
    virtual void runScript(const QString& code, bool isolated, std::function<void(const QVariant&)> done) = 0;
    // The engine's view, for tests that watch the page itself.
    virtual QWebEngineView* engineView() = 0;
    // Stops the page's load.
    virtual void stop() = 0;
    // Ends the page: a fresh, empty page takes its place in the view, with the same hooks and
    // settings. The old page's scripts stop, and its page process ends unless another page uses it.
    virtual void endPage() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // A view inside `parent`; the owner deletes it (or its widget's parent does).
    virtual View* makeView(QWidget* parent, View::Hooks hooks) = 0;
    // The profile shared by all views; cookies and storage persist between runs.
    virtual QWebEngineProfile* profile() = 0;
    // Asked where a file that a page offers goes; an empty answer cancels it.
    virtual void setSaveAsker(std::function<QString(const QString& suggestedPath)> ask) = 0;
    // Chromium's version, "major.minor.build.patch".
    virtual QString chromiumVersion() const = 0;
};

} // namespace vt::webengine

// The version of the interface above, raised with every change to it: the program calls the
// entry only of a module that reports its own version, since a module of another layout would
// take the program down at its first call.
#define VT_WEBENGINE_INTERFACE 2
extern "C" int vt_webengine_interface();
#define VT_WEBENGINE_INTERFACE_ENTRY "vt_webengine_interface"

// The module's entry point: the engine, made on the first call. The application object exists.
extern "C" vt::webengine::Engine* vt_webengine_engine();
#define VT_WEBENGINE_ENTRY "vt_webengine_engine"
