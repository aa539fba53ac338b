// Typed orders: the rules of the entry form and the order-entry window driven as a user would.
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "orderlist/TForm3.h"
#include "editing/OrderEntry.h"
#include "editing/TForm10.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/editing/EditingFixture.h"
#include "tests/support/Hand.h"
#include "tests/support/PressShown.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ProgramFolder.h"

#include "orderlist/OrderListClauses.h"
#include "platform/text/Clock.h"
#include "tests/support/BuildPaths.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QPixmap>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTabBar>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt::editing;
using namespace std::string_literals;

// GoogleTest finds this overload by argument-dependent lookup. QString sits in the global
// namespace, so the function must stay there too; moved into the anonymous namespace below it
// would no longer be found, and failed comparisons would print less readably.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}


namespace {

TEST(OrderEntryRules, MobileNumbers)
{
    // Blanks inside a number are ignored, and a slash or comma may join two full numbers. An
    // extension after -, 转, a comma or # may have up to six digits here: "-1234" passes,
    // "-1234567" and a bare "-" fail. An empty text passes because a missing phone is reported by
    // a separate check when the order is stored.
    const struct { const char* mobile; bool ok; } cases[] = {
        {"13800138000", true}, {"138 0013 8000", true}, {"1380013800", false},
        {"13800138000/13900139000", true}, {"1 x", true}, {"23800138000", false},
        {"", true}, {"5'--", false}, {"138001380001", false},
        // privacy numbers with an extension, and numbers as recognition joins them
        {"18612345678-1234", true}, {"13800138000转1234", true}, {"13800138000,123456", true},
        {"13800138000#12", true}, {"13800138000,13900139000", true}, {"13800138000,13900139000-7", true},
        {"13800138000-1234567", false}, {"13800138000-", false}, {"1380013800-1234", false}, {"13800138000转", false},
    };
    // The literals are UTF-8 bytes, so they go through fromUtf8; the streamed text names the
    // failing case, which a loop would otherwise hide.
    for (const auto& c : cases)
        EXPECT_EQ(mobileAccepted(QString::fromUtf8(c.mobile)), c.ok) << c.mobile;
}

TEST(OrderEntryRules, TotalAndNumberText)
{
    // 12.5 × 2 = 25, of which 80 percent is 20, plus 10 for freight gives 30. The discount applies
    // to the goods and not to the freight.
    EXPECT_EQ(generalNumber(*orderTotal({{"a", "", "", 12.5, 2, {}}}, "80", "10")), "30");
    // The rows are summed before the discount: 10 × 2 + 5 × 1 = 25, times 0.9 is 22.5, plus 8
    // gives 30.5.
    EXPECT_EQ(generalNumber(*orderTotal({{"a", "", "", 10, 2, {}}, {"b", "", "", 5, 1, {}}}, "90", "8")), "30.5");
    // A discount or freight that is not a number gives no result at all instead of a total of 0,
    // so callers must test the result before dereferencing it.
    EXPECT_FALSE(orderTotal({{"a", "", "", 1, 1, {}}}, "100%棉", "0"));
    EXPECT_FALSE(orderTotal({{"a", "", "", 1, 1, {}}}, "100", ""));
    // The double sum is slightly above 0.3; the text form has to round that tail away, or it would
    // show up in the price fields.
    EXPECT_EQ(generalNumber(0.1 + 0.2), "0.3");
}

TEST(OrderEntryRules, OrderNumberIsSecondsThenFiveTickDigits)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000);
    // 1700000000 is followed by the last five digits of the tick count: 123456789 leaves 56789.
    EXPECT_EQ(MakeOrderId(at, 123456789), "170000000056789");
    // A short tick count is padded with zeros, 42 becoming 00042, so the part after the seconds
    // keeps its five digits.
    EXPECT_EQ(MakeOrderId(at, 42), "170000000000042");
}

TEST(OrderEntryRules, DistrictAsTheRegionTableNamesIt)
{
    const QStringList city = {"东城区", "西城区", "朝阳区", "城关区"};
    const struct { const char* typed; const char* expected; } cases[] = {
        {"朝阳区", "朝阳区"},   // exact
        {"朝阳", "朝阳区"},     // typed without its suffix
        {"", ""},               // nothing typed: no guess
        {"海淀区", ""},         // not in the table: no guess
    };
    for (const auto& c : cases)
        EXPECT_EQ(tableDistrict(city, QString::fromUtf8(c.typed)), QString::fromUtf8(c.expected)) << c.typed;
    // Two table districts that both fit is no answer either.
    EXPECT_EQ(tableDistrict({"城关区", "城关镇"}, "城关新区"), "");
    // The key drops the closing 市 or 盟 and leaves the rest of the name whole, which lets 北京市 and
    // 北京 meet on the same key.
    EXPECT_EQ(cityKey("张家口市"), "张家口");
    EXPECT_EQ(cityKey("阿拉善盟"), "阿拉善");
    EXPECT_EQ(cityKey("北京市"), "北京");
}

