// Cancel, update and reachability requests byte for byte, and how their replies are read.
#include "ewaybill/Maintenance.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>
#include <json/json.h>

using namespace vt::ewaybill;

namespace {

// Base order that the update tests copy and then alter one column at a time. 国家 is left empty on
// purpose: the expected text then takes its district from 区, and a test that fills 国家 sees that
// value in the district's place.
Row maintainedOrder()
{
    return {{"快递单号", "7512345"}, {"姓名", "张三"}, {"电话", "13800000000"}, {"省", "浙江省"}, {"城市", "杭州市"},
            {"区", "西湖区"}, {"国家", ""}, {"详细地址", "文三路1号"}, {"内件信息", "衣服*1"}, {"总数量", 2},
            {"cod", false}, {"代收金额", 0.0}};
}

Row maintainedSender() { return {{"姓名", "李四"}, {"电话", "0571-88888888"}}; }

// Checks that the text parses as JSON, not which keys or values it holds. The UTF-8 copy must
// outlive the parse, because the reader is handed two pointers into it, and the reader itself is
// owned here since newCharReader leaves its deletion to the caller.
bool validJson(const QString& text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    const std::string s = text.toStdString();
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    return r->parse(s.data(), s.data() + s.size(), &v, &err);
}

// Wraps inner JSON as a string value, as {"a":1} becomes {\"a\":1}. The quotes are escaped on GBK
// bytes, which is sound because a GBK trail byte is never a quote. Backslashes are not doubled, so
// inner must not bring escapes of its own.
QByteArray printData(const char* inner)
{
    QByteArray s = vt::text::toGbk(QString::fromUtf8(inner));
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

} // namespace

TEST(Cancel, RequestsAndConfirmations)
{
    EXPECT_EQ(cancelRelayBody("S1", "ZTO", "7512345"), QByteArray("sess=S1&cp=ZTO&outid=7512345"));
    // a value cannot add a field to the form
    EXPECT_EQ(cancelRelayBody("S1", "ZTO", "75&sess=X%"), vt::text::toGbk("sess=S1&cp=ZTO&outid=75＆sess=X％"));
    EXPECT_EQ(discardContent("ZTO", "7512345"), QString(R"({"cpCode":"ZTO","waybillCode":"7512345"})"));
    // Both values try to close their string early, and the number also tries to add a key x. The
    // text stays valid JSON if their quotes are escaped.
    EXPECT_TRUE(validJson(discardContent("Z\"TO", "75\"},\"x\":\"1")));

    // Numbers are separated by runs of blanks, so leading, doubled and trailing blanks must not
    // yield empty entries.
    EXPECT_EQ(waybillNumbers("  N1 N2  N3 "), QStringList({"N1", "N2", "N3"}));
    EXPECT_TRUE(waybillNumbers("   ").isEmpty());

    // A confirmation may be the boolean true or the text "true", with blanks around the colon. An
    // error_response is not a confirmation even when it holds cancel_result true, and an empty
    // reply or a page counts as not cancelled.
    const struct {
        const char* reply;
        bool confirmed;
    } replies[] = {
        {R"({"cainiao_waybill_ii_cancel_response":{"cancel_result":true}})", true},
        {R"({"cancel_result" : "true"})", true},
        {R"({"success":"true","discardResult":true})", true},
        {R"({"cancel_result":false})", false},
        {R"({"discardResult":"false","errorMsg":"已揽收"})", false},
        {R"({"error_response":{"cancel_result":true}})", false},
        {"", false},
        {"<html>502</html>", false},
    };
    for (const auto& r : replies)
        EXPECT_EQ(cancelConfirmed(QString::fromUtf8(r.reply)), r.confirmed) << r.reply;
}

TEST(Update, GoldenTextPerRoute)
{
    // The text is compared whole, so key order and the single blank after "address": are part of
    // the expectation.
    EXPECT_EQ(updateText(Route::Relay, maintainedOrder(), maintainedSender(), "ZTO"),
              QString::fromUtf8(
                  R"({"cp_code":"ZTO","sender":{"phone":"0571-88888888","name":"李四"},"package_info":{"items":[{"count":2,"name":"衣服*1"}]},"recipient":{"address": {"district":"西湖区","province":"浙江省","city":"杭州市","detail":"文三路1号"},"phone":"13800000000","name":"张三"},"waybill_code":"7512345"})"));
    // With cod set, the gateway text gains a logisticsServices block whose amount is the text
    // "12.5". 国家 now holds 滨江区, which displaces 西湖区 as the district. The keys are in camel case
    // here, where the relay has underscores.
    Row cod = maintainedOrder();
    cod["cod"] = true;
    cod["代收金额"] = 12.5;
    cod["国家"] = "滨江区";
    EXPECT_EQ(updateText(Route::Gateway, cod, maintainedSender(), "ZTO"),
              QString::fromUtf8(
                  R"({"cpCode":"ZTO","sender":{"phone":"0571-88888888","name":"李四"},"logisticsServices":{"SVC-COD":{"value":"12.5"}},"packageInfo":{"items":[{"count":2,"name":"衣服*1"}]},"recipient":{"address": {"district":"滨江区","province":"浙江省","city":"杭州市","detail":"文三路1号"},"phone":"13800000000","name":"张三"},"waybillCode":"7512345"})"));
    EXPECT_EQ(updateRelayBody("S1", "{}"), QByteArray("sess=S1&argu={}"));
}

TEST(Update, ValuesAreCutAndEscaped)
{
    Row o = maintainedOrder();
    // A character starting at byte 128 is dropped whole on the relay; the gateway keeps 100 bytes.
    o["内件信息"] = QString(127, QLatin1Char('a')) + QStringLiteral("衣") + QString(70, QLatin1Char('b'));
    // The 127 letters fill bytes 1 to 127 and 衣 takes bytes 128 and 129 in GBK, so a plain cut at
    // 128 would leave half a character. The closing quote in the expected text proves that neither
    // 衣 nor a following b got through.
    const QString relay = updateText(Route::Relay, o, maintainedSender(), "ZTO");
    EXPECT_TRUE(relay.contains("\"name\":\"" + QString(127, QLatin1Char('a')) + "\"}]")) << relay.toStdString();
    const QString gw = updateText(Route::Gateway, o, maintainedSender(), "ZTO");
    EXPECT_TRUE(gw.contains("\"name\":\"" + QString(100, QLatin1Char('a')) + "\"}]"));

    // Percent and ampersand must turn into their full-width forms. The address holds a question
    // mark, which is dropped, and a backslash before its first quote. The expected detail has a
    // single backslash before each quote, the first included, so the address's own backslash does
    // not survive beside the escaping one.
    o["内件信息"] = "50%棉&麻";
    o["详细地址"] = "人民路?1号\\\"},\"x\":\"";
    o["姓名"] = "王\n五";
    const QString t = updateText(Route::Relay, o, maintainedSender(), "ZTO");
    EXPECT_TRUE(t.contains(QStringLiteral("50％棉＆麻")));
    EXPECT_TRUE(t.contains(QStringLiteral("\"detail\":\"人民路1号\\\"},\\\"x\\\":\\\"\"")));
    EXPECT_TRUE(validJson(t)) << t.toStdString();
    // a count without a value keeps the text valid
    o["总数量"] = QVariant();
    EXPECT_TRUE(validJson(updateText(Route::Gateway, o, maintainedSender(), "ZTO")));
}

TEST(Update, RepliesRefusedOrRead)
{
    // The same reply with a key named "false" passes when falseFails is off and is refused when it
    // is on. An error text and an empty reply are refused even with the flag off.
    const struct {
        QByteArray reply;
        bool falseFails;
        bool refused;
    } cases[] = {
        {"error: not allowed", false, true},
        {R"({"false":1,"x":"y"})", false, false},
        {R"({"false":1,"x":"y"})", true, true},
        {"", false, true},
        {printData(R"({"sortation":{"name":"310"}})"), true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updateRefused(vt::text::fromGbk(c.reply), c.falseFails), c.refused) << c.reply.constData();

    std::optional<UpdateColumns> u = updateReplyColumns(
        printData(R"({"consolidation":{"code":"C1","name":"杭州集包"},"sortation":{"name":"310 A1"},"routeCode":"R9"})"));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->hubCode, QString("C1"));
    EXPECT_EQ(u->hub, QStringLiteral("杭州集包"));
    EXPECT_EQ(u->sortCode, QStringLiteral("310 A1"));
    EXPECT_EQ(u->sortCodeId, QString("R9"));
    // the codes may sit deeper in the print data, beside the number
    u = updateReplyColumns(printData(R"({"data":{"routingInfo":{"sortation":{"name":"310"}}},"waybillCode":"1"})"));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->sortCode, QString("310"));
    // Comparing with QString() succeeds only when the optional is set and empty; an unset optional
    // compares unequal. That separates a column to be emptied from one to be left alone, as hub is
    // on the next line.
    EXPECT_EQ(u->sortCodeId, QString()); // no route code: emptied
    EXPECT_FALSE(u->hub);                // no consolidation: left as it was
    // a valid reply without a sortation: no sorting text, the sorting code as it was
    for (const QByteArray& reply : {printData(R"({"waybillCode":"1","routeCode":"R9"})"), QByteArray(R"({"print_data":"{}"})"),
                                    QByteArray(R"({"success":true,"printData":{"consolidation":{"code":"C2"}}})")}) {
        u = updateReplyColumns(reply);
        ASSERT_TRUE(u) << reply.constData();
        EXPECT_EQ(u->sortCode, QString()) << reply.constData();
        EXPECT_FALSE(u->sortCodeId) << reply.constData();
    }
    // Reads what the loop left in u, so the reply with C2 must stay last in the list.
    EXPECT_EQ(u->hubCode, QString("C2"));
}

