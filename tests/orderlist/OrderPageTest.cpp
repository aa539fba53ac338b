// The order page of the main window driven as a user would: query, tabs, ticks, typed numbers,
// select-all, column widths.
#include "OrderListFixture.h"
#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "editing/TForm7.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderPageWidgets.h"
#include "orderlist/OrderTargets.h"
#include "orderlist/PictureCache.h"
#include "orderlist/Settings.h"
#include "orderlist/SettingsPage.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "printing/TForm2.h"
#include "transfer/TForm18.h"
#include "transfer/TForm20.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderGrid.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QTimer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <atomic>
#include <QCoreApplication>
#include <QImage>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QAbstractSpinBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

class OrderPage : public vt::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        vt::ui::resetTerminated();
        ASSERT_NO_FATAL_FAILURE(createOrders());
        // The order list's own start-up steps on a connected working database.
        openWindow();
        ASSERT_TRUE(connectOrders());
        openOrderList();
        ASSERT_TRUE(form->orders().rows().active());
        queryFixtureWindow();
    }

    QStringList gridRows() const
    {
        QStringList out;
        for (int r = 0; r < form->GridRowCount(); ++r)
            out << form->GridValue(r + 1, "tid").toString() + "/" + form->GridValue(r + 1, "orderno").toString();
        return out;
    }
    int rowOf(const QString& tid, int orderno = 1) const
    {
        for (int r = 0; r < form->GridRowCount(); ++r)
            if (form->GridValue(r + 1, "tid").toString() == tid && form->GridValue(r + 1, "orderno").toInt() == orderno)
                return r;
        return -1;
    }
    QVariant shou(const QString& column, const QString& tid, int orderno = 1)
    {
        return form->ADOConnection2.scalar("select " + column + " from shou where tid=:t and orderno=:n",
                                           {{":t", tid}, {":n", orderno}});
    }
    // Read on another connection: the ticked orders are n, or a message was shown.
    bool ticksLandedOrTold(vt::db::Connection& other, qsizetype n)
    {
        if (!script.shown().isEmpty())
            return true;
        try {
            return other.scalar("select count(*) from shou where gid=1").toInt() == n;
        } catch (const vt::db::DbError&) {
            return false; // a write holds the file
        }
    }
    // A press on the tick cell of a row.
    void clickTick(int row) { ASSERT_NO_FATAL_FAILURE(pressCell(row, 0)); }

    // The window shown at 1024x768 on the first status tab; returns its grid.
    QTableView* showFirstTab()
    {
        form->resize(1024, 768);
        EXPECT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
        return form->DBGridEh1;
    }

    vt::ui::Script script;
};

TEST_F(OrderPage, QueryListsTheWindowAndKeepsTheCondition)
{
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2", "A1/1"}));
    EXPECT_EQ(form->orders().condition().listStatement(),
              "select * from shou where pay_time>='2024-03-05 10:00:00' and pay_time<='2024-03-06 23:59:59'"
              " and statu='等待发货' and 快单打印=false and ((ordercount<2 and (退款 is null or 退款='')) or "
              "(ordercount>1 and refound<2))");
    EXPECT_EQ(form->orders().condition().sortClause(), " order by pay_time DESC,tid,orderno");
    EXPECT_EQ(form->DBGridEh1->model()->headerData(3, Qt::Horizontal).toString(), "时间");
}

TEST_F(OrderPage, FieldFilterAndNumberCheck)
{
    form->ComboBox6->setCurrentText("电话");
    form->ComboBox7->setEditText("  0571 ");
    vt::test::press(form->SpeedButton22);
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
    EXPECT_EQ(form->ComboBox7->currentText(), "0571");

    form->ComboBox6->setCurrentText("总重");
    form->ComboBox7->setEditText("5公斤");
    vt::test::press(form->SpeedButton22);
    EXPECT_TRUE(script.wasShown("此项必须输入有效的数字！"));
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});

    form->ComboBox6->setCurrentText("快递单号");
    form->ComboBox7->setEditText("YT");
    vt::test::press(form->SpeedButton22);
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2"}));
    EXPECT_TRUE(form->orders().condition().listStatement().endsWith(")"));
    // A status tab keeps the whole-order form and the filter.
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2"}));
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl5), -1);
}

// True when a text shown to the user holds Chinese (no bare English database message).
bool chinese(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

TEST_F(OrderPage, HostileFilterValuesAreRefusedInChineseAndTheListStays)
{
    form->ADOConnection2.exec("update shou set 总重=7 where tid='A1'");
    const QString zero = QStringLiteral("O'Ne") + QChar(u'\0') + QStringLiteral("il");
    struct Case {
        const char* field;
        QString value;
        const char* shown; // part of the one message shown
    };
    const Case cases[] = {
        {"总重", "5并且", "“并且”后缺少条件"},
        {"总重", "=<5", "比较符号“=<”无效"},
        {"商品总数", ">1 并且 <9 或者 =3", "只能用一次"},
        {"运费险", "1 2", "要用“并且”或“或者”连接"},
        {"商品总额", "5公斤", "此项必须输入有效的数字！"},
        {"买家ID", zero, "U+0000"},
        {"总重", QStringLiteral("5") + QChar(u'\0'), "U+0000"},
        {"收件人", QString(3000, u'张'), "太长"},
    };
    const QStringList rows = gridRows();
    const QString statement = form->orders().condition().listStatement();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        script.clear();
        form->ComboBox6->setCurrentText(QString::fromUtf8(c.field));
        form->ComboBox7->setEditText(c.value);
        vt::test::press(form->SpeedButton22);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(script.shown()[0].text.contains(QString::fromUtf8(c.shown))) << script.shown()[0].text.toStdString();
        EXPECT_EQ(gridRows(), rows);
        EXPECT_EQ(form->orders().condition().listStatement(), statement);
    }

    // A search text with a zero character or too long for a pattern clears no tick.
    clickTick(rowOf("A1"));
    for (const QString& text : {zero, QString(3000, u'棉')}) {
        script.clear();
        form->Edit22->setText(text);
        vt::test::press(form->SpeedButton67);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_TRUE(chinese(script.shown()[0].text));
        EXPECT_EQ(shou("gid", "A1").toInt(), 1);
        EXPECT_TRUE(form->SearchText.isEmpty());
        EXPECT_EQ(gridRows(), rows);
    }

    // Conditions that are whole are listed, with or without blanks around the connective.
    for (const char* v : {">5并且<10", "=3 或者 =7", "<>0"}) {
        script.clear();
        form->ComboBox6->setCurrentText("总重");
        form->ComboBox7->setEditText(QString::fromUtf8(v));
        vt::test::press(form->SpeedButton22);
        EXPECT_TRUE(script.shown().isEmpty()) << v;
        EXPECT_EQ(gridRows(), QStringList{"A1/1"}) << v;
    }

    // A statement the database still refuses: a Chinese message with the database's text.
    script.clear();
    // The list statement becomes "select * from shou where nosuchcolumn=1".
    form->orders().setTime("nosuchcolumn=1");
    form->orders().setStatus(QString());
    form->orders().setTab(QString());
    form->orders().clearFieldFilter();
    ASSERT_NO_FATAL_FAILURE(pressTitle(3));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_TRUE(script.shown()[0].text.startsWith("读取订单列表失败")) << script.shown()[0].text.toStdString();
    EXPECT_TRUE(script.shown()[0].text.contains("nosuchcolumn"));
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
}

