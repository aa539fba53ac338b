// Import speed.
// (1) A platform order report of 20,000 orders with its item report, read from their files as the
//     import worker reads them (checked as GBK on the way) and stored into an order database
//     that already holds 100,000 rows, against inserting the same rows (the
//     values of every column the import wrote, taken from the rows it made) with one prepared
//     SQLite insert in one transaction into another copy of that database.
// (2) A courier package of 20,000 records (bookmd.det as unpacked), checked to its end and then
//     stored as the import worker does, into the same seeded database, against inserting the
//     same rows (the values of every column the import wrote) as in (1).
// (3) Reading a 20,000-row xlsx to records (readXlsx: shared strings, styles, general number and
//     date texts) against a raw read of the same sheet: unzip sheet and shared strings with
//     libzip and collect every <v>/<t> text with QXmlStreamReader, without cell positions or
//     formats.
// Each ratio is ours over the other side, each side taken at its best of five runs.
// Last line: ratio=<worst ratio>.
#include "BenchTiming.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"
#include "tests/support/ProgramFolder.h"
#include "transfer/ImportText.h"
#include "transfer/Package.h"
#include "transfer/PlatformReport.h"
#include "transfer/Spreadsheet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

// Sets the size of every input made here: orders, items, package records and workbook rows. The
// success checks compare with it too, so changing it resizes data and checks together.
constexpr int kOrders = 20000;
// collectRows tells imported rows from seeded ones by id>kExisting, so the seeded rows have to
// hold the ids 1 to 100000.
constexpr int kExisting = 100000;

// The fields in orderReport are written by position, so a title moved here needs its value moved
// there as well.
const char* const kOrderTitles[40] = {
    "订单编号", "买家会员名", "买家支付宝账号", "买家应付货款", "买家应付邮费", "买家支付积分", "总金额", "返点积分",
    "买家实际支付金额", "买家实际支付积分", "订单状态", "买家留言", "收货人姓名", "收货地址", "运送方式", "联系电话",
    "联系手机", "订单创建时间", "订单付款时间", "宝贝标题", "宝贝种类", "物流单号", "物流公司", "订单备注",
    "宝贝总数量", "店铺Id", "店铺名称", "订单关闭原因", "卖家服务费", "买家服务费", "发票抬头", "是否手机订单",
    "分阶段订单信息", "特权订金订单id", "是否上传合同照片", "是否上传小票", "是否代付", "定金排名", "修改后的sku",
    "修改后的收货地址"};