// Fixture with the entry window already open over a main window that lists the waiting orders.
// Tests fill the fields through w, press its buttons, then read back the messages from script and
// the stored rows from shou.
class EntryWindowTest : public vt::test::EditingWindows {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves just the function it stands in, so each step is wrapped; without
        // that, setup would carry on with windows that never opened.
        ASSERT_NO_FATAL_FAILURE(EditingWindows::SetUp());
        // The table spells the district 朝阳区 while fillRecipient() types 朝阳, so storing an order
        // has to resolve the short form against these rows.
        db.exec("insert into code (省份,城市,地区) values ('北京','北京','东城区')");
        db.exec("insert into code (省份,城市,地区) values ('北京','北京','朝阳区')");
        ASSERT_NO_FATAL_FAILURE(openMainWindow());
        const QDate today = vt::text::Clock::today();
        // The range reaches one day to either side of today, so a run that crosses midnight still
        // has its orders inside it.
        ASSERT_NO_FATAL_FAILURE(listWaiting(today.addDays(-1), today.addDays(1), true));
        openSideWindows();
        ASSERT_NO_FATAL_FAILURE(openEntryWindow());
        // Taken once the window has been opened successfully; until then w stays null.
        w = Form10;
    }

    // Types text into a field key by key through its window, as a user does: a press on the
    // field, all of it selected, then the keys.
    static void type(QLineEdit* e, const QString& text)
    {
        // The press gives the field the focus. The keys below are sent to the window, which passes
        // them to whichever widget has it.
        ASSERT_NO_FATAL_FAILURE(press(e));
        // With the old text selected, the first key replaces it; otherwise the new characters
        // would be added to the field's default value.
        vt::test::key(e, Qt::Key_A, Qt::ControlModifier);
        // toLatin1() yields 0 for characters outside Latin-1, so this helper suits digits and
        // plain letters. Chinese text is set with setText() or setEditText() instead.
        for (QChar ch : text)
            QTest::keyClick(e->window()->windowHandle(), ch.toLatin1());
        QApplication::processEvents();
    }

    // A press on a cell of the item grid.
    void pressItem(int row, int column)
    {
        // visualRect() answers in viewport coordinates, so the press goes to the viewport and not
        // to the grid itself. The grid has to be shown first, which the tests do with
        // SpeedButton12.
        QTableView* grid = w->DBGridEh1;
        const QModelIndex cell = w->MemTableEh1->index(row, column);
        ASSERT_NO_FATAL_FAILURE(press(grid->viewport(), grid->visualRect(cell).center()));
    }

    // Fills a recipient and item name that pass the store checks, with awkward characters on
    // purpose: quotes, a percent sign, blanks around the mobile number and a district without its
    // suffix. It leaves price, quantity, town and remark as they are, so values from an earlier
    // round stay in those fields.
    void fillRecipient()
    {
        w->Edit5->setText("O'Brien");
        w->ComboBox1->setEditText("北京");
        w->ComboBox2->setEditText("北京");
        w->ComboBox3->setEditText("朝阳");
        w->Edit13->setText(" 13800138000 ");
        w->Edit14->setText("010-5'--");
        w->Edit9->setText("长安街\"1\"号");
        w->ComboBox5->setEditText("100%棉");
    }

    // One string per row of shou, with the requested columns joined by '|'. The columns go in as
    // SQL text, so expressions such as count(*) work too.
    QStringList rows(const char* columns) { return shouRows(db, columns); }

    std::string text(const char* columns) { return rows(columns).join(" / ").toStdString(); }

    // Set at the end of SetUp(); the fixture does not delete it.
    TForm10* w = nullptr;
};

TEST_F(EntryWindowTest, OpensWithTablesAndANewOrderNumber)
{
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(db.tableExists("sendn"));
    EXPECT_TRUE(db.tableExists("itemp"));
    // The number kept for storing and the number shown to the user must be the same from the
    // start.
    EXPECT_EQ(w->EditedTid, w->Edit1->text());
    // The item buffer begins with one row, which is why a single order can be stored without ever
    // opening the grid.
    EXPECT_EQ(w->MemTableEh1->rowCount(), 1);
    EXPECT_EQ(Form1->EditedRowId, 0);
}

