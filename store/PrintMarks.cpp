/*
 * Gives the marks of a printed order, as a statement for all rows of a tid or as values for one
 * row.
 */
#include "store/PrintMarks.h"

namespace vt::store {

QString orderMarkStatement(PrintedDocument doc)
{
    return doc == PrintedDocument::DeliveryNote
               ? QStringLiteral("update shou set 货单打印=true where tid=:tid")
               : QStringLiteral("update shou set 快单打印=true,outb=1,printime=Now() where tid=:tid");
}

vt::db::Params rowMarkValues(PrintedDocument doc, int outb, const QVariant& printime)
{
    if (doc == PrintedDocument::DeliveryNote)
        return {{QStringLiteral("货单打印"), true}};
    vt::db::Params values{{QStringLiteral("快单打印"), true}};
    // An outb of 2 stays 2 here, while the order statement sets 1 on all the rows.
    if (outb == 0)
        values.append({QStringLiteral("outb"), 1});
    values.append({QStringLiteral("printime"), printime});
    return values;
}

} // namespace vt::store
