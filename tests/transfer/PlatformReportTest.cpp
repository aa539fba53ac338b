// The platform's order and item reports: checks, readers and the rows they leave in shou.
#include "tests/support/CsvText.h"
#include "transfer/PlatformReport.h"

#include "transfer/ImportText.h"
#include "transfer/Spreadsheet.h"

#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"
#include "tests/support/ProgramFolder.h"

#include <QMap>
#include <functional>
#include <gtest/gtest.h>

using namespace vt::transfer;

namespace {

// Feeds generated order and item reports to the platform import and compares what comes out at
// each step: the check of a file pair, the readers, and the rows in shou. The reports are put
// together from these titles and the line helpers below, encoded as GBK, so a test names just the
// columns it cares about. Several reader tests give the same text once whole and once through a
// file and want equal records and messages; the fixture reads both reports and stores them in one
// call, after which rows lists shou as text.
const char* const kOrderTitles[40] = {
    "订单编号", "买家会员名", "买家支付宝账号", "买家应付货款", "买家应付邮费", "买家支付积分", "总金额", "返点积分",
    "买家实际支付金额", "买家实际支付积分", "订单状态", "买家留言", "收货人姓名", "收货地址", "运送方式", "联系电话",
    "联系手机", "订单创建时间", "订单付款时间", "宝贝标题", "宝贝种类", "物流单号", "物流公司", "订单备注",
    "宝贝总数量", "店铺Id", "店铺名称", "订单关闭原因", "卖家服务费", "买家服务费", "发票抬头", "是否手机订单",
    "分阶段订单信息", "特权订金订单id", "是否上传合同照片", "是否上传小票", "是否代付", "定金排名", "修改后的sku",
    "修改后的收货地址"};

QByteArray orderHeader()
{
    QStringList h;
    for (const char* t : kOrderTitles)
        h << vt::test::csvQuoted(QString::fromUtf8(t));
    return vt::text::toGbk(h.join(u',') + u'\n');
}

// One order record: defaults for a plain waiting order, positions overridden by the map.
QByteArray orderLine(const QString& tid, const QMap<int, QString>& at)
{
    // Keys are column positions counted from 1, as in kOrderTitles, so 14 is 收货地址 and 21 the
    // number of item kinds. Position 1 is not in the map because tid fills it. The apostrophe
    // before the mobile number and before one of the nulls is part of the cell.
    QMap<int, QString> v = {{2, "nick"}, {5, "8.00"}, {7, "108.00"}, {11, "买家已付款，等待卖家发货"},
                            {12, "null"}, {13, "张三"}, {14, "浙江省 杭州市 西湖区 文三路1号"}, {16, "null"},
                            {17, "'13800000000"}, {18, "2024-03-05 10:00:00"}, {19, "2024-03-05 10:01:00"},
                            {20, "短袖"}, {21, "1"}, {22, ""}, {23, "null"}, {24, "'null"}, {25, "1"},
                            {27, "小店"}, {32, ""}, {39, "null"}, {40, "null"}};
    for (auto it = at.begin(); it != at.end(); ++it)
        v[it.key()] = it.value();
    QStringList f;
    f << u'=' + vt::test::csvQuoted(tid);
    // Goes through all positions up to 40 so that each record is as wide as the header; one
    // without a value becomes a quoted empty cell. Position 34, like the order number, gets an =
    // before its quotes.
    for (int p = 2; p <= 40; ++p)
        f << (p == 34 ? u'=' + vt::test::csvQuoted(v.value(p)) : vt::test::csvQuoted(v.value(p)));
    return vt::text::toGbk(f.join(u',') + u'\n');
}

QByteArray itemHeader()
{
    return vt::text::toGbk(QStringLiteral("\"订单编号\",\"标题\",\"价格\",\"购买数量\",\"外部系统编号\",\"商品属性\",\"套餐信息\",\"备注\",\"订单状态\"\n"));
}

QByteArray itemLine(const QString& tid, const QString& price, const QString& qty, const QString& code,
                    const QString& props1, const QString& props2, const QString& status = "买家已付款，等待卖家发货")
{
    QStringList f = {u'=' + vt::test::csvQuoted(tid), vt::test::csvQuoted("t"), vt::test::csvQuoted(price), vt::test::csvQuoted(qty), vt::test::csvQuoted(code), vt::test::csvQuoted(props1),
                     vt::test::csvQuoted(props2), vt::test::csvQuoted(""), vt::test::csvQuoted(status)};
    return vt::text::toGbk(f.join(u',') + u'\n');
}

class PlatformReportTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::db::Connection c;
    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(c.open(pf.file("order.dba")));
    }

    // Reads whichever texts are given and stores them on the open connection. A second call in one
    // test works on the rows the first left, which is how a repeated import is tried. No item text
    // means that no item report came along; without a channel the rows get TB.
    ReportStoreResult import(const QByteArray& orderText, const QByteArray& itemText = {},
                             ReportStoreOptions opt = {})
    {
        QList<OrderRecord> orders;
        QList<ItemRecord> items;
        QString error;
        EXPECT_TRUE(readOrderReport(orderText, &orders, &error)) << error.toStdString();
        if (!itemText.isEmpty())
            EXPECT_TRUE(readItemReport(itemText, &items, &error)) << error.toStdString();
        if (opt.channel.isEmpty())
            opt.channel = "TB";
        return storePlatformReports(c, orders, items, opt);
    }

    // One line per row in id order, of the named columns.
    std::string rows(const QStringList& cols)
    {
        vt::db::Dataset q(&c);
        q.setSql("select * from shou order by id");
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList f;
            for (const QString& n : cols)
                f << q.asString(n);
            out << f.join(u'|');
        }
        return out.join(u'\n').toStdString();
    }
};

} // namespace

