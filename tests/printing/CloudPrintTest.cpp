// Cloud printing from the main window and the print dialog against a fake print component
// (a WebSocket server on the loopback interface) that records every command and answers.
#include "FakeCloudComponent.h"
#include "tests/support/ListSettle.h"
#include "TemplateFixture.h"
#include "download/TForm9.h"
#include "platform/browser/Browser.h"
#include "platform/net/WebSocketClient.h"
#include "platform/os/PrinterQueueFake.h"
#include "printing/CloudPreview.h"
#include "printing/CloudPrintClient.h"
#include "printing/TForm28.h"
#include "printing/TForm5.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTableView>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

using vt::test::FakeComponent;
using vt::test::TemplateFixture;

using vt::test::waitUntil;

class CloudPrint : public TemplateFixture {
protected:
    QStringList storedCommon() const override { return {"圆通快递", "顺丰菜鸟"}; }

    void SetUp() override
    {
        TemplateFixture::SetUp();
        component = std::make_unique<FakeComponent>();
        setCloudSettings(component->port(), folder.path() + "cn/CNPrintClient", 30);
        QDir().mkpath(folder.path() + "cn/output/p");
        form->Printers = std::make_shared<vt::os::FakePrinterQueue>();
        auto& c = form->ADOConnection2;
        c.exec("update report set did='101',code='SF' where id='cn7'");
        c.exec("update tuser set 快递='SF',地址='北京路1号',姓名='店主',手机='13900000000'");
        for (int i = 1; i <= 3; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,pay_time,paytime,creatime,姓名,name,省,"
                   "快递单号,内件信息,快单打印,outb) values (:t,:t,1,1,0,'等待发货',:p,:p,:p,'钱十','钱十','浙江省','',"
                   "'',false,0)",
                   {{":t", QStringLiteral("E%1").arg(i)}, {":p", QStringLiteral("2024-03-05 %1:00:00").arg(15 + i)}});
        c.exec("update shou set outb=0");
        for (const char* tid : {"A1", "E1", "E2", "E3"})
            c.exec("update shou set 快递单号=:n where tid=:t", {{":n", QStringLiteral("SF-") + tid}, {":t", QString::fromUtf8(tid)}});
        form->ADOTable1.requery();
        Form2->ReloadKeepingPosition();
        form->OpenGridTable();
        vt::test::settleOrderList();
        selectCourier("顺丰菜鸟");
    }
    void TearDown() override
    {
        component.reset();
        TemplateFixture::TearDown();
    }

    void setCloudSettings(int port, const QString& componentFolder, int timeoutSeconds)
    {
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        ini.writeInteger("cloudprint", "port", port);
        ini.writeString("cloudprint", "folder", componentFolder);
        ini.writeInteger("cloudprint", "timeout", timeoutSeconds);
        ini.writeString("cloudprint", "host", "cloudprint.example");
        ini.writeString("cloudprint", "customarea", "123456");
    }
    void tick(const QStringList& tids)
    {
        form->ADOConnection2.exec("update shou set gid=0 where gid=1");
        for (const QString& t : tids)
            form->ADOConnection2.exec("update shou set gid=1 where tid=:t and orderno=1", {{":t", t}});
        form->OpenGridTable();
        vt::test::settleOrderList();
    }
    // Ticked orders in list order.
    QStringList tickedInListOrder() const
    {
        QStringList out;
        for (int r = 0; r < form->GridRowCount(); ++r)
            if (form->GridValue(r + 1, "gid").toInt() == 1)
                out << form->GridValue(r + 1, "tid").toString();
        return out;
    }
    void goTo(const QString& tid)
    {
        const int r = gridRow(tid);
        ASSERT_GE(r, 0) << tid.toStdString();
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(r, 1));
    }
    QString number(const QString& tid) { return shou("快递单号", tid).toString(); }
    bool printed(const QString& tid, int orderno = 1) { return shou("快单打印", tid, orderno).toBool(); }
    vt::printing::CloudPrintClient* client() const { return Form5 ? Form5->Cloud : nullptr; }

    // The program and the component in step: a marker the component sends after its texts comes
    // back through the program's connection once the program has handled every text before it, and
    // the component has every frame the program sent before the marker once the marker arrives.
    void inStep()
    {
        const QString marker = QStringLiteral(R"({"cmd":"inStep"})");
        ASSERT_NE(client(), nullptr);
        vt::net::WebSocketClient* socket = client()->socket();
        bool handled = false;
        const auto c = QObject::connect(socket, &vt::net::WebSocketClient::textReceived, [&](const QString& t) {
            if (t == marker)
                handled = true;
        });
        component->send(marker.toUtf8());
        const bool came = waitUntil([&] { return handled; });
        QObject::disconnect(c);
        ASSERT_TRUE(came) << "the program never received the marker";
        const qsizetype before = component->frames.count(marker);
        socket->sendText(marker);
        ASSERT_TRUE(waitUntil([&] { return component->frames.count(marker) > before; }))
            << "the component never received the marker";
    }

    std::unique_ptr<FakeComponent> component;
};

} // namespace

