// Trade conversion of saved relay pages (5,000 trades, 12,000 lines) into an order.dba that
// already holds 100,000 rows, against a baseline of jsoncpp parsing plus prepared SQLite
// inserts of the same rows in one transaction, each side at its best of five runs. Last line:
// ratio=<ours/baseline>.
#include "BenchTiming.h"
#include "orderlist/Relay.h"
#include "download/TradeConversion.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <json/json.h>
#include <vector>

namespace {

// Builds the relay pages and a seed database once, then lets the converter and the plain jsoncpp
// loop each store the same pages in its own copy of the seed. Both return the number of lines they
// stored, and for the converter main compares that number with the rows really added. Trade
// numbers of the pages and of the seed rows come from separate ranges, so a line from a page is
// new to the database. Copying, checking and deleting the databases stay outside the timed step.
constexpr int kTrades = 5000;
constexpr int kExistingRows = 100000;
constexpr int kPageSize = 100;
constexpr int kReps = 5;

const char* const kNames[] = {"张三", "李四", "王五", "赵六", "陈小明", "刘芳"};
const char* const kTitles[] = {"夏季新款连衣裙", "纯棉短袖T恤", "男士休闲裤", "儿童运动鞋", "保温杯500ml", "蓝牙耳机"};

int linesOf(int i)
{
    // 1,000 trades of 1 line, 2,000 of 2, 1,000 of 3, 1,000 of 4: 12,000 lines.
    if (i < 1000) return 1;
    // The bounds must stay in rising order, since the first that holds decides: trade 2999 gets
    // two lines, trade 3000 three.
    if (i < 3000) return 2;
    if (i < 4000) return 3;
    return 4;
}

QList<QByteArray> makePages()
{
    // The fixed seed makes the pages the same in each start of the program, so results can be
    // compared between starts.
    QRandomGenerator rng(20240301);
    QList<QByteArray> pages;
    QStringList trades;
    for (int i = 0; i < kTrades; ++i) {
        // Numbers from 3900000000000 up cannot meet those of fillExisting, which end at
        // 3800000099999.
        const QString tid = QString::number(3900000000000LL + i);
        QStringList lines;
        for (int k = 0; k < linesOf(i); ++k) {
            lines << QStringLiteral("{\"oid\":\"%1%2\",\"title\":\"%3\",\"num\":%4,\"price\":\"%5\",\"num_iid\":%6,"
                                    "\"outer_iid\":\"SKU%7\",\"outer_sku_id\":\"\",\"refund_status\":\"NO_REFUND\","
                                    "\"seller_type\":\"B\",\"total_fee\":\"%5\",\"pic_path\":\"https://img.example/i/%7.jpg\","
                                    "\"sku_properties_name\":\"颜色分类:黑色;尺码:XL\"}")
                         .arg(tid)
                         .arg(k)
                         .arg(QString::fromUtf8(kTitles[rng.bounded(6)]))
                         .arg(1 + rng.bounded(3))
                         .arg(QString::number(10 + rng.bounded(200)) + ".00")
                         .arg(520000000000LL + rng.bounded(100000))
                         .arg(rng.bounded(1000));
        }
        // Trade 65 is created at 10:05:00 and paid at 10:05:30, as 65 % 60 is padded to two
        // digits. The mobile number is 138 and eight digits, since the random part starts at
        // 10000000. The joined lines go in last, so no later arg() searches their text for
        // markers.
        trades << QStringLiteral("{\"tid\":\"%1\",\"buyer_nick\":\"买家%2\",\"created\":\"2024-03-01 10:%3:00\","
                                 "\"pay_time\":\"2024-03-01 10:%3:30\",\"payment\":\"%4\",\"post_fee\":\"8.00\","
                                 "\"receiver_name\":\"%5\",\"receiver_state\":\"浙江省\",\"receiver_city\":\"杭州市\","
                                 "\"receiver_district\":\"西湖区\",\"receiver_address\":\"文三路%2号\","
                                 "\"receiver_mobile\":\"138%6\",\"status\":\"WAIT_SELLER_SEND_GOODS\",\"type\":\"fixed\","
                                 "\"seller_flag\":0,\"has_buyer_message\":false,\"trade_from\":\"WAP\","
                                 "\"orders\":{\"order\":[%7]}}")
                      .arg(tid)
                      .arg(i)
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg(QString::number(20 + rng.bounded(500)) + ".00")
                      .arg(QString::fromUtf8(kNames[rng.bounded(6)]))
                      .arg(10000000 + rng.bounded(89999999))
                      .arg(lines.join(','));
        // The test for the last trade closes a page that is not full. With 5,000 trades and 100 to
        // a page the two conditions meet at index 4999, which gives 50 pages, and only the last
        // has has_next false.
        if (trades.size() == kPageSize || i == kTrades - 1) {
            const QString page = QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":%1,\"total_results\":%2,"
                                                "\"trades\":{\"trade\":[%3]}}}")
                                     .arg(i == kTrades - 1 ? "false" : "true")
                                     .arg(kTrades)
                                     .arg(trades.join(','));
            // Pages are kept as GBK bytes, so both sides have to decode the text as part of their
            // work.
            pages << vt::text::toGbk(page);
            trades.clear();
        }
    }
    return pages;
}

