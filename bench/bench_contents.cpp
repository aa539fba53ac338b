// The goods 保存's rewrite of the listed orders after an options change (without the settings
// file's save): 20,000 orders in
// 50,000 rows, against a baseline that writes the same final values with one prepared SQLite
// update in one transaction. Last line: ratio=<ours/baseline>.
#include "BenchTiming.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/started/ProgramWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <cstdio>
#include <vector>

namespace {

// Fills a seed database once, then times the window's rewrite of its listed orders and a plain
// update loop in turn, each on a new copy of that seed. A first rewrite, whose time is dropped,
// leaves its results in the work copy, and finals() reads them back as the values the plain loop
// writes. Both sides use the same work path, so a side must be done with the file before fresh()
// replaces it.
constexpr int kOrders = 20000;
constexpr int kReps = 5;
const char* const kTitles[] = {"夏季新款连衣裙", "纯棉短袖T恤", "男士休闲裤", "儿童运动鞋", "保温杯500ml", "蓝牙耳机"};

// 10,000 orders of four lines (merged: gid 0 then 2) and 10,000 single lines: 50,000 rows.
int fill(const QString& path)
{
    vt::db::Connection c;
    c.open(path);
    c.begin();
    vt::db::Statement ins(c, QStringLiteral(
        "insert into shou (tid,订单号,orderno,ordercount,gid,statu,name,姓名,pay_time,数量,品名,properties,规格,商家编码,"
        "num_iid,内件信息) values (:t,:t,:no,:n,:g,'等待发货',:nm,:nm,:pt,:q,:ti,'颜色分类：黑色;尺码：XL','',:code,:iid,'')"));
    int rows = 0;
    for (int o = 0; o < kOrders; ++o) {
        const int lines = o < kOrders / 2 ? 4 : 1;
        for (int k = 1; k <= lines; ++k) {
            // Order 30 is paid on day 1 + 30 % 28 = 3, so the dates run from 1 to 28 March and the
            // query in ours() lists every row.
            ins.bind(":t", QString::number(3900000000000LL + o)).bind(":no", k).bind(":n", lines)
                .bind(":g", k == 1 ? 0 : 2).bind(":nm", QStringLiteral("客户%1").arg(o))
                .bind(":pt", QStringLiteral("2024-03-%1 10:00:00").arg(1 + o % 28, 2, 10, QChar('0')))
                .bind(":q", 1 + (o + k) % 3).bind(":ti", QString::fromUtf8(kTitles[(o + k) % 6]))
                .bind(":code", QStringLiteral("SKU-%1").arg(k)).bind(":iid", QString::number(520000 + (o + k) % 100));
            ins.exec();
            ++rows;
        }
    }
    c.commit();
    return rows;
}

double ours(WaybillSlice& form, const QString& path)
{
    // The file under this path has been replaced since the last call, so the row set and then the
    // connection are closed and opened again on the new copy.
    form.orders().rows().close();
    form.ADOConnection2.close();
    form.ADOConnection2.open(path);
    form.orders().rows().setConnection(&form.ADOConnection2);
    form.orders().rows().setSql("select * from shou where pay_time>='2024-03-01 00:00:00' order by pay_time DESC,tid,orderno");
    form.orders().rows().open();
    // Flipping the box gives each call a changed option to apply. This and the reopening above
    // stay outside the timed step.
    form.CheckBox42->setChecked(!form.CheckBox42->isChecked());
    form.FilterWordsChanged = 1;
    const double ms = vt::bench::timeIt([&] { form.RewriteListedContents(); });
    form.orders().rows().close();
    form.ADOConnection2.close();
    return ms;
}

// Texts are held as UTF-8 bytes, so the timed loop binds them without converting.
struct Final {
    qint64 id;
    QByteArray title, props, contents;
};

std::vector<Final> finals(const QString& path)
{
    vt::db::Connection c;
    c.open(path);
    vt::db::Statement q(c, "select id,品名,规格,内件信息 from shou order by id");
    std::vector<Final> out;
    while (q.next())
        out.push_back({q.asInteger(0), q.asString(1).toUtf8(), q.asString(2).toUtf8(), q.asString(3).toUtf8()});
    return out;
}

double baseline(const QString& path, const std::vector<Final>& rows)
{
    vt::bench::SqliteFile db(path);
    vt::bench::Stopwatch t;
    db.exec("begin");
    {
        // The inner block ends the statement's life before the commit.
        vt::bench::Prepared st(db.handle(), "update shou set 品名=?1,规格=?2,内件信息=?3 where id=?4");
        for (const Final& f : rows) {
            // SQLITE_STATIC makes SQLite use these bytes in place, so the rows must stay alive and
            // unchanged while the statement runs; main's finalRows outlives it.
            sqlite3_bind_text(st.statement(), 1, f.title.constData(), int(f.title.size()), SQLITE_STATIC);
            sqlite3_bind_text(st.statement(), 2, f.props.constData(), int(f.props.size()), SQLITE_STATIC);
            sqlite3_bind_text(st.statement(), 3, f.contents.constData(), int(f.contents.size()), SQLITE_STATIC);
            st.integer(4, f.id);
            st.row();
        }
    }
    db.exec("commit");
    // Read after the commit, so the time includes writing the transaction out.
    return t.ms();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name while the application object is built, so it must be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::test::BareMainWindow window;
    WaybillSlice& form = window.slices();
    form.ProgramFolder = pf.path();
    const QString seed = pf.file("seed.dba");
    const QString work = pf.file("work.dba");
    QFile::copy(pf.file("order.dba"), seed);
    const int rows = fill(seed);
    auto fresh = [&] { vt::bench::copyOver(seed, work); };
    fresh();
    ours(form, work);
    const std::vector<Final> finalRows = finals(work);
    std::printf("rows=%d orders=%d\n", rows, kOrders);
    vt::bench::oursAgainstBaseline(kReps, fresh, [&] { return ours(form, work); },
                                   [&] { return baseline(work, finalRows); });
    return 0;
}