TEST(PlatformReportCheck, TableOfFilePairs)
{
    const QByteArray order = orderHeader() + orderLine("1001", {});
    const QByteArray item = itemHeader();
    const QByteArray editedOrder = vt::text::toGbk(QStringLiteral("订单编号,买家会员名\n1,2\n"));
    const QByteArray editedItem = vt::text::toGbk(QStringLiteral("订单编号,标题\n1,2\n"));
    const QByteArray bom = "\xEF\xBB\xBF" + vt::text::toGbk(QStringLiteral("\"订单编号\",\"买家会员名\"\n")); // UTF-8 BOM
    struct Case {
        QByteArray first, second;
        QString secondName;
        QString message;
        bool swapped = false;
    };
    // The second name tells a missing file from an unreadable one: empty bytes without a name are
    // fine, the same bytes under b.csv count as a file that could not be opened. An order report
    // given second is accepted and the two are swapped. A header without quotes is taken as
    // edited.
    const QList<Case> cases = {
        {order, item, "b.csv", ""},
        {order, {}, "", ""},
        {item, order, "b.csv", "", true},
        {item, item, "b.csv", "a.csv不是一个订单报表文件！"},
        {item, {}, "", "a.csv不是一个订单报表文件！"},
        {editedOrder, item, "b.csv", "a.csv是淘宝订单不允许编辑，请导出后直接导入或选其它订单导入！"},
        {order, editedItem, "b.csv", "b.csv是淘宝订单不允许编辑，请导出后直接导入！"},
        {order, order, "b.csv", "b.csv不是一个宝贝报表文件！"},
        {bom, item, "b.csv", "a.csv不是一个订单报表文件！"},
        {QByteArray("\"ab"), item, "b.csv",
         "订单报表文件打开失败,请输入正确的文件名或关闭已打开的Excel！"},
        {order, {}, "b.csv", "宝贝报表文件打开失败,请输入正确的文件名或关闭已打开的Excel！"},
    };
    for (const Case& k : cases) {
        // The check may exchange the two texts in place, so it gets copies and the originals stay
        // for the comparison.
        QByteArray a = k.first, b = k.second;
        EXPECT_EQ(checkPlatformReports(a, b, "a.csv", k.secondName), k.message) << k.message.toStdString();
        if (k.message.isEmpty())
            EXPECT_EQ(a == k.first, !k.swapped);
    }
}

