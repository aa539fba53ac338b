#pragma once
// The program as it starts, logged in to a 淘宝 shop whose peers are one fake relay on 127.0.0.1,
// with three waiting orders T1-T3 of three recipients (T3 the newest) numbered on the 电子面单
// template. Each download's order list brings one new trade of another recipient (2001, 2002, ...)
// paid after the stored orders, so the reopened list puts it first; pressDownload() holds that
// list until the test lets it land, so a landing comes exactly where a test wants it. A second
// connection to the order file stands for another machine.
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/download/DownloadFixture.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/WaitUntil.h"

#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/Relay.h"
#include "platform/db/Database.h"
#include "platform/text/Clock.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <memory>

namespace vt::test {

class LandingShop : public StartedProgram {
protected:
    // Chosen by a test class before SetUp: 订单自动合并, the 电子面单 courier tab picked, and the
    // time the program gives a waybill peer.
    bool autoMerge = true;
    bool waybillTab = true;
    int peerTimeoutMs = 20000;

    std::unique_ptr<FakeRelay> relay;
    TForm1* form = nullptr;
    // Set on the GUI thread once the list read again after the latest download shows its trade;
    // a peer of the relay may hold its answer until then (landAndWaitForTheList), so the landing
    // meets the wait. The gate opens with it (pressDownload closes it again).
    std::atomic<bool> listReopened{false};
    std::shared_ptr<ReplyGate> reopened = std::make_shared<ReplyGate>();

    // The order lists of the relay pass this gate; `served` counts the lists answered.
    std::shared_ptr<ReplyGate> landing = std::make_shared<ReplyGate>();
    std::shared_ptr<std::atomic<int>> served = std::make_shared<std::atomic<int>>(0);

    static QByteArray tradeList(const QString& trades)
    {
        return vt::text::toGbk(
            QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"trades\":{\"trade\":[%1]}}}").arg(trades));
    }
    // Trade 2000+n of its own recipient, paid after the stored orders.
    static QString newTrade(int n)
    {
        return QStringLiteral(
                   "{\"tid\":\"%1\",\"buyer_nick\":\"买家%1\",\"created\":\"2024-03-06 09:0%2:00\","
                   "\"pay_time\":\"2024-03-06 09:0%2:00\",\"payment\":\"10.00\",\"receiver_name\":\"新买家%1\","
                   "\"receiver_mobile\":\"1370000000%2\",\"receiver_state\":\"浙江省\",\"receiver_city\":\"杭州市\","
                   "\"receiver_district\":\"西湖区\",\"receiver_address\":\"文三路9号\",\"status\":\"WAIT_SELLER_SEND_GOODS\","
                   "\"type\":\"fixed\",\"orders\":{\"order\":[{\"oid\":\"o%1\",\"title\":\"商品%1\",\"num\":1,"
                   "\"price\":\"10.00\"}]}}")
            .arg(2000 + n)
            .arg(n % 10);
    }

    // Trade 2000+n to T1's recipient (name, mobile, address, shop), its line titled `title`: the
    // merge folds it and T1 into one order, headed by the line whose title sorts first (T1's is
    // 杯子).
    static QString tradeForT1(int n, const QString& title)
    {
        return QStringLiteral(
                   "{\"tid\":\"%1\",\"buyer_nick\":\"买家%1\",\"created\":\"2024-03-06 09:0%2:00\","
                   "\"pay_time\":\"2024-03-06 09:0%2:00\",\"payment\":\"10.00\",\"receiver_name\":\"收件人1\","
                   "\"receiver_mobile\":\"13900000001\",\"receiver_state\":\"浙江省\",\"receiver_city\":\"宁波市\","
                   "\"receiver_district\":\"鄞州区\",\"receiver_address\":\"中山路2号\",\"status\":\"WAIT_SELLER_SEND_GOODS\","
                   "\"type\":\"fixed\",\"orders\":{\"order\":[{\"oid\":\"o%1\",\"title\":\"%3\",\"num\":1,"
                   "\"price\":\"10.00\"}]}}")
            .arg(2000 + n)
            .arg(n % 10)
            .arg(title);
    }
    // The next download brings one trade to T1's recipient titled `title` (tradeForT1), in every
    // order list it asks for; T1 is given the shop's name, as a downloaded order carries it, so
    // the two share the merge key.
    void tradesForT1(const QString& title)
    {
        form->ADOConnection2.exec("update shou set 店铺='小店' where tid='T1'");
        const int next = served->load() + 1;
        for (const char* list : {"/ordhub/qx/order.jsp", "/ordhub/qx/orderi.jsp"})
            relay->server().on("", list, [l = landing, n = served, title, next](const HttpRequest&) {
                l->pass();
                *n = next;
                return HttpReply::bytes(tradeList(tradeForT1(next, title)));
            });
    }

    // The stored orders; a test class with other orders replaces them.
    virtual void addOrders(vt::db::Connection& c)
    {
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
    }

