// The print dialog where the list fails around it: 快递单打印 of an order without a number on a
// thermal template, whose account query and number request wait on the peer while the order
// leaves the list (the list read again meanwhile), and 取消 when the list cannot be read again.
// Nothing is printed, and the seller is told; a thermal preview that fetches the number is told too.
#include "RelayReplies.h"
#include "tests/support/ListSettle.h"
#include "TemplateFixture.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "printing/TForm5.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/ReplyGate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

int g_printedCount = 0;

int countingTaskKeys(int, const char*, const char*, const char*, int, int)
{
    ++g_printedCount;
    return 1;
}
int positionTaskKeysForWaits(int, int, const char*, const char*, int, int) { return 0; }

const QByteArray kZtoAccount = vt::test::relayAccountReply(QStringLiteral("ZTO"));

class PrintDialogWaits : public vt::test::TemplateFixture {
protected:
    void SetUp() override
    {
        TemplateFixture::SetUp();
        g_printedCount = 0;
        form->TaskKeys = positionTaskKeysForWaits;
        form->TaskKeysById = countingTaskKeys;
        form->Printers = std::make_shared<vt::os::FakePrinterQueue>();
        QDir().mkpath(folder.path() + "rept");
        for (const char* id : {"1", "20"}) {
            QFile f(folder.path() + "rept/" + id + ".rmf");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        form->ADOConnection2.exec("update shou set outb=0,快递单号=''");
        ASSERT_TRUE(peer.start());
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", peer.baseUrl());
        form->ServerBaseUrl = peer.baseUrl() + "/ordhub/";
        form->IdHTTP1.setTimeouts(5000, 10000);
        form->ADOConnection2.exec("update tuser set sess='S1',sesst='P1',seller_id='7'");
        form->ADOConnection2.exec("update report set code='ZTO'");
    }
    vt::test::FakeHttpServer peer;
};

TEST_F(PrintDialogWaits, AnOrderThatLeavesDuringAWaitIsNotPrintedAndTheSellerIsTold)
{
    const struct {
        const char* wait;
        const char* shopCarrier; // another carrier than the template's asks for the account first
        const char* path;        // the request during whose wait the order leaves
    } cases[] = {
        {"account query", "YTO", "/ordhub/waybserch1.jsp"},
        {"number request", "ZTO", "/ordhub/waybgeta1.jsp"},
    };
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        peer.clearRequests();
        const bool accountWait = QByteArray(c.path) == "/ordhub/waybserch1.jsp";
        vt::test::HttpReply slow = vt::test::HttpReply::bytes(accountWait ? kZtoAccount : vt::test::relayNumberReply("ZT9"));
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
        Form2->ReloadKeepingPosition();
        ASSERT_NO_FATAL_FAILURE(selectCourier("电子面单"));
        form->OpenGridTable();
        vt::test::settleOrderList();
        ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
        // When the request arrives, the order is closed elsewhere and the list, of the waiting
        // orders, is read again.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (gate->waiting() == 0)
                return;
            watch.stop();
            form->ADOConnection2.exec("update shou set statu='交易关闭' where tid='A1'");
            form->OpenGridTable();
            vt::test::settleOrderList();
            gate->open();
        });
        watch.start(10);
        vt::ui::Script script;
        script.onModal("TForm5", [](QDialog* d) {
            vt::test::press(static_cast<TForm5*>(d)->BitBtn2); // 确定
            return d->result();
        });
        vt::test::press(form->SpeedButton5); // 快递单打印
        QStringList told;
        for (const vt::ui::Shown& x : script.shown())
            if (x.kind != vt::ui::Shown::Modal)
                told << x.text;
        EXPECT_FALSE(watch.isActive()) << "the request was not made";
        EXPECT_EQ(told, QStringList{QStringLiteral("要打印的订单在等待期间已不在列表中，未打印，请查询后重试。")});
        EXPECT_EQ(g_printedCount, 0);
        // The order comes back for the next case.
        form->ADOConnection2.exec("update shou set statu='等待发货',快递单号='' where tid='A1'");
    }
}

// 快递单预览 of an order without a number on a thermal template that fetches one for a preview:
// the order leaves the list while its number is asked for. Nothing is previewed, and the seller
// is told why.
TEST_F(PrintDialogWaits, APreviewWhoseOrderLeavesDuringTheNumberRequestIsTold)
{
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    const auto gate = std::make_shared<vt::test::ReplyGate>();
    gate->close();
    const vt::test::GateOpenedAtEnd release(gate);
    const vt::test::HttpReply number = vt::test::HttpReply::bytes(vt::test::relayNumberReply("ZT9"));
    peer.on("", "/ordhub/waybgeta1.jsp", [gate, number](const vt::test::HttpRequest&) {
        gate->pass();
        return number;
    });
    form->ADOConnection2.exec("update tuser set 快递='ZTO'");
    form->ADOTable1.requery();
    Form2->ReloadKeepingPosition();
    ASSERT_NO_FATAL_FAILURE(selectCourier("电子面单"));
    form->SetAutoNumberOnPreview(1); // 电子面单预览时自动获取单号
    form->OpenGridTable();
    vt::test::settleOrderList();
    ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (gate->waiting() == 0)
            return;
        watch.stop();
        form->ADOConnection2.exec("update shou set statu='交易关闭' where tid='A1'");
        form->OpenGridTable();
        vt::test::settleOrderList();
        gate->open();
    });
    watch.start(10);
    vt::ui::Script script;
    vt::test::press(form->SpeedButton8); // 快递单预览
    EXPECT_FALSE(watch.isActive()) << "the number was not asked for";
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("要预览的订单在等待期间已不在列表中，请查询后重试。")});
    EXPECT_EQ(g_printedCount, 0);
}

TEST_F(PrintDialogWaits, AListThatCannotBeReadAfterCancelIsTold)
{
    ASSERT_NO_FATAL_FAILURE(selectCourier("圆通快递"));
    form->OpenGridTable();
    vt::test::settleOrderList();
    ASSERT_NO_FATAL_FAILURE(pressOrder("A1"));
    vt::ui::Script script;
    bool dialogShown = false;
    script.onModal("TForm5", [&](QDialog* d) {
        dialogShown = true;
        form->ADOConnection2.execNative("alter table shou rename to shou_gone");
        vt::test::press(static_cast<TForm5*>(d)->BitBtn3); // 取消
        return d->result();
    });
    vt::test::press(form->SpeedButton5); // 快递单打印
    QStringList told;
    for (const vt::ui::Shown& x : script.shown())
        if (x.kind != vt::ui::Shown::Modal)
            told << x.text;
    ASSERT_TRUE(dialogShown) << told.join('|').toStdString();
    form->ADOConnection2.execNative("alter table shou_gone rename to shou");
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains("shou")) << told[0].toStdString();
    EXPECT_EQ(g_printedCount, 0);
}

} // namespace
