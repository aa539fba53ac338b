#pragma once
// The account query: every account of `userid` in `index` order, optionally filtered to one name.
#include "orderlist/AccountRow.h"
#include <QVector>

namespace vt::db { class Connection; }

class AccountQuery {
public:
    void setConnection(vt::db::Connection* c) { conn_ = c; }
    vt::db::Connection* connection() const { return conn_; }

    void open();                               // reads `userid`, keeps the filter; throws DbError
    bool active() const { return active_; }
    void setFilter(const QString& user);       // exact name; reopens
    void clearFilter();                        // reopens
    bool filtered() const { return filtered_; }
    QString filterName() const { return filter_; }

    int recordCount() const { return rows_.size(); }
    int recNo() const { return rows_.isEmpty() ? 0 : cur_ + 1; }
    void first() { cur_ = 0; }
    bool locate(const QString& user);          // exact, case-sensitive
    bool locateRowid(qint64 rowid);
    bool locateFirstMaster();
    bool isEmpty() const { return rows_.isEmpty(); }
    const AccountRow* current() const { return rows_.isEmpty() ? nullptr : &rows_[cur_]; }
    const QVector<AccountRow>& rows() const { return rows_; }

    // Writes the fields of one account (by its rowid) and refreshes it in the query.
    void post(const AccountRow& row);
    // The same write on a connection of its own, run off the window's thread: its commit waits
    // for the disk and for a writer on another machine, and the window keeps turning meanwhile.
    // Throws DbError.
    void postAside(const AccountRow& row);
    // Appends an account to `userid`; returns its rowid.
    qint64 insert(const AccountRow& row);
    // Deletes the removed accounts, appends the rows without a rowid (setting it) and writes
    // the others, in one transaction. Throws DbError (nothing written then). The query's own rows
    // stay as they are.
    void write(QVector<AccountRow>& rows, const QVector<qint64>& removed);
    // Writes the password and e-mail of one account at once.
    void postPassword(const AccountRow& row);
    // Writes the automatic-login flag of one account at once.
    void postAutoLogin(const AccountRow& row);

private:
    vt::db::Connection* conn_ = nullptr;
    QVector<AccountRow> rows_;
    int cur_ = 0;
    bool active_ = false;
    bool filtered_ = false;
    QString filter_;
};
