#include "store/Schema.h"
#include "platform/db/Database.h"
#include "store/HistoryKeys.h"
#include "platform/db/Statement.h"
#include "store/RegionTable.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace vt::store {
namespace {

enum class T { Key, Id, Text, Text64, Text32, Long, Double, Bool, DateTime, Memo };

struct Col {
    const char* name;
    T type;
};

// Column types: text is case-insensitive for ASCII like Jet; numbers and yes/no default to 0.
QString columnSql(const Col& c)
{
    const QString n = QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.name));
    switch (c.type) {
    case T::Key: return n + " INTEGER PRIMARY KEY AUTOINCREMENT";
    case T::Id: return n + " INTEGER";
    case T::Text:
    case T::Text64:
    case T::Text32:
    case T::Memo: return n + " TEXT COLLATE NOCASE";
    case T::Long: return n + " INTEGER DEFAULT 0";
    case T::Bool: return n + " BIT DEFAULT 0";
    case T::Double: return n + " REAL DEFAULT 0";
    // Days since 1899-12-30; no default, so a row never printed has no print time.
    case T::DateTime: return n + " DATETIME";
    }
    return n;
}

const Col kShou[] = {
    {"id", T::Key}, {"tid", T::Text}, {"订单号", T::Text}, {"oid", T::Text}, {"orderno", T::Long},
    {"ordercount", T::Long}, {"gid", T::Long}, {"odlb", T::Long}, {"refound", T::Long}, {"outb", T::Long},
    {"statu", T::Text}, {"退款", T::Text}, {"type", T::Text}, {"channel", T::Text}, {"trade_from", T::Text},
    {"creatime", T::Text}, {"paytime", T::Text}, {"pay_time", T::Text}, {"printime", T::DateTime},
    {"sendtime", T::DateTime}, {"快单打印", T::Bool}, {"货单打印", T::Bool}, {"已发货", T::Bool},
    {"到达", T::Text}, {"昵称", T::Text}, {"buyer_nick", T::Text}, {"姓名", T::Text}, {"name", T::Text},
    {"省", T::Text}, {"城市", T::Text}, {"区", T::Text}, {"town", T::Text}, {"国家", T::Text},
    {"详细地址", T::Text}, {"地址", T::Text}, {"手机", T::Text}, {"固话", T::Text}, {"电话", T::Text},
    {"邮编", T::Text}, {"买家留言", T::Text}, {"卖家备注", T::Text}, {"message", T::Bool}, {"旗帜", T::Long},
    {"店铺", T::Text}, {"invoice_name", T::Text}, {"品名", T::Text}, {"规格", T::Text},
    {"properties", T::Text}, {"商家编码", T::Text}, {"num_iid", T::Text}, {"pic", T::Text},
    {"单价", T::Double}, {"数量", T::Long}, {"总数量", T::Long}, {"内件信息", T::Text},
    {"付款总额", T::Double}, {"运费", T::Double}, {"运费险", T::Double}, {"其它", T::Double},
    {"代收金额", T::Double}, {"保价金额", T::Double}, {"付款方式", T::Long}, {"cod", T::Bool},
    {"快递", T::Text}, {"快递单号", T::Text}, {"重量", T::Long}, {"总重", T::Long}, {"目的地", T::Text},
    {"目的地编码", T::Text}, {"集包地", T::Text}, {"集包地编码", T::Text}, {"收件网点", T::Text},
    {"收件网点编码", T::Text}, {"sendname", T::Text}, {"sendphone", T::Text}, {"saddr", T::Text},
    // The history row's own key (store/HistoryKeys.h); empty in the working file.
    {"rowkey", T::Id},
};

const Col kTuser[] = {
    {"用户名", T::Text}, {"type", T::Text}, {"ver", T::Long}, {"sess", T::Text}, {"resess", T::Text},
    {"retime", T::Text}, {"firsttime", T::Text}, {"lasttime", T::Text}, {"sesst", T::Text},
    {"seller_id", T::Text}, {"密码", T::Text}, {"姓名", T::Text}, {"单位名称", T::Text}, {"地址", T::Text},
    {"固话", T::Text}, {"手机", T::Text}, {"电话", T::Text}, {"邮编", T::Text}, {"签名", T::Text},
    {"网址", T::Text}, {"自定义1", T::Text}, {"自定义2", T::Text}, {"始发地", T::Text}, {"备注", T::Text},
    {"省", T::Text}, {"城市", T::Text}, {"区县", T::Text}, {"街道", T::Text}, {"详址", T::Text},
    {"快递", T::Text}, {"网点", T::Text}, {"branch_code", T::Text},
};