TEST_F(OrderPage, HourAndMinuteBoxesTakeOnlyValidTimes)
{
    struct Case {
        QComboBox* box;
        const char* typed;
        const char* kept;
    };
    // A typed start is completed to the box's first entry that begins with it (an empty box to
    // its first entry); a refused key leaves the box as it was.
    const Case cases[] = {
        {form->ComboBox1, "23", "23"}, {form->ComboBox1, "24", "20"}, {form->ComboBox3, "7", "7"},
        {form->ComboBox2, "59", "59"}, {form->ComboBox2, "60", "6"},  {form->ComboBox4, "5'", "50"},
        {form->ComboBox3, "'; drop table tuser; --", "00"}, {form->ComboBox4, "123", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(c.box->isEditable());
        c.box->lineEdit()->clear();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(c.box->lineEdit()));
        for (const char ch : std::string(c.typed))
            QTest::keyClick(form->windowHandle(), ch);
        EXPECT_EQ(c.box->currentText(), QString::fromUtf8(c.kept));
        // Pasted text is held to the same rule.
        c.box->lineEdit()->clear();
        c.box->lineEdit()->insert(QString::fromUtf8(c.typed));
        EXPECT_TRUE(c.box->currentText().isEmpty() || c.box->lineEdit()->hasAcceptableInput()) << c.box->currentText().toStdString();
    }
    // A one-digit hour compares right against the stored "HH:mm:ss" texts.
    form->ComboBox1->setCurrentText("9");
    form->ComboBox2->setCurrentText("");
    form->ComboBox3->setCurrentText("23");
    form->ComboBox4->setCurrentText("59");
    vt::test::press(form->SpeedButton22);
    EXPECT_TRUE(form->orders().condition().timeClause().startsWith("pay_time>='2024-03-05 09:00:00'")) << form->orders().condition().timeClause().toStdString();
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2", "A1/1", "A2/1"}));
}

TEST_F(OrderPage, SearchClearsTicksAndFindsTypedTextLiterally)
{
    clickTick(rowOf("A1"));
    ASSERT_EQ(shou("gid", "A1").toInt(), 1);
    form->Edit22->setText("O'Neil");
    vt::test::press(form->SpeedButton67);
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
    EXPECT_EQ(shou("gid", "A1").toInt(), 0);
    EXPECT_EQ(form->orders().condition().tabClause(), "");
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl2), 0);
    EXPECT_TRUE(form->SearchText.isEmpty());

    form->Edit22->setText("%");
    vt::test::press(form->SpeedButton67);
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
}

TEST_F(OrderPage, TickGoesToTheRowWithTheSameId)
{
    // The order-list query is re-read in another order behind the grid's back.
    form->orders().rows().close();
    form->orders().rows().setSql(form->orders().condition().listStatement() + " order by pay_time,tid,orderno");
    form->orders().rows().open();
    const int a1 = rowOf("A1");
    clickTick(a1);
    EXPECT_EQ(shou("gid", "A1").toInt(), 1);
    EXPECT_EQ(shou("gid", "M1").toInt(), 0);
    EXPECT_EQ(form->GridValue(a1 + 1, "gid").toInt(), 1);
    clickTick(a1);
    EXPECT_EQ(shou("gid", "A1").toInt(), 0);
    // A further row of a merged order is never ticked.
    clickTick(rowOf("M1", 2));
    EXPECT_EQ(shou("gid", "M1", 2).toInt(), 3);
}

// Another machine merges A1 into M1 after the list was read: a tick on A1 as listed writes
// nothing (the order keeps one head), names the order, and the grid keeps its tick as it was.
TEST_F(OrderPage, ATickOnAnOrderMergedElsewhereWritesNothingAndNamesIt)
{
    const int a1 = rowOf("A1");
    ASSERT_GE(a1, 0);
    // Before the merge the tick goes through.
    clickTick(a1);
    EXPECT_EQ(shou("gid", "A1").toInt(), 1);
    clickTick(a1);
    EXPECT_EQ(shou("gid", "A1").toInt(), 0);
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(folder.file("order.dba")));
        other.exec("update shou set ordercount=3 where tid='M1'");
        other.exec("update shou set tid='M1',gid=3,orderno=3,ordercount=3,姓名='已合并' where 订单号='A1'");
    }
    clickTick(a1);
    EXPECT_EQ(shou("gid", "M1", 3).toInt(), 3);
    EXPECT_EQ(form->GridValue(a1 + 1, "gid").toInt(), 0);
    ASSERT_EQ(script.texts().size(), 1) << script.texts().join('|').toStdString();
    EXPECT_TRUE(script.texts()[0].contains(QStringLiteral("订单A1")) && script.texts()[0].contains(QStringLiteral("M1")))
        << script.texts()[0].toStdString();
}

TEST_F(OrderPage, ReplacedRowsAndAnOrderMadeCurrentShowInTheGridByKey)
{
    // The seller stands on A1.
    ASSERT_NO_FATAL_FAILURE(pressCell(rowOf("A1"), 2));
    const qint64 a1 = form->MemTableEh1->rowId(rowOf("A1"));
    ASSERT_EQ(form->orders().currentId(), a1);

    // A second machine adds a newer order and renames A1's buyer; a read of the list lands.
    vt::db::Connection other;
    ASSERT_TRUE(other.open(folder.file("order.dba")));
    other.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,退款,refound,pay_time,paytime,creatime,"
               "快单打印,姓名,name,省,地址,pic) select 'N1','N1',1,ordercount,0,statu,退款,refound,"
               "'2024-03-06 23:00:00','2024-03-06 23:00:00','2024-03-06 23:00:00',快单打印,'钱七','钱七',省,地址,'' "
               "from shou where tid='A1'");
    other.exec("update shou set 姓名='王五' where tid='A1'");
    vt::db::Dataset fresh(&other);
    fresh.setSql(form->orders().rows().sql());
    for (const auto& p : form->orders().rowsParams())
        fresh.setParam(p.first, p.second);
    fresh.open();
    form->orders().replaceRows(fresh, form->orders().rowsParams());

    EXPECT_EQ(gridRows(), (QStringList{"N1/1", "M1/1", "M1/2", "A1/1"}));
    EXPECT_EQ(form->MemTableEh1->value(rowOf("A1"), "姓名").toString(), "王五");
    EXPECT_EQ(form->orders().currentId(), a1);
    EXPECT_EQ(form->DBGridEh1->currentIndex().row(), rowOf("A1"));

    // An order made current on the list becomes the grid's current row.
    const qint64 n1 = form->MemTableEh1->rowId(rowOf("N1"));
    ASSERT_TRUE(vt::orderlist::OrderTargets::moveListTo(form->orders(), n1));
    EXPECT_EQ(form->DBGridEh1->currentIndex().row(), rowOf("N1"));
    EXPECT_EQ(form->orders().currentId(), n1);
    EXPECT_FALSE(vt::orderlist::OrderTargets::moveListTo(form->orders(), a1 + 1000));
    EXPECT_EQ(form->DBGridEh1->currentIndex().row(), rowOf("N1"));
}

