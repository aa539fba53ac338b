#include "orderlist/AccountQuery.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"

namespace {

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
    vt::db::Dataset q(conn_);
    q.setSql(QStringLiteral("select rowid,[user],pass,odedit,mbedit,sysedit,useredit,bz,[index],email,sess,resess "
                            "from userid order by [index], rowid"));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        AccountRow r;
        r.rowid = q.asInteger(QStringLiteral("rowid"));
        r.user = q.asString(QStringLiteral("user"));
        r.pass = q.asString(QStringLiteral("pass"));
        // A right that reads as empty refuses, like 0.
        r.odedit = q.asInteger(QStringLiteral("odedit"));
        r.mbedit = q.asInteger(QStringLiteral("mbedit"));
        r.sysedit = q.asInteger(QStringLiteral("sysedit"));
        r.useredit = q.asInteger(QStringLiteral("useredit"));
        r.bz = q.asInteger(QStringLiteral("bz"));
        r.index = q.asInteger(QStringLiteral("index"));
        r.email = q.asString(QStringLiteral("email"));
        r.sess = q.asString(QStringLiteral("sess"));
        r.resess = q.asString(QStringLiteral("resess"));
        if (!filtered_ || r.user == filter_)
            rows_.append(r);
    }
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
