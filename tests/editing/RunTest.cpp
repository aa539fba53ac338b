// The merge-and-contents run: 自动合并订单 on the main window and the merge worker.
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "orderlist/TForm3.h"
#include "download/TMyThreadb.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderListClauses.h"
#include "orderlist/OrderPageWidgets.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "orderlist/OrderListLoad.h"
#include "platform/ui/Dialogs.h"
#include "tests/editing/EditingFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/OrderMenu.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class RunTest : public vt::test::EditingWindows {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EditingWindows::SetUp());
        // Two orders of one recipient and a single order of another.
        for (const char* tid : {"T1", "T2", "T3"})
            db.exec("insert into shou (tid,订单号,orderno,ordercount,statu,name,姓名,手机,固话,详细地址,店铺,pay_time,数量,"
                    "付款总额,品名,规格,内件信息,buyer_nick) values (:t,:t,1,1,'等待发货',:n,:n,'138','','路1号','小店',"
                    "'2024-03-05 10:00:00',1,10,:t,'红','-','nk')",
                    {{":t", QString::fromUtf8(tid)}, {":n", QString::fromUtf8(tid) == "T3" ? "李四" : "O'Brien"}});
        ASSERT_NO_FATAL_FAILURE(openMainWindow());
        ASSERT_NO_FATAL_FAILURE(listWaiting(QDate(2024, 3, 1), QDate(2024, 3, 31), true));
        Form1->CheckBox47->setChecked(true);
        openSideWindows();
    }

    void autoMerge() { vt::test::pickOrderMenu(Form1, "N27"); }

    QString rowsOf(const char* columns) { return shouRows(db, columns).join(" / "); }

    void runWorker(const QList<TMyThreadb*>& workers)
    {
        for (TMyThreadb* w : workers)
            w->Resume();
        QElapsedTimer t;
        t.start();
        auto running = [&] {
            for (TMyThreadb* w : workers)
                if (!w->isFinished())
                    return true;
            return false;
        };
        while (running() && t.elapsed() < 180000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(RunTest, AutoMergeMergesOnceAndLeavesTheOptionAsItWas)
{
    for (bool ticked : {false, true}) {
        db.exec("update shou set tid=订单号,gid=0,ordercount=1,内件信息='-'");
        Form1->CheckBox47->setChecked(ticked);
        Form1->NewOrdersPending = 0;
        autoMerge();
        const QString both = "T1 红 *1\r\nT2 红 *1";
        EXPECT_EQ(rowsOf("tid,gid,ordercount,内件信息"),
                  "T1|0|2|" + both + " / T1|3|2|" + both + " / T3|0|1|T3 红 *1")
            << ticked;
        EXPECT_EQ(Form1->CheckBox47->isChecked(), ticked);
        EXPECT_EQ(Form1->MergeOnce, 1);
        EXPECT_EQ(Form1->NewOrdersPending, 1);
        EXPECT_FALSE(Form3->isVisible());
        EXPECT_EQ(Form1->GridRowCount(), 3);
    }
}

TEST_F(RunTest, AutoMergeWithoutTheOrderRightOnlyRefuses)
{
    Form16 = new TForm16;
    Form1->CheckBox47->setChecked(false);
    const QString before = rowsOf("*");
    autoMerge();
    EXPECT_EQ(script.texts(), QStringList{"无此权限，请用主账号登录！"});
    EXPECT_EQ(rowsOf("*"), before);
    EXPECT_FALSE(Form1->CheckBox47->isChecked());
}

TEST_F(RunTest, StatusTabsAfterARun)
{
    const QString unprinted = vt::orderlist::statusTabClause(1);
    struct Case {
        int editedRowId;
        int statusTab;   // -1 none
        int deliveryTab; // -1 none
        const char* status;
        int statusTabAfter;
        int deliveryTabAfter;
        bool clauseUnprinted;
    } cases[] = {
        {0, 2, -1, "等待发货", 1, -1, true},   // 已打印 goes back to 未打印
        {0, 6, -1, "等待发货", 1, -1, true},
        {7, 2, -1, "等待发货", 2, -1, false},  // an order being edited keeps the tab
        {0, 0, -1, "等待发货", 0, -1, false},
        {0, 1, -1, "等待发货", 1, -1, true},
        {0, -1, 1, "等待发货", -1, 0, false},  // delivery-note tab 已打印 switches to 未打印
        {0, 2, -1, "已发货", 1, -1, true},
    };
    for (const Case& c : cases) {
        Form1->ComboBox5->setCurrentText(QString::fromUtf8(c.status));
        ASSERT_NO_FATAL_FAILURE(press(Form1->SpeedButton22)); // 查询
        if (c.statusTab >= 0) {
            Form1->TabControl2->setCurrentIndex(c.statusTab);
            Form1->orders().setTab(vt::orderlist::statusTabClause(c.statusTab));
            vt::orderlist::setTabNone(Form1->TabControl5);
        } else {
            QTabBar* tabs = Form1->TabControl5;
            ASSERT_NO_FATAL_FAILURE(press(tabs, tabs->tabRect(c.deliveryTab).center()));
            ASSERT_EQ(tabs->currentIndex(), c.deliveryTab);
        }
        Form1->EditedRowId = c.editedRowId;
        Form1->ComboBox7->setEditText("红旗");
        Form1->jont();
        vt::test::settleOrderList();
        const QString what = QStringLiteral("%1/%2/%3/%4").arg(c.editedRowId).arg(c.statusTab).arg(c.deliveryTab).arg(c.status);
        EXPECT_EQ(vt::orderlist::selectedTab(Form1->TabControl2), c.statusTabAfter) << what.toStdString();
        EXPECT_EQ(vt::orderlist::selectedTab(Form1->TabControl5), c.deliveryTabAfter) << what.toStdString();
        if (c.clauseUnprinted)
            EXPECT_EQ(Form1->orders().condition().tabClause(), unprinted) << what.toStdString();
        // A merge leaves the order the entry window holds alone.
        EXPECT_EQ(Form1->EditedRowId, c.editedRowId) << what.toStdString();
        if (QString::fromUtf8(c.status) == "等待发货" && c.deliveryTab < 0)
            EXPECT_EQ(Form1->ComboBox7->currentText(), "全部") << what.toStdString();
    }
}

TEST_F(RunTest, WorkersRunOneAfterTheOtherOnTheirOwnConnectionAndCloseTheProgressWindow)
{
    Form1->NewOrdersPending = 1;
    auto* a = new TMyThreadb(true, "正在检查相同地址电话订单，请耐心等待...", Form14->Label1);
    auto* b = new TMyThreadb(true, "正在检查相同地址电话订单，请耐心等待...", Form14->Label1);
    // The main window's connection is busy writing meanwhile; the workers use their own.
    runWorker({a, b});
    EXPECT_EQ(rowsOf("tid,orderno,ordercount,gid"), "T1|1|2|0 / T1|2|2|3 / T3|1|1|0");
    EXPECT_EQ(rowsOf("count(*)") , "3");
    EXPECT_EQ(db.scalar("select count(*) from shou where 内件信息='-'").toInt(), 0);
    EXPECT_FALSE(Form14->isVisible());
    EXPECT_EQ(Form14->Label1->text(), "正在生成内件信息... 100%");
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join(',').toStdString();
    delete a;
    delete b;
}

TEST_F(RunTest, AFailedRunIsReportedClosesItsWindowAndRestoresTheOption)
{
    // A single-run 自动合并订单 on the GUI thread and a worker, both over a broken time clause.
    Form1->orders().setTime("no_such_column=1");
    Form1->CheckBox47->setChecked(false);
    const QString before = rowsOf("*");
    autoMerge();
    EXPECT_FALSE(Form1->CheckBox47->isChecked());
    EXPECT_EQ(Form1->MergeOnce, 1);
    EXPECT_FALSE(Form3->isVisible());
    ASSERT_FALSE(script.texts().isEmpty());
    EXPECT_TRUE(script.texts().first().startsWith("合并订单失败！")) << script.texts().first().toStdString();

    script.clear();
    Form1->orders().setTime("no_such_column=1");
    Form1->CheckBox47->setChecked(true);
    Form1->NewOrdersPending = 1;
    auto* w = new TMyThreadb(true, "x", Form14->Label1);
    runWorker({w});
    EXPECT_FALSE(Form14->isVisible());
    EXPECT_EQ(rowsOf("*"), before);
    EXPECT_TRUE(script.texts().size() >= 1 && script.texts().first().startsWith("合并订单失败！"))
        << script.texts().join(',').toStdString();
    delete w;
}

// 自动合并订单 merges beside the window: while another program holds the file, a click on an
// order is taken at once, a tick clicked meanwhile acts on the order clicked once the merge has
// landed, and a second 自动合并订单, 删除订单 or a save of the details window is refused; the merged
// list shows the order clicked as the current one.
TEST_F(RunTest, ClicksGivenWhileTheMergeRunsAreTakenAndActOnTheOrderClicked)
{
    Form1->resize(1024, 768);
    const qint64 t3 = db.scalar("select id from shou where tid='T3'").toLongLong();
    const int row = Form1->GridRowOf(t3) - 1;
    ASSERT_GE(row, 0);
    QTableView* grid = Form1->DBGridEh1;
    const int other = row == 0 ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(press(grid->viewport(), grid->visualRect(grid->model()->index(other, 2)).center()));
    ASSERT_NE(Form1->orders().currentId(), t3);
    // Inputs return at once: the test waits for the merge itself.
    vt::orderlist::ListReadHold noSettle;
    vt::db::Connection holder;
    ASSERT_TRUE(holder.open(pf.file("order.dba")));
    holder.execNative("begin immediate");
    // Once the pick has returned, or a wait refuses input (its cursor shows): T3's row and then its
    // tick clicked, then the file and the reads let go.
    bool pickReturned = false, clicked = false;
    QTimer hand;
    hand.setInterval(5);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        const QCursor* c = QApplication::overrideCursor();
        if (clicked || !(pickReturned || (c && c->shape() == Qt::WaitCursor)))
            return;
        clicked = true;
        for (int column : {2, 0}) {
            const QPoint at = grid->viewport()->mapTo(grid->window(), grid->visualRect(grid->model()->index(row, column)).center());
            QTest::mouseClick(grid->window()->windowHandle(), Qt::LeftButton, {}, at);
        }
        // A second 自动合并订单, 删除订单 and the details window's 确认修改 meanwhile are refused,
        // said so.
        vt::test::pickOrderMenu(Form1, "N27", row);
        vt::test::pickOrderMenu(Form1, "N9", row);
        press(Form1->SpeedButton17); // 详单
        press(Form7->SpeedButton2);  // 确认修改 of the flag and memo
        holder.execNative("rollback");
        noSettle.release();
    });
    hand.start();
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, "N27", other));
    pickReturned = true;
    ASSERT_TRUE(vt::test::waitUntil([&] { return clicked && !Form1->OrderListLoading() && !Form3->isVisible(); }));
    hand.stop();
    EXPECT_EQ(rowsOf("tid,gid,ordercount"), "T1|0|2 / T1|3|2 / T3|1|1");
    EXPECT_EQ(Form1->orders().currentId(), t3);
    EXPECT_EQ(Form1->GridValue(Form1->GridRowOf(t3), "gid").toInt(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(script.texts(), QStringList(3, "正在合并订单，请等合并完成后再试！"));
    EXPECT_EQ(rowsOf("count(*)"), "3");
    EXPECT_TRUE(Form1->CheckBox47->isChecked());
}
