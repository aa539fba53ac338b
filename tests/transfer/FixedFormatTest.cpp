// Fixed-format order files: addresses, telephones, layouts, and the rows they store.
#include "transfer/FixedFormat.h"

#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"
#include "tests/support/ProgramFolder.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vt::transfer;

namespace {

// Follows a fixed-format file from its GBK bytes to rows in shou. readFixedFormat() turns each
// line into a FixedOrder, a list of column and value pairs, which storeFixedOrders() then writes,
// setting 国家 with the help of the code table. The clock and the id maker are passed in, so the
// tests pin both and can compare whole orders. Address splitting and order ids are also tested
// alone.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0, 0));

// Without an error pointer the read has to succeed. With one, a refusal is handed to the caller
// and not counted as a failure here.
QList<FixedOrder> read(const char* utf8, bool txt = false, QString* error = nullptr)
{
    QList<FixedOrder> out;
    QString e;
    const bool ok = readFixedFormat(vt::text::toGbk(QString::fromUtf8(utf8)), txt,
                                    [](int n) { return QStringLiteral("ID%1").arg(n); }, kNow, &out, &e);
    if (error)
        *error = e;
    else
        EXPECT_TRUE(ok) << e.toStdString();
    return out;
}

QString value(const FixedOrder& o, const char* col)
{
    for (const auto& p : o.values)
        if (p.first == QString::fromUtf8(col))
            return p.second.toString();
    return QStringLiteral("<none>");
}

QString values(const FixedOrder& o, const QStringList& cols)
{
    QStringList f;
    for (const QString& c : cols)
        f << value(o, c.toUtf8().constData());
    return f.join(u'|');
}

} // namespace

TEST(FixedFormat, MarkedAddresses)
{
    // Each row is the input, then province, city, district, town and street. 北京市 fills province
    // and city whether written once or twice. 东莞市 has no district, so 长安镇 goes straight to town.
    // 杭州市 without a province lands in the province place and leaves the city empty.
    const char* const cases[][6] = {
        {"浙江省杭州市西湖区文三路1号", "浙江省", "杭州市", "西湖区", "", "文三路1号"},
        {"北京市朝阳区建国路1号", "北京市", "北京市", "朝阳区", "", "建国路1号"},
        {"北京市北京市朝阳区建国路1号", "北京市", "北京市", "朝阳区", "", "建国路1号"},
        {"内蒙古自治区锡林郭勒盟锡林浩特市宝力根街道1号", "内蒙古自治区", "锡林郭勒盟", "锡林浩特市", "宝力根街道", "1号"},
        {"新疆维吾尔自治区阿克苏地区库车市天山路1号", "新疆维吾尔自治区", "阿克苏地区", "库车市", "", "天山路1号"},
        {"湖北省恩施土家族苗族自治州恩施市舞阳坝街道1号", "湖北省", "恩施土家族苗族自治州", "恩施市", "舞阳坝街道", "1号"},
        {"广东省东莞市长安镇1号", "广东省", "东莞市", "", "长安镇", "1号"},
        {"杭州市西湖区文三路1号", "杭州市", "", "西湖区", "", "文三路1号"},
        {"文三路1号", "", "", "", "", "文三路1号"},
    };
    for (const auto& c : cases) {
        const FixedAddress a = splitMarkedAddress(QString::fromUtf8(c[0]));
        EXPECT_EQ(QStringList({a.province, a.city, a.district, a.town, a.street}).join(u'|'),
                  QStringList({c[1], c[2], c[3], c[4], c[5]}).join(u'|'))
            << c[0];
    }
}

TEST(FixedFormat, OrderIds)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(10, 0, 0, 600));
    // The local clock time is read as if it were UTC, so the id does not depend on the time zone;
    // the 600 ms are dropped.
    const QString s = QString::number(QDateTime(t.date(), QTime(10, 0, 0), Qt::UTC).toSecsSinceEpoch());
    // Behind the seconds come the first number modulo 1000 in three digits and the second modulo
    // 100 without padding: 7 and 123456 give 007 and 56, while 1000 and 100 give 000 and 0.
    EXPECT_EQ(importedOrderId(t, 7, 123456), s + "00756");
    EXPECT_EQ(importedOrderId(t, 1000, 100), s + "0000");
    EXPECT_EQ(importedOrderId(t, 1001, 142), s + "00142");
}

