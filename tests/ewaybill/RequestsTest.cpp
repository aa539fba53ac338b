// Waybill requests of the three routes, byte for byte, and what each value goes through.
#include "ewaybill/Envelopes.h"
#include "ewaybill/Requests.h"
#include "platform/text/Gbk.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <json/json.h>

using namespace vt::ewaybill;

namespace {

// The order row the request tests start from. 国家 is empty here, so the expected district 西湖区 comes
// from 区; a test that fills 国家 gets that one from the program's builder on the relay route.
Row order()
{
    return {{"订单号", "T100"}, {"姓名", "张三"}, {"电话", "13800000000"}, {"省", "浙江省"}, {"城市", "杭州市"},
            {"区", "西湖区"}, {"国家", ""}, {"town", ""}, {"详细地址", "文三路1号"}, {"内件信息", "衣服*1"},
            {"总数量", 1}, {"付款方式", ""}, {"channel", "TB"}, {"cod", false}, {"代收金额", 0.0}, {"type", ""},
            {"邮编", "310000"}};
}

// 电话, 固话 and 手机 all differ, so the expected texts show which one a builder took: the program's
// e-order has 0571-88888888 as Tel, the library's has 0571-1.
Row sender()
{
    return {{"快递", "ZTO"}, {"姓名", "李四"}, {"电话", "0571-88888888"}, {"固话", "0571-1"}, {"手机", "139"},
            {"省", "浙江省"}, {"城市", "杭州市"}, {"区县", "余杭区"}, {"街道", "仓前街道"}, {"详址", "文一西路"},
            {"邮编", "311100"}, {"seller_id", "12345"}};
}

// On the e-order route acc becomes CustomerName, pwd both CustomerPwd and MonthCode, and site
// SendSite. The relay and gateway texts hold none of them.
Row templ() { return {{"typtext1", "acc"}, {"typtext2", "pwd"}, {"typtext3", "site"}}; }

// Supplies the host cp.test, which shows up in the template address, and the template row, so a
// test names just what it varies. The default sender is built anew on each call.
QString build(Route r, const Row& o, Builder b = Builder::Program, const Row& s = sender())
{
    return buildRequest({r, b, "cp.test"}, o, s, templ());
}

// Compared as a whole string, so member order counts: the sender's address puts town before city,
// the recipient's puts city before town. An empty town is still written.
const char* kRelay =
    R"({"cp_code":"ZTO","sender":{"address":{"district":"余杭区","province":"浙江省","town":"仓前街道","city":"杭州市","detail":"文一西路"},"phone":"0571-88888888","name":"李四"},"trade_order_info_dtos":[{"template_url":"http://cp.test/cloudprint/template/getStandardTemplate.json?template_id=301","user_id":12345,"object_id":"1","order_info":{"order_channels_type":"TB","trade_order_list":["T100"]},"package_info":{"id":"1","items":[{"count":1,"name":"衣服*1"}]},"recipient":{"phone":"13800000000","name":"张三","address":{"district":"西湖区","province":"浙江省","city":"杭州市","town":"","detail":"文三路1号"}}}]})";

// Same order and values as kRelay, with the names in camel case: template_url becomes templateUrl.
const char* kGateway =
    R"({"cpCode":"ZTO","sender":{"address":{"district":"余杭区","province":"浙江省","town":"仓前街道","city":"杭州市","detail":"文一西路"},"phone":"0571-88888888","name":"李四"},"tradeOrderInfoDtos":[{"templateUrl":"http://cp.test/cloudprint/template/getStandardTemplate.json?template_id=301","userId":12345,"objectId":"1","orderInfo":{"orderChannelsType":"TB","tradeOrderList":["T100"]},"packageInfo":{"id":"1","items":[{"count":1,"name":"衣服*1"}]},"recipient":{"phone":"13800000000","name":"张三","address":{"district":"西湖区","province":"浙江省","city":"杭州市","town":"","detail":"文三路1号"}}}]})";

// OrderCode joins the courier, the sender's 电话 0571-88888888 shortened to 0571-888888, and the
// order number: ZTO + 0571-888888 + T100.
const char* kEOrder =
    "{'ShipperCode':'ZTO','CustomerName':'acc','CustomerPwd':'pwd','MonthCode':'pwd','SendSite':'site','ExpType':1,"
    "'IsNotice':1,'Sender':{'ExpAreaName':'余杭区','ProvinceName':'浙江省','CityName':'杭州市','Address':'文一西路',"
    "'Mobile':'139','Tel':'0571-88888888','Name':'李四','PostCode':'311100'},'PayType':1,'OrderCode':'ZTO0571-888888T100',"
    "'Receiver':{'Tel':'13800000000','Name':'张三','ExpAreaName':'西湖区','ProvinceName':'浙江省','CityName':'杭州市',"
    "'Address':'文三路1号','PostCode':'310000'},'Commodity':[{'GoodsName':'衣服*1'}],'Quantity':1,'IsReturnPrintTemplate':0}";

// The library's form of the same requests: recipient without town, district from 区, double
// quotes on the e-order route, its own order code and the sender's 固话.
const char* kLibraryEOrder =
    R"({"ShipperCode":"ZTO","CustomerName":"acc","CustomerPwd":"pwd","MonthCode":"pwd","SendSite":"site","ExpType":1,)"
    R"("IsNotice":1,"Sender":{"ExpAreaName":"余杭区","ProvinceName":"浙江省","CityName":"杭州市","Address":"文一西路",)"
    R"("Mobile":"139","Tel":"0571-1","Name":"李四","PostCode":"311100"},"PayType":1,"OrderCode":"ZT100",)"
    R"("Receiver":{"Tel":"13800000000","Name":"张三","ExpAreaName":"西湖区","ProvinceName":"浙江省","CityName":"杭州市",)"
    R"("Address":"文三路1号","PostCode":"310000"},"Commodity":[{"GoodsName":"衣服*1"}],"Quantity":1,"IsReturnPrintTemplate":0})";

// Gives tests a value with its JSON escapes undone. A text that does not parse is a non-fatal
// failure, so the test goes on with whatever v holds; the message carries the parser's error and
// the text.
Json::Value parse(const QString& text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    const std::string s = text.toStdString();
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(s.data(), s.data() + s.size(), &v, &err)) << err << "\n" << s;
    return v;
}

} // namespace

