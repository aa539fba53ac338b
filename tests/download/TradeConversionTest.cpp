// Trade conversion: relay trade pages into shou rows.
#include "download/TradeConversion.h"
#include "orderlist/Relay.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Gbk.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>
#include <QHash>
#include <QMap>
#include <QVariant>
#include <json/json.h>
#include <optional>
#include <utility>

using namespace vt::download;

namespace {

using RowMap = QHash<QString, QVariant>;

// Builds one relay reply holding the given trades. total_results is the list's size, and an empty
// list gives an empty trade array. The trades go in with the last arg call, so a percent sign
// inside them is not taken for a place marker.
QString page(const QStringList& trades)
{
    return QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"total_results\":%1,"
                          "\"trades\":{\"trade\":[%2]}}}")
        .arg(trades.size())
        .arg(trades.join(','));
}

// A trade with the usual members; extra members are added (or replace same-named ones).
QString trade(const QString& tid, const QString& extra, const QStringList& lines)
{
    // Values are raw JSON text, so strings bring their own quotes while numbers and booleans stand
    // bare. A QMap writes its members in key order, whatever order they were set in; a test that
    // needs another order has to spell out its trade by hand.
    QMap<QString, QString> m;
    m["tid"] = "\"" + tid + "\"";
    m["buyer_nick"] = "\"买家" + tid + "\"";
    m["created"] = "\"2024-03-01 10:00:00\"";
    m["pay_time"] = "\"2024-03-01 10:05:00\"";
    m["payment"] = "\"100.00\"";
    m["post_fee"] = "\"8.00\"";
    m["receiver_name"] = "\"张三\"";
    m["receiver_state"] = "\"浙江省\"";
    m["receiver_city"] = "\"杭州市\"";
    m["receiver_district"] = "\"西湖区\"";
    m["receiver_address"] = "\"文三路1号\"";
    m["receiver_mobile"] = "\"13800000000\"";
    m["status"] = "\"WAIT_SELLER_SEND_GOODS\"";
    m["type"] = "\"fixed\"";
    m["seller_flag"] = "0";
    m["has_buyer_message"] = "false";
    // extra: "key":value pairs separated by '|'
    for (const QString& kv : extra.split('|', Qt::SkipEmptyParts)) {
        // Cuts at the first colon, so a time such as "2024-03-01 10:05:00" keeps its own colons. A
        // value cannot contain '|', because the pieces were already split there.
        const qsizetype colon = kv.indexOf(':');
        const QString key = kv.left(colon).trimmed().remove('"');
        const QString value = kv.mid(colon + 1).trimmed();
        // A bare DROP takes a default member out, for a trade that lacks it altogether; an empty
        // string in quotes would leave the member present but empty.
        if (value == "DROP")
            m.remove(key);
        else
            m[key] = value;
    }
    QStringList members;
    for (auto it = m.begin(); it != m.end(); ++it)
        members << "\"" + it.key() + "\":" + it.value();
    // The lines are added after the map and keep the order they were passed in, which is the order
    // the tests expect in orderno.
    members << "\"orders\":{\"order\":[" + lines.join(',') + "]}";
    return "{" + members.join(',') + "}";
}

// Makes one order line as JSON text. The oid is what later downloads match rows by, so tests give
// different lines different oids.
QString line(const QString& oid, const QString& title, int num, const QString& extra = QString())
{
    QString s = QStringLiteral("{\"oid\":\"%1\",\"title\":\"%2\",\"num\":%3,\"price\":\"50.00\",\"num_iid\":521234567890,"
                               "\"outer_iid\":\"A1\",\"outer_sku_id\":\"\",\"refund_status\":\"NO_REFUND\","
                               "\"seller_type\":\"B\",\"total_fee\":\"50.00\",\"pic_path\":\"http://img/p.jpg\"")
                    .arg(oid, title)
                    .arg(num);
    // Extra members are appended, not merged: a name that line() already wrote then stands twice
    // in the text, and the later value counts. An outer_iid of 编码誠 given here wins over the
    // default A1 in this way.
    if (!extra.isEmpty())
        s += "," + extra;
    return s + "}";
}

