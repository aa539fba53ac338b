// Reading the services' replies, the messages for replies without a number, sorting codes and
// the numbering of pre-printed forms.
#include "ewaybill/Refusals.h"
#include "ewaybill/Replies.h"
#include "ewaybill/SortCodes.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

using namespace vt::ewaybill;

namespace {

// The literals in this source are UTF-8, while these tests feed the parsers GBK bytes, so the text
// is converted first.
QByteArray gbk(const char* utf8) { return vt::text::toGbk(QString::fromUtf8(utf8)); }

// The print data of a relay or gateway reply, embedded with every quote escaped.
QByteArray applyReply(const char* inner)
{
    // Conversion comes before escaping, and only quotes are escaped. An inner text with its own
    // backslashes would therefore not survive as valid nested JSON.
    QByteArray s = gbk(inner);
    s.replace("\"", "\\\"");
    return "{\"waybill_apply_new_cols\":{\"print_data\":\"" + s + "\"}}";
}

// Keeps an unset field apart from one set to empty: unset prints as (unset), empty as a lone
// equals sign, and A1 as =A1. The tables below rely on this, since "no value given" and "value is
// empty" are different results.
std::string opt(const std::optional<QString>& v) { return v ? "=" + v->toStdString() : "(unset)"; }

} // namespace

TEST(Replies, RelayAndGateway)
{
    struct Case {
        const char* what;
        QByteArray reply;
        const char* number, *sort, *sortId, *hub, *hubCode;
    };
    // Fields are expected at differing depths and in either order of code and name. A number must
    // be whole: one that is cut off, holds a blank or Chinese characters, or is letters only such
    // as null, is left unset. The fields are independent, so a sorting code can be present without
    // a number.
    const Case cases[] = {
        {"all fields, code before name",
         applyReply(R"({"data":{"consolidation":{"code":"C01","name":"杭州集包"},"sortation":{"name":"310 A1"},"routingInfo":{"routeCode":"R9"}},"waybillCode":"75123456789012"})"),
         "=75123456789012", "=310 A1", "=R9", "=杭州集包", "=C01"},
        {"name before code",
         applyReply(R"({"consolidation":{"name":"杭州集包","code":"C01"},"waybillCode":"75123"})"),
         "=75123", "(unset)", "(unset)", "=杭州集包", "=C01"},
        {"no sortation leaves the codes", applyReply(R"({"waybillCode":"9"})"), "=9", "(unset)", "(unset)", "(unset)", "(unset)"},
        {"error reply", "{\"error_response\":{\"sub_msg\":\"waybill account not enough\"}}", "(unset)", "(unset)",
         "(unset)", "(unset)", "(unset)"},
        {"empty", "", "(unset)", "(unset)", "(unset)", "(unset)", "(unset)"},
        {"html page", "<html><body>502 Bad Gateway</body></html>", "(unset)", "(unset)", "(unset)", "(unset)", "(unset)"},
        {"truncated after the key", "{\\\"waybillCode\\\":\\\"7512", "(unset)", "(unset)", "(unset)", "(unset)", "(unset)"},
        {"number with a blank", applyReply(R"({"waybillCode":"7512 3456"})"), "(unset)", "(unset)", "(unset)", "(unset)", "(unset)"},
        {"number with Chinese", applyReply(R"({"waybillCode":"单号123"})"), "(unset)", "(unset)", "(unset)", "(unset)", "(unset)"},
        {"number of letters only", applyReply(R"({"waybillCode":"null"})"), "(unset)", "(unset)", "(unset)", "(unset)", "(unset)"},
        {"sort code kept without a number", applyReply(R"({"sortation":{"name":"A1"}})"), "(unset)", "=A1", "(unset)",
         "(unset)", "(unset)"},
    };
    for (const Case& c : cases) {
        const ReplyFields r = parseRelayGatewayReply(c.reply);
        EXPECT_EQ(opt(r.number), c.number) << c.what;
        EXPECT_EQ(opt(r.sortCode), c.sort) << c.what;
        EXPECT_EQ(opt(r.sortCodeId), c.sortId) << c.what;
        EXPECT_EQ(opt(r.hub), QString::fromUtf8(c.hub).toStdString()) << c.what;
        EXPECT_EQ(opt(r.hubCode), c.hubCode) << c.what;
    }
}

