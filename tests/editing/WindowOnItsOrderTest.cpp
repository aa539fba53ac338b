// The editing windows that stay open beside the order list, from the program as it starts: the
// batch panel (批量备注, 批量设置总重量), 订单详情 and 修改订单 are opened on T1, then the list is read
// again under them (a download landing from a relay that holds its order list until told, or a
// re-sort), then the seller confirms. Each acts on T1 and on nothing else. A second connection to
// the same file stands for another machine deleting the order meanwhile.
#include "tests/app/LandingShop.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/PressShown.h"

#include "editing/ItemBuffer.h"
#include "editing/TForm7.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;
using vt::test::waitUntil;

class WindowOnItsOrder : public vt::test::LandingShop {
protected:
    WindowOnItsOrder() { autoMerge = false; } // 订单自动合并 off: 分单 is offered

    // Three numbered waiting orders of three recipients on the thermal template; T3 is the
    // newest. T1 has a second line and is archived (outb 2, a copy in the history file).
    void addOrders(vt::db::Connection& c) override
    {
        const char* insert =
            "insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,电话,"
            "手机,省,城市,区,详细地址,地址,内件信息,品名,数量,总数量,channel,cod,type,快单打印,已发货,sendtime,快递,快递单号,"
            "集包地,集包地编码,目的地,目的地编码,到达,refound,卖家备注,总重) values (:t,:t,:no,:n,:g,:o,'等待发货',:p,:p,:p,"
            ":name,:name,:m,:m,'浙江省','宁波市','鄞州区','中山路2号','浙江省宁波市鄞州区中山路2号','杯子*1',:title,1,1,"
            "'TB',false,'fixed',false,false,0,'电子面单',:w,'杭州','C1','310','R1','-',0,'',0)";
        vt::db::Connection history;
        ASSERT_TRUE(history.open(pf.file("backup.dba")));
        history.exec("delete from shou");
        for (int i = 1; i <= 3; ++i) {
            const int lines = i == 1 ? 2 : 1;
            for (int no = 1; no <= lines; ++no) {
                const vt::db::Params p{{":t", QStringLiteral("T%1").arg(i)}, {":no", no}, {":n", lines},
                                       {":g", no == 1 ? 0 : 3}, {":o", i == 1 ? 2 : 0},
                                       {":p", QStringLiteral("2024-03-05 10:0%1:00").arg(i)},
                                       {":name", no == 1 ? QStringLiteral("收件人%1").arg(i) : QStringLiteral("已合并")},
                                       {":m", QStringLiteral("1390000000%1").arg(i)},
                                       {":title", QStringLiteral("杯子%1").arg(no)},
                                       {":w", no == 1 ? QStringLiteral("YD-T%1").arg(i) : QString()}};
                c.exec(insert, p);
                if (i == 1)
                    history.exec(insert, p);
            }
        }
    }

    void prepareFolder() override
    {
        LandingShop::prepareFolder();
        relay->server().on("POST", "/ordhub/qx/update1.jsp", [](const HttpRequest&) {
            return HttpReply::bytes(R"({"print_data":"{\"sortation\":{\"name\":\"311 B2\"},\"routeCode\":\"R7\"}"})");
        });
    }

    void SetUp() override
    {
        LandingShop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(form->GridRowCount(), 4);
    }

    // 排序方式 → 时间正序, as a hand picks it.
    void sortOldestFirst()
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(form->SpeedButton33));
        // The list read again, oldest first, once the entry is picked.
        ASSERT_NO_FATAL_FAILURE(vt::test::pickMenuEntry(form->PopupMenu4, form->MenuItem4));
        ASSERT_EQ(form->GridValue(1, "tid").toString(), "T1");
    }

    // A click on the order's row, a right click there, and the entry of the order menu.
    void pickForOrder(const QString& tid, const char* entry)
    {
        ASSERT_NO_FATAL_FAILURE(clickOrder(tid));
        vt::test::pickOrderMenu(form, QString::fromLatin1(entry));
    }

    QString history(const char* column, const QString& tid)
    {
        vt::db::Connection h;
        EXPECT_TRUE(h.open(pf.file("backup.dba")));
        return h.scalar(QStringLiteral("select group_concat([%1]) from shou where tid=:t").arg(QString::fromUtf8(column)),
                        {{":t", tid}})
            .toString();
    }
    QStringList updates() const { return relay->bodyTexts(QStringLiteral("update1.jsp")); }
};

