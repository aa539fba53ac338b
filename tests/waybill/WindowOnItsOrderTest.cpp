// 发货 and 一单多包 from the program as it starts, opened on one order while a download adds an
// order above it, or while a second connection standing for another machine writes the order:
// each window acts on the order it was opened for, and writes nothing on an order that changed
// since it read it, naming that order. Input goes through the windows as a hand gives it.
#include "tests/app/StartedProgram.h"
#include "tests/download/DownloadFixture.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/PrivatePdfQueue.h"
#include "tests/support/WaitUntil.h"

#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/Relay.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "printing/TForm5.h"
#include "platform/text/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::waitUntil;

const QString kToken = QStringLiteral("TOKEN-K");

QByteArray tradeList(const QString& trades)
{
    return vt::text::toGbk(
        QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"trades\":{\"trade\":[%1]}}}").arg(trades));
}

// A trade of another recipient, paid after the stored orders: the reopened list puts it first.
const QString kNewTrade = QStringLiteral(
    "{\"tid\":\"2001\",\"buyer_nick\":\"买家2001\",\"created\":\"2024-03-06 09:00:00\",\"pay_time\":\"2024-03-06 09:00:00\","
    "\"payment\":\"10.00\",\"receiver_name\":\"新买家\",\"receiver_mobile\":\"13700000009\",\"receiver_state\":\"浙江省\","
    "\"receiver_city\":\"杭州市\",\"receiver_district\":\"西湖区\",\"receiver_address\":\"文三路9号\","
    "\"status\":\"WAIT_SELLER_SEND_GOODS\",\"type\":\"fixed\",\"orders\":{\"order\":[{\"oid\":\"o2001\","
    "\"title\":\"商品2001\",\"num\":1,\"price\":\"10.00\"}]}}");

// The relay's number reply for one parcel.
QByteArray numberReply(const char* number)
{
    QByteArray s = vt::text::toGbk(QStringLiteral("{\"sortation\":{\"name\":\"311 B2\"},\"waybillCode\":\"%1\"}")
                                       .arg(QString::fromLatin1(number)));
    s.replace("\"", "\\\"");
    return "{\"print_data\":\"" + s + "\"}";
}

