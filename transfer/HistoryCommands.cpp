/*
 * Moves orders between the working database and the history, marks them shipped, deletes them and
 * compacts the history file. Commands that touch both databases run on the working connection and
 * name the history through an "in" clause; translate attaches that file before the transaction
 * starts. The outb column carries the progress: archiving or the ship pass ends by setting it to
 * 2. Deleting and returning first check, in the same transaction, that the listed row key still
 * belongs to the same tid.
 */
#include "transfer/HistoryCommands.h"

#include "platform/db/FileUse.h"
#include "platform/db/JetSql.h"
#include "platform/db/OwnerOnly.h"
#include "platform/db/Statement.h"
#include "platform/os/Os.h"
#include "store/HistoryKeys.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>

namespace vt::transfer {

int archiveOrders(vt::db::Connection& working, const QString& historyPath, int v)
{
    // The history's key column is left out of the copy, so a key is never carried over from a
    // working row. The comparison ignores case, as SQL column names do.
    QStringList cols;
    for (const QString& c : working.columns(QStringLiteral("shou")))
        if (c.compare(vt::store::kHistoryKeyColumn, Qt::CaseInsensitive) != 0)
            cols << vt::db::jet::quoteIdentifier(c);
    const QString list = cols.join(u',');
    const QString copy = QStringLiteral("insert into shou in ") + vt::db::quoted(historyPath) + QStringLiteral(" (")
        + list + QStringLiteral(") select ") + list + QStringLiteral(" from shou where outb=") + QString::number(v);
    working.translate(copy); // attaches the history file, which must happen outside a transaction
    vt::db::Transaction t(working);
    working.exec(copy);
    // Uses the same outb test as the copy and runs in the same transaction, so the rows marked are
    // the rows copied.
    const int marked = working.exec(QStringLiteral("update shou set outb=2 where outb=%1").arg(v));
    t.commit();
    return marked;
}

namespace {

QString historyTable(const QString& historyPath)
{
    return QStringLiteral("shou in ") + vt::db::quoted(historyPath);
}

} // namespace

// Reads the waiting rows first, then updates the history and the working table row by row. History
// rows are found by 订单号, which is what :tid holds here.
int markShippedInHistory(vt::db::Connection& working, const QString& historyPath)
{
    const QString update = QStringLiteral("update ") + historyTable(historyPath)
        + QStringLiteral(" set 已发货=true,sendtime=:sendt where 订单号=:tid");
    working.translate(update); // attaches the history file outside the transaction
    vt::db::Transaction t(working);
    // The rows are collected and the query's scope is closed before any update, so shou is not
    // changed while it is still being read.
    QList<QPair<qint64, QPair<QVariant, QString>>> shipped;
    {
        vt::db::Statement q(working, QStringLiteral("select id,sendtime,订单号 from shou where outb=3"));
        while (q.next())
            shipped.append({q.asInteger(0), {q.value(1), q.asString(2)}});
    }
    vt::db::Statement mark(working, update);
    vt::db::Statement done(working, QStringLiteral("update shou set outb=2 where id=:id and outb=3"));
    int n = 0;
    for (const auto& [id, v] : shipped) {
        mark.bind(QStringLiteral(":sendt"), v.first).bind(QStringLiteral(":tid"), v.second);
        mark.exec();
        done.bind(QStringLiteral(":id"), id);
        // Counts working rows, not orders or history rows: an order with two waiting rows adds 2.
        n += done.exec();
    }
    t.commit();
    return n;
}

// A null key means the row was listed before it could be given one; any other refusal means the
// row has since changed.
QString historyRowRefusal(const QString& tid, const QVariant& rowKey)
{
    if (rowKey.isNull())
        return QStringLiteral("历史订单%1尚未编号（历史数据库暂时无法写入），未作任何更改，请稍后重新查询！").arg(tid);
    return QStringLiteral("历史订单%1在查询后已被删除或替换（可能是其他电脑所改），未作任何更改，请重新查询后再操作！").arg(tid);
}

bool deleteHistoryOrder(vt::db::Connection& history, const QString& tid, const QVariant& rowKey)
{
    if (rowKey.isNull())
        return false;
    vt::db::Transaction t(history);
    // The key and the tid must match together, so a key that now belongs to a different order is
    // refused. The delete below then goes by tid alone, because an order may have several rows.
    if (history.scalar(QStringLiteral("select count(*) from shou where rowkey=:k and tid=:tid"),
                       {{":k", rowKey}, {":tid", tid}})
            .toInt()
        == 0)
        return false;
    history.exec(QStringLiteral("delete from shou where tid=:tid"), {{":tid", tid}});
    t.commit();
    return true;
}

ReturnResult returnHistoryOrder(vt::db::Connection& working, const QString& historyPath, const QString& tid,
                                const QVariant& rowKey)
{
    if (rowKey.isNull())
        return ReturnResult::NotFound;
    // Checked before the history is touched, so an order present in both places reports
    // AlreadyPresent even if the listed row is gone.
    if (working.scalar(QStringLiteral("select count(*) from shou where tid=:tid"), {{":tid", tid}}).toInt() > 0)
        return ReturnResult::AlreadyPresent;
    // The working rows take new ids; the history's key stays behind with the history row.
    QStringList cols;
    for (const QString& c : working.columns(QStringLiteral("shou")))
        if (c.compare(QStringLiteral("id"), Qt::CaseInsensitive) != 0
            && c.compare(vt::store::kHistoryKeyColumn, Qt::CaseInsensitive) != 0)
            cols << vt::db::jet::quoteIdentifier(c);
    const QString list = cols.join(u',');
    // The sort makes the rows go in by orderno and then by old id, so the new ids follow the
    // order's original sequence.
    const QString copy = QStringLiteral("insert into shou (") + list + QStringLiteral(") select ") + list
        + QStringLiteral(" from ") + historyTable(historyPath) + QStringLiteral(" where tid=:tid order by orderno,id");
    const QString remove = QStringLiteral("delete from ") + historyTable(historyPath) + QStringLiteral(" where tid=:tid");
    const QString listed = QStringLiteral("select count(*) from ") + historyTable(historyPath)
        + QStringLiteral(" where rowkey=:k and tid=:tid");
    // Attaches the history outside the transaction. One call is enough, as the check, the copy and
    // the delete all name the same file.
    working.translate(copy);
    vt::db::Transaction t(working);
    // The row the seller chose, still in the history as it was listed.
    if (working.scalar(listed, {{":k", rowKey}, {":tid", tid}}).toInt() == 0)
        return ReturnResult::NotFound;
    const int copied = working.exec(copy, {{":tid", tid}});
    if (copied == 0)
        return ReturnResult::NotFound;
    // Runs only after rows were copied and commits together with them, so the order is never
    // missing from both tables.
    working.exec(remove, {{":tid", tid}});
    t.commit();
    return ReturnResult::Returned;
}

// Takes exclusive use, writes a compact copy, opens it as a check, flushes it to disk and renames
// it over the original. Until the rename the original keeps its name and contents, so a failure at
// any earlier step costs only the copy.
bool compactHistoryDatabase(const QString& historyPath)
{
    // The copy sits in the same directory because rename can replace a file in one step only
    // within one file system.
    const QString copyPath = QFileInfo(historyPath).absolutePath() + QStringLiteral("/item.de");
    vt::db::ExclusiveFileUse exclusive(historyPath);
    if (!exclusive.acquired())
        return false;
    // A leftover copy must go first: VACUUM INTO refuses a target that already has content.
    QFile::remove(copyPath);
    bool ok = false;
    {
        vt::db::Connection src;
        src.setMarkUse(false);
        if (!src.open(historyPath))
            return false;
        try {
            // The copy is owner-only before the first page goes into it.
            if (!vt::db::createOwnerOnly(copyPath))
                throw vt::db::DbError(QStringLiteral("cannot create %1").arg(copyPath));
            src.execNative(QStringLiteral("VACUUM INTO :target"), {{":target", copyPath}});
            // Closed before the rename, so this connection does not stay on the file being
            // replaced.
            src.close();
            vt::db::Connection check;
            check.setMarkUse(false);
            if (check.open(copyPath)) {
                check.close();
                // On the disk before it takes the name; rename replaces the file in one step.
                ok = vt::os::syncPath(copyPath, O_RDONLY)
                    && std::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(historyPath).constData()) == 0;
                // Flushing the directory makes the new name durable. Its result is not part of ok,
                // since the replacement has already happened by then.
                if (ok)
                    vt::os::syncPath(QFileInfo(historyPath).absolutePath(), O_RDONLY | O_DIRECTORY);
            }
        } catch (const vt::db::DbError&) {
            ok = false;
        }
    }
    // After a successful rename the copy's name no longer exists, so only a failed run has
    // something to remove.
    if (!ok)
        QFile::remove(copyPath);
    return ok;
}

} // namespace vt::transfer