TEST(Replies, EOrder)
{
    // The China Post rows take their sorting fields from this order, not from the reply: the
    // region and city are shortened to 新疆-乌鲁木齐 for the hub, and the district gets the index
    // appended.
    const Row o = {{"省", "新疆维吾尔自治区"}, {"城市", "乌鲁木齐市"}, {"区", "天山区"}};
    struct Case {
        const char* what;
        const char* reply;
        const char* carrier;
        // Shows in the China Post rows, padded to two digits: 0 gives 天山区00 and 12 gives 天山区12.
        int districtIndex;
        // The builder decides where the destination name goes for UC. With Program the name
        // becomes the hub. With Library it is put before the code, so 杭州 and -B2 make 杭州-B2, which
        // then splits into 杭州 and B2, and no hub is set.
        Builder builder;
        const char* number, *sort, *sortId, *hub, *hubCode;
    };
    // The mark is split at the dash, so 杭州-A01 gives text 杭州 and code A01. Without a dash the
    // whole mark is the text and the code is set to empty, not left unset. YTO is the reverse: the
    // text is empty and the whole mark becomes the code.
    const Case cases[] = {
        {"dash and code", R"({"Order":{"LogisticCode":"YT1234","MarkDestination":"杭州-A01"},"Success":true})", "ZTO", 0,
         Builder::Program, "=YT1234", "=杭州", "=A01", "(unset)", "(unset)"},
        {"no separator", R"({"LogisticCode":"1","MarkDestination":"杭州西湖"})", "ZTO", 0, Builder::Program, "=1",
         "=杭州西湖", "=", "(unset)", "(unset)"},
        {"YTO gets the whole text as code", R"({"LogisticCode":"1","MarkDestination":"杭州-A01"})", "YTO", 0,
         Builder::Program, "=1", "=", "=杭州-A01", "(unset)", "(unset)"},
        {"UC name is the hub", R"({"LogisticCode":"1","DestinatioName":"杭州转运","DestinatioCode":"B2"})", "UC", 0,
         Builder::Program, "=1", "=B2", "=", "=杭州转运", "(unset)"},
        {"library appends the name", R"({"LogisticCode":"1","DestinatioName":"杭州","DestinatioCode":"-B2"})", "UC", 0,
         Builder::Library, "=1", "=杭州", "=B2", "(unset)", "(unset)"},
        {"package keys", R"({"LogisticCode":"1","PackageCode":"P1","PackageName":"包"})", "ZTO", 0, Builder::Program,
         "=1", "=", "=", "=包", "=P1"},
        {"China Post", R"({"LogisticCode":"99","MarkDestination":"X"})", "EMS", 0, Builder::Program, "=99",
         "=天山区00", "(unset)", "=新疆-乌鲁木齐", "(unset)"},
        {"China Post index 12", R"({"LogisticCode":"99"})", "YZPY", 12, Builder::Program, "=99", "=天山区12",
         "(unset)", "=新疆-乌鲁木齐", "(unset)"},
        {"no number", R"({"Success":false,"Reason":"余额不足"})", "ZTO", 0, Builder::Program, "(unset)", "(unset)",
         "(unset)", "(unset)", "(unset)"},
        {"unterminated number", R"({"LogisticCode":"12)", "ZTO", 0, Builder::Program, "(unset)", "(unset)", "(unset)",
         "(unset)", "(unset)"},
    };
    for (const Case& c : cases) {
        // Cleaning must come before parsing, since it strips the blanks and backslashes that may
        // stand around keys and values. It also joins a number broken by a blank, as the check
        // after this loop shows with 1 2 becoming 12.
        const ReplyFields r = parseEOrderReply(cleanEOrderReply(gbk(c.reply)), o, c.carrier, c.districtIndex, c.builder);
        EXPECT_EQ(opt(r.number), c.number) << c.what;
        EXPECT_EQ(opt(r.sortCode), QString::fromUtf8(c.sort).toStdString()) << c.what;
        EXPECT_EQ(opt(r.sortCodeId), c.sortId) << c.what;
        EXPECT_EQ(opt(r.hub), QString::fromUtf8(c.hub).toStdString()) << c.what;
        EXPECT_EQ(opt(r.hubCode), c.hubCode) << c.what;
    }
    // blanks and backslashes go before reading
    EXPECT_EQ(cleanEOrderReply("{\\\"LogisticCode\\\" : \\\"1 2\\\"}"), "{\"LogisticCode\":\"12\"}");
}