TEST(FixedFormat, OneColumnLayoutWithTelephonesAndRemarks)
{
    const QList<FixedOrder> o = read(
        "收件人,电话,地址,品名,规格,数量,备注\r\n"
        "O'Brien,0571-1 13800000000,浙江省杭州市西湖区文三路1号,T恤,红,,留言,含逗号\r\n"
        ",,,,,,\r\n"
        "张三,13800000000,0571-2,浙江省杭州市西湖区O'Street,袜子,,2,\r\n"
        "李四,'13900000000,广东省东莞市长安镇,帽子,,1\r\n"
        "\r\n");
    ASSERT_EQ(o.size(), 3);
    const QStringList cols = {"tid", "姓名", "电话", "手机", "固话", "地址", "区", "town", "详细地址", "品名", "规格",
                              "数量", "卖家备注", "channel", "内件信息", "creatime", "单价"};
    // The telephone splits at the blank into 固话 and 手机, an empty quantity becomes 1, and the
    // surplus comma goes back into the remark.
    EXPECT_EQ(values(o[0], cols), "ID1|O'Brien|0571-1 13800000000|13800000000|0571-1|浙江省杭州市西湖区文三路1号|西湖区||"
                                  "文三路1号|T恤|红|1|留言,含逗号|OTHERS|-|2024-03-05 10:00:00|<none>");
    // The line of bare commas used up no id, so this is ID2. Its extra field is a second
    // telephone, joined with the landline first. The apostrophe becomes a double quote in 详细地址 but
    // stays in 地址.
    EXPECT_EQ(values(o[1], cols), "ID2|张三|0571-2 13800000000|13800000000|0571-2|浙江省杭州市西湖区O'Street|西湖区||"
                                  "O\"Street|袜子||2||OTHERS|-|2024-03-05 10:00:00|<none>");
    // This line ends before the remark, so 卖家备注 is not set at all. 手机 loses the leading apostrophe
    // that 电话 keeps, and with no street the town serves as 详细地址.
    EXPECT_EQ(values(o[2], cols), "ID3|李四|'13900000000||13900000000|广东省东莞市长安镇||长安镇|长安镇|帽子||1|<none>|"
                                  "OTHERS|-|2024-03-05 10:00:00|<none>");
}

TEST(FixedFormat, FourColumnsPriceBlockAndTextCommas)
{
    const QList<FixedOrder> o = read(
        "收件人，电话，省，市，区县，乡镇街道具体地址，品名，规格，数量，单价，付款总额，代收金额，备注\n"
        "王五，13800000000，，上海市，浦东新区，世纪大道1号，100%棉，M，3，9.9，29.7，0.00，\n"
        "赵六，13800000001，，杭州市，西湖区，，鞋，，，，，0，\n",
        true);
    ASSERT_EQ(o.size(), 2);
    const QStringList cols = {"省", "城市", "区", "地址", "详细地址", "品名", "数量", "单价", "付款总额", "代收金额", "cod",
                              "type", "卖家备注", "town"};
    // 上海市 also fills the empty province but is not doubled in 地址. 0.00 is kept and sets cod and
    // type, while the plain 0 of the next order sets none of the three.
    EXPECT_EQ(values(o[0], cols), "上海市|上海市|浦东新区|上海市浦东新区世纪大道1号|世纪大道1号|100%棉|3|9.9|29.7|0.00|true|cod||<none>");
    // 杭州市 does not fill the province. The missing street becomes one full-width space, and the
    // empty prices are not set.
    EXPECT_EQ(values(o[1], cols), "|杭州市|西湖区|杭州市西湖区|　|鞋|1|<none>|<none>|<none>|<none>|<none>||<none>");
}

TEST(FixedFormat, ShortLinesRefuseTheFile)
{
    QString error;
    EXPECT_TRUE(read("收件人,电话,地址,品名,规格,数量,备注\r\n张三,138,浙江省,T恤\r\n", false, &error).isEmpty());
    EXPECT_TRUE(error.startsWith("第2行")) << error.toStdString();
    // Without a header the first line is data; a .csv keeps full-width commas inside fields.
    const QList<FixedOrder> o = read("张三,13800000000,文三路1号,T恤，红,M,1,\r\n");
    ASSERT_EQ(o.size(), 1);
    EXPECT_EQ(value(o[0], "品名"), "T恤，红");
}

TEST(FixedFormat, StoredWithRegionNames)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    // Leaves only the three districts below to compare with.
    c.exec("delete from code");
    for (const char* d : {"上城区", "西湖区", "余杭区"})
        c.exec("insert into code (省份,城市,地区) values ('浙江省','杭州市',:d)", {{":d", QString::fromUtf8(d)}});
    const QList<FixedOrder> o = read("收件人,电话,地址,品名,规格,数量,备注\r\n"
                                     "a,1,浙江省杭州市西湖区路1号,x,,1,\r\n"
                                     "b,1,浙江省杭州市西湖风景区路1号,x,,1,\r\n"
                                     "c,1,浙江省杭州市路1号,x,,1,\r\n"
                                     "d,1,浙江省杭州市',x,,1,\r\n");
    int calls = 0;
    ASSERT_TRUE(storeFixedOrders(c, o, [&](const QString&) { return ++calls > 0; }));
    // The district of a is in code and 国家 stays NULL. 西湖风景区 is not, and b gets 西湖. c and d name no
    // district and get 西湖区.
    EXPECT_EQ(c.scalar("select group_concat(姓名||':'||ifnull(国家,'NULL'), ',') from shou").toString(),
              "a:NULL,b:西湖,c:西湖区,d:西湖区");
    // Stopped part-way: nothing of that import stays.
    EXPECT_FALSE(storeFixedOrders(c, o, [&](const QString&) { return false; }));
    EXPECT_EQ(c.scalar("select count(*) from shou").toInt(), 4);
}