TEST(Requests, GoldenBytesPerRoute)
{
    EXPECT_EQ(build(Route::Relay, order()), QString::fromUtf8(kRelay));
    EXPECT_EQ(build(Route::Gateway, order()), QString::fromUtf8(kGateway));
    EXPECT_EQ(build(Route::EOrder, order()), QString::fromUtf8(kEOrder));
    EXPECT_EQ(build(Route::EOrder, order(), Builder::Library), QString::fromUtf8(kLibraryEOrder));
    // The prefix and the JSON are converted to GBK together, so the expected text is converted
    // before it is compared.
    EXPECT_EQ(relayBody("S1", build(Route::Relay, order())), vt::text::toGbk("sess=S1&argu=" + QString::fromUtf8(kRelay)));
    // the head is the request up to and including the comma after the sender block
    const QString head = senderHead({Route::EOrder, Builder::Program, "cp.test"}, sender(), templ());
    EXPECT_TRUE(QString::fromUtf8(kEOrder).startsWith(head));
    EXPECT_TRUE(head.endsWith("'PostCode':'311100'},"));
    // The relay head reaches past the sender block into the first entry of trade_order_info_dtos,
    // and stops after object_id, before anything taken from the order.
    const QString rhead = senderHead({Route::Relay, Builder::Program, "cp.test"}, sender(), templ());
    EXPECT_TRUE(rhead.endsWith("\"object_id\":\"1\","));
    EXPECT_TRUE(QString::fromUtf8(kRelay).startsWith(rhead));
}

TEST(Requests, LibraryRelayRecipientHasNoTown)
{
    Row o = order();
    o["国家"] = "滨江区";
    o["town"] = "某镇";
    o["详细地址"] = "文三\"路";
    // 国家, 区 and town are all filled, yet the library's builder takes 区 for the district and leaves
    // town out.
    const Json::Value v = parse(build(Route::Relay, o, Builder::Library));
    const Json::Value a = v["trade_order_info_dtos"][0]["recipient"]["address"];
    EXPECT_EQ(a["district"].asString(), "西湖区");
    // isMember tells a missing town from an empty one; asString would give an empty text for both.
    EXPECT_FALSE(a.isMember("town"));
    EXPECT_EQ(a["detail"].asString(), "文三\"路"); // kept, escaped
    // the program takes 国家 first and drops the quote
    const Json::Value p = parse(build(Route::Relay, o))["trade_order_info_dtos"][0]["recipient"]["address"];
    EXPECT_EQ(p["district"].asString(), "滨江区");
    EXPECT_EQ(p["town"].asString(), "某镇");
    EXPECT_EQ(p["detail"].asString(), "文三路");
}