TEST(Replies, FailureReactions)
{
    // An order with both province and address filled, so the outcome of the rows that use it
    // depends on the reply text alone.
    const Row ok = {{"省", "浙江省"}, {"详细地址", "一路"}};
    struct Case {
        Row order;
        const char* reply;
        const char* message;
        FollowUp followUp;
    };
    // The order is checked before the reply: the first row's reply speaks of the account, yet the
    // message is about the missing province. An unknown text is shown as it came, but a page, an
    // empty reply or an invalid number gets a message of its own, so the seller never sees raw
    // markup.
    const Case cases[] = {
        {{{"省", ""}, {"详细地址", "x"}}, "waybill account not enough", "单号获取失败！省份必须输入。", FollowUp::ModifyOrder},
        {{{"省", "x"}, {"详细地址", ""}}, "", "单号获取失败！具体地址必须输入。", FollowUp::ModifyOrder},
        {ok, "x waybill account not enough", "单号获取失败！请检查可用单号数量。", FollowUp::NumberCommand},
        {ok, "shipping address cannot match any service", "发货地址已更改，请重试！", FollowUp::AccountQueryFirst},
        {ok, "Invalid session", "店铺授权不存在或已过期，请在基础设置中获取授权！", FollowUp::None},
        {ok, "鉴权失败", "软件非淘电子面单授权失效，请在基础设置中重新获取授权！", FollowUp::Authorise},
        {ok, "other text", "other text", FollowUp::None},
        {ok, "", "单号获取失败！服务没有返回内容。", FollowUp::None},
        {ok, "<html><body>500</body></html>", "单号获取失败！服务返回了错误页面。", FollowUp::None},
        {ok, "{\\\"waybillCode\\\":\\\"12 3\\\"}", "单号获取失败！服务返回的单号无效。", FollowUp::None},
    };
    for (const Case& c : cases) {
        const FailureReaction r = failureReaction(c.order, QString::fromUtf8(c.reply));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.reply;
        EXPECT_EQ(r.followUp, c.followUp) << c.reply;
    }
    EXPECT_EQ(failureReaction(ok, QStringLiteral("鉴权失败")).caption, QStringLiteral("提示信息"));
}

