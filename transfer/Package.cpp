#include "transfer/Package.h"

#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"

namespace vt::transfer {

namespace {

// shou columns of fields 2 to 15 (field 2 also goes into name, see storeValues).
const char* const kColumns[kPackageFields] = {
    "订单号", "姓名", "电话", "地址", "内件信息", "快递", "快递单号", "目的地", "目的地编码",
    "集包地", "集包地编码", "收件网点", "sendname", "sendphone", "saddr",
};

QList<QPair<QString, QVariant>> rowValues(const QStringList& r, const QString& now)
{
    QList<QPair<QString, QVariant>> v;
    v.append({QStringLiteral("订单号"), r.value(0)});
    v.append({QStringLiteral("tid"), r.value(0)});
    v.append({QStringLiteral("gid"), 0});
    v.append({QStringLiteral("orderno"), 1});
    v.append({QStringLiteral("ordercount"), 1});
    v.append({QStringLiteral("channel"), QStringLiteral("OTHERS")});
    v.append({QStringLiteral("statu"), QStringLiteral("等待发货")});
    v.append({QStringLiteral("creatime"), now});
    v.append({QStringLiteral("pay_time"), now});
    v.append({QStringLiteral("paytime"), now});
    for (int i = 1; i < kPackageFields; ++i)
        v.append({QString::fromUtf8(kColumns[i]), r.value(i)});
    v.append({QStringLiteral("name"), r.value(1)});
    v.append({QStringLiteral("收件网点编码"), QStringLiteral("1")});
    return v;
}

// After a rollback: the row being written is dropped and the list shows the table again, so
// no later navigation posts the failed row or shows rows that were rolled back.
void dropListChanges(vt::db::Dataset* list, bool useList)
{
    if (!useList)
        return;
    try {
        if (list->editing())
            list->cancel();
        list->requery();
    } catch (const vt::db::DbError&) {
        list->close();
    }
}

} // namespace

QString packagePassword(const QString& programFolder)
{
    return vt::text::IniFile(programFolder + "vsxut.dba").readString("package", "password", "7149");
}

QString packageRecord(const QStringList& values)
{
    QString out;
    for (int i = 0; i < kPackageFields; ++i) {
        QString v = values.value(i);
        v.replace(u',', QStringLiteral("，"));
        out += v + u',';
    }
    return out + QStringLiteral("\r\n");
}

QList<QStringList> readPackageText(const QString& text)
{
    QList<QStringList> records;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype comma = text.indexOf(u',', pos);
        if (comma < 0)
            break;
        QStringList r;
        r.reserve(kPackageFields);
        r << text.mid(pos, comma - pos);
        pos = comma + 1;
        qsizetype start15 = -1;
        bool complete = true;
        for (int i = 1; i < kPackageFields; ++i) {
            if (i == kPackageFields - 1)
                start15 = pos;
            comma = complete ? text.indexOf(u',', pos) : -1;
            if (comma < 0) {
                complete = false;
                r << QString();
                continue;
            }
            r << text.mid(pos, comma - pos);
            pos = comma + 1;
        }
        records << r;
        if (!complete)
            break;
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), start15);
        if (end < 0)
            break;
        pos = end + 2;
    }
    return records;
}

QList<QStringList> readPackage(const QByteArray& gbk)
{
    return readPackageText(vt::text::fromGbk(gbk));
}

bool importPackage(vt::db::Connection& conn, vt::db::Dataset* list, const QList<QStringList>& records,
                   const QDateTime& now, QString* error)
{
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const bool useList = list && list->active() && !list->baseTable().isEmpty();
    try {
        vt::db::Transaction t(conn);
        // The list is read again under the write lock: rows another connection removed since it
        // was shown are no longer found in it, so their orders are stored anew.
        if (useList)
            list->requery();
        vt::db::Statement find(conn, QStringLiteral("select id from shou where 订单号=:o order by id"));
        for (const QStringList& r : records) {
            const auto values = rowValues(r, stamp);
            if (useList && list->locate(QStringLiteral("订单号"), r.value(0))) {
                list->edit();
                for (const auto& [c, v] : values)
                    list->setValue(c, v);
                list->post();
                continue;
            }
            find.bind(QStringLiteral(":o"), r.value(0));
            QVariant id;
            if (find.next())
                id = find.value(0);
            find.reset();
            if (id.isValid()) {
                // In shou but not in the current list: the same order, so it is updated in place.
                QStringList sets;
                vt::db::Params p;
                for (int i = 0; i < values.size(); ++i) {
                    sets << QStringLiteral("[%1]=:v%2").arg(values[i].first).arg(i);
                    p.append({QStringLiteral(":v%1").arg(i), values[i].second});
                }
                p.append({QStringLiteral(":id"), id});
                conn.exec(QStringLiteral("update shou set %1 where id=:id").arg(sets.join(u',')), p);
                continue;
            }
            if (useList) {
                list->append();
                for (const auto& [c, v] : values)
                    list->setValue(c, v);
                list->post();
                continue;
            }
            QStringList cols, names;
            vt::db::Params p;
            for (int i = 0; i < values.size(); ++i) {
                cols << QStringLiteral("[%1]").arg(values[i].first);
                names << QStringLiteral(":v%1").arg(i);
                p.append({names.last(), values[i].second});
            }
            conn.exec(QStringLiteral("insert into shou (%1) values (%2)").arg(cols.join(u','), names.join(u',')), p);
        }
        t.commit();
    } catch (const vt::db::DbError& e) {
        if (error)
            *error = e.message();
        dropListChanges(list, useList);
        return false;
    }
    return true;
}

} // namespace vt::transfer