// 批量备注 and 批量设置总重量 opened on T1; a download lands, or the cursor is moved with the
// keyboard, before 确定: T1 (and its history copy) gets the value, no other order does. T2
// deleted by another machine meanwhile: nothing is written and the seller is told.
TEST_F(WindowOnItsOrder, BatchPanelSetsTheOrderItWasOpenedFor)
{
    enum class Meanwhile { Landing, Keyboard, Deleted };
    const struct {
        const char* entry;
        const char* column;
        const char* value;
        Meanwhile meanwhile;
    } cases[] = {
        {"N40", "卖家备注", "加急", Meanwhile::Landing},
        {"N42", "总重", "3", Meanwhile::Landing},
        {"N40", "卖家备注", "键盘", Meanwhile::Keyboard},
        {"N40", "卖家备注", "删后", Meanwhile::Deleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const bool deleted = c.meanwhile == Meanwhile::Deleted;
        script.clear();
        ASSERT_NO_FATAL_FAILURE(pressDownload());
        ASSERT_NO_FATAL_FAILURE(pickForOrder(deleted ? "T2" : "T1", c.entry));
        ASSERT_TRUE(form->Panel63 && form->Panel63->isVisible());
        ASSERT_NO_FATAL_FAILURE(land());
        if (deleted)
            ASSERT_NO_FATAL_FAILURE(otherMachine("delete from shou where tid='T2'"));
        if (c.meanwhile == Meanwhile::Keyboard) {
            form->DBGridEh1->setFocus();
            vt::test::key(form->DBGridEh1, Qt::Key_Up); // to T2, listed above
            ASSERT_EQ(form->GridRecNo(), gridRow("T2") + 1);
        }
        vt::test::enter(form->Edit25, QString::fromUtf8(c.value));
        press(form->Button6); // 确定
        const QString value = QString::fromUtf8(c.value);
        if (deleted) {
            EXPECT_EQ(script.texts(),
                      QStringList{QStringLiteral("订单T2已不存在（可能已被删除或在其他电脑上修改），未作任何更改！")});
            EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 卖家备注=:v", {{":v", value}}).toInt(), 0);
            continue;
        }
        EXPECT_EQ(shou(c.column, "T1"), value);
        EXPECT_EQ(history(c.column, "T1").split(',').first(), value);
        EXPECT_EQ(form->ADOConnection2.scalar(QStringLiteral("select count(*) from shou where [%1]=:v and tid<>'T1'")
                                                  .arg(QString::fromUtf8(c.column)),
                                              {{":v", value}})
                      .toInt(),
                  0);
        EXPECT_TRUE(script.texts().isEmpty()) << shown();
    }
}

// 订单详情 shows T1 and its receiver is corrected; meanwhile a download landed, or the cursor was
// moved with the keyboard, or T1 shares its 订单号 with another order split from it that the
// list shows first. The address and the waybill update go for the order the window shows.
TEST_F(WindowOnItsOrder, DetailsWindowUpdatesTheOrderItShows)
{
    enum class Meanwhile { Landing, Keyboard, SharedNumber };
    for (const Meanwhile m : {Meanwhile::Landing, Meanwhile::Keyboard, Meanwhile::SharedNumber}) {
        SCOPED_TRACE(int(m));
        relay->clear();
        script.clear();
        if (m == Meanwhile::SharedNumber) {
            // T2 as a part split from T1: it shares T1's 订单号 and the list shows it first.
            ASSERT_NO_FATAL_FAILURE(otherMachine("update shou set 订单号='T1',pay_time='2024-03-05 10:04:00' where tid='T2'"));
            press(form->SpeedButton22); // 查询
            ASSERT_LT(gridRow("T2"), gridRow("T1"));
        }
        if (m == Meanwhile::Landing)
            ASSERT_NO_FATAL_FAILURE(pressDownload());
        ASSERT_NO_FATAL_FAILURE(clickOrder("T1"));
        press(form->SpeedButton17); // 详单
        ASSERT_TRUE(Form7->isVisible());
        ASSERT_EQ(Form7->Edit5->text(), QStringLiteral("收件人1"));
        if (m == Meanwhile::Landing)
            ASSERT_NO_FATAL_FAILURE(land());
        if (m == Meanwhile::Keyboard) {
            form->DBGridEh1->setFocus();
            vt::test::key(form->DBGridEh1, Qt::Key_Up); // to T2, listed above
            ASSERT_NE(form->GridRecNo(), gridRow("T1") + 1);
        }
        const QString street = QStringLiteral("解放路%1号").arg(int(m) + 5);
        vt::test::enter(Form7->Edit9, street);
        press(Form7->SpeedButton1); // 确认修改
        EXPECT_EQ(shou("详细地址", "T1"), street);
        const QStringList sent = updates();
        ASSERT_EQ(sent.size(), 1) << shown();
        EXPECT_TRUE(sent[0].contains(QStringLiteral("\"waybill_code\":\"YD-T1\""))) << sent[0].toStdString();
        EXPECT_TRUE(sent[0].contains(street)) << sent[0].toStdString();
        EXPECT_EQ(shou("目的地", "T1"), QStringLiteral("311 B2"));
        for (const char* other : {"T2", "T3"}) {
            EXPECT_EQ(shou("详细地址", QString::fromLatin1(other)), QStringLiteral("中山路2号")) << other;
            EXPECT_EQ(shou("目的地", QString::fromLatin1(other)), "310") << other;
        }
        Form7->hide();
    }
}

// 订单详情 on T1's further line with the list sorted by the 品名 title, one way and then the other,
// the line listed away from its head (last, then first): the window shows T1 with both its lines,
// and 确认修改 writes T1's head and sends T1's update; the line and the other orders stay.
TEST_F(WindowOnItsOrder, DetailsOfAFurtherLineListedAwayFromItsHeadShowItsOrder)
{
    ASSERT_NO_FATAL_FAILURE(otherMachine("update shou set 内件信息='杯子*9' where tid='T1' and orderno=2"));
    ASSERT_NO_FATAL_FAILURE(otherMachine("update shou set 内件信息='杯子*5' where tid='T2'"));
    QHeaderView* titles = form->DBGridEh1->horizontalHeader();
    const int column = vt::test::gridColumn(*form, QStringLiteral("品名"));
    ASSERT_GE(column, 0);
    for (const char* way : {"ascending", "descending"}) {
        SCOPED_TRACE(way);
        relay->clear();
        script.clear();
        press(titles->viewport(), QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                                         titles->height() / 2));
        ASSERT_TRUE(form->orders().condition().sortClause().contains(QStringLiteral("内件信息")));
        int line = -1, head = -1;
        for (int r = 0; r < form->GridRowCount(); ++r)
            if (form->GridValue(r + 1, "tid").toString() == "T1")
                (form->GridValue(r + 1, "orderno").toInt() == 2 ? line : head) = r;
        ASSERT_GE(line, 0);
        ASSERT_GT(std::abs(line - head), 1);
        QTableView* g = form->DBGridEh1;
        press(g->viewport(), g->visualRect(g->model()->index(line, 2)).center());
        ASSERT_EQ(form->GridRecNo(), line + 1);
        press(form->SpeedButton17); // 详单
        ASSERT_TRUE(Form7->isVisible());
        EXPECT_EQ(Form7->Edit5->text(), QStringLiteral("收件人1"));
        EXPECT_EQ(Form7->Goods->rowCount(), 2);
        const QString street = QStringLiteral("解放路%1号").arg(way[0] == 'a' ? 1 : 2);
        vt::test::enter(Form7->Edit9, street);
        press(Form7->SpeedButton1); // 确认修改
        EXPECT_EQ(shou("详细地址", "T1"), street) << shown();
        EXPECT_EQ(shou("详细地址", "T1", 2), QStringLiteral("中山路2号"));
        EXPECT_EQ(shou("姓名", "T1", 2), QStringLiteral("已合并"));
        for (const char* other : {"T2", "T3"})
            EXPECT_EQ(shou("详细地址", QString::fromLatin1(other)), QStringLiteral("中山路2号")) << other;
        const QStringList sent = updates();
        ASSERT_EQ(sent.size(), 1) << shown();
        EXPECT_TRUE(sent[0].contains(QStringLiteral("\"waybill_code\":\"YD-T1\""))) << sent[0].toStdString();
        Form7->hide();
    }
}

