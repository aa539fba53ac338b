// Enter as a seller presses it: in the login window's password box, or on its focused 确定, it
// logs in; in the 密码修改 panel of 权限设置 it changes the password.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "orderlist/Password.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"

#include <QPushButton>
#include <QTest>

namespace {

struct LoginKey {
    const char* name;
    bool onOkButton; // the keyboard on 确定 (Tab from the password box), else in the password box
    Qt::Key key;
};

class LoginByEnter : public vt::test::StartedProgram, public ::testing::WithParamInterface<LoginKey> {
protected:
    // Taken before the fixture's own login, which presses 确定 with the mouse.
    void prepareFolder() override
    {
        script.onModal("TForm15", [this](QDialog* d) {
            QWindow* window = Form15->windowHandle();
            Form15->Edit2->setFocus();
            vt::test::typeText(window, vt::orderlist::defaultPassword());
            if (GetParam().onOkButton) {
                for (int i = 0; i < 10 && !Form15->SpeedButton1->hasFocus(); ++i)
                    QTest::keyClick(window, Qt::Key_Tab);
                EXPECT_TRUE(Form15->SpeedButton1->hasFocus());
            }
            QTest::keyClick(window, GetParam().key, GetParam().key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            loggedInByKey = d->result() == QDialog::Accepted;
            return d->result();
        });
    }
    bool loggedInByKey = false;
};

TEST_P(LoginByEnter, LogsIn)
{
    EXPECT_TRUE(loggedInByKey);
    EXPECT_NE(Form16->LoggedInRowId, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, LoginByEnter,
                         ::testing::Values(LoginKey{"ReturnInPasswordBox", false, Qt::Key_Return},
                                           LoginKey{"KeypadEnterInPasswordBox", false, Qt::Key_Enter},
                                           LoginKey{"ReturnOnOkButton", true, Qt::Key_Return}),
                         [](const auto& info) { return std::string(info.param.name); });

class PasswordPanelEnter : public vt::test::ShownProgram {};

// The master's password changed by typing into the panel and pressing Enter: the panel closes and
// the new password is stored.
TEST_F(PasswordPanelEnter, EnterChangesThePassword)
{
    press(Form1->SpeedButton2); // the settings page
    press(Form1->TabSheet3->findChild<QPushButton*>(QStringLiteral("SpeedButton55"))); // 权限设置
    ASSERT_TRUE(Form16->isVisible());
    press(Form16->SpeedButton6); // 密码修改 (the master is selected)
    ASSERT_TRUE(Form16->PasswordPanel->isVisible());
    QWindow* window = Form16->windowHandle();
    const struct {
        QLineEdit* box;
        QString text;
    } typed[] = {{Form16->Edit1, vt::orderlist::defaultPassword()},
                 {Form16->Edit2, QStringLiteral("new789")},
                 {Form16->Edit3, QStringLiteral("new789")},
                 {Form16->Edit4, QStringLiteral("shop@example.com")}};
    for (const auto& t : typed) {
        press(t.box);
        vt::test::typeText(window, t.text);
    }
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(Form16->PasswordPanel->isVisible()) << messages().join('|').toStdString();
    vt::db::Dataset d(&Form1->ADOConnection2);
    d.setSql(QStringLiteral("select pass from userid where bz=1"));
    d.open();
    ASSERT_FALSE(d.isEmpty());
    EXPECT_TRUE(vt::orderlist::passwordMatches(d.asString(QStringLiteral("pass")), QStringLiteral("new789")));
}

} // namespace