TEST_F(EntryWindowTest, FailedChecksKeepTheInput)
{
    fillRecipient();
    // Each entry breaks one thing and names the message it must cause. The third fills the town
    // but leaves a blank address, showing that a town alone is not enough; the fourth shows that
    // blanks do not count as a phone number. The last also clears the title in the buffer, since
    // the item name is held there as well as in the box.
    const struct { std::function<void()> spoil; const char* message; } cases[] = {
        {[&] { w->Edit5->clear(); }, "收件人必须输入！"},
        {[&] { w->ComboBox1->setEditText(""); }, "省份必须输入！"},
        {[&] { w->Edit9->setText(" "); w->Edit11->setText("长安街道"); }, "具体地址必须输入！"},
        {[&] { w->Edit13->clear(); w->Edit14->setText("  "); }, "手机和固话必须至少输入一个！"},
        {[&] { w->Edit13->setText("2380013800"); }, "手机号录入有误！"},
        {[&] { w->ComboBox5->setEditText(""); w->MemTableEh1->row(0).title.clear(); }, "品名必须输入！"},
    };
    for (const auto& c : cases) {
        // Refilled before each spoil, so that the damage of the previous case cannot trigger its
        // message again.
        fillRecipient();
        c.spoil();
        // Read after the spoil, so that in the third case even the single blank must come back
        // unchanged.
        const QString address = w->Edit9->text();
        // script collects the messages shown; clearing it makes the comparison below count this
        // press alone.
        script.clear();
        press(w->SpeedButton6);
        EXPECT_EQ(script.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(rows("id").isEmpty());
        EXPECT_EQ(w->Edit9->text(), address);
        EXPECT_EQ(w->OrderStored, 0);
    }
    // The trimmed mobile number stays in the field even though a later check failed.
    fillRecipient();
    // The item name is checked after the mobile number, so this failure comes late enough for the
    // blanks around " 13800138000 " to have been removed already.
    w->ComboBox5->setEditText("");
    w->MemTableEh1->row(0).title.clear();
    press(w->SpeedButton6);
    EXPECT_EQ(w->Edit13->text(), "13800138000");
}

TEST_F(EntryWindowTest, StoresOneOrderWithBoundValues)
{
    fillRecipient();
    w->Edit8->clear(); // an empty declared value counts as 0
    // Typed key by key so that the window works out the total itself: 12.5 × 2 × 0.8 + 10 = 30.
    type(w->Edit17, "12.5");
    type(w->Edit3, "2");
    type(w->Edit18, "80");
    type(w->Edit16, "10");
    EXPECT_EQ(w->Edit4->text(), "30");
    w->CheckBox4->setChecked(true);
    // Kept before the press, because a successful store replaces EditedTid with the next order's
    // number.
    const QString tid = w->EditedTid;
    press(w->SpeedButton6);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join(',').toStdString();
    // The columns show how one entry is spread out. 电话 joins landline and mobile, and the quote in
    // the landline is dropped. 地址 keeps the address as typed and names 北京 once though province and
    // city are both 北京, while 详细地址 gets its quotes replaced by 〞. 国家 holds the district as the
    // region table spells it, 朝阳区.
    EXPECT_EQ(text("tid,订单号,statu,channel,gid,ordercount,orderno,姓名,name,电话,手机,固话,地址,详细地址,国家,品名,"
                   "数量,总数量,单价,付款总额,运费,保价金额,type,cod,内件信息"),
              (tid + "|" + tid + "|等待发货|OTHERS|0|1|1|O'Brien|O'Brien|010-5-- 13800138000|13800138000|"
                    "010-5--|北京朝阳长安街\"1\"号|长安街〞1〞号|朝阳区|100%棉|2|2|12.5|30|10|0|d2|False|-").toStdString());
    // Ready for the next order: a new number, recipient fields empty, item kept.
    EXPECT_NE(w->EditedTid, tid);
    EXPECT_EQ(w->Edit1->text(), w->EditedTid);
    EXPECT_TRUE(w->Edit5->text().isEmpty());
    EXPECT_EQ(w->ComboBox5->currentText(), "100%棉");
    EXPECT_EQ(w->OrderStored, 1);
}

TEST_F(EntryWindowTest, SeveralItemRowsBecomeOneOrder)
{
    // Opens the item grid; the choice is also kept on the main form in f10m1.
    press(w->SpeedButton12);
    EXPECT_TRUE(w->DBGridEh1->isVisibleTo(w));
    EXPECT_EQ(Form1->f10m1, 1);
    fillRecipient();
    w->Edit19->setText("备注");
    w->Edit17->setText("10");
    w->Edit3->setText("2");
    press(w->SpeedButton1); // a copy of the item fields, then edited through them
    w->ComboBox5->setEditText("B");
    w->Edit17->setText("");
    w->Edit3->setText("");
    press(w->SpeedButton1); // empty 单价 and 数量 give 0 and 1
    EXPECT_EQ(w->MemTableEh1->rows()[2].price, 0);
    EXPECT_EQ(w->MemTableEh1->rows()[2].quantity, 1);
    w->ComboBox5->setEditText("C");
    w->Edit17->setText("5");
    w->Edit3->setText("3");
    ASSERT_EQ(w->MemTableEh1->rowCount(), 3);
    w->CheckBox1->setChecked(true);
    // Matches the rows: 10 × 2 + 0 × 1 + 5 × 3 = 35.
    w->Edit4->setText("35");
    press(w->SpeedButton6);
    // The head row alone carries the recipient, remark, amounts and total quantity (2 + 1 + 3 =
    // 6); later rows get empty texts and zeros there, so summing the amounts counts the order
    // once. gid is 0 on the head and the row count 3 on the others, and the later rows are of type
    // fixed although the order is cash on delivery.
    EXPECT_EQ(text("orderno,ordercount,gid,品名,数量,总数量,单价,姓名,卖家备注,付款总额,代收金额,type,cod,内件信息"),
              "1|3|0|100%棉|2|6|10|O'Brien|备注|35|35|cod|True|- / 2|3|3|B|1|0|0|||0|0|fixed|False|- / "
              "3|3|3|C|3|0|5|||0|0|fixed|False|-"s);
    // Deleting the head row is refused; a later row goes and the total follows.
    w->SetCurrentItemRow(0);
    press(w->SpeedButton2);
    EXPECT_EQ(script.texts(), QStringList{"主订单无法删除,请选择下面的子订单!"});
    EXPECT_EQ(w->MemTableEh1->rowCount(), 3);
    // Row 1 is B, priced 0. C moves up into its place and becomes current, and the total stays at
    // 35 because B added nothing: 10 × 2 + 5 × 3.
    w->SetCurrentItemRow(1);
    press(w->SpeedButton2);
    EXPECT_EQ(w->MemTableEh1->rowCount(), 2);
    EXPECT_EQ(w->ComboBox5->currentText(), "C");
    EXPECT_EQ(w->RowDeleted, 1);
    EXPECT_EQ(w->Edit4->text(), "35");
}

TEST_F(EntryWindowTest, GridEditsAndTicksReachTheBuffer)
{
    // The grid must be visible before pressItem() can find a cell to press.
    press(w->SpeedButton12);
    const QModelIndex tick = w->MemTableEh1->index(0, ItemBuffer::Gid);
    // Reset so that the 1 expected below can come from the press alone.
    w->EntryChanged = 0;
    pressItem(0, tick.column());
    EXPECT_EQ(w->MemTableEh1->rows()[0].gid, 1);
    EXPECT_EQ(w->EntryChanged, 1);
    // A second press on the tick cell takes the tick back, so gid goes 0, 1, 0.
    pressItem(0, tick.column());
    EXPECT_EQ(w->MemTableEh1->rows()[0].gid, 0);
    EXPECT_TRUE(w->MemTableEh1->setData(w->MemTableEh1->index(0, ItemBuffer::Price), "7.5", Qt::EditRole));
    // A quantity that is not a number is refused by the buffer, not stored as 0.
    EXPECT_FALSE(w->MemTableEh1->setData(w->MemTableEh1->index(0, ItemBuffer::Quantity), "x", Qt::EditRole));
    // Pressing a row loads it into the item fields, so the price set through the model shows up in
    // Edit17.
    pressItem(0, ItemBuffer::Title);
    EXPECT_EQ(w->Edit17->text(), "7.5");
    // Typing into the item fields writes the current row.
    w->Edit15->setText("红");
    EXPECT_EQ(w->MemTableEh1->rows()[0].props, "红");
}

TEST_F(EntryWindowTest, TwoOrdersGetTheirOwnTidAndClosingMergesThem)
{
    // The recipient fields are emptied by each store, so they are filled again. Both orders have
    // identical content and must still get different numbers.
    for (int i = 0; i < 2; ++i) {
        fillRecipient();
        press(w->SpeedButton6);
    }
    const QStringList r = rows("tid,订单号,内件信息");
    ASSERT_EQ(r.size(), 2);
    EXPECT_NE(r[0].section('|', 0, 0), r[1].section('|', 0, 0));
    for (const QString& row : r)
        EXPECT_EQ(row.section('|', 0, 0), row.section('|', 1, 1));
    // Closing after a store runs the merge, which replaces the "-" placeholder in 内件信息.
    press(w->SpeedButton3);
    EXPECT_FALSE(w->isVisible());
    for (const QString& row : rows("内件信息"))
        EXPECT_NE(row, "-");
}

TEST_F(EntryWindowTest, ClosingWithoutAStoreOnlyHides)
{
    // Inserted straight into the table, so the window has stored nothing itself. The "-" that
    // survives the close shows that no merge ran.
    db.exec("insert into shou (tid,订单号,orderno,ordercount,statu,内件信息) values ('T','T',1,1,'等待发货','-')");
    press(w->SpeedButton10);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(rows("内件信息"), QStringList{"-"});
}

// 取消, × and Esc after a stored order press 确定; when its check refuses the next recipient, the
// window stays open with what was typed, and the stored order still gets merged once it closes.
TEST_F(EntryWindowTest, ClosingAfterARefusedCheckKeepsTheTypedEntry)
{
    fillRecipient();
    press(w->SpeedButton6);
    ASSERT_EQ(w->OrderStored, 1);
    ASSERT_EQ(rows("id").size(), 1);

    // A second entry on top of the stored one, with a mobile number of ten digits that starts with
    // 2 and so fails the check.
    fillRecipient();
    w->Edit5->setText("张三");
    w->Edit13->setText("2380013800");
    w->Edit9->setText("人民路8号");
    script.clear();
    press(w->SpeedButton8); // 确定
    EXPECT_EQ(script.texts(), QStringList{"手机号录入有误！"});
    ASSERT_TRUE(w->isVisible());

    const std::pair<const char*, std::function<void()>> closes[] = {
        {"取消", [&] { press(w->SpeedButton10); }},
        {"×", [&] { press(w->SpeedButton3); }},
        {"Esc", [&] {
             // The key goes to the address field, as if Esc were pressed in the middle of typing.
             // The window is made active first because Qt gives keyboard focus within the active
             // window.
             w->activateWindow();
             QApplication::setActiveWindow(w);
             QTest::keyClick(w->Edit9, Qt::Key_Escape);
         }},
    };
    for (const auto& [name, close] : closes) {
        // Cleared for each way of closing, so each has to show the message exactly once by itself.
        script.clear();
        close();
        EXPECT_EQ(script.texts(), QStringList{"手机号录入有误！"}) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_EQ(w->Edit5->text(), "张三") << name;
        EXPECT_EQ(w->Edit13->text(), "2380013800") << name;
        EXPECT_EQ(w->Edit9->text(), "人民路8号") << name;
    }
    // Four refused presses, 确定 and the three ways of closing, have added no row to the first
    // order.
    EXPECT_EQ(rows("id").size(), 1);

    // Corrected, the same × stores the entry and ends with the merge of both orders.
    w->Edit13->setText("13900139000");
    script.clear();
    press(w->SpeedButton3);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(rows("姓名").size(), 2);
    EXPECT_TRUE(rows("姓名").contains("张三"));
    for (const QString& row : rows("内件信息"))
        EXPECT_NE(row, "-");
}

TEST_F(EntryWindowTest, SendersAreRememberedPickedAndDeleted)
{
    // With both boxes empty the phone is asked for first, and a name alone brings the same
    // message: the phone is checked before the name.
    press(w->SpeedButton15);
    w->ComboBox4->setEditText("张三");
    press(w->SpeedButton15);
    EXPECT_EQ(script.texts(), (QStringList{"请输入电话号码！", "请输入电话号码！"}));
    script.clear();
    w->Edit7->setText(" 5'-- ");
    w->ComboBox4->setEditText("");
    press(w->SpeedButton15);
    EXPECT_EQ(script.texts(), QStringList{"请输入发件人！"});
    script.clear();
    w->ComboBox4->setEditText(" O'Brien ");
    press(w->SpeedButton15);
    w->Edit7->setText("222");
    w->ComboBox4->setEditText("李四");
    press(w->SpeedButton15);
    EXPECT_TRUE(script.texts().isEmpty());
    // The phone is the key of a sender. Saving a known one reports it and still renames the entry,
    // so O'Brien becomes 王五 in his old place and no third row appears.
    w->Edit7->setText("5'--");
    w->ComboBox4->setEditText("王五");
    press(w->SpeedButton15);
    EXPECT_EQ(script.texts(), QStringList{"电话号码已存在！"});
    // Remembering a sender writes to sendn and leaves the orders in shou untouched.
    EXPECT_EQ(rows("count(*)"), QStringList{"0"});
    vt::db::Dataset s(&db);
    s.setSql("select sendname||'/'||sendphone as x from sendn order by id");
    s.open();
    QStringList senders;
    for (s.first(); !s.eof(); s.next())
        senders << s.asString("x");
    EXPECT_EQ(senders, (QStringList{"王五/5'--", "李四/222"}));
    // Picking fills the phone; typing a phone selects the name.
    ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(w->ComboBox4, "李四"));
    EXPECT_EQ(w->Edit7->text(), "222");
    // The blanks are trimmed before the lookup, so " 5'-- " finds the sender stored as 5'--.
    w->Edit7->setText(" 5'-- ");
    EXPECT_EQ(w->ComboBox4->currentText(), "王五");
    // Deleting selects the following sender; deleting the last empties both boxes.
    press(w->SpeedButton16);
    EXPECT_EQ(w->ComboBox4->currentText(), "李四");
    EXPECT_EQ(w->Edit7->text(), "222");
    press(w->SpeedButton16);
    EXPECT_EQ(w->ComboBox4->count(), 0);
    EXPECT_TRUE(w->ComboBox4->currentText().isEmpty());
    EXPECT_TRUE(w->Edit7->text().isEmpty());
    // 增单 remembers the order's sender, even without a name.
    fillRecipient();
    w->Edit7->setText("333");
    press(w->SpeedButton6);
    EXPECT_EQ(w->ComboBox4->count(), 1);
    EXPECT_EQ(rows("sendphone"), QStringList{"333"});
}

