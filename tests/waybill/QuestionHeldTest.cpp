// Waybill windows that wait (a modal prompt, an account query) while the order list or the shop
// table is read again: each acts on the order or shop it was opened for.
#include "ShipFixture.h"

#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "printing/TForm2.h"
#include "tests/printing/TemplateFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "waybill/TForm12.h"
#include "waybill/TForm29.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

namespace {

using vt::test::FakeHttpServer;
using vt::test::HttpReply;

class PromptHeld : public vt::test::ShipFixture {
protected:
    void TearDown() override
    {
        delete Form29;
        ShipFixture::TearDown();
    }
};

// 是 of the ship-after-print prompt after the list was read again and stands on another order:
// the shipped tab opens on the order that was printed.
TEST_F(PromptHeld, YesAfterAListRefreshShowsTheOrderThePromptWasOpenedFor)
{
    form->f29ck1 = 0;
    Form29 = new TForm29;
    Form29->FormCreate();
    for (const char* tid : {"P0", "P1", "P2"})
        add({QString::fromUtf8(tid), QStringLiteral("N") + tid, 0});
    ASSERT_NO_FATAL_FAILURE(vt::test::pressTabInView(form->TabControl2, 0));
    ASSERT_GE(gridRow("P1"), 0);
    vt::test::pressRow(form->DBGridEh1, gridRow("P1"), 2);
    form->CheckBox48->setChecked(true);
    vt::ui::Script script;
    QString standingOn;
    script.onModal("TForm29", [&](QDialog*) {
        // A download lands while the prompt is open: the list is opened again on its first order.
        refreshList();
        standingOn = form->ADOQuery1.asString("tid");
        vt::test::press(Form29->BitBtn2); // 是
        return int(QDialog::Accepted);
    });
    ASSERT_NO_FATAL_FAILURE(printCurrentOrder(script));
    EXPECT_FALSE(standingOn.isEmpty());
    EXPECT_NE(standingOn, "P1");
    EXPECT_EQ(form->TabControl2->currentIndex(), 2);
    EXPECT_EQ(form->MemTableEh1->value(form->GridRecNo() - 1, "tid").toString(), "P1");
}

class AccountQueryHeld : public vt::test::TemplateFixture {
protected:
    FakeHttpServer peer;
    void SetUp() override
    {
        TemplateFixture::SetUp();
        ASSERT_TRUE(peer.start());
        form->ServerBaseUrl = peer.baseUrl() + "/ordhub/";
        form->IdHTTP1.setTimeouts(1000, 5000);
        // Two shops; the sender row (密码 1) is the second.
        form->ADOConnection2.exec("update tuser set 用户名='甲店',快递='',sess='S1',密码='0',地址='',网点=''");
        form->ADOConnection2.exec("insert into tuser (用户名,sess,密码,地址) values ('乙店','S2','1','')");
        form->ADOConnection2.exec("update report set code='ZTO',gname='中通'");
        form->ADOTable1.requery();
        form->ADOTable1.first();
        Form2->ReloadKeepingPosition();
        form->BuildWaybillParts();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressCourierTab(form, QStringLiteral("电子面单")));
        form->WaybillApiKind = 1;
    }
    void TearDown() override
    {
        delete Form12;
        TemplateFixture::TearDown();
    }
    QString shop(const char* name, const char* column)
    {
        return form->ADOConnection2
            .scalar(QStringLiteral("select %1 from tuser where 用户名=:n").arg(QString::fromUtf8(column)),
                    {{":n", QString::fromUtf8(name)}})
            .toString();
    }
};

// The shop table is read again during the account query's wait and stands on the first shop:
// the branch goes to the sender shop, and the other shop keeps what it had.
TEST_F(AccountQueryHeld, TheAnswerGoesToTheSenderShopWhereverTheShopTableStands)
{
    HttpReply reply = HttpReply::bytes(vt::text::toGbk(QStringLiteral(
        R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"branch_code":"B2","branch_name":"文二",)"
        R"("quantity":120,"shipp_address":{"city":"宁波市","detail":"文二路1号","district":"西湖区","province":"浙江省"}}]}})")));
    reply.delayMs = 400;
    peer.queue("/ordhub/waybserch1.jsp", reply);
    bool reread = false;
    QTimer::singleShot(100, [&] {
        form->ADOTable1.requery();
        form->ADOTable1.first();
        reread = form->ADOTable1.asString("用户名") == QStringLiteral("甲店");
    });
    vt::ui::Script script;
    EXPECT_EQ(form->WaybillAccountQuery(), 1) << script.texts().join('|').toStdString();
    EXPECT_TRUE(reread) << "the shop table was not read again during the wait";
    EXPECT_EQ(shop("乙店", "网点"), QStringLiteral("文二"));
    EXPECT_EQ(shop("乙店", "branch_code"), "B2");
    EXPECT_EQ(shop("乙店", "城市"), QStringLiteral("宁波市"));
    EXPECT_EQ(shop("甲店", "网点"), "");
    EXPECT_EQ(shop("甲店", "branch_code"), "");
    EXPECT_EQ(shop("甲店", "地址"), "");
}

} // namespace
