#pragma once
// Helpers of the order menu's waybill commands (cancel, update, reachability, tracking): the
// template of an order, the e-waybill shop row, a listed order read by its key, the order row write
// and the grid copy of an order.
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
    QString name, numbo, code, gname, cid;
    bool thermal = false; // an electronic-waybill template
};
OrderTemplate orderTemplate(const QString& name);
// The current template of the list (the selected courier tab's).
OrderTemplate currentTemplate();

// A column -> value copy of a dataset's current row.
using vt::db::rowOf;

// Writes values into an order dataset's current row in one post; false when the database
// refused (订单保存失败！ shown), the row then left as it was.
bool writeOrder(vt::db::Dataset& q, const vt::db::Params& values);

// The e-waybill shop row (the first whose 密码 is "1", else the current shop row), read with
// the shop table returned to the row it stood on.
vt::ewaybill::Row waybillShopRow();

// The fields of the listed order whose id is given, as the list holds them now; empty when the
// order is not listed.
vt::ewaybill::Row listedRow(qint64 orderId, const QStringList& fields);
// The values of the given columns of a row, as texts (for `unchanged`).
vt::db::Params textsOf(const vt::ewaybill::Row& row, const QStringList& columns);

// A write after a wait on a peer or a nested event loop, by the key of the order read before it.
enum class KeyedWrite { Written, Changed, Failed };
// Writes values to the shou row whose id is orderId in one statement, only while each text
// column of `unchanged` still holds the value read before the wait (NULL read as empty), and
// shows them where the list holds the order (OrderList::showValues).
// Changed: the row is gone or differs, nothing written. Failed: the database refused
// (订单保存失败！ shown), nothing written.
KeyedWrite writeOrderByKey(qint64 orderId, const vt::db::Params& unchanged, const vt::db::Params& values);
// The values of the given columns of a dataset's current row, as texts (for `unchanged`).
vt::db::Params textsOf(const vt::db::Dataset& q, const QStringList& columns);

} // namespace vt::waybill