// Gives each test its own folder, order database and scripted detail replies. Members are
// destroyed in reverse order, so the connection goes before the folder that holds its file.
struct TradeConversionTest : ::testing::Test {
    vt::test::TempProgramFolder folder;
    vt::db::Connection db;
    ConversionSettings settings;
    QList<QPair<QString, QString>> fetched;                 // endpoint, body
    // Replies wait per endpoint and are used up from the front, one for each request.
    QMap<QString, QList<std::optional<QString>>> detailReplies; // nullopt = the request fails
    // Progress values in the order they were reported, collected over all the stores of one test.
    QList<int> counts;

    void SetUp() override
    {
        folder.createDatabases();
        // The database file has to be created first. A fatal failure here also keeps the test body
        // from running.
        ASSERT_TRUE(db.open(folder.file("order.dba")));
        settings.statusChoice = QStringLiteral("等待发货");
        settings.shopName = QStringLiteral("小店");
        settings.session = QStringLiteral("TOKEN-1");
    }

    // Makes a converter from the settings as they stand at the call, so a test changes settings
    // before it stores. The callbacks hold a pointer to the fixture and must not be called after
    // it is gone.
    std::unique_ptr<TradeConverter> converter()
    {
        auto c = std::make_unique<TradeConverter>(db, settings);
        c->setDetailFetch([this](const QString& endpoint, const QString& body) -> QString {
            // The request is noted before its outcome is known, so failed attempts count in
            // fetched as well.
            fetched.append({endpoint, body});
            auto& q = detailReplies[endpoint];
            // An endpoint without a script, or with its replies used up, fails like a server that
            // does not answer. An unexpected request therefore shows up as a failed download.
            if (q.isEmpty())
                throw vt::net::HttpError("no reply");
            const auto r = q.takeFirst();
            if (!r)
                throw vt::net::HttpError("down");
            return *r;
        });
        c->setProgress([this](int n) { counts.append(n); });
        return c;
    }

    // Parses a page and stores it. Without a converter given, each call uses a new one, so a
    // second download can find the earlier rows only through the database. Tests pass their own
    // converter when several pages share a transaction or when it must outlive an exception.
    TradeConverter::Result store(const QString& text, TradeConverter* c = nullptr)
    {
        std::unique_ptr<TradeConverter> own;
        if (!c) {
            own = converter();
            c = own.get();
        }
        Json::Value root;
        bool utf8 = false;
        // EXPECT is needed because ASSERT returns without a value and this function has one to
        // return.
        EXPECT_TRUE(vt::orderlist::parsePage(text, root, &utf8));
        return c->storeTrades(root, utf8);
    }

    // Reads whole rows in id order, so tests can address them by position and compare complete
    // rows. The condition is pasted into the SQL as it is, so quotes inside it must already be
    // doubled.
    QList<RowMap> rows(const QString& where = QStringLiteral("1=1"))
    {
        QList<RowMap> out;
        vt::db::Statement st(db, "select * from shou where " + where + " order by id", vt::db::Statement::Dialect::Native);
        while (st.next()) {
            RowMap r;
            // Values are looked up by column name. A name the table does not have gives an invalid
            // QVariant, which toInt reads as 0.
            for (int i = 0; i < st.columnCount(); ++i)
                r[st.columnName(i)] = st.value(i);
            out.append(r);
        }
        return out;
    }
    // Selects by 订单号 and not by tid, because a merged order has the tid of its head while it keeps
    // its own order number.
    QList<RowMap> order(const QString& no) { return rows("订单号='" + no + "'"); }
    int rowCount() { return db.scalar("select count(*) from shou").toInt(); }
};