TEST(PlatformReportRead, CsvQuotesAndTruncation)
{
    QList<CsvRecord> recs;
    QString error;
    ASSERT_TRUE(readCsv(vt::text::toGbk(QStringLiteral("=\"0099\",\"O'Brien \"\"老\"\"\",\"a,b\nc\"\r\n\r\nx,100%棉\n")),
                        &recs, &error));
    ASSERT_EQ(recs.size(), 2);
    EXPECT_EQ(recs[0].fields, QStringList({"0099", "O'Brien \"老\"", "a,b\nc"}));
    EXPECT_EQ(recs[1].line, 4);
    EXPECT_EQ(recs[1].fields, QStringList({"x", "100%棉"}));

    QByteArray whole = orderHeader() + orderLine("1001", {{12, "买家说\"快\""}});
    QList<OrderRecord> orders;
    EXPECT_FALSE(readOrderReport(whole.left(whole.size() - 20), &orders, &error));
    EXPECT_TRUE(error.contains("不完整")) << error.toStdString();
    // A record missing its last column.
    QByteArray shortLine = orderLine("1002", {});
    // This record does end with a line break but is one column short, so the message names its
    // line: 2, right below the header.
    shortLine = shortLine.left(shortLine.lastIndexOf(',')) + '\n';
    EXPECT_FALSE(readOrderReport(orderHeader() + shortLine, &orders, &error));
    EXPECT_TRUE(error.startsWith("第2行")) << error.toStdString();
    EXPECT_FALSE(readOrderReport(orderHeader() + orderLine("1003", {{21, "两"}}), &orders, &error));
    // Two kinds need two row keys counted up from the digits of the number, and AB12345 gives
    // none.
    EXPECT_FALSE(readOrderReport(orderHeader() + orderLine("AB12345", {{21, "2"}}), &orders, &error));
    ASSERT_TRUE(readOrderReport(whole, &orders, &error));
    EXPECT_EQ(orders[0].message, "买家说\"快\"");
}

// A report read from its file, chunk by chunk, gives the records or the message that the same
// text read whole gives. The texts are larger than a chunk, so records, CR LF pairs, quoted line
// breaks and double-byte characters fall across chunk ends; a record longer than a line may be
// is refused by the line bound unless the text ends inside its quotes.
TEST(PlatformReportRead, AFileReadChunkByChunkGivesWhatTheWholeTextGives)
{
    constexpr qsizetype kChunk = 256 * 1024;
    // The pad is a run of n in the first record's nick and moves all later bytes by as many
    // places. The line breaks inside the messages are CR LF as well, so the reader has to tell
    // them from the ones that end a record.
    const auto report = [](int pad) {
        QByteArray text = orderHeader();
        for (int i = 0; i < 1500; ++i) {
            QByteArray line = orderLine(QString::number(3000000000LL + i),
                                        {{2, i == 0 ? QString(pad, u'n') : QStringLiteral("买家%1").arg(i)},
                                         {12, QStringLiteral("请\r\n尽快\"发货\"")},
                                         {14, QStringLiteral("浙江省 杭州市 西湖区 文三路%1号").arg(i)}});
            line.chop(1);
            text += line + "\r\n";
        }
        return text;
    };
    // The pad that puts a record's CR on the last byte of the first chunk.
    const QByteArray plain = report(0);
    // A record end is found by the = of the next record behind it, which the line breaks inside
    // messages do not have. The last such CR at or before byte 262143 is moved there: with the CR
    // at 262000, say, the pad is 143.
    const int crPad = int(kChunk - 1 - plain.lastIndexOf("\r\n=", kChunk - 1));
    QByteArray longLine = orderHeader() + orderLine("1", {}) + orderLine("2", {{13, QString(300000, u'x')}}) + orderLine("3", {});
    QByteArray openQuote = orderHeader() + orderLine("1", {}) + "=\"2\",\"" + QByteArray(300000, 'y');
    const struct {
        const char* name;
        QByteArray text;
        bool read;
    } cases[] = {
        {"plain", plain, true},
        {"cr at chunk end", report(crPad), true},
        {"lf at chunk start", report(crPad + 1), true},
        {"shifted by one byte", report(crPad + 2), true},
        {"shifted by three bytes", report(crPad + 3), true},
        {"truncated", plain.left(plain.size() - 30), false},
        {"line past its bound", longLine, false},
        {"ends in the quotes of a long record", openQuote, false},
    };
    vt::test::TempProgramFolder pf;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.text.size(), kChunk);
        QList<OrderRecord> whole, streamed;
        QString wholeError, streamError;
        EXPECT_EQ(readOrderReport(c.text, &whole, &wholeError), c.read) << wholeError.toStdString();
        pf.writeFile("report.csv", c.text);
        ImportByteReader file(pf.file("report.csv"));
        EXPECT_EQ(readOrderReport(file, &streamed, &streamError), c.read);
        // Both ways must agree in failure too: the same message, and the same records read before
        // the fault.
        EXPECT_EQ(streamError, wholeError);
        ASSERT_EQ(streamed.size(), whole.size());
        for (qsizetype i = 0; i < whole.size(); ++i) {
            const OrderRecord& a = whole[i];
            const OrderRecord& b = streamed[i];
            ASSERT_EQ(QStringList({QString::number(b.line), b.tid, b.nick, b.message, b.address.full, b.phone, b.props}),
                      QStringList({QString::number(a.line), a.tid, a.nick, a.message, a.address.full, a.phone, a.props}))
                << "record " << i;
        }
    }
    // A file in another encoding is refused as such wherever its bytes lie: in a value the
    // reader does not use, past the first chunk, or after the fault of a record.
    QByteArray foreign = orderLine("9", {{3, "ZZZZ"}});
    // In GBK 0x81 opens a double-byte character and 0x20 cannot close one; in UTF-8 0x81 cannot
    // begin one. The bytes go in after the encoding, which works on characters and not on raw
    // bytes.
    foreign.replace("ZZZZ", "\x81\x20zz");
    const QByteArray faulty = orderLine("8", {{21, "两"}});
    const QString refusal = QStringLiteral("report.csv：文件的编码无法识别（可导入GBK、UTF-8或UTF-16编码的文件），无法导入！");
    // In the second text the faulty record stands near the top and the foreign bytes at the very
    // end. The encoding must still win over the message about the record, so the file has to be
    // looked at beyond the first fault.
    for (const QByteArray& text : {plain + foreign, orderHeader() + faulty + plain.mid(orderHeader().size()) + foreign}) {
        pf.writeFile("report.csv", text);
        ImportByteReader file(pf.file("report.csv"));
        QList<OrderRecord> streamed;
        QString streamError;
        EXPECT_FALSE(readOrderReport(file, &streamed, &streamError));
        EXPECT_EQ(streamError, refusal);
        EXPECT_EQ(file.refusal(), refusal);
    }

    // What the messages say.
    QList<OrderRecord> orders;
    QString error;
    EXPECT_FALSE(readOrderReport(longLine, &orders, &error));
    EXPECT_EQ(error, lineLimitMessage(3));
    EXPECT_FALSE(readOrderReport(openQuote, &orders, &error));
    EXPECT_EQ(error, QStringLiteral("文件在第3行的引号内结束，文件不完整！"));
}

