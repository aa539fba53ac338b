#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <exception>

namespace vt::ui {

namespace {

QString& titleRef()
{
    static QString t = QStringLiteral("Vantrel");
    return t;
}

Script* g_current = nullptr;
bool g_deliveryGuarded = false;
// Boxes waiting for their answer, on the GUI thread.
std::atomic<int> g_answering{0};

struct Answering {
    Answering() { ++g_answering; }
    ~Answering() { --g_answering; }
};

// Guards the installed scripts: workers may show messages while a test runs.
QRecursiveMutex& scriptLock()
{
    static QRecursiveMutex m;
    return m;
}

// The thread that loaded the program: the one that owns the windows.
QThread* const g_mainThread = QThread::currentThread();

bool onGuiThread()
{
    return !qApp || QThread::currentThread() == qApp->thread();
}

// A worker still running after the application object is gone has no GUI thread to hand its
// step to; the windows it would touch belong to another thread, so the step is dropped.
bool orphanedWorker()
{
    return !qApp && QThread::currentThread() != g_mainThread;
}

// The window a box stands over: the modal window in front, else the active window, tool windows
// (the program's borderless stay-on-top windows) included. Never a splash, a popup or a hidden
// window: a box over a window that hides goes with it.
QWidget* activeParent()
{
    if (!qobject_cast<QApplication*>(qApp))
        return nullptr;
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()}) {
        if (!w || !w->isVisible())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)
            return w;
    }
    return nullptr;
}

// A box or file dialog over `parent` stands in its layer: over a stay-on-top window it stays on
// top too, so that a window manager never puts it underneath the window waiting on it.
void standOver(QWidget* dialog, QWidget* parent)
{
    if (parent && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// When the box or file dialog is answered the keyboard goes back to the window it stood over.
void giveKeyboardBack(const QPointer<QWidget>& parent)
{
    if (!parent || !parent->isVisible())
        return;
    QWidget* window = parent->window();
    window->raise();
    window->activateWindow();
}

int toAnswer(int button, Buttons buttons)
{
    switch (button) {
    case QMessageBox::Ok: return Ok;
    case QMessageBox::Cancel: return Cancel;
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    default: break;
    }
    switch (buttons) {
    case Buttons::Ok: return Ok;
    case Buttons::YesNo: return No;
    default: return Cancel;
    }
}

int showBox(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    int result = 0;
    runOnGuiThread([&] {
        const QPointer<QWidget> parent = activeParent();
        QMessageBox box(parent);
        standOver(&box, parent);
        box.setWindowTitle(caption);
        box.setText(text);
        switch (icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::Error: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        }
        QMessageBox::StandardButtons set;
        QMessageBox::StandardButton def = QMessageBox::Ok;
        switch (buttons) {
        case Buttons::Ok: set = QMessageBox::Ok; break;
        case Buttons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
        case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; def = QMessageBox::Yes; break;
        case Buttons::YesNoCancel:
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            def = QMessageBox::Yes;
            break;
        }
        box.setStandardButtons(set);
        box.setDefaultButton(def);
        const std::pair<QMessageBox::StandardButton, const char*> labels[] = {
            {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"},
            {QMessageBox::Yes, "是(&Y)"}, {QMessageBox::No, "否(&N)"}};
        for (const auto& [b, label] : labels)
            if (QAbstractButton* w = box.button(b))
                w->setText(QString::fromUtf8(label));
        {
            const Answering open;
            result = toAnswer(box.exec(), buttons);
        }
        giveKeyboardBack(parent);
    });
    return result;
}

// Folders named in Chinese: Qt's translation lacks the word. Files keep Qt's kinds, which it
// takes from the MIME database in the program's locale.
class ChineseFileKinds : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        return QFileIconProvider::type(info);
    }
};

// Sizes and dates in the program's own locale: Qt's file list writes them in the system's,
// which is English under LANG=C.
class ProgramLocaleSizesAndDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3)) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == 1)
                return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

enum class FileAsk { Open, Save, Folder };

