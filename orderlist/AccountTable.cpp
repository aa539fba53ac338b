/*
 * Keeps an editable copy of the accounts beside the copy last opened or written, and finds pending
 * changes by comparing the two. Edits touch memory alone; applyUpdates hands the rows and the
 * rowids of deleted accounts to the query, then makes the result the new baseline.
 */
#include "orderlist/AccountTable.h"
#include "orderlist/AccountQuery.h"

void AccountTable::open()
{
    if (!source_->active())
        source_->open();
    rows_ = source_->rows();
    loaded_ = rows_;
    removed_.clear();
    cur_ = 0;
}

bool AccountTable::pending() const
{
    if (!removed_.isEmpty() || rows_.size() != loaded_.size())
        return true;
    // Compared by position, so two swapped accounts count as a change.
    for (int i = 0; i < rows_.size(); ++i) {
        const AccountRow& a = rows_[i];
        const AccountRow& b = loaded_[i];
        if (a.rowid == 0 || a.rowid != b.rowid || a.user != b.user || a.odedit != b.odedit || a.mbedit != b.mbedit
            || a.sysedit != b.sysedit || a.useredit != b.useredit)
            return true;
    }
    return false;
}

bool AccountTable::moveTo(int recNo)
{
    if (recNo < 1 || recNo > rows_.size())
        return false;
    cur_ = recNo - 1;
    return true;
}

// The pointer leads into rows_ and holds only until rows are added, removed or reloaded.
AccountRow* AccountTable::find(qint64 rowid)
{
    if (rowid == 0)
        return nullptr;
    for (AccountRow& r : rows_)
        if (r.rowid == rowid)
            return &r;
    return nullptr;
}

bool AccountTable::locate(const QString& user)
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].user == user) { cur_ = i; return true; }
    return false;
}

bool AccountTable::locateRowid(qint64 rowid)
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rowid != 0 && rows_[i].rowid == rowid) { cur_ = i; return true; }
    return false;
}

bool AccountTable::locateFirstMaster()
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].isMaster()) { cur_ = i; return true; }
    return false;
}

bool AccountTable::contains(const QString& user) const
{
    for (const AccountRow& r : rows_)
        if (r.user == user)
            return true;
    return false;
}

void AccountTable::append(const AccountRow& r)
{
    rows_.append(r);
    cur_ = rows_.size() - 1;
}

void AccountTable::insertBefore(int pos, const AccountRow& r)
{
    pos = qBound(0, pos, int(rows_.size()));
    rows_.insert(pos, r);
    cur_ = pos;
}

void AccountTable::removeAt(int pos)
{
    if (pos < 0 || pos >= rows_.size())
        return;
    // A row with rowid 0 was never written, so `userid` has nothing to delete.
    if (rows_[pos].rowid != 0)
        removed_.append(rows_[pos].rowid);
    rows_.removeAt(pos);
    // With cur_ at 2, removing the last of three rows moves it to 1; an emptied table gives 0.
    cur_ = qBound(0, cur_, qMax(0, int(rows_.size()) - 1));
}

void AccountTable::applyUpdates()
{
    // write sets the rowids of new rows in this copy; if it throws, the members are untouched and
    // the changes stay pending.
    QVector<AccountRow> written = rows_;
    source_->write(written, removed_);
    rows_ = written;
    loaded_ = rows_;
    removed_.clear();
}