TEST_F(OrderPage, TypedWaybillNumberIsStoredWithOrWithoutACourierTab)
{
    form->SetGridReadOnly(false);
    const int col = vt::test::gridColumn(*form, "快递单号");
    const int a1 = rowOf("A1");
    EXPECT_TRUE(form->DBGridEh1->model()->setData(form->DBGridEh1->model()->index(a1, col), "SF0001"));
    EXPECT_EQ(shou("快递单号", "A1").toString(), "SF0001");
    EXPECT_EQ(shou("快递", "A1").toString(), "");

    // The printing slice's courier tabs.
    QTabBar* couriers = form->TabControl1;
    ASSERT_TRUE(couriers);
    ASSERT_EQ(couriers->count(), 0);
    couriers->addTab("中通快递");
    couriers->addTab("圆通速递");
    couriers->setCurrentIndex(1);
    EXPECT_TRUE(form->DBGridEh1->model()->setData(form->DBGridEh1->model()->index(a1, col), "YT0002"));
    EXPECT_EQ(shou("快递单号", "A1").toString(), "YT0002");
    EXPECT_EQ(shou("快递", "A1").toString(), "圆通速递");
    EXPECT_EQ(form->GridValue(a1 + 1, "快递").toString(), "圆通速递");
    EXPECT_EQ(form->WaybillNumberTyped, 0);
}

TEST_F(OrderPage, SelectAllHonoursPageSize)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    ASSERT_EQ(gridRows(), (QStringList{"B1/1", "M1/1", "M1/2", "A3/1", "A1/1"}));
    form->ComboBox16->setCurrentText("2");
    tick(form->CheckBox1);
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 2);
    EXPECT_EQ(shou("gid", "B1").toInt(), 1);
    EXPECT_EQ(shou("gid", "M1").toInt(), 1);
    EXPECT_EQ(form->GridValue(rowOf("B1") + 1, "gid").toInt(), 1);

    form->ComboBox16->setCurrentText("全部");
    tick(form->CheckBox1); // unticked now
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 0);
    tick(form->CheckBox1);
    EXPECT_EQ(form->ADOConnection2.scalar("select count(*) from shou where gid=1").toInt(), 4);
    EXPECT_EQ(shou("gid", "M1", 2).toInt(), 3);
    EXPECT_EQ(shou("gid", "C1").toInt(), 0); // outside the window

    form->ComboBox16->setCurrentText("2;");
    tick(form->CheckBox1);
    EXPECT_EQ(script.shown().last().kind, vt::ui::Shown::Error);
}

// 选择/取消 writes its ticks beside the window: while another program holds the file, a click on
// a tick is taken at once (not refused) and acts, once the ticks are written, on the order
// clicked; the busy cursor shows over the whole window meanwhile.
TEST_F(OrderPage, ATickClickedWhileSelectAllWritesIsTakenAndActsOnTheOrderClicked)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    form->ComboBox16->setCurrentText("全部");
    const int a1 = rowOf("A1");
    ASSERT_GE(a1, 0);
    ASSERT_NO_FATAL_FAILURE(clickTick(a1));
    ASSERT_EQ(shou("gid", "A1").toInt(), 1);
    // Inputs return at once: the test waits for the write itself.
    vt::orderlist::ListReadHold noSettle;
    vt::db::Connection other;
    ASSERT_TRUE(other.open(folder.file("order.dba")));
    other.execNative("begin immediate");
    // Once the press has returned, or a wait refuses input (its cursor shows): A1's tick clicked,
    // then the file let go.
    bool pressReturned = false, clicked = false, busy = false;
    QTimer hand;
    hand.setInterval(5);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        const QCursor* c = QApplication::overrideCursor();
        if (clicked || !(pressReturned || (c && c->shape() == Qt::WaitCursor)))
            return;
        clicked = true;
        busy = c && c->shape() == Qt::BusyCursor;
        QTableView* grid = form->DBGridEh1;
        const QPoint at = grid->viewport()->mapTo(grid->window(), grid->visualRect(grid->model()->index(a1, 0)).center());
        QTest::mouseClick(grid->window()->windowHandle(), Qt::LeftButton, {}, at);
        other.execNative("rollback");
    });
    hand.start();
    ASSERT_NO_FATAL_FAILURE(tick(form->CheckBox1)); // 选择/取消: every listed order ticked
    pressReturned = true;
    ASSERT_TRUE(vt::test::waitUntil([&] { return clicked && !form->OrderListLoading(); }));
    hand.stop();
    EXPECT_TRUE(busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shou("gid", "A1").toInt(), 0);
    EXPECT_EQ(form->GridValue(a1 + 1, "gid").toInt(), 0);
    for (const char* t : {"B1", "M1", "A3"}) {
        EXPECT_EQ(shou("gid", t).toInt(), 1) << t;
        EXPECT_EQ(form->GridValue(rowOf(t) + 1, "gid").toInt(), 1) << t;
    }
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
}

// 选择/取消 pressed while a read of the list holds the file: the read gives way to the write, as it
// does to a single tick, and is read again after it; the ticks land and show, nothing is said.
TEST_F(OrderPage, SelectAllPressedWhileTheListIsReadMakesTheReadGiveWay)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    ASSERT_EQ(gridRows(), (QStringList{"B1/1", "M1/1", "M1/2", "A3/1", "A1/1"}));
    vt::db::Connection other;
    ASSERT_TRUE(other.open(folder.file("order.dba")));
    const struct {
        const char* pageSize;
        QStringList ticked;
    } cases[] = {{"2", {"B1", "M1"}}, {"全部", {}}}; // the second press unticks
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageSize);
        form->ComboBox16->setCurrentText(c.pageSize);
        vt::orderlist::ListReadHold hold;
        ASSERT_NO_FATAL_FAILURE(pressOnPage(form->SpeedButton22)); // 查询: its read holds the file
        ASSERT_TRUE(vt::test::waitUntil([&] { return hold.waiting() == 1; }));
        ASSERT_NO_FATAL_FAILURE(tick(form->CheckBox1));
        // The read still held: the write lands, or it failed and said so.
        ASSERT_TRUE(vt::test::waitUntil([&] { return ticksLandedOrTold(other, c.ticked.size()); }));
        hold.release();
        vt::test::settleOrderList();
        EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
        for (const char* t : {"B1", "M1", "A3", "A1"}) {
            const int v = c.ticked.contains(t) ? 1 : 0;
            EXPECT_EQ(shou("gid", t).toInt(), v) << t;
            EXPECT_EQ(form->GridValue(rowOf(t) + 1, "gid").toInt(), v) << t;
        }
        EXPECT_FALSE(form->OrderListLoading());
    }
}