QString askFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter, FileAsk ask)
{
    static ChineseFileKinds kinds;
    if (!parent)
        parent = activeParent();
    const QPointer<QWidget> over = parent;
    QFileDialog d(parent, caption, dir, filter);
    standOver(&d, parent);
    // Qt's own dialog, in Chinese whatever the desktop's or LANG's language.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setIconProvider(&kinds);
    d.setProxyModel(new ProgramLocaleSizesAndDates(&d));
    d.setAcceptMode(ask == FileAsk::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(ask == FileAsk::Folder ? QFileDialog::Directory
                  : ask == FileAsk::Open ? QFileDialog::ExistingFile
                                         : QFileDialog::AnyFile);
    if (ask == FileAsk::Folder)
        d.setOption(QFileDialog::ShowDirsOnly);
    // Room for the four columns: at Qt's own 600 x 412 they are cut. The name takes what the
    // size, kind and date leave, and those take what their texts need.
    d.resize(fittingSize(parent, QSize(860, 540)));
    if (auto* files = d.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const bool chosen = d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty();
    giveKeyboardBack(over);
    return chosen ? d.selectedFiles().constFirst() : QString();
}

} // namespace

void setApplicationTitle(const QString& title)
{
    titleRef() = title;
}

QString applicationTitle()
{
    return titleRef();
}

// The script that records what is shown on the screen, or null.
static Script* onScreenScript()
{
    QMutexLocker lock(&scriptLock());
    Script* s = Script::current();
    return s && s->showsOnScreen() ? s : nullptr;
}

// Shows the box on the screen and records it with its answer when a script asks for that.
static int shownOnScreen(Script* s, Shown::Kind kind, const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    const int a = showBox(text, caption, buttons, icon);
    QMutexLocker lock(&scriptLock());
    if (Script::current() == s)
        s->record({kind, text, caption, a});
    return a;
}

void showMessage(const QString& text)
{
    if (Script* s = onScreenScript()) {
        shownOnScreen(s, Shown::Message, text, applicationTitle(), Buttons::Ok, Icon::None);
        return;
    }
    {
        QMutexLocker lock(&scriptLock());
        if (Script* s = Script::current()) {
            s->record({Shown::Message, text, applicationTitle(), Ok});
            return;
        }
    }
    showBox(text, applicationTitle(), Buttons::Ok, Icon::None);
}

bool answering()
{
    return g_answering > 0;
}

int messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    if (Script* s = onScreenScript())
        return shownOnScreen(s, buttons == Buttons::Ok ? Shown::Message : Shown::Question, text, caption, buttons, icon);
    {
        QMutexLocker lock(&scriptLock());
        if (Script* s = Script::current()) {
            if (buttons != Buttons::Ok) {
                if (const std::function<int()> held = s->takeHeldQuestion()) {
                    lock.unlock();
                    int a = Cancel;
                    {
                        const Answering open;
                        a = held();
                    }
                    s->record({Shown::Question, text, caption, a});
                    return a;
                }
            }
            int a = Ok;
            if (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel)
                a = s->nextAnswer(Yes);
            else if (buttons == Buttons::OkCancel)
                a = s->nextAnswer(Ok);
            s->record({buttons == Buttons::Ok ? Shown::Message : Shown::Question, text, caption, a});
            return a;
        }
    }
    return showBox(text, caption, buttons, icon);
}

void showError(const QString& text)
{
    if (Script* s = onScreenScript()) {
        shownOnScreen(s, Shown::Error, text, applicationTitle(), Buttons::Ok, Icon::Error);
        return;
    }
    {
        QMutexLocker lock(&scriptLock());
        if (Script* s = Script::current()) {
            s->record({Shown::Error, text, applicationTitle(), Ok});
            return;
        }
    }
    showBox(text, applicationTitle(), Buttons::Ok, Icon::Error);
}

int execModal(QDialog* dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    Script* s = nullptr;
    {
        QMutexLocker lock(&scriptLock());
        s = Script::current();
    }
    // Once the window is answered the keyboard goes back to the window it stood over: without a
    // window manager nothing else gives it back.
    const QPointer<QWidget> owner = dialog->parentWidget() ? dialog->parentWidget()->window() : activeParent();
    if (!s) {
        const int result = dialog->exec();
        giveKeyboardBack(owner);
        return result;
    }

    // Scripted: show the window so its show handlers run, let the handler drive it, close it.
    const QString name = QString::fromLatin1(dialog->metaObject()->className());
    const QString title = dialog->windowTitle();
    QPointer<QDialog> guard(dialog);
    dialog->show();
    int result = QDialog::Rejected;
    if (!s->takeModal(dialog, &result)) {
        QMutexLocker lock(&scriptLock());
        s->record({Shown::Modal, name, title, result});
    }
    if (guard && guard->isVisible())
        guard->done(result);
    if (guard && guard->testAttribute(Qt::WA_DeleteOnClose))
        delete guard.data();
    giveKeyboardBack(owner);
    return result;
}