TEST_F(EntryWindowTest, AutoClearOptions)
{
    // Set before the panel opens, because the panel takes its ticks from the main form at that
    // moment.
    Form1->f10ck2 = 0;
    press(w->SpeedButton13);
    EXPECT_TRUE(w->Panel9->isVisible());
    EXPECT_FALSE(w->CheckBox2->isChecked());
    EXPECT_TRUE(w->CheckBox3->isChecked());
    w->CheckBox2->setChecked(true);
    w->CheckBox3->setChecked(false);
    // This button drops the changed ticks: f10ck2 is still 0 afterwards.
    press(w->SpeedButton14);
    EXPECT_EQ(Form1->f10ck2, 0);
    press(w->SpeedButton13);
    w->CheckBox2->setChecked(true);
    w->CheckBox3->setChecked(false);
    // This one hides the panel and writes the ticks back to the main form, where the next store
    // reads them.
    press(w->Button3);
    EXPECT_FALSE(w->Panel9->isVisible());
    EXPECT_EQ(Form1->f10ck2, 1);
    EXPECT_EQ(Form1->f10ck3, 0);
    fillRecipient();
    w->Edit18->setText("90");
    w->Memo1->setPlainText("粘贴");
    // With f10ck2 at 1 the store also resets the item: no name, quantity 1, discount 100. With
    // f10ck3 at 0 the pasted text stays in the memo.
    press(w->SpeedButton6);
    EXPECT_TRUE(w->ComboBox5->currentText().isEmpty());
    EXPECT_EQ(w->Edit3->text(), "1");
    EXPECT_EQ(w->Edit18->text(), "100");
    EXPECT_EQ(w->Memo1->toPlainText(), "粘贴");
}