TEST_F(TradeConversionTest, OneLineTradeBecomesOneHeadRow)
{
    store(page({trade("1001", R"("cod_fee":"1.50"|"order_tax_fee":"2.00"|"trade_from":"WAP,JHS"|"yfx_fee":"0.90")",
                      {line("9001", "连衣裙", 2, R"("outer_sku_id":"","seller_type":"C","sku_properties_name":"颜色:红")")})}));
    const auto r = order("1001");
    ASSERT_EQ(r.size(), 1);
    const RowMap& h = r[0];
    const std::pair<const char*, const char*> texts[] = {
        {"tid", "1001"}, {"店铺", "小店"}, {"昵称", "买家1001"}, {"buyer_nick", "买家1001"},
        {"姓名", "张三"}, {"name", "张三"}, {"地址", "浙江省杭州市西湖区文三路1号"}, {"详细地址", "文三路1号"},
        {"电话", "13800000000"}, {"statu", "等待发货"}, {"内件信息", "-"}, {"品名", "连衣裙"},
        {"规格", "颜色:红"}, {"properties", "颜色:红"}, {"商家编码", "A1"}, {"num_iid", "521234567890"},
        {"channel", "TB"}, {"trade_from", "WAP,JHS"}, {"pay_time", "2024-03-01 10:05:00"},
        {"paytime", "2024-03-01 10:05:00"},
    };
    for (const auto& [column, value] : texts)
        EXPECT_EQ(h[column], value) << column;
    const std::pair<const char*, int> numbers[] = {{"gid", 0}, {"orderno", 1}, {"ordercount", 1}, {"odlb", 0},
                                                   {"数量", 2}, {"总数量", 2}, {"outb", 0}};
    for (const auto& [column, value] : numbers)
        EXPECT_EQ(h[column].toInt(), value) << column;
    // 其它 is the sum of cod_fee 1.50 and order_tax_fee 2.00, which makes 3.5. The 0.90 of yfx_fee
    // goes to 运费险 and is not part of that sum.
    const std::pair<const char*, double> money[] = {{"付款总额", 100.0}, {"运费", 8.0}, {"运费险", 0.9}, {"其它", 3.5}};
    for (const auto& [column, value] : money)
        EXPECT_DOUBLE_EQ(h[column].toDouble(), value) << column;
    EXPECT_TRUE(h["printime"].isNull());
    EXPECT_EQ(counts, QList<int>({1}));
}

TEST_F(TradeConversionTest, ThreeLineTradeGivesThreeRowsEachWithItsOwnQuantity)
{
    settings.autoMerge = true;
    store(page({trade("2001", "", {line("a1", "帽子", 2, R"("item_meal_name":"套餐一")"), line("a2", "围巾", 3),
                                   line("a3", "手套", 1, R"("item_meal_name":"套餐二","sku_properties_name":"尺码:L")")})}));
    const auto r = order("2001");
    ASSERT_EQ(r.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i]["orderno"].toInt(), i + 1);
        EXPECT_EQ(r[i]["ordercount"].toInt(), 1);
        EXPECT_EQ(r[i]["tid"], "2001");
        EXPECT_EQ(r[i]["odlb"].toInt(), 1);
        EXPECT_EQ(r[i]["地址"], "浙江省杭州市西湖区文三路1号");
        EXPECT_EQ(r[i]["电话"], "13800000000");
        EXPECT_EQ(r[i]["店铺"], "小店");
        EXPECT_EQ(r[i]["pay_time"], "2024-03-01 10:05:00");
        EXPECT_EQ(r[i]["statu"], "等待发货");
    }
    // 总数量 is the quantity of the row's own line, here 2 and 3, and not the trade's total of 6.
    EXPECT_EQ(r[0]["总数量"].toInt(), 2);
    EXPECT_EQ(r[1]["总数量"].toInt(), 3);
    // 规格 is the meal name alone when the line has no sku properties; with both, as in the third
    // row, they are joined by a space.
    EXPECT_EQ(r[0]["规格"], "套餐一");
    EXPECT_EQ(r[2]["规格"], "套餐二 尺码:L");
    EXPECT_EQ(r[1]["oid"], "a2");
    // Only the head carries the trade's money.
    EXPECT_DOUBLE_EQ(r[0]["付款总额"].toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(r[1]["付款总额"].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(r[2]["运费"].toDouble(), 0.0);
    // Progress is reported once per line, as a running number, and not once per trade.
    EXPECT_EQ(counts, QList<int>({1, 2, 3}));
}

TEST_F(TradeConversionTest, DownloadingThePageTwiceRewritesInPlaceAndDoesNotAddFeesAgain)
{
    const QString p = page({trade("3001", R"("cod_fee":"2.00")", {line("b1", "鞋", 1), line("b2", "袜", 2)}),
                            trade("3002", "", {line("c1", "包", 1)})});
    store(p);
    const auto first = rows();
    ASSERT_EQ(first.size(), 3);
    // Stands for work done between two downloads: the waybill is printed and numbered. The second
    // store must leave these columns alone.
    db.exec("update shou set 快单打印=true,快递单号='YT1' where 订单号='3001' and orderno=1");
    store(p);
    const auto second = rows();
    ASSERT_EQ(second.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first[i]["id"], second[i]["id"]);
    // The fee is set, not added to the stored one: a second addition would give 4.0. The equal ids
    // above show that the rows were updated and not deleted and inserted again.
    EXPECT_DOUBLE_EQ(second[0]["其它"].toDouble(), 2.0);
    EXPECT_EQ(second[0]["快递单号"], "YT1");
    EXPECT_EQ(second[0]["快单打印"].toInt(), 1);
}

TEST_F(TradeConversionTest, ChangedLineCountNeverTouchesAnotherOrdersRows)
{
    // Two single-line orders stored one after the other.
    store(page({trade("4001", "", {line("d1", "杯子", 1)}), trade("4002", "", {line("e1", "碗", 1)})}));
    // A copy of the complete row, so the later comparisons notice a change in any of its columns.
    const auto other = order("4002");
    // 4001 now has three lines: the extra lines are appended, 4002 stays as it was.
    store(page({trade("4001", "", {line("d1", "杯子", 1), line("d2", "盘子", 2), line("d3", "勺子", 3)})}));
    EXPECT_EQ(order("4002"), other);
    // The ids now run d1, then 4002's row, then d2 and d3. Code that took the rows following the
    // head for the order's further lines would overwrite 4002.
    auto r = order("4001");
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[1]["oid"], "d2");
    EXPECT_EQ(r[2]["orderno"].toInt(), 3);

    // Back to two lines, the middle one gone: rows are matched by oid; the row of the line that
    // is gone is never deleted, whatever it carries.
    db.exec("update shou set 快单打印=true,快递单号='YT''5' where oid='d2'");
    const auto gone = rows("oid='d2'");
    store(page({trade("4001", "", {line("d1", "杯子", 1), line("d3", "勺子", 5)})}));
    r = order("4001");
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[1], gone.value(0));
    EXPECT_EQ(r[1]["快递单号"], "YT'5");
    EXPECT_EQ(r[2]["oid"], "d3");
    // d3 is now the second line and is renumbered from 3 to 2, while the row of d2 keeps
    // everything it had.
    EXPECT_EQ(r[2]["orderno"].toInt(), 2);
    EXPECT_EQ(r[2]["数量"].toInt(), 5);
    EXPECT_EQ(order("4002"), other);

    // A single new line is written over the head row in place; the further rows stay.
    store(page({trade("4001", "", {line("d9", "新品", 1)})}));
    r = order("4001");
    ASSERT_EQ(r.size(), 3);
    // d9 matches no stored oid. As the trade's first line it takes the head row instead of adding
    // a fourth one.
    EXPECT_EQ(r[0]["oid"], "d9");
    EXPECT_EQ(rows("oid='d2'"), gone);
}

