/*
 * Holds the listed history rows and turns their stored values into cell text. Each column names a
 * field, and mapFields looks up where that field sits in the current rows, so data() goes from
 * column to position to historyCellText without a search by name. The lookup depends on both the
 * columns and the rows: whatever replaces either must call mapFields again before a view reads
 * cells. A field absent from the rows gives an empty cell, not an error.
 */
#include "transfer/HistoryGrid.h"

#include "platform/db/Database.h"
#include "transfer/Spreadsheet.h"

namespace vt::transfer {

QString historyCellText(const QString& field, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (field == QStringLiteral("printime") || field == QStringLiteral("sendtime")) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Text that is no number, such as a date already written out, is shown as stored.
        if (!ok)
            return v.toString();
        if (d == 0)
            return QString();
        // The whole part is the day and the fraction the time: 45000.75 gives 2023-03-15 18:00:00,
        // while 45000 falls on midnight and gives 2023-03-15.
        const QDateTime t = vt::db::fromOleDate(d);
        return t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd"))
                                       : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (v.typeId() == QMetaType::Double)
        return generalNumberText(v.toDouble());
    return v.toString();
}

HistoryGridModel::HistoryGridModel(QObject* parent)
    : QAbstractTableModel(parent), columns_(designColumns())
{
}

QList<HistoryColumn> HistoryGridModel::designColumns()
{
    return {
        {QStringLiteral("昵称"), QStringLiteral("买家ID"), 96},
        // Wide enough for a whole date and time.
        {QStringLiteral("printime"), QStringLiteral("打印时间"), 130},
        {QStringLiteral("姓名"), QStringLiteral("收件人"), 50},
        {QStringLiteral("地址"), QStringLiteral("地址"), 188},
        {QStringLiteral("电话"), QStringLiteral("电话"), 95},
        {QStringLiteral("快递"), QStringLiteral("快递类别"), 56},
        {QStringLiteral("快递单号"), QStringLiteral("快递单号"), 103},
        {QStringLiteral("买家留言"), QStringLiteral("买家留言"), 100},
        {QStringLiteral("内件信息"), QStringLiteral("内件信息"), 150},
        {QStringLiteral("总数量"), QStringLiteral("总数量"), 42},
        {QStringLiteral("订单号"), QStringLiteral("订单号"), 122},
        {QStringLiteral("付款总额"), QStringLiteral("付款总额"), 53},
        {QStringLiteral("代收金额"), QStringLiteral("代收金额"), 54},
        // The order table has no 邮费 column: the freight 运费 shows under its caption.
        {QStringLiteral("运费"), QStringLiteral("运费"), 29},
        {QStringLiteral("总重"), QStringLiteral("总重"), 30},
        {QStringLiteral("卖家备注"), QStringLiteral("卖家备注"), 100},
    };
}

// Keeps fieldOf_ parallel to columns_: entry i is the row position of column i's field, negative
// when the rows lack it.
void HistoryGridModel::mapFields()
{
    fieldOf_.clear();
    for (const HistoryColumn& c : columns_)
        fieldOf_ << rows_.fieldIndex(c.field);
}

void HistoryGridModel::setRows(RowSet rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    active_ = true;
    mapFields();
    endResetModel();
}

void HistoryGridModel::clear()
{
    beginResetModel();
    rows_ = RowSet();
    active_ = false;
    mapFields();
    endResetModel();
}

void HistoryGridModel::setValue(int row, const QString& field, const QVariant& v)
{
    const int f = rows_.fieldIndex(field);
    if (f < 0 || row < 0 || row >= rows_.rowCount())
        return;
    rows_.setAt(row, f, v);
    // The field may feed one column or none, so the whole row is announced as changed.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void HistoryGridModel::removeWhere(const QString& field, const QVariant& value)
{
    const int f = rows_.fieldIndex(field);
    if (f < 0)
        return;
    // Goes from the last row up, so a removal does not shift the rows still to be looked at.
    for (int r = rows_.rowCount() - 1; r >= 0; --r) {
        // Compared as text: the number 5 matches "5", and NULL matches an empty string.
        if (rows_.at(r, f).toString() == value.toString()) {
            beginRemoveRows(QModelIndex(), r, r);
            rows_.removeRow(r);
            endRemoveRows();
        }
    }
}

void HistoryGridModel::setTimeColumn(bool shipTime)
{
    // Index 1 is the time column's place in designColumns; moving it there means changing it here
    // and in the signals below.
    columns_[1].field = shipTime ? QStringLiteral("sendtime") : QStringLiteral("printime");
    columns_[1].title = shipTime ? QStringLiteral("发货时间") : QStringLiteral("打印时间");
    mapFields();
    emit headerDataChanged(Qt::Horizontal, 1, 1);
    if (rowCount() > 0)
        emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
}

void HistoryGridModel::setZebra(bool on)
{
    zebra_ = on;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

int HistoryGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_.rowCount();
}

int HistoryGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant HistoryGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Rows count from 0, so with the stripes on it is the second, fourth and sixth rows that are
    // tinted.
    if (role == Qt::BackgroundRole)
        return QColor(zebra_ && index.row() % 2 == 1 ? QColor(0xE9, 0xEA, 0xBF) : QColor(0xF9, 0xF9, 0xFB));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    // Before the first setRows or clear, fieldOf_ is empty; the default -1 covers that case as
    // well.
    const int f = fieldOf_.value(index.column(), -1);
    if (f < 0)
        return QVariant();
    return historyCellText(columns_[index.column()].field, rows_.at(index.row(), f));
}

QVariant HistoryGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (o == Qt::Vertical)
        return section + 1;
    return section < columns_.size() ? QVariant(columns_[section].title) : QVariant();
}

} // namespace vt::transfer