// Reports past a bound whose first chunk ends inside a Chinese character, read as the import
// worker reads them (its first chunk looked at before the records, the rest drained after a
// refusal): the bound is named, and the valid GBK file is not taken for another encoding.
TEST(PlatformReportRead, BoundsAreNamedWhenTheFirstChunkEndsInsideACharacter)
{
    constexpr qsizetype kChunk = 256 * 1024;
    // Whether the chunk's last byte opens a double-byte character: it is not ASCII and an even
    // number of such bytes stand before it since the last ASCII one.
    const auto cutsCharacter = [](const QByteArray& text) {
        if (uchar(text[kChunk - 1]) < 0x80)
            return false;
        // A byte below 0x80 ends a character whether it is ASCII or the second of a pair, so pairs
        // can be counted from there. With three high bytes at the end of the chunk, two stand
        // before the last; they form one character, and the last opens another.
        qsizetype wide = 0;
        for (qsizetype i = kChunk - 2; i >= 0 && uchar(text[i]) >= 0x80; --i)
            ++wide;
        return wide % 2 == 0;
    };
    // The first text, of pads 0, 1, ..., whose first chunk ends inside a character.
    const auto cut = [&](const std::function<QByteArray(int)>& text) {
        // Each pad moves the text on by one byte. If none of the 64 fits, the empty result also
        // fails the size check in the loop below.
        for (int pad = 0; pad < 64; ++pad)
            if (QByteArray t = text(pad); cutsCharacter(t))
                return t;
        ADD_FAILURE() << "no pad cuts a character";
        return QByteArray();
    };
    const auto orders = [](int pad, int count, const QString& secondAddress) {
        QByteArray text = orderHeader();
        for (int i = 0; i < count; ++i)
            text += orderLine(QString::number(3000000000LL + i),
                              {{2, QString(i == 0 ? pad : 0, u'n') + QStringLiteral("买家%1").arg(i)},
                               {14, i == 0 && !secondAddress.isEmpty() ? secondAddress
                                                                       : QStringLiteral("浙江省 杭州市 西湖区 文三路%1号").arg(i)}});
        return text;
    };
    const auto items = [](int pad, int count) {
        QByteArray text = itemHeader();
        for (int i = 0; i < count; ++i)
            text += itemLine(QString::number(3000000000LL + i), "9.00", "1", QString(i == 0 ? pad : 0, u'c'),
                             QStringLiteral("颜色分类：红色"), QStringLiteral("尺码：大"));
        return text;
    };
    const QString longAddress = QStringLiteral("浙江省 杭州市 西湖区 ") + QString(kMaxLineChars, u'路');
    const struct {
        const char* name;
        bool itemReport;
        QByteArray text;
        QString message;
    } cases[] = {
        {"more records than rows", true, cut([&](int pad) { return items(pad, kMaxSheetRows + 1000); }), rowLimitMessage()},
        {"second line past its bound", false, cut([&](int pad) { return orders(pad, 1200, longAddress); }),
         lineLimitMessage(2)},
        {"within the bounds", false, cut([&](int pad) { return orders(pad, 1200, {}); }), QString()},
    };
    vt::test::TempProgramFolder pf;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.text.size(), kChunk);
        pf.writeFile("report.csv", c.text);
        ImportByteReader file(pf.file("report.csv"));
        // Looking at the head first takes the first chunk out of the file, cut character and all,
        // before the reader asks for it.
        ASSERT_EQ(file.head().size(), kChunk);
        QList<OrderRecord> o;
        QList<ItemRecord> it;
        QString error;
        const bool read = c.itemReport ? readItemReport(file, &it, &error) : readOrderReport(file, &o, &error);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(read, c.message.isEmpty());
        // The rest is read after the refusal as well and must show no encoding fault: the half
        // character at the chunk end has to be joined with its other half.
        EXPECT_TRUE(file.drain());
        EXPECT_EQ(file.refusal(), QString());
    }
}

