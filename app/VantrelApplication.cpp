/*
 * Turns an exception that escapes an event handler into a message. notify passes its delivery to
 * deliverGuarded, which marks the transaction state, runs the handler and, on an exception, has
 * endCutShortWork clean up before escapedErrorText words the message. Deliveries can nest: the
 * innermost guard catches first, and the outer handler carries on with a false result.
 */
#include "app/VantrelApplication.h"
#include "platform/ui/PeerWaitWindow.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWindow>
#include <new>

namespace vt::app {

namespace {

// Drops the shortcut marker and folds runs of white space, so "&Save  as" becomes "Save as".
QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.simplified();
}

// The name of the control pressed: a button's text or the menu command chosen.
QString controlName(QObject* receiver)
{
    if (auto* b = qobject_cast<QAbstractButton*>(receiver))
        return plain(b->text());
    if (auto* m = qobject_cast<QMenu*>(receiver); m && m->activeAction())
        return plain(m->activeAction()->text());
    return {};
}

// Ends the work an escaped error cut short; true when a transaction was open.
bool endCutShortWork(quint64 transactionMark)
{
    bool rolledBack = false;
    // Each step has its own catch, so one that fails does not keep the next from running. If the
    // rollback itself throws, the result stays false and the message claims nothing undone.
    try {
        rolledBack = vt::db::Connection::rollBackTransactionsSince(transactionMark) > 0;
    } catch (...) {
    }
    try {
        vt::ui::PeerWaitWindow::stopAll();
    } catch (...) {
    }
    try {
        vt::ui::hideBusyWindows();
        // Override cursors form a stack; a single restore could uncover another one, so the loop
        // pops them all.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } catch (...) {
    }
    return rolledBack;
}

} // namespace

QString escapedErrorText(std::exception_ptr error, QObject* receiver, QEvent* event, bool rolledBack)
{
    QString kind = QStringLiteral("程序出错");
    QString detail;
    try {
        // Rethrown only to sort it by type. bad_alloc derives from std::exception, so it has to be
        // caught first.
        std::rethrow_exception(error);
    } catch (const vt::db::DbError& e) {
        kind = QStringLiteral("数据库操作失败");
        detail = e.message();
    } catch (const std::bad_alloc&) {
        kind = QStringLiteral("内存不足");
    } catch (const std::exception& e) {
        detail = QString::fromUtf8(e.what());
    } catch (...) {
    }

    const QWidget* w = vt::ui::widgetOf(receiver);
    const QString window = w ? plain(w->window()->windowTitle()) : QString();
    const QString control = controlName(receiver);
    const bool timer = event && event->type() == QEvent::Timer;
    QString what;
    if (!window.isEmpty() && !control.isEmpty())
        what = QStringLiteral("「%1」窗口中的「%2」").arg(window, control);
    else if (!control.isEmpty())
        what = QStringLiteral("「%1」").arg(control);
    else if (!window.isEmpty())
        what = QStringLiteral("「%1」窗口中的%2").arg(window, timer ? QStringLiteral("定时处理") : QStringLiteral("操作"));
    else if (timer)
        what = QStringLiteral("程序的定时处理");
    else if (event && event->type() == QEvent::MetaCall)
        what = QStringLiteral("程序的后台处理");
    else
        what = QStringLiteral("刚才的操作");

    // A DbError from button 保存 in window 订单 gives 数据库操作失败：「订单」窗口中的「保存」没有完成。
    QString text = QStringLiteral("%1：%2没有完成。").arg(kind, what);
    if (rolledBack)
        text += QStringLiteral("\n进行中的数据库修改已全部撤销。");
    text += QStringLiteral("\n程序可以继续使用。");
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n详细信息：") + detail;
    return text;
}

bool deliverGuarded(QObject* receiver, QEvent* event, const std::function<bool()>& deliver)
{
    // Taken before the handler runs, so that a failure in a nested delivery rolls back what was
    // begun since, not a transaction an outer handler already had open.
    const quint64 mark = vt::db::Connection::transactionMark();
    // A handler may delete the receiver before it fails; only a living one is named.
    const QPointer<QObject> alive(receiver);
    std::exception_ptr error;
    try {
        return deliver();
    } catch (...) {
        error = std::current_exception();
    }
    // Done before the message goes up, so that no transaction is held open while the user reads
    // it.
    const bool rolledBack = endCutShortWork(mark);
    const QString text = escapedErrorText(error, alive.data(), event, rolledBack);
    try {
        vt::ui::showError(text);
    } catch (...) {
    }
    return false;
}

} // namespace vt::app

VantrelApplication::VantrelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    vt::ui::setDeliveryGuarded(true);
}

VantrelApplication::~VantrelApplication()
{
    vt::ui::setDeliveryGuarded(false);
}

bool VantrelApplication::notify(QObject* receiver, QEvent* event)
{
    // The qualified call reaches the base class; a plain notify would come back here without end.
    return vt::app::deliverGuarded(receiver, event, [&] { return QApplication::notify(receiver, event); });
}