// Quotes one CSV field, doubling the quotes inside it: a"b becomes "a""b". The argument is taken
// by value because replace changes it in place.
QString q(QString v)
{
    return u'"' + v.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Puts a 3 before a 16-digit number, so tidOf(5) is 31000000000000005. Both reports use it, which
// is how an item line finds its order. At 17 digits the number is too long for a double to hold
// exactly, so it is handled as text throughout.
QString tidOf(int i)
{
    return QStringLiteral("3%1").arg(qint64(1000000000000000LL) + i, 0, 10);
}

QByteArray orderReport()
{
    QStringList h;
    for (const char* t : kOrderTitles)
        h << q(QString::fromUtf8(t));
    QString out = h.join(u',') + u'\n';
    for (int i = 0; i < kOrders; ++i) {
        QStringList f;
        // The order number is written as ="31000000000000000", the spreadsheet way to keep a long
        // run of digits as text. The mobile has a leading apostrophe and is padded to eight digits
        // after 138: order 7 gets '13800000007. Some empty fields hold the word null instead of
        // nothing, so the reader meets these forms in every line.
        f << u'=' + q(tidOf(i)) << q(QStringLiteral("buyer%1").arg(i)) << q("") << q("100.00") << q("8.00") << q("0")
          << q("108.00") << q("0") << q("108.00") << q("0") << q(QStringLiteral("买家已付款，等待卖家发货")) << q("null")
          << q(QStringLiteral("张%1").arg(i)) << q(QStringLiteral("浙江省 杭州市 西湖区 文三路%1号").arg(i)) << q("")
          << q("null") << q(QStringLiteral("'138%1").arg(i % 100000000, 8, 10, QLatin1Char('0')))
          << q("2024-03-05 10:00:00") << q("2024-03-05 10:01:00") << q(QStringLiteral("短袖 %1").arg(i % 50)) << q("1")
          << q("") << q("null") << q("'null") << q("1") << q("") << q(QStringLiteral("小店")) << q("") << q("") << q("")
          << q("") << q("") << q("") << u'=' + q("") << q("") << q("") << q("") << q("") << q("null") << q("null");
        out += f.join(u',') + u'\n';
    }
    // The text is built as UTF-16 and turned into GBK once at the end, as the import reader
    // expects GBK bytes.
    return vt::text::toGbk(out);
}

// Gives each order exactly one item line under the same tidOf number. That is why ours() can
// expect as many applied items as stored orders.
QByteArray itemReport()
{
    QString out = QStringLiteral("\"订单编号\",\"标题\",\"价格\",\"购买数量\",\"外部系统编号\",\"商品属性\",\"套餐信息\",\"备注\",\"订单状态\"\n");
    for (int i = 0; i < kOrders; ++i)
        out += QStringList{u'=' + q(tidOf(i)), q("t"), q("100.00"), q("1"), q(QStringLiteral("SKU%1").arg(i % 50)),
                           q(QStringLiteral("颜色分类：红色;尺码：XL")), q(""), q(""),
                           q(QStringLiteral("买家已付款，等待卖家发货"))}
                   .join(u',')
            + u'\n';
    return vt::text::toGbk(out);
}

// Adds the rows that are already there before an import. Their numbers start with 9, while
// imported ones start with 3 or PK, so no imported order matches a seeded row and all of them
// become new rows.
void fillExisting(const QString& path)
{
    vt::db::Connection c;
    c.open(path);
    vt::db::Transaction t(c);
    // The parameter ?1 stands in three columns, so one bind fills tid, 订单号 and oid alike. The
    // seventh row, for example, has 96 in all three.
    vt::db::Statement ins(c, QStringLiteral("insert into shou (tid,订单号,oid,昵称,姓名,品名,内件信息) values (?1,?1,?1,'n','x','p','c')"),
                          vt::db::Statement::Dialect::Native);
    for (int i = 0; i < kExisting; ++i) {
        ins.bind(1, QStringLiteral("9%1").arg(i));
        ins.exec();
    }
    t.commit();
}

// Columns the report import writes into a new row (the order's and its item's).
const char kWritten[] =
    "tid,订单号,oid,gid,orderno,ordercount,channel,statu,快递单号,快递,卖家备注,昵称,buyer_nick,姓名,name,地址,省,"
    "城市,区,town,详细地址,固话,手机,电话,creatime,pay_time,paytime,品名,内件信息,店铺,invoice_name,trade_from,规格,"
    "properties,运费,付款总额,买家留言,总数量,数量,单价,商家编码";

// Milliseconds of one report import. The parts are kept apart for the printed line of the run; the
// ratio uses their total.
struct Timing {
    double read = 0, store = 0;
    double total() const { return read + store; }
};

// Runs one report import into the database copy given and times it in two parts. Any shortfall
// ends the program with status 1, so an import that stopped early can't pass for a fast one.
Timing ours(const QString& db, const QString& orderFile, const QString& itemFile)
{
    Timing out;
    vt::bench::Stopwatch t;
    QList<vt::transfer::OrderRecord> orders;
    QList<vt::transfer::ItemRecord> items;
    QString error;
    vt::transfer::ImportByteReader orderText(orderFile), itemText(itemFile);
    // The item report is read only if the order report succeeded, so error holds the message of
    // the first read that failed.
    if (!vt::transfer::readOrderReport(orderText, &orders, &error) || !vt::transfer::readItemReport(itemText, &items, &error)) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(error));
        std::exit(1);
    }
    out.read = t.ms();
    // From here the clock counts for the store part, which includes opening the connection. The
    // baseline counts its own opening too.
    t.restart();
    vt::db::Connection c;
    c.open(db);
    vt::transfer::ReportStoreOptions opt;
    opt.channel = QStringLiteral("TB");
    const auto r = vt::transfer::storePlatformReports(c, orders, items, opt);
    // Both counts have to be 20000, as each order is new and has one item.
    if (r.ordersStored != kOrders || r.itemsApplied != kOrders) {
        std::fprintf(stderr, "stored %d orders, %d items\n", r.ordersStored, r.itemsApplied);
        std::exit(1);
    }
    out.store = t.ms();
    return out;
}