void fillExisting(const QString& path)
{
    vt::db::Connection c;
    if (!c.open(path))
        throw std::runtime_error("open");
    // One transaction for all rows; without it SQLite would commit after every insert.
    sqlite3_exec(c.handle(), "BEGIN", nullptr, nullptr, nullptr);
    {
        // The inner block finalizes the statement before the commit below. ?1 stands twice in the
        // values, so one bound text fills both order number columns.
        vt::bench::Prepared st(c.handle(),
                               "INSERT INTO shou (tid,\"订单号\",oid,orderno,ordercount,statu,\"姓名\",name,\"地址\",\"手机\","
                               "\"品名\",\"数量\",\"付款总额\",pay_time,\"内件信息\",\"店铺\") VALUES (?1,?1,?2,1,1,'等待发货',"
                               "'老客户','老客户','浙江省杭州市西湖区','13900000000','旧商品',1,50,'2024-02-01 10:00:00','旧商品','小店')");
        for (int i = 0; i < kExistingRows; ++i) {
            const QString tid = QString::number(3800000000000LL + i);
            st.text(1, tid);
            st.text(2, tid + "0");
            st.row();
        }
    }
    sqlite3_exec(c.handle(), "COMMIT", nullptr, nullptr, nullptr);
}

// Turns a JSON value into text whatever its type: strings are decoded from GBK, whole numbers are
// written in decimal. A missing field reads as a null value, which falls through to the last line
// and gives an empty text.
QString textOf(const Json::Value& v)
{
    if (v.isString())
        return vt::text::fromGbk(QByteArray::fromStdString(v.asString()));
    // The goods numbers start at 520000000000, beyond 32 bits, so the largest integer type is
    // read.
    if (v.isIntegral())
        return QString::number(v.asLargestInt());
    return QString::fromStdString(v.asString());
}

// jsoncpp parse and one prepared insert per line, all in one transaction.
int baseline(const QString& path, const QList<QByteArray>& pages)
{
    vt::db::Connection c;
    c.open(path);
    sqlite3_exec(c.handle(), "BEGIN", nullptr, nullptr, nullptr);
    // Numbered parameters let 25 bound values fill 40 columns. The bind calls below use these
    // numbers, so a change to either list must be carried over to the other.
    vt::bench::Prepared st(c.handle(),
                           "INSERT INTO shou (tid,\"订单号\",\"店铺\",\"昵称\",buyer_nick,creatime,pay_time,paytime,"
                           "\"付款总额\",\"运费\",\"姓名\",name,\"省\",\"城市\",\"区\",\"详细地址\",\"地址\",\"手机\",\"电话\","
                           "statu,type,\"旗帜\",message,trade_from,gid,orderno,ordercount,oid,\"品名\",\"内件信息\",\"数量\","
                           "\"总数量\",\"单价\",num_iid,\"商家编码\",\"退款\",channel,pic,\"规格\",properties) VALUES "
                           "(?1,?1,'小店',?2,?2,?3,?4,?4,?5,?6,?7,?7,?8,?9,?10,?11,?12,?13,?13,'等待发货',?14,0,0,?15,0,?16,1,"
                           "?17,?18,'-',?19,?19,?20,?21,?22,'',?23,?24,?25,?25)");
    int rows = 0;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    for (const QByteArray& p : pages) {
        Json::Value root;
        std::string errs;
        reader->parse(p.constData(), p.constData() + p.size(), &root, &errs);
        const Json::Value& trades = root["trades_sold_get_response"]["trades"]["trade"];
        for (const Json::Value& t : trades) {
            const Json::Value& lines = t["orders"]["order"];
            // The address parts belong to the trade, so they are decoded once and reused for each
            // of its lines.
            const QString state = textOf(t["receiver_state"]), city = textOf(t["receiver_city"]),
                          district = textOf(t["receiver_district"]), street = textOf(t["receiver_address"]);
            int k = 0;
            for (const Json::Value& l : lines) {
                ++k;
                st.text(1, textOf(t["tid"]));
                st.text(2, textOf(t["buyer_nick"]));
                st.text(3, textOf(t["created"]));
                st.text(4, textOf(t["pay_time"]));
                // Payment and postage go on the first line only and the others get 0, so a sum
                // over the rows counts each trade once. A trade of three lines paid with 120.00
                // stores 120, 0 and 0.
                st.real(5, k == 1 ? textOf(t["payment"]).toDouble() : 0.0);
                st.real(6, k == 1 ? textOf(t["post_fee"]).toDouble() : 0.0);
                st.text(7, textOf(t["receiver_name"]));
                st.text(8, state);
                st.text(9, city);
                st.text(10, district);
                st.text(11, street);
                st.text(12, state + city + district + street);
                st.text(13, textOf(t["receiver_mobile"]));
                st.text(14, textOf(t["type"]));
                st.text(15, textOf(t["trade_from"]));
                st.integer(16, k);
                st.text(17, textOf(l["oid"]));
                st.text(18, textOf(l["title"]));
                st.integer(19, l["num"].asInt());
                st.real(20, textOf(l["price"]).toDouble());
                st.text(21, textOf(l["num_iid"]));
                st.text(22, textOf(l["outer_iid"]));
                // The sample lines carry seller type B, so they are stored as TM.
                st.text(23, textOf(l["seller_type"]) == "C" ? "TB" : "TM");
                st.text(24, textOf(l["pic_path"]));
                st.text(25, textOf(l["sku_properties_name"]));
                // Resetting keeps the old bindings, so a value not bound again would carry over to
                // the next row; the calls above set all 25 each time.
                st.row();
                ++rows;
            }
        }
    }
    // Finalized by hand, because the statement lives until the end of the function, after the
    // commit.
    st.finalize();
    sqlite3_exec(c.handle(), "COMMIT", nullptr, nullptr, nullptr);
    return rows;
}