static QString scriptedFile(const QString& caption, bool* scripted)
{
    QMutexLocker lock(&scriptLock());
    Script* s = Script::current();
    *scripted = s != nullptr && !s->showsOnScreen();
    if (!*scripted)
        return QString();
    const QString f = s->nextFileName();
    s->record({Shown::FileDialog, caption, caption, f.isEmpty() ? Cancel : Ok});
    return f;
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    bool scripted = false;
    const QString f = scriptedFile(caption, &scripted);
    if (scripted)
        return f;
    QString r;
    runOnGuiThread([&] { r = askFile(parent, caption, dir, filter, FileAsk::Open); });
    return r;
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    bool scripted = false;
    const QString f = scriptedFile(caption, &scripted);
    if (scripted)
        return f;
    QString r;
    runOnGuiThread([&] { r = askFile(parent, caption, dir, filter, FileAsk::Save); });
    return r;
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    bool scripted = false;
    const QString f = scriptedFile(caption, &scripted);
    if (scripted)
        return f;
    QString r;
    runOnGuiThread([&] { r = askFile(parent, caption, dir, QString(), FileAsk::Folder); });
    return r;
}

void setDeliveryGuarded(bool guarded)
{
    g_deliveryGuarded = guarded;
}

void runOnGuiThread(const std::function<void()>& f)
{
    if (orphanedWorker())
        return;
    if (onGuiThread()) {
        f();
        return;
    }
    // An error raised on the GUI thread is handed back to the caller.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            try {
                f();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void postToGuiThread(const std::function<void()>& f)
{
    if (orphanedWorker())
        return;
    if (!qApp) {
        f();
        return;
    }
    QMetaObject::invokeMethod(
        qApp,
        [f] {
            // Where the application guards every delivery, an error goes to that one guard.
            if (g_deliveryGuarded) {
                f();
                return;
            }
            try {
                f();
            } catch (const std::exception& e) {
                showError(QString::fromUtf8(e.what()));
            }
        },
        Qt::QueuedConnection);
}

// --- Script ---

Script::Script()
{
    QMutexLocker lock(&scriptLock());
    previous_ = g_current;
    g_current = this;
}

Script::~Script()
{
    QMutexLocker lock(&scriptLock());
    if (g_current == this) {
        g_current = previous_;
        return;
    }
    // Not the newest: unlink from the stack.
    for (Script* s = g_current; s; s = s->previous_) {
        if (s->previous_ == this) {
            s->previous_ = previous_;
            break;
        }
    }
}

Script* Script::current()
{
    QMutexLocker lock(&scriptLock());
    return g_current;
}

void Script::answer(int a)
{
    QMutexLocker lock(&scriptLock());
    answers_.append(a);
}

void Script::onModal(const QString& className, std::function<int(QDialog*)> handler)
{
    QMutexLocker lock(&scriptLock());
    modal_.append({className, std::move(handler)});
}

void Script::fileName(const QString& path)
{
    QMutexLocker lock(&scriptLock());
    files_.append(path);
}

QStringList Script::texts() const
{
    QMutexLocker lock(&scriptLock());
    QStringList out;
    for (const Shown& s : shown_)
        out.append(s.text);
    return out;
}

QStringList Script::opened() const
{
    QMutexLocker lock(&scriptLock());
    return opened_;
}

void Script::recordOpened(const QString& pathOrUrl)
{
    QMutexLocker lock(&scriptLock());
    opened_.append(pathOrUrl);
}

bool Script::wasShown(const QString& text) const
{
    QMutexLocker lock(&scriptLock());
    for (const Shown& s : shown_)
        if (s.text == text)
            return true;
    return false;
}

void Script::holdQuestion(std::function<int()> whileOpen)
{
    QMutexLocker lock(&scriptLock());
    held_.append(std::move(whileOpen));
}

std::function<int()> Script::takeHeldQuestion()
{
    QMutexLocker lock(&scriptLock());
    return held_.isEmpty() ? std::function<int()>() : held_.takeFirst();
}

int Script::nextAnswer(int def)
{
    QMutexLocker lock(&scriptLock());
    return answers_.isEmpty() ? def : answers_.takeFirst();
}

bool Script::takeModal(QDialog* d, int* result)
{
    std::function<int(QDialog*)> handler;
    qsizetype index = 0;
    {
        QMutexLocker lock(&scriptLock());
        const QString cls = QString::fromLatin1(d->metaObject()->className());
        const QString obj = d->objectName();
        int found = -1;
        for (int i = 0; i < modal_.size(); ++i) {
            const QString& want = modal_[i].first;
            if (want == cls || (!obj.isEmpty() && want == obj)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return false;
        handler = modal_.takeAt(found).second;
        index = shown_.size();
        shown_.append({Shown::Modal, cls, d->windowTitle(), 0});
    }
    // The handler runs unlocked: it may show further messages and windows.
    const int r = handler ? handler(d) : int(QDialog::Rejected);
    {
        QMutexLocker lock(&scriptLock());
        if (index < shown_.size() && shown_[index].kind == Shown::Modal)
            shown_[index].answer = r;
    }
    if (result)
        *result = r;
    return true;
}

QString Script::nextFileName()
{
    QMutexLocker lock(&scriptLock());
    return files_.isEmpty() ? QString() : files_.takeFirst();
}

} // namespace vt::ui
