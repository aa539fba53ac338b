#include "download/Regions.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"

#include <QFile>
#include <QTextStream>

namespace vt::download {

int loadRegionTable(vt::db::Connection& c, const QString& csvPath)
{
    if (c.scalar(QStringLiteral("select count(*) from code")).toInt() > 0)
        return 0;
    QFile f(csvPath);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    in.readLine(); // header
    vt::db::Transaction t(c);
    vt::db::Statement insert(c, QStringLiteral("insert into code (省份,城市,地区,邮编,代码) values (:p,:c,:a,:z,:k)"));
    int rows = 0;
    while (!in.atEnd()) {
        // The generated file quotes nothing: no name holds a comma.
        const QStringList v = in.readLine().split(QLatin1Char(','));
        if (v.size() != 5)
            continue;
        insert.bind(":p", v[0]).bind(":c", v[1]).bind(":a", v[2]).bind(":z", v[3]).bind(":k", v[4]);
        insert.exec();
        ++rows;
    }
    t.commit();
    return rows;
}

QStringList regionCities(vt::db::Connection& c, const QString& province)
{
    vt::db::Statement q(c, QStringLiteral("select 城市 from code where 省份=:p group by 城市 order by min(rowid)"));
    q.bind(":p", province);
    QStringList out;
    while (q.next())
        out << q.asString(0);
    return out;
}

QStringList regionDistricts(vt::db::Connection& c, const QString& city)
{
    vt::db::Statement q(c, QStringLiteral("select 地区 from code where 城市=:c"));
    q.bind(":c", city);
    QStringList out;
    while (q.next())
        if (!q.asString(0).isEmpty())
            out << q.asString(0);
    return out;
}

} // namespace vt::download
