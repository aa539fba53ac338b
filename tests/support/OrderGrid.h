#pragma once
// What the order grid shows beyond its rows' values (the slice's GridRowCount, GridValue, ...):
// the column of a field, the fields by column, its read-only state and picture cache, as the
// grid's view holds them.
#include "orderlist/OrderGridModel.h"

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <QTableView>

namespace vt::test {

// The grid's table as its view holds it; nullptr before the grid is built.
template <class Slice>
const vt::orderlist::OrderGridModel* gridModel(const Slice& slice)
{
    return slice.DBGridEh1 ? qobject_cast<const vt::orderlist::OrderGridModel*>(slice.DBGridEh1->model()) : nullptr;
}

// The grid's column that shows the field; -1 when none does.
template <class Slice>
int gridColumn(const Slice& slice, const QString& field)
{
    const auto* m = gridModel(slice);
    return m ? m->columnOf(field) : -1;
}

// The field each of the grid's columns shows, by column.
template <class Slice>
QStringList gridFields(const Slice& slice)
{
    QStringList out;
    if (const auto* m = gridModel(slice))
        for (const auto& c : m->columns())
            out << c.field;
    return out;
}

// Whether the grid takes no edits as a whole (a column may still refuse them on its own).
template <class Slice>
bool gridReadOnly(const Slice& slice)
{
    return gridModel(slice)->readOnly();
}

// The cache of the pictures the grid shows.
template <class Slice>
vt::orderlist::PictureCache* gridPictures(const Slice& slice)
{
    return qobject_cast<const OrderGridTable*>(slice.DBGridEh1->model())->Pictures;
}

} // namespace vt::test
