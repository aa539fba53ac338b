#include "waybill/NumberStore.h"

namespace vt::waybill {

namespace {
QVariant orNull(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}
} // namespace

vt::db::Params NumberStore::values(const ObtainedNumber& n)
{
    vt::db::Params p{{QStringLiteral("快递单号"), n.number}, {QStringLiteral("快递"), n.courier}};
    if (n.sortCode) p.append({QStringLiteral("目的地"), *n.sortCode});
    if (n.sortCodeId) p.append({QStringLiteral("目的地编码"), *n.sortCodeId});
    if (n.hub) p.append({QStringLiteral("集包地"), *n.hub});
    if (n.hubCode) p.append({QStringLiteral("集包地编码"), *n.hubCode});
    return p;
}

void NumberStore::store(vt::db::Dataset& q, const ObtainedNumber& n)
{
    vt::db::Connection* c = q.connection();
    if (!c || !c->isOpen() || !q.active() || q.isEmpty())
        throw vt::db::DbError(QStringLiteral("订单尚未打开。"), QStringLiteral("No order row"));
    if (q.editing())
        throw vt::db::DbError(QStringLiteral("数据正在编辑。"), QStringLiteral("Dataset is being edited"));
    // Prepared once per connection handle; a reopened connection gets a new statement.
    if (!update_.isPrepared() || preparedOn_ != c->handle()) {
        update_ = vt::db::Statement(
            *c,
            QStringLiteral("update shou set 快递单号=?1, 快递=?2, 目的地=coalesce(?3,目的地), "
                           "目的地编码=coalesce(?4,目的地编码), 集包地=coalesce(?5,集包地), "
                           "集包地编码=coalesce(?6,集包地编码) where id=?7"),
            vt::db::Statement::Dialect::Native);
        preparedOn_ = c->handle();
    }
    // One UPDATE of one row is atomic by itself: a failed write leaves the group's other rows as
    // they were unless the database ended the whole transaction, which loses the group.
    try {
        write(q, n);
    } catch (...) {
        if (group_ == c && !c->inTransaction())
            groupLost_ = true;
        throw;
    }
    q.refreshRow(values(n));
}

void NumberStore::write(vt::db::Dataset& q, const ObtainedNumber& n)
{
    update_.bind(1, n.number)
        .bind(2, n.courier)
        .bind(3, orNull(n.sortCode))
        .bind(4, orNull(n.sortCodeId))
        .bind(5, orNull(n.hub))
        .bind(6, orNull(n.hubCode))
        .bind(7, q.asInteger(QStringLiteral("id")));
    if (update_.exec() != 1)
        throw vt::db::DbError(QStringLiteral("要修改的记录已不存在。"), QStringLiteral("The row to update no longer exists"));
}

void NumberStore::beginGroup(vt::db::Connection& c)
{
    if (group_ || !c.isOpen() || c.inTransaction())
        return;
    c.begin();
    group_ = &c;
}

void NumberStore::commitGroup()
{
    vt::db::Connection* c = group_;
    group_ = nullptr;
    if (groupLost_) {
        groupLost_ = false;
        if (c && c->inTransaction())
            c->rollback();
        throw vt::db::DbError(QStringLiteral("已获取的单号未能保存。"), QStringLiteral("The group's transaction was rolled back"));
    }
    if (!c || !c->inTransaction())
        return;
    try {
        c->commit();
    } catch (const vt::db::DbError&) {
        try {
            c->rollback();
        } catch (const vt::db::DbError&) {
        }
        throw;
    }
}

void NumberStore::release()
{
    commitGroup();
    update_ = vt::db::Statement();
    preparedOn_ = nullptr;
}

} // namespace vt::waybill