class WindowOnItsOrder : public vt::test::StartedProgram {
protected:
    std::unique_ptr<vt::test::FakeRelay> relay;
    TForm1* form = nullptr;
    // The download's order list is held until the test lets it land; the list is then read
    // again with the new trade first.
    std::shared_ptr<std::atomic<bool>> letLand = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> listReopened{false};
    QTimer watch;

    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        vt::orderlist::relayHttp().setTimeouts(2000, 5000);
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        c.exec("update tuser set 用户名='小店',type='TB',ver=1,密码='1',sess=:s,resess='RT-1',retime=:r,firsttime='',"
               "lasttime='',快递='ZTO',sesst='P1',seller_id='7',姓名='李发货',电话='0571-1234',手机='13500000000',"
               "省='浙江省',城市='杭州市',区县='西湖区',街道='文三路',详址='1号'",
               {{":s", kToken}, {":r", vt::text::dateTimeText(vt::text::Clock::now())}});
        c.exec("update report set code='ZTO',numbo='',cid='12' where name='电子面单'");
        // Three numbered waiting orders of three recipients; T3 is the newest.
        for (int i = 1; i <= 3; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,电话,"
                   "手机,省,城市,区,详细地址,地址,内件信息,品名,数量,总数量,channel,cod,type,快单打印,已发货,sendtime,快递,快递单号,"
                   "集包地,集包地编码,目的地,目的地编码,到达,refound) values (:t,:t,1,1,0,0,'等待发货',:p,:p,:p,:n,:n,:m,:m,"
                   "'浙江省','宁波市','鄞州区','中山路2号','浙江省宁波市鄞州区中山路2号','杯子*1','杯子',1,1,'TB',false,'fixed',"
                   "false,false,0,'电子面单',:w,'杭州','C1','310','R1','-',0)",
                   {{":t", QStringLiteral("T%1").arg(i)},
                    {":p", QStringLiteral("2024-03-05 10:0%1:00").arg(i)},
                    {":n", QStringLiteral("收件人%1").arg(i)},
                    {":m", QStringLiteral("1390000000%1").arg(i)},
                    {":w", QStringLiteral("YD-T%1").arg(i)}});
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 2);
        ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
        ini.writeString("sec", "item1", QStringLiteral("电子面单"));
        ini.writeString("secna", "radiog", "3"); // 极速接口
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", relay->host());
        const QByteArray none = tradeList(QString());
        relay->server().on("", "/ordhub/qx/orderi.jsp", [none](const HttpRequest&) { return HttpReply::bytes(none); });
        const QByteArray one = tradeList(kNewTrade);
        auto served = std::make_shared<std::atomic<bool>>(false);
        relay->server().on("", "/ordhub/qx/order.jsp", [one, none, served, land = letLand](const HttpRequest&) {
            for (int i = 0; !*land && i < 4000; ++i)
                QThread::msleep(5);
            return HttpReply::bytes(served->exchange(true) ? none : one);
        });
    }

    void SetUp() override
    {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        form = Form1;
        showAt1024x768();
        form->Label61->setText(relay->base());
        form->Label65->setText(relay->base());
        form->ServerBaseUrl = relay->base();
        form->IdHTTP1.setTimeouts(2000, 20000);
        form->CheckBox48->setChecked(false);
        form->CheckBox47->setChecked(true); // 订单自动合并
        vt::test::setDownloadWindow(form);
        press(form->SpeedButton22); // 查询
        ASSERT_EQ(form->MemTableEh1->recordCount(), 3);
        pressTab(form->TabControl1, form->CourierTabs().indexOf(QStringLiteral("电子面单")));
        ASSERT_EQ(form->SelectedCourierCaption(), QStringLiteral("电子面单"));
        ASSERT_EQ(form->WaybillApiKind, 1);
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (gridRow("2001") >= 0 && landed())
                listReopened = true;
        });
        watch.start();
        script.clear();
    }

    void TearDown() override
    {
        watch.stop();
        *letLand = true;
        if (Form1)
            Form1->StopDownloadWorkers();
        StartedProgram::TearDown();
        vt::orderlist::relayHttp().reset();
    }

    bool landed() const
    {
        return form->DownloadThread && form->DownloadThread->isFinished() && form->MergeWorker
               && form->MergeWorker->isFinished();
    }
    // 下载, as a hand presses it; its order list waits for land().
    void pressDownload()
    {
        press(form->SpeedButton10);
        ASSERT_TRUE(form->DownloadRunning());
    }
    // Lets the held download land and waits until the list shows it.
    void land()
    {
        *letLand = true;
        ASSERT_TRUE(waitUntil([&] { return bool(listReopened); }, 20000)) << shown();
    }
    int gridRow(const QString& tid) const
    {
        for (int r = 0; r < form->MemTableEh1->recordCount(); ++r)
            if (form->MemTableEh1->value(r, "tid").toString() == tid)
                return r;
        return -1;
    }
    // A press on the order's row.
    void pick(const QString& tid)
    {
        const int row = gridRow(tid);
        ASSERT_GE(row, 0) << tid.toStdString();
        vt::test::pressRow(form->DBGridEh1, row, 2);
        ASSERT_EQ(form->GridRecNo(), row + 1);
    }
    QString shou(const char* column, const QString& tid)
    {
        return form->ADOConnection2
            .scalar(QStringLiteral("select %1 from shou where tid=:t").arg(QString::fromUtf8(column)), {{":t", tid}})
            .toString();
    }
    bool shipped(const char* tid)
    {
        return form->ADOConnection2.scalar("select 已发货 from shou where tid=:t", {{":t", QString::fromLatin1(tid)}}).toBool();
    }
    // A write of another machine on the same file.
    void otherMachine(const QString& statement) const
    {
        vt::db::Connection other;
        if (other.open(pf.file("order.dba")))
            other.exec(statement);
    }
    // 开始发货 in the open ship window, and the run to its end.
    void startShipping()
    {
        ASSERT_NE(Form11, nullptr);
        ASSERT_TRUE(Form11->isVisible());
        press(Form11->SpeedButton5); // 开始发货
        ASSERT_TRUE(waitUntil([] { return !Form11->Running(); }, 20000));
    }
    std::string shown() const { return script.texts().join('|').toStdString(); }

    // 一单多包 for one parcel of T1 while a download runs, landing before 确定 or during the
    // number's wait.
    void parcelsDuringADownload(bool duringWait)
    {
        relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [this, duringWait](const HttpRequest&) {
            if (duringWait) {
                *letLand = true;
                for (int i = 0; !listReopened && i < 4000; ++i)
                    QThread::msleep(5);
            }
            return HttpReply::bytes(numberReply("7500001"));
        });
        ASSERT_NO_FATAL_FAILURE(pressDownload());
        ASSERT_NO_FATAL_FAILURE(pick("T1"));
        vt::test::pickOrderMenu(form, QStringLiteral("N30")); // 一单多包
        ASSERT_TRUE(waitUntil([] { return Form27 && Form27->isVisible(); }, 5000));
        if (!duringWait)
            ASSERT_NO_FATAL_FAILURE(land());
        vt::test::enter(Form27->Edit1, "1");
        press(Form27->BitBtn1); // 确定
        ASSERT_TRUE(waitUntil([&] { return bool(listReopened); }, 20000)) << shown();
        const QStringList asked = relay->bodyTexts("waybgeta1.jsp");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(QStringLiteral("\"trade_order_list\":[\"T1\"]"))) << asked[0].toStdString();
        EXPECT_EQ(shou("快递单号", "T1"), "7500001");
        for (const char* t : {"T2", "T3"})
            EXPECT_EQ(shou("快递单号", QString::fromLatin1(t)), QStringLiteral("YD-") + t) << t;
        EXPECT_EQ(shou("快递单号", "2001"), "");
        for (const char* t : {"T1", "T2", "T3", "2001"})
            EXPECT_EQ(form->MemTableEh1->value(gridRow(QString::fromLatin1(t)), "快递单号").toString(),
                      shou("快递单号", QString::fromLatin1(t)))
                << t;
        EXPECT_TRUE(script.texts().isEmpty()) << shown();
    }
};