// While 选择/取消 waits to write, the list shows the ticks as pressed (what is pressed meanwhile
// acts on them, as the file will hold them); once the write lands an order another machine merged
// meanwhile shows its stored state, and a write that fails brings the ticks shown back.
TEST_F(OrderPage, SelectAllShowsItsTicksAtThePressAndTheStoredOnesOnceItLands)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    form->ComboBox16->setCurrentText("全部");
    vt::orderlist::ListReadHold noSettle; // inputs return at once; the test waits for the write
    vt::db::Connection other;
    ASSERT_TRUE(other.open(folder.file("order.dba")));
    const QStringList orders{"B1", "M1", "A3", "A1"};
    auto shown = [&](const QString& t) { return form->GridValue(rowOf(t) + 1, "gid").toInt(); };
    auto listTicked = [&] {
        QStringList out;
        for (const QVariantList& v : form->orders().valuesOf(form->orders().tickedIds(), {"tid"}))
            out << v.value(0).toString();
        return out;
    };

    other.execNative("begin immediate");
    ASSERT_NO_FATAL_FAILURE(tick(form->CheckBox1)); // 选择
    for (const QString& t : orders)
        EXPECT_EQ(shown(t), 1) << t.toStdString();
    EXPECT_EQ(listTicked(), orders);
    // Meanwhile another machine makes A3 a further line of a merge.
    other.execNative("update shou set gid=2 where tid='A3'");
    other.execNative("commit");
    ASSERT_TRUE(vt::test::waitUntil([&] { return !form->OrderListLoading(); }));
    for (const char* t : {"B1", "M1", "A1"}) {
        EXPECT_EQ(shou("gid", t).toInt(), 1) << t;
        EXPECT_EQ(shown(t), 1) << t;
    }
    EXPECT_EQ(shown("A3"), 2);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();

    // 取消 whose write the file refuses: the ticks shown come back, the failure is told.
    other.execNative("begin immediate");
    other.execNative("create trigger refuse before update of gid on shou begin select raise(abort, 'refused'); end");
    ASSERT_NO_FATAL_FAILURE(tick(form->CheckBox1));
    for (const char* t : {"B1", "M1", "A1"})
        EXPECT_EQ(shown(t), 0) << t;
    other.execNative("commit");
    ASSERT_TRUE(vt::test::waitUntil([&] { return !form->OrderListLoading(); }));
    ASSERT_EQ(script.texts().size(), 1);
    EXPECT_TRUE(script.texts()[0].startsWith("勾选订单失败。") && script.texts()[0].contains("refused"))
        << script.texts()[0].toStdString();
    for (const char* t : {"B1", "M1", "A1"}) {
        EXPECT_EQ(shou("gid", t).toInt(), 1) << t;
        EXPECT_EQ(shown(t), 1) << t;
    }
    other.execNative("drop trigger refuse");
}

// 查询 pressed while 选择 waits to write its ticks: the read starts once they landed, so it
// neither holds the write back nor misses it.
TEST_F(OrderPage, AListReadAskedWhileSelectAllWritesStartsAfterItsTicks)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    form->ComboBox16->setCurrentText("全部");
    vt::orderlist::ListReadHold hold;
    vt::db::Connection other;
    ASSERT_TRUE(other.open(folder.file("order.dba")));
    other.execNative("begin immediate"); // another program holds the file: 选择's write waits
    ASSERT_NO_FATAL_FAILURE(tick(form->CheckBox1));
    ASSERT_NO_FATAL_FAILURE(pressOnPage(form->SpeedButton22)); // 查询
    // The read waits for the ticks, or (as it must not) holds the file at the hold.
    ASSERT_TRUE(vt::test::waitUntil([&] { return !form->orders().readUnderWay() || hold.waiting() == 1; }));
    other.execNative("rollback");
    ASSERT_TRUE(vt::test::waitUntil([&] { return ticksLandedOrTold(other, 4); }));
    hold.release();
    vt::test::settleOrderList();
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    for (const char* t : {"B1", "M1", "A3", "A1"}) {
        EXPECT_EQ(shou("gid", t).toInt(), 1) << t;
        EXPECT_EQ(form->GridValue(rowOf(t) + 1, "gid").toInt(), 1) << t;
    }
}

// The list's read shows the busy cursor over the whole window from the press until its rows are
// shown, wherever the pointer is.
TEST_F(OrderPage, TheBusyCursorShowsOverTheWholeWindowWhileTheListIsRead)
{
    vt::orderlist::ListReadHold hold;
    ASSERT_NO_FATAL_FAILURE(pressOnPage(form->SpeedButton22)); // 查询
    ASSERT_TRUE(form->OrderListLoading());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    hold.release();
    vt::test::settleOrderList();
    EXPECT_FALSE(form->OrderListLoading());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OrderPage, DeliveryTabsAndStatusTabsExcludeEachOther)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl5, 1));
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl2), -1);
    EXPECT_EQ(form->orders().condition().tabClause(), " and 货单打印=true");
    EXPECT_TRUE(gridRows().isEmpty());
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 1));
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl5), -1);
    EXPECT_EQ(gridRows(), (QStringList{"M1/1", "M1/2", "A1/1"}));
    // The merge run's refresh: delivery-note tab 未打印.
    form->TabControlc5();
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl5), 0);
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl2), -1);
    EXPECT_TRUE(form->orders().condition().tabClause().startsWith(" and 货单打印=false"));
}

TEST_F(OrderPage, SortAndStatusSwitchTheTimeColumn)
{
    ASSERT_NO_FATAL_FAILURE(pressTitle(3));
    EXPECT_EQ(form->orders().condition().sortClause(), " order by pay_time,tid,orderno");
    EXPECT_EQ(form->orders().condition().timeOrder(), 1);
    EXPECT_EQ(gridRows(), (QStringList{"A1/1", "M1/1", "M1/2"}));
    form->ComboBox5->setCurrentText("已发货");
    vt::test::press(form->SpeedButton22);
    EXPECT_EQ(form->DBGridEh1->model()->headerData(3, Qt::Horizontal).toString(), "创建时间");
    EXPECT_TRUE(form->orders().condition().timeClause().startsWith("creatime>="));
    ASSERT_NO_FATAL_FAILURE(pressTitle(3)); // creatime: nothing
    EXPECT_EQ(form->orders().condition().timeOrder(), 1);
}

TEST_F(OrderPage, ColumnWidthsAndRowHeightPersist)
{
    QTableView* grid = showFirstTab();
    QWindow* window = form->windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The right edge of column 5's title dragged until the column is 150 wide.
    QHeaderView* titles = grid->horizontalHeader();
    const QPoint edge = titles->viewport()->mapTo(
        form, QPoint(titles->sectionViewportPosition(5) + titles->sectionSize(5) - 1, titles->height() / 2));
    const QPoint to = edge + QPoint(150 - titles->sectionSize(5), 0);
    QTest::mousePress(window, Qt::LeftButton, {}, edge);
    QTest::mouseMove(window, (edge + to) / 2);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    ASSERT_EQ(grid->columnWidth(5), 150);
    vt::test::press(form->CheckBox4); // picture column: 25 columns, row height 80
    ASSERT_EQ(form->DBGridEh1->model()->columnCount(), 25);
    EXPECT_EQ(vt::test::gridColumn(*form, "pic"), 11);
    form->WriteExitSettings();
    vt::text::IniFile ini(vt::orderlist::settingsPath(folder.path()));
    EXPECT_EQ(ini.readInteger("grid", "rowheight"), vt::ui::scaled(80));
    EXPECT_EQ(ini.readInteger("grid", "col5"), 150);
    EXPECT_TRUE(ini.valueExists("grid", "col24"));
    vt::test::press(form->CheckBox4);
    EXPECT_EQ(form->DBGridEh1->model()->columnCount(), 24);
    form->hide();

    TForm1 second;
    second.ProgramFolder = folder.path();
    second.ReadStartupSettings();
    EXPECT_EQ(second.DBGridEh1->columnWidth(5), 150);
    EXPECT_EQ(second.DBGridEh1->verticalHeader()->defaultSectionSize(), vt::ui::scaled(80));
    EXPECT_EQ(second.DBGridEh3->verticalHeader()->defaultSectionSize(), vt::ui::scaled(80)); // the history grid
}

