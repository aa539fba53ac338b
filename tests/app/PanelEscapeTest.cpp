// Esc typed in a window with one of its panels open (权限设置's 密码修改 and 帮 助, 自由订单's
// 帮助, 应用授权's 帮 助 and province picker, the settings page's ?) closes that panel alone; what
// was made in the window stays. Closing 权限设置 with an account added and not yet stored asks
// whether to store it.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "download/TForm6.h"
#include "editing/TForm10.h"
#include "orderlist/NewAccountPassword.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "tests/support/Hand.h"

#include <QButtonGroup>
#include <QFrame>
#include <QRadioButton>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

namespace {

const QString kAskToStore = QStringLiteral("账号或权限已修改，是否保存？");

class PanelEscape : public vt::test::ShownProgram {
protected:
    static void typeEscape(QWidget* window)
    {
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
    }

    static void openAccounts()
    {
        press(Form1->SpeedButton2); // the settings page
        press(Form1->TabSheet3->findChild<QPushButton*>(QStringLiteral("SpeedButton55"))); // 权限设置
        ASSERT_TRUE(Form16->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form16->windowHandle()));
    }

    // 添加 with a password given, the new account named `clerk` in the grid (F2 on its name), then
    // 密码修改 on it.
    void addClerkAndOpenPasswordPanel()
    {
        script.onModal("NewAccountPassword", [](QDialog* d) {
            auto* w = static_cast<NewAccountPassword*>(d);
            w->Password->setText(QStringLiteral("abc123"));
            w->Confirm->setText(QStringLiteral("abc123"));
            press(w->OkButton);
            return d->result();
        });
        press(Form16->SpeedButton1); // 添加
        QTableWidget* grid = Form16->DBGridEh2;
        const int row = grid->rowCount() - 1;
        ASSERT_TRUE(grid->item(row, 0) && grid->item(row, 0)->text().isEmpty());
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        vt::test::press(grid->viewport(), grid->visualRect(grid->model()->index(row, 0)).center());
        QTest::keyClick(Form16->windowHandle(), Qt::Key_F2); // the name edited on purpose
        vt::test::typeText(Form16->windowHandle(), QStringLiteral("clerk"));
        QTest::keyClick(Form16->windowHandle(), Qt::Key_Return);
        ASSERT_EQ(grid->item(row, 0)->text(), QStringLiteral("clerk"));
        press(Form16->SpeedButton6); // 密码修改
        ASSERT_TRUE(Form16->PasswordPanel->isVisible());
    }

    bool clerkStored()
    {
        vt::db::Dataset d(&Form1->ADOConnection2);
        d.setSql(QStringLiteral("select \"user\" from userid where \"user\"='clerk'"));
        d.open();
        return !d.isEmpty();
    }

    static bool clerkListed()
    {
        for (int r = 0; r < Form16->DBGridEh2->rowCount(); ++r)
            if (Form16->DBGridEh2->item(r, 0)->text() == QStringLiteral("clerk"))
                return true;
        return false;
    }
};

// Esc on the open password panel closes the panel; the next Esc, or the window manager's close,
// asks about the new account and does what the answer says.
TEST_F(PanelEscape, AccountsKeepANewAccountUntilTheSellerSays)
{
    const struct {
        int answer;
        bool byManager; // closed by the window manager (Alt+F4), else by Esc
        bool open;      // 权限设置 still open after the answer
        bool stored;    // clerk in userid
    } cases[] = {{vt::ui::Yes, false, false, true}, {vt::ui::No, false, false, false}, {vt::ui::Cancel, false, true, false},
                 {vt::ui::No, true, false, false}, {vt::ui::Cancel, true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << (c.byManager ? " by the window manager" : " by Esc"));
        Form1->ADOConnection2.exec("delete from userid where \"user\"='clerk'");
        ASSERT_NO_FATAL_FAILURE(openAccounts());
        ASSERT_NO_FATAL_FAILURE(addClerkAndOpenPasswordPanel());
        script.clear();

        typeEscape(Form16);
        EXPECT_FALSE(Form16->PasswordPanel->isVisible());
        ASSERT_TRUE(Form16->isVisible()) << "Esc on the password panel closed the window";
        EXPECT_TRUE(clerkListed());
        EXPECT_TRUE(script.shown().isEmpty()) << messages().join('|').toStdString();

        script.answer(c.answer);
        if (c.byManager)
            Form16->windowHandle()->close(); // as a window manager closes it
        else
            typeEscape(Form16);
        EXPECT_EQ(messages(), QStringList{kAskToStore});
        EXPECT_EQ(Form16->isVisible(), c.open);
        EXPECT_EQ(clerkStored(), c.stored);
        if (Form16->isVisible())
            press(Form16->SpeedButton5); // 取消
    }
    // Closed with nothing changed: no question.
    ASSERT_NO_FATAL_FAILURE(openAccounts());
    script.clear();
    typeEscape(Form16);
    EXPECT_FALSE(Form16->isVisible());
    EXPECT_TRUE(script.shown().isEmpty()) << messages().join('|').toStdString();
}

