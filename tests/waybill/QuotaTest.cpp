// The e-waybill account reply read into branches and quotas, the account query against a fake
// relay, and the branch chosen in the window stored in the sender row and read back.
#include "platform/text/Gbk.h"
#include "printing/TForm2.h"
#include "tests/printing/TemplateFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/waybill/PressOrderPage.h"
#include "waybill/Quota.h"
#include "waybill/TForm12.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

using vt::test::FakeHttpServer;
using vt::test::HttpReply;
using namespace vt::waybill;

namespace {

// One branch object as the relay sends it. The quantity goes in without quotes, so it must be the
// text of a JSON number such as "120". The name is used twice: "文二" also gives the street address
// 文二路1号, which lets a test tell from the stored address which branch was taken.
QString relayBranch(const char* code, const char* name, const char* quantity, const char* city, const char* town = "")
{
    QString s = QStringLiteral(R"({"branch_code":"%1","branch_name":"%2","quantity":%3,"shipp_address":{"city":"%4","detail":"%2路1号","district":"西湖区","province":"浙江省")")
                    .arg(QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(quantity), QString::fromUtf8(city));
    // At this point the address object is still open, so the town lands inside it beside the
    // province; the closing "}}" then ends the address and the branch. An empty town leaves the
    // key out altogether instead of sending an empty value.
    if (*town)
        s += QStringLiteral(R"(,"town":"%1")").arg(QString::fromUtf8(town));
    return s + QStringLiteral("}}");
}

QString relayReply(const QStringList& branches)
{
    return QStringLiteral(R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[)") + branches.join(',')
           + QStringLiteral("]}}");
}

// The gateway nests its branches one level deeper than the relay: a list of carriers, each with
// its own list of branch accounts.
QString gatewayReply(const QStringList& branches)
{
    QString s = QStringLiteral(R"({"success":"true","waybillApplySubscriptionCols":[{"cpCode":"ZTO","branchAccountCols":[)");
    QStringList parts;
    for (const QString& b : branches)
        parts << b;
    return s + parts.join(',') + QStringLiteral("]}]}");
}

// Differs from the relay's branch in three ways that the reader must cope with: the keys are
// spelled in another style, the quantity is quoted text, and the address is the first entry of a
// list.
QString gatewayBranch(const char* code, const char* name, const char* quantity)
{
    return QStringLiteral(R"({"branchCode":"%1","branchName":"%2","quantity":"%3","shippAddressCols":[{"city":"杭州市","detail":"%2路2号","district":"拱墅区","province":"浙江省"}]})")
        .arg(QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(quantity));
}

} // namespace

// The rows fix how the branch is chosen: quotas 0 0 120 0 give index 2, the one with quota left,
// while 0 0 gives index 1, the last one, and not the first.
TEST(QuotaTable, AccountRepliesGiveBranchesQuotasAndTheChoice)
{
    struct Case {
        const char* what;
        QString reply;
        bool relay;
        bool hasQuantity;
        QStringList names;
        // Counts from 0 into the branches in reply order. It is not compared in the row that has
        // no quantity.
        int chosen;
        QString quantity;
        QString code;
    };
    const Case cases[] = {
        {"relay, one branch", relayReply({relayBranch("B1", "文一", "500", "杭州市")}), true, true, {"文一"}, 0, "500", "B1"},
        {"relay, 0 0 120 0", relayReply({relayBranch("B1", "一", "0", "杭州市"), relayBranch("B2", "二", "0", "杭州市"),
                                          relayBranch("B3", "三", "120", "宁波市"), relayBranch("B4", "四", "0", "杭州市")}),
         true, true, {"一", "二", "三", "四"}, 2, "120", "B3"},
        {"relay, all 0", relayReply({relayBranch("B1", "一", "0", "杭州市"), relayBranch("B2", "二", "0", "杭州市")}), true, true,
         {"一", "二"}, 1, "0", "B2"},
        {"relay, no quantity", QStringLiteral(R"({"cainiao_waybill_ii_search_response":{}})"), true, false, {}, 0, "", ""},
        {"gateway, 0 then 88", gatewayReply({gatewayBranch("G1", "甲", "0"), gatewayBranch("G2", "乙", "88")}), false, true,
         {"甲", "乙"}, 1, "88", "G2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AccountReading a = readAccount(c.reply, c.relay);
        EXPECT_EQ(a.hasQuantity, c.hasQuantity);
        // Without a quantity there is no branch to compare, and indexing the empty list below
        // would be out of range.
        if (!c.hasQuantity)
            continue;
        QStringList names;
        for (const AccountBranch& b : a.branches)
            names << b.name;
        EXPECT_EQ(names, c.names);
        // This has to stop the test, since the next two lines use the index to reach into the
        // list.
        ASSERT_EQ(a.chosen, c.chosen);
        EXPECT_EQ(a.branches[a.chosen].quantity, c.quantity);
        EXPECT_EQ(a.branches[a.chosen].code.value_or(QString()), c.code);
    }
    // A quantity without a branch name: one nameless branch (shown as 无数量限制 by the query).
    const AccountReading plain = readAccount(QStringLiteral(R"({"cainiao_waybill":{"quantity":-1,"cp_code":"SF"}})"), true);
    EXPECT_TRUE(plain.hasQuantity);
    EXPECT_FALSE(plain.hasBranchName);
    // value(0) yields a default branch when the list is empty, so a reading without branches fails
    // the comparison instead of reading past the end.
    EXPECT_EQ(plain.branches.value(0).carrier.value_or(QString()), "SF");
}

TEST(QuotaTable, EOrderCarriersAndTheQuotaReply)
{
    // Three outcomes: no shipper code at all, a code that differs from the template's (YUNDA
    // becomes YD), and one passed on unchanged (ZTO).
    EXPECT_FALSE(eorderShipper(QStringLiteral("跨越"), "KYSY").has_value());
    EXPECT_EQ(eorderShipper(QStringLiteral("韵达"), "YUNDA").value_or(""), "YD");
    EXPECT_EQ(eorderShipper(QStringLiteral("中通"), "ZTO").value_or(""), "ZTO");
    // The number comes back as the text the reply holds. A refused request gives 未知, so it can't
    // be mistaken for a quota of 0.
    EXPECT_EQ(eorderQuota(QStringLiteral(R"({"EBusinessID":"1","Success":true,"AvailableNum":"350","Reason":""})")), "350");
    EXPECT_EQ(eorderQuota(QStringLiteral(R"({"Success":false,"Reason":"x"})")), QStringLiteral("未知"));
}

namespace {

// Each test starts with the shop table standing on a shop that is not the sender. Code that took
// the current row for the sender would then send S1 instead of S2 and write to the wrong shop.
class QuotaAccountQuery : public vt::test::TemplateFixture {
protected:
    FakeHttpServer peer;
    void SetUp() override
    {
        // The base comes first because the lines below already use its form and database. The
        // server must also run before its address is taken.
        TemplateFixture::SetUp();
        ASSERT_TRUE(peer.start());
        form->ServerBaseUrl = peer.baseUrl() + "/ordhub/";
        form->IdHTTP1.setTimeouts(1000, 2000);
        // two shops; the sender row (密码 1) is the second
        form->ADOConnection2.exec("update tuser set 快递='',sess='S1',密码='0',地址=''");
        form->ADOConnection2.exec("insert into tuser (sess,密码,地址) values ('S2','1','')");
        form->ADOConnection2.exec("update report set code='ZTO',gname='中通'");
        // The rows were changed by SQL past the open table, so it is read again before the window
        // parts are built from it.
        form->ADOTable1.requery();
        form->ADOTable1.first();
        Form2->ReloadKeepingPosition();
        form->BuildWaybillParts();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, QStringLiteral("电子面单")));
        form->WaybillApiKind = 1;
    }
    void TearDown() override
    {
        // The window goes before the base takes down the form and database it works with.
        delete Form12;
        TemplateFixture::TearDown();
    }
    // Asks the database and not the open table, so the result doesn't depend on the table's
    // current row or on when it was last read. The column name is pasted into the statement and
    // must be a plain column name.
    QString sender(const char* column)
    {
        return form->ADOConnection2
            .scalar(QStringLiteral("select ") + QString::fromUtf8(column) + QStringLiteral(" from tuser where 密码='1'"))
            .toString();
    }
};

} // namespace