// A trade that comes twice in one page (its lines changed between) is written as two pages with
// one each would write it: the second finds the rows the first wrote.
TEST_F(TradeConversionTest, ATradeTwiceInOnePageFindsItsOwnRows)
{
    store(page({trade("4101", "", {line("f1", "杯子", 1)}), trade("4102", "", {line("g1", "碗", 1)})}));
    store(page({trade("4101", "", {line("f1", "杯子", 1), line("f2", "盘子", 2)}), trade("4102", "", {line("g1", "碗", 3)}),
                trade("4101", "", {line("f1", "杯子", 4), line("f2", "盘子", 5), line("f3", "勺子", 6)})}));
    const auto r = order("4101");
    // The first 4101 in the page adds f2, and the second one updates f1 and f2 and adds f3. If it
    // missed the f2 just written, there would be four rows.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0]["oid"], "f1");
    EXPECT_EQ(r[0]["数量"].toInt(), 4);
    EXPECT_EQ(r[1]["oid"], "f2");
    EXPECT_EQ(r[2]["oid"], "f3");
    ASSERT_EQ(order("4102").size(), 1);
    EXPECT_EQ(order("4102")[0]["数量"].toInt(), 3);
}

TEST_F(TradeConversionTest, RedownloadKeepsRowsThatAreNotLinesOfTheTrade)
{
    // A line split by quantity: two rows with the platform's order number and the same oid.
    store(page({trade("4101", "", {line("s1", "毛巾", 4)})}));
    // Acts out the split by hand: the line of 4 becomes two rows of 2, with tids 41010 and 41011
    // and the same oid s1.
    db.exec("update shou set tid='41010',数量=2 where 订单号='4101'");
    db.exec("insert into shou (tid,订单号,oid,orderno,ordercount,数量,品名) values ('41011','4101','s1',1,1,2,'毛巾')");
    // A row of this order number without an oid (entered by hand or read from the seller pages).
    db.exec("insert into shou (tid,订单号,oid,orderno,ordercount,品名) values ('4101','4101','',2,1,'赠品')");
    store(page({trade("4101", R"("receiver_name":"新名")", {line("s1", "毛巾", 4)})}));
    const auto r = order("4101");
    ASSERT_EQ(r.size(), 3);
    // Of the two rows with oid s1 the first is rewritten and gets the plain tid back. The other
    // half and the gift without an oid stay as they were.
    EXPECT_EQ(r[0]["姓名"], "新名");
    EXPECT_EQ(r[0]["tid"], "4101");
    EXPECT_EQ(r[1]["tid"], "41011");
    EXPECT_EQ(r[1]["数量"].toInt(), 2);
    EXPECT_EQ(r[2]["品名"], "赠品");
}