TEST_F(EntryWindowTest, TopBandDragsTheWindow)
{
    // The dragging band ends before the right edge of Image10: at height 10, x = 10 answers 2,
    // while 20 pixels short of the edge answers 1. At height 40 the point is below the band and
    // answers 1 as well.
    const int right = w->Image10->width();
    EXPECT_EQ(w->Dispatch({10, 10}), 2);
    EXPECT_EQ(w->Dispatch({right - 20, 10}), 1);
    EXPECT_EQ(w->Dispatch({10, 40}), 1);
}

} // namespace

namespace {

TEST_F(EntryWindowTest, WindowPicture)
{
    // The grid is shown first so that the layout check covers it at its real place.
    press(w->SpeedButton12);
    fillRecipient();
    w->Edit10->setText("tb_buyer");
    w->Edit11->setText("建国门街道");
    w->Edit15->setText("红色 XL");
    w->Edit17->setText("12.5");
    w->Edit3->setText("2");
    press(w->SpeedButton1);
    w->ComboBox4->setEditText("张三");
    w->Edit7->setText("13900139000");
    w->Memo1->setPlainText("北京市朝阳区建国门街道长安街1号 王小明 13800138000");
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    const QPixmap shot = w->grab();
    ASSERT_FALSE(shot.isNull());
    // Every field lies inside the window and none covers another.
    const QList<QWidget*> fields = {w->Edit1, w->Edit2, w->Edit10, w->Edit5, w->Edit13, w->Edit14, w->ComboBox1,
                                    w->ComboBox2, w->ComboBox3, w->Edit11, w->Edit9, w->ComboBox5, w->Edit15,
                                    w->Edit6, w->Edit17, w->Edit3, w->Edit18, w->Edit16, w->Edit4, w->Edit19,
                                    w->ComboBox4, w->Edit7, w->DBGridEh1, w->Memo1, w->SpeedButton6};
    for (int i = 0; i < fields.size(); ++i) {
        // Positions are mapped to the window, since fields with different parents could not be
        // compared in their own coordinates.
        const QRect a(fields[i]->mapTo(w, QPoint(0, 0)), fields[i]->size());
        EXPECT_TRUE(w->rect().contains(a)) << i;
        // Starting at i + 1 compares each pair once and never a field with itself.
        for (int j = i + 1; j < fields.size(); ++j)
            EXPECT_FALSE(a.intersects(QRect(fields[j]->mapTo(w, QPoint(0, 0)), fields[j]->size()))) << i << " " << j;
    }
    // The picture is written on request alone; the layout checks above run either way.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        // QPixmap::save() does not create folders, so the target has to exist first.
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/order-entry.png"));
    }
}

} // namespace

