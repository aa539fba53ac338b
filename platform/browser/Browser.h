#pragma once
// The embedded browser: one persistent profile for every browser window of the program, a view
// with before-navigate, load-finished and new-window hooks, the page text read in one step, and
// "open outside" in the desktop's default browser. The engine is loaded when the first view is
// made (platform/webengine), not when the program starts.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QWebEngineProfile;
class QWebEngineView;
namespace vt::webengine { class View; }

namespace vt::browser {

// Must run before the application object is made: the engine shares the GUI's OpenGL contexts.
void prepareApplication();

// Passes the engine the switches this process needs before the engine starts (without its
// sandbox when running as root, where the engine refuses to start otherwise) and checks that its
// helper program is there. Runs once; later calls give the first answer. An empty text means the
// engine can start; otherwise a Chinese message saying why not and what to do.
QString prepareEngine();

// The profile shared by all browser windows; cookies and storage persist between runs. Loads the
// engine; null when it cannot start.
QWebEngineProfile* profile();

// Makes what the first browser view needs in steps between which this thread takes input: the
// engine's libraries are mapped on a worker while this thread makes the shared OpenGL context,
// then the module is started. `ready` runs on this thread when done (at once when nothing is left
// to make), unless `context` is gone by then. A call while a start is under way adds its `ready`
// to that start.
void startEngine(QObject* context, std::function<void()> ready);
// True from startEngine() until its `ready` calls have run.
bool engineStarting();
// True once the engine was started or found unable to start.
bool engineStarted();

class BrowserView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    void navigate(const QString& address);
    QString address() const;
    // Shows `data` as a page at address `base` (relative links resolve against it).
    void setContent(const QByteArray& data, const QString& mimeType, const QUrl& base);
    void back();
    void forward();
    // Addresses of schemes the engine does not know reach beforeNavigate instead of being refused.
    void allowUnknownSchemes();
    // Runs a script in the page: beside the page's own scripts, or in a world of the program's own
    // that they do not see (`isolated`); `done`, when given, gets its value.
    void runScript(const QString& code, bool isolated, std::function<void(const QVariant&)> done = {});

    // From now on a page that cannot be loaded (no network, no such host, refused) shows `html`, a
    // page of the program's own in the seller's language, in place of the engine's error page.
    void setFailurePage(const QString& html);

    // Asked before the main frame navigates anywhere (links, forms, redirects, scripts); false
    // cancels the navigation. Unset: everything is allowed.
    std::function<bool(const QUrl& target)> beforeNavigate;
    // A page asks for a new window: the view the new page goes to. Unset or null: this view.
    std::function<BrowserView*()> newWindow;

    // The page text: the outer HTML of the top-level document's root element (documentElement in
    // standards mode, else body), read as one step; empty when the page cannot be read within
    // timeoutMs, and then *answered (when given) is false, so a page that did not answer in time
    // is told from an empty one.
    QString PageText(int timeoutMs = 5000, bool* answered = nullptr);

    // How a page read ended: the page text read whole; the page left (another load started or
    // the page ended) before it answered, so it was not read; or no answer within the time.
    enum class Read { Whole, Left, TimedOut };
    // Reads the page text as PageText does, without waiting: `done` runs once, later, on the
    // window's thread (never after the view is gone), with the text when read whole.
    void readPage(int timeoutMs, std::function<void(Read how, const QString& text)> done);
    // True while a read of readPage has not been answered.
    bool readsPending() const { return !reads_.empty(); }
    // Stops the page's load.
    void stop();
    // Ends the page: its scripts stop and its page process ends (unless another page uses it);
    // the view stays, empty, for the next navigation.
    void endPage();

    // False when the engine cannot start on this machine: the view then shows why instead.
    bool ready() const { return engine_ != nullptr; }
    // The engine's view, for tests that watch the page itself; null when not ready.
    QWebEngineView* view() const;

signals:
    void loadStarted();
    // A page finished loading (ok false for an error page); address is where it ended up.
    void loadFinished(const QString& address, bool ok);
    // A load failed; `network` when for want of the network (no connection, no such host).
    void loadFailed(bool network);
    // A read of readPage was answered, after its owner heard the answer.
    void readEnded();

private:
    struct PendingRead;
    void answerRead(const std::shared_ptr<PendingRead>& read, Read how, const QString& text);
    // The reads of the page shown now are answered as Left.
    void pageLeft();

    std::unique_ptr<vt::webengine::View> engine_;
    QString failurePage_;
    int loadsStarted_ = 0;
    std::vector<std::shared_ptr<PendingRead>> reads_;
};

// Major version of the browser engine (Chromium) the program runs its pages in.
int engineMajorVersion();

// Test seam: while one is alive, engineMajorVersion() reports `major`, as an engine of that
// version would. They stack: the newest one answers.
class ReportedEngineVersion {
public:
    explicit ReportedEngineVersion(int major);
    ~ReportedEngineVersion();
    ReportedEngineVersion(const ReportedEngineVersion&) = delete;
    ReportedEngineVersion& operator=(const ReportedEngineVersion&) = delete;

private:
    int previous_;
};

// True for an absolute http:// or https:// address with a host.
bool isWebAddress(const QString& text);
// Opens a web address in the desktop's default browser; anything else is refused (false).
bool openOutside(const QString& address);

} // namespace vt::browser