// 订单详情 shows an order; meanwhile another machine deletes it, or gives its row to another order
// (a merge there). 确认修改 of the receiver, or of the flag and memo, writes nothing, sends no update
// and names the order.
TEST_F(WindowOnItsOrder, DetailsWindowOnAnOrderChangedMeanwhileSavesNothing)
{
    const struct {
        const char* tid;
        const char* meanwhile;
        bool receiver;
        const char* told;
    } cases[] = {
        {"T2", "delete from shou where tid='T2'", true, "订单T2已不存在（可能已被删除或在其他电脑上修改），未作任何更改！"},
        {"T3", "update shou set tid='T1' where tid='T3'", false,
         "订单T3在此窗口打开后已被合并到订单T1（可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！"},
    };
    const QString typed = QStringLiteral("改后");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tid);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(clickOrder(QString::fromLatin1(c.tid)));
        press(form->SpeedButton17); // 详单
        ASSERT_TRUE(Form7->isVisible());
        ASSERT_NO_FATAL_FAILURE(otherMachine(QString::fromUtf8(c.meanwhile)));
        vt::test::enter(c.receiver ? static_cast<QWidget*>(Form7->Edit9) : Form7->ComboBox1, typed);
        press(c.receiver ? Form7->SpeedButton1 : Form7->SpeedButton2); // 确认修改
        EXPECT_EQ(script.texts(), QStringList{QString::fromUtf8(c.told)});
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 详细地址=:v or 卖家备注=:v", {{":v", typed}})
                      .toInt(),
                  0);
        EXPECT_TRUE(updates().isEmpty());
        Form7->hide();
    }
}