// Only print data that reads whole, with a sortation that holds its name, is an answer to store.
TEST(Update, RepliesThatCannotBeReadYieldNothing)
{
    // A reply that is accepted as it stands; the cut and the appended cases are made from it, so
    // their refusal comes from the damage alone.
    const QByteArray whole = printData(R"({"consolidation":{"code":"C1"},"sortation":{"name":"310"}})");
    // Puts the bytes 0x80 to 0xFF inside an otherwise well-formed reply. 0x80 cannot start a UTF-8
    // character and 0xFF occurs in none.
    QByteArray highBytes = "{\"print_data\":\"";
    for (int i = 0; i < 128; ++i)
        highBytes += char(0x80 + i);
    highBytes += "\"}";
    // Taking 12 bytes off the end of whole removes everything from the colon after the sortation's
    // name onwards, so the outer string is never closed. The page holds both key words, which must
    // not be enough for a text search to find an answer.
    const struct {
        const char* what;
        QByteArray reply;
    } cases[] = {
        {"bytes of no text", highBytes},
        {"empty print data", R"({"print_data":""})"},
        {"cut off", whole.left(whole.size() - 12)},
        {"sortation without name", printData(R"({"sortation":{}})")},
        {"print data that is no object", R"({"print_data":"310"})"},
        {"sortation that is no object", printData(R"({"sortation":"310"})")},
        {"no print data", R"({"success":true})"},
        {"text after the reply", whole + "x"},
        {"key inside a page", "<html>\"print_data\" sortation</html>"},
        {"nesting past the bound", QByteArray(80, '[')},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(updateReplyColumns(c.reply)) << c.what;
    // Counterchecks for the table above: the undamaged reply is read, and so is the gateway's
    // form, where printData is an object rather than a string.
    EXPECT_TRUE(updateReplyColumns(whole));
    EXPECT_TRUE(updateReplyColumns(R"({"success":true,"printData":{"sortation":{"name":"310"}}})")); // gateway
}

TEST(Reach, EntriesAndBodies)
{
    EXPECT_EQ(reachEntry("杭州市", "西湖区", "", "A1"), QStringLiteral("杭州市西湖区,A1,;"));
    // an address cannot add an entry or a field
    EXPECT_EQ(reachEntry("杭州,市", "西;湖&区", "", "A1"), QStringLiteral("杭州，市西；湖＆区,A1,;"));
    EXPECT_EQ(reachBody("12", QStringLiteral("杭州市,A1,;")), vt::text::toGbk(QStringLiteral("prid=12&sn=杭州市,A1,;")));
    // Carriers of the first list go out with flag 1, then those of the second with flag 0, each
    // group in its given order. 71 keeps its entry although 7 is already listed.
    EXPECT_EQ(carrierList({"12", "7"}, {"2", "71", "9"}), QString("12,1,;7,1,;71,0,;9,0,;")); // "2" is in "12"
    EXPECT_EQ(reachaBody(QStringLiteral("杭州市西湖区"), "12,1,;"), vt::text::toGbk(QStringLiteral("adr=杭州市西湖区&sn=12,1,;")));
}

TEST(Reach, ReachRepliesOnlyYieldQuotedTexts)
{
    // An empty list means the service named no order, while nullopt means the reply was not purely
    // a list of quoted texts. One bad piece rejects the whole reply: 'A1', with its trailing comma
    // yields nothing, not A1. A doubled quote inside a text reads as one quote.
    const struct {
        const char* reply;
        std::optional<QStringList> tids;
    } cases[] = {
        {"", QStringList()},
        {"  'A1'  ", QStringList({"A1"})},
        {"'A1','B2', 'C3'", QStringList({"A1", "B2", "C3"})},
        {"'O''Neil'", QStringList({"O'Neil"})},
        {"'A1') or 1=1 --", std::nullopt},
        {"'A1'); delete from shou; --", std::nullopt},
        {"A1,B2", std::nullopt},
        {"'A1',", std::nullopt},
        {"'A1", std::nullopt},
        {"<html>500</html>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unreachableTids(QString::fromUtf8(c.reply)), c.tids) << c.reply;

    // Records end at a semicolon, and the one after 33,1, adds no empty record. The x behind the
    // second comma of the first record does not spoil it. Flag 1 makes a record common and 0 does
    // not.
    const QList<ReachRecord> r = reachRecords("12,1,x;7,0,;9,2;33,1,;");
    ASSERT_EQ(r.size(), 3); // "9,2" has no second comma
    EXPECT_EQ(r[0].carrierId, "12");
    EXPECT_TRUE(r[0].common);
    EXPECT_FALSE(r[1].common);
    EXPECT_EQ(r[2].carrierId, "33");
}