// 发货 opened on T1 while a download runs; the download lands before 开始发货: T1 is shipped,
// and no other order.
TEST_F(WindowOnItsOrder, ShipWindowOpenDuringADownloadShipsItsOrder)
{
    relay->always("send.jsp", "");
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(pick("T1"));
    press(form->SpeedButton12); // 发货
    ASSERT_NO_FATAL_FAILURE(land());
    ASSERT_NO_FATAL_FAILURE(startShipping());
    EXPECT_EQ(relay->bodyTexts("send.jsp"), QStringList{QStringLiteral("sess=TOKEN-K&sn=ZTO,YD-T1,T1,;")}) << shown();
    EXPECT_TRUE(shipped("T1"));
    for (const char* t : {"T2", "T3", "2001"})
        EXPECT_FALSE(shipped(t)) << t;
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("发货成功！")});
}

// 快递单打印 of T1, 是 in the ship question, then the download lands before 开始发货: the ship
// window opened by the question ships T1.
TEST_F(WindowOnItsOrder, ShipQuestionsWindowShipsTheOrderPrintedAfterADownload)
{
    const vt::test::PrivatePdfQueue pdfQueue;
    if (!pdfQueue.why().isEmpty())
        GTEST_SKIP() << pdfQueue.why().toStdString();
    form->CheckBox48->setChecked(true); // 打印后提示发货
    relay->always("send.jsp", "");
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(pick("T1"));
    script.onModal("TForm5", [&](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        vt::test::enter(dialog->ComboBox1, pdfQueue.name());
        press(dialog->BitBtn2); // 确定
        return d->result();
    });
    script.onModal("TForm29", [](QDialog*) {
        press(Form29->BitBtn2); // 是
        return int(QDialog::Accepted);
    });
    press(form->SpeedButton5); // 快递单打印
    ASSERT_TRUE(waitUntil([] { return Form11 && Form11->isVisible(); }, 20000)) << shown();
    ASSERT_NO_FATAL_FAILURE(land());
    ASSERT_NO_FATAL_FAILURE(startShipping());
    EXPECT_EQ(relay->bodyTexts("send.jsp"), QStringList{QStringLiteral("sess=TOKEN-K&sn=ZTO,YD-T1,T1,;")}) << shown();
    EXPECT_TRUE(shipped("T1"));
    for (const char* t : {"T2", "T3", "2001"})
        EXPECT_FALSE(shipped(t)) << t;
}

