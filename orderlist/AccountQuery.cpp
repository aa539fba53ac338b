#include "orderlist/AccountQuery.h"
#include "platform/db/Database.h"

#include <sqlite3.h>

namespace {

QString columnText(sqlite3_stmt* st, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

// A right that reads as empty refuses, like 0.
qint64 columnRight(sqlite3_stmt* st, int i)
{
    return sqlite3_column_type(st, i) == SQLITE_NULL ? 0 : sqlite3_column_int64(st, i);
}

vt::db::Params rowParams(const AccountRow& r)
{
    return {{":user", r.user}, {":pass", r.pass}, {":odedit", r.odedit}, {":mbedit", r.mbedit},
            {":sysedit", r.sysedit}, {":useredit", r.useredit}, {":bz", r.bz}, {":idx", r.index},
            {":email", r.email}, {":sess", r.sess}, {":resess", r.resess}};
}

const QString kUpdateRow = QStringLiteral(
    "update userid set \"user\"=:user, pass=:pass, odedit=:odedit, mbedit=:mbedit, sysedit=:sysedit, "
    "useredit=:useredit, bz=:bz, \"index\"=:idx, email=:email, sess=:sess, resess=:resess where rowid=:rowid");
const QString kInsertRow = QStringLiteral(
    "insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",email,sess,resess) "
    "values (:user,:pass,:odedit,:mbedit,:sysedit,:useredit,:bz,:idx,:email,:sess,:resess)");

} // namespace

void AccountQuery::open()
{
    if (!conn_ || !conn_->isOpen())
        throw vt::db::DbError(QStringLiteral("order.dba is not open"));
    rows_.clear();
    cur_ = 0;
    sqlite3_stmt* st = nullptr;
    const char* sql = "select rowid,\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",email,sess,resess "
                      "from userid order by \"index\", rowid";
    if (sqlite3_prepare_v2(conn_->handle(), sql, -1, &st, nullptr) != SQLITE_OK)
        throw vt::db::DbError(QString::fromUtf8(sqlite3_errmsg(conn_->handle())));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        AccountRow r;
        r.rowid = sqlite3_column_int64(st, 0);
        r.user = columnText(st, 1);
        r.pass = columnText(st, 2);
        r.odedit = columnRight(st, 3);
        r.mbedit = columnRight(st, 4);
        r.sysedit = columnRight(st, 5);
        r.useredit = columnRight(st, 6);
        r.bz = sqlite3_column_int64(st, 7);
        r.index = sqlite3_column_int64(st, 8);
        r.email = columnText(st, 9);
        r.sess = columnText(st, 10);
        r.resess = columnText(st, 11);
        if (!filtered_ || r.user == filter_)
            rows_.append(r);
    }
    const QString err = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(conn_->handle()));
    sqlite3_finalize(st);
    if (!err.isEmpty())
        throw vt::db::DbError(err);
    active_ = true;
}

void AccountQuery::setFilter(const QString& user)
{
    filtered_ = true;
    filter_ = user;
    open();
}

void AccountQuery::clearFilter()
{
    filtered_ = false;
    filter_.clear();
    open();
}

bool AccountQuery::locate(const QString& user)
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].user == user) { cur_ = i; return true; }
    return false;
}

bool AccountQuery::locateRowid(qint64 rowid)
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].rowid == rowid) { cur_ = i; return true; }
    return false;
}

bool AccountQuery::locateFirstMaster()
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].isMaster()) { cur_ = i; return true; }
    return false;
}

void AccountQuery::update(const AccountRow& row)
{
    vt::db::Params p = rowParams(row);
    p.append({":rowid", row.rowid});
    conn_->execNative(kUpdateRow, p);
}

void AccountQuery::post(const AccountRow& row)
{
    update(row);
    for (AccountRow& r : rows_)
        if (r.rowid == row.rowid)
            r = row;
}

qint64 AccountQuery::insert(const AccountRow& row)
{
    conn_->execNative(kInsertRow, rowParams(row));
    return conn_->lastInsertId();
}

void AccountQuery::remove(qint64 rowid)
{
    conn_->execNative(QStringLiteral("delete from userid where rowid=:rowid"), {{":rowid", rowid}});
}

void AccountQuery::postPassword(const AccountRow& row)
{
    conn_->execNative(QStringLiteral("update userid set pass=:pass, email=:email where rowid=:rowid"),
                      {{":pass", row.pass}, {":email", row.email}, {":rowid", row.rowid}});
    for (AccountRow& r : rows_)
        if (r.rowid == row.rowid) {
            r.pass = row.pass;
            r.email = row.email;
        }
}

void AccountQuery::postAutoLogin(const AccountRow& row)
{
    conn_->execNative(QStringLiteral("update userid set resess=:resess where rowid=:rowid"),
                      {{":resess", row.resess}, {":rowid", row.rowid}});
    for (AccountRow& r : rows_)
        if (r.rowid == row.rowid)
            r.resess = row.resess;
}