namespace {

// Adds regions with full official names, leagues and autonomous prefectures included, beside the
// short 北京 rows of the base fixture. The window is already open when they are inserted, which
// works because a box reads the table when it is dropped down.
class RegionPickerTest : public EntryWindowTest {
protected:
    void SetUp() override
    {
        EntryWindowTest::SetUp();
        // 西湖区 (330106) stands before 上城区 (330102) on purpose: a list in insertion order would fail
        // the test that expects order by 代码.
        const char* const rows[][4] = {
            {"北京市", "北京市", "东城区", "110101"}, {"北京市", "北京市", "朝阳区", "110105"},
            {"内蒙古自治区", "阿拉善盟", "阿拉善左旗", "152921"}, {"内蒙古自治区", "阿拉善盟", "额济纳旗", "152923"},
            {"内蒙古自治区", "呼和浩特市", "新城区", "150102"},
            {"吉林省", "延边朝鲜族自治州", "延吉市", "222401"},
            {"浙江省", "杭州市", "西湖区", "330106"}, {"浙江省", "杭州市", "上城区", "330102"},
            {"江苏省", "南京市", "玄武区", "320102"},
        };
        for (const auto& r : rows)
            db.exec("insert into code (省份,城市,地区,代码) values (:p,:c,:d,:k)",
                    {{":p", QString::fromUtf8(r[0])}, {":c", QString::fromUtf8(r[1])},
                     {":d", QString::fromUtf8(r[2])}, {":k", QString::fromUtf8(r[3])}});
    }

    // A region box's list opened with a press on its arrow (the box fills it then) and closed
    // again with Escape; a box with nothing to list shows none.
    static void dropDown(QComboBox* box)
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::openList(box));
        QAbstractItemView* list = box->view();
        if (!list->isVisible())
            return;
        // A combo box's list is a popup with a window of its own, so Escape is sent there; sent to
        // the entry window it could count as closing that.
        QTest::keyClick(list->window()->windowHandle(), Qt::Key_Escape);
        // Waits until the popup is really gone, so that it cannot swallow the next press.
        ASSERT_TRUE(vt::test::waitUntil([list] { return !list->isVisible(); }));
    }

    QStringList items(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    // The province box's arrow pressed, then the province's button on the panel it shows.
    void pick(const char* label)
    {
        ASSERT_TRUE(w->ComboBox1->isEditable());
        ASSERT_NO_FATAL_FAILURE(vt::test::openList(w->ComboBox1));
        ASSERT_TRUE(w->Panel8->isVisible());
        // The province button is looked up by its name, such as "Label51"; the press must also
        // close the panel.
        vt::test::press(w->ProvinceLabel(label));
        EXPECT_FALSE(w->Panel8->isVisible());
    }
};