// Another machine ships, renumbers or deletes T1 while the ship window is open, or while the
// relay is asked: T1 is not sent (or not marked) and the seller is told which order changed.
TEST_F(WindowOnItsOrder, ShipWritesNothingOnAnOrderAnotherMachineChanged)
{
    const QString changed = QStringLiteral("订单T1在此窗口打开后已被修改（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！");
    const QString gone = QStringLiteral("订单T1已不存在（可能已被删除或在其他电脑上修改），未作任何更改！");
    const struct {
        bool duringWait;
        const char* change;
        QString message;
        int requests;
    } cases[] = {
        {false, "update shou set 已发货=true where tid='T1'", changed, 0},
        {false, "update shou set 快递单号='YD-X1' where tid='T1'", changed, 0},
        {true, "update shou set 快递单号='YD-X1' where tid='T1'", changed, 1},
        {true, "delete from shou where tid='T1'", gone, 1},
    };
    for (const auto& c : cases) { // the order deleted comes last
        const QString change = QString::fromUtf8(c.change);
        form->ADOConnection2.exec("update shou set 快递单号='YD-T1',已发货=false where tid='T1'");
        press(form->SpeedButton22); // 查询
        relay->clear();
        const QString file = pf.file("order.dba");
        relay->server().on("POST", "/ordhub/qx/send.jsp", [c, change, file](const HttpRequest&) {
            if (c.duringWait) {
                vt::db::Connection other;
                if (other.open(file))
                    other.exec(change);
            }
            return HttpReply::bytes("");
        });
        ASSERT_NO_FATAL_FAILURE(pick("T1"));
        press(form->SpeedButton12); // 发货
        if (!c.duringWait)
            otherMachine(change);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(startShipping());
        EXPECT_EQ(relay->bodyTexts("send.jsp").size(), c.requests) << c.change;
        EXPECT_TRUE(script.wasShown(c.message)) << c.change << ": " << shown();
        EXPECT_EQ(form->ADOConnection2.scalar("select sendtime from shou where tid='T1'").toDouble(), 0.0) << c.change;
        for (const char* t : {"T2", "T3"})
            EXPECT_FALSE(shipped(t)) << t;
    }
}

// 一单多包 opened on T1; the download lands before 确定, or while the number is asked for: the
// number is asked for T1 and stored on T1, and the list shows it on T1's row.
TEST_F(WindowOnItsOrder, ParcelNumberLandsOnItsOrderWhenADownloadLandsBeforeTheConfirm)
{
    parcelsDuringADownload(false);
}

TEST_F(WindowOnItsOrder, ParcelNumberLandsOnItsRowWhenADownloadLandsDuringTheWait)
{
    parcelsDuringADownload(true);
}

// Another machine stores a number on T1 (or deletes it) while 一单多包 is open or while the
// number is asked for: T1 keeps what the other machine wrote, and the number issued here is
// named and kept in the file of unstored numbers.
TEST_F(WindowOnItsOrder, ParcelNumberNeverReplacesAnotherMachinesNumber)
{
    const QString unstored = pf.file("未保存的单号.txt");
    const struct {
        bool duringWait;
        const char* change;
        const char* message;
        const char* kept;
        int requests;
    } cases[] = {
        {false, "update shou set 快递单号='YD-OTHER' where tid='T1'",
         "订单T1在此窗口打开后已被修改（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！", "YD-OTHER", 0},
        {true, "update shou set 快递单号='YD-OTHER' where tid='T1'",
         "订单T1等待期间已有单号YD-OTHER（保留），本次获取的单号7500001未保存。\n该单号已记入“%1”。", "YD-OTHER", 1},
        {true, "delete from shou where tid='T1'",
         "订单T1已被删除，获取的单号7500001未保存。\n该单号已记入“%1”。", "", 1},
    };
    for (const auto& c : cases) { // the order deleted comes last
        QFile::remove(unstored);
        form->ADOConnection2.exec("update shou set 快递单号='YD-T1' where tid='T1'");
        press(form->SpeedButton22); // 查询
        relay->clear();
        const QString change = QString::fromUtf8(c.change);
        const QString file = pf.file("order.dba");
        relay->server().on("POST", "/ordhub/qx/waybgeta1.jsp", [c, change, file](const HttpRequest&) {
            if (c.duringWait) {
                vt::db::Connection other;
                if (other.open(file))
                    other.exec(change);
            }
            return HttpReply::bytes(numberReply("7500001"));
        });
        ASSERT_NO_FATAL_FAILURE(pick("T1"));
        vt::test::pickOrderMenu(form, QStringLiteral("N30")); // 一单多包
        ASSERT_TRUE(waitUntil([] { return Form27 && Form27->isVisible(); }, 5000));
        if (!c.duringWait)
            otherMachine(change);
        vt::test::enter(Form27->Edit1, "1");
        script.clear();
        press(Form27->BitBtn1); // 确定
        EXPECT_EQ(relay->bodyTexts("waybgeta1.jsp").size(), c.requests) << c.change;
        EXPECT_EQ(shou("快递单号", "T1"), QString::fromLatin1(c.kept)) << c.change;
        if (*c.kept)
            EXPECT_EQ(form->MemTableEh1->value(gridRow("T1"), "快递单号").toString(), shou("快递单号", "T1")) << c.change;
        EXPECT_EQ(script.texts(), QStringList{QString::fromUtf8(c.message).replace("%1", QDir::toNativeSeparators(unstored))})
            << shown();
        QFile kept(unstored);
        EXPECT_EQ(kept.open(QIODevice::ReadOnly) && kept.readAll().contains("7500001"), c.requests == 1) << c.change;
        Form27->hide();
    }
}

} // namespace
