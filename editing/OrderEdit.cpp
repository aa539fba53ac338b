#include "editing/OrderEdit.h"

#include "platform/db/Database.h"
#include "platform/db/Dataset.h"

#include <algorithm>
#include <optional>

namespace vt::editing {

namespace {

QVariant at(const vt::db::Dataset& list, int recNo, const char* field)
{
    return list.valueAt(recNo, list.fieldIndex(QString::fromUtf8(field)));
}

EntryItem lineOf(qint64 id, const QString& code, const QString& title, const QString& props, double price,
                 qint64 quantity)
{
    EntryItem i;
    i.id = QString::number(id);
    i.code = code;
    i.title = title;
    i.props = props;
    i.price = price;
    i.quantity = quantity;
    return i;
}

// "in '<path>'" of the history file; the file is attached outside any transaction first.
QString historyTable(vt::db::Connection& work, const QString& historyPath)
{
    QString path = historyPath;
    const QString table = QStringLiteral("shou in '%1'").arg(path.replace(u'\'', QStringLiteral("''")));
    work.scalar(QStringLiteral("select count(*) from ") + table);
    return table;
}

QString placeholders(const QString& prefix, int n, vt::db::Params& p, const QList<QVariant>& values)
{
    QStringList names;
    for (int i = 0; i < n; ++i) {
        names << QStringLiteral(":%1%2").arg(prefix).arg(i);
        p.append({names.last(), values[i]});
    }
    return names.join(u',');
}

} // namespace

int headRow(const vt::db::Dataset& list, int recNo)
{
    if (at(list, recNo, "gid").toInt() < 2)
        return recNo;
    // A further row: its order's head is the listed row of its tid that is no further row, the
    // one with orderno 1 first; the sort may list it anywhere.
    const QString tid = at(list, recNo, "tid").toString();
    int sameTid = 0;
    for (int r = 1; r <= list.recordCount(); ++r) {
        if (at(list, r, "gid").toInt() > 1 || at(list, r, "tid").toString() != tid)
            continue;
        if (at(list, r, "orderno").toInt() == 1)
            return r;
        if (sameTid == 0)
            sameTid = r;
    }
    if (sameTid > 0)
        return sameTid;
    // The head is not listed: the nearest row above that is no further row.
    while (recNo > 1 && at(list, recNo, "gid").toInt() > 1)
        --recNo;
    return recNo;
}

QList<EntryItem> orderLines(vt::db::Connection& c, const vt::db::Dataset& list, int head)
{
    QList<EntryItem> out;
    const int count = list.recordCount();
    const QString tid = at(list, head, "tid").toString();
    int n = std::max(1, at(list, head, "ordercount").toInt());
    // Every stored line of the order is loaded, whatever its line count says: a line the window
    // does not hold would keep the old recipient under the order.
    const qint64 stored = c.scalar(QStringLiteral("select count(*) from shou where tid=:t"), {{":t", tid}}).toLongLong();
    if (stored > n || (n > 1 && (head >= count || at(list, head + 1, "gid").toInt() < 2))) {
        // The other lines are not listed under the head: all stored rows of the order.
        vt::db::Dataset q(&c);
        q.setSql(QStringLiteral("select id,商家编码,品名,规格,单价,数量 from shou where tid=:t order by orderno,id"));
        q.setParam(QStringLiteral(":t"), tid);
        q.open();
        for (q.first(); !q.eof(); q.next())
            out << lineOf(q.asInteger("id"), q.asString("商家编码"), q.asString("品名"), q.asString("规格"),
                          q.asFloat("单价"), q.asInteger("数量"));
        return out;
    }
    for (int r = head; r < head + n && r <= count; ++r) {
        if (r > head && (at(list, r, "gid").toInt() < 2 || at(list, r, "tid").toString() != tid))
            break;
        out << lineOf(at(list, r, "id").toLongLong(), at(list, r, "商家编码").toString(), at(list, r, "品名").toString(),
                      at(list, r, "规格").toString(), at(list, r, "单价").toDouble(), at(list, r, "数量").toLongLong());
    }
    return out;
}

QString detailWithoutTown(const QString& detail, const QString& town)
{
    return !town.isEmpty() && detail.startsWith(town) ? detail.mid(town.size()) : detail;
}

std::pair<bool, bool> paymentBoxes(const QString& type, bool keepCollect)
{
    if (type == QLatin1String("cod"))
        return {true, keepCollect};
    return {false, type == QLatin1String("d2")};
}

QString stripLeadingRegion(QString detail, const QStringList& names)
{
    // Longest names first, each at most once, while the address still starts with one.
    QStringList left = names;
    left.removeAll(QString());
    std::sort(left.begin(), left.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (bool found = true; found;) {
        found = false;
        for (int i = 0; i < left.size(); ++i) {
            if (detail.startsWith(left[i], Qt::CaseInsensitive)) {
                detail.remove(0, left[i].size());
                left.removeAt(i);
                found = true;
                break;
            }
        }
    }
    return detail;
}

QString receiverPhone(const QString& fixed, const QString& mobile)
{
    return (fixed.trimmed() + u' ' + mobile.trimmed()).trimmed();
}

QString wholeAddress(const Receiver& r)
{
    return (r.province == r.city ? QString() : r.province) + r.city + r.district + r.town + r.detail;
}

void RefreshHistoryCopy(vt::db::Connection& work, const QString& historyTableName, const QString& tid)
{
    // Every column, the id included: history rows keep the working rows' ids.
    QStringList cols = work.columns(QStringLiteral("shou"));
    for (QString& c : cols)
        c = QStringLiteral("[%1]").arg(c);
    work.exec(QStringLiteral("delete from ") + historyTableName + QStringLiteral(" where tid=:t"), {{":t", tid}});
    work.exec(QStringLiteral("insert into %1 (%2) select %2 from shou where tid=:t").arg(historyTableName, cols.join(u',')),
              {{":t", tid}});
}

namespace {

// Writes the values into row id; an archived order (outb 2) gets its history rows replaced in
// the same transaction.
void writeShownRow(vt::db::Connection& work, const QString& historyPath, qint64 id,
                   const QList<QPair<QString, QVariant>>& values)
{
    vt::db::Dataset row(&work);
    row.setSql(QStringLiteral("select tid,outb from shou where id=:id"));
    row.setParam(QStringLiteral(":id"), id);
    row.open();
    if (row.isEmpty())
        throw vt::db::DbError(QStringLiteral("订单已不存在！"));
    const QString tid = row.asString("tid");
    const bool archived = row.asInteger("outb") == 2;
    const QString history = archived ? historyTable(work, historyPath) : QString();
    QStringList sets;
    vt::db::Params p{{":id", id}};
    for (int i = 0; i < values.size(); ++i) {
        sets << QStringLiteral("[%1]=:v%2").arg(values[i].first).arg(i);
        p.append({QStringLiteral(":v%1").arg(i), values[i].second});
    }
    vt::db::Transaction t(work);
    work.exec(QStringLiteral("update shou set %1 where id=:id").arg(sets.join(u',')), p);
    if (archived)
        RefreshHistoryCopy(work, history, tid);
    t.commit();
}

} // namespace

void saveReceiver(vt::db::Connection& work, const QString& historyPath, qint64 id, const Receiver& r)
{
    writeShownRow(work, historyPath, id,
                  {{"姓名", r.name}, {"name", r.name}, {"省", r.province}, {"城市", r.city}, {"区", r.district},
                   {"town", r.town}, {"手机", r.mobile.trimmed()}, {"固话", r.phone.trimmed()},
                   {"电话", receiverPhone(r.phone, r.mobile)}, {"地址", wholeAddress(r)}, {"详细地址", r.town + r.detail}});
}

void saveFlagMemo(vt::db::Connection& work, const QString& historyPath, qint64 id, int flag, const QString& memo)
{
    writeShownRow(work, historyPath, id, {{"旗帜", flag}, {"卖家备注", memo}});
}

QList<qint64> splitTicked(vt::db::Connection& c, EntryOrder o, const QString& newTid)
{
    QList<EntryItem> stay, move;
    for (const EntryItem& i : o.items)
        (i.gid == 1 ? move : stay) << i;
    auto single = [](EntryOrder& e) {
        if (e.items.size() == 1) {
            e.priceText = generalNumber(e.items.first().price);
            e.quantityText = QString::number(e.items.first().quantity);
        }
    };
    EntryOrder moved = o;
    o.items = stay;
    single(o);
    moved.items = move;
    moved.tid = newTid;
    moved.fromTid = o.tid;
    moved.paySequence = newTid;
    moved.freight = QStringLiteral("0");
    moved.received = o.received.trimmed().isEmpty() ? QString() : QStringLiteral("0");
    moved.freightCollect = !o.cashOnDelivery && o.freightCollect;
    moved.cashOnDelivery = false;
    single(moved);
    vt::db::Transaction t(c);
    const QList<qint64> ids = writeOrder(c, o);
    writeOrder(c, moved);
    t.commit();
    return ids;
}

std::optional<QString> splitQuantity(vt::db::Connection& c, qint64 id, qint64 n)
{
    vt::db::Dataset row(&c);
    row.setSql(QStringLiteral("select tid,数量,单价,cod,内件信息 from shou where id=:id"));
    row.setParam(QStringLiteral(":id"), id);
    row.open();
    if (row.isEmpty())
        return std::nullopt;
    const qint64 old = row.asInteger("数量");
    if (n < 1 || n >= old)
        return std::nullopt;
    const QString tid = row.asString("tid");
    const double price = row.asFloat("单价");
    const bool cod = row.asBoolean("cod");
    const QString contents = row.asString("内件信息");
    auto withQuantity = [&](qint64 q) {
        QString s = contents;
        const QString from = QStringLiteral("*%1").arg(old);
        const qsizetype at = s.indexOf(from);
        if (at >= 0)
            s.replace(at, from.size(), QStringLiteral("*%1").arg(q));
        return s;
    };
    const qint64 rest = old - n;
    static const char* copied[] = {"昵称", "订单号", "buyer_nick", "paytime", "pay_time", "creatime", "退款",
        "姓名", "电话", "固话", "手机", "详细地址", "省", "城市", "区", "town", "地址", "品名", "规格",
        "properties", "商家编码", "num_iid", "channel", "ordercount", "orderno", "gid", "单价", "cod", "type",
        "买家留言", "statu", "trade_from", "invoice_name"};
    QStringList cols;
    for (const char* col : copied)
        cols << QStringLiteral("[%1]").arg(QString::fromUtf8(col));
    vt::db::Transaction t(c);
    c.exec(QStringLiteral("insert into shou (%1,[name],tid,[数量],[总数量],[内件信息],[付款总额],[代收金额],[付款方式],[运费]) "
                          "select %1,[姓名],:t,:q,:q,:c,:p,:d,-2,0 from shou where id=:id")
               .arg(cols.join(u',')),
           {{":t", tid + u'1'}, {":q", rest}, {":c", withQuantity(rest)}, {":p", rest * price},
            {":d", cod ? rest * price : 0.0}, {":id", id}});
    c.exec(QStringLiteral("update shou set tid=:t,[数量]=:q,[总数量]=:q,[付款总额]=:p,[内件信息]=:c,"
                          "[付款方式]=case when coalesce([付款方式],0)=0 then -1 else [付款方式] end%1 where id=:id")
               .arg(cod ? QStringLiteral(",[代收金额]=:p") : QString()),
           {{":t", tid + u'0'}, {":q", n}, {":p", n * price}, {":c", withQuantity(n)}, {":id", id}});
    t.commit();
    return tid + u'0';
}

void unarchiveOrder(vt::db::Connection& work, const QString& historyPath, const QString& tid)
{
    const QString history = historyTable(work, historyPath);
    vt::db::Transaction t(work);
    work.exec(QStringLiteral("delete from ") + history + QStringLiteral(" where tid=:t"), {{":t", tid}});
    work.exec(QStringLiteral("update shou set outb=1 where tid=:t"), {{":t", tid}});
    t.commit();
}

QList<ListRow> listRows(const vt::db::Dataset& list)
{
    QList<ListRow> out;
    for (int r = 1; r <= list.recordCount(); ++r)
        out.append({at(list, r, "id").toLongLong(), at(list, r, "tid").toString(), at(list, r, "gid").toInt(),
                    at(list, r, "ordercount").toInt(), at(list, r, "outb").toInt()});
    return out;
}

void deleteOrders(vt::db::Connection& work, const QList<ListRow>& rows, int current)
{
    QList<ListRow> chosen;
    for (const ListRow& r : rows)
        if (r.gid == 1)
            chosen << r;
    if (chosen.isEmpty() && current >= 0 && current < rows.size())
        chosen << rows[current];
    vt::db::Transaction t(work);
    for (const ListRow& r : chosen) {
        if (r.ordercount < 2)
            work.exec(QStringLiteral("delete from shou where id=:id"), {{":id", r.id}});
        else
            work.exec(QStringLiteral("delete from shou where tid=:t"), {{":t", r.tid}});
    }
    t.commit();
}

BatchTargets batchTargets(vt::db::Connection& work, const QList<ListRow>& rows, int current)
{
    QList<qint64> ids;
    QStringList historyTids;
    for (const ListRow& r : rows) {
        if (r.gid != 1)
            continue;
        ids << r.id;
        if (r.outb == 2 && !historyTids.contains(r.tid))
            historyTids << r.tid;
    }
    if (ids.isEmpty() && current >= 0 && current < rows.size()) {
        const QString tid = rows[current].tid;
        for (const ListRow& r : rows)
            if (r.tid == tid && r.gid == 0)
                ids << r.id;
        historyTids = {tid};
    }
    return {vt::orderlist::OrderTargets::ofIds(work, ids), historyTids};
}

int batchSet(vt::db::Connection& work, const QString& historyPath, const BatchTargets& targets, BatchField field,
             const QVariant& value)
{
    const QString column = field == BatchField::Remark ? QStringLiteral("卖家备注") : QStringLiteral("总重");
    QList<QVariant> ids, historyTids;
    for (qint64 id : targets.rows.ids())
        ids << id;
    for (const QString& tid : targets.historyTids)
        historyTids << tid;
    if (ids.isEmpty())
        return 0;
    const QString history = historyPath.isEmpty() ? QString() : historyTable(work, historyPath);
    vt::db::Transaction t(work);
    vt::db::Params p{{":v", value}};
    const int changed = work.exec(QStringLiteral("update shou set [%1]=:v where id in (%2)")
                                      .arg(column, placeholders(QStringLiteral("i"), int(ids.size()), p, ids)),
                                  p);
    if (!history.isEmpty() && !historyTids.isEmpty()) {
        vt::db::Params h{{":v", value}};
        work.exec(QStringLiteral("update %1 set [%2]=:v where tid in (%3)")
                      .arg(history, column, placeholders(QStringLiteral("t"), int(historyTids.size()), h, historyTids)),
                  h);
    }
    t.commit();
    return changed;
}

int batchSet(vt::db::Connection& work, const QString& historyPath, const QList<ListRow>& rows, int current,
             BatchField field, const QVariant& value)
{
    return batchSet(work, historyPath, batchTargets(work, rows, current), field, value);
}

} // namespace vt::editing
