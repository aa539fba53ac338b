// The keyboard as a seller uses it, on the program as it starts, headless and under a window
// manager (openbox on its own Xvfb screen, in a child process of this binary): the old password
// typed in 密码修改 goes into 原密码 and never renames the account, whose name changes only when
// its cell is edited on purpose (F2); Space ticks and unticks the current order of the order
// list; Tab leaves the order list for 下载; 批量备注 takes the typed remark, Enter confirms it and
// Esc drops it.
#include "app/TForm1.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/Password.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/BareScreen.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const char* const kKeyboardRoutesChild = "VT_KEYBOARD_ROUTES_MANAGED_CHILD";

// Headless, as the project's tests run.
class KeysHeadless : public vt::test::ShownProgram {};

// Under openbox: the child process of KeyboardRoutesUnderOpenbox; skipped elsewhere.
class KeysUnderOpenbox : public vt::test::StartedOnXScreen {
protected:
    KeysUnderOpenbox() : StartedOnXScreen(kKeyboardRoutesChild) {}
    void SetUp() override
    {
        StartedOnXScreen::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }
};

template <class Screen>
class KeyboardRoutes : public Screen {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(this->pf.file("order.dba")));
        Screen::writeWaitingOrders(c, "K1", "K2", 0);
    }

    // A key typed where the window of `w` has its keyboard.
    static void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = {}) { vt::test::key(w, k, m); }
    static void type(QWidget* w, const QString& text) { vt::test::typeText(w->window()->windowHandle(), text); }

    // Tab pressed in the window of `w` until `target` holds the keyboard; false after a round
    // of the window's controls without reaching it.
    static bool tabTo(QWidget* w, QWidget* target)
    {
        for (int i = 0; i < 200 && !target->hasFocus(); ++i)
            key(w, Qt::Key_Tab);
        return target->hasFocus();
    }

    // Each stored order as "tid|gid|卖家备注", by tid.
    std::string stored()
    {
        QStringList out;
        vt::db::Dataset d(&Form1->ADOConnection2);
        d.setSql(QStringLiteral("select tid,gid,卖家备注 from shou order by tid"));
        d.open();
        for (d.first(); !d.eof(); d.next())
            out << d.asString("tid") + '|' + d.asString("gid") + '|' + d.asString("卖家备注");
        return out.join(QStringLiteral(" / ")).toStdString();
    }

    // The stored tick of an order.
    static int tick(const QString& tid)
    {
        return Form1->ADOConnection2.scalar(QStringLiteral("select gid from shou where tid=:t"), {{":t", tid}}).toInt();
    }

    // The accounts' names as stored.
    static QStringList accountNames()
    {
        QStringList out;
        vt::db::Dataset d(&Form1->ADOConnection2);
        d.setSql(QStringLiteral("select [user] from userid order by rowid"));
        d.open();
        for (d.first(); !d.eof(); d.next())
            out << d.asString("user");
        return out;
    }
};

using KeyScreens = ::testing::Types<KeysHeadless, KeysUnderOpenbox>;
class KeyScreenNames {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, KeysHeadless> ? "Headless" : "UnderOpenbox";
    }
};
TYPED_TEST_SUITE(KeyboardRoutes, KeyScreens, KeyScreenNames);

TEST(KeyboardRoutesUnderOpenbox, EachRouteHolds)
{
    vt::test::expectChildPassed(
        vt::test::runUnderWindowManager(QStringLiteral("KeyboardRoutes/UnderOpenbox.*"), kKeyboardRoutesChild, 300000), 3);
}

