// Stored orders: modification, splitting and the batch commands of the order list.
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "orderlist/TForm3.h"
#include "editing/OrderEdit.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "tests/editing/EditingFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"
#include "tests/support/BuildPaths.h"

#include <QAction>
#include <QDir>
#include <QPixmap>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vt::editing;

namespace {

// These pure address rules need no window. The town is cut only where the detail begins with it,
// so the same town at the end stays, and an empty town changes nothing.
TEST(OrderEditRules, AddressTextsAndPaymentBoxes)
{
    EXPECT_EQ(detailWithoutTown("建国路街道长安街1号", "建国路街道"), "长安街1号");
    EXPECT_EQ(detailWithoutTown("长安街1号建国路街道", "建国路街道"), "长安街1号建国路街道");
    EXPECT_EQ(detailWithoutTown("长安街1号", ""), "长安街1号");
    const QStringList names = {"北京", "北京市", "朝阳区", "建国路街道"};
    // Names missing from the text are skipped: 北京市 does not occur here, yet 朝阳区 and 建国路街道 after it
    // are still removed.
    EXPECT_EQ(stripLeadingRegion("北京朝阳区建国路街道长安街1号", names), "长安街1号");
    // A name inside the address (a street called after the district) stays.
    EXPECT_EQ(stripLeadingRegion("长安街朝阳区大厦", names), "长安街朝阳区大厦");
    // A name is removed once, not as often as it repeats. The second 朝阳区 belongs to the road's
    // name, so 朝阳区朝阳区路 must become 朝阳区路 and not 路.
    EXPECT_EQ(stripLeadingRegion("朝阳区朝阳区路", names), "朝阳区路");
    // The last two columns are the expected pair: the cod box, then the collect box. The keep
    // argument adds the second box to a cod order, but does nothing for a fixed one, while d2 has
    // the collect box without it.
    const struct { const char* type; bool keep; bool cod, collect; } cases[] = {
        {"cod", true, true, true}, {"cod", false, true, false}, {"d2", false, false, true}, {"fixed", true, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paymentBoxes(c.type, c.keep), std::make_pair(c.cod, c.collect)) << c.type;
}

// Gives each test the shown main window, the working database and the history database. A test
// usually stores rows with addOrder, shows them with openList and opens one with load. The order
// matters, since the list holds only what was stored when openList ran.
class OrderEditTest : public vt::test::EditingWindows {
protected:
    vt::db::Connection history;
    TForm10* w = nullptr;

    void SetUp() override
    {
        // A failed ASSERT returns only from the function it stands in, so each nested step is
        // wrapped to stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(EditingWindows::SetUp());
        ASSERT_TRUE(history.open(pf.file("backup.dba")));
        ASSERT_NO_FATAL_FAILURE(openMainWindow());
        const QDate today = vt::text::Clock::today();
        ASSERT_NO_FATAL_FAILURE(listWaiting(today.addDays(-1), today.addDays(1), false));
        // Test orders share one recipient, and automatic merging would join M and S at 确定. It
        // stays off unless a test is about merging.
        if (Form1->CheckBox47)
            Form1->CheckBox47->setChecked(false);
        openSideWindows();
    }

    static QString now() { return vt::text::Clock::now().toString("yyyy-MM-dd HH:mm:ss"); }

    // One order of `lines` rows; the head carries the amounts.
    void addOrder(vt::db::Connection& c, const QString& tid, int lines, int headGid = 0, int outb = 0,
                  const QString& type = "fixed")
    {
        // Read once before the loop: a second ticking between two inserts would give the lines of
        // one order different times.
        const QString at = now(); // the order's lines carry one time
        for (int n = 1; n <= lines; ++n)
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,姓名,name,省,城市,区,town,详细地址,手机,"
                   "品名,数量,单价,付款总额,运费,代收金额,type,cod,outb,内件信息,creatime,pay_time,paytime,买家留言,卖家备注) "
                   "values (:t,:t,:n,:c,:g,'等待发货',:name,'王五','北京','北京','朝阳区','建国路街道','建国路街道长安街1号',"
                   "'13800138000',:p,:q,10,:pay,:f,:cod,:type,:iscod,:o,'-',:at,'2026-01-02 03:04:05',:at,'留言','')",
                   {{":t", tid}, {":n", n}, {":c", lines}, {":g", n == 1 ? headGid : 3},
                    {":name", n == 1 ? "王五" : "已合并"}, {":p", QStringLiteral("品%1").arg(n)}, {":q", n + 1},
                    {":pay", n == 1 ? 50.0 : 0.0}, {":f", n == 1 ? 8.0 : 0.0},
                    {":cod", n == 1 && type == "cod" ? 50.0 : 0.0}, {":type", type}, {":iscod", type == "cod"},
                    {":o", outb}, {":at", at}});
    }

    void openList(const char* where = "1=1")
    {
        // The condition replaces the list's own query, so a test decides which rows are shown;
        // "gid<2" hides the further lines, which carry gid 3. Ordering by id keeps the rows in the
        // order they were added, which the row numbers in the tests rely on.
        Form1->orders().rows().setSql(QStringLiteral("select * from shou where %1 order by id").arg(where));
        Form1->orders().rows().open();
        Form1->FillGridTable();
    }

    // A press on the order's row in the list (past the tick column).
    static void selectRow(int recNo)
    {
        QTableView* grid = Form1->DBGridEh1;
        // recNo counts from 1 as the list's records do, while model rows count from 0.
        const QModelIndex cell = grid->model()->index(recNo - 1, 2);
        grid->scrollTo(cell);
        ASSERT_NO_FATAL_FAILURE(press(grid->viewport(), grid->visualRect(cell).center()));
        ASSERT_EQ(grid->currentIndex().row(), recNo - 1);
    }

    // The list's cursor moved down to the row with the arrow key, as a seller moves it without
    // a click (which would show that row in the details window).
    static void moveListDownTo(int recNo)
    {
        QTableView* grid = Form1->DBGridEh1;
        // The limit of ten presses ends the loop when the key does not move the cursor; the
        // assertion below then reports it instead of the test hanging.
        for (int i = 0; i < 10 && grid->currentIndex().row() < recNo - 1; ++i)
            vt::test::key(grid, Qt::Key_Down);
        ASSERT_EQ(grid->currentIndex().row(), recNo - 1);
    }

    static QStringList rows(vt::db::Connection& c, const char* columns, const char* where = "1=1")
    {
        return shouRows(c, columns, where);
    }
    // Joins columns with "|" and rows with " / ", so one string comparison checks the values, the
    // number of rows and their order.
    std::string text(const char* columns, const char* where = "1=1")
    {
        return rows(db, columns, where).join(" / ").toStdString();
    }

    // Selects the row before opening the menu, because the command works on the list's current
    // order. The window pointer is taken afresh from Form10 after the command has run.
    void load(int recNo)
    {
        selectRow(recNo);
        vt::test::pickOrderMenu(Form1, "MenuItem3");
        ASSERT_TRUE(Form10);
        w = Form10;
    }

    // The item area with its 添加, 分单 and 删除, opened with 更多 when it is collapsed.
    void openItems()
    {
        if (!w->SpeedButton11->isVisible())
            press(w->SpeedButton12); // 更多︾
    }

    // A logged-in sub-account without the order right.
    void logInWithoutOrderRight()
    {
        // odedit is 0 while mbedit and sysedit are 1, so a refusal can come only from the order
        // right. The row is inserted before the queries open, otherwise they would not contain it.
        db.execNative("insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\") "
                      "values ('clerk','',0,1,1,0,1,1)");
        Form16 = new TForm16;
        Form16->ADOQuery1.setConnection(&Form1->ADOConnection2);
        Form16->ADOQuery1.open();
        Form16->MemTableEh1.open();
        Form16->LoggedInRowId = db.lastInsertId();
    }
};

TEST_F(OrderEditTest, LoadingFindsTheHeadAndTheLinesWhereverTheyAre)
{
    addOrder(db, "M", 3);
    addOrder(db, "S", 1);
    // Secondaries listed under the head: loading from the third row reaches the head.
    openList();
    load(3);
    // Row 3 was clicked, but the row being edited must be the head, the one with orderno 1.
    EXPECT_EQ(text("id", "tid='M' and orderno=1"), std::to_string(Form1->EditedRowId));
    EXPECT_EQ(w->EditedTid, "M");
    EXPECT_EQ(w->MemTableEh1->rowCount(), 3);
    EXPECT_EQ(w->Edit9->text(), "长安街1号");
    EXPECT_EQ(w->Edit11->text(), "建国路街道");
    // Secondaries not listed: the lines come from the database by tid.
    w->hide();
    // Now only the heads of M and S are listed, so the window cannot collect M's lines from the
    // list.
    openList("gid<2");
    load(1);
    ASSERT_EQ(w->MemTableEh1->rowCount(), 3);
    EXPECT_EQ(w->MemTableEh1->rows()[2].title, "品3");
    EXPECT_EQ(w->MemTableEh1->rows()[2].quantity, 4);
}

TEST_F(OrderEditTest, ConfirmedChangeWritesTheEditedOrderInPlaceWithoutDuplicates)
{
    addOrder(db, "M", 3);
    addOrder(db, "S", 1);
    // The change runs once with M's further lines in the list and once without them, because the
    // lines are then found in different ways. Both must update the three stored rows and insert
    // none.
    for (const char* where : {"1=1", "gid<2"}) {
        openList(where);
        load(1);
        w->Edit5->setText("赵六");
        // The text was set by code and not typed, so the flag that marks the entry as changed is
        // set here too.
        w->EntryChanged = 1;
        // The user moves the list cursor to another order before confirming.
        selectRow(Form1->orders().rows().recordCount());
        press(w->SpeedButton8);
        EXPECT_FALSE(w->isVisible());
        // A count of 3 shows that the rows were updated in place. The next check shows that gid,
        // 订单号, the payment time and the buyer's message survive the rewrite.
        EXPECT_EQ(text("count(*)", "tid='M'"), "3") << where;
        EXPECT_EQ(text("姓名,gid,订单号,pay_time,买家留言", "tid='M'"),
                  "赵六|0|M|2026-01-02 03:04:05|留言 / |3|M|2026-01-02 03:04:05|留言 / |3|M|2026-01-02 03:04:05|留言")
            << where;
        EXPECT_EQ(text("姓名", "tid='S'"), "王五");
    }
}

// M (two lines) and S go to one recipient; M is given another recipient in the window. With
// 订单自动合并 on, the merge at the end of 确定 keeps M's lines together under M and leaves S alone;
// also when M's rows say it has one line.
TEST_F(OrderEditTest, RenamedRecipientReachesEveryLineOfTheOrder)
{
    // The first value sets ordercount to itself and leaves it at 2; the second stores a wrong
    // count of 1. Both must end with ordercount 2, so the lines have to be found by tid and not by
    // the stored count.
    for (const char* lineCount : {"ordercount", "1"}) {
        SCOPED_TRACE(lineCount);
        db.exec("delete from shou");
        addOrder(db, "M", 2);
        addOrder(db, "S", 1);
        db.exec(QStringLiteral("update shou set ordercount=%1 where tid='M'").arg(QLatin1String(lineCount)));
        // addOrder stores a fixed pay_time, which would lie outside the listed days from yesterday
        // to tomorrow.
        db.exec("update shou set pay_time=creatime"); // paid within the list's days: the merge takes them
        Form1->CheckBox47->setChecked(true);
        openList();
        load(1);
        vt::test::enter(w->Edit5, "赵六");
        press(w->SpeedButton8); // 确定
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join(',').toStdString();
        // The further line keeps 已合并 in 姓名, and its real recipient is in name. That column must
        // change too, or M's second line would still match S's recipient.
        EXPECT_EQ(text("tid,姓名,name,ordercount,orderno"), "M|赵六|赵六|2|1 / M|已合并|赵六|2|2 / S|王五|王五|1|1");
    }
}

// 修改订单 on M; meanwhile another machine merges S into M. 确定 with another recipient writes
// nothing (S's line would keep the old recipient under M) and names the order.
TEST_F(OrderEditTest, OrderThatGainedALineMeanwhileIsNotRenamed)
{
    addOrder(db, "M", 2);
    addOrder(db, "S", 1);
    openList();
    load(1);
    // A second connection plays the other machine. It writes after load, so the window still holds
    // M as two lines.
    vt::db::Connection other;
    ASSERT_TRUE(other.open(pf.file("order.dba")));
    // 订单号 is left alone, so the moved row still says S, the order the message has to name.
    other.exec("update shou set tid='M',orderno=3,ordercount=3,gid=3,姓名='已合并' where tid='S'");
    vt::test::enter(w->Edit5, "赵六");
    press(w->SpeedButton8); // 确定
    EXPECT_TRUE(script.wasShown("订单M在此窗口打开后已被合并（订单S并入其中，可能是其他电脑或下载所改），未作任何更改，请重新打开后再操作！"))
        << script.texts().join(',').toStdString();
    EXPECT_EQ(text("count(*)", "name='赵六' or 姓名='赵六'"), "0");
}

// 修改订单 on M: a line added in the window and stored with 增单 is M's third line; the recipient
// typed again and 确定 write that line in place, not a fourth time.
TEST_F(OrderEditTest, LineStoredFromTheWindowIsWrittenInPlaceLater)
{
    addOrder(db, "M", 2);
    openList();
    load(1);
    openItems();
    press(w->SpeedButton1); // 添加
    ASSERT_EQ(w->MemTableEh1->rowCount(), 3);
    press(w->SpeedButton6); // 增单
    // The third row is already stored before 确定, so the three names at the end show that it was
    // updated rather than inserted again.
    ASSERT_EQ(text("count(*)", "tid='M'"), "3");
    vt::test::enter(w->Edit5, "赵六");
    w->ComboBox1->setEditText("北京");
    w->Edit13->setText("13800138000");
    w->Edit9->setText("长安街1号");
    press(w->SpeedButton8); // 确定
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join(',').toStdString();
    EXPECT_EQ(text("name", "tid='M'"), "赵六 / 赵六 / 赵六");
}

TEST_F(OrderEditTest, ConfirmChecksWhileTheWindowShows)
{
    addOrder(db, "S", 1);
    openList();
    load(1);
    // Ten digits starting with 2 are no mobile number. The window must stay open for correction
    // and the stored number must remain.
    w->Edit13->setText("2380013800");
    w->EntryChanged = 1;
    press(w->SpeedButton8);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(script.wasShown("手机号录入有误！"));
    EXPECT_EQ(text("手机"), "13800138000");
}

TEST_F(OrderEditTest, ArchivedOrderLosesItsHistoryCopyOnlyWithOutb2)
{
    // With outb 2, confirming a change removes the history copy, sets the working row to outb 1
    // and raises PrintTimesPending. With outb 3 the copy, the value and the counter stay as they
    // were.
    for (int outb : {2, 3}) {
        db.exec("delete from shou");
        history.exec("delete from shou");
        addOrder(db, "A", 1, 0, outb);
        addOrder(history, "A", 1, 0, outb);
        // The field belongs to the main window and outlives a pass, so the 1 left by outb 2 would
        // spoil the check for outb 3.
        Form1->PrintTimesPending = 0;
        openList();
        load(1);
        w->Edit19->setText("改");
        w->EntryChanged = 1;
        press(w->SpeedButton8);
        EXPECT_EQ(rows(history, "count(*)").join(""), outb == 2 ? "0" : "1") << outb;
        EXPECT_EQ(text("outb"), outb == 2 ? "1" : "3");
        EXPECT_EQ(Form1->PrintTimesPending, outb == 2 ? 1 : 0);
    }
}

TEST_F(OrderEditTest, SplitTickedLinesKeepsAmountsOnTheOriginalOrder)
{
    addOrder(db, "M", 3, 0, 0, "cod");
    openList();
    load(1);
    // Ticks the third line, the one with 4 pieces, which becomes the moved order's total quantity.
    w->MemTableEh1->row(2).gid = 1;
    openItems();
    press(w->SpeedButton11);
    EXPECT_EQ(w->SplitDone, 1);
    EXPECT_EQ(w->MemTableEh1->rowCount(), 2);
    // The original keeps 50, 8 and 50 on its head and now counts two lines. The moved order gets
    // zero amounts and is no longer cod, so nothing is collected twice.
    EXPECT_EQ(text("ordercount,orderno,gid,付款总额,运费,代收金额,type,pay_time", "tid='M'"),
              "2|1|0|50|8|50|cod|2026-01-02 03:04:05 / 2|2|3|0|0|0|fixed|2026-01-02 03:04:05");
    const QStringList moved = rows(db, "tid,付款方式,ordercount,gid,总数量,付款总额,运费,代收金额,cod,订单号,pay_time,详细地址",
                                   "tid<>'M'");
    ASSERT_EQ(moved.size(), 1);
    const QStringList f = moved.first().split('|');
    // The new tid is generated and cannot be written down here, so 付款方式 is compared with it; the
    // remaining fields are fixed.
    EXPECT_EQ(f[1], f[0]);
    EXPECT_EQ(f.mid(2).join('|'), "1|0|4|0|0|0|False|M|2026-01-02 03:04:05|建国路街道长安街1号");
}

TEST_F(OrderEditTest, SplitRefusals)
{
    addOrder(db, "M", 2);
    addOrder(db, "S", 1);
    openList();
    // In order: M with nothing ticked, M with its head among the ticked lines, the single-line
    // order S with one piece, and an entry without a stored row, which EditedRowId 0 stands for.
    const struct { int row; std::function<void()> prepare; const char* message; } cases[] = {
        {1, [] {}, "请勾选需要拆分的订单！"},
        {1, [this] { w->MemTableEh1->row(0).gid = 1; w->MemTableEh1->row(1).gid = 1; }, "主订单无法被拆分,请选择下面子订单!"},
        {3, [this] { w->MemTableEh1->row(0).quantity = 1; }, "数量小于2，无法拆分，请在订单处理中点右键使用一单多包！"},
        {1, [] { Form1->EditedRowId = 0; }, "分单仅用于已合并订单的修改，新录入订单请使用增单分别录入！"},
    };
    for (const auto& c : cases) {
        // Each case loads first and prepares afterwards, since loading fills the item rows and
        // EditedRowId again.
        load(c.row);
        c.prepare();
        // Without this, a message from an earlier case could satisfy the check.
        script.clear();
        openItems();
        press(w->SpeedButton11);
        EXPECT_TRUE(script.wasShown(c.message)) << c.message;
        w->hide();
    }
    EXPECT_EQ(text("count(*)"), "3");
}

TEST_F(OrderEditTest, SplitByQuantity)
{
    addOrder(db, "S", 1, 0, 0, "fixed");
    // addOrder stores 2 pieces. Quantity, total and content text are raised together to 5 so that
    // the row agrees with itself.
    db.exec("update shou set 数量=5,总数量=5,内件信息='品1*5'");
    openList();
    load(1);
    openItems();
    press(w->SpeedButton11);
    ASSERT_TRUE(w->Panel20->isVisible());
    // Both parts need at least one piece: 5 of 5 would leave nothing behind and 0 would move
    // nothing.
    for (const char* refused : {"5", "0"}) {
        w->Edit20->setText(refused);
        press(w->Button2);
        EXPECT_EQ(text("count(*)"), "1") << refused;
    }
    w->Edit20->setText("2");
    press(w->Button2);
    EXPECT_FALSE(w->Panel20->isVisible());
    // The price of 10 divides the payment: 2 pieces give 20 and 3 give 30, together the former 50.
    // The freight of 8 stays whole on the first part, and both parts keep S as their 订单号.
    EXPECT_EQ(text("tid,数量,总数量,付款总额,代收金额,运费,付款方式,内件信息,pay_time,订单号"),
              "S0|2|2|20|0|8|-1|品1*2|2026-01-02 03:04:05|S / S1|3|3|30|0|0|-2|品1*3|2026-01-02 03:04:05|S");
    EXPECT_EQ(w->EditedTid, "S0");
}

TEST_F(OrderEditTest, DeleteTakesOnlyTickedOrdersTheListShows)
{
    addOrder(db, "M", 3, 1);
    addOrder(db, "S", 1, 1);
    addOrder(db, "K", 1, 0);
    addOrder(db, "H", 1, 1); // ticked but outside the list
    addOrder(history, "S", 1);
    openList("tid<>'H'");
    script.answer(vt::ui::Yes);
    vt::test::pickOrderMenu(Form1, "N9");
    // M's further lines carry gid 3 and not the tick, yet they go with their head. H is ticked but
    // not listed, so it stays, and S is deleted only from the working database.
    EXPECT_EQ(text("tid"), "K / H");
    EXPECT_EQ(rows(history, "tid").join(""), "S");
    // Nothing ticked: the current order goes with all its rows.
    addOrder(db, "N", 2);
    openList("tid<>'H'");
    // The list now holds K and N's two rows, so row 2 is N's head.
    selectRow(2);
    script.answer(vt::ui::Yes);
    vt::test::pickOrderMenu(Form1, "N9");
    EXPECT_EQ(text("tid"), "K / H");
}

TEST_F(OrderEditTest, BatchRemarkAndWeightReachBothDatabases)
{
    addOrder(db, "A", 1, 1, 2);
    addOrder(db, "B", 1, 1, 0);
    addOrder(db, "C", 2, 0, 2);
    for (const char* tid : {"A", "B", "C"})
        addOrder(history, tid, 1);
    openList();
    vt::test::pickOrderMenu(Form1, "N40");
    ASSERT_FALSE(Form1->Panel63->isHidden());
    // The apostrophe and semicolon would end a literal or a statement if the remark were pasted
    // into the SQL. It has to arrive as plain text, with the table intact.
    Form1->Edit25->setText("O'Brien; drop table shou");
    press(Form1->Button6);
    EXPECT_EQ(text("tid,卖家备注"), "A|O'Brien; drop table shou / B|O'Brien; drop table shou / C| / C|");
    // B has a history row as well, but its working row has outb 0, so only A's copy, with outb 2,
    // receives the remark.
    EXPECT_EQ(rows(history, "tid,卖家备注").join(" / ").toStdString(), "A|O'Brien; drop table shou / B| / C|");

    // Weight with nothing ticked: the current order's unticked rows and all its history rows.
    db.exec("update shou set gid=0 where gid=1");
    openList();
    // Row 3 is C's head, after A and B. Its further line has gid 3 and therefore gets no weight.
    selectRow(3);
    vt::test::pickOrderMenu(Form1, "N42");
    Form1->Edit25->setText("12kg");
    press(Form1->Button6);
    EXPECT_TRUE(script.wasShown("总重量必须输入一个有效的纯数字！"));
    EXPECT_FALSE(Form1->Panel63->isHidden());
    Form1->Edit25->setText("12");
    press(Form1->Button6);
    EXPECT_EQ(text("tid,总重"), "A|0 / B|0 / C|12 / C|0");
    EXPECT_EQ(rows(history, "tid,总重").join(" / ").toStdString(), "A|0 / B|0 / C|12");
}

TEST_F(OrderEditTest, HistoryFailureLeavesTheWorkingDatabaseUnchanged)
{
    addOrder(db, "A", 1, 1, 2);
    openList();
    // A has outb 2, so the remark must reach both databases. Dropping the history table makes that
    // write fail, and the working row must then stay without the remark.
    history.exec("drop table shou");
    vt::test::pickOrderMenu(Form1, "N40");
    Form1->Edit25->setText("x");
    press(Form1->Button6);
    EXPECT_EQ(text("卖家备注"), "");
}

TEST_F(OrderEditTest, SubAccountWithoutOrderRightChangesNothing)
{
    addOrder(db, "A", 1, 1);
    openList();
    logInWithoutOrderRight();
    // The order is ticked, so the batch commands would have something to act on; the right alone
    // must stop them.
    const char* menus[] = {"MenuItem3", "N22", "N9", "N40", "N42"};
    for (const char* m : menus) {
        script.clear();
        vt::test::pickOrderMenu(Form1, m);
        EXPECT_TRUE(script.wasShown("无此权限，请用主账号登录！")) << m;
    }
    EXPECT_EQ(text("count(*)"), "1");
    EXPECT_FALSE(Form1->Panel63 && !Form1->Panel63->isHidden());
}

TEST_F(OrderEditTest, DetailsWindowSavesTheShownOrderOnly)
{
    addOrder(db, "M", 2, 0, 2);
    addOrder(db, "S", 1);
    addOrder(history, "M", 2);
    openList();
    selectRow(1);
    press(Form1->SpeedButton17);
    ASSERT_TRUE(Form7 && Form7->isVisible());
    TForm7* d = Form7;
    EXPECT_EQ(d->Edit9->text(), "长安街1号");
    // The user moves the list away; the saves still write the shown order.
    ASSERT_NO_FATAL_FAILURE(moveListDownTo(3));
    d->Edit5->setText("赵六");
    d->Edit6->setText("北京");
    d->Edit7->setText("北京市");
    d->Edit14->setText("010-1234");
    // The leading 北京, 北京市, 朝阳区 and 建国路街道 repeat the region boxes and are removed. The second 朝阳区
    // is part of the building's name and stays.
    d->Edit9->setText("北京北京市朝阳区建国路街道朝阳区大厦");
    press(d->SpeedButton1);
    EXPECT_EQ(d->Edit9->text(), "朝阳区大厦");
    EXPECT_EQ(text("姓名,name,电话,地址,详细地址", "tid='M'"),
              "赵六|赵六|010-1234 13800138000|北京北京市朝阳区建国路街道朝阳区大厦|建国路街道朝阳区大厦 / 已合并|王五|||建国路街道长安街1号");
    EXPECT_EQ(text("姓名", "tid='S'"), "王五");
    // Several flags are pressed to show that the last one counts: Flags[1] leaves 2 in the
    // database.
    press(d->Flags[2]);
    press(d->Flags[2]);
    press(d->Flags[1]);
    d->ComboBox1->setEditText("赠品");
    press(d->SpeedButton2);
    EXPECT_EQ(text("旗帜,卖家备注", "tid='M'"), "2|赠品 / 0|");
    // The archived order's history rows are the working rows again.
    EXPECT_EQ(rows(history, "姓名,旗帜,卖家备注,outb").join(" / ").toStdString(), "赵六|2|赠品|2 / 已合并|0||2");
    // The sub-account without the right writes nothing.
    logInWithoutOrderRight();
    d->ComboBox1->setEditText("x");
    press(d->SpeedButton2);
    EXPECT_TRUE(script.wasShown("无此权限，请用主账号登录！"));
    EXPECT_EQ(text("卖家备注", "tid='M'"), "赠品 / ");
}

TEST_F(OrderEditTest, DetailsWindowPicture)
{
    addOrder(db, "2026011212345", 1, 0, 0, "cod");
    db.exec("update shou set 昵称='tb_buyer',卖家备注='须本人签收',旗帜=2,内件信息='品1*2'");
    openList();
    selectRow(1);
    press(Form1->SpeedButton17);
    ASSERT_TRUE(Form7);
    Form7->resize(vt::ui::scaled(790), vt::ui::scaled(480));
    const QPixmap shot = Form7->grab();
    // The window's preferred height has to fit a screen 768 pixels high.
    EXPECT_LE(Form7->sizeHint().height(), 768);
    // The picture is written into the source folder only when the variable is set, so an ordinary
    // run leaves the sources unchanged.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/order-details.png"));
    }
}

} // namespace