// Each help panel closes on Esc and leaves its window open with what was typed there.
TEST_F(PanelEscape, HelpPanelsCloseAlone)
{
    ASSERT_NO_FATAL_FAILURE(openAccounts());
    press(Form16->SpeedButton9); // 帮 助
    ASSERT_TRUE(Form16->HelpPanel->isVisible());
    typeEscape(Form16);
    EXPECT_FALSE(Form16->HelpPanel->isVisible());
    EXPECT_TRUE(Form16->isVisible()) << "Esc on the help panel closed 权限设置";
    typeEscape(Form16);
    EXPECT_FALSE(Form16->isVisible());

    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton58); // 新增订单
    ASSERT_TRUE(Form10 && Form10->isVisible());
    press(Form10->Edit5);
    vt::test::typeText(Form10->windowHandle(), QStringLiteral("王小明"));
    press(Form10->SpeedButton9); // 帮助
    ASSERT_TRUE(Form10->Panel5->isVisible());
    typeEscape(Form10);
    EXPECT_FALSE(Form10->Panel5->isVisible());
    ASSERT_TRUE(Form10->isVisible()) << "Esc on the help panel closed 自由订单";
    EXPECT_EQ(Form10->Edit5->text(), QStringLiteral("王小明"));
}

// 应用授权 for a shop offered the interface choice: its 帮 助 panel and its province picker each
// close on Esc with the window left open; the next Esc closes the window.
class GrantPanelEscape : public PanelEscape {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("update tuser set ver=0,type='OT',sesst=''");
    }
};

TEST_F(GrantPanelEscape, GrantWindowPanelsCloseAlone)
{
    bool walked = false;
    script.onModal("TForm6", [&](QDialog* d) {
        [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Form6->windowHandle()));
            press(Form6->SpeedButton9); // 帮 助
            ASSERT_TRUE(Form6->Panel6->isVisible());
            typeEscape(Form6);
            EXPECT_FALSE(Form6->Panel6->isVisible());
            ASSERT_TRUE(Form6->isVisible()) << "Esc on the help panel closed 应用授权";

            QRadioButton* own = nullptr; // 快递自有接口, whose sender block has the province box
            for (QRadioButton* r : Form6->RadioGroup2->box->findChildren<QRadioButton*>())
                if (r->text() == QStringLiteral("快递自有接口"))
                    own = r;
            ASSERT_NE(own, nullptr);
            press(own, QPoint(6, own->height() / 2));
            ASSERT_NO_FATAL_FAILURE(vt::test::openList(Form6->ComboBox1));
            ASSERT_TRUE(Form6->Panel8->isVisible());
            typeEscape(Form6);
            EXPECT_FALSE(Form6->Panel8->isVisible());
            ASSERT_TRUE(Form6->isVisible()) << "Esc on the province picker closed 应用授权";

            typeEscape(Form6);
            walked = !Form6->isVisible();
        }();
        return d->result();
    });
    press(Form1->SpeedButton2); // 基础设置
    press(Form1->SpeedButton7); // 获取授权
    EXPECT_TRUE(walked) << "the last Esc did not close 应用授权: " << messages().join('|').toStdString();
}

// The settings page's ? opens its help panel over the page; Esc closes it, and the list's edits
// on the main window keep their own Esc.
TEST_F(PanelEscape, SettingsHelpPanelClosesOnEscape)
{
    press(Form1->SpeedButton2); // 基础设置
    press(Form1->SpeedButton39); // ?
    ASSERT_TRUE(Form1->Panel56->isVisible());
    typeEscape(Form1);
    EXPECT_FALSE(Form1->Panel56->isVisible());
    EXPECT_TRUE(Form1->isVisible());
}

} // namespace