TEST_F(OrderPage, RefusedSettingsWriteAtExitIsShownNotThrown)
{
    form->ProgramFolder = folder.file("missing/folder/");
    EXPECT_NO_THROW(form->WriteExitSettings());
    EXPECT_TRUE(form->ExitSettingsFailed);
    ASSERT_FALSE(script.shown().isEmpty());
    EXPECT_EQ(script.shown().last().kind, vt::ui::Shown::Error);

    form->ProgramFolder = folder.path();
    form->Edit20->setText("3");
    form->WriteExitSettings();
    EXPECT_FALSE(form->ExitSettingsFailed);
    // Keep days that are not a number leave the stored value as it was.
    form->Edit20->setText("三天");
    form->WriteExitSettings();
    EXPECT_EQ(vt::text::IniFile(vt::orderlist::settingsPath(folder.path())).readInteger("secm", "days", -1), 3);
}

TEST_F(OrderPage, PicturesLoadOnlyForPaintedRows)
{
    QDir().mkpath(folder.file("pic"));
    const int rows = 300;
    form->ADOConnection2.exec("begin");
    for (int i = 0; i < rows; ++i)
        form->ADOConnection2.exec(
            "insert into shou (tid,orderno,ordercount,gid,statu,pay_time,paytime,快单打印,内件信息,pic) values "
            "(:t,1,1,0,'等待发货','2024-03-05 11:00:00','2024-03-05 11:00:00',false,'x',:p)",
            {{":t", QString("P%1").arg(i)}, {":p", QString("http://127.0.0.1:9/p/i%1.jpg").arg(i)}});
    form->ADOConnection2.exec("commit");
    std::atomic<int> fetched{0};
    vt::test::gridPictures(*form)->setFetcher([&](const QString&, bool* ok) {
        ++fetched;
        *ok = true;
        return vt::test::pngBytes(4, Qt::blue);
    });
    vt::test::press(form->SpeedButton22);
    ASSERT_GT(form->GridRowCount(), rows);
    form->resize(1000, 600);
    form->show();
    tick(form->CheckBox4);
    auto paint = [&] {
        QCoreApplication::processEvents();
        form->grab();
        vt::test::gridPictures(*form)->waitForIdle();
        QCoreApplication::processEvents();
        form->grab();
    };
    paint();
    const int first = fetched;
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 20);
    // The painted picture is drawn from memory; rows never shown fetch nothing.
    form->DBGridEh1->scrollToBottom();
    paint();
    EXPECT_LT(fetched.load(), 40);
    auto cached = [&](int row) {
        const QString url = form->GridValue(row + 1, "pic").toString();
        return QFile::exists(folder.file("pic/" + vt::orderlist::PictureCache::fileName(url)));
    };
    int last = form->GridRowCount() - 1;
    while (last > 0 && form->GridValue(last + 1, "pic").toString().isEmpty())
        --last;
    EXPECT_TRUE(cached(last));
    EXPECT_FALSE(cached(form->GridRowCount() / 2));
    form->hide();
}

TEST_F(OrderPage, FilterPanelsWriteTheValueBox)
{
    form->ComboBox6->setCurrentText("总重");
    // The value list is built for the field as it opens; 自定义 pressed in it opens the panel.
    ASSERT_NO_FATAL_FAILURE(vt::test::openList(form->ComboBox7));
    QAbstractItemView* list = form->ComboBox7->view();
    ASSERT_TRUE(vt::test::waitUntil([list] { return list->isVisible(); }));
    ASSERT_EQ(form->ComboBox7->count(), 2);
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOpenListRow(form->ComboBox7, 1));
    EXPECT_FALSE(form->Panel17->isHidden());
    form->ComboBox8->setCurrentText(">");
    form->Edit13->setText("5");
    tick(form->CheckBox39);
    form->ComboBox9->setCurrentText("<");
    form->Edit14->setText("10");
    vt::test::press(form->Button4);
    EXPECT_EQ(form->ComboBox7->currentText(), ">5 并且 <10");
    EXPECT_TRUE(form->Panel17->isHidden());

    // The × resets the condition without re-running the list.
    vt::test::press(form->SpeedButton22);
    const QStringList rows = gridRows();
    ASSERT_FALSE(form->orders().condition().fieldFilterClause().isEmpty());
    ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(form->ComboBox7, "自定义"));
    ASSERT_TRUE(form->Panel17->isVisible());
    ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(form->SpeedButton25));
    EXPECT_EQ(form->ComboBox7->currentText(), "全部");
    EXPECT_TRUE(form->orders().condition().fieldFilterClause().isEmpty());
    EXPECT_EQ(gridRows(), rows);
}

TEST_F(OrderPage, PickingAPanelEntryOpensItsPanelAtOnce)
{
    form->resize(1280, 800);
    form->show();
    struct Case {
        const char* field;
        int entry;
        const char* text;
        QWidget* panel;
    };
    for (const Case& c : {Case{"总重", 1, "自定义", form->Panel17}, Case{"买家留言", 2, "指定快递", form->Panel20}}) {
        SCOPED_TRACE(c.field);
        c.panel->hide();
        form->ComboBox6->setCurrentText(QString::fromUtf8(c.field));
        form->ComboBox7->setEditText("全部");
        // The list, built as it opens, taken with the arrow keys and Enter.
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(form->ComboBox7, QString::fromUtf8(c.text)));
        EXPECT_EQ(form->ComboBox7->currentIndex(), c.entry);
        EXPECT_TRUE(c.panel->isVisible());
    }
    form->hide();
}

TEST_F(OrderPage, TypedFlagNameAndRejectedStatements)
{
    form->ADOConnection2.exec("update shou set 旗帜=2 where tid='A1'");
    // The flag name typed without opening the value list.
    form->ComboBox6->setCurrentText("旗帜");
    form->ComboBox7->clear();
    form->ComboBox7->addItem("全部");
    form->ComboBox7->setEditText("黄旗");
    vt::test::press(form->SpeedButton22);
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
    EXPECT_EQ(form->orders().condition().fieldFilterClause(), " and 旗帜=2");

    // A statement the database refuses is shown and the grid keeps the rows it had.
    // The list statement becomes "select * from shou where 旗帜=".
    form->orders().setTime("旗帜=");
    form->orders().setStatus(QString());
    form->orders().setTab(QString());
    form->orders().clearFieldFilter();
    script.clear();
    ASSERT_NO_FATAL_FAILURE(pressTitle(3));
    ASSERT_FALSE(script.shown().isEmpty());
    EXPECT_EQ(script.shown().last().kind, vt::ui::Shown::Error);
    EXPECT_EQ(gridRows(), QStringList{"A1/1"});
    // A tick still reaches the row by its id although the query is closed.
    clickTick(rowOf("A1"));
    EXPECT_EQ(shou("gid", "A1").toInt(), 1);
}