TEST_F(CloudPrint, PrintCountsEveryTickedOrderInTheDialog)
{
    tick({"A1", "E1"});
    vt::ui::Script script;
    QString progress;
    int count = 0;
    script.onModal("TForm5", [&](QDialog*) {
        progress = Form5->Label7->text();
        count = Form5->TickedOrderCount;
        return int(QDialog::Rejected);
    });
    pressButton(form->SpeedButton5);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(progress, "1 / 2");
    // One dialog for both orders, after the component was reached once and made ready to print
    // (not for previews in the browser).
    int dialogs = 0;
    for (const vt::ui::Shown& x : script.shown())
        dialogs += x.kind == vt::ui::Shown::Modal && x.text == "TForm5";
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(component->connections, 1);
    ASSERT_NE(client(), nullptr);
    EXPECT_FALSE(client()->CloudClientFolder.isEmpty());
    EXPECT_FALSE(client()->PreviewInBrowser);
    EXPECT_NO_FATAL_FAILURE(inStep());
    EXPECT_TRUE(component->prints().isEmpty());
    EXPECT_FALSE(printed("A1"));
}

TEST_F(CloudPrint, BatchRunsPausesAndResumesAndLeavesARefundOut)
{
    // E2 has no number and a refund asked for: the list leaves it out, so the batch never sees it.
    form->ADOConnection2.exec("update shou set 快递单号='',退款='已申请' where tid='E2'");
    tick({"A1", "M1", "E1", "E2", "E3"});
    const QStringList order = tickedInListOrder();
    ASSERT_EQ(order.size(), 4) << order.join(",").toStdString();
    ASSERT_FALSE(order.contains("E2"));
    component->settingsReply = R"({"cmd":"getPrinterConfig","printer":{"name":"P","needTopLogo":true,"needBottomLogo":true,)"
                               R"("horizontalOffset":15,"verticalOffset":-3,"paperSize":{"width":100,"height":180}},"status":"success"})";
    component->render = FakeComponent::Render::Manual;
    QStringList progress;
    vt::ui::Script script;
    script.onModal("TForm5", [&](QDialog*) {
        // The component's settings fill the dialog; the logo box sends its own command.
        EXPECT_TRUE(waitUntil([&] { return Form5->Edit2->text() == "1.5"; }));
        EXPECT_EQ(Form5->Edit1->text(), "-0.3");
        EXPECT_TRUE(Form5->CheckBox1->isChecked());
        progress << Form5->Label7->text();
        pressButton(Form5->BitBtn2);
        EXPECT_EQ(Form5->BitBtn2->text(), "暂停");
        EXPECT_FALSE(Form5->BitBtn3->isEnabled());
        EXPECT_TRUE(waitUntil([&] { return component->prints().size() == 1; }));
        component->notify(component->lastTask());
        EXPECT_TRUE(waitUntil([&] { return component->prints().size() == 2; }));
        progress << Form5->Label7->text();
        // Paused while the second order is in flight: its notice marks it and sends nothing.
        pressButton(Form5->BitBtn2);
        EXPECT_EQ(Form5->BitBtn2->text(), "继续");
        EXPECT_TRUE(Form5->BitBtn3->isEnabled());
        component->notify(component->lastTask());
        EXPECT_NO_FATAL_FAILURE(inStep());
        EXPECT_EQ(component->prints().size(), 2);
        // Resumed: the next order goes out, not the one already printed.
        pressButton(Form5->BitBtn2);
        EXPECT_TRUE(waitUntil([&] { return component->prints().size() == 3; }));
        component->render = FakeComponent::Render::Whole;
        component->notify(component->lastTask());
        EXPECT_TRUE(waitUntil([&] { return Form5->BitBtn1->text() == "完成"; }));
        progress << Form5->Label7->text();
        EXPECT_FALSE(Form5->BitBtn2->isVisible());
        EXPECT_FALSE(Form5->BitBtn3->isVisible());
        pressButton(Form5->BitBtn1);
        return int(QDialog::Accepted);
    });
    pressButton(form->SpeedButton5);

    QStringList sent, expected, tasks;
    for (const QJsonObject& t : component->prints()) {
        sent << FakeComponent::documents(t);
        tasks << t.value("taskID").toString();
        EXPECT_EQ(t.value("printer").toString(), Form5->ComboBox1->currentText());
    }
    for (const QString& tid : order)
        if (tid != "E2")
            expected << number(tid);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(QSet<QString>(tasks.begin(), tasks.end()).size(), tasks.size());
    EXPECT_EQ(number("E2"), "");
    EXPECT_FALSE(printed("E2"));
    EXPECT_EQ(form->WaybillCallMode, 0);
    ASSERT_EQ(progress.size(), 3);
    EXPECT_EQ(progress[0], "1 / 4");
    EXPECT_EQ(progress[2], "4 / 4");
    for (const QString& tid : order)
        EXPECT_EQ(printed(tid), tid != "E2") << tid.toStdString();
    EXPECT_TRUE(printed("M1", 2));
    EXPECT_EQ(shou("outb", "M1", 2).toInt(), 1);
    // Settings asked for, the logo box's command, the full settings before the batch.
    const QStringList cmds = component->commands();
    ASSERT_GE(cmds.size(), 3);
    EXPECT_EQ(cmds.mid(0, 3), (QStringList{"getPrinterConfig", "setPrinterConfig", "setPrinterConfig"}));
    EXPECT_TRUE(component->frames[1].contains(R"("printer":{"name":")"));
    EXPECT_TRUE(component->frames[1].endsWith(R"("needTopLogo":true,"needBottomLogo":true}})"));
    EXPECT_TRUE(component->frames[2].contains(R"("horizontalOffset":15,"verticalOffset":-3,)"));
}

TEST_F(CloudPrint, AnOrderAdvancesOnceWhateverNoticesArrive)
{
    tick({"A1", "E1"});
    const QStringList order = tickedInListOrder();
    ASSERT_EQ(order.size(), 2);
    form->ADOConnection2.exec("update shou set 重量=2,快递单号='P1 P2' where tid=:t", {{":t", order[0]}});
    form->OpenGridTable();
    vt::test::settleOrderList();
    component->render = FakeComponent::Render::Manual;
    vt::ui::Script script;
    script.onModal("TForm5", [&](QDialog*) {
        pressButton(Form5->BitBtn2);
        EXPECT_TRUE(waitUntil([&] { return component->prints().size() == 1; }));
        const QString first = component->lastTask();
        EXPECT_EQ(FakeComponent::documents(component->prints()[0]), (QStringList{"P1", "P2"}));
        component->notify(first, {"P1"});
        component->notify(first, {"P1"});
        component->notify(QStringLiteral("999"), {"P2"}); // another task's notice
        EXPECT_NO_FATAL_FAILURE(inStep());
        EXPECT_EQ(component->prints().size(), 1);
        EXPECT_FALSE(printed(order[0]));
        component->notify(first, {"P2"});
        EXPECT_TRUE(waitUntil([&] { return component->prints().size() == 2; }));
        EXPECT_TRUE(printed(order[0]));
        // Late and repeated notices of the first order change nothing.
        component->notify(first, {"P2"});
        component->notify(first);
        EXPECT_NO_FATAL_FAILURE(inStep());
        EXPECT_EQ(component->prints().size(), 2);
        EXPECT_NE(Form5->BitBtn1->text(), "完成");
        component->notify(component->lastTask());
        EXPECT_TRUE(waitUntil([&] { return Form5->BitBtn1->text() == "完成"; }));
        EXPECT_EQ(component->prints().size(), 2);
        pressButton(Form5->BitBtn1);
        return int(QDialog::Accepted);
    });
    pressButton(form->SpeedButton5);
    EXPECT_TRUE(printed(order[1]));
}

TEST_F(CloudPrint, SingleOrderPrintsAndFinishes)
{
    goTo("E1");
    vt::ui::Script script;
    script.onModal("TForm5", [&](QDialog*) {
        EXPECT_TRUE(Form5->CheckBox1->isVisible());
        pressButton(Form5->BitBtn2);
        EXPECT_TRUE(waitUntil([&] { return Form5->BitBtn1->text() == "完成"; }));
        EXPECT_EQ(Form5->CloudPrintDone, 1);
        pressButton(Form5->BitBtn1);
        return int(QDialog::Accepted);
    });
    pressButton(form->SpeedButton5);
    ASSERT_EQ(component->prints().size(), 1);
    EXPECT_EQ(FakeComponent::documents(component->prints()[0]), QStringList{"SF-E1"});
    EXPECT_TRUE(printed("E1"));
    EXPECT_EQ(Form5->BitBtn2->text(), "确定");
}

TEST_F(CloudPrint, MissingRefusedAndSilentComponents)
{
    goTo("E1");
    {
        // Not installed: the user is offered the installer and declines.
        setCloudSettings(component->port(), "", 30);
        vt::ui::Script script;
        script.answer(vt::ui::No);
        pressButton(form->SpeedButton5);
        EXPECT_TRUE(script.wasShown("尚未安装阿里菜鸟打印组件，是否下载安装？如不安装可换其它模板用自带组件打印。"));
        EXPECT_TRUE(component->frames.isEmpty());
    }
    {
        // Installed, but nothing answers on the port.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closed = probe.serverPort();
        probe.close();
        setCloudSettings(closed, folder.path() + "cn/", 30);
        vt::ui::Script script;
        pressButton(form->SpeedButton5);
        EXPECT_TRUE(script.wasShown("阿里菜鸟打印组件未启动，现已启动，请重试！"));
        EXPECT_TRUE(client()->CloudClientFolder.isEmpty());
    }
    // The component answers nothing to a print: the batch stops with a message and resumes
    // once the component answers again.
    setCloudSettings(component->port(), folder.path() + "cn/", 1);
    tick({"A1", "E1"});
    const QStringList order = tickedInListOrder();
    ASSERT_EQ(order.size(), 2);
    component->render = FakeComponent::Render::Silent;
    vt::ui::Script script;
    script.onModal("TForm5", [&](QDialog*) {
        pressButton(Form5->BitBtn2);
        EXPECT_TRUE(waitUntil([&] { return Form5->BitBtn2->text() == "继续"; }));
        EXPECT_TRUE(script.wasShown("菜鸟打印组件没有响应，请检查打印组件后重试！"));
        EXPECT_TRUE(Form5->BitBtn3->isEnabled());
        component->render = FakeComponent::Render::Whole;
        pressButton(Form5->BitBtn2);
        EXPECT_TRUE(waitUntil([&] { return Form5->BitBtn1->text() == "完成"; }));
        pressButton(Form5->BitBtn1);
        return int(QDialog::Accepted);
    });
    pressButton(form->SpeedButton5);
    QStringList sent;
    for (const QJsonObject& t : component->prints())
        sent << FakeComponent::documents(t);
    EXPECT_EQ(sent, (QStringList{number(order[0]), number(order[0]), number(order[1])}));
    EXPECT_TRUE(printed("A1"));
    EXPECT_TRUE(printed("E1"));
}

TEST_F(CloudPrint, PreviewShowsThePictureInItsOwnWindowAndMarksNothing)
{
    goTo("E1");
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    component->previewReply = R"({"cmd":"print","previewImage":["http://127.0.0.1:13528/p/1.jpg"],"taskStatus":"rendered"})";
    vt::ui::Script script;
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                      form->SpeedButton8->mapTo(form, form->SpeedButton8->rect().center()));
    // The preview window shows at once, one label wide and within the screen, and its browser
    // shows the picture; the authorisation window stays closed.
    ASSERT_NE(client()->previewWindow(), nullptr);
    vt::printing::CloudPreview* preview = client()->previewWindow();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("快递单预览"));
    EXPECT_EQ(preview->width(), qRound(398 * preview->screen()->logicalDotsPerInchX() / 96.0));
    EXPECT_LE(preview->frameGeometry().height(), preview->screen()->availableGeometry().height());
    EXPECT_FALSE(preview->isFullScreen() || preview->isMaximized());
    EXPECT_FALSE(Form9 && Form9->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        return preview->browser->address().endsWith("prew.html#http://127.0.0.1:13528/p/1.jpg");
    })) << preview->browser->address().toStdString();
    ASSERT_EQ(component->frames.size(), 1);
    EXPECT_TRUE(component->frames[0].contains(R"("preview":true,"printer":"")"));
    EXPECT_FALSE(printed("E1"));

    // Without the browser the picture viewer opens files of the output folder only.
    QFile(folder.path() + "cn/output/p/1.jpg").open(QIODevice::WriteOnly);
    QFile(folder.path() + "secret.jpg").open(QIODevice::WriteOnly);
    client()->PreviewInBrowser = false;
    for (const char* address : {"http://127.0.0.1:13528/p/1.jpg", "http://127.0.0.1:13528/../../secret.jpg",
                                "http://127.0.0.1:13528//etc/x.jpg", "http://127.0.0.1:13528/p/none.jpg"}) {
        component->previewReply = QByteArray(R"({"previewImage":[")") + address + R"("]})";
        vt::test::press(form->SpeedButton8);
        // The reply handled is the last word: the file is opened there or not at all.
        EXPECT_TRUE(waitUntil([&] { return client()->CloudReplyText == component->previewReply; })) << address;
    }
    EXPECT_EQ(script.opened(), QStringList{QDir(folder.path() + "cn/output/p/1.jpg").canonicalPath()});
}