TEST_F(TradeConversionTest, CashOnDeliveryTakesTheCreationTimeAsPayTime)
{
    // type comes before payment in the text; the members still apply in name order.
    const QString t = "{\"type\":\"cod\",\"tid\":\"5001\",\"payment\":\"88.00\",\"created\":\"2024-03-02 09:00:00\","
                      "\"pay_time\":\"2024-03-02 09:30:00\",\"receiver_name\":\"李四\","
                      "\"orders\":{\"order\":[" + line("f1", "茶叶", 1) + "," + line("f2", "茶杯", 1) + "]}}";
    store(page({t}));
    const auto r = order("5001");
    ASSERT_EQ(r.size(), 2);
    // The head carries the cod mark and the 88.00 to collect; the second row has type cod but a
    // mark of 0. The creation time 09:00 replaces the 09:30 of pay_time in both time columns on
    // both rows.
    EXPECT_EQ(r[0]["cod"].toInt(), 1);
    EXPECT_DOUBLE_EQ(r[0]["代收金额"].toDouble(), 88.0);
    EXPECT_EQ(r[0]["pay_time"], "2024-03-02 09:00:00");
    EXPECT_EQ(r[0]["paytime"], "2024-03-02 09:00:00");
    EXPECT_EQ(r[1]["paytime"], "2024-03-02 09:00:00");
    EXPECT_EQ(r[1]["pay_time"], "2024-03-02 09:00:00");
    EXPECT_EQ(r[1]["type"], "cod");
    EXPECT_EQ(r[1]["cod"].toInt(), 0);
}

TEST_F(TradeConversionTest, RefundedLines)
{
    struct Case {
        const char* name;
        QString status;
        bool twoLines;
        double paid;
        QString refundText;
        int odlb;
    };
    // An open or finished refund on a second line takes its 30.00 off the head, so 100.00 becomes
    // 70.00; a closed one takes nothing off, and a single refunded line keeps the full amount.
    // With merging on, odlb is 0 for one line, 1 for several and 2 for several with a refund.
    const Case cases[] = {
        {"refunded second line", "SUCCESS", true, 70.0, "已退款", 2},
        {"refund closed", "CLOSED", true, 100.0, "", 1},
        {"refund asked", "WAIT_SELLER_AGREE", true, 70.0, "已申请", 2},
        {"single refunded line", "SUCCESS", false, 100.0, "已退款", 0},
    };
    settings.autoMerge = true;
    int n = 0;
    for (const Case& c : cases) {
        const QString tid = QString::number(6000 + ++n);
        QStringList lines{line("g" + tid, "裤子", 1)};
        // line() appends its extra members after the defaults, so the two replace calls remove the
        // default refund_status and total_fee. Each name then occurs once, with the value of the
        // case.
        const QString refunded = line("h" + tid, "腰带", 1, "\"refund_status\":\"" + c.status + "\",\"total_fee\":\"30.00\"")
                                     .replace("\"refund_status\":\"NO_REFUND\",", "")
                                     .replace("\"total_fee\":\"50.00\",", "");
        if (c.twoLines)
            lines << refunded;
        else
            lines = QStringList{refunded};
        store(page({trade(tid, "", lines)}));
        const auto r = order(tid);
        SCOPED_TRACE(c.name);
        ASSERT_EQ(r.size(), c.twoLines ? 2 : 1);
        EXPECT_DOUBLE_EQ(r[0]["付款总额"].toDouble(), c.paid);
        EXPECT_EQ(r.last()["退款"].toString(), c.refundText);
        for (const auto& row : r)
            EXPECT_EQ(row["odlb"].toInt(), c.odlb);
    }
}

