/*
 * Carries the program from a finished QApplication through splash and window creation into the
 * message loop, and turns the outcome into an exit code. The other functions here serve the
 * windows while they start: TForm1::FormCreate calls settleLeftFiles before it compacts and opens
 * the databases, because that call may still exchange those files. A start that cannot go on calls
 * failStart and terminates the session, which runStartup sees once createWindows returns. The
 * compaction runs on another thread, so its hold goes through one mutex-guarded state.
 */
#include "app/Startup.h"
#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "orderlist/TForm22.h"
#include "app/Windows.h"
#include "platform/db/Database.h"
#include "platform/os/Os.h"
#include "platform/os/Scratch.h"
#include "platform/ui/Dialogs.h"
#include "platform/text/IniFile.h"
#include "store/RestoreSwap.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QLocale>
#include <QSet>
#include <QTimer>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vt::app {

namespace {

// Read only when the start ends before the message loop; a normal run returns 0 after the loop.
bool g_startFailed = false;

// The holder's thread writes active and the compaction's thread writes waiting, so both are
// touched only under the mutex.
struct HoldState {
    std::mutex mutex;
    std::condition_variable released;
    bool active = false;
    bool waiting = false;
};

HoldState& holdState()
{
    static HoldState state;
    return state;
}

int runStartup(const QStringList& args)
{
    g_startFailed = false;
    // Held until the process ends; the kernel drops it after a crash too.
    static std::unique_ptr<os::SingleInstance> instance;
    // The static keeps the lock across calls, so a second call in this process does not compete
    // with its own first one.
    if (!instance)
        instance = std::make_unique<os::SingleInstance>(QStringLiteral("RunOnlyOneInstance"));
    const QString firstArg = args.size() > 1 ? args.at(1) : QString();
    // Any non-empty first argument lets a second instance through; an empty one counts as none.
    if (!instance->acquired() && firstArg.isEmpty()) {
        ui::messageBox(QStringLiteral("软件已经启动，不能重复打开！"), QStringLiteral("Vantrel"), ui::Buttons::Ok);
        return 0;
    }

    ui::setApplicationTitle(QStringLiteral("Vantrel"));
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    // The program's own date and time formats; the system locale is left alone.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    Form22 = new TForm22;
    Form22->show();
    // The message loop is not running yet, so the splash is painted here at once instead of
    // waiting for a paint event.
    Form22->repaint();
    Form22->LoginShown = 0;
    Form22->Timer1->start();

    createWindows();
    if (vt::ui::terminated() || !Form1)
        return g_startFailed ? 1 : 0;

    // Without a window manager nothing maximises the window: it then fills the screen it
    // starts on by itself.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // screenAt gives null when the cursor lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        Form1->setGeometry(screen->availableGeometry());
    Form1->showMaximized();
    QApplication::exec();
    return 0;
}

} // namespace