// Each case replaces one column of a fresh order. Relay and gateway values are compared after
// parsing, so their escapes are gone; the e-order value is looked for in the raw text, where its
// escapes show.
TEST(Requests, ValuesAcrossRoutes)
{
    struct Case {
        const char* what;
        const char* column;
        QVariant value;
        const char* relayName;   // the value as the relay/gateway JSON holds it after parsing
        const char* gatewayName;
        const char* eorderText;  // the value as it stands between the e-order quotes
    };
    // O'Neil becomes O\'Neil on the e-order route, while 张\三 loses its backslash. The value's own
    // backslashes therefore have to go before the escape is added; the other way round, the escape
    // would be stripped too.
    const Case cases[] = {
        {"plus kept on the relay only", "姓名", "+86张三", "+86张三", "86张三", "'Name':'86张三'"},
        {"double quote escaped in JSON, kept on e-order", "姓名", "张\"三", "张\"三", "张\"三", "'Name':'张\"三'"},
        {"single quote escaped on e-order", "姓名", "O'Neil", "O'Neil", "O'Neil", "'Name':'O\\'Neil'"},
        {"backslash dropped everywhere", "姓名", "张\\三", "张三", "张三", "'Name':'张三'"},
        {"ampersand and percent full width", "姓名", "A&B%", "A＆B％", "A＆B％", "'Name':'A＆B％'"},
    };
    for (const Case& c : cases) {
        Row o = order();
        o[c.column] = c.value;
        const Json::Value r = parse(build(Route::Relay, o));
        EXPECT_EQ(QString::fromStdString(r["trade_order_info_dtos"][0]["recipient"]["name"].asString()),
                  QString::fromUtf8(c.relayName)) << c.what;
        const Json::Value g = parse(build(Route::Gateway, o));
        EXPECT_EQ(QString::fromStdString(g["tradeOrderInfoDtos"][0]["recipient"]["name"].asString()),
                  QString::fromUtf8(c.gatewayName)) << c.what;
        EXPECT_TRUE(build(Route::EOrder, o).contains(QString::fromUtf8(c.eorderText)))
            << c.what << " " << build(Route::EOrder, o).toStdString();
    }
}

