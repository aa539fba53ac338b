// Texts for the cloud-print component: commands byte for byte, and the reply readers.
#include "printing/CloudCommands.h"

#include <gtest/gtest.h>

using namespace vt::printing;

namespace {

// Checks the JSON texts sent to the print component and the functions that read its replies,
// without any connection. The command tests start from one sample job, whose values carry quotes,
// a backslash, a line break and a tab, and change copies of it. Key order and number format matter
// because the results are compared as bytes or searched for exact fragments. The reply tests pass
// literal texts to the readers, among them replies meant for another reader, broken JSON and
// nothing at all.
CloudPrintJob sampleJob()
{
    CloudPrintJob j;
    j.taskId = "1700000005";
    j.printer = "Thermal \"A\"";
    j.numbers = {"YT1", "YT2"};
    CloudOrder& o = j.order;
    o.province = "浙江省";
    o.city = "杭州市";
    o.district = "西湖区";
    o.town = "";
    // The value holds one backslash and a real line break; in the command each must appear as a
    // two-character escape.
    o.detail = "文三路\\1号\n2楼";
    o.mobile = "13800000001";
    o.name = "张\"三";
    o.phone = "0571-1";
    o.consolidationName = "杭州转运";
    o.consolidationCode = "HZ01";
    o.sortationName = "300-01";
    o.routeCode = "R9";
    o.cod = 12.5;
    o.contents = "袜子\t2双";
    o.buyerNick = "O'Neil";
    // Must come out unchanged: the command escapes for JSON, not for HTML.
    o.sellerMemo = "</script>";
    o.buyerMessage = "";
    // The order is address, mobile, name, phone, as the sender block of the expected text shows.
    j.shop = {"北京路1号", "13900000000", "店主", "010-2"};
    j.cloudHost = "cloudprint.example";
    j.standardTemplateId = "101";
    j.customAreaId = "123456";
    return j;
}

} // namespace

TEST(CloudCommands, PrintCommandIsExactAndEscaped)
{
    const QByteArray doc1 =
        R"({"documentID":"YT1","contents":[{"data":{"recipient":{"address":{"city":"杭州市","detail":"文三路\\1号\n2楼",)"
        R"("district":"西湖区","province":"浙江省","town":""},"mobile":"13800000001","name":"张\"三","phone":"0571-1"},)"
        R"("routingInfo":{"consolidation":{"name":"杭州转运","code":"HZ01"},"origin":{"name":"","code":""},)"
        R"("sortation":{"name":"300-01"},"routeCode":"R9"},)"
        R"("sender":{"address":{"detail":"北京路1号"},"mobile":"13900000000","name":"店主","phone":"010-2"},)"
        R"("shippingOption":{"services":{"SVC-COD":{"value":"12.5"}},"title":""},"waybillCode":"YT1"},)"
        R"("signature":"","templateURL":"http://cloudprint.example/cloudprint/template/getStandardTemplate.json?template_id=101"},)"
        R"({"templateURL":"http://cloudprint.example/template/customArea/123456","signature":"",)"
        R"("data":{"sn_item":"袜子\t2双","sn_buyer":"O'Neil","sn_shop":"","sn_url":"","sn_bmem":"</script>","sn_tid":"","sn_memo":""}}]})";
    // Replaces both documentID and waybillCode; the rest of the document, custom area included, is
    // repeated for each number.
    QByteArray doc2 = doc1;
    doc2.replace("\"YT1\"", "\"YT2\"");
    const QByteArray expected =
        R"({"cmd":"print","requestID":"1","version":"1.0","task":{"taskID":"1700000005","preview":false,)"
        R"("printer":"Thermal \"A\"","notifyMode":["print"],"previewType":"image","documents":[)" + doc1 + "," + doc2 + "]}}";
    // Compared as std::string so that a mismatch prints as readable text.
    EXPECT_EQ(printCommand(sampleJob()).toStdString(), expected.toStdString());

    CloudPrintJob preview = sampleJob();
    // No separate flag is set: an empty printer name is what makes the command a preview.
    preview.printer.clear();
    preview.numbers = {"YT1"};
    const QByteArray p = printCommand(preview);
    EXPECT_TRUE(p.contains(R"("preview":true,"printer":"","notifyMode":["print"],"previewType":"image","documents":[{"documentID":"YT1")"));
    EXPECT_FALSE(p.contains("YT2"));
}

