#pragma once
// Helpers of the order menu's waybill commands (cancel, update, reachability, tracking): the
// template of an order, the e-waybill shop row and the grid copy of the current row.
#include "ewaybill/Requests.h"
#include "platform/db/Dataset.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace vt::waybill {

// The template row named by an order's 快递 in the template list (exact match); the list's
// current template when none matches. The list's cursor is left where it was.
struct OrderTemplate {
    QString name, group, numbo, code, gname, cid;
};
OrderTemplate orderTemplate(const QString& name);
// The current template of the list (the selected courier tab's).
OrderTemplate currentTemplate();

// A column -> value copy of a dataset's current row.
vt::ewaybill::Row rowOf(const vt::db::Dataset& q);

// The e-waybill shop row (the first whose 密码 is "1", else the current shop row), read with
// the shop table returned to the row it stood on.
vt::ewaybill::Row waybillShopRow();

// Writes values into the grid's copy of a 1-based row (display only).
void copyToGrid(int gridRow, const QList<QPair<QString, QVariant>>& values);

} // namespace vt::waybill