TEST_F(QuotaAccountQuery, RelayQueryShowsTheQuotaAndBranchChoiceIsStoredAndReadBack)
{
    peer.queue("/ordhub/waybserch1.jsp",
               HttpReply::bytes(vt::text::toGbk(relayReply({relayBranch("B1", "文一", "0", "杭州市", "古荡街道"),
                                                            relayBranch("B2", "文二", "120", "宁波市")}))));
    // The query writes to the sender row while the table stands on another; the record number
    // shows that the seller's place is kept.
    const int before = form->ADOTable1.recNo();
    vt::ui::Script script;
    EXPECT_EQ(form->WaybillAccountQuery(), 1) << script.texts().join('|').toStdString();
    EXPECT_EQ(peer.lastRequest().body, "sess=S2&argu=ZTO");
    EXPECT_EQ(form->ADOTable1.recNo(), before);
    EXPECT_EQ(Form12->Label4->text(), QStringLiteral("中通"));
    EXPECT_EQ(Form12->ComboBox1->count(), 2);
    // The first branch has quota 0 and the second 120, so the second is preselected.
    EXPECT_EQ(Form12->ComboBox1->currentText(), QStringLiteral("文二"));
    EXPECT_EQ(Form12->Label6->text(), "120");
    // isHidden reads the label's own flag, so the check holds whether or not the window itself is
    // on screen.
    EXPECT_TRUE(Form12->Label7->isHidden());
    EXPECT_EQ(sender("网点"), QStringLiteral("文二"));
    EXPECT_EQ(sender("branch_code"), "B2");
    EXPECT_EQ(sender("城市"), QStringLiteral("宁波市"));
    EXPECT_EQ(sender("快递"), "ZTO");
    // The full address is joined from province, city, district and detail, in that order.
    EXPECT_EQ(sender("地址"), QStringLiteral("浙江省宁波市西湖区文二路1号"));

    // the user picks the first branch: its code, quota and address go into the sender row
    ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(Form12->ComboBox1, QStringLiteral("文一")));
    EXPECT_EQ(form->ADOTable1.recNo(), before);
    EXPECT_EQ(Form12->Label6->text(), "0");
    form->ADOTable1.requery();
    EXPECT_EQ(sender("网点"), QStringLiteral("文一"));
    EXPECT_EQ(sender("branch_code"), "B1");
    EXPECT_EQ(sender("城市"), QStringLiteral("杭州市"));
    // This branch came with a town, which is kept in its own column; 详址 holds the detail alone.
    EXPECT_EQ(sender("街道"), QStringLiteral("古荡街道"));
    EXPECT_EQ(sender("详址"), QStringLiteral("文一路1号"));
    // the other shop is untouched
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from tuser where 密码<>'1' and 网点<>''").toInt(), 0);
}

