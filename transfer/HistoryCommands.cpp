#include "transfer/HistoryCommands.h"

#include "platform/db/FileUse.h"
#include "platform/db/JetSql.h"
#include "platform/db/OwnerOnly.h"
#include "platform/db/Statement.h"
#include "platform/os/Os.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>

namespace vt::transfer {

int archiveOrders(vt::db::Connection& working, const QString& historyPath, int v)
{
    QStringList cols;
    for (const QString& c : working.columns(QStringLiteral("shou")))
        cols << vt::db::jet::quoteIdentifier(c);
    const QString list = cols.join(u',');
    const QString copy = QStringLiteral("insert into shou in ") + vt::db::quoted(historyPath) + QStringLiteral(" (")
        + list + QStringLiteral(") select ") + list + QStringLiteral(" from shou where outb=") + QString::number(v);
    working.translate(copy); // attaches the history file, which must happen outside a transaction
    vt::db::Transaction t(working);
    working.exec(copy);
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

int markShippedInHistory(vt::db::Connection& working, const QString& historyPath)
{
    const QString update = QStringLiteral("update ") + historyTable(historyPath)
        + QStringLiteral(" set 已发货=true,sendtime=:sendt where 订单号=:tid");
    working.translate(update); // attaches the history file outside the transaction
    vt::db::Transaction t(working);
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
        n += done.exec();
    }
    t.commit();
    return n;
}

int deleteHistoryOrder(vt::db::Connection& history, const QString& tid)
{
    return history.exec(QStringLiteral("delete from shou where tid=:tid"), {{":tid", tid}});
}

ReturnResult returnHistoryOrder(vt::db::Connection& working, const QString& historyPath, const QString& tid)
{
    if (working.scalar(QStringLiteral("select count(*) from shou where tid=:tid"), {{":tid", tid}}).toInt() > 0)
        return ReturnResult::AlreadyPresent;
    QStringList cols;
    for (const QString& c : working.columns(QStringLiteral("shou")))
        if (c.compare(QStringLiteral("id"), Qt::CaseInsensitive) != 0)
            cols << vt::db::jet::quoteIdentifier(c);
    const QString list = cols.join(u',');
    const QString copy = QStringLiteral("insert into shou (") + list + QStringLiteral(") select ") + list
        + QStringLiteral(" from ") + historyTable(historyPath) + QStringLiteral(" where tid=:tid order by orderno,id");
    const QString remove = QStringLiteral("delete from ") + historyTable(historyPath) + QStringLiteral(" where tid=:tid");
    working.translate(copy);
    vt::db::Transaction t(working);
    const int copied = working.exec(copy, {{":tid", tid}});
    if (copied == 0)
        return ReturnResult::NotFound;
    working.exec(remove, {{":tid", tid}});
    t.commit();
    return ReturnResult::Returned;
}

bool compactHistoryDatabase(const QString& historyPath)
{
    const QString copyPath = QFileInfo(historyPath).absolutePath() + QStringLiteral("/item.de");
    vt::db::ExclusiveFileUse exclusive(historyPath);
    if (!exclusive.acquired())
        return false;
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
            src.close();
            vt::db::Connection check;
            check.setMarkUse(false);
            if (check.open(copyPath)) {
                check.close();
                // On the disk before it takes the name; rename replaces the file in one step.
                ok = vt::os::syncPath(copyPath, O_RDONLY)
                    && std::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(historyPath).constData()) == 0;
                if (ok)
                    vt::os::syncPath(QFileInfo(historyPath).absolutePath(), O_RDONLY | O_DIRECTORY);
            }
        } catch (const vt::db::DbError&) {
            ok = false;
        }
    }
    if (!ok)
        QFile::remove(copyPath);
    return ok;
}

} // namespace vt::transfer