// What the download worker does with the pages of a relay that answers at once: check the
// markers at the start of each reply, parse and convert each page as it arrives, and commit the
// pages held when they have waited a second, and at the end.
int ours(const QString& path, const QList<QByteArray>& pages)
{
    vt::db::Connection c;
    c.open(path);
    vt::download::ConversionSettings s;
    s.statusChoice = QStringLiteral("等待发货");
    s.shopName = QStringLiteral("小店");
    s.session = QStringLiteral("bench");
    vt::download::TradeConverter conv(c, s);
    conv.setBatched(true);
    for (const QByteArray& p : pages) {
        // Checked before a page is converted, so pages already held are committed first and the
        // new page starts the next batch.
        if (conv.pendingMs() >= 1000)
            conv.commit();
        // Cutting at 240 bytes may split a two-byte character, which does no harm here: the test
        // looks only at the first 13 characters. The opening brace, the quote and trades_sold are
        // exactly 13, so the marker just fits.
        const QString head = vt::text::fromGbk(p.left(240));
        if (!head.left(13).contains(QLatin1String("trades_sold")))
            throw std::runtime_error("page not accepted");
        Json::Value root;
        bool utf8 = false;
        if (!vt::orderlist::parsePage(p, root, &utf8))
            throw std::runtime_error("page does not parse");
        // parsePage reports through utf8 how the text is encoded, and the converter needs that to
        // read the strings.
        conv.storeTrades(root, utf8);
    }
    // Stores the pages held since the last commit; a run shorter than a second commits only here.
    conv.commit();
    return conv.count();
}

// Rows the run added, counted after it was timed.
int addedRows(const QString& path)
{
    vt::db::Connection c;
    c.open(path);
    // After a full run this is 112,000 - 100,000 = 12,000.
    return c.scalar("select count(*) from shou").toInt() - kExistingRows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vt::test::TempProgramFolder folder;
    folder.createDatabases();
    const QString seed = folder.file("order.dba");
    // The seed is filled once and then only copied, so every run starts from the same 100,000
    // rows.
    fillExisting(seed);
    const QList<QByteArray> pages = makePages();
    qint64 bytes = 0;
    for (const QByteArray& p : pages)
        bytes += p.size();
    std::printf("pages=%lld trades=%d existing_rows=%d page_bytes=%lld\n", static_cast<long long>(pages.size()), kTrades,
                kExistingRows, static_cast<long long>(bytes));

    std::vector<double> tOurs, tBase;
    for (int rep = 0; rep < kReps; ++rep) {
        // The sides take turns within a repetition, so a slow spell of the machine is less likely
        // to hit just one of them.
        for (int which = 0; which < 2; ++which) {
            const QString path = folder.file(QStringLiteral("run%1_%2.dba").arg(rep).arg(which));
            vt::bench::copyOver(seed, path);
            int rows = 0;
            // Only this call is timed. It includes opening the database and the commit, on both
            // sides.
            const double ms = vt::bench::timeIt([&] { rows = which == 0 ? ours(path, pages) : baseline(path, pages); });
            // A fast run counts only if its lines reached the table. The check opens the file
            // again after the run, so it sees committed rows.
            if (which == 0 && addedRows(path) != rows)
                throw std::runtime_error("the lines converted are not the rows added");
            (which == 0 ? tOurs : tBase).push_back(ms);
            std::printf("rep %d %-8s rows=%d %.1f ms\n", rep + 1, which == 0 ? "ours" : "baseline", rows, ms);
            QFile::remove(path);
        }
    }
    // Each side at its best run: on a shared machine the slower runs measure the other programs.
    const double o = vt::bench::best(tOurs), b = vt::bench::best(tBase);
    // The medians are printed for comparison only; the ratio below uses the best runs.
    std::printf("median ours=%.1f ms baseline=%.1f ms\n", vt::bench::median(tOurs), vt::bench::median(tBase));
    std::printf("best ours=%.1f ms baseline=%.1f ms\n", o, b);
    std::printf("ratio=%.2f\n", o / b);
    return 0;
}