// The window's carrier and quota lines and the carrier stored for the sender: the e-order route
// asks no quota of carriers without one and does not know it for most others; an account
// without branch names has no limit.
TEST_F(QuotaAccountQuery, CarrierAndQuotaLinesWithoutAQuotaReply)
{
    // The last row's reply does carry a quantity, 50, but no branch name, and so the line reads
    // 无数量限制 and not 50.
    const struct {
        int kind;
        const char* gname;
        const char* code;
        const char* carrier; // 快递 stored for the sender
        const char* quota;   // the quota line
    } cases[] = {
        {3, "顺丰", "SF", "SF", "无数量限制"},
        {3, "韵达", "YUNDA", "YD", "未知"},
        {1, "中通", "ZTO", "ZTO", "无数量限制"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gname);
        form->WaybillApiKind = c.kind;
        form->ADOConnection2.exec("update report set gname=:g,code=:c", {{":g", QString::fromUtf8(c.gname)}, {":c", c.code}});
        // Emptied in each pass, so that a carrier stored by the pass before can't satisfy the
        // check.
        form->ADOConnection2.exec("update tuser set 快递=''");
        form->ADOTable1.requery();
        Form2->ReloadKeepingPosition();
        // Queued in each pass with the same content, so a reply left over from a pass that asks
        // nothing does no harm to the next.
        peer.queue("/ordhub/waybserch1.jsp",
                   HttpReply::bytes(R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"quantity":50}]}})"));
        Form12->Label4->clear();
        Form12->Label6->clear();
        vt::ui::Script script;
        EXPECT_EQ(form->WaybillAccountQuery(), 1) << script.texts().join('|').toStdString();
        EXPECT_EQ(Form12->Label4->text(), QString::fromUtf8(c.gname));
        EXPECT_EQ(Form12->Label6->text(), QString::fromUtf8(c.quota));
        EXPECT_EQ(sender("快递"), QString::fromUtf8(c.carrier));
    }
}