TEST_F(OrderPage, TabsChangeOnlyByAClick)
{
    ASSERT_EQ(vt::orderlist::selectedTab(form->TabControl2), 1);
    const QString tab = form->orders().condition().tabClause();
    const QPointF at(form->TabControl2->tabRect(1).center());
    // A wheel turn over the tab, sent to the window.
    const QPointF inWindow(form->TabControl2->mapTo(form, at.toPoint()));
    QWheelEvent wheel(inWindow, form->mapToGlobal(inWindow), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form->windowHandle(), &wheel);
    QCoreApplication::processEvents();
    EXPECT_EQ(vt::orderlist::selectedTab(form->TabControl2), 1);
    EXPECT_EQ(form->orders().condition().tabClause(), tab);
}

TEST_F(OrderPage, NumberTypedOnAMergedRowStaysInTheGrid)
{
    form->SetGridReadOnly(false);
    const int col = vt::test::gridColumn(*form, "快递单号");
    form->DBGridEh1->model()->setData(form->DBGridEh1->model()->index(rowOf("M1", 2), col), "X9");
    EXPECT_EQ(shou("快递单号", "M1", 2).toString(), "");
    EXPECT_EQ(shou("快递单号", "M1", 1).toString(), "YT100");
    EXPECT_EQ(form->WaybillNumberTyped, 0);
}

TEST_F(OrderPage, RowHeightDraggedByTheUserIsStored)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    QHeaderView* rows = form->DBGridEh1->verticalHeader();
    // The lower edge of row 1's number dragged until the row is 55 high.
    QWindow* window = form->windowHandle();
    const QPoint edge = rows->viewport()->mapTo(
        form, QPoint(rows->width() / 2, rows->sectionViewportPosition(1) + rows->sectionSize(1) - 1));
    const QPoint to = edge + QPoint(0, 55 - rows->sectionSize(1));
    QTest::mousePress(window, Qt::LeftButton, {}, edge);
    QTest::mouseMove(window, (edge + to) / 2);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_EQ(rows->defaultSectionSize(), 55);
    for (int r = 0; r < form->GridRowCount(); ++r)
        EXPECT_EQ(rows->sectionSize(r), 55) << r;

    // Fitting the rows to their text is no new stored height.
    vt::test::press(form->SpeedButton61);
    EXPECT_EQ(rows->defaultSectionSize(), 55);
    // The picture column's height is given back when it goes.
    tick(form->CheckBox4);
    EXPECT_EQ(rows->defaultSectionSize(), vt::ui::scaled(80));
    tick(form->CheckBox4);
    EXPECT_EQ(rows->defaultSectionSize(), 55);
    EXPECT_EQ(vt::test::gridColumn(*form, "pic"), -1);

    form->WriteExitSettings();
    EXPECT_EQ(vt::text::IniFile(vt::orderlist::settingsPath(folder.path())).readInteger("grid", "rowheight"), 55);
    TForm1 second;
    second.ProgramFolder = folder.path();
    second.ReadStartupSettings();
    EXPECT_EQ(second.DBGridEh1->verticalHeader()->defaultSectionSize(), 55);
}

TEST_F(OrderPage, ClicksOnFurtherRowsOfAMergedOrder)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    // The details window shows and follows the rows clicked; a mark in its order field tells
    // whether it was filled again.
    vt::test::press(form->SpeedButton17);
    ASSERT_TRUE(Form7 && Form7->isVisible());
    int refreshed = 0;
    auto countRefresh = [&] {
        if (Form7->Edit1->text() != "-")
            ++refreshed;
        Form7->Edit1->setText("-");
    };
    const int m2 = rowOf("M1", 2);
    struct Case {
        const char* what;
        int cachedGid; // 3 as listed, 2 after a double click on its tick cell
    };
    for (const Case& c : {Case{"listed", 3}, Case{"double-clicked", 2}}) {
        SCOPED_TRACE(c.what);
        form->LastClickRow = 0;
        Form7->Edit1->setText("-");
        refreshed = 0;
        form->SetGridValues(m2 + 1, {{"gid", c.cachedGid}});
        EXPECT_FALSE(form->DBGridEh1->model()->data(form->DBGridEh1->model()->index(m2, 0), Qt::CheckStateRole).isValid());
        clickTick(m2);
        countRefresh();
        EXPECT_EQ(form->GridValue(m2 + 1, "gid").toInt(), c.cachedGid);
        EXPECT_EQ(shou("gid", "M1", 2).toInt(), 3);
        EXPECT_EQ(refreshed, 1); // the row changed
        clickTick(m2);
        ASSERT_NO_FATAL_FAILURE(pressCell(m2, 2));
        countRefresh();
        EXPECT_EQ(refreshed, 1); // same row again
    }
    // A tick of an order row refreshes nothing; another row's name cell does.
    clickTick(rowOf("B1"));
    countRefresh();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(shou("gid", "B1").toInt(), 1);
    ASSERT_NO_FATAL_FAILURE(pressCell(rowOf("B1"), 2));
    countRefresh();
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(Form7->Edit1->text(), "-");
}

TEST_F(OrderPage, MovingToARowSwitchesTheGridReadOnly)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    const int m2 = rowOf("M1", 2);
    const int b1 = rowOf("B1");
    struct Case {
        int manual;
        bool startReadOnly;
        int row;
        bool readOnly;
    };
    const Case cases[] = {
        {0, true, b1, true},   // no manual entry: an order row leaves the state alone
        {0, false, b1, false},
        {0, false, m2, true},  // a further row of a merged order always locks
        {1, true, b1, false},  // manual entry: order rows can be edited
        {1, false, m2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manual << " row " << c.row);
        form->ManualNumberEntry = c.manual;
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(c.row == 0 ? 1 : 0, 1));
        form->SetGridReadOnly(c.startReadOnly);
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(c.row, 1));
        EXPECT_EQ(vt::test::gridReadOnly(*form), c.readOnly);
        const bool editable = form->DBGridEh1->model()->flags(form->DBGridEh1->model()->index(c.row, vt::test::gridColumn(*form, "快递单号")))
            & Qt::ItemIsEditable;
        EXPECT_EQ(editable, !c.readOnly);
    }
}

TEST_F(OrderPage, SelectAllKeepsTheCurrentRowAndSitsRightOfTheRowNumbers)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    EXPECT_EQ(form->CheckBox1->x(), vt::ui::scaled(25)); // 5 rows: one digit
    form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(3, 1));
    tick(form->CheckBox1);
    EXPECT_EQ(form->GridRecNo(), 4);
    EXPECT_EQ(form->GridValue(1, "gid").toInt(), 1);
}

