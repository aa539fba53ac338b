#pragma once
// Rows for the history tests: a few orders in backup.dba and order.dba with the columns the
// history page, the statistics page and the exports read.
#include "platform/db/Database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <initializer_list>

namespace vt::test {

// Inserts one shou row; columns not given keep the table's defaults.
inline void insertShou(vt::db::Connection& c, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    QStringList cols, params;
    vt::db::Params bound;
    int i = 0;
    for (const auto& [name, v] : values) {
        cols << QString::fromUtf8(name);
        params << QStringLiteral(":p%1").arg(i);
        bound << qMakePair(QStringLiteral(":p%1").arg(i), v);
        ++i;
    }
    c.exec(QStringLiteral("insert into shou (") + cols.join(u',') + QStringLiteral(") values (") + params.join(u',')
               + QStringLiteral(")"),
           bound);
}

inline double at(const char* text)
{
    return vt::db::toOleDate(QDateTime::fromString(QString::fromUtf8(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace vt::test
