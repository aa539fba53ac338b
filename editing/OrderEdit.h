#pragma once
// Stored orders corrected, split and changed in bulk: the pieces that work on the order list's
// rows and the databases, apart from the windows that drive them.
#include "editing/OrderEntry.h"
#include "orderlist/OrderTargets.h"

#include <QString>
#include <QStringList>

namespace vt::db { class Connection; class Dataset; }
namespace vt::orderlist { class OrderList; }

namespace vt::editing {

// The lines of the order headed by list row head: the rows under it in the list when they follow
// it, otherwise every stored row of its tid (in line order).
QList<EntryItem> orderLines(vt::db::Connection& c, const vt::db::Dataset& list, int head);

// The columns of a stored order that the order-entry window shows: those of the head row (its
// fields and item), and the item columns of a further line.
QStringList entryHeadColumns();
QStringList entryLineColumns();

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
// The details window's saves on the row the window shows: only the columns whose value the
// seller changed from the shown one are written (a new phone does not write the address again),
// in one transaction that first checks that the order still holds what the window read (else
// vt::orderlist::OrderRefused naming it, and nothing changes); an archived order (outb 2) gets its
// history rows replaced in the same transaction. False when nothing was changed (nothing written).
bool saveReceiver(vt::db::Connection& work, const QString& historyPath, const vt::orderlist::OrderTarget& shown,
                  const Receiver& before, const Receiver& after);
bool saveFlagMemo(vt::db::Connection& work, const QString& historyPath, const vt::orderlist::OrderTarget& shown,
                  int flagBefore, const QString& memoBefore, int flag, const QString& memo);
// The columns of the row the details window shows and the saves rely on.
QStringList detailsColumns();
// Inside a transaction: the history rows of tid replaced by the working rows ("shou in '<path>'").
void RefreshHistoryCopy(vt::db::Connection& work, const QString& historyTableName, const QString& tid);

// 分单: the unticked items stay in the order `o.tid` (the head keeps amounts, freight and cash on
// delivery); the ticked ones (gid 1) become the order newTid with zero amounts and freight, no
// cash on delivery and its own package sequence. The stored rows keep their times (pay_time).
// One transaction, which first checks that the order still holds what the window read (`held`;
// else vt::orderlist::OrderRefused and nothing changes). Returns the ids of the rows that stayed,
// in item order.
QList<qint64> splitTicked(vt::db::Connection& c, EntryOrder o, const QString& newTid,
                          const vt::orderlist::OrderTargets& held);

// Split by quantity of the stored line `id`: it keeps n as order tid+"0", a copy with the rest
// becomes tid+"1" (freight stays on the first; cash on delivery only where the line was). Returns
// the new tid of the line. Throws DbError, and vt::orderlist::OrderRefused (nothing changes) when
// the order no longer holds what the window read (`held`); refuses (nullopt) when n is not between
// 1 and the quantity minus 1.
std::optional<QString> splitQuantity(vt::db::Connection& c, qint64 id, qint64 n, const vt::orderlist::OrderTargets& held);

// Drops the history copy of an archived order and marks it for copying again, in both databases
// together (the history file is attached to the working connection).
void unarchiveOrder(vt::db::Connection& work, const QString& historyPath, const QString& tid);

// The orders a batch command acts on, by key: the ticked orders (gid 1), or the head of the
// current order when none is ticked.
QList<qint64> chosenOrders(const vt::orderlist::OrderList& list);

// 删除订单: every row of each order, as the orders stand at the write, in one transaction. An
// order that no longer has the shape it was read with (merged with another, split, gone) throws
// vt::orderlist::OrderRefused naming it, and nothing is deleted.
void deleteOrders(vt::db::Connection& work, const vt::orderlist::OrderTargets& orders);

// The orders 批量备注 / 批量设置总重量 act on, taken by key with the column they set as the list
// showed it, and the history rows of the same orders (ticked: only those already copied, outb 2;
// current: its tid).
enum class BatchField { Remark, Weight };
QString batchColumn(BatchField field);
struct BatchTargets {
    vt::orderlist::OrderTargets orders;
    QStringList historyTids;
};
BatchTargets batchTargets(vt::db::Connection& work, const vt::orderlist::OrderList& list, BatchField field);

// Sets 卖家备注 (remark) or 总重 (weight) on the head row of each target order and on its history
// rows, both databases in one transaction, while every order still holds what was read; else
// throws vt::orderlist::OrderRefused naming the order, and nothing changes. Returns the working
// rows changed.
int batchSet(vt::db::Connection& work, const QString& historyPath, const BatchTargets& targets, BatchField field,
             const QVariant& value);

} // namespace vt::editing