const Col kReport[] = {
    {"name", T::Text}, {"group", T::Text}, {"id", T::Text}, {"index", T::Long}, {"sort", T::Long},
    {"code", T::Text}, {"gname", T::Text}, {"numbo", T::Text}, {"logo", T::Text}, {"typ", T::Text},
    {"typtext1", T::Text}, {"typtext2", T::Text}, {"typtext3", T::Text64}, {"cid", T::Text},
    {"did", T::Text32}, {"visible", T::Long}, {"默认", T::Bool},
};

const Col kCode[] = {
    {"省份", T::Text}, {"城市", T::Text}, {"地区", T::Text}, {"邮编", T::Text}, {"代码", T::Text},
};

const Col kUserid[] = {
    {"user", T::Text}, {"pass", T::Text}, {"odedit", T::Bool}, {"mbedit", T::Bool}, {"sysedit", T::Bool},
    {"useredit", T::Bool}, {"bz", T::Long}, {"index", T::Long}, {"email", T::Text}, {"sess", T::Text},
    {"resess", T::Text},
};

const Col kCngra[] = {{"id", T::Text}, {"gram", T::Memo}};

const Col kJxcCitem[] = {
    {"id", T::Key}, {"zid", T::Text}, {"品名", T::Text}, {"简称", T::Text}, {"modi", T::Long},
    {"type", T::Long}, {"modified", T::DateTime},
};

const Col kSheng[] = {{"省", T::Text}};

template <size_t N>
void createTable(db::Connection& c, const char* table, const Col (&cols)[N])
{
    QStringList defs;
    for (const Col& col : cols)
        defs << columnSql(col);
    c.execNative(QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(QString::fromUtf8(table), defs.join(",")));
}

// History rows keep the working file's ids, so the history's id is a plain column.
QList<Col> historyShou()
{
    QList<Col> cols;
    for (const Col& c : kShou)
        cols << (c.type == T::Key ? Col{c.name, T::Id} : c);
    return cols;
}

void createFresh(const QString& path, db::Connection& c)
{
    if (QFile::exists(path))
        throw db::DbError(QStringLiteral("file exists: %1").arg(path));
    QString err;
    if (!c.create(path, &err))
        throw db::DbError(err);
}

} // namespace

QStringList shouColumns()
{
    QStringList names;
    for (const Col& c : kShou)
        names << QString::fromUtf8(c.name);
    return names;
}

namespace {

void fillOrderDatabase(db::Connection& c, const QString& regionCsv)
{
    c.begin();
    createTable(c, "shou", kShou);
    createTable(c, "tuser", kTuser);
    createTable(c, "report", kReport);
    createTable(c, "code", kCode);
    createTable(c, "userid", kUserid);
    createTable(c, "cngra", kCngra);
    // The shop row that the first authorisation takes over.
    c.exec(QStringLiteral("insert into tuser (用户名,type,ver,密码) values ('admin','TB',0,'0')"));
    // The template catalogue; its files are shipped in rept/.
    struct R { const char* name; const char* group; const char* id; int index; int sort; const char* gname; const char* code; bool def; };
    const R rows[] = {
        {"圆通快递", "多打", "1", 0, 1, "圆通", "YTO", false},
        {"电子面单", "热敏", "20", 1, 2, "中通", "ZTO", false},
        {"发货单", "发货单", "3", -1, 3, "发货单", "", true},
    };
    for (const R& r : rows) {
        c.exec(QStringLiteral("insert into report (name,[group],id,[index],sort,gname,code,numbo,visible,默认) "
                              "values (:name,:group,:id,:index,:sort,:gname,:code,'',-1,:def)"),
               {{":name", QString::fromUtf8(r.name)}, {":group", QString::fromUtf8(r.group)},
                {":id", QString::fromUtf8(r.id)}, {":index", r.index}, {":sort", r.sort},
                {":gname", QString::fromUtf8(r.gname)}, {":code", QString::fromUtf8(r.code)}, {":def", r.def}});
    }
    c.commit();
    upgradeOrderDatabase(c, regionCsv);
}

} // namespace

