// 获取大头笔 and 更新电子面单信息 from the program as it starts, against peers whose replies are
// hostile: a reply is read as the service's JSON or not at all. What cannot be read changes
// nothing and is said; a sound reply that lacks a member writes what the reply says.
#include "tests/app/LandingShop.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/waybill/EWaybillFixture.h"
#include "waybill/PeerWait.h"

#include <memory>
#include <mutex>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::printData;

class ServiceReplies : public vt::test::LandingShop {
protected:
    // The reply the peer gives next, set by the test before each press.
    struct Answer {
        std::mutex m;
        QByteArray body;
    };
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();

    void serve(const QByteArray& path)
    {
        relay->server().on("POST", path, [a = answer](const HttpRequest&) {
            std::lock_guard<std::mutex> g(a->m);
            return HttpReply::bytes(a->body, "application/json");
        });
    }
    void replyWith(const QByteArray& body)
    {
        std::lock_guard<std::mutex> g(answer->m);
        answer->body = body;
    }
    // A press on the order's row, then its order menu's entry.
    void pickFor(const QString& tid, const char* entry)
    {
        ASSERT_NO_FATAL_FAILURE(clickOrder(tid));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, QString::fromLatin1(entry)));
        ASSERT_TRUE(vt::test::waitUntil([] { return !vt::waybill::currentPeerWait(); }, 10000));
    }
};

// 获取大头笔 stores the mark of the region's object and nothing else: a key found inside another
// text, a reply without the region or with an empty mark, and bytes that are no JSON leave the
// order's sorting mark as it was, and the seller is told why.
TEST_F(ServiceReplies, SortingMarkIsTheMarkOfTheRegionOrNothing)
{
    form->ADOConnection2.exec("delete from code");
    form->ADOConnection2.exec("insert into code (省份,城市,地区,代码) values ('浙江省','宁波市','鄞州区','330212')");
    serve("/zto/api_utf8/baseArea");
    const QByteArray whole = R"({"status":true,"message":"","result":[{"mark":"300-A","printMark":"宁波 300"}]})";
    const QString unreadable = QStringLiteral("获取大头笔失败！快递服务返回的内容无法识别，大头笔未更改。");
    const QString noMark = QStringLiteral("获取大头笔失败！快递服务未返回该地区的大头笔，大头笔未更改。");
    QByteArray binary = "{\"result\":{\"mark\":\"";
    for (int i = 0; i < 40; ++i)
        binary += char(0xC0 + i);
    binary += "\"}}";
    const struct {
        const char* what;
        QByteArray reply;
        QString mark;    // 目的地 after the command
        QString message; // what the seller is told ("" nothing)
    } cases[] = {
        {"valid JSON with blanks", " {\n \"result\" : { \"mark\" : \"宁波 鄞州\" , \"printMark\" : \"宁波 鄞州 300\" } }\n",
         QStringLiteral("宁波 鄞州 300"), ""},
        {"a list of one region", whole, QStringLiteral("宁波 300"), ""},
        {"remark decoy", R"({"status":false,"message":"remark: region code unknown"})", "310",
         noMark + QStringLiteral("\n服务返回：remark: region code unknown")},
        {"missing object", R"({"status":true,"mark":"300-A"})", "310", noMark},
        {"empty mark", R"({"result":{"mark":"","printMark":""}})", "310", noMark},
        {"binary", binary, "310", unreadable},
        {"cut", whole.left(whole.size() / 2), "310", unreadable},
        {"a page", "<html>\"mark\":\"300\"</html>", "310", unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->ADOConnection2.exec("update shou set 目的地='310' where tid='T1'");
        replyWith(c.reply);
        relay->server().clearRequests();
        script.clear();
        ASSERT_NO_FATAL_FAILURE(pickFor("T1", "N28"));
        const QList<HttpRequest> asked = relay->server().requests("/zto/api_utf8/baseArea");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().query, "msg_type=GET_AREA&data=330212");
        EXPECT_EQ(asked.first().body, QByteArray());
        EXPECT_EQ(shou("目的地", "T1").toStdString(), c.mark.toStdString());
        EXPECT_EQ(script.texts().join('|').toStdString(), c.message.toStdString());
    }
    EXPECT_EQ(shou("目的地", "T2"), "310");
}

// 更新电子面单信息: a sound reply without a sortation is a success that empties 目的地 and keeps
// 目的地编码; a reply that is not the service's JSON (binary, cut, a page) changes nothing.
TEST_F(ServiceReplies, UpdateWithoutSortationEmptiesTheSortingTextOnly)
{
    serve("/ordhub/qx/update1.jsp");
    QByteArray binary = "{\"print_data\":\"";
    for (int i = 0; i < 40; ++i)
        binary += char(0x80 + i);
    binary += "\"}";
    const QByteArray whole = printData(R"({"consolidation":{"code":"C9","name":"杭州转运"},"waybillCode":"YD-T1"})");
    const QString done = QStringLiteral("电子面单信息已同步更新！");
    const QString unreadable = QStringLiteral("更新失败!服务返回的内容无法识别，订单未修改。");
    const struct {
        const char* what;
        QByteArray reply;
        const char* sortText; // 目的地, 目的地编码 and 集包地编码 after the command
        const char* sortCode;
        const char* hubCode;
        QString message;
    } cases[] = {
        {"without sortation", whole, "", "R1", "C9", done},
        {"empty print data object", R"({"print_data":"{}"})", "", "R1", "C1", done},
        {"with sortation", printData(R"({"sortation":{"name":"311 B2"},"routeCode":"R7"})"), "311 B2", "R7", "C1", done},
        {"binary", binary, "310", "R1", "C1", unreadable},
        {"cut", whole.left(whole.size() - 9), "310", "R1", "C1", unreadable},
        {"not the service's JSON", "<html>sortation</html>", "310", "R1", "C1", unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->ADOConnection2.exec("update shou set 目的地='310',目的地编码='R1',集包地编码='C1' where tid='T1'");
        replyWith(c.reply);
        relay->server().clearRequests();
        script.clear();
        ASSERT_NO_FATAL_FAILURE(pickFor("T1", "N12"));
        ASSERT_EQ(relay->server().requests("/ordhub/qx/update1.jsp").size(), 1);
        EXPECT_EQ(shou("目的地", "T1").toStdString(), c.sortText);
        EXPECT_EQ(shou("目的地编码", "T1").toStdString(), c.sortCode);
        EXPECT_EQ(shou("集包地编码", "T1").toStdString(), c.hubCode);
        EXPECT_EQ(shou("快递单号", "T1"), "YD-T1");
        EXPECT_EQ(script.texts().join('|').toStdString(), c.message.toStdString());
    }
}

} // namespace
