// 快递单打印 pressed through the windows of the program as it starts: the print dialog's 确定 on a
// thermal template whose order has no number brings up the get-number window (the apply notice of
// an account without subscription, or the number command before a cloud batch); the shop the
// seller picked signs the labels after a cloud batch; the question of a missing cloud print
// component answered 是 sends the hidden browser to its installer, saved where the seller says.
#include "FakeCloudComponent.h"
#include "tests/support/ListSettle.h"
#include "download/TForm9.h"
#include "orderlist/Relay.h"
#include "orderlist/OrderGridModel.h"
#include "platform/db/Database.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/text/IniFile.h"
#include "printing/CloudPrintClient.h"
#include "printing/TForm5.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/download/BrowserPageLoads.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "waybill/TForm12.h"

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using vt::test::FakeComponent;
using vt::test::waitUntil;

namespace {

// Two waiting orders without numbers; the courier tabs 圆通快递, 电子面单 and the cloud template
// 顺丰菜鸟 (SF), every peer on one fake relay; the shop is authorised and has no courier yet.
class PrintDialogPresses : public vt::test::ShownProgram {
protected:
    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        writeCourierTabsAndHosts(pf.file("vsxut.dba"), relay->host());
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 3);
        ini.writeString("sec", "item2", QStringLiteral("顺丰菜鸟"));
        ini.writeInteger("cloudprint", "port", component.port());
        ini.writeString("cloudprint", "folder", pf.path() + "cn/CNPrintClient");
        ini.writeString("cloudprint", "host", "cloudprint.example");
        QDir().mkpath(pf.path() + "cn/output");
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        writeWaitingOrders(c, "B1", "B2", 0);
        c.exec("update shou set 快递单号=''");
        c.exec("insert into report (name,[group],id,[index],sort,gname,code,did,numbo,visible,默认) "
               "values ('顺丰菜鸟','热敏','cn7',-1,7,'顺丰菜鸟','SF','101','',-1,false)");
        c.exec("update tuser set ver=1,sess='TOKEN-N',快递=''");
        prepareCase(c);
    }
    virtual void prepareCase(vt::db::Connection&) {}

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        // The machine's own queues (none, or several without a default) would leave the dialog
        // without a printer, which it refuses before any number is asked for.
        Form1->Printers = std::make_shared<vt::os::FakePrinterQueue>();
        Form1->ServerBaseUrl = relay->base();
        listAroundToday();
        ASSERT_EQ(Form1->GridRowCount(), orders);
    }
    void TearDown() override
    {
        ShownProgram::TearDown();
        vt::orderlist::relayHttp().reset();
    }

    static void pressTab(const QString& caption)
    {
        QTabBar* couriers = Form1->TabControl1;
        const int tab = Form1->CourierTabs().indexOf(caption);
        ASSERT_GE(tab, 0) << caption.toStdString();
        press(couriers, couriers->tabRect(tab).center());
        ASSERT_EQ(couriers->currentIndex(), tab);
    }
    static void tick(const char* which)
    {
        Form1->ADOConnection2.exec("update shou set gid=0");
        Form1->ADOConnection2.exec(QStringLiteral("update shou set gid=1 where ") + QString::fromUtf8(which));
        Form1->OpenGridTable();
        vt::test::settleOrderList();
    }

    // 快递单打印 pressed; the print dialog, when it comes, is handed to `inDialog`.
    void printWith(const std::function<void()>& inDialog)
    {
        bool shown = false;
        script.onModal("TForm5", [&](QDialog* d) {
            shown = true;
            inDialog();
            return d->result();
        });
        press(Form1->SpeedButton5); // 快递单打印
        EXPECT_TRUE(shown) << script.texts().join('|').toStdString();
    }

    static QString quotaReply()
    {
        return QStringLiteral(R"({"cainiao_waybill_ii_search_response":{"cp_code":"ZTO","branches":[{"branch_code":"B1",)"
                              R"("branch_name":"文一","quantity":500,"shipp_address":{"city":"杭州市","detail":"文一路1号",)"
                              R"("district":"西湖区","province":"浙江省"}}]}})");
    }

    int orders = 2; // listed on the order page
    FakeComponent component;
    std::unique_ptr<vt::test::FakeRelay> relay;
};