// Texts repeated down a column read as they stand every time: in a column of few values, in
// columns whose values stop repeating part way (names, titles, nicks), ASCII or not, and where
// the same bytes stand in several columns.
TEST(PlatformReportRead, RepeatedTextsOfAFileReadAsTheyStand)
{
    const QStringList statuses = {"买家已付款，等待卖家发货", "交易成功", "卖家已发货，等待买家确认"};
    QByteArray text = orderHeader();
    // The columns repeat in different ways: odd rows share the nick n1 and the name 小店 while even
    // rows have their own, titles come round after 100 rows, and status and freight after 3. 小店
    // stands both as a name and as a shop.
    for (int i = 0; i < 300; ++i)
        text += orderLine(QString::number(3000000000LL + i),
                          {{2, QStringLiteral("n%1").arg(i % 2 ? 1 : i)},
                           {5, QString::number(i % 3 + 1) + QStringLiteral(".00")},
                           {11, statuses[i % 3]},
                           {13, i % 2 ? QStringLiteral("小店") : QStringLiteral("张%1").arg(i)},
                           {20, QStringLiteral("短袖%1").arg(i % 100)},
                           {27, i % 5 ? QStringLiteral("小店") : QStringLiteral("大店")}});
    vt::test::TempProgramFolder pf;
    pf.writeFile("report.csv", text);
    ImportByteReader file(pf.file("report.csv"));
    QList<OrderRecord> whole, streamed;
    QString error;
    ASSERT_TRUE(readOrderReport(text, &whole, &error)) << error.toStdString();
    ASSERT_TRUE(readOrderReport(file, &streamed, &error)) << error.toStdString();
    ASSERT_EQ(streamed.size(), 300);
    ASSERT_EQ(whole.size(), 300);
    for (int i = 0; i < 300; ++i) {
        const OrderRecord& a = whole[i];
        const OrderRecord& b = streamed[i];
        ASSERT_EQ(QStringList({b.statu, b.name, b.title, b.shop, b.address.full}),
                  QStringList({reportStatus(statuses[i % 3]), i % 2 ? QStringLiteral("小店") : QStringLiteral("张%1").arg(i),
                               QStringLiteral("短袖%1").arg(i % 100), i % 5 ? QStringLiteral("小店") : QStringLiteral("大店"),
                               QStringLiteral("浙江省 杭州市 西湖区 文三路1号")}))
            << "record " << i;
        ASSERT_EQ(QStringList({b.nick, b.freight}),
                  QStringList({QStringLiteral("n%1").arg(i % 2 ? 1 : i), QString::number(i % 3 + 1) + QStringLiteral(".00")}));
        ASSERT_EQ(QStringList({b.statu, b.name, b.title, b.shop, b.nick, b.freight}),
                  QStringList({a.statu, a.name, a.title, a.shop, a.nick, a.freight}));
    }
}

