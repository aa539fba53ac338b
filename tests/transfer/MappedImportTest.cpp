// Spreadsheet rows through a column mapping: addresses, telephones and carried values.
#include "transfer/MappedImport.h"

#include "platform/db/Database.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace vt::transfer;

namespace {

// Checks how address texts are split into their parts and how mapped sheet rows become orders.
// Both tests pass in this lookup, which knows one city prefix and answers empty for any other, so
// an address that begins with its city can still be given a province. The second test follows the
// rows on into a fresh order.dba and reads them back there.
QString provinceOf(const QString& prefix)
{
    return prefix == QStringLiteral("杭州") ? QStringLiteral("浙江省") : QString();
}

// Takes the first pair of that column name. An order that does not carry the column gives the
// marker text, which the expected texts keep apart from a column carried with an empty value.
QString value(const FixedOrder& o, const char* col)
{
    for (const auto& p : o.values)
        if (p.first == QString::fromUtf8(col))
            return p.second.toString();
    return QStringLiteral("<none>");
}

} // namespace

TEST(MappedImport, Addresses)
{
    // Each row holds the text, then province, city, district, town and street. In the last row the
    // 区 of 小区路 is not taken for a district, so the street keeps it whole.
    const char* const cases[][6] = {
        {"浙江省杭州市西湖区文三路1号", "浙江省", "杭州市", "西湖区", "", "文三路1号"},
        {"北京市朝阳区建国路1号", "北京市", "北京市", "朝阳区", "", "建国路1号"},
        // Positions count bytes: a municipality without 市 keeps its name in the district.
        {"北京朝阳区建国路1号", "北京市", "北京市", "北京朝阳区", "", "建国路1号"},
        {"广东省东莞市长安镇1号", "广东省", "东莞市", "", "长安镇", "1号"},
        {"杭州市西湖区文三路1号", "浙江省", "杭州市", "西湖区", "", "文三路1号"},
        // 自治区 beyond byte 12 leaves the province to the 内蒙古 rule.
        {"内蒙古自治区锡林郭勒盟锡林浩特市宝力根街道1号", "内蒙古", "自治区锡林郭勒盟", "锡林浩特市", "宝力根街道", "1号"},
        {"江苏省南京市小区路1号", "江苏省", "南京市", "", "", "小区路1号"},
    };
    for (const auto& c : cases) {
        const MappedAddress a = splitMappedAddress(QString::fromUtf8(c[0]), provinceOf);
        EXPECT_EQ(QStringList({a.province, a.city, a.district, a.town, a.street}).join(u'|'),
                  QStringList({c[1], c[2], c[3], c[4], c[5]}).join(u'|'))
            << c[0];
    }
}

TEST(MappedImport, RowsCarryTheRecipientDownAndStopAtAnEmptyRow)
{
    const QList<QStringList> texts = {
        {"收货人", "电话", "地址", "品名", "代收金额", "单位名称", "快递单号", "其它"},
        {"O'Brien", "0571-1 13800000000", "浙江省杭州市西湖区文三路1号", "100%棉", "25", "某公司", "No:SF1", ""},
        {"", "", "", "袜子", "", "", "", "x"},
        {"", "", "", "", "", "", "", ""},
        {"不读", "1", "", "", "", "", "", ""},
    };
    SheetRows sheet;
    for (const QStringList& r : texts) {
        SheetRow row;
        // Empty cells are left out of the row, so the fourth text becomes a row without cells and
        // the reading ends there; 不读 below it makes no order.
        for (int c = 0; c < r.size(); ++c)
            if (!r[c].isEmpty())
                row.insert(c, r[c]);
        sheet << row;
    }
    const QStringList columns = {"姓名", "电话", "地址", "品名", "代收金额", "单位名称", "快递单号", ""};
    const QList<FixedOrder> o = mappedOrders(sheet, columns, "JD", QDateTime(QDate(2024, 3, 5), QTime(10, 0)),
                                             [](int n) { return QStringLiteral("ID%1").arg(n); }, provinceOf);
    ASSERT_EQ(o.size(), 2);
    const char* cols[] = {"tid", "姓名", "手机", "固话", "电话", "省", "详细地址", "品名", "付款总额", "cod", "快递单号",
                          "数量", "channel", "内件信息"};
    QStringList a, b;
    for (const char* c : cols) {
        a << value(o[0], c);
        b << value(o[1], c);
    }
    EXPECT_EQ(a.join(u'|'), "ID1|O'Brien|13800000000|0571-1|13800000000 0571-1|浙江省|文三路1号|100%棉|25|1|SF1|1|JD|-");
    // The second row takes name, telephone and address from the row above, but not the amount or
    // the parcel number, which it lacks altogether.
    EXPECT_EQ(b.join(u'|'), "ID2|O'Brien|13800000000|0571-1|13800000000 0571-1|浙江省|文三路1号|袜子|<none>|<none>|<none>|1|JD|-");

    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection c;
    ASSERT_TRUE(c.open(pf.file("order.dba")));
    ASSERT_TRUE(storeFixedOrders(c, o, {}));
    EXPECT_EQ(c.scalar("select group_concat(tid||':'||姓名||':'||channel, ',') from shou").toString(),
              "ID1:O'Brien:JD,ID2:O'Brien:JD");
}