// 确定 on a thermal template whose order has no number checks the waybill account first; the
// seller is sent to the get-number window: with its apply notice when the account has no
// subscription, or to get the numbers before a cloud batch starts.
TEST_F(PrintDialogPresses, ConfirmOnAnOrderWithoutNumberShowsTheGetNumberWindow)
{
    const struct Case {
        const char* name;
        const char* tab;
        bool ticked;        // both orders ticked (a batch) or none (the current order)
        QString account;    // the relay's answer to every account query
        int accountQueries; // made by the press
        bool applyNotice;   // the get-number window shows the apply notice
    } cases[] = {
        {"one order, account without subscription", "电子面单", false,
         QStringLiteral(R"({"cainiao_waybill_ii_search_response":{}})"), 1, true},
        {"cloud batch, first order without number", "顺丰菜鸟", true, quotaReply(), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Form12)
            Form12->hide();
        relay->clear();
        relay->always("waybserch1.jsp", c.account);
        ASSERT_NO_FATAL_FAILURE(pressTab(QString::fromUtf8(c.tab)));
        tick(c.ticked ? "1" : "0");
        printWith([] { press(Form5->BitBtn2); }); // 确定
        EXPECT_EQ(relay->bodies("waybserch1.jsp").size(), c.accountQueries) << relay->endpoints().join(',').toStdString();
        ASSERT_NE(Form12, nullptr);
        EXPECT_TRUE(Form12->isVisible()) << script.texts().join('|').toStdString();
        EXPECT_EQ(Form12->Label7->isVisible(), c.applyNotice);
        EXPECT_TRUE(component.prints().isEmpty());
    }
}

// The library's task calls of the press, the print dialog's among them.
QList<int> g_taskKinds;
TaskKeysFn g_library = nullptr;
TaskKeysByIdFn g_libraryById = nullptr;
int countedTaskKeys(int kind, int pos, const char* t1, const char* t2, int shop, int dpi)
{
    g_taskKinds << kind;
    return g_library(kind, pos, t1, t2, shop, dpi);
}
int countedTaskKeysById(int kind, const char* id, const char* t1, const char* t2, int shop, int dpi)
{
    g_taskKinds << kind;
    return g_libraryById(kind, id, t1, t2, shop, dpi);
}

// Esc with the print dialog's printer list open closes that list alone: the dialog stays with
// the printer it showed and nothing is printed; the next Esc closes the dialog, still printing nothing.
TEST_F(PrintDialogPresses, EscInThePrinterListClosesOnlyTheList)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(QStringLiteral("圆通快递")));
    tick("0");
    g_library = Form1->TaskKeys;
    g_libraryById = Form1->TaskKeysById;
    Form1->TaskKeys = countedTaskKeys;
    Form1->TaskKeysById = countedTaskKeysById;
    g_taskKinds.clear();
    bool listShown = false, dialogStayed = false, dialogClosed = false;
    QString printer;
    printWith([&] {
        printer = Form5->ComboBox1->currentText();
        vt::test::openList(Form5->ComboBox1);
        listShown = Form5->ComboBox1->view()->isVisible() && Form5->ComboBox1->count() == 2;
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick((popup ? popup : Form5)->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
        dialogStayed = !Form5->ComboBox1->view()->isVisible() && Form5->isVisible()
                       && Form5->ComboBox1->currentText() == printer;
        vt::test::key(Form5, Qt::Key_Escape);
        dialogClosed = !Form5->isVisible();
    });
    Form1->TaskKeys = g_library;
    Form1->TaskKeysById = g_libraryById;
    EXPECT_TRUE(listShown);
    EXPECT_TRUE(dialogStayed) << "Esc in the printer list closed the print dialog";
    EXPECT_TRUE(dialogClosed);
    EXPECT_FALSE(printer.isEmpty());
    EXPECT_FALSE(g_taskKinds.contains(23)) << "printed";
    EXPECT_EQ(Form1->ADOConnection2.scalar("select count(*) from shou where 快单打印=true").toInt(), 0);
}

// Two shops: 店A signs the e-waybills (密码 1), 店B is the shop the seller picks; a third order
// with a number of its own; the machine's printers a fake with two of them.
class CloudBatchShops : public PrintDialogPresses {
protected:
    void SetUp() override
    {
        PrintDialogPresses::SetUp();
        if (HasFatalFailure())
            return;
        Form1->Printers = std::make_shared<vt::os::FakePrinterQueue>();
    }

    void prepareCase(vt::db::Connection& c) override
    {
        orders = 3;
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,creatime,pay_time,姓名,手机,省,城市,区,详细地址,"
               "地址,品名,数量) select 'B3','B3',1,1,0,statu,creatime,pay_time,'李四','13800000003',省,城市,区,详细地址,地址,"
               "品名,数量 from shou where tid='B1'");
        c.exec("update shou set 快递单号='SF-'||tid");
        c.exec("update tuser set 用户名='店A',密码='1',快递='SF',地址='南京路2号'");
        c.exec("insert into tuser (用户名,type,ver,sess,密码,快递,地址) values ('店B','TB',1,'TOKEN-B','0','SF','北京路1号')");
    }

    // 确定 pressed and the run waited for until 完成, which is pressed.
    void printToTheEnd()
    {
        printWith([this] {
            press(Form5->BitBtn2); // 确定
            ASSERT_TRUE(waitUntil([] { return Form5->BitBtn1->text() == QStringLiteral("完成"); }))
                << script.texts().join('|').toStdString();
            press(Form5->BitBtn1); // 完成
        });
    }
};