void createOrderDatabase(const QString& path, const QString& regionCsv)
{
    db::Connection c;
    createFresh(path, c);
    // A database that could not be completed is not left behind half-made.
    try {
        fillOrderDatabase(c, regionCsv);
    } catch (...) {
        c.close();
        QFile::remove(path);
        throw;
    }
    c.close();
}

namespace {

void fillBackupDatabase(db::Connection& c)
{
    c.begin();
    QStringList defs;
    for (const Col& col : historyShou())
        defs << columnSql(col);
    c.execNative(QStringLiteral("CREATE TABLE shou (%1)").arg(defs.join(",")));
    createTable(c, "jxc_citem", kJxcCitem);
    createTable(c, "sheng", kSheng);
    c.commit();
    upgradeBackupDatabase(c);
}

} // namespace

void createBackupDatabase(const QString& path)
{
    db::Connection c;
    createFresh(path, c);
    fillBackupDatabase(c);
    c.close();
}

namespace {

// Adds the shou columns a file made by an older version lacks, in table order.
QStringList addMissingShouColumns(db::Connection& c, bool history)
{
    QStringList added;
    if (!c.tableExists("shou"))
        return added;
    const QStringList have = c.columns("shou");
    QStringList haveLower;
    for (const QString& h : have)
        haveLower << h.toLower();
    for (const Col& col : kShou) {
        const QString n = QString::fromUtf8(col.name);
        if (haveLower.contains(n.toLower()))
            continue;
        Col add = col;
        if (add.type == T::Key)
            add.type = T::Id;
        Q_UNUSED(history);
        c.execNative(QStringLiteral("ALTER TABLE shou ADD COLUMN %1").arg(columnSql(add)));
        added << n;
    }
    return added;
}

void createIndexes(db::Connection& c, const QStringList& stmts)
{
    for (const QString& s : stmts)
        c.execNative(s);
}

// Indexes of the order list: the time window on creatime (statuses other than 等待发货)
// and the ticked rows that the print and waybill commands select.
void createOrderListIndexes(db::Connection& c)
{
    createIndexes(c, {
        "CREATE INDEX IF NOT EXISTS shou_creatime ON shou (creatime)",
        "CREATE INDEX IF NOT EXISTS shou_gid ON shou (gid)",
    });
}

// The waiting orders and the rows still without their contents text, each by pay time: the
// merge and the contents text read these rows of the list's time window without visiting the
// shipped orders of that window. Only a statement with a pay_time condition can use them, and
// it meets the rows in the order the pay_time index gives.
void createPendingIndexes(db::Connection& c)
{
    createIndexes(c, {
        "CREATE INDEX IF NOT EXISTS shou_waiting_pay_time ON shou (pay_time) "
        "WHERE statu='等待发货' AND pay_time IS NOT NULL",
        "CREATE INDEX IF NOT EXISTS shou_pending_contents ON shou (pay_time) "
        "WHERE 内件信息='-' AND pay_time IS NOT NULL",
    });
}

} // namespace