TEST(CloudCommands, SenderAndCodFollowTheOrder)
{
    struct Case { const char* sendName; const char* sendPhone; double cod; const char* sender; };
    // Mobile and phone are replaced together. An order with its own sendPhone uses it as mobile
    // and blanks the phone, so the shop's number never sits beside it; an order with only a
    // sendName keeps both shop numbers.
    const Case cases[] = {
        {"", "", 0, R"("sender":{"address":{"detail":"北京路1号"},"mobile":"13900000000","name":"店主","phone":"010-2"})"},
        {"小王", "13111111111", -1, R"("sender":{"address":{"detail":"北京路1号"},"mobile":"13111111111","name":"小王","phone":""})"},
        {"小王", "", 100, R"("sender":{"address":{"detail":"北京路1号"},"mobile":"13900000000","name":"小王","phone":"010-2"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        CloudPrintJob j = sampleJob();
        j.order.sendName = QString::fromUtf8(c.sendName);
        j.order.sendPhone = QString::fromUtf8(c.sendPhone);
        j.order.cod = c.cod;
        const QByteArray t = printCommand(j);
        EXPECT_TRUE(t.contains(c.sender)) << t.toStdString();
        // An amount of 0 or below leaves the service value empty: 0 and -1 give "", 100 gives
        // "100" without decimals.
        const QByteArray cod = c.cod > 0 ? "\"value\":\"100\"" : "\"value\":\"\"";
        EXPECT_TRUE(t.contains(cod));
    }
}

TEST(CloudCommands, PrinterSettingsCommands)
{
    EXPECT_EQ(getPrinterConfigCommand("P \"1\""),
              R"({"cmd":"getPrinterConfig","requestID":"123458976","version":"1.0","printer":"P \"1\""})");
    // The single flag sets both the top and the bottom logo. Offsets are written as plain numbers,
    // 15 and not 15.0.
    EXPECT_EQ(setPrinterConfigCommand(PrinterConfigForm::Full, "P", true, 15, -3),
              R"({"cmd":"setPrinterConfig","requestID":"123458976","version":"1.0","printer":{"name":"P",)"
              R"("needTopLogo":true,"needBottomLogo":true,"horizontalOffset":15,"verticalOffset":-3,)"
              R"("paperSize":{"width":100,"height":180}}})");
    // This form leaves the logo keys out even though true is passed, and 0.15 * 10 must print as
    // 1.5 without a rounding tail.
    EXPECT_EQ(setPrinterConfigCommand(PrinterConfigForm::WithoutLogo, "P", true, 0.15 * 10, 0),
              R"({"cmd":"setPrinterConfig","requestID":"123458976","version":"1.0","printer":{"name":"P",)"
              R"("horizontalOffset":1.5,"verticalOffset":0,"paperSize":{"width":100,"height":180}}})");
    // The offsets 1 and 2 are ignored here, so a change of logo cannot disturb the stored offsets
    // or paper size.
    EXPECT_EQ(setPrinterConfigCommand(PrinterConfigForm::LogoOnly, "P", false, 1, 2),
              R"({"cmd":"setPrinterConfig","requestID":"123458976","version":"1.0","printer":{"name":"P",)"
              R"("needTopLogo":false,"needBottomLogo":false}})");
    // Centimetres from the dialog times ten.
    EXPECT_EQ(generalNumber(-0.3 * 10), "-3");
    EXPECT_EQ(generalNumber(1.5 * 10), "15");
}

TEST(CloudCommands, DocumentNumbersOfAnOrder)
{
    // The text is split at the space when two numbers are expected, but stays whole when one is. A
    // count above what the text holds adds nothing: "A" with 3 is still one number.
    EXPECT_EQ(documentNumbers("A B", 2), (QStringList{"A", "B"}));
    EXPECT_EQ(documentNumbers("A B", 1), QStringList{"A B"});
    EXPECT_EQ(documentNumbers("A", 3), QStringList{"A"});
}

TEST(CloudCommands, RepliesAreRecognised)
{
    // One row states what each reader makes of the same reply, so a reader is also tried on
    // replies not meant for it. Empty offsets mean that the reply held none.
    struct Case {
        const char* reply;
        bool failed;
        int logos;
        const char* horizontal;
        const char* vertical;
        bool rendered;
        const char* picture;
    };
    // logos counts the flags that are true, so one false and one true give 1. Only the state
    // rendered counts as the notice, not printed, and the word must stand in valid JSON. Of
    // several preview pictures the first is taken; an empty list gives none.
    const Case cases[] = {
        {R"({"cmd":"getPrinterConfig","printer":{"name":"P","needTopLogo":true,"needBottomLogo":true,"horizontalOffset":15,"verticalOffset":-3,"paperSize":{}},"status":"success"})",
         false, 2, "15", "-3", false, ""},
        {R"({"printer":{"needTopLogo":false,"needBottomLogo":true,"horizontalOffset":0,"verticalOffset":7}})",
         false, 1, "0", "7", false, ""},
        {R"({"cmd":"getPrinterConfig","status":"failed"})", true, 0, "", "", false, ""},
        {R"({"cmd":"notifyPrintResult","taskID":"17","printStatus":[{"documentID":"YT1","status":"success"}],"taskStatus":"rendered"})",
         false, 0, "", "", true, ""},
        {R"({"cmd":"notifyPrintResult","taskStatus":"printed"})", false, 0, "", "", false, ""},
        {R"({"cmd":"print","previewImage":["http://127.0.0.1:13528/p/1.jpg","http://127.0.0.1:13528/p/2.jpg"]})",
         false, 0, "", "", false, "http://127.0.0.1:13528/p/1.jpg"},
        {R"({"cmd":"print","previewImage":[]})", false, 0, "", "", false, ""},
        {R"(x.jpg {"previewImage":["a"]})", false, 0, "", "", false, ""},
        {"rendered", false, 0, "", "", false, ""},
        {"", false, 0, "", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const QByteArray reply(c.reply);
        const PrinterConfigReply r = readPrinterConfigReply(reply);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.logoCount, c.logos);
        EXPECT_EQ(r.horizontal, QString::fromUtf8(c.horizontal));
        EXPECT_EQ(r.vertical, QString::fromUtf8(c.vertical));
        EXPECT_EQ(isRenderedNotice(reply), c.rendered);
        EXPECT_EQ(previewPicture(reply), QByteArray(c.picture));
    }
    const QByteArray notice = R"({"taskID":"17","printStatus":[{"documentID":"A"},{"documentID":"B"}],"taskStatus":"rendered"})";
    EXPECT_EQ(noticeTaskId(notice), "17");
    // The ids come back in the order of printStatus, one for each document.
    EXPECT_EQ(noticeDocumentIds(notice), (QList<QByteArray>{"A", "B"}));
    // A task id is read only from a JSON string; the number 17 gives an empty id.
    EXPECT_TRUE(noticeTaskId(R"({"taskID":17})").isEmpty());
}
