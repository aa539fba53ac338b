/*
 * Fills two lookup tables, code from a CSV file and sheng from a built-in list, and reads cities
 * and districts back from code. A fill does nothing when its table already has rows, so it can be
 * called again. Its inserts share one transaction, so that a partly filled table is not taken for
 * a full one next time.
 */
#include "store/RegionTable.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"

#include <QFile>
#include <QTextStream>

namespace vt::store {

namespace {

// The delivered province names of `sheng`.
const char* const kProvinces[] = {
    "北京", "天津", "河北省", "山西省", "内蒙古自治区", "辽宁省", "吉林省", "黑龙江省", "上海", "江苏省",
    "浙江省", "安徽省", "福建省", "江西省", "山东省", "河南省", "湖北省", "湖南省", "广东省",
    "广西壮族自治区", "海南省", "重庆", "四川省", "贵州省", "云南省", "西藏自治区", "陕西省", "甘肃省",
    "青海省", "宁夏回族自治区", "新疆维吾尔自治区", "台湾", "香港特别行政区", "澳门特别行政区",
};

} // namespace

QString regionFile(const QString& programFolder)
{
    return programFolder + QStringLiteral("region/code.csv");
}


int loadRegionTable(vt::db::Connection& c, const QString& csvPath)
{
    // Checked before the file is opened, so a filled table gives 0 even when the file is missing.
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
        // Skips a line without exactly five fields; a blank line, for example, splits into one.
        if (v.size() != 5)
            continue;
        insert.bind(":p", v[0]).bind(":c", v[1]).bind(":a", v[2]).bind(":z", v[3]).bind(":k", v[4]);
        insert.exec();
        ++rows;
    }
    t.commit();
    return rows;
}

int fillProvinceTable(vt::db::Connection& c)
{
    // A new table is empty and needs no count. It is created before the transaction, so it stays
    // if the inserts fail, and the next call finds it empty and fills it.
    if (!c.tableExists(QStringLiteral("sheng")))
        c.execNative(QStringLiteral("CREATE TABLE sheng (\"省\" TEXT COLLATE NOCASE)"));
    else if (c.scalar(QStringLiteral("select count(*) from sheng")).toInt() > 0)
        return 0;
    vt::db::Transaction t(c);
    vt::db::Statement insert(c, QStringLiteral("insert into sheng (省) values (:p)"));
    int rows = 0;
    for (const char* p : kProvinces) {
        insert.bind(":p", QString::fromUtf8(p));
        insert.exec();
        ++rows;
    }
    t.commit();
    return rows;
}

QStringList regionCities(vt::db::Connection& c, const QString& province)
{
    // Grouping merges repeats, and the smallest rowid sorts by first appearance: A in rows 1 and 4
    // and B in row 2 give A, B.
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
    // Nothing groups the rows here, so a repeated district is returned repeatedly.
    while (q.next())
        if (!q.asString(0).isEmpty())
            out << q.asString(0);
    return out;
}

} // namespace vt::store