TEST_F(RegionPickerTest, PanelAndListsFollowTheRegionTable)
{
    pick("Label51"); // 江苏
    w->ComboBox2->setEditText("南京市");
    dropDown(w->ComboBox3);
    w->ComboBox3->setEditText("玄武区");
    // Another province empties city, district and both lists; the next drop-down lists its cities.
    pick("Label56"); // 浙江
    EXPECT_EQ(w->ComboBox1->currentText(), "浙江省");
    EXPECT_TRUE(w->ComboBox2->currentText().isEmpty());
    EXPECT_TRUE(w->ComboBox3->currentText().isEmpty());
    EXPECT_EQ(w->ComboBox3->count(), 0);
    dropDown(w->ComboBox2);
    EXPECT_EQ(items(w->ComboBox2), QStringList{"杭州市"});
    w->ComboBox2->setEditText("杭州市");
    dropDown(w->ComboBox3);
    EXPECT_EQ(items(w->ComboBox3), (QStringList{"上城区", "西湖区"})); // by 代码
    w->ComboBox3->setEditText("西湖区");
    // A changed city empties the district and its list, not the city list.
    w->ComboBox2->setEditText("杭州");
    EXPECT_TRUE(w->ComboBox3->currentText().isEmpty());
    EXPECT_EQ(w->ComboBox3->count(), 0);
    // The city list still has its one entry: a change clears what lies below it, not its own
    // level.
    EXPECT_EQ(w->ComboBox2->count(), 1);
    // A municipality sets the city too and keeps it.
    pick("Label45"); // 北京
    EXPECT_EQ(w->ComboBox1->currentText(), "北京市");
    EXPECT_EQ(w->ComboBox2->currentText(), "北京市");
    EXPECT_EQ(w->ComboBox2->count(), 0);
    dropDown(w->ComboBox3);
    EXPECT_EQ(items(w->ComboBox3), (QStringList{"东城区", "朝阳区"}));
    w->ComboBox3->setEditText("朝阳区");
    // Picking the province already set changes nothing.
    pick("Label45");
    EXPECT_EQ(w->ComboBox3->currentText(), "朝阳区");
    EXPECT_EQ(w->ComboBox3->count(), 2);
    // Typed provinces are judged as they stand.
    w->ComboBox1->setEditText("上海市");
    w->ComboBox2->setEditText("上海市");
    w->ComboBox1->setEditText("上海");
    EXPECT_TRUE(w->ComboBox2->currentText().isEmpty());
    // A quote in the typed province is a value like any other.
    w->ComboBox1->setEditText("O'Brien");
    dropDown(w->ComboBox2);
    EXPECT_TRUE(script.texts().isEmpty());
    EXPECT_EQ(w->ComboBox2->count(), 0);
}

TEST_F(RegionPickerTest, LeaguesBannersAndAutonomousPrefecturesReachTheOrder)
{
    // The second and third cases type the district without its suffix, 额济纳 and 延吉, and expect the
    // table's full name in the stored order.
    const struct { const char* label; const char* city; const char* district; const char* stored; } cases[] = {
        {"Label47", "阿拉善盟", "阿拉善左旗", "阿拉善左旗"},
        {"Label47", "阿拉善盟", "额济纳", "额济纳旗"},
        {"Label41", "延边朝鲜族自治州", "延吉", "延吉市"},
        {"Label45", "北京市", "朝阳区", "朝阳区"},
    };
    for (const auto& c : cases) {
        pick(c.label);
        w->ComboBox2->setEditText(QString::fromUtf8(c.city));
        dropDown(w->ComboBox3);
        EXPECT_TRUE(items(w->ComboBox3).contains(QString::fromUtf8(c.stored))) << c.city;
        w->ComboBox3->setEditText(QString::fromUtf8(c.district));
        w->Edit5->setText("王");
        w->Edit13->setText("13800138000");
        w->Edit9->setText("1号");
        w->ComboBox5->setEditText("货");
        vt::test::press(w->SpeedButton6); // 增单
        // The '>' marks where 国家 begins, so the endsWith() below compares the whole value: ">延吉市"
        // would not match a longer name that merely ends in 延吉市.
        const QStringList stored = rows("省||城市||区||'>'||国家");
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_TRUE(stored.last().endsWith(QStringLiteral(">") + QString::fromUtf8(c.stored))) << stored.last().toStdString();
    }
    EXPECT_TRUE(script.texts().isEmpty());
}

} // namespace

namespace {

TEST_F(EntryWindowTest, HistoryOrderCopiedIntoANewOrder)
{
    // A second connection to a separate file, so the copied row comes from outside the database
    // the window stores into.
    vt::db::Connection history;
    ASSERT_TRUE(history.open(pf.file("backup.dba")));
    // The doubled quotes are SQL escapes: the stored name is O'Brien and the landline 5'--.
    history.exec("insert into shou (id,tid,订单号,姓名,省,城市,区,手机,固话,town,详细地址,品名,规格,数量,昵称,cod,付款总额,运费,单价,"
                 "商家编码,卖家备注,保价金额) values (7,'H1','H1','O''Brien','北京','北京','朝阳区','13800138000','5''--',"
                 "'建国门','建国门长安街1号','100%棉','红',3,'nick',1,88.5,6,27.5,'SKU','旧备注',9)");
    vt::db::Dataset row(&history);
    row.setSql("select * from shou");
    row.open();
    // Leftovers from before the copy: the remark must be emptied, the code must stay.
    w->Edit6->setText("old code");
    w->Edit19->setText("old remark");
    w->hide();
    Form1->CopyHistoryOrder(row);
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(w->EditedTid, "H1");
    const QStringList shown = {w->Edit5->text(), w->ComboBox1->currentText(), w->ComboBox2->currentText(),
                               w->ComboBox3->currentText(), w->Edit13->text(), w->Edit14->text(), w->Edit11->text(),
                               w->Edit9->text(), w->ComboBox5->currentText(), w->Edit15->text(), w->Edit3->text(),
                               w->Edit10->text(), w->Edit4->text(), w->Edit16->text(), w->Edit17->text(),
                               w->Edit19->text()};
    // 详细地址 holds 建国门长安街1号, and the town is cut from its front so it is not shown twice. The
    // closing '|' stands before an empty remark: 旧备注 is not taken over.
    EXPECT_EQ(shown.join('|').toStdString(),
              "O'Brien|北京|北京|朝阳区|13800138000|5'--|建国门|长安街1号|100%棉|红|3|nick|88.5|6|27.5|");
    EXPECT_TRUE(w->CheckBox1->isChecked());
    EXPECT_EQ(w->Edit6->text(), "old code"); // 商家编码 is not copied
    // Values set by the copy leave the total alone.
    EXPECT_EQ(w->Edit4->text(), "88.5");
    press(w->SpeedButton6);
    // The first column is a comparison that yields 1 when the order got a number of its own. Town
    // and address are joined again on storing, and the total appears as 代收金额 too because the
    // copied cod ticked CheckBox1.
    EXPECT_EQ(text("tid<>'H1',姓名,详细地址,数量,单价,付款总额,代收金额,type"),
              "1|O'Brien|建国门长安街1号|3|27.5|88.5|88.5|cod");
}

} // namespace

