/*
 * Holds the item rows in one list and serves them to the grid as a Qt table model. Text typed into
 * a cell comes in through setData, which parses and stores it, announces the row and then runs the
 * window's after-edit step. Code can also replace, append or remove rows, or write through row()
 * and then call rowChanged; those paths do not run that step.
 */
#include "editing/ItemBuffer.h"

#include "editing/TForm10.h"

using vt::editing::EntryItem;

ItemBuffer::ItemBuffer(TForm10& owner) : QAbstractTableModel(&owner), owner_(owner) {}

int ItemBuffer::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ItemBuffer::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ItemBuffer::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const EntryItem& i = rows_[index.row()];
    if (index.column() == Gid) {
        // Only gid 1 shows a tick; 0, 3 or another value shows an empty box.
        if (role == Qt::CheckStateRole)
            return i.gid == 1 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case Title: return i.title;
    case Props: return i.props;
    case Code: return i.code;
    case Price: return vt::editing::generalNumber(i.price);
    case Quantity: return QString::number(i.quantity);
    }
    return {};
}

QVariant ItemBuffer::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return QString();
    // The order must follow the Column enum, since the section number indexes this array.
    static const char* const titles[] = {" ", "品名", "规格属性", "商家编码", "单价", "数量"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

Qt::ItemFlags ItemBuffer::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Neither editable nor user-checkable: the view does not change the tick by itself, and
    // setData accepts EditRole only.
    if (index.column() == Gid)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool ItemBuffer::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rows_.size())
        return false;
    EntryItem& i = rows_[index.row()];
    const QString text = value.toString();
    switch (index.column()) {
    case Gid: i.gid = value.toInt(); break;
    case Title: i.title = text; break;
    case Props: i.props = text; break;
    case Code: i.code = text; break;
    case Price: {
        // A text the column does not take leaves the value as it was.
        const auto v = vt::editing::numberOf(text);
        if (!v)
            return false;
        i.price = *v;
        break;
    }
    case Quantity: {
        const auto v = vt::editing::integerOf(text);
        if (!v)
            return false;
        i.quantity = *v;
        break;
    }
    default: return false;
    }
    // The views are told before the window's step runs, so that step finds the new value in place;
    // a refused text reaches neither.
    rowChanged(index.row());
    owner_.MemTableEh1AfterEdit();
    return true;
}

void ItemBuffer::setRows(const QList<EntryItem>& rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int ItemBuffer::append(const EntryItem& item)
{
    // Taken before the append, the old size is the new row's index: with 3 rows, r is 3.
    const int r = int(rows_.size());
    beginInsertRows({}, r, r);
    rows_.append(item);
    endInsertRows();
    return r;
}

void ItemBuffer::removeAt(int r)
{
    if (r < 0 || r >= rows_.size())
        return;
    beginRemoveRows({}, r, r);
    rows_.removeAt(r);
    endRemoveRows();
}

void ItemBuffer::rowChanged(int r)
{
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
}
