/*
 * Serves the order list to a Qt view, holding one record per row that is filled only when a cell
 * of it is first needed. open() collects just the ids and sizes rows_ to match; ensureRow() later
 * reads a row from the dataset or from shou. data() and setData() reach cells by field name
 * through value() and setValue(), so columns can be added, removed or given another field without
 * touching the stored rows. ids_, rows_ and idRow_ share the 0-based row numbers made in open().
 * The dataset is only pointed to, so it must stay alive until close() or the next open().
 */
#include "orderlist/OrderGridModel.h"
#include "orderlist/PictureCache.h"
#include "platform/db/Dataset.h"

#include <QImage>

namespace vt::orderlist {

namespace {
// Columns whose text is never edited in the grid.
const QSet<QString>& fixedFields()
{
    // flags() checks this set as well as readOnlyFields_, so setColumnReadOnly(column, false) does
    // not make one of these fields editable.
    static const QSet<QString> s = {QStringLiteral("gid"), QStringLiteral("昵称"), QStringLiteral("paytime"),
                                    QStringLiteral("creatime"), QStringLiteral("快递"), QStringLiteral("订单号"),
                                    QStringLiteral("pic")};
    return s;
}
} // namespace

QList<GridColumn> OrderGridModel::designColumns()
{
    // The first string is the field that is looked up, the second only the heading, so they may
    // differ: 付款总额 is headed 实收总额.
    auto c = [](const char* f, const char* t, int w) {
        return GridColumn{QString::fromUtf8(f), QString::fromUtf8(t), w};
    };
    return {c("gid", " ", 20), c("昵称", "买家ID", 61), c("姓名", "收件人", 52), c("paytime", "时间", 76),
            c("退款", "退款", 37), c("地址", "地址", 188), c("电话", "电话", 95), c("快递", "快递类别", 63),
            c("快递单号", "快递单号", 112), c("到达", "可达", 29), c("买家留言", "买家留言", 100),
            c("品名", "品名", 124), c("规格", "规格", 73), c("数量", "数量", 29), c("内件信息", "内件信息", 150),
            c("总数量", "总数量", 39), c("订单号", "订单号", 122), c("付款总额", "实收总额", 53),
            c("代收金额", "代收金额", 55), c("运费", "运费", 30), c("运费险", "运费险", 41), c("总重", "总重", 29),
            c("其它", "其它", 28), c("卖家备注", "卖家备注", 100)};
}

OrderGridModel::OrderGridModel(QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(designColumns())
{
    // id must stay first: value() and ensureRow() take index 0 as the row's key. pic and creatime
    // are kept although no design column shows them, so a column can be switched to them later
    // without reading the rows again.
    fields_ << QStringLiteral("id") << QStringLiteral("tid") << QStringLiteral("orderno") << QStringLiteral("pic")
            << QStringLiteral("creatime");
    for (const GridColumn& c : columns_)
        if (!fields_.contains(c.field))
            fields_ << c.field;
    for (int i = 0; i < fields_.size(); ++i)
        fieldIndex_.insert(fields_[i], i);
}

void OrderGridModel::open(vt::db::Dataset& list)
{
    beginResetModel();
    rows_.clear();
    ids_.clear();
    idRow_.clear();
    source_ = &list;
    // Remembered so that ensureRow() can tell whether the dataset still runs the statement these
    // rows came from.
    sourceSql_ = list.sql();
    const QStringList have = list.active() ? list.fieldNames() : QStringList();
    // One flag per entry of fields_, in the same order; a field the query lacks is skipped when a
    // row is read from the dataset and stays null.
    present_.clear();
    for (const QString& f : fields_)
        present_ << (have.contains(f) ? 1 : 0);
    if (list.active()) {
        const int n = list.recordCount();
        ids_.reserve(n);
        idRow_.reserve(n);
        // The key column is looked up once; its values are read by position, row by row.
        const int idField = list.fieldIndex(QStringLiteral("id"));
        if (idField >= 0 && !list.editing()) {
            for (int r = 1; r <= n; ++r) {
                const qint64 id = list.valueAt(r, idField).toLongLong();
                // The size before the append is the new 0-based row, so dataset row 1 becomes
                // model row 0. For an id listed twice the later row overwrites the earlier one,
                // and rowOfId() gives the last.
                idRow_.insert(id, int(ids_.size()));
                ids_.append(id);
            }
        } else {
            for (list.first(); !list.eof(); list.next()) {
                const qint64 id = list.value(QStringLiteral("id")).toLongLong();
                idRow_.insert(id, int(ids_.size()));
                ids_.append(id);
            }
        }
        // Every row starts as an empty vector, which is the mark for "not read yet" that
        // ensureRow() and setValues() test.
        rows_.resize(ids_.size());
        list.first();
    }
    active_ = true;
    endResetModel();
}

// Fills a row once, from a const method because data() triggers it; rows_ is mutable for that. The
// row must be in range, which the callers check first.
void OrderGridModel::ensureRow(int row) const
{
    if (!rows_[row].isEmpty())
        return;
    QVector<QVariant> r(fields_.size());
    bool done = false;
    vt::db::Dataset* q = source_;
    // The dataset may have been reopened with another statement or be in the middle of an edit,
    // and reading here moves its cursor; in those cases the row is fetched by id instead.
    if (q && q->active() && !q->editing() && q->sql() == sourceSql_) {
        const int saved = q->recNo();
        // Dataset rows count from 1. The id is compared because a requery of the same statement
        // can put another order at this position.
        if (q->moveTo(row + 1) && q->value(QStringLiteral("id")).toLongLong() == ids_[row]) {
            for (int i = 0; i < fields_.size(); ++i)
                if (present_[i])
                    r[i] = q->value(fields_[i]);
            done = true;
        }
        // The cursor belongs to the dataset's other users, so it goes back where it was, whether
        // or not the id matched.
        if (saved > 0)
            q->moveTo(saved);
    }
    if (!done && q && q->connection()) {
        // A failed read is not passed on to the view: the cells stay null, and the row still
        // counts as read until the next open().
        try {
            vt::db::Dataset one(q->connection());
            one.setSql(QStringLiteral("select * from shou where id=:id"));
            one.setParam(QStringLiteral(":id"), ids_[row]);
            one.open();
            if (!one.isEmpty())
                for (int i = 0; i < fields_.size(); ++i)
                    if (one.hasField(fields_[i]))
                        r[i] = one.value(fields_[i]);
        } catch (const vt::db::DbError&) {
        }
    }
    // The key comes from ids_, so it is right even when nothing could be read. Storing the
    // full-length vector is what marks the row as read.
    r[0] = ids_[row];
    rows_[row] = std::move(r);
}

// Drops the rows and the dataset pointer; the columns, the read-only fields and the picture cache
// stay for the next open().
void OrderGridModel::close()
{
    beginResetModel();
    rows_.clear();
    ids_.clear();
    idRow_.clear();
    source_ = nullptr;
    active_ = false;
    endResetModel();
}

int OrderGridModel::columnOf(const QString& field) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field == field)
            return i;
    return -1;
}

