/*
 * Reads, corrects, splits, archives back and deletes orders kept as rows of the table shou, where
 * the rows of one order share a tid. One part turns list rows or stored rows into entry items and
 * prepares address, phone and payment values for the windows; the other writes changes back. A
 * write that touches the history file first gets its table name from historyTable, then opens its
 * transaction, because the attaching has to happen before. Apart from unarchiveOrder, the writers
 * then compare the stored order with what was read earlier, and commit comes last, so a refusal or
 * database error leaves before it.
 */
#include "editing/OrderEdit.h"

#include "orderlist/OrderList.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"

#include <algorithm>
#include <optional>

namespace vt::editing {

namespace {

// Record numbers start at 1 here: orderLines accepts rows up to and including recordCount. Field
// names are UTF-8 literals, many of them Chinese, hence fromUtf8.
QVariant at(const vt::db::Dataset& list, int recNo, const char* field)
{
    return list.valueAt(recNo, list.fieldIndex(QString::fromUtf8(field)));
}

EntryItem lineOf(qint64 id, const QString& code, const QString& title, const QString& props, double price,
                 qint64 quantity)
{
    // Fields not set here, gid among them, keep the defaults of EntryItem, so an item loaded this
    // way carries no tick from the list.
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
    // An apostrophe in the path is doubled so that it cannot end the SQL literal early: D:/a'b.db
    // becomes 'D:/a''b.db'. The replacement edits its string in place, hence the local copy.
    const QString table = QStringLiteral("shou in '%1'").arg(path.replace(u'\'', QStringLiteral("''")));
    // The count itself is not used; the query runs for its side effect, so callers must call this
    // before they construct their Transaction.
    work.scalar(QStringLiteral("select count(*) from ") + table);
    return table;
}

// Returns the names for an "in (...)" list and appends the matching values to p: prefix "i" with
// three values gives ":i0,:i1,:i2". The values must number at least n, and the prefix must differ
// from the other names already in p, such as ":v".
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

QList<EntryItem> orderLines(vt::db::Connection& c, const vt::db::Dataset& list, int head)
{
    QList<EntryItem> out;
    const int count = list.recordCount();
    const QString tid = at(list, head, "tid").toString();
    // A missing or zero ordercount still counts as one line, the head itself.
    int n = std::max(1, at(list, head, "ordercount").toInt());
    // Every stored line of the order is loaded, whatever its line count says: a line the window
    // does not hold would keep the old recipient under the order.
    const qint64 stored = c.scalar(QStringLiteral("select count(*) from shou where tid=:t"), {{":t", tid}}).toLongLong();
    // The list is used only when it can hold the whole order. With ordercount 3 and 3 stored rows,
    // a next row of gid 2 or more keeps the list path; a next row of gid 0, or a head on the last
    // row, goes to the database. So does ordercount 1 with 2 stored rows.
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
    // Head 5 with n 3 takes rows 5, 6 and 7. The walk ends early at a row that is another head
    // (gid below 2) or has another tid, so lines of the following order are not mixed in.
    for (int r = head; r < head + n && r <= count; ++r) {
        if (r > head && (at(list, r, "gid").toInt() < 2 || at(list, r, "tid").toString() != tid))
            break;
        out << lineOf(at(list, r, "id").toLongLong(), at(list, r, "商家编码").toString(), at(list, r, "品名").toString(),
                      at(list, r, "规格").toString(), at(list, r, "单价").toDouble(), at(list, r, "数量").toLongLong());
    }
    return out;
}

QStringList entryLineColumns()
{
    // These are the same five columns orderLines reads for an item, besides its id; a column added
    // here has to be carried through lineOf as well to reach the item.
    return {"品名", "规格", "商家编码", "单价", "数量"};
}

QStringList entryHeadColumns()
{
    return QStringList{"订单号", "creatime", "昵称", "姓名", "手机", "固话", "省", "城市", "区", "town", "详细地址",
                       "运费", "付款总额", "卖家备注", "保价金额", "sendname", "sendphone", "type"}
           + entryLineColumns();
}

QString detailWithoutTown(const QString& detail, const QString& town)
{
    // Undoes the joining in saveReceiver, which stores town and detail together in 详细地址. The town
    // goes once and only from the front: town "AB" with "ABAB1" leaves "AB1".
    return !town.isEmpty() && detail.startsWith(town) ? detail.mid(town.size()) : detail;
}

std::pair<bool, bool> paymentBoxes(const QString& type, bool keepCollect)
{
    if (type == QLatin1String("cod"))
        return {true, keepCollect};
    // Without cash on delivery the type alone decides and keepCollect is ignored: "d2" gives
    // {false, true}, any other type {false, false}.
    return {false, type == QLatin1String("d2")};
}

QString stripLeadingRegion(QString detail, const QStringList& names)
{
    // Longest names first, each at most once, while the address still starts with one.
    QStringList left = names;
    // Every string starts with the empty string, so an empty name would count as a match without
    // shortening the address.
    left.removeAll(QString());
    // With 广东 tried before 广东省, the address 广东省广州市 would lose only 广东 and keep a stray 省, after
    // which no further name would match.
    std::sort(left.begin(), left.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // Each hit restarts the search from the longest name left, since the names may stand in the
    // address in any order: 广东省广州市天河区1号 loses one name per pass and ends as 1号. The pass that
    // finds nothing ends the loop.
    for (bool found = true; found;) {
        found = false;
        for (int i = 0; i < left.size(); ++i) {
            if (detail.startsWith(left[i], Qt::CaseInsensitive)) {
                detail.remove(0, left[i].size());
                left.removeAt(i);
                found = true;
                // The list has just lost an element, so the index is not used further; the next
                // pass begins again at 0.
                break;
            }
        }
    }
    return detail;
}

QString receiverPhone(const QString& fixed, const QString& mobile)
{
    // The outer trim removes the joining blank when one number is missing: an empty fixed line and
    // "138" give "138", and two empty numbers give an empty text.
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
    // The old copy goes first because the new rows bring the same ids; inserting beside them would
    // leave duplicates or clash on the id. If the working table has no row of this tid, the
    // history ends up without the order.
    work.exec(QStringLiteral("delete from ") + historyTableName + QStringLiteral(" where tid=:t"), {{":t", tid}});
    // One column list serves both sides, so each value lands in the column of its own name, and
    // the history table must have every working column. Both arguments go into a single arg call,
    // which keeps a percent sign in the history path from being taken for a placeholder.
    work.exec(QStringLiteral("insert into %1 (%2) select %2 from shou where tid=:t").arg(historyTableName, cols.join(u',')),
              {{":t", tid}});
}

namespace {

// Writes the values into the shown row, while its order still holds what the window read; an
// archived order (outb 2) gets its history rows replaced in the same transaction.
bool writeShownRow(vt::db::Connection& work, const QString& historyPath, const vt::orderlist::OrderTarget& shown,
                   const QList<QPair<QString, QVariant>>& values)
{
    // Nothing changed means no attaching, no transaction and also no check whether the order is
    // still the same.
    if (values.isEmpty())
        return false;
    // The history file is attached before the transaction begins.
    const QString history = historyTable(work, historyPath);
    // Column names go into the SQL text and must therefore be fixed names from the callers; the
    // values are bound. A changed receiver name gives "[姓名]=:v0,[name]=:v1".
    QStringList sets;
    vt::db::Params p{{":id", shown.id}};
    for (int i = 0; i < values.size(); ++i) {
        sets << QStringLiteral("[%1]=:v%2").arg(values[i].first).arg(i);
        p.append({QStringLiteral(":v%1").arg(i), values[i].second});
    }
    vt::db::Transaction t(work);
    // The comparison runs inside the writing transaction, and the throw leaves it before commit.
    if (const auto f = vt::orderlist::OrderTargets::check(work, shown); f.state != vt::orderlist::OrderTargets::State::Same)
        throw vt::orderlist::OrderRefused(vt::orderlist::OrderTargets::refusal(shown, f));
    work.exec(QStringLiteral("update shou set %1 where id=:id").arg(sets.join(u',')), p);
    vt::db::Dataset row(&work);
    row.setSql(QStringLiteral("select tid,outb from shou where id=:id"));
    row.setParam(QStringLiteral(":id"), shown.id);
    row.open();
    // Read after the update in the same transaction, so the history copy already contains the new
    // values. The update touches one row, but the copy is renewed for all rows of its tid.
    if (!row.isEmpty() && row.asInteger("outb") == 2)
        RefreshHistoryCopy(work, history, row.asString("tid"));
    t.commit();
    return true;
}

} // namespace

QStringList detailsColumns()
{
    return {"订单号", "creatime", "paytime", "退款", "昵称", "买家留言", "姓名", "手机", "固话",
            "省", "城市", "区", "town", "详细地址", "卖家备注", "旗帜"};
}

bool saveReceiver(vt::db::Connection& work, const QString& historyPath, const vt::orderlist::OrderTarget& shown,
                  const Receiver& before, const Receiver& after)
{
    QList<QPair<QString, QVariant>> values;
    // Both name columns are written together so that they stay equal.
    if (after.name != before.name)
        values << QPair<QString, QVariant>{"姓名", after.name} << QPair<QString, QVariant>{"name", after.name};
    if (after.province != before.province)
        values.append({"省", after.province});
    if (after.city != before.city)
        values.append({"城市", after.city});
    if (after.district != before.district)
        values.append({"区", after.district});
    if (after.town != before.town)
        values.append({"town", after.town});
    // The comparison uses the raw text and the write the trimmed one, so an added blank alone
    // still counts as a change.
    if (after.mobile != before.mobile)
        values.append({"手机", after.mobile.trimmed()});
    if (after.phone != before.phone)
        values.append({"固话", after.phone.trimmed()});
    // 电话 is derived from both numbers, so a change of either rebuilds it.
    if (after.mobile != before.mobile || after.phone != before.phone)
        values.append({"电话", receiverPhone(after.phone, after.mobile)});
    // The joined results are compared, not the parts: text moved from the town to the start of the
    // detail changes town but leaves 地址 and 详细地址 as they are.
    if (wholeAddress(after) != wholeAddress(before))
        values.append({"地址", wholeAddress(after)});
    if (after.town + after.detail != before.town + before.detail)
        values.append({"详细地址", after.town + after.detail});
    return writeShownRow(work, historyPath, shown, values);
}

bool saveFlagMemo(vt::db::Connection& work, const QString& historyPath, const vt::orderlist::OrderTarget& shown,
                  int flagBefore, const QString& memoBefore, int flag, const QString& memo)
{
    QList<QPair<QString, QVariant>> values;
    if (flag != flagBefore)
        values.append({"旗帜", flag});
    if (memo != memoBefore)
        values.append({"卖家备注", memo});
    return writeShownRow(work, historyPath, shown, values);
}

QList<qint64> splitTicked(vt::db::Connection& c, EntryOrder o, const QString& newTid,
                          const vt::orderlist::OrderTargets& held)
{
    QList<EntryItem> stay, move;
    for (const EntryItem& i : o.items)
        (i.gid == 1 ? move : stay) << i;
    // An order left with exactly one item shows that item's price and quantity at its head; with
    // more items the texts of the original order stay.
    auto single = [](EntryOrder& e) {
        if (e.items.size() == 1) {
            e.priceText = generalNumber(e.items.first().price);
            e.quantityText = QString::number(e.items.first().quantity);
        }
    };
    // Copied before the items are divided, so the new order inherits the receiver and the other
    // head fields; the lines below replace only what must differ.
    EntryOrder moved = o;
    o.items = stay;
    single(o);
    moved.items = move;
    moved.tid = newTid;
    moved.fromTid = o.tid;
    moved.paySequence = newTid;
    moved.freight = QStringLiteral("0");
    // A blank received amount stays blank rather than turning into a zero.
    moved.received = o.received.trimmed().isEmpty() ? QString() : QStringLiteral("0");
    // Freight collect passes to the new order only if the original is not cash on delivery, so
    // this reads o and not moved, whose flag is cleared next.
    moved.freightCollect = !o.cashOnDelivery && o.freightCollect;
    moved.cashOnDelivery = false;
    single(moved);
    vt::db::Transaction t(c);
    held.requireSame(c);
    const QList<qint64> ids = writeOrder(c, o);
    writeOrder(c, moved);
    t.commit();
    return ids;
}

std::optional<QString> splitQuantity(vt::db::Connection& c, qint64 id, qint64 n, const vt::orderlist::OrderTargets& held)
{
    // The line is read in the transaction that writes it.
    vt::db::Transaction t(c);
    held.requireSame(c);
    vt::db::Dataset row(&c);
    row.setSql(QStringLiteral("select tid,数量,单价,cod,内件信息 from shou where id=:id"));
    row.setParam(QStringLiteral(":id"), id);
    row.open();
    if (row.isEmpty())
        return std::nullopt;
    const qint64 old = row.asInteger("数量");
    // Both parts must keep at least one piece: a quantity of 5 accepts 1 to 4, a quantity of 1
    // accepts nothing. Returning here leaves the transaction uncommitted, with nothing written
    // yet.
    if (n < 1 || n >= old)
        return std::nullopt;
    const QString tid = row.asString("tid");
    const double price = row.asFloat("单价");
    const bool cod = row.asBoolean("cod");
    const QString contents = row.asString("内件信息");
    // Carries the new count into the contents text by replacing the first "*old": "Shirt*5" split
    // at 2 becomes "Shirt*2" and "Shirt*3". A text without that mark is returned unchanged.
    auto withQuantity = [&](qint64 q) {
        QString s = contents;
        const QString from = QStringLiteral("*%1").arg(old);
        const qsizetype at = s.indexOf(from);
        if (at >= 0)
            s.replace(at, from.size(), QStringLiteral("*%1").arg(q));
        return s;
    };
    const qint64 rest = old - n;
    // Columns taken over as they are. Those that differ between the two parts are missing here and
    // get their own values in the insert; a new shou column is not copied until it is added to one
    // of the two.
    static const char* copied[] = {"昵称", "订单号", "buyer_nick", "paytime", "pay_time", "creatime", "退款",
        "姓名", "电话", "固话", "手机", "详细地址", "省", "城市", "区", "town", "地址", "品名", "规格",
        "properties", "商家编码", "num_iid", "channel", "ordercount", "orderno", "gid", "单价", "cod", "type",
        "买家留言", "statu", "trade_from", "invoice_name"};
    QStringList cols;
    for (const char* col : copied)
        cols << QStringLiteral("[%1]").arg(QString::fromUtf8(col));
    // For tid T, quantity 5, price 10 and n 2, this adds T1 with quantity 3 and amount 30, and the
    // update below turns the old row into T0 with 2 and 20. The id is not in the column list, so
    // the copy does not take over the old one.
    c.exec(QStringLiteral("insert into shou (%1,[name],tid,[数量],[总数量],[内件信息],[付款总额],[代收金额],[付款方式],[运费]) "
                          "select %1,[姓名],:t,:q,:q,:c,:p,:d,-2,0 from shou where id=:id")
               .arg(cols.join(u',')),
           {{":t", tid + u'1'}, {":q", rest}, {":c", withQuantity(rest)}, {":p", rest * price},
            {":d", cod ? rest * price : 0.0}, {":id", id}});
    // A 付款方式 that is null or 0 becomes -1, any other value stays. 代收金额 is rewritten only for a
    // cash-on-delivery line.
    c.exec(QStringLiteral("update shou set tid=:t,[数量]=:q,[总数量]=:q,[付款总额]=:p,[内件信息]=:c,"
                          "[付款方式]=case when coalesce([付款方式],0)=0 then -1 else [付款方式] end%1 where id=:id")
               .arg(cod ? QStringLiteral(",[代收金额]=:p") : QString()),
           {{":t", tid + u'0'}, {":q", n}, {":p", n * price}, {":c", withQuantity(n)}, {":id", id}});
    t.commit();
    return tid + u'0';
}

void unarchiveOrder(vt::db::Connection& work, const QString& historyPath, const QString& tid)
{
    // Named before the transaction for the attaching. The order is addressed by tid alone, without
    // comparing it to an earlier reading.
    const QString history = historyTable(work, historyPath);
    vt::db::Transaction t(work);
    work.exec(QStringLiteral("delete from ") + history + QStringLiteral(" where tid=:t"), {{":t", tid}});
    work.exec(QStringLiteral("update shou set outb=1 where tid=:t"), {{":t", tid}});
    t.commit();
}

QList<qint64> chosenOrders(const vt::orderlist::OrderList& list)
{
    QList<qint64> ids = list.tickedIds();
    // The result can still be empty, when nothing is ticked and the current row has no head with a
    // positive id; batchSet then returns 0.
    if (ids.isEmpty())
        if (const qint64 head = list.headOf(list.currentId()); head > 0)
            ids << head;
    return ids;
}

void deleteOrders(vt::db::Connection& work, const vt::orderlist::OrderTargets& orders)
{
    vt::db::Transaction t(work);
    // All orders are checked before the first delete, so one changed order stops the whole batch.
    orders.requireSame(work);
    for (const vt::orderlist::OrderTarget& o : orders.orders()) {
        // Rows are deleted by the ids held since the reading, not by tid, with one statement per
        // order. History rows are not touched.
        QList<QVariant> lines;
        for (qint64 id : o.lines)
            lines << id;
        vt::db::Params p;
        work.exec(QStringLiteral("delete from shou where id in (%1)")
                      .arg(placeholders(QStringLiteral("i"), int(lines.size()), p, lines)),
                  p);
    }
    t.commit();
}

QString batchColumn(BatchField field)
{
    return field == BatchField::Remark ? QStringLiteral("卖家备注") : QStringLiteral("总重");
}

BatchTargets batchTargets(vt::db::Connection& work, const vt::orderlist::OrderList& list, BatchField field)
{
    // Asked separately because chosenOrders hides whether its ids came from ticks or from the
    // current row.
    const bool ticked = !list.tickedIds().isEmpty();
    const QList<qint64> ids = chosenOrders(list);
    QStringList historyTids;
    for (const QVariantList& v : list.valuesOf(ids, {QStringLiteral("tid"), QStringLiteral("outb")})) {
        const QString tid = v.value(0).toString();
        // Ticked orders A (outb 2) and B (outb 1) give only A; B as the current order without
        // ticks is taken whatever its outb. Each tid is listed once, and an order without values
        // is passed over.
        if (!v.isEmpty() && (!ticked || v.value(1).toInt() == 2) && !historyTids.contains(tid))
            historyTids << tid;
    }
    return {vt::orderlist::OrderTargets::listed(work, list, ids, {batchColumn(field)}), historyTids};
}

int batchSet(vt::db::Connection& work, const QString& historyPath, const BatchTargets& targets, BatchField field,
             const QVariant& value)
{
    const QString column = batchColumn(field);
    QList<QVariant> ids, historyTids;
    for (qint64 id : targets.orders.ids())
        ids << id;
    for (const QString& tid : targets.historyTids)
        historyTids << tid;
    if (ids.isEmpty())
        return 0;
    // An empty path leaves the name empty, which skips the history update below.
    const QString history = historyPath.isEmpty() ? QString() : historyTable(work, historyPath);
    vt::db::Transaction t(work);
    targets.orders.requireSame(work);
    vt::db::Params p{{":v", value}};
    // Working rows are chosen by id, history rows by tid, so in the history each line of the order
    // gets the value. The returned count covers the working rows only.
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

} // namespace vt::editing
