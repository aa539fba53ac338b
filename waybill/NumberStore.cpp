/*
 * Writes a waybill number and its codes to an order row, on the condition that the row still holds
 * the number the caller expects. storeOnShape() wraps storeOnShapeHeld() in a transaction, and
 * that one compares the order's shape before handing over to store(), which does the conditional
 * UPDATE and, when no row changed, reads back why. store() keeps its two statements from call to
 * call, tied to the connection handle they were prepared on, until release() drops them. values()
 * and show() serve the copies on screen and leave the UPDATE to store().
 */
#include "waybill/NumberStore.h"

namespace vt::waybill {

namespace {
// An absent code becomes an empty QVariant, so that coalesce(?3,目的地) and its siblings fall back to
// what the row already has.
QVariant orNull(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}
} // namespace

// Absent codes get no pair, matching the coalesce in store(): a number with just a sort code
// yields three pairs, and the copy's other columns stay as they are.
vt::db::Params NumberStore::values(const ObtainedNumber& n)
{
    vt::db::Params p{{QStringLiteral("快递单号"), n.number}, {QStringLiteral("快递"), n.courier}};
    if (n.sortCode) p.append({QStringLiteral("目的地"), *n.sortCode});
    if (n.sortCodeId) p.append({QStringLiteral("目的地编码"), *n.sortCodeId});
    if (n.hub) p.append({QStringLiteral("集包地"), *n.hub});
    if (n.hubCode) p.append({QStringLiteral("集包地编码"), *n.hubCode});
    return p;
}

StoreResult NumberStore::store(vt::db::Connection& c, qint64 orderId, const QString& expected, const ObtainedNumber& n)
{
    if (!c.isOpen())
        throw vt::db::DbError(QStringLiteral("订单尚未打开。"), QStringLiteral("No order database"));
    // Prepared once per connection handle; a reopened connection gets new statements.
    if (!update_.isPrepared() || preparedOn_ != c.handle()) {
        // Test and write are one statement, so no other writer can get in between. With expected
        // 'A1', a row holding NULL, '' or 'A1' is written; one holding 'B2' matches nothing and
        // exec() gives 0.
        update_ = vt::db::Statement(
            c,
            QStringLiteral("update shou set 快递单号=?1, 快递=?2, 目的地=coalesce(?3,目的地), "
                           "目的地编码=coalesce(?4,目的地编码), 集包地=coalesce(?5,集包地), "
                           "集包地编码=coalesce(?6,集包地编码) where id=?7 and coalesce(快递单号,'') in ('',?8)"),
            vt::db::Statement::Dialect::Native);
        holding_ = vt::db::Statement(c, QStringLiteral("select coalesce(快递单号,'') from shou where id=?1"),
                                     vt::db::Statement::Dialect::Native);
        preparedOn_ = c.handle();
    }
    update_.bind(1, n.number)
        .bind(2, n.courier)
        .bind(3, orNull(n.sortCode))
        .bind(4, orNull(n.sortCodeId))
        .bind(5, orNull(n.hub))
        .bind(6, orNull(n.hubCode))
        .bind(7, orderId)
        .bind(8, expected);
    if (update_.exec() == 1)
        return {};
    // Not written: the row is gone, or it holds a number someone else stored meanwhile.
    holding_.bind(1, orderId);
    if (!holding_.next())
        return {StoreResult::Gone, {}};
    const QString holding = holding_.asString(0);
    // A row was read, so the SELECT is still in progress; resetting it ends the read on the
    // database before the function returns. The text is taken out first.
    holding_.reset();
    // Storing the same number twice counts as success, so a repeated write after an interrupted
    // batch is not reported as Taken.
    if (holding == n.number)
        return {};
    return {StoreResult::Taken, holding};
}

void NumberStore::show(vt::db::Dataset& q, qint64 orderId, const vt::db::Params& values)
{
    // Moving the cursor would disturb a row being edited, so such a dataset is left alone.
    if (!q.active() || q.isEmpty() || q.editing())
        return;
    const int idField = q.fieldIndex(QStringLiteral("id"));
    if (idField < 0)
        return;
    for (int r = 1; r <= q.recordCount(); ++r) {
        if (q.valueAt(r, idField).toLongLong() != orderId)
            continue;
        const int keep = q.recNo();
        q.moveTo(r);
        // This touches the display, not the stored number, so a failed refresh is dropped and the
        // cursor still returns to its row.
        try {
            q.refreshRow(values);
        } catch (const vt::db::DbError&) {
        }
        q.moveTo(keep);
        return;
    }
}

void NumberStore::release()
{
    update_ = vt::db::Statement();
    holding_ = vt::db::Statement();
    preparedOn_ = nullptr;
}

StoreResult NumberStore::storeOnShape(vt::db::Connection& c, const vt::orderlist::OrderTarget& shape, const QString& expected,
                                      const ObtainedNumber& n)
{
    // Shape check and write share this transaction, so the order cannot be merged or split between
    // them. Gone, Taken and Reshaped are committed too, having changed nothing.
    vt::db::Transaction t(c);
    const StoreResult r = storeOnShapeHeld(c, shape, expected, n);
    t.commit();
    return r;
}

StoreResult NumberStore::storeOnShapeHeld(vt::db::Connection& c, const vt::orderlist::OrderTarget& shape,
                                          const QString& expected, const ObtainedNumber& n)
{
    // The number is checked by store(); here only the order's shape.
    vt::orderlist::OrderTarget bare = shape;
    bare.held.clear();
    const vt::orderlist::OrderTargets::Finding f = vt::orderlist::OrderTargets::check(c, bare);
    if (f.state == vt::orderlist::OrderTargets::State::Gone)
        return {StoreResult::Gone, {}};
    if (f.state != vt::orderlist::OrderTargets::State::Same)
        return {StoreResult::Reshaped, f.into};
    return store(c, shape.id, expected, n);
}

} // namespace vt::waybill
