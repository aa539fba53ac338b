#pragma once
// The statements of the history page that change the databases, each whole or not at all.
#include "platform/db/Database.h"

#include <QString>
#include <QVariant>

namespace vt::transfer {

// Ship pass: every history row whose 订单号 is that of a working row with outb 3 gets 已发货 and
// that row's sendtime; those working rows get outb 2. One transaction over both files (the
// history attached to the working connection). Returns the working rows marked.
int markShippedInHistory(vt::db::Connection& working, const QString& historyPath);

// Print pass: copies the working rows with outb=v into the history and marks them 2, in one
// transaction on the working connection with the history attached, so a row is never marked
// copied without being copied, nor copied twice. Columns go by name: a history whose columns were
// added in another order gets every value in its own column, and one lacking a column fails.
// Returns the working rows marked. Throws DbError.
int archiveOrders(vt::db::Connection& working, const QString& historyPath, int v);

// The commands below act on the order of a listed history row, named by the row's key
// (store/HistoryKeys.h) and its tid as listed: a row deleted or replaced since (another machine
// deleted, returned or archived it again) is refused. The seller's message for such a refusal;
// a row listed without a key (the history could not be written to give it one) is named so.
QString historyRowRefusal(const QString& tid, const QVariant& rowKey);

// Deletes every history row of the order, in one transaction with the check of the listed row;
// false (nothing deleted) when that row is gone or replaced.
bool deleteHistoryOrder(vt::db::Connection& history, const QString& tid, const QVariant& rowKey);

enum class ReturnResult { Returned, AlreadyPresent, NotFound };
// Copies every history row of the order into the working table (columns by name, new row ids)
// and deletes them from the history, in one transaction with the check of the listed row
// (NotFound when it is gone or replaced). An order already in the working table is left alone
// in both.
ReturnResult returnHistoryOrder(vt::db::Connection& working, const QString& historyPath, const QString& tid,
                                const QVariant& rowKey);

// Compacts the history file into item.de next to it and puts the copy in its place; false when
// the file is in use elsewhere or the copy failed (the file is then untouched).
bool compactHistoryDatabase(const QString& historyPath);

} // namespace vt::transfer