TEST(PlatformReportRead, ItemKeysAreExact)
{
    // The number apart from its last four digits is raised by the item's place: 201509018877 and
    // 6655 give 201509018878 and 6655 for item 1.
    EXPECT_EQ(itemKey("2015090188776655", 1), "2015090188786655");
    EXPECT_EQ(itemKey("2015090188776655", 3), "2015090188806655");
    // 009999 plus 1 is 10000, so the leading zeros go and the key is a digit shorter than the
    // number.
    EXPECT_EQ(itemKey("0099999999", 1), "100009999");
    EXPECT_EQ(itemKey("0099999999", 2), "100019999");
    // 18-digit prefix: beyond a double's exact range.
    EXPECT_EQ(itemKey("1234567890123456789999", 1), "1234567890123456799999");
    // Nothing is left to count up in front of four digits, and a letter in that part cannot be
    // counted; both give an empty key.
    EXPECT_EQ(itemKey("1234", 1), "");
    EXPECT_EQ(itemKey("12a45678", 1), "");
}

TEST(PlatformReportRead, AddressesAndStatuses)
{
    struct Case {
        bool replacement;
        const char* in;
        const char* out; // 地址|省|城市|区|town|详细地址
    };
    // The last piece belongs to the street, so three pieces leave the district empty and a single
    // one fills just the street. A town is copied out of the fourth piece but stays in the street
    // too. The replacement form joins the street's pieces without a space, and a run of three
    // spaces falls away, which makes 乙 and 丙 one city.
    const Case cases[] = {
        {false, "浙江省 杭州市 西湖区 古荡街道 文三路1号", "浙江省 杭州市 西湖区 古荡街道 文三路1号|浙江省|杭州市|西湖区|古荡街道|古荡街道 文三路1号"},
        {false, "文三路1号", "文三路1号|||||文三路1号"},
        {false, "浙江省 杭州市 文三路", "浙江省 杭州市 文三路|浙江省|杭州市|||文三路"},
        {false, "甲 乙 丙 丁镇王家村", "甲 乙 丙 丁镇王家村|甲|乙|丙|丁镇|丁镇王家村"},
        {true, "甲 乙 丙 丁街道 3号", "甲 乙 丙 丁街道 3号|甲|乙|丙|丁街道|丁街道3号"},
        {true, "甲 乙   丙 丁 3号", "甲 乙丙 丁 3号|甲|乙丙|丁||3号"},
    };
    for (const Case& k : cases) {
        const AddressParts a = k.replacement ? splitReplacementAddress(QString::fromUtf8(k.in))
                                             : splitAddress(QString::fromUtf8(k.in));
        EXPECT_EQ(QStringList({a.full, a.province, a.city, a.district, a.town, a.street}).join(u'|'),
                  QString::fromUtf8(k.out))
            << k.in;
    }
    EXPECT_EQ(reportStatus("买家已付款，等待卖家发货"), "等待发货");
    // A partly sent order still waits, and a text without a rule of its own comes back unchanged.
    EXPECT_EQ(reportStatus("卖家部分发货"), "等待发货");
    EXPECT_EQ(reportStatus("卖家已发货，等待买家确认"), "已发货");
    EXPECT_EQ(reportStatus("等待买家付款"), "待付款");
    EXPECT_EQ(reportStatus("交易关闭"), "已关闭");
    EXPECT_EQ(reportStatus("交易成功"), "已成功");
    EXPECT_EQ(reportStatus("其它"), "其它");
}

