// 快递单打印 on a cloud template (printed by the cloud print component) of orders without a number:
// the account query and the number request wait on the relay while the order leaves the list
// (closed elsewhere, the list read again meanwhile); and a batch whose first ticked order is
// refunded goes on with the next one.
#include "FakeCloudComponent.h"
#include "tests/support/ListSettle.h"
#include "RelayReplies.h"
#include "TemplateFixture.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "printing/TForm5.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/PressShown.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

namespace {

using vt::test::FakeComponent;

const QString kOrderLeft = QStringLiteral("要打印的订单在等待期间已不在列表中，未打印，请查询后重试。");

const QByteArray kSfAccount = vt::test::relayAccountReply(QStringLiteral("SF"));

class CloudPrintWaits : public vt::test::TemplateFixture {
protected:
    QStringList storedCommon() const override { return {"圆通快递", "顺丰菜鸟"}; }

    void SetUp() override
    {
        TemplateFixture::SetUp();
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        ini.writeInteger("cloudprint", "port", component.port());
        ini.writeString("cloudprint", "folder", folder.path() + "cn/CNPrintClient");
        ini.writeInteger("cloudprint", "timeout", 30);
        ini.writeString("cloudprint", "host", "cloudprint.example");
        ini.writeString("cloudprint", "customarea", "123456");
        QDir().mkpath(folder.path() + "cn/output/p");
        form->Printers = std::make_shared<vt::os::FakePrinterQueue>();
        ASSERT_TRUE(peer.start());
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", peer.baseUrl());
        form->ServerBaseUrl = peer.baseUrl() + "/ordhub/";
        form->IdHTTP1.setTimeouts(5000, 10000);
        auto& c = form->ADOConnection2;
        c.exec("update report set did='101',code='SF' where id='cn7'");
        c.exec("update tuser set 快递='SF',sess='S1',sesst='P1',seller_id='7'");
        c.exec("update shou set outb=0,快递单号=''");
        form->ADOTable1.requery();
        Form2->ReloadKeepingPosition();
        ASSERT_NO_FATAL_FAILURE(selectCourier("顺丰菜鸟"));
    }
    void tick(const QStringList& tids)
    {
        form->ADOConnection2.exec("update shou set gid=0 where gid=1");
        for (const QString& t : tids)
            form->ADOConnection2.exec("update shou set gid=1 where tid=:t and orderno=1", {{":t", t}});
        form->OpenGridTable();
        vt::test::settleOrderList();
    }
    // 快递单打印 pressed and 确定 pressed in the dialog; `whileOpen` runs after 确定 before the
    // dialog closes. What the seller was told is returned.
    QStringList printPressingOk(const std::function<void()>& whileOpen = {})
    {
        vt::ui::Script script;
        script.onModal("TForm5", [&](QDialog* d) {
            vt::test::press(static_cast<TForm5*>(d)->BitBtn2); // 确定
            if (whileOpen)
                whileOpen();
            return int(QDialog::Rejected);
        });
        pressButton(form->SpeedButton5); // 快递单打印
        QStringList told;
        for (const vt::ui::Shown& x : script.shown())
            if (x.kind != vt::ui::Shown::Modal)
                told << x.text;
        return told;
    }

    FakeComponent component;
    vt::test::FakeHttpServer peer;
};

TEST_F(CloudPrintWaits, AnOrderThatLeavesDuringAWaitIsNotPrintedAndTheSellerIsTold)
{
    const struct {
        const char* wait;
        const char* shopCarrier; // another carrier than the template's asks for the account first
        const char* path;        // the request during whose wait the order leaves
        QStringList ticked;      // two or more print as a batch
        const char* leaves;      // the order pressed, or the batch's first (listed first)
    } cases[] = {
        {"account query, one order", "YTO", "/ordhub/waybserch1.jsp", {}, "A1"},
        {"account query, a batch", "YTO", "/ordhub/waybserch1.jsp", {"A1", "M1"}, "M1"},
        {"number request, one order", "SF", "/ordhub/waybgeta1.jsp", {}, "A1"},
        {"number request, a batch", "SF", "/ordhub/waybgeta1.jsp", {"A1", "M1"}, "M1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        peer.clearRequests();
        const bool accountWait = QByteArray(c.path) == "/ordhub/waybserch1.jsp";
        vt::test::HttpReply slow = vt::test::HttpReply::bytes(accountWait ? kSfAccount : vt::test::relayNumberReply("SF9"));
        // The answer waits at the gate until the order has left and the list was read again.
        const auto gate = std::make_shared<vt::test::ReplyGate>();
        gate->close();
        const vt::test::GateOpenedAtEnd release(gate);
        peer.on("", c.path, [gate, slow](const vt::test::HttpRequest&) {
            gate->pass();
            return slow;
        });
        form->ADOConnection2.exec("update tuser set 快递=:k", {{":k", QString::fromUtf8(c.shopCarrier)}});
        form->ADOTable1.requery();
        tick(c.ticked);
        ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
        const QString leaves = QString::fromUtf8(c.leaves);
        if (!c.ticked.isEmpty())
            ASSERT_LT(gridRow(leaves), gridRow("A1"));
        const int printsBefore = int(component.prints().size());
        // When the request arrives, the order it is for is closed elsewhere and the list, of the
        // waiting orders, is read again.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (gate->waiting() == 0)
                return;
            watch.stop();
            form->ADOConnection2.exec("update shou set statu='交易关闭' where tid=:t", {{":t", leaves}});
            form->OpenGridTable();
            vt::test::settleOrderList();
            gate->open();
        });
        watch.start(10);
        const QStringList told = printPressingOk();
        EXPECT_FALSE(watch.isActive()) << "the request was not made";
        EXPECT_EQ(told, QStringList{kOrderLeft}) << told.join('|').toStdString();
        EXPECT_EQ(component.prints().size(), printsBefore);
        EXPECT_FALSE(shou("快单打印", leaves).toBool());
        // The order comes back for the next case.
        form->ADOConnection2.exec("update shou set statu='等待发货',快递单号='' where tid in ('A1','M1')");
        form->OpenGridTable();
        vt::test::settleOrderList();
    }
}

// A3 is refunded and without contents: a batch asks no number for it and prints the next ticked
// order. The refund is listed on the 全部 tab only.
TEST_F(CloudPrintWaits, ARefundedFirstOrderOfABatchIsSkipped)
{
    form->ADOConnection2.exec("update shou set 内件信息='' where tid='A3'");
    form->ADOConnection2.exec("update shou set 快递单号='SF-A1' where tid='A1'");
    QTabBar* status = form->TabControl2;
    ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(status, status->tabRect(0).center())); // 全部
    ASSERT_EQ(status->currentIndex(), 0);
    tick({"A1", "A3"});
    // A3 (paid at 12:00) is listed above A1 (10:00), so the batch begins with it.
    ASSERT_GE(gridRow("A3"), 0);
    ASSERT_LT(gridRow("A3"), gridRow("A1"));
    const QStringList told = printPressingOk([&] {
        EXPECT_TRUE(vt::test::waitUntil([&] { return !component.prints().isEmpty(); }));
    });
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
    ASSERT_EQ(component.prints().size(), 1);
    EXPECT_EQ(FakeComponent::documents(component.prints()[0]), QStringList{"SF-A1"});
    EXPECT_TRUE(peer.requests("/ordhub/waybgeta1.jsp").isEmpty());
    EXPECT_EQ(shou("快递单号", "A3").toString(), "");
    EXPECT_FALSE(shou("快单打印", "A3").toBool());
}

} // namespace
