// Merge of 10,000 waiting orders in 3,000 recipient groups and their contents texts, run as the
// merge worker runs them (one transaction), on an order.dba of 100,000 rows, against a baseline
// that writes the same final values with prepared SQLite updates in one transaction. Last line:
// ratio=<ours/baseline>.
#include "BenchTiming.h"
#include "orderlist/ContentsText.h"
#include "editing/Merge.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <vector>

namespace {

// Counts all rows, the 10,000 waiting ones included; fill() tops up with shipped rows until it is
// reached.
constexpr int kRows = 100000;
constexpr int kGroups = 3000;
constexpr int kReps = 7;
// Shared by the merge and the contents snapshot, so both steps work on the same window. The times
// compare correctly as text because year, month and day come first, with fixed widths.
const QString kTime = QStringLiteral("pay_time>='2024-03-01 00:00:00' and pay_time<='2024-03-31 23:59:59'");

const char* const kTitles[] = {"夏季新款连衣裙", "纯棉短袖T恤", "男士休闲裤", "儿童运动鞋", "保温杯500ml", "蓝牙耳机"};

// 1,000 groups of 4 and 2,000 of 3: 10,000 waiting rows. Of the other 90,000 (shipped) rows a
// fifth lies inside the list's time window, the rest in the year before, as a working file
// that has collected a year of orders.
void fill(const QString& path)
{
    vt::db::Connection c;
    c.open(path);
    // The fixed seed gives the same sequence in each run of the program, so results can be
    // compared between runs.
    QRandomGenerator rng(20240305);
    c.begin();
    // Named parameters stand in several columns: :t fills tid and 订单号, :a both addresses, :n both
    // names.
    const QString sql = QStringLiteral(
        "insert into shou (tid,订单号,orderno,ordercount,statu,name,姓名,手机,固话,详细地址,地址,店铺,pay_time,数量,总数量,"
        "付款总额,运费,品名,规格,num_iid,buyer_nick,昵称,买家留言,内件信息) values (:t,:t,1,1,:st,:n,:n,:m,'',:a,:a,'小店',:pt,"
        ":q,:q,:p,8,:ti,'颜色分类：黑色;尺码：XL',:iid,:nick,:nick,:msg,:ct)");
    int row = 0;
    // Waiting rows of a group share name, mobile and address, which makes them one recipient. A
    // shipped row gets a key of its own, 100000+row, which no group has: row 12000 becomes
    // 客户112000 with 13800112000.
    auto add = [&](int group, bool waiting) {
        const QString tid = QString::number(3900000000000LL + row);
        const int g = waiting ? group : 100000 + row;
        // The pay date follows from the row number. Row 10003 is shipped and not a multiple of 5,
        // so it gets month 1+10003%12=8 and day 1+10003%28=8, thus 2023-08-08. Waiting rows always
        // fall in 2024-03.
        c.exec(sql, {{":t", tid}, {":st", waiting ? "等待发货" : "已发货"}, {":n", QStringLiteral("客户%1").arg(g)},
                     {":m", QStringLiteral("138%1").arg(g, 8, 10, QChar('0'))},
                     {":a", QStringLiteral("文三路%1号").arg(g)},
                     {":pt", QStringLiteral("%1-%2 10:00:00")
                                 .arg(waiting || row % 5 == 0 ? QStringLiteral("2024-03") : QStringLiteral("2023-%1").arg(1 + row % 12, 2, 10, QChar('0')))
                                 .arg(1 + row % 28, 2, 10, QChar('0'))},
                     {":q", 1 + int(rng.bounded(3))}, {":p", 10.0 + rng.bounded(200)},
                     {":ti", QString::fromUtf8(kTitles[rng.bounded(6)])}, {":iid", QString::number(520000 + rng.bounded(100))},
                     {":nick", QStringLiteral("买家%1").arg(rng.bounded(5000))}, {":msg", row % 3 ? QString() : "尽快发货"},
                     {":ct", waiting ? "-" : "已生成"}});
        // Feeds the order number and the dates, and ends the filling loop below, so it must go up
        // once per insert.
        ++row;
    };
    for (int g = 0; g < kGroups; ++g)
        for (int k = 0; k < (g < 1000 ? 4 : 3); ++k)
            add(g, true);
    while (row < kRows)
        add(0, false);
    c.commit();
}

// Merges the database given and writes its contents texts. Opening the file and building the
// snapshots happen before the clock starts, so only the run itself is timed.
double ours(const QString& path)
{
    vt::db::Connection c;
    c.open(path);
    vt::editing::MergeSnapshot m;
    m.pending = m.autoMerge = true;
    m.status = QStringLiteral("等待发货");
    m.timeClause = kTime;
    vt::orderlist::ContentsSnapshot s;
    s.options.shortNames = true;
    s.options.filterWords = {"颜色分类:"};
    // The ids 520000 to 520099 are the ones fill() draws from for num_iid, so a short name exists
    // for each row.
    for (int i = 0; i < 100; ++i)
        s.goods.append({QString::number(520000 + i), QString(), QStringLiteral("简称%1").arg(i)});
    s.timeClause = kTime;
    s.sortClause = QStringLiteral(" order by pay_time DESC,tid,orderno");
    vt::bench::Stopwatch t;
    QString failed;
    vt::editing::MergeAndContentsRun(c, m, s, [](const QString&) {}, [](const QString&) {}, failed);
    return t.ms();
}

// The final values of every written row, read from a database our path has merged.
struct Final {
    qint64 id;
    QVariantList merge;    // tid .. 快单打印
    QVariantList contents; // 品名, 规格, 内件信息
};
// This order rules both the reading in finals() and the parameters in baseline(). Adding a column
// here is enough for both, as the update text is built from the list.
const char* const kMergeCols[] = {"tid", "ordercount", "orderno", "pay_time", "gid", "refound", "昵称", "姓名", "地址",
                                  "电话", "买家留言", "卖家备注", "付款总额", "总数量", "运费", "运费险", "其它", "代收金额",
                                  "内件信息", "快单打印"};

// Reads the waiting rows after a merge, so the baseline writes results it didn't have to work out.
std::vector<Final> finals(const QString& path)
{
    vt::db::Connection c;
    c.open(path);
    vt::db::Dataset q(&c);
    q.setSql("select * from shou where statu='等待发货' order by id");
    q.open();
    std::vector<Final> out;
    for (q.first(); !q.eof(); q.next()) {
        Final f{q.asInteger("id"), {}, {}};
        for (const char* col : kMergeCols)
            f.merge << q.value(QString::fromUtf8(col));
        f.contents << q.value("品名") << q.value("规格") << q.value("内件信息");
        out.push_back(f);
    }
    return out;
}

// Binds by the type the value was read with, so that numbers are written as numbers and null as
// null. The null test has to come first, or a null would end up as an empty text.
void bindVariant(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (v.isNull())
        sqlite3_bind_null(st, i);
    else if (v.typeId() == QMetaType::Double)
        sqlite3_bind_double(st, i, v.toDouble());
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool)
        sqlite3_bind_int64(st, i, v.toLongLong());
    else {
        const QByteArray u = v.toString().toUtf8();
        // SQLite is told to copy the bytes, since u is gone before the statement is run.
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
}

// Writes each row twice, as our run has two steps: the merge columns first, then the contents
// columns. 内件信息 is in both sets, and the second pass leaves its value.
double baseline(const QString& path, const std::vector<Final>& rows)
{
    vt::bench::SqliteFile db(path);
    QStringList sets;
    for (const char* col : kMergeCols)
        sets << QStringLiteral("\"%1\"=?").arg(QString::fromUtf8(col));
    const QByteArray mergeSql = ("update shou set " + sets.join(',') + " where id=?").toUtf8();
    vt::bench::Stopwatch t;
    db.exec("BEGIN");
    {
        // The inner block destroys both statements before the commit.
        vt::bench::Prepared m(db.handle(), mergeSql.constData());
        vt::bench::Prepared ct(db.handle(), "update shou set 品名=?,规格=?,内件信息=? where id=?");
        for (const Final& f : rows) {
            for (int i = 0; i < f.merge.size(); ++i)
                bindVariant(m.statement(), i + 1, f.merge[i]);
            // The id comes after the 20 merge columns, so it is parameter 21.
            m.integer(int(f.merge.size()) + 1, f.id);
            m.row();
        }
        for (const Final& f : rows) {
            for (int i = 0; i < 3; ++i)
                bindVariant(ct.statement(), i + 1, f.contents[i]);
            ct.integer(4, f.id);
            ct.row();
        }
    }
    // The commit lies within the timing, as it is part of the cost of the writes.
    db.exec("COMMIT");
    return t.ms();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    const QString seed = pf.file("seed.dba");
    // A kept seed (BENCH_SEED) saves the fill when profiling.
    if (qEnvironmentVariableIsSet("BENCH_SEED")) {
        QFile::copy(qEnvironmentVariable("BENCH_SEED"), seed);
    } else {
        QFile::copy(pf.file("order.dba"), seed);
        fill(seed);
    }
    // QFile::copy doesn't replace an existing file, so an older kept seed stays as it is.
    if (qEnvironmentVariableIsSet("BENCH_KEEP"))
        QFile::copy(seed, qEnvironmentVariable("BENCH_KEEP"));
    const QString work = pf.file("work.dba");
    // Puts the unmerged seed back over the work file. Without it, a later run would find its rows
    // merged already.
    auto fresh = [&] { vt::bench::copyOver(seed, work); };

    // One untimed merge comes first, as the baseline needs its final values. The timed runs then
    // start again from the seed.
    fresh();
    ours(work);
    const std::vector<Final> rows = finals(work);
    std::printf("rows=%d waiting=%zu groups=%d\n", kRows, rows.size(), kGroups);

    vt::bench::oursAgainstBaseline(kReps, fresh, [&] { return ours(work); }, [&] { return baseline(work, rows); });
    return 0;
}