TEST(Replies, LibraryFailureMessages)
{
    struct Case {
        const char* reply;
        bool sessEmpty;
        const char* message;
    };
    // The first two rows differ only in sessEmpty, which separates a shop that has not been
    // authorised from one whose authorisation lapsed. A sub_msg in the reply is shown as the
    // service wrote it, and an empty reply ends in the general message.
    const Case cases[] = {
        {"invalid-sessionkey", true, "首次使用，请到基础设置中获取授权！"},
        {"invalid-sessionkey", false, "店铺授权已失效，请到基础设置中重新获取授权！"},
        {"subscribe service not found", false, "请点右键，在获取电子面单号中查看是否开通此快递电子面单！"},
        {"cpcode or cpId can not both be null", false, "获取电子面单号失败，请点右键，在获取电子面单号中重试！"},
        {"余额不足", false, "获取电子面单号失败，请检查可用单号数量！"},
        {"Missing session", false, "获取电子面单号失败，请到基础设置中获取授权或手动录入快递单号！"},
        {R"({"sub_msg":"地址不可达","x":1})", false, "地址不可达"},
        {"鉴权失败", false, "软件非淘非淘电子面单授权失效，请在基础设置中重新获取授权或点右键-获取电子面单号重试！"},
        {"", false, "获取电子面单号失败,请点右键-获取电子面单号重试！"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(libraryFailureMessage(QString::fromUtf8(c.reply), c.sessEmpty), QString::fromUtf8(c.message)) << c.reply;
}

TEST(Replies, ChinaPostPostcode)
{
    // The third row has no postcode on purpose. 沙依巴克 matches it and gets index 2, but the postcode
    // falls back to 830000 from the first row.
    const QList<PostcodeRow> rows = {{"830000", "乌鲁木齐"}, {"830002", "天山区"}, {"", "沙依巴克区"}};
    struct Case {
        const char* district;
        const char* postcode;
        int index;
    };
    // The last district matches no row: it also gets the first row's postcode, and its index is 3,
    // the number of rows, one past the last valid position. Code using the index must not take it
    // as a row without checking.
    const Case cases[] = {{"乌鲁木齐", "830000", 0}, {"天山区", "830002", 1}, {"沙依巴克", "830000", 2}, {"达坂城区", "830000", 3}};
    for (const Case& c : cases) {
        const PostcodeChoice p = choosePostcode(rows, QString::fromUtf8(c.district));
        EXPECT_EQ(p.postcode, c.postcode) << c.district;
        EXPECT_EQ(p.districtIndex, c.index) << c.district;
    }
    // With no rows there is no first postcode to fall back on, so a fixed one is expected. Index 0
    // again equals the number of rows.
    EXPECT_EQ(choosePostcode({}, "x").postcode, "100000");
    EXPECT_EQ(choosePostcode({}, "x").districtIndex, 0);
    // The first three digits of the postcode are enough after an opening bracket or a full-width
    // comma. The same 830 directly behind 路 does not count, as it could be a house number.
    EXPECT_TRUE(detailHasPostcode(QStringLiteral("一路(830"), "830002"));
    EXPECT_TRUE(detailHasPostcode(QStringLiteral("一路，830"), "830002"));
    EXPECT_TRUE(detailHasPostcode(QStringLiteral("一路 830002"), "830002"));
    EXPECT_FALSE(detailHasPostcode(QStringLiteral("一路830"), "830002"));
}

TEST(SortCodes, RegionQuery)
{
    struct Q {
        Row order;
        const char* sql;
        int params;
    };
    // The city takes precedence over the province, which is used when the city is empty or absent.
    // An empty district drops its condition. Values travel as parameters, so the quote and dashes
    // in the last province leave the SQL text unchanged.
    const Q qs[] = {
        {{{"省", "浙江省"}, {"城市", "杭州市"}, {"区", "西湖区"}}, "select 代码 from code where 城市=:city and 地区=:area", 2},
        {{{"省", "浙江省"}, {"城市", "杭州市"}, {"区", ""}}, "select 代码 from code where 城市=:city", 1},
        {{{"省", "浙江省"}, {"城市", ""}, {"区", "西湖区"}}, "select 代码 from code where 省份=:prov and 地区=:area", 2},
        {{{"省", "浙江省'--"}}, "select 代码 from code where 省份=:prov", 1},
    };
    for (const Q& q : qs) {
        const RegionQuery r = regionQuery(q.order);
        EXPECT_EQ(r.sql, QString::fromUtf8(q.sql));
        EXPECT_EQ(r.params.size(), q.params);
    }
    // The expected index is always below the number passed: 1 and 2 both give 0, and 3 gives 2.
    EXPECT_EQ(regionRowIndex(1), 0);
    EXPECT_EQ(regionRowIndex(2), 0);
    EXPECT_EQ(regionRowIndex(3), 2);
}

// The area service's reply is read as JSON: the mark of the region's object, or nothing, never a
// text found by its key elsewhere in the reply.
TEST(SortCodes, AreaRepliesAreReadAsJson)
{
    // The bytes 0x80 to 0xBF are all continuation bytes in UTF-8, so none of them can begin a
    // character, although the JSON around them is well formed.
    QByteArray highBytes = R"({"result":{"mark":")";
    for (int i = 0; i < 64; ++i)
        highBytes += char(0x80 + i);
    highBytes += R"("}})";
    // Holds two different marks so that the carrier's choice shows: ZTO is expected to take
    // printMark, YTO mark. The cut and the appended cases are made from it as well.
    const QByteArray whole = R"({"status":true,"result":[{"mark":"300-A","printMark":"杭州 300"}]})";
    // Sixty copies of 杭 are 120 bytes in GBK, so the limit of 100 bytes leaves 50 characters.
    // Counted in UTF-8, at three bytes each, only 33 would fit.
    const QByteArray longMark = "{\"result\":{\"mark\":\"" + QString(60, QChar(0x676D)).toUtf8() + "\"}}";
    // NoMark means the reply was read but its region holds no usable mark; Unreadable means it was
    // not a whole JSON object. ZTO falls back to mark when printMark is empty, as in the second
    // row. The decoy has "mark:" inside its message, and another row has mark beside result
    // instead of in it; neither may be picked up.
    const struct {
        const char* what;
        QByteArray reply;
        const char* carrier;
        AreaMark::Kind kind;
        QString value; // the mark, or the service's message
    } cases[] = {
        {"list of one region", whole, "ZTO", AreaMark::Mark, "杭州 300"},
        {"the region's object, blanks between", "\n { \"result\" : { \"mark\" : \"杭州 西湖\" , \"printMark\" : \"\" } } ", "ZTO",
         AreaMark::Mark, "杭州 西湖"},
        {"another carrier takes mark", whole, "YTO", AreaMark::Mark, "300-A"},
        {"mark written as a number", R"({"result":{"mark":300}})", "YTO", AreaMark::Mark, "300"},
        {"a mark past 100 bytes is cut on a whole character", longMark, "YTO", AreaMark::Mark, QString(50, QChar(0x676D))},
        {"remark decoy", R"({"status":false,"message":"remark: region code unknown"})", "ZTO", AreaMark::NoMark,
         "remark: region code unknown"},
        {"mark outside the region's object", R"({"mark":"300-A","result":{}})", "YTO", AreaMark::NoMark, ""},
        {"empty list", R"({"result":[]})", "YTO", AreaMark::NoMark, ""},
        {"empty mark", R"({"result":{"mark":"","printMark":""}})", "ZTO", AreaMark::NoMark, ""},
        {"blank mark", R"({"result":{"mark":"  "}})", "YTO", AreaMark::NoMark, ""},
        {"mark of another type", R"({"result":{"mark":{"name":"300"}}})", "YTO", AreaMark::NoMark, ""},
        {"cut off", whole.left(whole.size() - 5), "ZTO", AreaMark::Unreadable, ""},
        {"bytes of no text", highBytes, "ZTO", AreaMark::Unreadable, ""},
        {"a page", "<html>\"mark\":\"300\"</html>", "ZTO", AreaMark::Unreadable, ""},
        {"empty", "", "ZTO", AreaMark::Unreadable, ""},
        {"text after the reply", whole + "x", "ZTO", AreaMark::Unreadable, ""},
        {"a list at the top", R"([{"mark":"300"}])", "ZTO", AreaMark::Unreadable, ""},
        {"nesting past the bound", QByteArray(80, '['), "ZTO", AreaMark::Unreadable, ""},
    };
    for (const auto& c : cases) {
        const AreaMark m = areaServiceMark(c.reply, QString::fromLatin1(c.carrier));
        EXPECT_EQ(m.kind, c.kind) << c.what;
        // The table has one value column for two fields, so the kind decides which is compared.
        // For an unreadable reply the message must be empty.
        EXPECT_EQ(m.kind == AreaMark::Mark ? m.mark : m.message, c.value) << c.what;
    }
}