    // A test class adds its relay answers after these.
    void prepareFolder() override
    {
        relay = std::make_unique<FakeRelay>();
        vt::orderlist::relayHttp().reset();
        // The relay's order list waits at the gate as long as a test holds it, however long a busy
        // machine takes to the landing.
        vt::orderlist::relayHttp().setTimeouts(2000, 600000);
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        c.exec("update tuser set 用户名='小店',type='TB',ver=1,密码='1',sess='TOKEN-K',resess='RT-1',retime=:r,firsttime='',"
               "lasttime='',快递='ZTO',sesst='P1',seller_id='7',姓名='李发货',电话='0571-1234',手机='13500000000',"
               "省='浙江省',城市='杭州市',区县='西湖区',街道='文三路',详址='1号'",
               {{":r", vt::text::dateTimeText(vt::text::Clock::now())}});
        c.exec("update report set code='ZTO',numbo='',cid='12' where name='电子面单'");
        addOrders(c);
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 2);
        ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
        ini.writeString("sec", "item1", QStringLiteral("电子面单"));
        ini.writeString("secna", "radiog", "3"); // 极速接口
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", relay->host());
        // The first download asks for the full list, later ones for what came since.
        for (const char* list : {"/ordhub/qx/order.jsp", "/ordhub/qx/orderi.jsp"})
            relay->server().on("", list, [l = landing, n = served](const HttpRequest&) {
                l->pass();
                return HttpReply::bytes(tradeList(newTrade(++*n)));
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
        form->IdHTTP1.setTimeouts(2000, peerTimeoutMs);
        form->CheckBox48->setChecked(false);
        form->CheckBox47->setChecked(autoMerge); // 订单自动合并
        setDownloadWindow(form);
        press(form->SpeedButton22); // 查询
        if (waybillTab) {
            pressTab(form->TabControl1, form->CourierTabs().indexOf(QStringLiteral("电子面单")));
            ASSERT_EQ(form->SelectedCourierCaption(), QStringLiteral("电子面单"));
            ASSERT_EQ(form->WaybillApiKind, 1);
        }
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (!listReopened && landed()) {
                listReopened = true;
                reopened->open();
            }
        });
        watch.start();
        script.clear();
    }

    void TearDown() override
    {
        watch.stop();
        reopened->open();
        letLand();
        StartedProgram::TearDown();
        vt::orderlist::relayHttp().reset();
    }

    // The next order lists wait for letLand().
    void holdLanding() { landing->close(); }
    void letLand() { landing->open(); }
    // On a peer's thread: the held order list lands, and the peer goes on once the list read again
    // shows it.
    void landAndWaitForTheList()
    {
        letLand();
        reopened->pass();
    }
    // The trade the latest order list brought.
    QString latestTrade() const { return QString::number(2000 + served->load()); }

    bool orderWorkDone() const
    {
        return form->DownloadThread && form->DownloadThread->isFinished() && form->MergeWorker
               && form->MergeWorker->isFinished();
    }
    // The download and its merge have ended and the list read again shows the latest trade (as an
    // order of its own, or as a line of the order a merge put it in).
    bool landed() const { return orderWorkDone() && !form->OrderListLoading() && listed(latestTrade()); }
    bool listed(const QString& number) const
    {
        for (int r = 0; r < form->GridRowCount(); ++r)
            if (form->GridValue(r + 1, "订单号").toString() == number)
                return true;
        return false;
    }
    // 下载, as a hand presses it; its order list waits for land().
    void pressDownload()
    {
        holdLanding();
        reopened->close();
        listReopened = false;
        press(form->SpeedButton10);
        ASSERT_TRUE(form->DownloadRunning());
    }
    // The held order list comes; the download and its merge end and the list shows the new trade.
    void land()
    {
        letLand();
        ASSERT_TRUE(waitUntil([&] { return landed(); }))
            << latestTrade().toStdString() << " not listed; asked: " << relay->endpoints().join(',').toStdString()
            << "; shown: " << shown();
        QApplication::processEvents();
    }

    // The grid row of the order (its head, not a further line).
    int gridRow(const QString& tid) const
    {
        for (int r = 0; r < form->GridRowCount(); ++r)
            if (form->GridValue(r + 1, "tid").toString() == tid && form->GridValue(r + 1, "gid").toInt() < 2)
                return r;
        return -1;
    }
    // A press on the order's row, which makes it the current one.
    void clickOrder(const QString& tid, int column = 2)
    {
        const int row = gridRow(tid);
        ASSERT_GE(row, 0) << tid.toStdString();
        QTableView* g = form->DBGridEh1;
        g->scrollTo(form->DBGridEh1->model()->index(row, column));
        press(g->viewport(), g->visualRect(form->DBGridEh1->model()->index(row, column)).center());
        ASSERT_EQ(form->GridRecNo(), row + 1);
    }

    // A column of the order's line as stored.
    QString shou(const char* column, const QString& tid, int orderno = 1)
    {
        return form->ADOConnection2
            .scalar(QStringLiteral("select [%1] from shou where tid=:t and orderno=:n").arg(QString::fromUtf8(column)),
                    {{":t", tid}, {":n", orderno}})
            .toString();
    }
    // A write of another machine on the same file.
    void otherMachine(const QString& statement)
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(pf.file("order.dba")));
        other.exec(statement);
    }
    std::string shown() const { return script.texts().join('|').toStdString(); }

private:
    QTimer watch;
};

} // namespace vt::test
