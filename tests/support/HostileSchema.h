#pragma once
// Databases changed as a hostile archive changes them: a trigger written into the catalogue under
// a name SQLite keeps for itself, one of the program's tables with a constraint added, one of
// its indexes made unique.
#include "platform/db/Database.h"
#include "platform/db/Statement.h"

#include <QString>
#include <QStringList>

namespace vt::test {

inline QStringList catalogueTexts(vt::db::Connection& c, const QString& condition)
{
    QStringList texts;
    vt::db::Statement q(c, QStringLiteral("select sql from sqlite_master where ") + condition, vt::db::Statement::Dialect::Native);
    while (q.next())
        texts << q.asString(0);
    return texts;
}

// A trigger on shou written straight into the catalogue (SQLite creates none named "sqlite_...").
inline void plantTrigger(vt::db::Connection& c, const QString& name, const QString& when, const QString& body)
{
    c.execNative(QStringLiteral("PRAGMA writable_schema=ON"));
    c.execNative(QStringLiteral("INSERT INTO sqlite_master (type,name,tbl_name,rootpage,sql) VALUES ('trigger',:n,'shou',0,:s)"),
                 {{":n", name}, {":s", QStringLiteral("CREATE TRIGGER %1 %2 ON shou BEGIN %3; END").arg(name, when, body)}});
    c.execNative(QStringLiteral("PRAGMA writable_schema=OFF"));
}

// The table made again with one more column (its rows and indexes kept).
inline void addColumnWithConstraint(vt::db::Connection& c, const QString& table, const QString& definition)
{
    const QString create = catalogueTexts(c, QStringLiteral("type='table' and name='%1'").arg(table)).value(0);
    const QStringList indexes = catalogueTexts(c, QStringLiteral("type='index' and tbl_name='%1' and sql is not null").arg(table));
    QStringList columns;
    for (const QString& column : c.columns(table))
        columns << u'"' + column + u'"';
    c.execNative(QStringLiteral("ALTER TABLE %1 RENAME TO old_%1").arg(table));
    c.execNative(create.left(create.lastIndexOf(u')')) + QStringLiteral(", ") + definition + u')');
    c.execNative(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM old_%1").arg(table, columns.join(u',')));
    c.execNative(QStringLiteral("DROP TABLE old_%1").arg(table));
    for (const QString& index : indexes)
        c.execNative(index);
}

// The program's index made again as a unique one.
inline void makeIndexUnique(vt::db::Connection& c, const QString& index)
{
    const QString create = catalogueTexts(c, QStringLiteral("type='index' and name='%1'").arg(index)).value(0);
    c.execNative(QStringLiteral("DROP INDEX %1").arg(index));
    c.execNative(QString(create).replace(QStringLiteral("CREATE INDEX"), QStringLiteral("CREATE UNIQUE INDEX")));
}

} // namespace vt::test