TEST(NumberRun, Steps)
{
    struct Case {
        const char* base;
        int step;
        const char* next; // nullptr: refused
    };
    // Leading zeros keep the width, as 00000999 goes to 00001000, but a run of nines grows by a
    // digit instead of wrapping: A99999999 becomes A100000000. Stepping below zero is refused, and
    // so is a number that does not end in digits or is empty.
    const Case cases[] = {
        {"AB00000012", 1, "AB00000013"},
        {"AB00000012", 2, "AB00000014"},
        {"AB00000012", -1, "AB00000011"},
        {"AB00000999", 1, "AB00001000"},
        {"12345", 1, "12346"},
        {"A99999999", 1, "A100000000"},
        {"99999999", 1, "100000000"},
        {"00000000", -1, nullptr},
        {"AB0000001X", 1, nullptr},
        {"", 1, nullptr},
    };
    for (const Case& c : cases) {
        const auto n = stepNumber(QString::fromLatin1(c.base), c.step);
        if (c.next)
            EXPECT_EQ(n.value_or("(refused)"), QString::fromLatin1(c.next)) << c.base;
        else
            EXPECT_FALSE(n.has_value()) << c.base;
    }
}

TEST(Replies, ParcelDestinationCode)
{
    struct Case {
        const char* text;
        const char* code; // nullptr: none qualifies
    };
    // A dash and a blank both separate pieces, and a piece of one or two characters can qualify.
    // In H 123 45 the piece 123 has three, so the search moves on to 45. A text without a
    // separator, or with nothing behind it, gives no code.
    const Case cases[] = {
        {"A-12-3", "12"},      // the short piece after the first separator
        {"H 123 45", "45"},    // too long at first: the piece after the next separator
        {"H-123-45", "45"},
        {"A 9", "9"},
        {"中心-B", "B"},       // positions count GBK bytes
        {"X-Z9", nullptr},     // "Z9" sorts after "Z"
        {"X-a1", nullptr},     // small letters do not qualify
        {"杭州转运中心", nullptr},
        {"", nullptr},
        {"-", nullptr},
    };
    for (const Case& c : cases) {
        // The result may be unset in either branch, so the messages go through value_or and a
        // wrong result fails the check instead of reading an empty optional.
        const std::optional<QString> code = destinationCode(QString::fromUtf8(c.text));
        if (c.code)
            EXPECT_EQ(code.value_or("(none)"), QString::fromUtf8(c.code)) << c.text;
        else
            EXPECT_FALSE(code.has_value()) << c.text << " " << code.value_or("").toStdString();
    }
}