void turnSplash()
{
    // Excluded input stays queued for a later pass, so a click cannot reach windows that are still
    // half built.
    if (Form22 && Form22->isVisible())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString compactingText()
{
    return QStringLiteral("正在整理订单数据库，请稍候…");
}

CompactionHold::CompactionHold()
{
    HoldState& h = holdState();
    const std::lock_guard lock(h.mutex);
    h.active = true;
    h.waiting = false;
}

CompactionHold::~CompactionHold()
{
    release();
}

bool CompactionHold::waiting() const
{
    HoldState& h = holdState();
    const std::lock_guard lock(h.mutex);
    return h.waiting;
}

// May be called before the destructor, which then repeats it without effect. The flag changes
// under the lock, so a thread about to wait cannot miss the wake-up.
void CompactionHold::release()
{
    HoldState& h = holdState();
    {
        const std::lock_guard lock(h.mutex);
        h.active = false;
    }
    h.released.notify_all();
}

void passCompactionHold()
{
    HoldState& h = holdState();
    std::unique_lock lock(h.mutex);
    // Set under the same lock that the wait gives up, so whoever sees waiting() true knows the
    // compaction is parked. With no hold active it stays false and the wait returns at once.
    h.waiting = h.active;
    h.released.wait(lock, [&] { return !h.active; });
    h.waiting = false;
}

void failStart()
{
    g_startFailed = true;
}

int runCorvane(const QStringList& args)
{
    try {
        return runStartup(args);
    } catch (const db::DbError& e) {
        ui::showError(e.message());
    } catch (const std::exception& e) {
        ui::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        ui::showError(QString());
    }
    return 0;
}

// Lists working columns the history lacks, in the working table's order and spelling; extra
// history columns are ignored. Working "id, Name, gid" against history "ID, name" reports only
// gid.
QString archiveFailureMessage(const QStringList& workingColumns, const QStringList& historyColumns,
                              const QString& databaseText)
{
    // Column names compare as Jet does: ASCII case does not matter.
    QSet<QString> have;
    for (const QString& c : historyColumns)
        have.insert(c.toLower());
    QStringList missing;
    for (const QString& c : workingColumns)
        if (!have.contains(c.toLower()))
            missing << c;
    QString text;
    if (!missing.isEmpty())
        text = QStringLiteral("历史数据库 backup.dba 的订单表缺少字段：%1。\n已打印的订单未能转存到历史数据库，"
                              "请先升级数据库（运行 update 0326），再重新启动程序。")
                   .arg(missing.join(QStringLiteral("、")));
    else
        text = QStringLiteral("已打印的订单未能转存到历史数据库 backup.dba。");
    if (!databaseText.isEmpty())
        text += QStringLiteral("\n\n详细信息：") + databaseText;
    return text;
}

QString archiveFailureMessage(db::Connection& working, db::Connection& history, const QString& databaseText)
{
    QStringList workingColumns, historyColumns;
    try {
        workingColumns = working.columns(QStringLiteral("shou"));
        historyColumns = history.columns(QStringLiteral("shou"));
    } catch (const std::exception&) {
        // The columns are only a hint; without them the message names the step alone.
        workingColumns.clear();
        // Both lists are cleared together: if only the history read failed, every working column
        // would otherwise be reported as missing.
        historyColumns.clear();
    }
    return archiveFailureMessage(workingColumns, historyColumns, databaseText);
}

void settleLeftFiles(const QString& programFolder)
{
    const QStringList restored = store::finishRecordedSwap(programFolder);
    if (!restored.isEmpty()) {
        QStringList problems;
        for (const QString& name : restored) {
            // Only the two databases are checked; a swap that restored other files alone leaves
            // problems empty, and the replaced files are dropped.
            if (name == QLatin1String("order.dba") || name == QLatin1String("backup.dba")) {
                const QString p = store::checkDatabaseFile(programFolder + name,
                                                           name == QLatin1String("order.dba") ? store::DatabaseKind::Working
                                                                                              : store::DatabaseKind::History);
                if (!p.isEmpty())
                    problems << p;
            }
        }
        if (problems.isEmpty()) {
            // Dropped only after the checks, since putBackReplaced needs these files. Answering No
            // keeps the restored data and leaves the replaced files undropped here.
            store::dropReplaced(programFolder);
        } else if (ui::messageBox(QStringLiteral("恢复的数据无法使用：\n%1\n\n是否换回恢复之前的数据？")
                                      .arg(problems.join(u'\n')),
                                  QStringLiteral("数据恢复"), ui::Buttons::YesNo, ui::Icon::Question)
                   == ui::Yes) {
            QString err;
            if (!store::putBackReplaced(programFolder, &err))
                ui::showMessage(err);
        }
    }
    // What a killed run left of its scratch files, as the program recorded them where it made
    // them; never a file it did not make.
    const QString pending = store::pendingSwapScratch(programFolder);
    // An empty name becomes an empty list, not a list holding one empty string.
    os::removeRecordedScratch(programFolder, pending.isEmpty() ? QStringList() : QStringList{pending});
}

} // namespace vt::app
