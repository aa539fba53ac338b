#pragma once
// The one seam for message boxes, questions, modal windows and file dialogs.
// The program shows them with Qt; tests install a Script that answers and records them.
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace vt::ui {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Warning, Error, Question };
// Answers carry the Windows dialog ids the system was written against.
enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// Application title, the caption of plain messages ("Vantrel").
void setApplicationTitle(const QString& title);
QString applicationTitle();

// ShowMessage: text with the application title as caption and an OK button.
void showMessage(const QString& text);
// MessageBox / Application->MessageBox.
int messageBox(const QString& text, const QString& caption, Buttons buttons = Buttons::Ok,
               Icon icon = Icon::None);
// The platform's default error report for an escaping error.
void showError(const QString& text);
// True while a message box or question waits for its answer (shown, or held open by a script).
bool answering();

// Shows a window modally; returns its result (QDialog::Accepted / Rejected or a custom code).
int execModal(QDialog* dialog);

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);

// Runs f on the GUI thread and waits for it (the thread synchronisation call); runs f at once
// when called on the GUI thread.
void runOnGuiThread(const std::function<void()>& f);
// Queues f on the GUI thread without waiting. An error f raises is reported as the default
// error report, or left to the application's guard on every delivery once one is set.
void postToGuiThread(const std::function<void()>& f);
// The application object guards every delivery of an event (see the program's application).
void setDeliveryGuarded(bool guarded);

// A record of one message, question or modal window that was shown.
struct Shown {
    enum Kind { Message, Question, Error, Modal, FileDialog } kind;
    QString text;     // message text, or the window's class name / title for Modal
    QString caption;
    int answer = 0;
};

// Test seam. While a Script is installed nothing is shown and nothing is handed to the desktop
// (vt::os::openDocument records the file or address in opened()): answers come from the queue
// (default: Ok for OK boxes, Yes for questions, Rejected for modal windows unless a handler
// is given), and everything shown is recorded. Scripts stack: the newest one answers.
// A box with only an OK button always answers Ok and takes nothing from the queue.
// A scripted modal window is shown (not exec'd), the handler runs, and the window is closed
// with done(result) when the handler left it open.
class Script {
public:
    Script();
    ~Script();
    // Answer for the next question (a box with more than an OK button), in order.
    void answer(int a);
    // The next question stays open while whileOpen runs (it may let the program's work go on
    // meanwhile), and is answered with what it returns. Taken before the answers above.
    void holdQuestion(std::function<int()> whileOpen);
    // Handler for the next modal window of the given class name (QObject::metaObject()->className()
    // or objectName()); it may drive the window and returns the exec() result.
    void onModal(const QString& className, std::function<int(QDialog*)> handler);
    // File names for the next file dialogs.
    void fileName(const QString& path);

    const QList<Shown>& shown() const { return shown_; }
    QStringList texts() const; // texts of everything shown, in order
    bool wasShown(const QString& text) const;
    // Files and addresses handed to the desktop's handler, in order.
    QStringList opened() const;
    // From now on the desktop has no program for what is handed to it: it is recorded and the
    // hand-over fails, as on a machine without a file viewer.
    void noFileViewer() { noViewer_ = true; }
    bool hasFileViewer() const { return !noViewer_; }
    // From now on message boxes, questions and file dialogs are shown on the screen and answered
    // there (by the test's keys or clicks) as without a script; they are still recorded.
    void showOnScreen() { onScreen_ = true; }
    bool showsOnScreen() const { return onScreen_; }
    void clear() { shown_.clear(); opened_.clear(); }

    // used by the seam
    static Script* current();
    int nextAnswer(int def);
    std::function<int()> takeHeldQuestion();
    bool takeModal(QDialog* d, int* result);
    QString nextFileName();
    void record(const Shown& s) { shown_.append(s); }
    void recordOpened(const QString& pathOrUrl);

private:
    QList<int> answers_;
    QList<std::function<int()>> held_;
    QList<QPair<QString, std::function<int(QDialog*)>>> modal_;
    QStringList files_;
    QList<Shown> shown_;
    QStringList opened_;
    Script* previous_ = nullptr;
    bool noViewer_ = false;
    bool onScreen_ = false;
};

} // namespace vt::ui