TEST_F(PlatformReportTest, OrdersAndItemsBecomeRows)
{
    // The orders have 1, 3 and 2 kinds of item and should give six rows. The middle one also
    // carries a changed sku and a changed address in 39 and 40, which take the place of the item's
    // own text and of column 14.
    const QByteArray orders = orderHeader()
        + orderLine("1001", {{13, "O'Brien"}, {12, "null"}, {16, "null"}, {20, "T恤，纯棉"}, {22, "No:SF123"},
                             {23, "顺丰速运"}, {24, "null"}, {19, ""}})
        + orderLine("2015090188776655", {{21, "3"}, {25, "6"}, {12, "要\"快\""}, {11, "交易关闭"}, {32, "1"},
                                         {39, "颜色|红色"}, {40, "甲 乙 丙 丁街道 3号"}})
        + orderLine("0099999999", {{21, "2"}, {11, "交易成功"}});
    // Eight lines come in, and each takes the next free row of its order: 1, 3 and 2 find one, the
    // third line of 0099999999 and the one for 777 do not.
    const QByteArray items = itemHeader()
        + itemLine("1001", "99.5", "2", "null", "颜色：白", "null")
        + itemLine("2015090188776655", "1", "1", "A1", "", "")
        + itemLine("2015090188776655", "2", "2", "A2", "尺码：M", "", "交易关闭")
        + itemLine("2015090188776655", "3", "3", "A3", "", "")
        + itemLine("0099999999", "5", "4", "100%棉", "5'--", "")
        + itemLine("0099999999", "6", "5", "B", "", "")
        + itemLine("0099999999", "7", "6", "C", "", "") // beyond the order's item count
        + itemLine("777", "7", "6", "C", "", "");       // order not in the report
    ReportStoreOptions opt;
    // The word has a half-width colon and the item text a full-width one; still the heading is
    // removed and 白 is what 规格 keeps.
    opt.propsFilterWords = {"颜色:"};
    int progressCalls = 0;
    QString lastProgress;
    // Returning true lets the import go on. Three orders and eight item lines make the eleven
    // calls, skipped lines included.
    opt.progress = [&](const QString& t) { ++progressCalls; lastProgress = t; return true; };
    const ReportStoreResult r = import(orders, items, opt);
    EXPECT_EQ(r.ordersStored, 3);
    EXPECT_EQ(r.itemsApplied, 6);
    EXPECT_EQ(r.itemsSkipped, 2);
    EXPECT_EQ(progressCalls, 11);
    EXPECT_EQ(lastProgress, "已导入宝贝数量：8");
    // The first row of an order carries freight and total, 8 and 108; its other rows have 0, so a
    // sum over the rows counts them once. A single item keeps the order number as its oid, several
    // get counted keys. The closed second item is the one marked 已退款.
    EXPECT_EQ(rows({"oid", "tid", "orderno", "ordercount", "odlb", "gid", "statu", "outb", "运费", "付款总额", "数量",
                    "总数量", "单价", "商家编码", "规格", "退款", "内件信息", "channel"}),
              "1001|1001|1|1|0|0|等待发货|0|8|108|2|2|99.5||白||-|TB\n"
              "2015090188786655|2015090188776655|1|1|1|0|已关闭|0|8|108|1|1|1|A1|红色||-|TB\n"
              "2015090188796655|2015090188776655|2|1|1|0|已关闭|0|0|0|2|2|2|A2|红色|已退款|-|TB\n"
              "2015090188806655|2015090188776655|3|1|1|0|已关闭|0|0|0|3|3|3|A3|红色||-|TB\n"
              "100009999|0099999999|1|1|1|0|已成功|1|8|108|4|4|5|100%棉|5'--||-|TB\n"
              "100019999|0099999999|2|1|1|0|已成功|1|0|0|5|5|6|B|||-|TB");
    // 1001 has no payment time and shows the creation time, 10:00:00, instead. Its title ends at
    // the comma, No: is dropped from the parcel number, and 顺丰速运 becomes 顺丰. A buyer's null counts
    // as no message, and position 32 set to 1 turns pc into wap.
    EXPECT_EQ(rows({"姓名", "手机", "固话", "电话", "买家留言", "message", "卖家备注", "品名", "快递单号", "快递",
                    "pay_time", "trade_from", "地址", "town", "详细地址"}),
              "O'Brien|13800000000||13800000000||False|null|T恤|SF123|顺丰|2024-03-05 10:00:00|pc|"
              "浙江省 杭州市 西湖区 文三路1号||文三路1号\n"
              "张三|13800000000||13800000000|要\"快\"|True||短袖|||2024-03-05 10:01:00|wap|甲 乙 丙 丁街道 3号|丁街道|丁街道3号\n"
              "张三|13800000000||13800000000||False||短袖|||2024-03-05 10:01:00|wap|甲 乙 丙 丁街道 3号|丁街道|丁街道3号\n"
              "张三|13800000000||13800000000||False||短袖|||2024-03-05 10:01:00|wap|甲 乙 丙 丁街道 3号|丁街道|丁街道3号\n"
              "张三|13800000000||13800000000||False||短袖|||2024-03-05 10:01:00|pc|浙江省 杭州市 西湖区 文三路1号||文三路1号\n"
              "张三|13800000000||13800000000||False||短袖|||2024-03-05 10:01:00|pc|浙江省 杭州市 西湖区 文三路1号||文三路1号");
    EXPECT_EQ(c.scalar("select count(*) from shou where printime is null").toInt(), 1);
}