TEST_F(QuotaAccountQuery, NoQuantityShowsTheServiceLinkAndRefusalsAskForAuthorisation)
{
    peer.queue("/ordhub/waybserch1.jsp", HttpReply::bytes(R"({"cainiao_waybill_ii_search_response":{}})"));
    vt::ui::Script script;
    // A reply without a quantity still counts as a success and returns 1; the refusal and the
    // failed request below return 0.
    EXPECT_EQ(form->WaybillAccountQuery(), 1);
    EXPECT_FALSE(Form12->Label7->isHidden());
    EXPECT_TRUE(TForm12::serviceAddress(1).endsWith("/activateServiceProviders.htm"));
    EXPECT_TRUE(TForm12::serviceAddress(2).contains("/login2.htm?showreg=true&redirect_url="));

    // The refusal is bare text and not JSON. It must lead to the authorisation message, while
    // status 500 leads to the network message.
    peer.queue("/ordhub/waybserch1.jsp", HttpReply::bytes("error_token_invalid"));
    EXPECT_EQ(form->WaybillAccountQuery(), 0);
    EXPECT_TRUE(script.wasShown(QStringLiteral("首次获取电子面单号，请在基础设置中获取授权！")));

    peer.queue("/ordhub/waybserch1.jsp", HttpReply::bytes("", "text/html", 500));
    EXPECT_EQ(form->WaybillAccountQuery(), 0);
    EXPECT_TRUE(script.wasShown(QStringLiteral("数据获取失败！请检查网络是否已连接？")));
}

TEST_F(QuotaAccountQuery, QuotaOnAnOtShopMarksTheTemplateForTheGateway)
{
    form->ADOConnection2.exec("update tuser set type='OT'");
    form->ADOTable1.requery();
    const QString name = Form2->MemTableEh1->asString("name");
    struct Case {
        const char* quota;
        const char* numbo;
    };
    // Quotas of "0" and "" leave the template unmarked, and 500 marks it OT.
    for (const Case& c : {Case{"0", ""}, Case{"", ""}, Case{"500", "OT"}}) {
        // The mark is cleared in the database and in the open template table, so each pass starts
        // from an unmarked template.
        form->ADOConnection2.exec("update report set numbo='' where name=:n", {{":n", name}});
        Form2->MemTableEh1->setValue("numbo", "");
        Form12->Label6->setText(QString::fromUtf8(c.quota));
        Form12->FormShow();
        EXPECT_EQ(reportValue("numbo", name).toString(), c.numbo) << c.quota;
        EXPECT_FALSE(Form12->ComboBox1->isHidden()) << c.quota;
    }
    // An unknown quota is a case of its own: the branch list and its caption go, and the word
    // itself is wiped from the quota line.
    Form12->Label6->setText(QStringLiteral("未知"));
    Form12->FormShow();
    EXPECT_TRUE(Form12->ComboBox1->isHidden());
    EXPECT_TRUE(Form12->Label3->isHidden());
    EXPECT_EQ(Form12->Label6->text(), "");
}