TEST_F(OrderPage, GridBarButtons)
{
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    const int last = form->GridRowCount();
    vt::test::press(form->SpeedButton75);
    EXPECT_EQ(form->GridRecNo(), last);
    EXPECT_TRUE(form->SpeedButton75->isHidden());
    EXPECT_FALSE(form->SpeedButton74->isHidden());
    vt::test::press(form->SpeedButton74);
    EXPECT_EQ(form->GridRecNo(), 1);
    EXPECT_FALSE(form->SpeedButton75->isHidden());
    EXPECT_TRUE(form->SpeedButton74->isHidden());

    tick(form->CheckBox2);
    EXPECT_EQ(form->DBGridEh1->palette().color(QPalette::AlternateBase), QColor(233, 234, 191));
    tick(form->CheckBox2);
    EXPECT_EQ(form->DBGridEh1->palette().color(QPalette::AlternateBase), QColor(249, 249, 251));

    // Hints of the search box and the sort button only in a narrow window.
    form->resize(vt::ui::scaled(1000), 600);
    ASSERT_TRUE(vt::test::waitUntil([&] { return form->width() == vt::ui::scaled(1000); }));
    EXPECT_FALSE(form->Edit22->toolTip().isEmpty());
    EXPECT_FALSE(form->SpeedButton33->toolTip().isEmpty());
    form->resize(vt::ui::scaled(1033), 600);
    ASSERT_TRUE(vt::test::waitUntil([&] { return form->width() == vt::ui::scaled(1033); }));
    EXPECT_TRUE(form->Edit22->toolTip().isEmpty());
    EXPECT_TRUE(form->SpeedButton33->toolTip().isEmpty());
}

TEST_F(OrderPage, FirstThreeColumnsStayWhileTheGridScrollsSideways)
{
    QTableView* grid = showFirstTab();
    auto* frozen = grid->findChild<QTableView*>("DBGridEh1Frozen");
    ASSERT_NE(frozen, nullptr);
    QHeaderView* titles = grid->horizontalHeader();
    const int a1 = rowOf("A1");
    for (const bool scrolled : {false, true}) {
        SCOPED_TRACE(scrolled);
        grid->horizontalScrollBar()->setValue(scrolled ? grid->horizontalScrollBar()->maximum() : 0);
        QCoreApplication::processEvents();
        if (scrolled)
            ASSERT_GT(grid->horizontalScrollBar()->value(), grid->columnWidth(3));
        // The overlay lies over the grid's first three columns and shows them.
        EXPECT_TRUE(frozen->isVisible());
        EXPECT_EQ(frozen->width(), grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2));
        EXPECT_EQ(frozen->viewport()->mapTo(grid, QPoint(0, 0)), grid->viewport()->mapTo(grid, QPoint(0, 0)));
        for (int c = 0; c < form->DBGridEh1->model()->columnCount(); ++c)
            EXPECT_EQ(frozen->isColumnHidden(c), c >= 3) << c;
        const QModelIndex name = frozen->indexAt(frozen->visualRect(form->DBGridEh1->model()->index(a1, 2)).center());
        EXPECT_EQ(name.data().toString(), "张三");
        // The select-all box never covers the time column's title.
        const QRect box(form->CheckBox1->mapTo(form, QPoint(0, 0)), form->CheckBox1->size());
        const QRect time(titles->mapTo(form, QPoint(titles->sectionViewportPosition(3), 0)),
                         QSize(titles->sectionSize(3), titles->height()));
        EXPECT_FALSE(box.intersects(time));
        EXPECT_FALSE(grid->isAncestorOf(form->CheckBox1));
    }
    // A tick in the frozen column while the grid is scrolled to its end.
    ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(frozen->viewport(), frozen->visualRect(form->DBGridEh1->model()->index(a1, 0)).center()));
    EXPECT_EQ(shou("gid", "A1").toInt(), 1);
    EXPECT_EQ(form->GridRecNo(), a1 + 1);
    // Row heights follow the grid.
    grid->verticalHeader()->resizeSection(a1, 70);
    EXPECT_EQ(frozen->rowHeight(a1), 70);
    form->hide();
}

// The 快递单号 cell of the current row carries an edit button that opens the number menu.
TEST_F(OrderPage, WaybillCellButtonOpensTheNumberMenu)
{
    QTableView* grid = showFirstTab();
    int col = -1;
    for (int c = 0; c < vt::test::gridFields(*form).size(); ++c)
        if (vt::test::gridFields(*form)[c] == "快递单号")
            col = c;
    ASSERT_GE(col, 0);
    const int a1 = rowOf("A1"), b1 = rowOf("B1"), m2 = rowOf("M1", 2);
    grid->scrollTo(form->DBGridEh1->model()->index(a1, col));
    grid->setCurrentIndex(form->DBGridEh1->model()->index(a1, 1));
    QCoreApplication::processEvents();
    auto at = [&](int row, bool onButton) {
        const QRect cell = grid->visualRect(form->DBGridEh1->model()->index(row, col));
        return QPoint(onButton ? cell.right() - 3 : cell.left() + 5, cell.center().y());
    };
    struct Case {
        const char* what;
        int row;
        bool onButton;
        bool opens;
    };
    const Case cases[] = {
        {"button of the current row", a1, true, true},
        {"text part of the cell", a1, false, false},
        {"button place of another row only selects it", b1, true, false},
        {"that row's button once it is current", b1, true, true},
        {"a further row of a merged order", m2, true, false},
        {"its button while current", m2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->PopupMenu1->hide();
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(grid->viewport(), at(c.row, c.onButton)));
        EXPECT_EQ(grid->currentIndex().row(), c.row);
        EXPECT_EQ(form->PopupMenu1->isVisible(), c.opens);
    }
    form->PopupMenu1->hide();
    form->hide();
}

TEST_F(OrderPage, SortArrowsPointUpForOldestFirst)
{
    form->resize(1280, 800);
    form->show();
    QCoreApplication::processEvents();
    QHeaderView* titles = form->DBGridEh1->horizontalHeader();
    const QRect section(titles->sectionViewportPosition(3), 0, titles->sectionSize(3), titles->height());
    auto render = [&](int marker) {
        form->TimeMarker = marker;
        titles->viewport()->update();
        return titles->viewport()->grab(section).toImage();
    };
    const QImage plain = render(0);
    // The marker's dark pixels per row (right half of the title): the arrow's widest row is its
    // base, and the arrow goes on, narrowing, above the base for ▲ and below it for ▼.
    auto tipAtTop = [&](const QImage& img) {
        QList<int> widths;
        for (int y = 0; y < img.height(); ++y) {
            int n = 0;
            for (int x = img.width() / 2; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) + 60 < qGray(plain.pixel(x, y));
            widths << n;
        }
        const int base = int(std::max_element(widths.begin(), widths.end()) - widths.begin());
        EXPECT_GE(widths[base], 5);
        const int above = base > 0 ? widths[base - 1] : 0;
        const int below = base + 1 < widths.size() ? widths[base + 1] : 0;
        return above > below;
    };
    ASSERT_NO_FATAL_FAILURE(pickSortEntry(form->MenuItem4)); // 时间正序
    EXPECT_EQ(form->TimeMarker, 1);
    EXPECT_TRUE(tipAtTop(render(1)));
    ASSERT_NO_FATAL_FAILURE(pickSortEntry(form->MenuItem2)); // 时间倒序
    EXPECT_EQ(form->TimeMarker, 2);
    EXPECT_FALSE(tipAtTop(render(2)));
    form->hide();
}