// 密码修改 on the master: the old password, the new one twice and the mail typed with Tab between
// them and Enter; 确定 stores the new password under the old name. A letter typed on the account
// grid renames nothing; F2 there and a typed name rename the account.
TYPED_TEST(KeyboardRoutes, PasswordTypedNeverRenamesTheAccount)
{
    const QStringList names = this->accountNames();
    ASSERT_EQ(names.size(), 1);
    this->press(Form1->SpeedButton2); // 基础设置
    this->press(Form1->TabSheet3->template findChild<QPushButton*>(QStringLiteral("SpeedButton55"))); // 权限设置
    ASSERT_TRUE(Form16->isVisible());
    this->press(Form16->DBGridEh2->viewport(), Form16->DBGridEh2->visualItemRect(Form16->DBGridEh2->item(0, 0)).center());
    ASSERT_TRUE(Form16->DBGridEh2->hasFocus());
    this->press(Form16->SpeedButton6); // 密码修改
    ASSERT_TRUE(Form16->PasswordPanel->isVisible());
    this->type(Form16, vt::orderlist::defaultPassword());
    for (const char* typed : {"new789", "new789", "shop@example.com"}) {
        this->key(Form16, Qt::Key_Tab);
        this->key(Form16, Qt::Key_A, Qt::ControlModifier);
        this->type(Form16, QString::fromLatin1(typed));
    }
    this->key(Form16, Qt::Key_Return);
    EXPECT_FALSE(Form16->PasswordPanel->isVisible()) << this->messages().join('|').toStdString();
    this->press(Form16->SpeedButton4); // 确定
    EXPECT_EQ(this->accountNames(), names);
    vt::db::Dataset d(&Form1->ADOConnection2);
    d.setSql(QStringLiteral("select pass from userid where bz=1"));
    d.open();
    ASSERT_FALSE(d.isEmpty());
    EXPECT_TRUE(vt::orderlist::passwordMatches(d.asString(QStringLiteral("pass")), QStringLiteral("new789")))
        << this->messages().join('|').toStdString();

    // On the account's name in the grid: a letter typed, then F2 with the name's end and a word.
    const struct {
        bool f2;
        const char* typed;
        QString stored;
    } edits[] = {{false, "x", names.first()}, {true, "店长", names.first() + QStringLiteral("店长")}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.typed);
        // Back in the main window, as the seller's click there gives it the keyboard.
        Form1->activateWindow();
        ASSERT_TRUE(vt::test::waitUntil([] { return Form1->isActiveWindow(); }));
        this->press(Form1->TabSheet3->template findChild<QPushButton*>(QStringLiteral("SpeedButton55"))); // 权限设置
        ASSERT_TRUE(Form16->isVisible());
        QTableWidget* grid = Form16->DBGridEh2;
        this->press(grid->viewport(), grid->visualItemRect(grid->item(0, 0)).center());
        ASSERT_TRUE(grid->hasFocus());
        if (e.f2) {
            this->key(grid, Qt::Key_F2);
            this->key(grid, Qt::Key_End);
        }
        this->type(grid, QString::fromUtf8(e.typed));
        this->key(grid, Qt::Key_Return);
        this->press(Form16->SpeedButton4); // 确定
        EXPECT_EQ(this->accountNames(), QStringList{e.stored});
    }
}

// Space on the order list ticks the current order and only it, stored and shown; Space again
// unticks it. Tab then leaves the list and reaches 下载.
TYPED_TEST(KeyboardRoutes, SpaceTicksTheCurrentOrderAndTabLeavesTheList)
{
    this->listAroundToday();
    ASSERT_EQ(Form1->GridRowCount(), 2);
    QTableView* grid = Form1->DBGridEh1;
    this->press(Form1->Edit22); // 综合查询
    ASSERT_TRUE(this->tabTo(Form1, grid));
    this->key(grid, Qt::Key_Home);
    this->key(grid, Qt::Key_Down);
    ASSERT_TRUE(grid->currentIndex().isValid());
    const int row = grid->currentIndex().row();
    const QString tid = Form1->GridValue(row + 1, "tid").toString();
    const QString other = tid == QStringLiteral("K1") ? QStringLiteral("K2") : QStringLiteral("K1");
    for (const int ticked : {1, 0}) {
        SCOPED_TRACE(ticked);
        this->key(grid, Qt::Key_Space);
        EXPECT_EQ(this->tick(tid), ticked);
        EXPECT_EQ(this->tick(other), 0);
        EXPECT_EQ(Form1->GridValue(row + 1, "gid").toInt(), ticked) << "the list shows the tick";
        EXPECT_EQ(grid->currentIndex().row(), row);
    }
    EXPECT_TRUE(this->tabTo(grid, Form1->SpeedButton10)) << "下载 is out of the keyboard's reach";
}

// 批量备注 on the ticked orders: the remark typed and Enter stores it on both; typed again and
// Esc stores nothing. Each time the panel closes.
TYPED_TEST(KeyboardRoutes, BatchRemarkTakesTypedTextEnterAndEsc)
{
    this->listAllTicked();
    ASSERT_EQ(Form1->GridRowCount(), 2);
    const struct {
        const char* typed;
        Qt::Key key;
        const char* stored;
    } cases[] = {
        {"加急", Qt::Key_Return, "K1|1|加急 / K2|1|加急"},
        {"不要", Qt::Key_Escape, "K1|1|加急 / K2|1|加急"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        vt::test::pickOrderMenu(Form1, "N40");
        ASSERT_TRUE(Form1->Panel63 && Form1->Panel63->isVisible());
        this->type(Form1, QString::fromUtf8(c.typed));
        this->key(Form1, c.key);
        EXPECT_FALSE(Form1->Panel63->isVisible());
        EXPECT_EQ(this->stored(), c.stored) << this->messages().join('|').toStdString();
    }
}

} // namespace