// 应用 in the print dialog sends the typed offsets to the component; 取消 closes it and the order
// list shows what changed in the file meanwhile.
TEST_F(CloudPrint, ApplySendsTheOffsetsAndCancelReloadsTheList)
{
    tick({"A1", "E1"});
    component->settingsReply = R"({"cmd":"getPrinterConfig","printer":{"name":"P","needTopLogo":false,"needBottomLogo":false,)"
                               R"("horizontalOffset":7,"verticalOffset":0,"paperSize":{"width":100,"height":180}},"status":"success"})";
    vt::ui::Script script;
    QString applied;
    script.onModal("TForm5", [&](QDialog*) {
        // The component's settings fill the dialog before the seller types.
        EXPECT_TRUE(waitUntil([&] { return Form5->Edit2->text() == "0.7"; })) << Form5->Edit2->text().toStdString();
        vt::test::enter(Form5->Edit1, "0.5");
        vt::test::enter(Form5->Edit2, "1.2");
        const int before = component->frames.size();
        vt::test::press(Form5->BitBtn1); // 应用
        EXPECT_TRUE(waitUntil([&] { return component->frames.size() > before; }));
        if (component->frames.size() > before)
            applied = component->frames.last();
        form->ADOConnection2.exec("update shou set 姓名='孙十一' where tid='E1'");
        vt::test::press(Form5->BitBtn3); // 取消
        return int(QDialog::Rejected);
    });
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    ASSERT_TRUE(form->SpeedButton5->isVisible());
    vt::test::press(form->SpeedButton5); // 快递单打印
    EXPECT_TRUE(applied.contains(R"("cmd":"setPrinterConfig")")) << applied.toStdString();
    EXPECT_TRUE(applied.contains(R"("horizontalOffset":12,"verticalOffset":5,)")) << applied.toStdString();
    const int r = gridRow("E1");
    ASSERT_GE(r, 0);
    EXPECT_EQ(form->GridValue(r + 1, "姓名").toString().toStdString(), "孙十一");
}