TEST_F(TradeConversionTest, StatusChoiceDecidesStatuAndPrintTime)
{
    settings.statusChoice = QStringLiteral("已发货");
    store(page({trade("7001", "", {line("i1", "灯", 1)})}));
    auto r = order("7001");
    EXPECT_EQ(r[0]["statu"], "已发货");
    const double expected = vt::db::toOleDate(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    EXPECT_EQ(r[0]["printime"].typeId(), QMetaType::Double); // the date-time number, never text
    // The print time comes from created at 10:00 and not from pay_time at 10:05. The number counts
    // days, so the tolerance is about 0.09 seconds, while those five minutes would differ by about
    // 0.0035.
    EXPECT_NEAR(r[0]["printime"].toDouble(), expected, 1e-6);

    settings.statusChoice = QStringLiteral("货到付款");
    store(page({trade("7002", "", {line("j1", "扇", 1)})}));
    r = order("7002");
    EXPECT_EQ(r[0]["statu"], "等待发货");
    EXPECT_TRUE(r[0]["printime"].isNull());
}

TEST_F(TradeConversionTest, ClosedTradeReleasesItsMergedOrdersWithBoundValues)
{
    // Order 8002 was merged under 8001.
    store(page({trade("8001", "", {line("k1", "书", 1)}), trade("8002", "", {line("l1", "笔", 1)})}));
    // Sets up the merged state directly: 8002 has the tid of 8001 and overwritten names. Its 订单号
    // and buyer_nick are left as they were.
    db.exec("update shou set tid='8001',gid=3,姓名='已合并',orderno=2,ordercount=2,昵称='x' where 订单号='8002'");

    // Closed while a 货到付款 download runs: no release.
    settings.statusChoice = QStringLiteral("货到付款");
    store(page({trade("8001", R"("status":"TRADE_CLOSED")", {line("k1", "书", 1)})}));
    EXPECT_EQ(order("8002")[0]["tid"], "8001");

    settings.statusChoice = QStringLiteral("等待发货");
    // The apostrophes in name and city would end an SQL literal if the values were pasted into the
    // statement. This page holds 8001 alone, so whatever changes in 8002 comes from the release.
    store(page({trade("8001", R"("status":"TRADE_CLOSED"|"receiver_name":"O'Brien"|"receiver_phone":"0571-1"|"receiver_city":"杭州市'")",
                      {line("k1", "书", 1)})}));
    const auto head = order("8001");
    EXPECT_EQ(head[0]["statu"], "已关闭");
    const auto released = order("8002");
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0]["tid"], "8002");
    EXPECT_EQ(released[0]["gid"].toInt(), 0);
    EXPECT_EQ(released[0]["orderno"].toInt(), 1);
    EXPECT_EQ(released[0]["ordercount"].toInt(), 1);
    // The nick goes back to the order's own 买家8002, while name, phone and address below are those
    // of the closed trade 8001.
    EXPECT_EQ(released[0]["昵称"], "买家8002");
    EXPECT_EQ(released[0]["姓名"], "O'Brien");
    EXPECT_EQ(released[0]["电话"], "0571-1 13800000000");
    EXPECT_EQ(released[0]["地址"], "浙江省杭州市'西湖区文三路1号");
}

TEST_F(TradeConversionTest, AddressAndPhoneRules)
{
    struct Case {
        const char* name;
        QString extra;
        QString street;
        QString address;
        QString phone;
    };
    // A street that repeats province, city and district loses that part, so 地址 does not hold it
    // twice; a town named before and inside the repetition is kept once. Landline and mobile are
    // joined by a space, landline first, and a single number stands without one.
    const Case cases[] = {
        {"no town", "", "文三路1号", "浙江省杭州市西湖区文三路1号", "13800000000"},
        {"empty town, whole address repeated in the street",
         R"("receiver_town":""|"receiver_address":"浙江省杭州市西湖区文三路1号")", "文三路1号",
         "浙江省杭州市西湖区文三路1号", "13800000000"},
        {"town, then the repeated address", R"("receiver_town":"留下街道"|"receiver_address":"留下街道浙江省杭州市西湖区留下街道文三路1号")",
         "留下街道文三路1号", "浙江省杭州市西湖区留下街道文三路1号", "13800000000"},
        {"both phones", R"("receiver_phone":"0571-8888")", "文三路1号", "浙江省杭州市西湖区文三路1号", "0571-8888 13800000000"},
        {"landline only", R"("receiver_phone":"0571-8888"|"receiver_mobile":DROP)", "文三路1号",
         "浙江省杭州市西湖区文三路1号", "0571-8888"},
        {"no phone", R"("receiver_mobile":DROP)", "文三路1号", "浙江省杭州市西湖区文三路1号", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tid for each case, 9101 onwards, so no case finds the row of an earlier one.
        const QString tid = QString::number(9100 + ++n);
        store(page({trade(tid, c.extra, {line("m" + tid, "伞", 1)})}));
        const auto r = order(tid);
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0]["详细地址"].toString(), c.street);
        EXPECT_EQ(r[0]["地址"].toString(), c.address);
        EXPECT_EQ(r[0]["电话"].toString(), c.phone);
    }
}