QStringList upgradeOrderDatabase(db::Connection& c, const QString& regionCsv)
{
    const QStringList added = addMissingShouColumns(c, false);
    if (!c.tableExists("code"))
        createTable(c, "code", kCode);
    if (!regionCsv.isEmpty() && loadRegionTable(c, regionCsv) < 0)
        throw db::DbError(QStringLiteral("region table file missing: %1").arg(regionCsv));
    // Template rows of older files lack the sending-branch code and the cloud-print template id.
    if (c.tableExists("report")) {
        QStringList have;
        for (const QString& h : c.columns("report"))
            have << h.toLower();
        for (const Col& col : kReport)
            if (!have.contains(QString::fromUtf8(col.name).toLower()))
                c.execNative(QStringLiteral("ALTER TABLE report ADD COLUMN %1").arg(columnSql(col)));
    }
    if (!c.tableExists("cngra"))
        createTable(c, "cngra", kCngra);
    // The shipped templates of older files named their carrier "圆通快递"/"中通快递"; every
    // statement keyed by gname uses the authorisation window's carrier names.
    if (c.tableExists("report")) {
        c.exec(QStringLiteral("update report set gname='圆通' where name='圆通快递' and gname='圆通快递'"));
        c.exec(QStringLiteral("update report set gname='中通' where name='电子面单' and gname='中通快递'"));
    }
    if (c.tableExists("shou"))
        createIndexes(c, {
            "CREATE INDEX IF NOT EXISTS shou_tid ON shou (tid)",
            "CREATE INDEX IF NOT EXISTS shou_orderid ON shou (\"订单号\")",
            "CREATE INDEX IF NOT EXISTS shou_outb ON shou (outb)",
            "CREATE INDEX IF NOT EXISTS shou_pay_time ON shou (pay_time)",
            "CREATE INDEX IF NOT EXISTS shou_oid ON shou (oid)",
        });
    if (c.tableExists("shou")) {
        createOrderListIndexes(c);
        createPendingIndexes(c);
    }
    ensureNumberingTable(c);
    return added;
}

void ensureNumberingTable(db::Connection& c)
{
    c.execNative(QStringLiteral("CREATE TABLE IF NOT EXISTS numbering (id INTEGER PRIMARY KEY, machine TEXT NOT NULL, "
                                "since INTEGER NOT NULL)"));
}

void createEntryTables(db::Connection& c)
{
    const char* const statements[] = {
        "CREATE TABLE sendn (id autoincrement(1,1) primary key,sendname varchar(50),sendphone varchar(50))",
        "CREATE UNIQUE INDEX index_sendn ON sendn (sendphone)",
        "CREATE TABLE itemp (编号 autoincrement(1,1) primary key,gid TinyInt default 0,订单号 varchar(50),"
        "creatime varchar(20),paytime varchar(20),channel varchar(20),编码 varchar(20),品名 varchar(50),"
        "规格 varchar(50),单价 float default 0,数量 int default 1,金额 float default 0,id varchar(50))",
    };
    for (const char* s : statements) {
        try {
            c.exec(QString::fromUtf8(s));
        } catch (const db::DbError&) {
        }
    }
}

namespace {

template <size_t N>
void missingOf(db::Connection& c, const char* table, const Col (&cols)[N], QStringList* missing)
{
    const QString t = QString::fromUtf8(table);
    if (!c.tableExists(t)) {
        *missing << t;
        return;
    }
    QStringList have;
    for (const QString& h : c.columns(t))
        have << h.toLower();
    for (const Col& col : cols)
        if (!have.contains(QString::fromUtf8(col.name).toLower()))
            *missing << t + u'.' + QString::fromUtf8(col.name);
}

} // namespace

QStringList missingSchema(db::Connection& c, DatabaseKind kind)
{
    QStringList missing;
    missingOf(c, "shou", kShou, &missing);
    if (kind == DatabaseKind::Working) {
        missingOf(c, "tuser", kTuser, &missing);
        missingOf(c, "report", kReport, &missing);
        missingOf(c, "code", kCode, &missing);
        missingOf(c, "userid", kUserid, &missing);
        missingOf(c, "cngra", kCngra, &missing);
    } else {
        missingOf(c, "jxc_citem", kJxcCitem, &missing);
        missingOf(c, "sheng", kSheng, &missing);
    }
    return missing;
}

