// The order list keeps its current order by key through every re-read (a download landing, a
// sort, 查询, a refresh after a command); an order that left the list leaves no current order,
// and a command on "the order" then acts on none. A number typed into the 快递单号 cell reaches
// its order when a download lands before the cell is left. 选择/取消 and 综合查询 tick and list
// as the list's condition says. Driven in the program as it starts, with a relay that holds the
// download's order list until the test lets it land.
#include "tests/app/StartedProgram.h"
#include "tests/download/DownloadFixture.h"
#include "tests/support/FakeRelay.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/WaitUntil.h"

#include "download/TMyThreada.h"
#include "download/TMyThreadb.h"
#include "orderlist/GridOrder.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/Relay.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::waitUntil;

QByteArray tradeList(const QString& trades)
{
    return vt::text::toGbk(
        QStringLiteral("{\"trades_sold_get_response\":{\"has_next\":false,\"trades\":{\"trade\":[%1]}}}").arg(trades));
}

// Paid after the stored orders: the reopened list, newest first, puts it on its first row.
QString newTrade()
{
    return QStringLiteral(
        "{\"tid\":\"2001\",\"buyer_nick\":\"买家2001\",\"created\":\"2024-03-06 09:00:00\",\"pay_time\":\"2024-03-06 09:00:00\","
        "\"payment\":\"10.00\",\"receiver_name\":\"新买家\",\"receiver_mobile\":\"13700000009\",\"receiver_state\":\"浙江省\","
        "\"receiver_city\":\"杭州市\",\"receiver_district\":\"西湖区\",\"receiver_address\":\"文三路9号\","
        "\"status\":\"WAIT_SELLER_SEND_GOODS\",\"type\":\"fixed\",\"orders\":{\"order\":[{\"oid\":\"o2001\","
        "\"title\":\"商品2001\",\"num\":1,\"price\":\"10.00\"}]}}");
}

class ListKeepsItsOrder : public vt::test::StartedProgram {
protected:
    std::unique_ptr<vt::test::FakeRelay> relay;
    TForm1* form = nullptr;
    std::atomic<bool> letLand{false}; // the relay holds the order list until this is set

