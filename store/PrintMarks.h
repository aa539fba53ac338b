#pragma once
// The marks a printed order gets: one rule for the program's print commands and the printing
// library's batch.
#include "platform/db/Database.h"
#include <QString>
#include <QVariant>

namespace vt::store {

enum class PrintedDocument { Waybill, DeliveryNote };

// The statement that marks every row of an order of several rows, by its tid (:tid): 货单打印 for
// a delivery note; 快单打印, outb 1 and printime for an express waybill.
QString orderMarkStatement(PrintedDocument doc);
// The values the printed row itself gets: 货单打印 for a delivery note; 快单打印, printime and
// outb 1 only when it was 0 (outb as read) for an express waybill.
vt::db::Params rowMarkValues(PrintedDocument doc, int outb, const QVariant& printime);

} // namespace vt::store