// A cloud batch prints with the e-waybill shop; once it is done, the next label is signed by the
// shop the seller picked before the batch.
TEST_F(CloudBatchShops, TheShopPickedBeforeABatchSignsTheNextLabel)
{
    QComboBox* shops = Form1->DBLookupComboBox2;
    ASSERT_EQ(shops->count(), 2);
    vt::test::pickFromList(shops, 1);
    ASSERT_EQ(shops->currentText(), QStringLiteral("店B"));
    ASSERT_NO_FATAL_FAILURE(pressTab(QStringLiteral("顺丰菜鸟")));
    tick("tid in ('B1','B2')");
    printToTheEnd();
    ASSERT_EQ(component.prints().size(), 2) << script.texts().join('|').toStdString();
    for (const QString& f : component.frames.mid(component.frames.size() - 2))
        EXPECT_TRUE(f.contains(QStringLiteral("南京路2号"))) << f.toStdString();

    script.clear();
    tick("0");
    // The printed orders left the list with the order that was current: the seller picks one.
    ASSERT_GT(Form1->GridRowCount(), 0);
    press(Form1->DBGridEh1->viewport(), Form1->DBGridEh1->visualRect(Form1->DBGridEh1->model()->index(0, 2)).center());
    ASSERT_EQ(Form1->GridRecNo(), 1);
    printToTheEnd();
    ASSERT_EQ(component.prints().size(), 3) << script.texts().join('|').toStdString();
    EXPECT_TRUE(component.frames.last().contains(QStringLiteral("北京路1号"))) << component.frames.last().toStdString();
    EXPECT_EQ(shops->currentText(), QStringLiteral("店B"));
}

// No cloud print component installed: answered 是, the question offers its installer, which the
// seller saves where the save dialog says.
class MissingComponent : public PrintDialogPresses {
protected:
    void prepareCase(vt::db::Connection&) override
    {
        ASSERT_TRUE(web.start());
        vt::test::HttpReply installer = vt::test::HttpReply::bytes("MZ installer", "application/octet-stream");
        installer.headers << qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=CNPrintSetup.exe"));
        web.queue("/CNPrintSetup.exe", installer);
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeString("cloudprint", "folder", "");
        ini.writeString("cloudprint", "installer", installerUrl());
    }
    QString installerUrl() const { return web.baseUrl() + "/CNPrintSetup.exe"; }
    vt::test::FakeHttpServer web;
};

TEST_F(MissingComponent, AnsweredYesTheInstallerIsSavedWhereTheSellerSays)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(QStringLiteral("顺丰菜鸟")));
    const QString saved = pf.path() + "CNPrintSetup.exe";
    script.clear();
    script.answer(vt::ui::Yes);
    script.fileName(saved);
    // Each file the installer's address answers with, and whether the seller was asked by then.
    vt::test::DownloadOffers offers([&] { return script.wasShown(QStringLiteral("保存文件")) ? QString("asked") : QString(); });
    press(Form1->SpeedButton5); // 快递单打印
    ASSERT_TRUE(script.wasShown(QStringLiteral("尚未安装阿里菜鸟打印组件，是否下载安装？如不安装可换其它模板用自带组件打印。")))
        << script.texts().join('|').toStdString();
    // The answer sends the hidden browser to the installer at once (or it is there already).
    ASSERT_TRUE(Form9 && (Form9->CppWebBrowser1->address() == installerUrl() || !web.requests("/CNPrintSetup.exe").isEmpty()))
        << "answered 是, but no browser went to the installer";
    EXPECT_FALSE(Form9->isVisible());
    ASSERT_TRUE(offers.waitFor(1)) << "the installer's address never answered with a file";
    EXPECT_EQ(offers.name(1), "CNPrintSetup.exe");
    ASSERT_EQ(offers.reading(1), "asked") << "the installer came, but the seller was not asked where to save it";
    ASSERT_TRUE(offers.taken(1)) << "the installer was not taken";
    ASSERT_TRUE(waitUntil([&] {
        QFile f(saved);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "MZ installer";
    })) << "the installer never landed at " << saved.toStdString();
    EXPECT_FALSE(Form9->isVisible());
    EXPECT_EQ(component.connections, 0);
}

} // namespace
