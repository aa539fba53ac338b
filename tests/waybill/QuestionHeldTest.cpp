// A waybill window that waits on an account query while the shop table is read again acts on the
// shop it was opened for.
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "printing/TForm2.h"
#include "tests/printing/TemplateFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/ReplyGate.h"
#include "tests/waybill/PressOrderPage.h"
#include "waybill/TForm12.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <memory>

namespace {

using vt::test::FakeHttpServer;
using vt::test::HttpReply;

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
    // The answer waits at the gate until the shop table has been read again during the wait.
    const auto gate = std::make_shared<vt::test::ReplyGate>();
    gate->close();
    const vt::test::GateOpenedAtEnd release(gate);
    peer.on("", "/ordhub/waybserch1.jsp", [gate, reply](const vt::test::HttpRequest&) {
        gate->pass();
        return reply;
    });
    bool reread = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (gate->waiting() == 0)
            return;
        watch.stop();
        form->ADOTable1.requery();
        form->ADOTable1.first();
        reread = form->ADOTable1.asString("用户名") == QStringLiteral("甲店");
        gate->open();
    });
    watch.start(10);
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
