#pragma once
// Stored orders corrected, split and changed in bulk: the pieces that work on the order list's
// rows and the databases, apart from the windows that drive them.
#include "editing/OrderEntry.h"
#include "orderlist/OrderTargets.h"

#include <QString>
#include <QStringList>

namespace vt::db { class Connection; class Dataset; }

namespace vt::editing {

// The list row (1-based) that heads the order of row recNo: the row itself when its gid is 0 or 1,
// else the listed row of the same tid with gid 0 or 1 (orderno 1 preferred) wherever it stands.
int headRow(const vt::db::Dataset& list, int recNo);

// The lines of the order headed by list row head: the rows under it in the list when they follow
// it, otherwise every stored row of its tid (in line order).
QList<EntryItem> orderLines(vt::db::Connection& c, const vt::db::Dataset& list, int head);

// 具体地址 as the window shows it: the detail address without the town it begins with.
QString detailWithoutTown(const QString& detail, const QString& town);

// The 代收货款 / 到付 boxes from shou.type: {cod ticked, freight collect ticked}; freight collect
// keeps `keepCollect` when the order is cash on delivery.
std::pair<bool, bool> paymentBoxes(const QString& type, bool keepCollect);

// The detail address without the region names it begins with: while the address starts with
// one of the names (each used once, longest first) that name goes; names inside it stay.
QString stripLeadingRegion(QString detail, const QStringList& names);

// The receiver of the order-details window.
struct Receiver {
    QString name, mobile, phone, province, city, district, town, detail;
};
// 电话: fixed line, a blank, mobile, trimmed.
QString receiverPhone(const QString& fixed, const QString& mobile);
// 地址: the parts run together, without the province when it equals the city.
QString wholeAddress(const Receiver& r);
// The details window's saves: only the row `id` changes; with outb 2 the history rows of its
// order are replaced from the working database in the same transaction.
void saveReceiver(vt::db::Connection& work, const QString& historyPath, qint64 id, const Receiver& r);
void saveFlagMemo(vt::db::Connection& work, const QString& historyPath, qint64 id, int flag, const QString& memo);
// Inside a transaction: the history rows of tid replaced by the working rows ("shou in '<path>'").
void RefreshHistoryCopy(vt::db::Connection& work, const QString& historyTableName, const QString& tid);

// 分单: the unticked items stay in the order `o.tid` (the head keeps amounts, freight and cash on
// delivery); the ticked ones (gid 1) become the order newTid with zero amounts and freight, no
// cash on delivery and its own package sequence. The stored rows keep their times (pay_time).
// One transaction; returns the ids of the rows that stayed, in item order.
QList<qint64> splitTicked(vt::db::Connection& c, EntryOrder o, const QString& newTid);

// Split by quantity of the stored line `id`: it keeps n as order tid+"0", a copy with the rest
// becomes tid+"1" (freight stays on the first; cash on delivery only where the line was). Returns
// the new tid of the line. Throws DbError; refuses (nullopt) when n is not between 1 and the
// quantity minus 1.
std::optional<QString> splitQuantity(vt::db::Connection& c, qint64 id, qint64 n);

// Drops the history copy of an archived order and marks it for copying again, in both databases
// together (the history file is attached to the working connection).
void unarchiveOrder(vt::db::Connection& work, const QString& historyPath, const QString& tid);

// Rows of the order list the batch commands act on.
struct ListRow {
    qint64 id = 0;
    QString tid;
    int gid = 0;
    int ordercount = 0;
    int outb = 0;
};
QList<ListRow> listRows(const vt::db::Dataset& list);

// 删除订单: the ticked orders of the list (single-row ones by id, others with all rows of their
// tid), or the order of row `current` (0-based) when none is ticked. One transaction.
void deleteOrders(vt::db::Connection& work, const QList<ListRow>& rows, int current);

// The rows 批量备注 / 批量设置总重量 act on: the ticked rows of the list, or the unticked rows of
// the current order (0-based row `current`) when none is ticked; and the history rows of the same
// orders (ticked: only those already copied, outb 2; current: its tid). Taken by key when the
// panel opens, so a list read again meanwhile changes nothing.
struct BatchTargets {
    vt::orderlist::OrderTargets rows;
    QStringList historyTids;
};
BatchTargets batchTargets(vt::db::Connection& work, const QList<ListRow>& rows, int current);

// Sets 卖家备注 (remark) or 总重 (weight) on the target rows that still exist and on their
// history rows. Both databases change in one transaction. Returns the working rows changed.
enum class BatchField { Remark, Weight };
int batchSet(vt::db::Connection& work, const QString& historyPath, const BatchTargets& targets, BatchField field,
             const QVariant& value);
// The same on the targets of the list's rows as they are now.
int batchSet(vt::db::Connection& work, const QString& historyPath, const QList<ListRow>& rows, int current,
             BatchField field, const QVariant& value);

} // namespace vt::editing