// One row is changed step by step, so cod and 代收金额 stay set for the later checks; PayType then
// follows type, 2 for d2 and 1 for d1.
TEST(Requests, CodPayTypeAndPackageId)
{
    Row o = order();
    EXPECT_FALSE(build(Route::Relay, o).contains("logistics_services"));
    EXPECT_FALSE(build(Route::Gateway, o).contains("logisticsServices"));
    o["cod"] = true;
    o["代收金额"] = 25.5;
    // The neighbouring members are part of the text to pin the place: the block stands between
    // object_id and order_info, and the amount 25.5 is sent as quoted text.
    EXPECT_TRUE(build(Route::Relay, o).contains(R"("template_url":"http://cp.test/cloudprint/template/getStandardTemplate.json?template_id=301","user_id":12345,"object_id":"1","logistics_services":{"SVC-COD":{"value":"25.5"}},"order_info")"));
    EXPECT_TRUE(build(Route::Gateway, o).contains(R"("objectId":"1","logisticsServices":{"SVC-COD":{"value":"25.5"}},"orderInfo")"));
    o["type"] = "d2";
    EXPECT_TRUE(build(Route::EOrder, o).contains("'PayType':2,'OrderCode'"));
    o["type"] = "d1";
    EXPECT_TRUE(build(Route::EOrder, o).contains("'PayType':1,"));
    EXPECT_TRUE(build(Route::Relay, o).contains(R"("package_info":{"id":"1",)"));
    // 付款方式 takes the place of the package id 1, and is also appended to the e-order's order code:
    // T100 becomes T1002.
    o["付款方式"] = "2";
    EXPECT_TRUE(build(Route::Relay, o).contains(R"("package_info":{"id":"2",)"));
    EXPECT_TRUE(build(Route::EOrder, o).contains("'OrderCode':'ZTO0571-888888T1002'"));
}

// contentsValue keeps at most 128 GBK bytes, in whole characters. After 125 letters ＆ ends at byte
// 127; ％ would need bytes 128 and 129, so it goes entirely.
TEST(Requests, ContentsCutAtGbkBytes)
{
    // 127 ASCII bytes then a Chinese character: byte 128 is its first byte, so 127 bytes go.
    const QString a127(127, 'a');
    EXPECT_EQ(contentsValue(a127 + "衣服", '"'), a127);
    // 126 ASCII then a character: bytes 127-128 are the character, 128 bytes go.
    const QString a126(126, 'a');
    EXPECT_EQ(contentsValue(a126 + "衣服", '"'), a126 + "衣");
    // full-width forms count two bytes before the cut
    EXPECT_EQ(contentsValue(QString(125, 'a') + "&%", '"'), QString(125, 'a') + "＆");
    EXPECT_EQ(contentsValue(QString(130, 'a'), '"').size(), 128);
    // the route's quote goes before the cut
    EXPECT_EQ(contentsValue("a\"b'c", '"'), "ab'c");
    EXPECT_EQ(contentsValue("a\"b'c", '\''), "a\"bc");
    // sender phone cut to 20 bytes without splitting a character
    Row s = sender();
    // The digits fill 19 bytes and 转 would take bytes 20 and 21, past the limit, so just the
    // digits are left.
    s["电话"] = QString(19, '1') + "转";
    EXPECT_TRUE(build(Route::Relay, order(), Builder::Program, s).contains(QString("\"phone\":\"%1\"").arg(QString(19, '1'))));
    // the request's contents in GBK: never a broken character
    Row o = order();
    o["内件信息"] = a127 + "衣服";
    // Half a character would not survive the trip to GBK and back, so equality shows that the cut
    // fell between characters.
    const QByteArray bytes = vt::text::toGbk(build(Route::Relay, o));
    EXPECT_EQ(vt::text::fromGbk(bytes), build(Route::Relay, o));
}

TEST(Requests, ControlCharactersNeverBreakTheText)
{
    Row o = order();
    o["详细地址"] = "一路\r\n二号\t";
    const Json::Value v = parse(build(Route::Relay, o));
    EXPECT_EQ(v["trade_order_info_dtos"][0]["recipient"]["address"]["detail"].asString(), "一路\r\n二号\t");
    // the e-order route sends CR LF as ";" and signs that
    EXPECT_TRUE(build(Route::EOrder, o).contains("'Address':'一路;二号\\u0009'"));
    // a quantity that is no number is sent as text, keeping the request well formed
    o["总数量"] = "1,\"x\":2";
    // Written without quotes, this quantity would read as "count":1,"x":2 and add a member to the
    // item. Quoted, it stays one value.
    const Json::Value w = parse(build(Route::Relay, o));
    EXPECT_EQ(w["trade_order_info_dtos"][0]["package_info"]["items"][0]["count"].asString(), "1,\"x\":2");
    EXPECT_FALSE(w["trade_order_info_dtos"][0]["package_info"]["items"][0].isMember("x"));
}

TEST(Envelopes, EOrderSignature)
{
    // The CR LF pair turns into a semicolon; the single LF between b and c stays.
    const QByteArray text = eorderRequestText("a\r\nb\nc");
    EXPECT_EQ(text, "a;b\nc");
    const QByteArray key = "0f3a9c1e-5b7d-4e2a-8c6f-1d9e0b2a4c8d";
    const QByteArray sign = DataSign(text, key);
    // MD5 gives 32 hex digits, and Base64 of those 32 characters is 44 long. Encoding the raw 16
    // bytes would give 24.
    EXPECT_EQ(sign.size(), 44);
    EXPECT_EQ(sign, QCryptographicHash::hash(text + key, QCryptographicHash::Md5).toHex().toBase64());
    // The text enters the body without percent-encoding, so a plain & inside a value would end
    // RequestData early; buildRequest has already made it ＆.
    EXPECT_EQ(eorderBody(text, "1234567", "1007", key),
              "RequestData=a;b\nc&EBusinessID=1234567&RequestType=1007&DataSign=" + sign + "&DataType=2");
    EXPECT_FALSE(eorderBody(text, "1234567", "1007", key).contains(key));
}

TEST(Requests, SeveralParcelsDifferOnlyInTheReceiverPostCode)
{
    // Relay and gateway requests of a parcel are the program's; the e-order receiver block has no
    // PostCode, and the sender's Tel stays the 电话 (not the batch's 固话).
    EXPECT_EQ(build(Route::Relay, order(), Builder::Parcels), QString::fromUtf8(kRelay));
    EXPECT_EQ(build(Route::Gateway, order(), Builder::Parcels), QString::fromUtf8(kGateway));
    QString expected = QString::fromUtf8(kEOrder);
    // The address in the pattern keeps the sender's PostCode out of the match. replace changes
    // nothing when the pattern is absent, so it has to follow any change to the receiver in
    // kEOrder.
    expected.replace(QStringLiteral("'Address':'文三路1号','PostCode':'310000'}"), QStringLiteral("'Address':'文三路1号'}"));
    EXPECT_EQ(build(Route::EOrder, order(), Builder::Parcels), expected);
}