// 修改订单 opened on T1 (two lines, archived); then a download lands or the list is re-sorted.
// 分单 with no line ticked asks for one; 确定 with a new address sends T1's update, un-archives
// T1 (its history copy goes) and leaves the other orders alone.
TEST_F(WindowOnItsOrder, ModifiedOrderStaysTheWindowsOrderThroughAListReadAgain)
{
    for (const bool landing : {true, false}) {
        SCOPED_TRACE(landing ? "landing" : "re-sort");
        relay->clear();
        script.clear();
        if (landing)
            ASSERT_NO_FATAL_FAILURE(pressDownload());
        ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "MenuItem3"));
        ASSERT_TRUE(Form10 && Form10->isVisible());
        if (landing)
            ASSERT_NO_FATAL_FAILURE(land());
        else
            ASSERT_NO_FATAL_FAILURE(sortOldestFirst());
        if (!Form10->SpeedButton11->isVisible())
            press(Form10->SpeedButton12); // 更多︾
        press(Form10->SpeedButton11); // 分单
        EXPECT_EQ(script.texts(), QStringList{QStringLiteral("请勾选需要拆分的订单！")});
        script.clear();
        const QString street = landing ? QStringLiteral("解放路8号") : QStringLiteral("解放路9号");
        vt::test::enter(Form10->Edit9, street);
        press(Form10->SpeedButton8); // 确定
        EXPECT_FALSE(Form10->isVisible());
        EXPECT_EQ(shou("详细地址", "T1"), street);
        // One update, T1's, and T1 no longer archived; each is looked at whatever the others show.
        const QStringList sent = updates();
        EXPECT_EQ(sent.size(), 1) << shown();
        EXPECT_TRUE(sent.value(0).contains(QStringLiteral("\"waybill_code\":\"YD-T1\""))) << sent.value(0).toStdString();
        EXPECT_TRUE(sent.value(0).contains(street)) << sent.value(0).toStdString();
        EXPECT_EQ(shou("outb", "T1"), "1");
        EXPECT_EQ(history("tid", "T1"), "");
        for (const char* other : {"T2", "T3"})
            EXPECT_EQ(shou("目的地", QString::fromLatin1(other)), "310") << other;
        EXPECT_EQ(form->EditedRowId, 0);
    }
}