TEST_F(TradeConversionTest, MemoAndMessageRequests)
{
    // The blank and line break before the JSON are deliberate: the message must be found behind
    // them.
    detailReplies["orderfull.jsp"] = {QString(" \r\n{\"trade\":{\"buyer_message\":\"请发顺丰\"}}")};
    detailReplies["orderfu.jsp"] = {std::nullopt, QString("{\"seller_memo\":\"送小礼品 \\\"贵\\\"\"}")};
    store(page({trade("9201", R"("seller_flag":3|"has_buyer_message":true)", {line("n1", "镜子", 1)}),
                trade("9202", R"("seller_flag":0)", {line("n2", "梳子", 1)})}));
    // Trade 9202 has flag 0 and no buyer message, so it causes no request; all three belong to
    // 9201. A failed memo request is tried once more.
    ASSERT_EQ(fetched.size(), 3); // message, memo failed once, memo
    EXPECT_EQ(fetched[0].first, "orderfull.jsp");
    EXPECT_EQ(fetched[0].second, "sess=TOKEN-1&tid=9201");
    EXPECT_EQ(fetched[2].first, "orderfu.jsp");
    const auto r = order("9201");
    EXPECT_EQ(r[0]["旗帜"].toInt(), 3);
    EXPECT_EQ(r[0]["message"].toInt(), 1);
    EXPECT_EQ(r[0]["买家留言"], "请发顺丰");
    EXPECT_EQ(r[0]["卖家备注"], "送小礼品 \"贵\"");
    EXPECT_EQ(order("9202")[0]["旗帜"].toInt(), 0);
}

TEST_F(TradeConversionTest, DetailValueCutsAtTheFirstClosingPair)
{
    bool found = false;
    EXPECT_EQ(detailValue("{\"seller_memo\":\"abc\"}", "seller_memo", &found), "abc");
    EXPECT_TRUE(found);
    // The value ends at the first quote followed by a brace, even when the text goes on: a"}b
    // gives a. The found flag tells a missing member from an empty value, since both return an
    // empty string.
    EXPECT_EQ(detailValue("{\"seller_memo\":\"a\"}b\"}", "seller_memo", &found), "a");
    EXPECT_EQ(detailValue("{\"other\":1}", "seller_memo", &found), "");
    EXPECT_FALSE(found);
}

TEST_F(TradeConversionTest, TwoFailedDetailRequestsStopThePageBeforeThatTrade)
{
    detailReplies["orderfu.jsp"] = {std::nullopt, std::nullopt};
    const auto r = store(page({trade("9301", "", {line("o1", "碟", 1)}),
                              trade("9302", R"("seller_flag":1)", {line("o2", "碗", 1), line("o3", "筷", 1)}),
                              trade("9303", "", {line("o4", "锅", 1)})}));
    // The second failure ends the page with a result and not with an exception. 9301, written
    // before it, stays; 9302 gets neither of its two lines, and 9303 is not reached.
    EXPECT_EQ(r, TradeConverter::Result::DetailFailed);
    EXPECT_EQ(order("9301").size(), 1);
    EXPECT_TRUE(order("9302").isEmpty());
    EXPECT_TRUE(order("9303").isEmpty());
    EXPECT_EQ(fetched.size(), 2);
}

TEST_F(TradeConversionTest, EmptyPagesWriteNothing)
{
    // An empty trade list, objects without the expected members and a bare array all parse, so
    // they reach storeTrades and must simply write nothing and report no progress.
    for (const QString& p : {QString("{\"trades_sold_get_response\":{\"trades\":{\"trade\":[]}}}"), QString("{}"),
                             QString("{\"a\":{}}"), QString("[]")}) {
        store(p);
    }
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(counts.isEmpty());
}