// Only field and heading change, the width stays. The stored rows already hold every field in
// fields_, so announcing the whole column as changed is enough to show the new one.
void OrderGridModel::setColumnField(int column, const QString& field, const QString& title)
{
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].field = field;
    columns_[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
    if (!rows_.isEmpty())
        emit dataChanged(index(0, column), index(int(rows_.size()) - 1, column));
}

void OrderGridModel::insertPictureColumn(int width)
{
    // With the design columns 品名 is at 11, so the picture column takes 11 and 品名 moves to 12.
    int at = columnOf(QStringLiteral("品名"));
    if (at < 0)
        at = int(columns_.size());
    beginInsertColumns(QModelIndex(), at, at);
    columns_.insert(at, GridColumn{QStringLiteral("pic"), QStringLiteral(" "), width});
    endInsertColumns();
}

void OrderGridModel::removePictureColumn()
{
    const int at = columnOf(QStringLiteral("pic"));
    if (at < 0)
        return;
    beginRemoveColumns(QModelIndex(), at, at);
    columns_.removeAt(at);
    endRemoveColumns();
}

QVariant OrderGridModel::value(int row, const QString& field) const
{
    const auto it = fieldIndex_.constFind(field);
    if (row < 0 || row >= rows_.size() || it == fieldIndex_.constEnd())
        return QVariant();
    // Answered from ids_, so asking for the key does not cause a read of the row.
    if (*it == 0)
        return ids_[row];
    ensureRow(row);
    return rows_[row][*it];
}

void OrderGridModel::setValue(int row, const QString& field, const QVariant& v)
{
    const auto it = fieldIndex_.constFind(field);
    if (row < 0 || row >= rows_.size() || it == fieldIndex_.constEnd())
        return;
    // The row is read before the write; otherwise the new value would sit in an unread row, and a
    // later read would replace it.
    ensureRow(row);
    rows_[row][*it] = v;
    const int col = columnOf(field);
    if (col >= 0)
        emit dataChanged(index(row, col), index(row, col));
}

