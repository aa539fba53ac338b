/*
 * Copies a query result into memory and serves it to Qt views and to the window behind
 * TemplateListEvents. Edits change rows_ and are noted in changed_, and applyUpdates() carries
 * them back through the dataset that open() keeps. Record numbers count from 1, while the keys of
 * rows_ and changed_ count from 0. Events are direct calls, so a handler runs before the calling
 * method returns.
 */
#include "printing/TemplateList.h"

#include <optional>

namespace vt::printing {

// The reference is kept, so the events object must stay alive as long as the list calls it.
TemplateList::TemplateList(TemplateListEvents& events, QObject* parent)
    : QAbstractTableModel(parent), events_(events)
{
}
TemplateList::~TemplateList() = default;

void TemplateList::setColumns(const QList<QPair<QString, QString>>& columns)
{
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

void TemplateList::open(vt::db::Connection* c, const QString& sql)
{
    // The query runs on a local dataset before anything is reset, so a statement that throws
    // leaves the present rows and edits in place.
    auto ds = std::make_unique<vt::db::Dataset>(c);
    ds->setSql(sql);
    ds->open();
    beginResetModel();
    source_ = std::move(ds);
    fields_ = source_->fieldNames();
    rows_.clear();
    changed_.clear();
    const int n = source_->recordCount();
    rows_.reserve(n);
    for (int r = 1; r <= n; ++r) {
        QVector<QVariant> row(fields_.size());
        for (int f = 0; f < fields_.size(); ++f)
            row[f] = source_->valueAt(r, f);
        rows_.append(row);
    }
    // An empty result gives record 0, and afterScroll() is still called, so handlers must cope
    // with no current row.
    recNo_ = n > 0 ? 1 : 0;
    active_ = true;
    endResetModel();
    events_.afterScroll();
}

void TemplateList::close()
{
    beginResetModel();
    rows_.clear();
    changed_.clear();
    source_.reset();
    recNo_ = 0;
    active_ = false;
    endResetModel();
}

void TemplateList::reload()
{
    if (!source_)
        return;
    // Connection and statement are fetched first because close() destroys the dataset holding
    // them. If open() then throws, the list stays empty and inactive.
    vt::db::Connection* c = source_->connection();
    const QString sql = source_->sql();
    close();
    open(c, sql);
}

bool TemplateList::moveTo(int recNo)
{
    if (recNo < 1 || recNo > recordCount())
        return false;
    recNo_ = recNo;
    events_.afterScroll();
    return true;
}

bool TemplateList::locate(const QString& field, const QVariant& value)
{
    const int f = fields_.indexOf(field);
    if (f < 0)
        return false;
    // Values are compared as text, so the number 5 finds "5"; among duplicates the first row wins.
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r][f].toString() == value.toString())
            return moveTo(r + 1);
    return false;
}

QVariant TemplateList::valueAt(int recNo, const QString& field) const
{
    const int f = fields_.indexOf(field);
    if (recNo < 1 || recNo > rows_.size() || f < 0)
        return QVariant();
    return rows_[recNo - 1][f];
}

void TemplateList::setValueAt(int recNo, const QString& field, const QVariant& v)
{
    const int f = fields_.indexOf(field);
    if (recNo < 1 || recNo > rows_.size() || f < 0)
        return;
    rows_[recNo - 1][f] = v;
    // A field is noted once however often it is edited, and the last value is the one written.
    changed_[recNo - 1].insert(f);
    // A field without a shown column is still changed and noted, but no view needs a signal for
    // it.
    const int col = [&] {
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_[i].first == field)
                return i;
        return -1;
    }();
    if (col >= 0)
        emit dataChanged(index(recNo - 1, col), index(recNo - 1, col));
    // The handler already sees the new value, with the edit counted as pending.
    events_.afterPost(recNo);
}

void TemplateList::applyUpdates()
{
    if (!source_ || changed_.isEmpty())
        return;
    vt::db::Connection* c = source_->connection();
    // Inside a caller's transaction the caller commits; otherwise this is one transaction.
    std::optional<vt::db::Transaction> t;
    if (!c->inTransaction())
        t.emplace(*c);
    for (auto it = changed_.cbegin(); it != changed_.cend(); ++it) {
        // Key 4 is record 5 here; this holds because rows_ keeps the order in which the dataset
        // was read.
        source_->moveTo(it.key() + 1);
        source_->edit();
        for (int f : it.value())
            source_->setValue(fields_[f], rows_[it.key()][f]);
        source_->post();
    }
    if (t)
        t->commit();
    changed_.clear();
}

void TemplateList::setStoredValueAt(int recNo, const QString& field, const QVariant& v)
{
    // This must be asked before setValueAt(), which marks an edit itself and would make the answer
    // true for any valid cell.
    const bool pending = hasPendingChanges();
    setValueAt(recNo, field, v);
    if (pending)
        return;
    try {
        // After a failed write the field stays in changed_ and goes out with a later
        // applyUpdates().
        applyUpdates();
    } catch (const vt::db::DbError&) {
    }
}

int TemplateList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int TemplateList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TemplateList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns_.size())
        return QVariant();
    const QVariant v = valueAt(index.row() + 1, columns_[index.column()].first);
    // Booleans appear as a check box without text, so the display role gets nothing.
    if (v.typeId() == QMetaType::Bool) {
        if (role == Qt::CheckStateRole)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (role == Qt::DisplayRole)
        return v;
    return QVariant();
}

QVariant TemplateList::headerData(int section, Qt::Orientation o, int role) const
{
    if (role == Qt::DisplayRole && o == Qt::Horizontal && section < columns_.size())
        return columns_[section].second;
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags TemplateList::flags(const QModelIndex& index) const
{
    // Cells are neither editable nor user-checkable, so views cannot change a value; edits come
    // through setValueAt().
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace vt::printing
