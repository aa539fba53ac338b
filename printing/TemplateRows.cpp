/*
 * Holds the list statements, the column upgrade and small rules for routes, search texts and form
 * numbers; apart from the upgrade, the functions work on their arguments alone.
 */
#include "printing/TemplateRows.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"

namespace vt::printing {

QString expressListSql()
{
    return QStringLiteral("select name,group,id,index,code,sort,gname,numbo,logo,typ,typtext1,typtext2,typtext3,cid,did,"
                          "visible from report where (group='多打' or group='热敏') and visible>-2  order by sort,rowid");
}

QString deliveryListSql()
{
    return QStringLiteral("select name,id,默认 from report where (group='发货单') order by sort,rowid");
}

QStringList upgradeReportColumns(vt::db::Connection& c)
{
    QStringList done;
    for (const QString& s : {QStringLiteral("alter table report add column typtext3 varchar(64)"),
                             QStringLiteral("alter table report add column did varchar(32)")}) {
        // The try sits inside the loop so that an existing first column does not keep the second
        // from being added.
        try {
            c.exec(s);
            done << s;
        } catch (const vt::db::DbError&) {
        }
    }
    return done;
}

int waybillApiKind(bool thermal, const QString& numbo, const QString& shopType, int current)
{
    if (!thermal)
        return current;
    // The shop type counts only while numbo is empty: in an "OT" shop, "KT" still gives 3 and
    // other values give 1.
    if (numbo == QLatin1String("OT") || (numbo.isEmpty() && shopType == QLatin1String("OT")))
        return 2;
    if (numbo == QLatin1String("KT"))
        return 3;
    return 1;
}

int commonIndex(const QStringList& captions, const QString& name) { return captions.indexOf(name); }

QString searchPrefix(const QString& text) { return vt::text::gbkLeft(text, 10); }

QString nextWaybillNumber(const QString& number, int step, bool* ok)
{
    // With step 1, "AB1000000099" splits into "AB10" and "00000099" and becomes "AB1000000100".
    const int tailLen = qMin<int>(8, number.size());
    const QString prefix = number.left(number.size() - tailLen);
    const QString tail = number.right(tailLen);
    bool good = !tail.isEmpty();
    // Checked by hand because toLongLong() would also accept a sign or surrounding spaces. An
    // empty number has already failed above.
    for (const QChar c : tail)
        good = good && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qlonglong value = good ? tail.toLongLong(&good) : 0;
    if (ok)
        *ok = good;
    if (!good)
        return QString();
    return prefix + QStringLiteral("%1").arg(value + step, tail.size(), 10, QLatin1Char('0'));
}

} // namespace vt::printing