namespace {

// ---- what the program itself makes ----
//
// Each object of a file is compared with what the program's own statements make: SQLite keeps
// the text of each CREATE (a column added later is appended to its table's text), so the texts
// are compared token by token, ASCII case and quoting aside. A table may lack columns the upgrade
// adds; every column it has must be one of the program's own, in a form the program writes.

using Tokens = QStringList;

QString foldAscii(QString s)
{
    for (QChar& ch : s)
        if (ch.unicode() >= 'A' && ch.unicode() <= 'Z')
            ch = QChar(ch.unicode() + 32);
    return s;
}

// Words (bare or quoted) as "w:" and their folded text, strings as "s:", numbers as "n:", any
// other character as "p:"; blanks and comments are passed over.
Tokens sqlTokens(const QString& sql)
{
    Tokens out;
    const qsizetype n = sql.size();
    const auto wordChar = [](QChar ch) {
        return ch.isLetterOrNumber() || ch == u'_' || ch == u'$' || ch.unicode() >= 0x80;
    };
    const auto quoted = [&](qsizetype& i, QChar close) {
        QString text;
        for (++i; i < n; ++i) {
            if (sql[i] == close) {
                if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                    text += close;
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            text += sql[i];
        }
        return text;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar ch = sql[i];
        if (ch.isSpace()) {
            ++i;
        } else if (ch == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (ch == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype e = sql.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else if (ch == u'"' || ch == u'`') {
            out << QStringLiteral("w:") + foldAscii(quoted(i, ch));
        } else if (ch == u'[') {
            out << QStringLiteral("w:") + foldAscii(quoted(i, u']'));
        } else if (ch == u'\'') {
            out << QStringLiteral("s:") + quoted(i, u'\'');
        } else if (ch.isDigit() || (ch == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            const qsizetype b = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'.'))
                ++i;
            out << QStringLiteral("n:") + foldAscii(sql.mid(b, i - b));
        } else if (wordChar(ch)) {
            const qsizetype b = i;
            while (i < n && wordChar(sql[i]))
                ++i;
            out << QStringLiteral("w:") + foldAscii(sql.mid(b, i - b));
        } else {
            out << QStringLiteral("p:") + ch;
            ++i;
        }
    }
    return out;
}

QString tokenText(const QString& token) { return token.mid(2); }

// CREATE TABLE name ( def , def ... ) and nothing after it: the name and each column's tokens.
bool splitTable(const Tokens& t, QString* name, QList<Tokens>* defs)
{
    if (t.size() < 5 || t[0] != QLatin1String("w:create") || t[1] != QLatin1String("w:table") || !t[2].startsWith(u'w')
        || t[3] != QLatin1String("p:(") || t.last() != QLatin1String("p:)"))
        return false;
    *name = tokenText(t[2]);
    Tokens current;
    int depth = 0;
    for (qsizetype i = 4; i < t.size() - 1; ++i) {
        const QString& k = t[i];
        if (k == QLatin1String("p:("))
            ++depth;
        else if (k == QLatin1String("p:)") && --depth < 0)
            return false;
        if (depth == 0 && k == QLatin1String("p:,")) {
            *defs << current;
            current.clear();
        } else {
            current << k;
        }
    }
    *defs << current;
    if (depth != 0)
        return false;
    for (const Tokens& d : *defs)
        if (d.isEmpty() || !d[0].startsWith(u'w'))
            return false;
    return true;
}

struct OwnObject {
    QString type;
    QString table;  // folded
    QString sql;    // joined tokens; empty for an object SQLite makes without text
};

struct OwnSchema {
    QHash<QString, OwnObject> objects;             // by folded name
    QHash<QString, QSet<QString>> columnForms;     // table -> the joined tokens of each column form
};

QString joined(const Tokens& t) { return t.join(QChar(0x1f)); }

void takeColumnForm(OwnSchema& s, const QString& table, const QString& definition)
{
    s.columnForms[foldAscii(table)] << joined(sqlTokens(definition));
}

// The column that an ALTER TABLE ... ADD COLUMN statement of the program adds, as it is stored.
void takeAddedColumn(OwnSchema& s, db::Connection& c, const QString& jetAlter)
{
    const Tokens t = sqlTokens(c.translate(jetAlter));
    const qsizetype at = t.indexOf(QStringLiteral("w:column"));
    if (at > 0 && t.size() > 3)
        s.columnForms[tokenText(t[2])] << joined(t.mid(at + 1));
}

OwnSchema readOwnSchema(db::Connection& c)
{
    OwnSchema s;
    db::Statement q(c, QStringLiteral("select type,name,tbl_name,sql from main.sqlite_master"), db::Statement::Dialect::Native);
    while (q.next()) {
        OwnObject o{q.asString(0), foldAscii(q.asString(2)), joined(sqlTokens(q.asString(3)))};
        const QString name = foldAscii(q.asString(1));
        QString table;
        QList<Tokens> defs;
        if (o.type == QLatin1String("table") && !name.startsWith(QLatin1String("sqlite_"))
            && splitTable(sqlTokens(q.asString(3)), &table, &defs))
            for (const Tokens& d : defs)
                s.columnForms[name] << joined(d);
        s.objects.insert(name, o);
    }
    return s;
}

OwnSchema buildOwnSchema(DatabaseKind kind)
{
    db::Connection c;
    QString err;
    if (!c.create(QStringLiteral(":memory:"), &err))
        throw db::DbError(err);
    if (kind == DatabaseKind::Working) {
        fillOrderDatabase(c, QString());
        createEntryTables(c);
    } else {
        fillBackupDatabase(c);
    }
    // SQLite's own statistics tables, as ANALYZE makes them.
    c.execNative(QStringLiteral("ANALYZE"));
    OwnSchema s = readOwnSchema(c);
    // The forms in which the upgrades add columns to a file of an older version.
    for (const Col& col : kShou)
        takeColumnForm(s, QStringLiteral("shou"), columnSql(col.type == T::Key ? Col{col.name, T::Id} : col));
    if (kind == DatabaseKind::History) {
        takeColumnForm(s, QStringLiteral("shou"), QStringLiteral("rowkey INTEGER"));
    } else {
        for (const Col& col : kReport)
            takeColumnForm(s, QStringLiteral("report"), columnSql(col));
        takeAddedColumn(s, c, QStringLiteral("alter table report add column typtext3 varchar(64)"));
        takeAddedColumn(s, c, QStringLiteral("alter table report add column did varchar(32)"));
    }
    return s;
}

const OwnSchema& ownSchema(DatabaseKind kind)
{
    static const OwnSchema working = buildOwnSchema(DatabaseKind::Working);
    static const OwnSchema history = buildOwnSchema(DatabaseKind::History);
    return kind == DatabaseKind::Working ? working : history;
}

QString kindText(const QString& type)
{
    return type == QLatin1String("trigger") ? QStringLiteral("触发器")
        : type == QLatin1String("view")     ? QStringLiteral("视图")
        : type == QLatin1String("index")    ? QStringLiteral("索引")
        : type == QLatin1String("table")    ? QStringLiteral("表")
                                            : type;
}

// Why the file's object is not one the program makes; empty when it is.
QString unlikeOwn(const OwnSchema& own, const QString& type, const QString& name, const QString& table, const QString& sql)
{
    const QString named = kindText(type) + QStringLiteral("“%1”").arg(name);
    const auto it = own.objects.constFind(foldAscii(name));
    if (it == own.objects.constEnd() || it->type != type)
        return named;
    if (foldAscii(table) != it->table)
        return named + QStringLiteral("（属于表“%1”）").arg(table);
    const Tokens tokens = sqlTokens(sql);
    const auto forms = own.columnForms.constFind(foldAscii(name));
    if (type != QLatin1String("table") || forms == own.columnForms.constEnd()) {
        if (joined(tokens) != it->sql)
            return named + QStringLiteral("（与本程序建立的不同）");
        return {};
    }
    QString tableName;
    QList<Tokens> defs;
    if (!splitTable(tokens, &tableName, &defs) || foldAscii(tableName) != foldAscii(name))
        return named + QStringLiteral("（与本程序建立的不同）");
    QSet<QString> seen;
    for (const Tokens& d : defs) {
        const QString column = tokenText(d[0]);
        if (!forms->contains(joined(d)) || seen.contains(column))
            return named + QStringLiteral("的字段“%1”（与本程序建立的不同）").arg(column);
        seen << column;
    }
    return {};
}

} // namespace

QStringList foreignObjects(db::Connection& c, DatabaseKind of)
{
    const OwnSchema& own = ownSchema(of);
    QStringList foreign;
    db::Statement q(c, QStringLiteral("select type,name,tbl_name,sql from main.sqlite_master order by rowid"),
                    db::Statement::Dialect::Native);
    while (q.next()) {
        const QString why = unlikeOwn(own, q.asString(0), q.asString(1), q.asString(2), q.asString(3));
        if (!why.isEmpty())
            foreign << why;
    }
    return foreign;
}

QString foreignObjectsText(const QString& fileName, const QStringList& foreign)
{
    QStringList shown = foreign.mid(0, 12);
    if (foreign.size() > shown.size())
        shown << QStringLiteral("等%1项").arg(foreign.size());
    return QStringLiteral("%1中有本程序不建立的对象：%2").arg(fileName, shown.join(QStringLiteral("、")));
}

namespace {

// What the upgrade cannot add of the missing tables and columns: shou's and report's columns and
// the tables it creates come with it.
QStringList missingAfterUpgrade(const QStringList& missing, DatabaseKind kind)
{
    QStringList left;
    for (const QString& m : missing) {
        const bool added = m.startsWith(QLatin1String("shou."))
            || (kind == DatabaseKind::Working
                    ? m.startsWith(QLatin1String("report.")) || m == QLatin1String("code") || m == QLatin1String("cngra")
                    : m == QLatin1String("sheng"));
        if (!added)
            left << m;
    }
    return left;
}

} // namespace

QString checkDatabaseFile(const QString& path, DatabaseKind kind, const std::atomic<bool>* stop)
{
    const QString name = QFileInfo(path).fileName();
    QString err;
    const auto unsound = [&] { return QStringLiteral("数据库%1已损坏或无法打开！\n详细信息：%2").arg(name, err); };
    const auto notOurs = [&](const QStringList& missing) {
        const QString what = kind == DatabaseKind::Working ? QStringLiteral("订单数据库") : QStringLiteral("历史数据库");
        QStringList shown = missing.mid(0, 12);
        if (missing.size() > shown.size())
            shown << QStringLiteral("等%1项").arg(missing.size());
        return QStringLiteral("%1不是本程序的%2，缺少：%3").arg(name, what, shown.join(QStringLiteral("、")));
    };
    try {
        // Read only, the catalogue alone, before anything writes to the file: a trigger or a
        // constraint of another would act on the upgrade's statements. A file without the
        // program's tables is told as another program's file.
        db::Connection r;
        if (!r.openReadOnly(path, &err))
            return unsound();
        const db::InterruptOnStop interruptible(r, stop);
        if (!r.integrityOk(&err))
            return unsound();
        const QStringList foreign = foreignObjects(r, kind);
        const QStringList missing = missingSchema(r, kind);
        if (!foreign.isEmpty()) {
            if (!missing.filter(QRegularExpression(QStringLiteral("^[^.]+$"))).isEmpty())
                return notOurs(missing);
            return foreignObjectsText(name, foreign);
        }
        if (!missingAfterUpgrade(missing, kind).isEmpty())
            return notOurs(missingAfterUpgrade(missing, kind));
    } catch (const db::DbError& e) {
        return QStringLiteral("数据库%1的表结构不符合本程序的要求！\n详细信息：%2").arg(name, e.message());
    }
    // Only the program's own objects: the upgrade to the current columns runs as the start's does.
    db::Connection c;
    c.setMarkUse(false);
    if (!c.open(path, &err))
        return unsound();
    const db::InterruptOnStop interruptible(c, stop);
    try {
        if (kind == DatabaseKind::Working)
            upgradeOrderDatabase(c);
        else
            upgradeBackupDatabase(c);
        const QStringList missing = missingSchema(c, kind);
        if (!missing.isEmpty())
            return notOurs(missing);
    } catch (const db::DbError& e) {
        return QStringLiteral("数据库%1的表结构不符合本程序的要求！\n详细信息：%2").arg(name, e.message());
    }
    return {};
}

QStringList upgradeBackupDatabase(db::Connection& c)
{
    const QStringList added = addMissingShouColumns(c, true);
    if (c.tableExists("shou"))
        createIndexes(c, {"CREATE INDEX IF NOT EXISTS shou_tid ON shou (tid)"});
    keyHistoryRows(c);
    fillProvinceTable(c);
    return added;
}

} // namespace vt::store