// Joins one record per order into a single GBK text. The contents field has a line break inside
// it, so a record can't be told apart by lines alone.
QByteArray packageText()
{
    QString out;
    for (int i = 0; i < kOrders; ++i)
        out += vt::transfer::packageRecord(
            {QStringLiteral("PK%1").arg(i), QStringLiteral("张%1").arg(i),
             QStringLiteral("138%1 0571-8888").arg(i % 100000000, 8, 10, QLatin1Char('0')),
             QStringLiteral("浙江省 杭州市 西湖区 文三路%1号").arg(i), QStringLiteral("短袖 x1\r\n长裤 x2"), QStringLiteral("中通"),
             QStringLiteral("7788%1").arg(i), QStringLiteral("杭A"), QStringLiteral("01"), QStringLiteral("杭州仓"),
             QStringLiteral("571"), QStringLiteral("城西网点"), QStringLiteral("店主"), QStringLiteral("0571-1"),
             QStringLiteral("店铺地址")});
    return vt::text::toGbk(out);
}

// Columns the package import writes.
const char kPackageWritten[] =
    "订单号,tid,gid,orderno,ordercount,channel,statu,creatime,pay_time,paytime,姓名,电话,地址,内件信息,快递,快递单号,"
    "目的地,目的地编码,集包地,集包地编码,收件网点,sendname,sendphone,saddr,name,收件网点编码,手机,固话,省,城市,区,town,"
    "详细地址";

// The check pass and the store pass of the import worker over the unpacked file.
double packageOurs(const QString& db, const QString& file)
{
    // One clock runs over both passes, so the returned time covers the check as well as the store.
    vt::bench::Stopwatch t;
    QStringList record, numbers;
    QString number, error;
    {
        // The block ends the life of this reader before the second pass opens its own on the same
        // file.
        vt::transfer::PackageReader check(file);
        // The loop stops on anything other than a record, be it the end or an error. The count
        // below tells the two apart: fewer than 20000 records means that the check failed.
        while (check.nextNumber(&number, &error) == vt::transfer::PackageReader::Result::Record)
            numbers << number;
        if (check.records() != kOrders) {
            std::fprintf(stderr, "package check read %d records: %s\n", check.records(), qPrintable(error));
            std::exit(1);
        }
    }
    const double checked = t.ms();
    vt::db::Connection c;
    c.open(db);
    vt::transfer::PackageStore store(c, {}, QDateTime::currentDateTime());
    // Hands over all the numbers gathered by the check pass before the first add, so the store
    // knows the whole package in advance.
    store.prefetch(numbers);
    vt::transfer::PackageReader reader(file);
    // This loop also stops on an error without reporting it. A short result shows up later, when
    // collectRows counts the rows that were added.
    while (reader.next(&record, &error) == vt::transfer::PackageReader::Result::Record)
        store.add(record);
    store.commit();
    // The store time is what is left after the check: with 30 ms checked and 200 ms in total, it
    // prints 170.
    std::printf("package check %.1f ms, store %.1f ms\n", checked, t.ms() - checked);
    return t.ms();
}

// The rows that the import added, as values of the written columns.
struct Rows {
    int columns = 0;
    std::vector<sqlite3_value*> values;
    ~Rows()
    {
        for (sqlite3_value* v : values)
            sqlite3_value_free(v);
    }
};

// Reads back the rows an import made, on a connection of its own and outside any timing. The order
// by id lets the baseline insert them in the order in which the import did.
void collectRows(const QString& db, Rows* rows, const char* written = kWritten)
{
    sqlite3* h = nullptr;
    sqlite3_open(db.toUtf8().constData(), &h);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("select ") + written + " from shou where id>" + QByteArray::number(kExisting)
        + " order by id";
    sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    rows->columns = sqlite3_column_count(st);
    // A column value is valid only until the next step, so it is duplicated. The duplicate can
    // outlive the statement and the connection and be bound to another one.
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < rows->columns; ++c)
            rows->values.push_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
    sqlite3_finalize(st);
    sqlite3_close(h);
    // Expects 20000 rows of all columns, for example 660,000 values for the 33 package columns. A
    // failed open or prepare gives no rows and ends here as well.
    if (rows->values.size() != size_t(kOrders) * size_t(rows->columns)) {
        std::fprintf(stderr, "collected %zu values\n", rows->values.size());
        std::exit(1);
    }
}