TEST_F(TradeConversionTest, BadFeeRollsBackThePageAndRaises)
{
    // The converter is kept past the exception. The empty table at the end therefore shows that
    // the page was rolled back when it failed, and not merely when the converter was destroyed.
    // The good trade 9401 goes with it, since the page is undone as a whole.
    auto c = converter();
    EXPECT_THROW(store(page({trade("9401", "", {line("p1", "a", 1)}), trade("9402", R"("payment":"abc")", {line("p2", "b", 1)})}),
                       c.get()),
                 ConversionError);
    EXPECT_EQ(rowCount(), 0);
}

// Held pages share one transaction: a page that fails is undone alone, the pages around it are
// stored by the commit, and the connection keeps its own temporary-storage setting.
TEST_F(TradeConversionTest, ABadPageAmongHeldPagesIsUndoneAloneAndTheOthersAreCommitted)
{
    db.execNative("PRAGMA temp_store=FILE");
    {
        auto c = converter();
        // Has to be set before the first page: from here on the pages are held until commit.
        c->setBatched(true);
        store(page({trade("9501", "", {line("q1", "a", 1)})}), c.get());
        // 9502 is good in itself but shares its page with the unreadable payment of 9503, so both
        // are undone. 9501 and 9504 came in other pages and remain.
        EXPECT_THROW(store(page({trade("9502", "", {line("q2", "b", 1)}), trade("9503", R"("payment":"abc")", {line("q3", "c", 1)})}),
                           c.get()),
                     ConversionError);
        store(page({trade("9504", "", {line("q4", "d", 1)})}), c.get());
        c->commit();
    }
    EXPECT_EQ(order("9501").size(), 1);
    EXPECT_TRUE(order("9502").isEmpty());
    EXPECT_TRUE(order("9503").isEmpty());
    EXPECT_EQ(order("9504").size(), 1);
    vt::db::Statement st(db, "PRAGMA temp_store", vt::db::Statement::Dialect::Native);
    ASSERT_TRUE(st.next());
    // SQLite reports FILE as 1, the value set at the start. The converter's block has ended by
    // now, so this is the setting it leaves behind.
    EXPECT_EQ(st.asInteger(0), 1);
}

TEST(PageParse, GbkPagesAndPagesThatOnlyParseAsUtf8)
{
    // 誠 has a backslash as its second GBK byte; read as GBK it would start an escape.
    ASSERT_EQ(vt::text::toGbk(QStringLiteral("誠")).at(1), '\\');
    struct Case {
        QString name;
        bool utf8;
    };
    // In 王誠 the backslash byte swallows the closing quote, so the GBK reading does not parse. In
    // 誠n it forms a valid \n escape: that reading would parse but spoil the name, and the page
    // must still be taken as UTF-8.
    const Case cases[] = {{QStringLiteral("王小明"), false}, {QStringLiteral("王誠"), true}, {QStringLiteral("誠n"), true}};
    for (const Case& c : cases) {
        Json::Value root;
        bool utf8 = false;
        const QString text = "{\"t\":[{\"receiver_name\":\"" + c.name + "\"}]}";
        ASSERT_TRUE(vt::orderlist::parsePage(text, root, &utf8));
        EXPECT_EQ(utf8, c.utf8) << c.name.toStdString();
    }
    Json::Value root;
    bool utf8 = false;
    // Text cut off in the middle parses under neither reading, so the call returns false.
    EXPECT_FALSE(vt::orderlist::parsePage(QString("{\"t\":["), root, &utf8));
}

TEST_F(TradeConversionTest, Utf8PageNamesArriveIntact)
{
    // Each 誠 here would break or alter its string in the GBK reading. store() hands the flag from
    // parsePage to storeTrades, which needs it to decode names, title and item code correctly.
    store(page({trade("9501", R"("receiver_name":"王誠"|"buyer_nick":"誠信店")", {line("q1", "誠品", 1, R"("outer_iid":"编码誠")")})}));
    const auto r = order("9501");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0]["姓名"], "王誠");
    EXPECT_EQ(r[0]["昵称"], "誠信店");
    EXPECT_EQ(r[0]["品名"], "誠品");
    EXPECT_EQ(r[0]["商家编码"], "编码誠");
    EXPECT_EQ(r[0]["手机"], "13800000000");
}

} // namespace