// A click on T1's row (its second line, for 修改订单); then another machine stores a newer order
// and a download lands, so the list read again shows T1 a row further down; then the entry is
// picked from 更多. It acts on T1: 修改订单 opens T1 with both its lines, 批量备注 marks T1 and
// nothing else.
TEST_F(WindowOnItsOrder, MenuEntryPickedAfterAListReadActsOnTheClickedOrder)
{
    int newer = 8;
    for (const char* entry : {"MenuItem3", "N40"}) {
        SCOPED_TRACE(entry);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(pressDownload());
        const int clicked = gridRow("T1") + (QByteArray(entry) == "MenuItem3" ? 1 : 0);
        ASSERT_EQ(form->MemTableEh1->value(clicked, "tid").toString(), "T1");
        QTableView* g = form->DBGridEh1;
        const QModelIndex cell = form->MemTableEh1->index(clicked, 2);
        g->scrollTo(cell);
        press(g->viewport(), g->visualRect(cell).center());
        ASSERT_EQ(form->GridRecNo(), clicked + 1);
        ASSERT_NO_FATAL_FAILURE(otherMachine(
            QStringLiteral("insert into shou (tid,订单号,orderno,ordercount,gid,statu,pay_time,paytime,creatime,姓名,name,"
                           "手机,省,城市,区,详细地址,品名,数量,channel,快递,目的地) values ('N%1','N%1',1,1,0,'等待发货',"
                           "'2024-03-05 10:%1:00','2024-03-05 10:%1:00','2024-03-05 10:%1:00','收件人N','收件人N',"
                           "'13900000009','浙江省','宁波市','鄞州区','中山路2号','杯子1',1,'TB','电子面单','310')")
                .arg(newer++, 2, 10, QLatin1Char('0'))));
        ASSERT_NO_FATAL_FAILURE(land());
        ASSERT_NE(form->MemTableEh1->value(clicked, "tid").toString(), "T1") << "T1 kept its row: " << shown();
        press(form->SpeedButton29); // 更多
        ASSERT_NO_FATAL_FAILURE(vt::test::pickMenuEntry(form->PopupMenu2, vt::test::orderMenuAction(form, entry)));
        if (QByteArray(entry) == "MenuItem3") {
            ASSERT_TRUE(Form10 && Form10->isVisible());
            EXPECT_EQ(Form10->Edit1->text(), "T1");
            EXPECT_EQ(Form10->Edit5->text(), QStringLiteral("收件人1"));
            EXPECT_EQ(Form10->MemTableEh1->rowCount(), 2);
            EXPECT_EQ(form->EditedRowId, shou("id", "T1").toLongLong());
            press(Form10->SpeedButton10); // 取消
            EXPECT_FALSE(Form10->isVisible()) << shown();
        } else {
            ASSERT_TRUE(form->Panel63 && form->Panel63->isVisible());
            vt::test::enter(form->Edit25, QStringLiteral("菜单后"));
            press(form->Button6); // 确定
            EXPECT_EQ(shou("卖家备注", "T1"), QStringLiteral("菜单后"));
            EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where 卖家备注='菜单后' and tid<>'T1'").toInt(), 0);
        }
        EXPECT_TRUE(script.texts().isEmpty()) << shown();
    }
}

// 修改订单 on T1 (two lines) and its second line deleted: the stored line goes and T1's head is
// numbered again as an order of one line, in the file and in the order list.
TEST_F(WindowOnItsOrder, LineDeletedInModifiedOrderNumbersTheRestAgain)
{
    ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "MenuItem3"));
    ASSERT_TRUE(Form10 && Form10->isVisible());
    if (!Form10->SpeedButton2->isVisible())
        press(Form10->SpeedButton12); // 更多︾
    ASSERT_EQ(Form10->MemTableEh1->rowCount(), 2);
    QTableView* items = Form10->DBGridEh1;
    const QModelIndex line = Form10->MemTableEh1->index(1, ItemBuffer::Title);
    items->scrollTo(line);
    press(items->viewport(), items->visualRect(line).center());
    script.clear();
    press(Form10->SpeedButton2); // 删除
    EXPECT_TRUE(script.texts().isEmpty()) << shown();
    EXPECT_EQ(Form10->MemTableEh1->rowCount(), 1);
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where tid='T1'").toInt(), 1);
    EXPECT_EQ(shou("ordercount", "T1"), "1");
    const qint64 head = shou("id", "T1").toLongLong();
    EXPECT_EQ(form->orders().valueOf(head, QStringLiteral("ordercount")).toInt(), 1);
    script.answer(vt::ui::No);
    press(Form10->SpeedButton10); // 取消
}

