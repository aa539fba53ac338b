/*
 * Keeps the accounts of table userid in memory, in rows_ with a cursor cur_, and writes changes
 * back by rowid. open() fills the rows, through the filter if one is set, and the locate methods
 * move the cursor among them. The post methods write to the database first and then bring the
 * matching row in memory into line, so a write that throws leaves the memory as it was. insert()
 * and write() change the database alone: their effect shows in rows_ after the next open().
 */
#include "orderlist/AccountQuery.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/ui/RunAside.h"

namespace {

// Binds every field of an account to the statement's parameters of the same names.
void bindRow(vt::db::Statement& st, const AccountRow& r)
{
    // :rowid is left out because the insert has no such parameter; whoever runs the update binds
    // it as well.
    st.bind(":user", r.user).bind(":pass", r.pass).bind(":odedit", r.odedit).bind(":mbedit", r.mbedit)
        .bind(":sysedit", r.sysedit).bind(":useredit", r.useredit).bind(":bz", r.bz).bind(":idx", r.index)
        .bind(":email", r.email).bind(":sess", r.sess).bind(":resess", r.resess);
}

// Sets every column, so the row passed in must be complete: a field left at its default overwrites
// the stored value. index is an SQL keyword, hence the quotes around the column and the parameter
// name :idx.
const QString kUpdateRow = QStringLiteral(
    "update userid set \"user\"=:user, pass=:pass, odedit=:odedit, mbedit=:mbedit, sysedit=:sysedit, "
    "useredit=:useredit, bz=:bz, \"index\"=:idx, email=:email, sess=:sess, resess=:resess where rowid=:rowid");
const QString kInsertRow = QStringLiteral(
    "insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",email,sess,resess) "
    "values (:user,:pass,:odedit,:mbedit,:sysedit,:useredit,:bz,:idx,:email,:sess,:resess)");
constexpr auto kNative = vt::db::Statement::Dialect::Native;

} // namespace

// With no open connection it throws before touching rows_. After that check the old rows are
// dropped and the cursor returns to 0, so a row located earlier has to be located again. Accounts
// with the same index come in rowid order.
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
        // The filter is applied here and not in the SQL: an exact, case-sensitive comparison of
        // the name.
        if (!filtered_ || r.user == filter_)
            rows_.append(r);
    }
    active_ = true;
}

// The filter stays in force for later open() calls until clearFilter(). Since filtered_ is a flag
// of its own, an empty user selects the accounts with an empty name, not all of them.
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

// Looks only at the rows in memory, so an account the filter left out is not found. On a miss the
// cursor stays where it was.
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

// The first in the order of open(), that is, the master with the lowest index.
bool AccountQuery::locateFirstMaster()
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].isMaster()) { cur_ = i; return true; }
    return false;
}

// The row in memory is replaced even if its new name no longer matches the filter; it stays in
// rows_ until the next open().
void AccountQuery::post(const AccountRow& row)
{
    vt::db::Statement upd(*conn_, kUpdateRow, kNative);
    bindRow(upd, row);
    upd.bind(":rowid", row.rowid).exec();
    for (AccountRow& r : rows_)
        if (r.rowid == row.rowid)
            r = row;
}

void AccountQuery::postAside(const AccountRow& row)
{
    // A transaction open on the query's connection holds the file: a second connection would wait on it.
    if (conn_->inTransaction()) {
        post(row);
        return;
    }
    // Taken before the work starts, so that the lambda uses a connection of its own and never
    // conn_.
    const QString path = conn_->path();
    vt::ui::runAside([&] {
        vt::db::Connection own;
        QString error;
        if (!own.open(path, &error))
            throw vt::db::DbError(QStringLiteral("order.dba is not open"), error);
        vt::db::Statement upd(own, kUpdateRow, kNative);
        bindRow(upd, row);
        upd.bind(":rowid", row.rowid).exec();
    });
    for (AccountRow& r : rows_)
        if (r.rowid == row.rowid)
            r = row;
}

// row.rowid is ignored; the database assigns the new one, which is returned.
qint64 AccountQuery::insert(const AccountRow& row)
{
    vt::db::Statement ins(*conn_, kInsertRow, kNative);
    bindRow(ins, row);
    ins.exec();
    return ins.lastInsertId();
}

// Deletes, then inserts and updates, in one transaction. A rowid of 0 marks a new account: of two
// rows with rowids 0 and 7, the first is inserted and gets its new rowid written back into rows,
// the second updates account 7.
void AccountQuery::write(QVector<AccountRow>& rows, const QVector<qint64>& removed)
{
    vt::db::Transaction t(*conn_);
    {
        // The inner block ends the life of the three statements before the commit.
        vt::db::Statement del(*conn_, QStringLiteral("delete from userid where rowid=:rowid"), kNative);
        vt::db::Statement ins(*conn_, kInsertRow, kNative);
        vt::db::Statement upd(*conn_, kUpdateRow, kNative);
        for (qint64 id : removed)
            del.bind(":rowid", id).exec();
        for (AccountRow& r : rows) {
            if (r.rowid == 0) {
                bindRow(ins, r);
                ins.exec();
                r.rowid = ins.lastInsertId();
            } else {
                bindRow(upd, r);
                upd.bind(":rowid", r.rowid).exec();
            }
        }
    }
    t.commit();
}

// Writes just these two columns, so the rights and session values stored for the account stay as
// they are, whatever row holds in them.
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

// Touches resess alone; sess and the rest of row are not written.
void AccountQuery::postAutoLogin(const AccountRow& row)
{
    conn_->execNative(QStringLiteral("update userid set resess=:resess where rowid=:rowid"),
                      {{":resess", row.resess}, {":rowid", row.rowid}});
    for (AccountRow& r : rows_)
        if (r.rowid == row.rowid)
            r.resess = row.resess;
}