    void prepareFolder() override
    {
        relay = std::make_unique<vt::test::FakeRelay>();
        vt::orderlist::relayHttp().reset();
        vt::orderlist::relayHttp().setTimeouts(2000, 5000);
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        c.exec("update tuser set 用户名='小店',type='TB',ver=1,密码='1',sess='TOKEN-K',resess='RT-1',retime=:r,firsttime='',"
               "lasttime='',快递='ZTO',sesst='P1',seller_id='7'",
               {{":r", vt::text::dateTimeText(vt::text::Clock::now())}});
        c.exec("update report set code='ZTO',numbo='',cid='12' where name='电子面单'");
        // Three numbered waiting orders of three recipients, T3 the newest; T3 was merged with a
        // second row (gid 3), which no tick command touches.
        for (int i = 1; i <= 3; ++i)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,电话,"
                   "手机,省,城市,区,详细地址,地址,内件信息,品名,数量,总数量,channel,cod,type,快单打印,已发货,sendtime,快递,快递单号,"
                   "集包地,集包地编码,目的地,目的地编码,到达,refound) values (:t,:t,1,:c,0,0,'等待发货',:p,:p,:p,:n,:n,:m,:m,"
                   "'浙江省','宁波市','鄞州区','中山路2号','浙江省宁波市鄞州区中山路2号','杯子*1','杯子',1,1,'TB',false,'fixed',"
                   "false,false,0,'电子面单',:w,'杭州','C1','310','R1','-',0)",
                   {{":t", QStringLiteral("T%1").arg(i)},
                    {":c", i == 3 ? 2 : 1},
                    {":p", QStringLiteral("2024-03-05 10:0%1:00").arg(i)},
                    {":n", QStringLiteral("收件人%1").arg(i)},
                    {":m", QStringLiteral("1390000000%1").arg(i)},
                    {":w", QStringLiteral("YD-T%1").arg(i)}});
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,手机,省,"
               "城市,区,详细地址,地址,品名,数量,channel,type,快递,到达) select tid,订单号,2,2,3,0,statu,pay_time,paytime,creatime,"
               "姓名,name,手机,省,城市,区,详细地址,地址,'杯垫',1,channel,type,快递,到达 from shou where tid='T3'");
        vt::text::IniFile ini(pf.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 2);
        ini.writeString("sec", "item0", QStringLiteral("圆通快递"));
        ini.writeString("sec", "item1", QStringLiteral("电子面单"));
        ini.writeString("secna", "radiog", "3"); // 极速接口
        for (const char* s : {"relay", "gateway", "eorder", "area"})
            ini.writeString(s, "host", relay->host());
        const QByteArray none = tradeList(QString());
        relay->server().on("", "/ordhub/qx/orderi.jsp", [none](const HttpRequest&) { return HttpReply::bytes(none); });
        const QByteArray one = tradeList(newTrade());
        auto served = std::make_shared<std::atomic<bool>>(false);
        relay->server().on("", "/ordhub/qx/order.jsp", [this, one, none, served](const HttpRequest&) {
            for (int i = 0; !letLand && i < 4000; ++i)
                QThread::msleep(5);
            return HttpReply::bytes(served->exchange(true) ? none : one);
        });
        // Every waybill update the program sends is answered; the test asks whether one was sent.
        relay->server().on("POST", "/ordhub/qx/update1.jsp", [](const HttpRequest&) {
            return HttpReply::bytes(R"({"print_data":"{\"routeCode\":\"R7\"}"})");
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
        ASSERT_EQ(orderPageTids(), QStringList({"T1", "T2", "T3", "T3"}));
        script.clear();
    }

    void TearDown() override
    {
        letLand = true;
        if (Form1)
            Form1->StopDownloadWorkers();
        StartedProgram::TearDown();
        vt::orderlist::relayHttp().reset();
    }

    int gridRow(const QString& tid) const
    {
        for (int r = 0; r < form->MemTableEh1->recordCount(); ++r)
            if (form->MemTableEh1->value(r, "tid").toString() == tid)
                return r;
        return -1;
    }
    // The order the list's cursor stands on; empty when none is current.
    QString currentTid() const
    {
        const int rec = form->GridRecNo();
        return rec < 1 ? QString() : form->MemTableEh1->value(rec - 1, "tid").toString();
    }
    // A click on the order's row.
    void clickOrder(const QString& tid, int column = 2)
    {
        const int row = gridRow(tid);
        ASSERT_GE(row, 0) << tid.toStdString();
        QTableView* g = form->DBGridEh1;
        const QModelIndex i = form->MemTableEh1->index(row, column);
        g->scrollTo(i);
        vt::test::press(g->viewport(), g->visualRect(i).center());
        ASSERT_EQ(currentTid(), tid);
    }
    bool landed() const
    {
        return form->DownloadThread && form->DownloadThread->isFinished() && form->MergeWorker
               && form->MergeWorker->isFinished() && !form->OrderListLoading() && gridRow("2001") >= 0;
    }
    // 下载 pressed; the order list is held until downloadLands().
    void pressDownload()
    {
        press(form->SpeedButton10);
        ASSERT_TRUE(form->DownloadRunning());
    }
    void downloadLands()
    {
        letLand = true;
        ASSERT_TRUE(waitUntil([&] { return landed(); }, 20000)) << script.texts().join('|').toStdString();
    }
    QVariant shou(const char* column, const QString& tid)
    {
        return form->ADOConnection2.scalar(
            QStringLiteral("select %1 from shou where tid=:t and orderno=1").arg(QString::fromUtf8(column)), {{":t", tid}});
    }
    // Each listed row as tid:gid, as the grid shows it and as the database holds it.
    QStringList gridTicks() const
    {
        QStringList out;
        for (int r = 0; r < form->MemTableEh1->recordCount(); ++r)
            out << form->MemTableEh1->value(r, "tid").toString() + u':' + form->MemTableEh1->value(r, "gid").toString();
        return out;
    }
    QStringList storedTicks()
    {
        QStringList out;
        for (int r = 0; r < form->MemTableEh1->recordCount(); ++r)
            out << form->MemTableEh1->value(r, "tid").toString() + u':'
                       + form->ADOConnection2
                             .scalar("select gid from shou where id=:id", {{":id", form->MemTableEh1->rowId(r)}})
                             .toString();
        return out;
    }
    // The order query's copy of the ticks (the print and export paths read it).
    QStringList queryTicks() const
    {
        QStringList out;
        const vt::db::Dataset& q = form->ADOQuery1;
        for (int r = 1; r <= q.recordCount(); ++r)
            out << q.valueAt(r, q.fieldIndex("tid")).toString() + u':' + q.valueAt(r, q.fieldIndex("gid")).toString();
        return out;
    }
};