TEST_F(OrderPage, EveryControlIsReachableOnSmallScreens)
{
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->size(), size);
        int checked = 0;
        for (QWidget* w : form->TabSheet1->findChildren<QWidget*>()) {
            // The grid's own parts scroll; hidden panels and widgets open only when asked.
            if (!w->isVisible() || w == form->DBGridEh1 || form->DBGridEh1->isAncestorOf(w)
                || qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                continue;
            const QRect r(w->mapTo(form, QPoint(0, 0)), w->size());
            EXPECT_TRUE(form->rect().contains(r)) << w->objectName().toStdString() << " "
                                                 << w->metaObject()->className() << " at " << r.x() << "," << r.y()
                                                 << " " << r.width() << "x" << r.height();
            ++checked;
        }
        EXPECT_GT(checked, 30);
        for (QWidget* w : std::initializer_list<QWidget*>{form->SpeedButton67, form->SpeedButton33, form->SpeedButton10,
                                                          form->SpeedButton22, form->CheckBox1, form->SpeedButton29})
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        // The grid keeps most of the window's height.
        EXPECT_GT(form->DBGridEh1->height(), size.height() / 2);
    }
    form->hide();
}

TEST_F(OrderPage, FittedRowsShowEveryLineOfTheirTexts)
{
    QTableView* grid = showFirstTab();
    const int column = vt::test::gridColumn(*form, "规格");
    // The height a text needs in a cell of the given width, as the grid's delegate lays it out.
    auto needed = [&](const QString& text, int width) {
        QStyleOptionViewItem option;
        option.initFrom(grid);
        option.font = grid->font();
        option.features |= QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDisplay;
        option.text = text;
        option.rect = QRect(0, 0, width, 30);
        return grid->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), grid).height();
    };
    // A 规格 text of several lines, in a column right of the part of the grid in view.
    const QString variant = QStringLiteral("颜色分类:深灰色;尺码:XL;款式:长款");
    grid->setColumnWidth(vt::test::gridColumn(*form, "地址"), 400);
    ASSERT_GT(grid->columnViewportPosition(column), grid->viewport()->width());
    form->ADOConnection2.exec("update shou set 规格=:s where tid in ('A1','A3','B1')", {{":s", variant}});
    vt::test::press(form->SpeedButton61);
    QCoreApplication::processEvents();
    for (const char* tid : {"A1", "A3", "B1"}) {
        const int r = rowOf(tid);
        const QRect cell = grid->visualRect(form->DBGridEh1->model()->index(r, column));
        EXPECT_GE(cell.height(), needed(variant, cell.width())) << tid;
    }
    form->hide();
}

TEST_F(OrderPage, SaveFormatAndDownloadModeComeFromTheirOwnWindows)
{
    form->f20rd = 1;
    form->WriteExitSettings();
    {
        vt::text::IniFile ini(vt::orderlist::settingsPath(folder.path()));
        EXPECT_EQ(ini.readInteger("pacid", "f20rd", -1), 1); // no export window: the mirror
        EXPECT_EQ(ini.readInteger("secna", "radiog", -1), 1);   // the page's download mode
    }
    // The custom export window (自定义导出) opened from the order menu, csv chosen, closed with ×.
    vt::test::pickOrderMenu(form, "N25");
    ASSERT_TRUE(Form20 && Form20->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form20->windowHandle()));
    QAbstractButton* csv = Form20->Formats->button(2);
    vt::test::press(csv, QPoint(6, csv->height() / 2)); // on its circle: the row is wider than its text
    vt::test::press(Form20->SpeedButton5);
    ASSERT_FALSE(Form20->isVisible());
    form->WriteExitSettings();
    {
        vt::text::IniFile ini(vt::orderlist::settingsPath(folder.path()));
        EXPECT_EQ(ini.readInteger("pacid", "f20rd", -1), 2);
        // The export window's radio group is not the main window's download mode.
        EXPECT_EQ(ini.readInteger("secna", "radiog", -1), 1);
    }
    // 普通接口 pressed on the settings page, with the relay base an interface mode needs.
    form->Label61->setText("http://relay/ordhub/qx/");
    form->Label65->setText("http://relay/ordhub/qx/");
    vt::test::press(form->SpeedButton2); // 基础设置
    vt::test::press(form->RadioGroup1->button(1));
    form->WriteExitSettings();
    EXPECT_EQ(vt::text::IniFile(vt::orderlist::settingsPath(folder.path())).readInteger("secna", "radiog", -1), 2);
    form->hide();
}

TEST_F(OrderPage, ImportModeAndWatermarkStepComeFromTheirOwnWindows)
{
    const auto stored = [&](const char* key) {
        return vt::text::IniFile(vt::orderlist::settingsPath(folder.path())).readInteger("pacid", key, -1);
    };
    delete Form2; // a template window an earlier test of this process left
    form->icsv = 4;
    form->WriteExitSettings();
    EXPECT_EQ(stored("icsv"), 4); // no import window: the mirror
    EXPECT_EQ(stored("upd"), -1); // no template window: left as it was

    // The import window (订单导入) with 加密订单, then 淘宝订单 pressed; the mirror says otherwise.
    showFirstTab();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->windowHandle()));
    vt::test::press(form->SpeedButton57);
    ASSERT_TRUE(Form18 && Form18->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form18->windowHandle()));
    vt::test::press(Form18->RadioButton3);
    form->icsv = 4;
    form->WriteExitSettings();
    EXPECT_EQ(stored("icsv"), 3);
    vt::test::press(Form18->RadioButton1);
    form->icsv = 4;
    form->WriteExitSettings();
    EXPECT_EQ(stored("icsv"), 0);
    vt::test::press(Form18->RadioButton2);
    form->icsv = 1;
    form->WriteExitSettings();
    EXPECT_EQ(stored("icsv"), 1);

    // The template window's watermark step: its box is hidden, so only the program sets it.
    Form2 = new TForm2(form);
    Form2->UpDown1->setValue(9);
    form->WriteExitSettings();
    EXPECT_EQ(stored("upd"), 9);
    delete Form2;
    Form2 = nullptr;
}

} // namespace

namespace {

// The main window with the fixture list; VT_SCREENSHOT (1366x768) and VT_SCREENSHOT_1024
// (1024x768) name PNG files to write it to.
TEST_F(OrderPage, MainWindowPicture)
{
    form->DateTimePicker1->setDate(QDate(2024, 3, 5));
    form->ComboBox1->setCurrentText("09");
    vt::test::press(form->SpeedButton22);
    ASSERT_NO_FATAL_FAILURE(pressTab(form->TabControl2, 0));
    tick(form->CheckBox2);
    ASSERT_NO_FATAL_FAILURE(clickTick(rowOf("A1")));
    form->PageControl1->tabBar()->hide();
    // The whole window at common screen sizes; the filter bar, with 下载, fits in it.
    for (const auto& [size, variable] : {std::pair{QSize(1366, 768), "VT_SCREENSHOT"}, {QSize(1024, 768), "VT_SCREENSHOT_1024"}}) {
        form->resize(size);
        form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->size(), size);
        ASSERT_NE(form->SpeedButton10, nullptr);
        EXPECT_TRUE(form->SpeedButton10->isVisible());
        EXPECT_TRUE(form->rect().contains(form->SpeedButton10->mapTo(form, form->SpeedButton10->rect().bottomRight())));
        const QImage img = form->grab().toImage();
        EXPECT_FALSE(img.isNull());
        const QByteArray out = qgetenv(variable);
        if (!out.isEmpty())
            EXPECT_TRUE(img.save(QString::fromLocal8Bit(out), "PNG"));
    }
}

} // namespace