namespace {

// The print dialog opened with 快递单打印 pressed on the shown main window.
void pressPrintOnTheShownWindow(TForm1* form)
{
    form->show();
    form->resize(1024, 768);
    QApplication::processEvents();
    ASSERT_TRUE(form->SpeedButton5->isVisible());
    vt::test::press(form->SpeedButton5); // 快递单打印
}

void pressBox(QCheckBox* box) { vt::test::press(box, QPoint(6, box->height() / 2)); }

} // namespace

// The logo choice and offsets go to rm.dba with 应用; a rm.dba that takes no write is told.
TEST_F(CloudPrint, ApplyStoresTheLogoChoiceAndAnUnwritableSettingsFileIsTold)
{
    goTo("E1");
    vt::ui::Script script;
    bool logo = false;
    QStringList told;
    script.onModal("TForm5", [&](QDialog*) {
        EXPECT_TRUE(waitUntil([&] { return component->commands().contains("getPrinterConfig"); }));
        pressBox(Form5->CheckBox1);
        logo = Form5->CheckBox1->isChecked();
        vt::test::press(Form5->BitBtn1); // 应用
        EXPECT_EQ(vt::text::IniFile(folder.file("rm.dba")).readInteger(form->CurrentReportFile, "logo", -1), logo ? 1 : 0);
        // rm.dba turned into a folder: no write can replace it.
        EXPECT_TRUE(QFile::remove(folder.file("rm.dba")));
        EXPECT_TRUE(QDir().mkdir(folder.file("rm.dba")));
        script.clear();
        vt::test::press(Form5->BitBtn1); // 应用
        told = script.texts();
        vt::test::press(Form5->BitBtn3); // 取消
        return int(QDialog::Rejected);
    });
    ASSERT_NO_FATAL_FAILURE(pressPrintOnTheShownWindow(form));
    EXPECT_EQ(told, QStringList{QStringLiteral("打印设置无法保存：Unable to write to ") + folder.file("rm.dba")});
}