TEST_F(PlatformReportTest, ReimportUpdatesInPlaceAndKeepsWhatOthersGave)
{
    import(orderHeader() + orderLine("1001", {{22, "SF1"}}) + orderLine("1002", {}) + orderLine("1003", {}));
    // Another step gave 1001 a contents text, and folded 1003 into 1002 (a merge).
    c.exec("update shou set 内件信息='T恤*1', 重量=5, gid=1 where tid='1001'");
    // The merged row keeps its 订单号 but now has the tid of the order it was folded into, so tid no
    // longer leads to it.
    c.exec("update shou set tid='1002', ordercount=2, gid=3, 姓名='已合并', 内件信息='合并' where 订单号='1003'");
    c.exec("update shou set ordercount=2, 内件信息='合并' where 订单号='1002'");
    import(orderHeader() + orderLine("1001", {{22, ""}, {13, "李四"}, {11, "卖家已发货，等待买家确认"}})
           + orderLine("1002", {}) + orderLine("1003", {{22, "YT9"}, {13, "王五"}}));
    // For 1001 the empty parcel number leaves SF1 alone and the weight stays, while gid and the
    // contents text are set back. The merged row keeps its name and text and still takes the new
    // number YT9.
    EXPECT_EQ(rows({"oid", "tid", "ordercount", "gid", "姓名", "快递单号", "statu", "outb", "内件信息", "重量"}),
              "1001|1001|1|0|李四|SF1|已发货|1|-|5\n"
              "1002|1002|2|0|张三||等待发货|0|合并|0\n"
              "1003|1002|2|3|已合并|YT9|等待发货|0|合并|0");
}

TEST_F(PlatformReportTest, StoppedImportLeavesNothing)
{
    ReportStoreOptions opt;
    int n = 0;
    // The first call answers true and the second false, so the stop comes between two orders and
    // whatever was done for the first must be undone.
    opt.progress = [&](const QString&) { return ++n < 2; };
    const ReportStoreResult r = import(orderHeader() + orderLine("1001", {}) + orderLine("1002", {}), {}, opt);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(c.scalar("select count(*) from shou").toInt(), 0);
}

// Stored rows whose oids lie among the new ones, and an order listed twice: the stored order is
// updated in place, the repeated one stored once with its later values, each item reaching its row.
TEST_F(PlatformReportTest, StoredRowsAmongTheNewOnesAndAnOrderListedTwice)
{
    import(orderHeader() + orderLine("2700", {{13, "旧"}}));
    {
        // The 1100 rows have the oids 1500 to 2599, between 1001 and 2700, and go in as one
        // transaction instead of one commit each.
        vt::db::Transaction t(c);
        for (int i = 1500; i < 2600; ++i)
            c.exec("insert into shou (tid,订单号,oid,姓名) values (:k,:k,:k,'x')", {{":k", QString::number(i)}});
        t.commit();
    }
    const ReportStoreResult r = import(orderHeader() + orderLine("1001", {{13, "甲"}}) + orderLine("2700", {{13, "乙"}})
                                           + orderLine("1001", {{13, "丙"}}) + orderLine("3000", {}),
                                       itemHeader() + itemLine("1001", "5", "2", "A", "", "")
                                           + itemLine("2700", "6", "3", "B", "", ""));
    EXPECT_EQ(r.itemsApplied, 2);
    // One row from the first import, 1100 inserted and two new ones, 1001 and 3000; the repeated
    // 1001 adds nothing.
    EXPECT_EQ(c.scalar("select count(*) from shou").toInt(), 1103);
    vt::db::Dataset q(&c);
    q.setSql("select * from shou where oid in ('1001','2700','3000') order by id");
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << QStringList({q.asString("id"), q.asString("oid"), q.asString("姓名"), q.asString("单价"), q.asString("数量"),
                            q.asString("商家编码")}).join(u'|');
    // 2700 keeps id 1, which shows that it was updated and not replaced. 1001 has its later name 丙
    // with the item's price, and 3000, for which no item came, has price 0 and quantity 1.
    EXPECT_EQ(out.join(u'\n').toStdString(), "1|2700|乙|6|3|B\n1102|1001|丙|5|2|A\n1103|3000|张三|0|1|");
}
