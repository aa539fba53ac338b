#pragma once
// Print offsets and print marks shared by the print commands and the print dialog.
#include "store/OrderShape.h"
#include "store/PrintMarks.h"
#include <QString>

namespace vt::db { class Connection; }

namespace vt::printing {

// Offsets are shown in centimetres with two decimals and stored in rm.dba as the whole part,
// truncated toward zero, of centimetres x 10000. The conversion works on the decimal text, so
// "0.57" gives 5700 exactly. "." and "," both serve as the decimal mark ("1,5" is 1.5). ok is
// false for text that is not a number.
int offsetToStored(const QString& centimetres, bool* ok);
// The offset typed in centimetres, read as offsetToStored reads it (four decimals).
double offsetCentimetres(const QString& text, bool* ok);
QString storedOffsetText(int stored);
// What the seller reads for an offset that is not a number.
QString invalidNumberMessage(const QString& text);

// The print marks of one printed order, by the one rule of store/PrintMarks: an express waybill
// sets 快单打印 and printime and, on a one-row order, outb 1 only when it was 0; every row of an
// order of several rows gets outb 1. A delivery note sets 货单打印. Throws vt::db::DbError.
using PrintedDocument = vt::store::PrintedDocument;
void writePrintMarks(vt::db::Connection& c, qint64 rowId, PrintedDocument doc);
// The same for an order as it was read before its print, in one transaction that first checks the
// order still has that shape (its number, head or line of which order, its rows): an order merged,
// split or gone meanwhile throws vt::store::OrderRefused naming it, and nothing is written.
void writePrintMarks(vt::db::Connection& c, const vt::store::OrderTarget& asRead, PrintedDocument doc);

} // namespace vt::printing