// The chosen order stays the current one through each way the list is read again.
TEST_F(ListKeepsItsOrder, EveryReReadKeepsTheCurrentOrder)
{
    ASSERT_NO_FATAL_FAILURE(clickOrder("T2"));
    ASSERT_NE(gridRow("T2"), 0);
    const struct {
        const char* what;
        std::function<void()> reRead;
    } steps[] = {
        {"a download lands", [&] {
             ASSERT_NO_FATAL_FAILURE(pressDownload());
             ASSERT_NO_FATAL_FAILURE(downloadLands());
             ASSERT_EQ(gridRow("2001"), 0);
         }},
        {"排序方式 时间正序", [&] {
             press(form->SpeedButton33);
             pickFromMenu(form->PopupMenu4, form->MenuItem4);
             ASSERT_EQ(form->MemTableEh1->value(0, "tid").toString(), "T1");
         }},
        {"查询", [&] { press(form->SpeedButton22); }},
        {"自适应行高", [&] { press(form->SpeedButton61); }},
        {"a refresh after a print", [&] { form->ReloadListKeepingPosition(true); }},
    };
    for (const auto& s : steps) {
        ASSERT_NO_FATAL_FAILURE(s.reRead()) << s.what;
        EXPECT_EQ(currentTid(), "T2") << s.what;
        EXPECT_EQ(form->ADOQuery1.asString("tid"), "T2") << s.what;
    }
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
}

// The current order searched away or deleted by another machine: after the re-read no order is
// current; 更新电子面单信息 from the 更多 menu sends nothing for any order, and 删除订单 deletes
// nothing and says that no order is current.
TEST_F(ListKeepsItsOrder, AnOrderThatLeftTheListLeavesNoCurrentOrder)
{
    const struct {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"searched away", [&] {
             vt::test::enter(form->Edit22, QStringLiteral("收件人3"));
             press(form->SpeedButton67); // 搜索
             ASSERT_EQ(orderPageTids(), QStringList({"T3", "T3"}));
         }},
        {"deleted on another machine", [&] {
             vt::db::Connection other;
             ASSERT_TRUE(other.open(pf.file("order.dba")));
             other.exec("delete from shou where tid='T2'");
             press(form->SpeedButton22); // 查询
             ASSERT_EQ(orderPageTids(), QStringList({"T1", "T3", "T3"}));
         }},
    };
    for (const auto& c : cases) {
        press(form->SpeedButton22); // 查询
        ASSERT_NO_FATAL_FAILURE(clickOrder("T2"));
        relay->clear();
        ASSERT_NO_FATAL_FAILURE(c.leave()) << c.what;
        EXPECT_EQ(form->GridRecNo(), 0) << c.what;
        EXPECT_FALSE(form->DBGridEh1->currentIndex().isValid()) << c.what;
        EXPECT_FALSE(form->DBGridEh1->selectionModel()->hasSelection()) << c.what;
        // A later re-read makes no order current either.
        press(form->SpeedButton61); // 自适应行高
        EXPECT_EQ(form->GridRecNo(), 0) << c.what;
        press(form->SpeedButton29); // 更多
        pickFromMenu(form->PopupMenu2, vt::test::orderMenuAction(form, "N12")); // 更新电子面单信息
        EXPECT_TRUE(relay->server().requests("/ordhub/qx/update1.jsp").isEmpty()) << c.what;
        for (const char* t : {"T1", "T3"})
            EXPECT_EQ(shou("目的地编码", QString::fromLatin1(t)).toString(), "R1") << c.what << t;
        // 删除订单 with nothing ticked and no current order deletes nothing and says why.
        const int stored = form->ADOConnection2.scalar("select count(*) from shou").toInt();
        script.clear();
        press(form->SpeedButton29); // 更多
        pickFromMenu(form->PopupMenu2, vt::test::orderMenuAction(form, "N9")); // 删除订单
        EXPECT_EQ(script.texts(), QStringList{vt::orderlist::noCurrentOrderMessage()}) << c.what;
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou").toInt(), stored) << c.what;
    }
}