// A component that restarted between two commands gets the second one on a new connection.
TEST_F(CloudPrint, ACommandAfterTheComponentDroppedTheConnectionIsSentAgain)
{
    goTo("E1");
    vt::ui::Script script;
    script.onModal("TForm5", [&](QDialog*) {
        EXPECT_TRUE(waitUntil([&] { return component->commands().contains("getPrinterConfig"); }));
        EXPECT_TRUE(component->drop());
        EXPECT_TRUE(waitUntil([&] { return !client()->socket()->isConnected(); }));
        component->frames.clear();
        pressBox(Form5->CheckBox1); // 打印快递LOGO
        EXPECT_TRUE(waitUntil([&] { return !component->frames.isEmpty(); }));
        vt::test::press(Form5->BitBtn3); // 取消
        return int(QDialog::Rejected);
    });
    ASSERT_NO_FATAL_FAILURE(pressPrintOnTheShownWindow(form));
    EXPECT_EQ(component->connections, 2);
    EXPECT_EQ(component->commands(), QStringList{"setPrinterConfig"});
}

// A cloud print that reached 完成, closed with × or Esc instead of 完成: the dialog opens the next
// time ready, with 确定 and 取消 to press and 应用 in place of 完成.
TEST_F(CloudPrint, ClosedAfterTheFinishTheDialogOpensReady)
{
    const struct {
        const char* how;
        const char* printed; // the order printed to 完成
        const char* next;    // the order the dialog opens for next
    } cases[] = {{"×", "E1", "E2"}, {"Esc", "E2", "E3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        vt::ui::Script script;
        int opened = 0;
        script.onModal("TForm5", [&](QDialog*) {
            ++opened;
            vt::test::press(Form5->BitBtn2); // 确定
            EXPECT_TRUE(waitUntil([&] { return Form5->BitBtn1->text() == "完成"; }));
            EXPECT_FALSE(Form5->BitBtn2->isVisible());
            EXPECT_FALSE(Form5->BitBtn3->isVisible());
            if (QString::fromUtf8(c.how) == QStringLiteral("×"))
                vt::test::press(Form5->SpeedButton4);
            else
                vt::test::key(Form5, Qt::Key_Escape);
            EXPECT_FALSE(Form5->isVisible());
            return int(QDialog::Rejected);
        });
        script.onModal("TForm5", [&](QDialog*) {
            ++opened;
            EXPECT_TRUE(Form5->BitBtn2->isVisible());
            EXPECT_EQ(Form5->BitBtn2->text(), "确定");
            EXPECT_TRUE(Form5->BitBtn3->isVisible());
            EXPECT_TRUE(Form5->BitBtn3->isEnabled());
            EXPECT_EQ(Form5->BitBtn1->text(), "应用");
            vt::test::press(Form5->BitBtn3); // 取消
            return int(QDialog::Rejected);
        });
        goTo(QString::fromUtf8(c.printed));
        ASSERT_NO_FATAL_FAILURE(pressPrintOnTheShownWindow(form));
        EXPECT_TRUE(printed(QString::fromUtf8(c.printed)));
        goTo(QString::fromUtf8(c.next));
        ASSERT_NO_FATAL_FAILURE(pressPrintOnTheShownWindow(form));
        EXPECT_EQ(opened, 2) << script.texts().join('|').toStdString();
        EXPECT_FALSE(printed(QString::fromUtf8(c.next)));
    }
}

// 取消 after a print the component never answered sends the seller to check the printer.
TEST_F(CloudPrint, CancelAfterAnUnansweredPrintTellsToCheckThePrinter)
{
    setCloudSettings(component->port(), folder.path() + "cn/", 1);
    tick({"A1", "E1"});
    component->render = FakeComponent::Render::Silent;
    vt::ui::Script script;
    QStringList told;
    script.onModal("TForm5", [&](QDialog*) {
        vt::test::press(Form5->BitBtn2); // 确定
        EXPECT_TRUE(waitUntil([&] { return Form5->BitBtn2->text() == "继续"; }));
        script.clear();
        vt::test::press(Form5->BitBtn3); // 取消
        told = script.texts();
        return int(QDialog::Rejected);
    });
    ASSERT_NO_FATAL_FAILURE(pressPrintOnTheShownWindow(form));
    EXPECT_EQ(told, QStringList{QStringLiteral("请检查打印机是否正常连接或者在屏幕右下角右键点击菜鸟打印组件退出后重新打开！")});
    EXPECT_FALSE(printed("A1"));
    EXPECT_FALSE(printed("E1"));
}

// The component's port and waits read from an edited settings file stay in range: a port that
// is none reads as the default, a wait in seconds never overflows into a negative time.
TEST(CloudPrintSettingsFile, HostileNumbersAreKeptInRange)
{
    const struct {
        const char* port;
        const char* connect;
        const char* answer;
        int portRead, connectRead, answerRead;
    } cases[] = {
        {"70000", "-1", "2147483647", 13528, 100, 3600 * 1000},
        {"0", "2147483647", "0", 13528, 3600 * 1000, 1000},
        {"-80", "0x7fffffff", "-2147483648", 13528, 3600 * 1000, 1000},
        {"13600", "5000", "45", 13600, 5000, 45000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        vt::test::TempProgramFolder folder;
        folder.writeFile("vsxut.dba", QStringLiteral("[cloudprint]\nport=%1\nconnecttimeout=%2\ntimeout=%3\n")
                                          .arg(QString::fromLatin1(c.port), QString::fromLatin1(c.connect),
                                               QString::fromLatin1(c.answer))
                                          .toLatin1());
        const vt::printing::CloudPrintSettings s = vt::printing::CloudPrintSettings::read(folder.path());
        EXPECT_EQ(s.port, c.portRead);
        EXPECT_EQ(s.connectTimeoutMs, c.connectRead);
        EXPECT_EQ(s.answerTimeoutMs, c.answerRead);
    }
}
