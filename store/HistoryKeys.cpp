#include "store/HistoryKeys.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"

namespace vt::store {

namespace {

bool hasColumn(vt::db::Connection& c, const QString& table, const QString& column)
{
    for (const QString& name : c.columns(table))
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QVariant nativeScalar(vt::db::Connection& c, const QString& sql)
{
    vt::db::Statement q(c, sql, vt::db::Statement::Dialect::Native);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

void keyHistoryRows(vt::db::Connection& c)
{
    if (!c.tableExists(QStringLiteral("shou")))
        return;
    if (!hasColumn(c, QStringLiteral("shou"), kHistoryKeyColumn))
        c.execNative(QStringLiteral("ALTER TABLE shou ADD COLUMN rowkey INTEGER"));
    if (!nativeScalar(c, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name='shou_rowkey'")).isValid())
        // Not unique: an older copy of the program copies the column along with a row it returns
        // and archives again, and its write must not fail for that.
        c.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS shou_rowkey ON shou (rowkey)"));
    if (!c.tableExists(QStringLiteral("rowkeys")))
        c.execNative(QStringLiteral("CREATE TABLE IF NOT EXISTS rowkeys (next INTEGER NOT NULL)"));
    if (!nativeScalar(c, QStringLiteral("SELECT 1 FROM shou WHERE rowkey IS NULL LIMIT 1")).isValid())
        return;

    vt::db::Transaction t(c);
    // Past every key handed out: the counter, and any key a copy of the file holds beyond it.
    const qint64 handed = std::max(nativeScalar(c, QStringLiteral("SELECT coalesce(max(next),0) FROM rowkeys")).toLongLong(),
                                   nativeScalar(c, QStringLiteral("SELECT coalesce(max(rowkey),0) FROM shou")).toLongLong());
    const qint64 last = nativeScalar(c, QStringLiteral("SELECT coalesce(max(rowid),0) FROM shou WHERE rowkey IS NULL")).toLongLong();
    if (last > 0) {
        // Row ids differ, so the keys do; the counter moves past the largest.
        c.execNative(QStringLiteral("UPDATE shou SET rowkey=:base+rowid WHERE rowkey IS NULL"), {{":base", handed}});
        c.execNative(QStringLiteral("DELETE FROM rowkeys"));
        c.execNative(QStringLiteral("INSERT INTO rowkeys (next) VALUES (:next)"), {{":next", handed + last}});
    }
    t.commit();
}

} // namespace vt::store