// 修改订单 on T2 while another machine deletes T2: neither 确定 nor 增单 stores it again; the seller
// is told the order is gone, and the window keeps what was typed.
TEST_F(WindowOnItsOrder, ModifiedOrderDeletedMeanwhileIsNotStoredAgain)
{
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "确定" : "增单");
        script.clear();
        ASSERT_NO_FATAL_FAILURE(pickForOrder("T2", "MenuItem3"));
        ASSERT_TRUE(Form10 && Form10->isVisible());
        ASSERT_NO_FATAL_FAILURE(otherMachine("delete from shou where tid='T2'"));
        vt::test::enter(Form10->Edit5, QStringLiteral("改名"));
        press(confirm ? Form10->SpeedButton8 : Form10->SpeedButton6);
        EXPECT_TRUE(script.wasShown(QStringLiteral("订单T2已不存在（可能已被删除或在其他电脑上修改），未作任何更改！")))
            << shown();
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where tid='T2' or 姓名='改名' or channel='OTHERS'")
                      .toInt(),
                  0);
        EXPECT_TRUE(updates().isEmpty());
        // The window keeps what the seller typed; closing it asks, and 否 lets it go.
        EXPECT_TRUE(Form10->isVisible());
        EXPECT_EQ(Form10->Edit5->text(), QStringLiteral("改名"));
        script.answer(vt::ui::No);
        press(Form10->SpeedButton10); // 取消
        EXPECT_FALSE(Form10->isVisible());
        // The order comes back for the next round.
        ASSERT_NO_FATAL_FAILURE(otherMachine(
            "insert into shou (tid,订单号,orderno,ordercount,gid,statu,pay_time,paytime,creatime,姓名,name,手机,省,城市,区,"
            "详细地址,品名,数量,channel,快递,快递单号,目的地) values ('T2','T2',1,1,0,'等待发货','2024-03-05 10:02:00',"
            "'2024-03-05 10:02:00','2024-03-05 10:02:00','收件人2','收件人2','13900000002','浙江省','宁波市','鄞州区',"
            "'中山路2号','杯子1',1,'TB','电子面单','YD-T2','310')"));
        press(form->SpeedButton22); // 查询
    }
}

} // namespace

namespace {

// 修改订单 on T1 (two lines), its second line ticked and 分单 pressed: the line becomes an order of
// its own, and the order list, read again, shows it beside T1.
TEST_F(WindowOnItsOrder, SplitOffLineIsListedAsAnOrderOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(pickForOrder("T1", "MenuItem3"));
    ASSERT_TRUE(Form10 && Form10->isVisible());
    if (!Form10->SpeedButton11->isVisible())
        press(Form10->SpeedButton12); // 更多︾
    ASSERT_EQ(Form10->MemTableEh1->rowCount(), 2);
    QTableView* items = Form10->DBGridEh1;
    const QModelIndex tick = Form10->MemTableEh1->index(1, ItemBuffer::Gid);
    items->scrollTo(tick);
    press(items->viewport(), items->visualRect(tick).center());
    ASSERT_EQ(Form10->MemTableEh1->rows()[1].gid, 1);
    script.clear();
    press(Form10->SpeedButton11); // 分单
    EXPECT_TRUE(script.texts().isEmpty()) << shown();
    EXPECT_EQ(Form10->SplitDone, 1);
    const QString split =
        form->ADOConnection2.scalar("select tid from shou where tid not in ('T1','T2','T3')").toString();
    ASSERT_FALSE(split.isEmpty());
    EXPECT_EQ(shou("品名", split), QStringLiteral("杯子2"));
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where tid='T1'").toInt(), 1);
    EXPECT_GE(gridRow(split), 0) << "the split-off order is not listed";
    EXPECT_GE(gridRow("T1"), 0);
    press(Form10->SpeedButton10); // 取消
}

} // namespace
