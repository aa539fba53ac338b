// Reading the relay's addr.jsp reply and the gateway's subscription reply.
#include "download/GrantReplies.h"

#include <gtest/gtest.h>

using namespace vt::download;

namespace {

// Checks how replies from the relay and the gateway are turned into column assignments and
// verdicts, using literal texts and no server. A result is a list of column and value pairs in
// which a column may be missing, which differs from being present and empty: missing leaves the
// stored value alone, empty clears it. value() takes the first pair for a column and can report
// whether there was one, while last() takes the final pair, the one that counts when assignments
// are applied in order.
QString value(const ColumnValues& cols, const QString& column, bool* present = nullptr)
{
    for (const auto& [c, v] : cols)
        if (c == column) {
            if (present)
                *present = true;
            return v; // first assignment; the block's come later
        }
    if (present)
        *present = false;
    return {};
}

QString last(const ColumnValues& cols, const QString& column)
{
    QString out;
    for (const auto& [c, v] : cols)
        if (c == column)
            out = v;
    return out;
}

TEST(GrantRepliesTest, AddrReplyReadsNickIdTypeAndAddress)
{
    const QString reply = QStringLiteral(
        "{\"user_seller_get_response\":{\"user\":{\"nick\":\"O'Brien小店\",\"type\":\"B\",\"user_id\":2201,\"x\":1}},"
        "\"address\":{\"addr\":\"文三路1号 100%\",\"city\":\"杭州市\",\"contact_name\":\"张三\","
        "\"mobile_phone\":\"139\",\"phone\":\"0571-1\",\"province\":\"浙江省\",\"seller_company\":\"5'--\","
        "\"zip_code\":\"310000\",\"town\":\"西溪街道\"}}");
    const AddrReply r = readAddrReply(reply);
    ASSERT_TRUE(r.hasNick);
    EXPECT_EQ(r.nick, QStringLiteral("O'Brien小店"));
    EXPECT_EQ(value(r.columns, "seller_id"), "2201,\"x\":1"); // up to the closing brace
    // Type B is stored as TM; the next test shows C stored as TB.
    EXPECT_EQ(value(r.columns, "type"), "TM");
    EXPECT_EQ(value(r.columns, "详址"), QStringLiteral("文三路1号 100%"));
    EXPECT_EQ(value(r.columns, "城市"), QStringLiteral("杭州市"));
    EXPECT_EQ(value(r.columns, "手机"), "139");
    EXPECT_EQ(value(r.columns, "固话"), "0571-1");
    EXPECT_EQ(value(r.columns, "单位名称"), "5'--");
    // Starts as false, so the true below can only come from a pair that exists, although its value
    // is empty.
    bool present = false;
    EXPECT_EQ(value(r.columns, "区县", &present), ""); // absent country empties the district
    EXPECT_TRUE(present);
}

TEST(GrantRepliesTest, AddrReplyCasesAndStoredBlock)
{
    {
        const AddrReply r = readAddrReply(QStringLiteral("{\"nick\":\"a\",\"type\":\"C\",\"country\":\"西湖区\"}"));
        EXPECT_EQ(value(r.columns, "type"), "TB");
        EXPECT_EQ(value(r.columns, "区县"), QStringLiteral("西湖区"));
        bool present = true;
        value(r.columns, "城市", &present);
        EXPECT_FALSE(present); // no city: the old one stays
        value(r.columns, "seller_id", &present);
        EXPECT_FALSE(present);
    }
    // An error reply is recognised by its missing nick, which is what callers have to check before
    // using the columns.
    EXPECT_FALSE(readAddrReply(QStringLiteral("{\"error_response\":{\"msg\":\"invalid session\"}}")).hasNick);
    {
        // The reply is followed by a second block in single quotes. Its pairs are kept apart in
        // block, so 姓名 is 张三 in columns and empty in block, where the name is the text null.
        const AddrReply r = readAddrReply(QStringLiteral(
            "{\"nick\":\"a\",\"contact_name\":\"张三\"} {'name':'null','unit':'布店','mp':'139 0571','mem':'备注'}"));
        EXPECT_EQ(value(r.columns, "姓名"), QStringLiteral("张三"));
        EXPECT_EQ(last(r.block, "姓名"), ""); // null stored as empty
        EXPECT_EQ(last(r.block, "单位名称"), QStringLiteral("布店"));
        EXPECT_EQ(last(r.block, "电话"), "139 0571");
        EXPECT_EQ(last(r.block, "备注"), QStringLiteral("备注"));
    }
}

TEST(GrantRepliesTest, GatewayVerdictNeedsARecognisableSuccess)
{
    // Granted needs success to be exactly true, quoted or bare; TRUE1 is not enough. A false
    // success is Refused in the row that opens with it and names S01, but Unknown in the row where
    // an errorMsg comes first.
    struct Case { QString reply; GatewayVerdict v; };
    const Case cases[] = {
        {"{\"success\":\"true\",\"waybillApplySubscriptionCols\":[]}", GatewayVerdict::Granted},
        {"{\"success\":true}", GatewayVerdict::Granted},
        {"{\"success\":\"false\",\"errorCode\":\"S01\"}", GatewayVerdict::Refused},
        {"<html>502 Bad Gateway</html>", GatewayVerdict::Unknown},
        {"{\"errorCode\":\"isv.invalid\"}", GatewayVerdict::Unknown},
        {"{\"success\":\"TRUE1\"}", GatewayVerdict::Unknown},
        {"{\"errorMsg\":\"accessCode invalid\",\"success\":\"false\"}", GatewayVerdict::Unknown},
        {"", GatewayVerdict::Unknown},
        // Nested deeper than the reader goes: no answer, never an exception.
        {QString(5000, u'[') + QString(5000, u']'), GatewayVerdict::Unknown},
        {"{\"success\":" + QString(5000, u'[') + QString(5000, u']') + "}", GatewayVerdict::Unknown},
    };
    // The nested rows are over 10000 characters long, so a failure prints only the first 80.
    for (const Case& c : cases)
        EXPECT_EQ(gatewayVerdict(c.reply), c.v) << c.reply.left(80).toStdString();
}

TEST(GrantRepliesTest, SubscriptionReplyTakesTheFirstAddress)
{
    // Two addresses are listed, and 宁波市 from the second must not show up in any column.
    const QString reply = QStringLiteral(
        "{\"success\":\"true\",\"waybillApplySubscriptionCols\":[{\"cpCode\":\"YTO\",\"branchAccountCols\":[{"
        "\"shippAddressCols\":[{\"city\":\"杭州市\",\"detail\":\"文三路1号\",\"district\":\"西湖区\",\"province\":\"浙江省\","
        "\"town\":\"\"},{\"city\":\"宁波市\"}]}]}]}");
    const ColumnValues cols = readSubscriptionReply(reply);
    EXPECT_EQ(value(cols, "详址"), QStringLiteral("文三路1号"));
    EXPECT_EQ(value(cols, "区县"), QStringLiteral("西湖区"));
    EXPECT_EQ(value(cols, "城市"), QStringLiteral("杭州市"));
    EXPECT_EQ(value(cols, "街道"), "");
    EXPECT_EQ(value(cols, "快递"), "YTO");
    EXPECT_EQ(value(cols, "省"), QStringLiteral("浙江省"));

    const ColumnValues only = readSubscriptionReply(QStringLiteral("{\"province\":\"广东省\"}"));
    // The whole list is compared, so order and absence count too: district, city and town are
    // emptied when the reply lacks them, while 详址 and 快递 get no pair and keep their old values.
    const ColumnValues expected = {{"区县", ""}, {"城市", ""}, {"街道", ""}, {"省", QStringLiteral("广东省")}};
    EXPECT_EQ(only, expected);
}

} // namespace
