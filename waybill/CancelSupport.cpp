/*
 * Shared steps of the waybill commands: picking the template that decides how an order is handled,
 * reading shop and order rows, and writing results back. Everything works on the one slice that
 * waybillSlice() returns, with its template list, shop table, connection and order list. A command
 * reads its order's texts before it waits on a service, then hands them to writeOrderByKey as the
 * condition of the write. Database errors in the two writers are shown here and come back as a
 * result, so callers only need to stop.
 */
#include "waybill/CancelSupport.h"

#include "waybill/WaybillSlice.h"
#include "orderlist/OrderGridModel.h"
#include "platform/ui/Dialogs.h"
#include "printing/PrintingSlice.h"

namespace vt::waybill {

namespace {

OrderTemplate templateOf(const QString& id)
{
    OrderTemplate t;
    const vt::printing::TemplateCatalog& templates = waybillSlice()->Templates;
    auto v = [&](const char* f) { return templates.value(id, QString::fromLatin1(f)).toString(); };
    t.name = v("name");
    t.thermal = templates.thermal(id);
    t.numbo = v("numbo");
    t.code = v("code");
    t.gname = v("gname");
    t.cid = v("cid");
    return t;
}

} // namespace

OrderTemplate orderTemplate(const QString& name)
{
    const vt::printing::TemplateCatalog& templates = waybillSlice()->Templates;
    const QString id = templates.idWhere(QStringLiteral("name"), name);
    return templateOf(id.isEmpty() ? templates.currentId() : id);
}

OrderTemplate currentTemplate()
{
    return templateOf(waybillSlice()->Templates.currentId());
}

bool writeOrder(vt::db::Dataset& q, const vt::db::Params& values)
{
    try {
        q.edit();
        for (const auto& v : values)
            q.setValue(v.first, v.second);
        q.post();
        return true;
    } catch (const vt::db::DbError& e) {
        // A refused post can leave the row in edit with the new values set; edit() itself may also
        // have thrown, and then there is nothing to cancel.
        if (q.editing())
            q.cancel();
        vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
        return false;
    }
}

vt::ewaybill::Row waybillShopRow()
{
    vt::db::Dataset& t = waybillSlice()->ADOTable1;
    if (!t.active())
        return {};
    const int keep = t.recNo();
    vt::ewaybill::Row row;
    if (t.locate(QStringLiteral("密码"), QStringLiteral("1")))
        row = rowOf(t);
    // Back before the fallback below, which reads whatever row the cursor stands on.
    t.moveTo(keep);
    if (row.isEmpty())
        row = rowOf(t);
    return row;
}

vt::ewaybill::Row listedRow(qint64 orderId, const QStringList& fields)
{
    const QVariantList values = waybillSlice()->orders().valuesOf({orderId}, fields).value(0);
    vt::ewaybill::Row row;
    if (values.isEmpty())
        return row;
    for (int i = 0; i < fields.size(); ++i)
        row.insert(fields[i], values.value(i));
    return row;
}

vt::db::Params textsOf(const vt::ewaybill::Row& row, const QStringList& columns)
{
    vt::db::Params out;
    for (const QString& c : columns)
        out.append({c, vt::ewaybill::field(row, c)});
    return out;
}

KeyedWrite writeOrderByKey(qint64 orderId, const vt::db::Params& unchanged, const vt::db::Params& values)
{
    WaybillSlice* f = waybillSlice();
    // Without columns the statement would have an empty set list; Written here says nothing about
    // whether the order still exists.
    if (values.isEmpty())
        return KeyedWrite::Written;
    // For 付款方式 = 3 with 快递单号 unchanged at "A1" this builds: update shou set 付款方式=:v0 where id=:id
    // and coalesce(快递单号,'')=:e0. Values are bound, but column names go into the text as they are.
    QStringList sets, checks;
    vt::db::Params params{{QStringLiteral(":id"), orderId}};
    for (int i = 0; i < values.size(); ++i) {
        const QString p = QStringLiteral(":v%1").arg(i);
        sets << values[i].first + QLatin1Char('=') + p;
        params.append({p, values[i].second});
    }
    for (int i = 0; i < unchanged.size(); ++i) {
        const QString p = QStringLiteral(":e%1").arg(i);
        checks << QStringLiteral(" and coalesce(") + unchanged[i].first + QStringLiteral(",'')=") + p;
        params.append({p, unchanged[i].second.toString()});
    }
    int changed = 0;
    try {
        changed = f->ADOConnection2.execNative(QStringLiteral("update shou set ") + sets.join(QLatin1Char(','))
                                                   + QStringLiteral(" where id=:id") + checks.join(QString()),
                                               params);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("订单保存失败！\n") + e.message());
        return KeyedWrite::Failed;
    }
    if (changed == 0)
        return KeyedWrite::Changed;
    // Only after the database took the values, so a refused or outdated write leaves the list
    // alone.
    f->orders().showValues(orderId, values);
    return KeyedWrite::Written;
}

vt::db::Params textsOf(const vt::db::Dataset& q, const QStringList& columns)
{
    vt::db::Params out;
    for (const QString& c : columns)
        out.append({c, q.asString(c)});
    return out;
}

} // namespace vt::waybill