// The same rows, values ready, with one prepared insert in one transaction.
double baseline(const QString& db, const Rows& rows, const char* written = kWritten)
{
    // Started before the database is opened and the statement prepared, so those costs count on
    // this side as they do on ours.
    vt::bench::Stopwatch t;
    // The first placeholder is in the text already and the loop adds the others: three columns
    // give (?,?,?).
    QByteArray sql = QByteArray("insert into shou (") + written + ") values (?";
    for (int c = 1; c < rows.columns; ++c)
        sql += ",?";
    sql += ')';
    vt::bench::BulkInsert insert(db, sql.constData());
    for (size_t r = 0; r < rows.values.size() / size_t(rows.columns); ++r) {
        // Parameters count from 1 and the list from 0. With 33 columns, row 2 and column 3 is
        // value 2*33+3=69, bound to parameter 4.
        for (int c = 0; c < rows.columns; ++c)
            sqlite3_bind_value(insert.statement(), c + 1, rows.values[r * size_t(rows.columns) + size_t(c)]);
        if (insert.row() != SQLITE_DONE) {
            std::fprintf(stderr, "baseline insert failed: %s\n", sqlite3_errmsg(sqlite3_db_handle(insert.statement())));
            std::exit(1);
        }
    }
    // Called before the clock is read, so that the work of finishing the insert is counted.
    insert.finish();
    return t.ms();
}

// Writes a title row and 20000 data rows that mix texts, plain numbers and dates, so that readXlsx
// has to go through shared strings, number texts and styles.
void writeBook(const QString& path)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    // A date cell is stored as a bare number; the format is what marks it as a date. Without it,
    // column 7 would read as ordinary numbers.
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char* head[] = {"订单号", "收件人", "电话", "地址", "品名", "数量", "金额", "日期"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), head[c], nullptr);
    for (int r = 1; r <= kOrders; ++r) {
        worksheet_write_string(ws, lxw_row_t(r), 0, tidOf(r).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, QStringLiteral("张%1").arg(r).toUtf8().constData(), nullptr);
        // Written as a number, not as text, so the reader has to turn an 11-digit value back into
        // its plain digits.
        worksheet_write_number(ws, lxw_row_t(r), 2, 13800000000.0 + r, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 3, QStringLiteral("浙江省杭州市西湖区文三路%1号").arg(r).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, QStringLiteral("短袖 %1").arg(r % 50).toUtf8().constData(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 5, r % 5 + 1, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 6, 12.5 + r % 100, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 7, 45356 + r % 30, date);
    }
    // Closing is what writes the file and frees the workbook with its sheets and formats; ws and
    // date can't be used after it.
    workbook_close(wb);
}

// Unpacks one member of the archive into memory. A name that isn't found gives an empty array. The
// buffer can start uninitialized because its length is the unpacked size and the read fills it.
QByteArray entry(zip_t* z, const char* name)
{
    zip_stat_t s;
    if (zip_stat(z, name, 0, &s) != 0)
        return QByteArray();
    QByteArray out(qsizetype(s.size), Qt::Uninitialized);
    zip_file_t* f = zip_fopen(z, name, 0);
    zip_fread(f, out.data(), s.size);
    zip_fclose(f);
    return out;
}

double readOurs(const QString& path)
{
    vt::bench::Stopwatch t;
    vt::transfer::SheetRows rows;
    QString error;
    // The title row is counted as a row, so a full read gives 20001.
    if (!vt::transfer::readXlsx(path, &rows, &error) || rows.size() != kOrders + 1) {
        std::fprintf(stderr, "xlsx read failed: %s\n", qPrintable(error));
        std::exit(1);
    }
    return t.ms();
}

