/*
 * Reads or writes one of an account's four rights by its column name, so callers can pass the
 * column as data; an unknown name reads as 0 and writes nothing.
 */
#include "orderlist/AccountRow.h"

qint64 AccountRow::right(const QString& column) const
{
    if (column == QLatin1String("odedit")) return odedit;
    if (column == QLatin1String("mbedit")) return mbedit;
    if (column == QLatin1String("sysedit")) return sysedit;
    if (column == QLatin1String("useredit")) return useredit;
    return 0;
}

void AccountRow::setRight(const QString& column, qint64 v)
{
    if (column == QLatin1String("odedit")) odedit = v;
    else if (column == QLatin1String("mbedit")) mbedit = v;
    else if (column == QLatin1String("sysedit")) sysedit = v;
    else if (column == QLatin1String("useredit")) useredit = v;
}