// 录入快递单号 on T2, the number typed, and the download lands before the cell is left: the
// number is stored on T2 with the courier tab, and the list shows it there.
TEST_F(ListKeepsItsOrder, ANumberTypedBeforeADownloadLandsIsStoredOnItsOrder)
{
    pressTab(form->TabControl1, form->CourierTabs().indexOf(QStringLiteral("圆通快递")));
    ASSERT_EQ(form->SelectedCourierCaption(), QStringLiteral("圆通快递"));
    ASSERT_NO_FATAL_FAILURE(pressDownload());
    ASSERT_NO_FATAL_FAILURE(clickOrder("T2"));
    vt::test::pickOrderMenu(form, "N18"); // 录入快递单号
    ASSERT_EQ(form->ManualNumberEntry, 1) << script.texts().join('|').toStdString();
    // The cell's editor is open and is the main window's focus (the download's busy window may be
    // the active one meanwhile).
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : form->DBGridEh1->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(form->focusWidget(), editor);
    QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    for (const char ch : QByteArray("YT0002"))
        QTest::keyClick(form->windowHandle(), ch);
    ASSERT_EQ(editor->text(), "YT0002");
    ASSERT_NO_FATAL_FAILURE(downloadLands());
    EXPECT_EQ(shou("快递单号", "T2").toString(), "YT0002");
    EXPECT_EQ(shou("快递", "T2").toString(), QStringLiteral("圆通快递"));
    EXPECT_EQ(form->MemTableEh1->value(gridRow("T2"), "快递单号").toString(), "YT0002");
    EXPECT_EQ(shou("快递单号", "T1").toString(), "YD-T1");
    EXPECT_EQ(shou("快递单号", "T3").toString(), "YD-T3");
    EXPECT_EQ(shou("快递单号", "2001").toString(), "");
    EXPECT_EQ(currentTid(), "T2");
}

// 选择/取消 over the whole list and over its first rows (每页), then 综合查询: the ticks the grid,
// the order query and the database show are the ones the list's condition gives; a merged
// order's further row keeps its mark; the current order stays.
TEST_F(ListKeepsItsOrder, TickAllAndSearchTickAsTheListSays)
{
    ASSERT_NO_FATAL_FAILURE(clickOrder("T2"));
    // Newest first: T3 (and its further row), T2, T1.
    ASSERT_EQ(gridTicks(), QStringList({"T3:0", "T3:3", "T2:0", "T1:0"}));
    const struct {
        const char* pageSize;
        QStringList after;
    } cases[] = {
        {"全部", {"T3:1", "T3:3", "T2:1", "T1:1"}},
        {"全部", {"T3:0", "T3:3", "T2:0", "T1:0"}},
        {"2", {"T3:1", "T3:3", "T2:1", "T1:0"}}, // the first two rows that take a tick
        {"2", {"T3:0", "T3:3", "T2:0", "T1:0"}},
    };
    for (const auto& c : cases) {
        vt::test::enter(form->ComboBox16, QString::fromUtf8(c.pageSize)); // 每页
        press(form->CheckBox1, QPoint(6, form->CheckBox1->height() / 2)); // 选择/取消
        EXPECT_EQ(gridTicks(), c.after) << c.pageSize;
        EXPECT_EQ(storedTicks(), c.after) << c.pageSize;
        EXPECT_EQ(queryTicks(), c.after) << c.pageSize;
        EXPECT_EQ(currentTid(), "T2") << c.pageSize;
    }
    // 综合查询 clears the ticks of the listed time window and lists the orders found.
    vt::test::enter(form->ComboBox16, QStringLiteral("全部"));
    press(form->CheckBox1, QPoint(6, form->CheckBox1->height() / 2));
    ASSERT_EQ(storedTicks(), QStringList({"T3:1", "T3:3", "T2:1", "T1:1"}));
    vt::test::enter(form->Edit22, QStringLiteral("收件人3"));
    press(form->SpeedButton67); // 搜索
    EXPECT_EQ(gridTicks(), QStringList({"T3:0", "T3:3"}));
    for (const char* t : {"T1", "T2", "T3"})
        EXPECT_EQ(shou("gid", QString::fromLatin1(t)).toInt(), 0) << t;
    EXPECT_EQ(form->ADOConnection2.scalar("select gid from shou where tid='T3' and orderno=2").toInt(), 3);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
}

} // namespace
