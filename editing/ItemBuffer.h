#pragma once
// The item buffer of the order-entry window (MemTableEh1): the item rows of the edited order in
// memory, shown and edited in the item grid. Its first row heads the order.
#include "editing/OrderEntry.h"

#include <QAbstractTableModel>

class TForm10;

class ItemBuffer : public QAbstractTableModel {
public:
    // The entry window that shows and owns the buffer: each edit of a row runs its
    // MemTableEh1AfterEdit.
    explicit ItemBuffer(TForm10& owner);

    // Columns: gid (tick), 品名, 规格 (规格属性), 编码 (商家编码), 单价, 数量.
    enum Column { Gid, Title, Props, Code, Price, Quantity, ColumnCount };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const QList<vt::editing::EntryItem>& rows() const { return rows_; }
    vt::editing::EntryItem& row(int r) { return rows_[r]; }
    void setRows(const QList<vt::editing::EntryItem>& rows);
    // Appends a row and returns its index.
    int append(const vt::editing::EntryItem& item);
    void removeAt(int r);
    // Tells the grid that row r changed (after code wrote into it).
    void rowChanged(int r);

private:
    TForm10& owner_;
    QList<vt::editing::EntryItem> rows_;
};