double readRaw(const QString& path)
{
    vt::bench::Stopwatch t;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    QStringList texts;
    // In the sheet, the v of a text cell holds an index into the shared strings. It is collected
    // as it stands, without looking the string up, which keeps this side a lower bound of the
    // work.
    for (const char* name : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        QXmlStreamReader x(entry(z, name));
        while (!x.atEnd()) {
            // readElementText moves on to the closing tag, so the loop carries on behind the
            // element.
            if (x.readNext() == QXmlStreamReader::StartElement && (x.name() == u"v" || x.name() == u"t"))
                texts << x.readElementText();
        }
    }
    zip_close(z);
    // The sheet alone has 20001*8=160008 v elements, so fewer than 160000 texts means that a
    // member was missing or cut short.
    if (texts.size() < kOrders * 8) {
        std::fprintf(stderr, "raw read found %lld texts\n", qlonglong(texts.size()));
        std::exit(1);
    }
    return t.ms();
}

constexpr int kRuns = 5;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vt::test::TempProgramFolder folder;
    folder.createDatabases();
    const QString seeded = folder.file("seeded.dba");
    QFile::copy(folder.file("order.dba"), seeded);
    fillExisting(seeded);
    const QString orderFile = folder.file("order.csv");
    const QString itemFile = folder.file("item.csv");
    // The file object lives for one turn of the loop. Its end closes the file, so both reports are
    // on disk before the first run reads them.
    for (const auto& [path, text] : {std::pair{orderFile, orderReport()}, std::pair{itemFile, itemReport()}}) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }

    std::vector<double> a, b;
    for (int r = 0; r < kRuns; ++r) {
        const QString one = folder.file(QStringLiteral("ours%1.dba").arg(r));
        const QString two = folder.file(QStringLiteral("base%1.dba").arg(r));
        // Both sides of each run get a new copy of the seeded file, so no run meets rows stored by
        // an earlier one. The copying is not timed.
        QFile::copy(seeded, one);
        QFile::copy(seeded, two);
        const Timing o = ours(one, orderFile, itemFile);
        Rows rows;
        // The rows our import has just made are the input of the baseline, so the two sides store
        // equal values. This has to come after ours() and before baseline().
        collectRows(one, &rows);
        a.push_back(o.total());
        b.push_back(baseline(two, rows));
        std::printf("report rep %d: ours=%.1f ms (read %.1f, store %.1f) baseline=%.1f ms\n", r + 1, a.back(), o.read,
                    o.store, b.back());
    }
    const double reportRatio = vt::bench::best(a) / vt::bench::best(b);
    std::printf("report_ratio=%.2f\n", reportRatio);

    const QString det = folder.file("bookmd.det");
    {
        // The block closes the file, and so writes it out, before the package runs open it.
        QFile f(det);
        f.open(QIODevice::WriteOnly);
        f.write(packageText());
    }
    std::vector<double> pa, pb;
    for (int r = 0; r < kRuns; ++r) {
        const QString one = folder.file(QStringLiteral("pours%1.dba").arg(r));
        const QString two = folder.file(QStringLiteral("pbase%1.dba").arg(r));
        QFile::copy(seeded, one);
        QFile::copy(seeded, two);
        pa.push_back(packageOurs(one, det));
        Rows rows;
        // The same column list must go to collectRows and baseline, as the values are bound by
        // their position in it.
        collectRows(one, &rows, kPackageWritten);
        pb.push_back(baseline(two, rows, kPackageWritten));
        std::printf("package rep %d: ours=%.1f ms baseline=%.1f ms\n", r + 1, pa.back(), pb.back());
    }
    const double packageRatio = vt::bench::best(pa) / vt::bench::best(pb);
    std::printf("package_ratio=%.2f\n", packageRatio);

    const QString book = folder.file("book.xlsx");
    writeBook(book);
    std::vector<double> c, d;
    for (int r = 0; r < kRuns; ++r) {
        c.push_back(readOurs(book));
        d.push_back(readRaw(book));
        std::printf("xlsx rep %d: ours=%.1f ms raw=%.1f ms\n", r + 1, c.back(), d.back());
    }
    const double xlsxRatio = vt::bench::best(c) / vt::bench::best(d);
    std::printf("xlsx_ratio=%.2f\n", xlsxRatio);
    // The highest ratio is the worst one, as each is our time over that of the other side.
    std::printf("ratio=%.2f\n", std::max({reportRatio, packageRatio, xlsxRatio}));
    return 0;
}