namespace {

TEST_F(EntryWindowTest, ClearAndPaste)
{
    fillRecipient();
    w->Edit7->setText("139");
    w->Edit18->setText("80");
    w->CheckBox1->setChecked(true);
    const QString tid = w->EditedTid;
    press(w->SpeedButton7);
    const QStringList cleared = {w->Edit5->text(), w->ComboBox1->currentText(), w->Edit13->text(), w->Edit9->text(),
                                 w->ComboBox5->currentText(), w->Edit7->text(), w->Edit18->text(), w->Edit3->text(),
                                 w->Edit16->text(), w->Edit8->text()};
    // Six empty texts, then the defaults: discount 100, quantity 1, freight 0 and declared value
    // 0. The sender's phone is cleared as well.
    EXPECT_EQ(cleared.join('|').toStdString(), "||||||100|1|0|0");
    EXPECT_FALSE(w->CheckBox1->isChecked());
    // Clearing the form does not use up a number, since nothing was stored.
    EXPECT_EQ(w->EditedTid, tid);
    // Paste puts the clipboard's text into the box; an empty clipboard leaves it empty.
    QGuiApplication::clipboard()->setText("北京市朝阳区 王五 13800138000");
    press(w->SpeedButton5);
    EXPECT_EQ(w->Memo1->toPlainText(), "北京市朝阳区 王五 13800138000");
    QGuiApplication::clipboard()->clear();
    press(w->SpeedButton5);
    EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
}

TEST_F(EntryWindowTest, StoringFromALaterStatusTabShowsTheUnprintedTab)
{
    // Tabs 6 and 2 switch to 1, while 0 and 3 stay where they are; tab 3 shows that a higher index
    // alone does not cause the switch.
    const struct { int tab; int after; } cases[] = {{6, 1}, {2, 1}, {0, 0}, {3, 3}};
    for (const auto& c : cases) {
        Form1->TabControl2->setCurrentIndex(c.tab);
        fillRecipient();
        press(w->SpeedButton6);
        EXPECT_EQ(Form1->TabControl2->currentIndex(), c.after) << c.tab;
    }
}

} // namespace

namespace {

TEST_F(EntryWindowTest, DeletingALineOfAStoredOrderRenumbersTheRestAndClosingConfirms)
{
    const QString at = vt::text::Clock::now().toString("yyyy-MM-dd HH:mm:ss");
    // Rows shaped as the window itself stores them: gid 0 on the head, the row count 3 on the
    // others.
    for (int n = 1; n <= 3; ++n)
        db.exec("insert into shou (tid,订单号,orderno,ordercount,gid,statu,姓名,品名,数量,单价,内件信息,creatime,pay_time) "
                "values ('X','X',:n,3,:g,'等待发货','O''Brien',:t,1,2,'-',:at,:at)",
                {{":n", n}, {":g", n == 1 ? 0 : 3}, {":t", QStringLiteral("品%1").arg(n)},
                 {":at", at}});
    // The main form's order list is opened on these rows, so the deletion works on an order it has
    // loaded.
    Form1->orders().rows().setSql("select * from shou order by id");
    Form1->orders().rows().open();
    QList<EntryItem> items;
    // The last value ties each item to the id of its row in shou; it is what lets a deletion in
    // the grid reach the stored line.
    for (int n = 1; n <= 3; ++n)
        items.append({QStringLiteral("品%1").arg(n), "", "", 2, 1, QString::number(n)});
    w->LoadItems(items);
    press(w->SpeedButton12);
    w->SetCurrentItemRow(1);
    press(w->SpeedButton2);
    EXPECT_EQ(text("id,orderno,ordercount"), "1|1|2 / 3|2|2");
    EXPECT_EQ(w->ComboBox5->currentText(), "品3");
    EXPECT_EQ(w->CurrentItemRow(), 1);
    // The grid's Insert key appends a copy of the item fields.
    ASSERT_NO_FATAL_FAILURE(pressItem(1, ItemBuffer::Title));
    vt::test::key(w->DBGridEh1, Qt::Key_Insert);
    ASSERT_EQ(w->MemTableEh1->rowCount(), 3);
    EXPECT_EQ(w->MemTableEh1->rows()[2].title, "品3");
    // The copy takes the item's texts but not its id; with the id it would stand for the stored
    // row of 品3.
    EXPECT_TRUE(w->MemTableEh1->rows()[2].id.isEmpty());
    press(w->SpeedButton2);
    press(w->SpeedButton3);
    EXPECT_FALSE(w->isVisible());
    // Closing resets the deletion mark. The merge ran although this window stored no order, so a
    // deleted line is enough to cause it.
    EXPECT_EQ(w->RowDeleted, 0);
    for (const QString& r : rows("内件信息"))
        EXPECT_NE(r, "-");
}

} // namespace