void OrderGridModel::setValues(const QVector<int>& rows, const QString& field, const QVariant& v)
{
    const auto it = fieldIndex_.constFind(field);
    if (it == fieldIndex_.constEnd() || rows.isEmpty())
        return;
    // These starting values leave high below low when no given row is in range, and then nothing
    // is signalled. For rows 7, 2 and 5 they end as 2 and 7, and one signal covers 2 to 7,
    // including rows in between that did not change.
    int low = int(rows_.size()), high = -1;
    for (const int row : rows) {
        if (row < 0 || row >= rows_.size())
            continue;
        if (!rows_[row].isEmpty())
            rows_[row][*it] = v;
        low = qMin(low, row);
        high = qMax(high, row);
    }
    const int col = columnOf(field);
    if (col >= 0 && high >= low)
        emit dataChanged(index(low, col), index(high, col));
}

qint64 OrderGridModel::rowId(int row) const
{
    return row >= 0 && row < ids_.size() ? ids_[row] : 0;
}

int OrderGridModel::rowOfId(qint64 id) const
{
    return idRow_.value(id, -1);
}

// The setting is kept by field, not by position: it follows the field when columns shift, and
// stays with the old field when setColumnField() gives the column another.
void OrderGridModel::setColumnReadOnly(int column, bool ro)
{
    if (column < 0 || column >= columns_.size())
        return;
    if (ro)
        readOnlyFields_.insert(columns_[column].field);
    else
        readOnlyFields_.remove(columns_[column].field);
}

void OrderGridModel::setPictures(PictureCache* cache)
{
    pictures_ = cache;
    if (cache)
        connect(cache, &PictureCache::ready, this, &OrderGridModel::pictureReady);
}

// The url is ignored, as the model has no index from url to rows; the whole picture column is
// announced as changed.
void OrderGridModel::pictureReady(const QString&)
{
    const int col = columnOf(QStringLiteral("pic"));
    if (col >= 0 && !rows_.isEmpty())
        emit dataChanged(index(0, col), index(int(rows_.size()) - 1, col));
}

int OrderGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int OrderGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant OrderGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return QVariant();
    const QString& field = columns_[index.column()].field;
    const QVariant v = value(index.row(), field);
    if (field == QStringLiteral("gid")) {
        if (role == Qt::CheckStateRole) {
            const qint64 g = v.toLongLong();
            // A null gid converts to 0 and shows an unticked box. Other values, such as 2 or 3,
            // fall through to an empty QVariant, so those rows have no box.
            if (g == 0)
                return Qt::Unchecked;
            if (g == 1)
                return Qt::Checked;
        }
        return QVariant();
    }
    if (field == QStringLiteral("pic")) {
        // The picture is given out under a role of its own; the standard roles get nothing for
        // this column, so the stored text is not drawn.
        if (role == Qt::UserRole + 1 && pictures_)
            return pictures_->picture(v.toString());
        return QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v.isNull() ? QVariant(QString()) : v;
    // Only longer texts get a tooltip: 12 characters give none, 13 do.
    if (role == Qt::ToolTipRole && v.typeId() == QMetaType::QString && v.toString().size() > 12)
        return v;
    return QVariant();
}

QVariant OrderGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (o == Qt::Vertical)
        return section + 1;
    if (section >= 0 && section < columns_.size())
        return columns_[section].title;
    return QVariant();
}

Qt::ItemFlags OrderGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || readOnly_)
        return f;
    const QString& field = columns_[index.column()].field;
    if (!fixedFields().contains(field) && !readOnlyFields_.contains(field))
        f |= Qt::ItemIsEditable;
    return f;
}

bool OrderGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString field = columns_[index.column()].field;
    // Closing an editor without a change ends here, so afterEdit does not run for it.
    if (this->value(index.row(), field) == value)
        return false;
    // Stored before the callback, so afterEdit reads the new value through value().
    setValue(index.row(), field, value);
    if (afterEdit)
        afterEdit(index.row(), field);
    return true;
}

} // namespace vt::orderlist

// The cache is wired up in the body because setPictures() connects to its signal and needs both
// the base model and the cache to exist.
OrderGridTable::OrderGridTable(QObject* parent)
    : vt::orderlist::OrderGridModel(parent)
    , Pictures(new vt::orderlist::PictureCache(this))
{
    setPictures(Pictures);
}
