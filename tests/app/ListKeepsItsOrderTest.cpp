// The order list keeps its current order by key through every re-read (a download landing, a
// sort, 查询, a refresh after a command); an order that left the list leaves no current order,
// and a command on "the order" then acts on none. A number typed into the 快递单号 cell reaches
// its order when a download lands before the cell is left. 选择/取消 and 综合查询 tick and list
// as the list's condition says. Driven in the program as it starts, with a relay that holds the
// download's order list until the test lets it land.
#include "tests/app/LandingShop.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"

#include "orderlist/GridOrder.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

using vt::test::HttpReply;
using vt::test::HttpRequest;

class ListKeepsItsOrder : public vt::test::LandingShop {
protected:
    ListKeepsItsOrder() { waybillTab = false; }

    // T3 was merged with a second row (gid 3), which no tick command touches.
    void addOrders(vt::db::Connection& c) override
    {
        LandingShop::addOrders(c);
        c.exec("update shou set ordercount=2 where tid='T3'");
        c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,statu,pay_time,paytime,creatime,姓名,name,手机,省,"
               "城市,区,详细地址,地址,品名,数量,channel,type,快递,到达) select tid,订单号,2,2,3,0,statu,pay_time,paytime,creatime,"
               "姓名,name,手机,省,城市,区,详细地址,地址,'杯垫',1,channel,type,快递,到达 from shou where tid='T3'");
    }

    void prepareFolder() override
    {
        LandingShop::prepareFolder();
        // Every waybill update the program sends is answered; the test asks whether one was sent.
        relay->server().on("POST", "/ordhub/qx/update1.jsp", [](const HttpRequest&) {
            return HttpReply::bytes(R"({"print_data":"{\"routeCode\":\"R7\"}"})");
        });
    }

    void SetUp() override
    {
        LandingShop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(orderPageTids(), QStringList({"T1", "T2", "T3", "T3"}));
    }

    // The order the list's cursor stands on; empty when none is current.
    QString currentTid() const
    {
        const int rec = form->GridRecNo();
        return rec < 1 ? QString() : form->GridValue(rec, "tid").toString();
    }
    // Each listed row as tid:gid, as the grid shows it and as the database holds it.
    QStringList gridTicks() const
    {
        QStringList out;
        for (int r = 0; r < form->GridRowCount(); ++r)
            out << form->GridValue(r + 1, "tid").toString() + u':' + form->GridValue(r + 1, "gid").toString();
        return out;
    }
    QStringList storedTicks()
    {
        QStringList out;
        for (int r = 0; r < form->GridRowCount(); ++r)
            out << form->GridValue(r + 1, "tid").toString() + u':'
                       + form->ADOConnection2
                             .scalar("select gid from shou where id=:id", {{":id", form->GridRowId(r + 1)}})
                             .toString();
        return out;
    }
    // The order query's copy of the ticks (the print and export paths read it).
    QStringList queryTicks() const
    {
        QStringList out;
        const vt::db::Dataset& q = form->orders().rows();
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
             ASSERT_NO_FATAL_FAILURE(land());
             ASSERT_EQ(gridRow("2001"), 0);
         }},
        {"排序方式 时间正序", [&] {
             press(form->SpeedButton33);
             vt::test::pickMenuEntry(form->PopupMenu4, form->MenuItem4);
             ASSERT_EQ(form->GridValue(1, "tid").toString(), "T1");
         }},
        {"查询", [&] { press(form->SpeedButton22); }},
        {"自适应行高", [&] { press(form->SpeedButton61); }},
        {"a refresh after a print", [&] { form->ReloadListKeepingPosition(true); }},
    };
    for (const auto& s : steps) {
        ASSERT_NO_FATAL_FAILURE(s.reRead()) << s.what;
        EXPECT_EQ(currentTid(), "T2") << s.what;
        EXPECT_EQ(form->orders().rows().asString("tid"), "T2") << s.what;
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
        vt::test::pickMenuEntry(form->PopupMenu2, vt::test::orderMenuAction(form, "N12")); // 更新电子面单信息
        EXPECT_TRUE(relay->server().requests("/ordhub/qx/update1.jsp").isEmpty()) << c.what;
        for (const char* t : {"T1", "T3"})
            EXPECT_EQ(shou("目的地编码", QString::fromLatin1(t)), "R1") << c.what << t;
        // 删除订单 with nothing ticked and no current order deletes nothing and says why.
        const int stored = form->ADOConnection2.scalar("select count(*) from shou").toInt();
        script.clear();
        press(form->SpeedButton29); // 更多
        vt::test::pickMenuEntry(form->PopupMenu2, vt::test::orderMenuAction(form, "N9")); // 删除订单
        EXPECT_EQ(script.texts(), QStringList{vt::orderlist::noCurrentOrderMessage()}) << c.what;
        EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou").toInt(), stored) << c.what;
        // 快递单预览 and 发货单预览 preview no order and say why.
        for (QToolButton* preview : {form->SpeedButton8, form->SpeedButton14}) {
            script.clear();
            press(preview);
            EXPECT_EQ(script.texts(), QStringList{vt::orderlist::noCurrentOrderMessage()})
                << c.what << " " << preview->objectName().toStdString();
        }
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
    ASSERT_NO_FATAL_FAILURE(land());
    EXPECT_EQ(shou("快递单号", "T2"), "YT0002");
    EXPECT_EQ(shou("快递", "T2"), QStringLiteral("圆通快递"));
    EXPECT_EQ(form->GridValue(gridRow("T2") + 1, "快递单号").toString(), "YT0002");
    EXPECT_EQ(shou("快递单号", "T1"), "YD-T1");
    EXPECT_EQ(shou("快递单号", "T3"), "YD-T3");
    EXPECT_EQ(shou("快递单号", "2001"), "");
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
