#pragma once
// The rights table: an in-memory copy of the account query's rows whose changes wait for 确定.
#include "orderlist/AccountRow.h"
#include <QVector>

class AccountQuery;

class AccountTable {
public:
    explicit AccountTable(AccountQuery* source) : source_(source) {}
    void open();            // copies the query's rows; pending changes are dropped
    void close() { rows_.clear(); loaded_.clear(); removed_.clear(); cur_ = 0; }

    int recordCount() const { return rows_.size(); }
    int recNo() const { return rows_.isEmpty() ? 0 : cur_ + 1; }
    bool moveTo(int recNo);
    AccountRow* current() { return rows_.isEmpty() ? nullptr : &rows_[cur_]; }
    AccountRow* find(qint64 rowid);
    bool locate(const QString& user);
    bool locateRowid(qint64 rowid);
    bool locateFirstMaster();
    bool contains(const QString& user) const;

    QVector<AccountRow>& rows() { return rows_; }
    void append(const AccountRow& r);
    void insertBefore(int pos, const AccountRow& r);
    void removeAt(int pos);

    // True while additions, deletions, new names, switched rights or a new order wait for
    // applyUpdates (a password is written when it is set, not here).
    bool pending() const;

    // Writes additions, changes and deletions to `userid` in one transaction. Throws DbError
    // (nothing written then).
    void applyUpdates();

private:
    AccountQuery* source_;
    QVector<AccountRow> rows_;
    QVector<AccountRow> loaded_; // the rows as opened or last written
    QVector<qint64> removed_;
    int cur_ = 0;
};