TEST(Replies, ParcelReplies)
{
    // Relay and gateway: the route code joins the sorting code; 目的地编码 is not touched.
    const QByteArray relay = "{\"print_data\":\"{\\\"sortation\\\":{\\\"name\\\":\\\"310\\\"},\\\"routeCode\\\":\\\"R7\\\","
                             "\\\"waybillCode\\\":\\\"7500001\\\"}\"}";
    // The sorting code is built from two fields of the print data, 310 and R7, joined by a blank.
    // The parser for ordinary orders keeps the route code in sortCodeId instead.
    const ReplyFields r = parseParcelRelayGatewayReply(relay);
    EXPECT_EQ(r.number.value_or(""), "7500001");
    EXPECT_EQ(r.sortCode.value_or(""), "310 R7");
    EXPECT_FALSE(r.sortCodeId.has_value());
    // E-order: the sorting text whole in 目的地, its code in 目的地编码; UC takes the name as hub.
    const QByteArray eorder = cleanEOrderReply(
        vt::text::toGbk(QStringLiteral("{\"LogisticCode\":\"E1\",\"MarkDestination\":\"A-12-3\",\"DestinatioName\":\"宁波\","
                                       "\"PackageCode\":\"P9\"}")));
    // One reply is read for two carriers. The code 12 follows the rule tested above: it is the
    // short piece after the first dash of A-12-3.
    ReplyFields e = parseParcelEOrderReply(eorder, QStringLiteral("UC"));
    EXPECT_EQ(e.number.value_or(""), "E1");
    EXPECT_EQ(e.sortCode.value_or(""), "A-12-3");
    EXPECT_EQ(e.sortCodeId.value_or(""), "12");
    EXPECT_EQ(e.hub.value_or(""), "宁波");
    EXPECT_EQ(e.hubCode.value_or(""), "P9");
    // For a carrier other than UC the destination name is appended to the sorting text. Assigning
    // the whole result also clears the hub set for UC, so the check below sees this parse alone.
    e = parseParcelEOrderReply(eorder, QStringLiteral("ZTO"));
    EXPECT_EQ(e.sortCode.value_or(""), "A-12-3宁波");
    EXPECT_FALSE(e.hub.has_value());
    EXPECT_FALSE(parseParcelEOrderReply("{\"Reason\":\"no\"}", QStringLiteral("ZTO")).numberFound());
}

// A 429's reason is shown as far as it can be read: a UTF-8 reply with a byte that is no UTF-8
// shows its characters without that byte, not as GBK; a GBK reply reads as GBK.
TEST(Replies, ARateRefusalsReasonIsShownAsFarAsItReads)
{
    using vt::ewaybill::rateRefusalReason;
    // The first piece must be a QByteArray, because two plain literals cannot be joined with a
    // plus sign. The stray byte sits between 频率 and 超限, so the expected text proves that reading
    // continues after it.
    EXPECT_EQ(rateRefusalReason(429, QByteArray(R"({"errorMsg":"调用频率)") + "\xff" + R"(超限"})"), QStringLiteral("调用频率超限"));
    // The reason alone is GBK, set between ASCII JSON. It must give the same text as the UTF-8
    // reply below.
    EXPECT_EQ(rateRefusalReason(429, R"({"errorMsg":")" + vt::text::toGbk(QStringLiteral("调用频率超限")) + R"("})"),
              QStringLiteral("调用频率超限"));
    EXPECT_EQ(rateRefusalReason(429, R"({"errorMsg":"调用频率超限"})"), QStringLiteral("调用频率超限"));
}
