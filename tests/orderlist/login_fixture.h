#pragma once
// A program folder with fresh databases, a main window connected to it, the login and accounts
// windows, and helpers to put accounts into `userid` and to run the start-up login.
#include "platform/ui/Session.h"
#include "app/TForm1.h"
#include "orderlist/TForm22.h"
#include "app/ProgramUpdateWindow.h"
#include "orderlist/NewAccountPassword.h"
#include "orderlist/Password.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/MainWindowSetup.h"
#include "tests/support/Hand.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sodium.h>
#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace logintest {

// Texts of the messages shown (modal windows left out).
inline QStringList messages(const vt::ui::Script& script)
{
    QStringList out;
    for (const vt::ui::Shown& s : script.shown())
        if (s.kind != vt::ui::Shown::Modal)
            out << s.text;
    return out;
}

struct Account {
    QString user = {};
    QString pass = {};     // as stored: use hashed() for a hash
    int bz = 0;
    int useredit = 1;
    QString email = {};
    QString sess = {};
    QString resess = {};
    int odedit = 1;
};

inline QString hashed(const QString& plain) { return vt::orderlist::hashPassword(plain); }

// Types text into a line edit key by key through its window, as a user would (a character
// without a key of its own arrives with its text, as an input method gives it).
inline void typeInto(QLineEdit* e, const QString& text)
{
    QWindow* window = e->window()->windowHandle();
    ASSERT_NE(window, nullptr) << e->objectName().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << e->objectName().toStdString();
    ASSERT_TRUE(e->isVisible()) << e->objectName().toStdString();
    e->setFocus();
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QApplication::processEvents();
}

// A press on a button of a window the program shows (the hand's press waits for the window).
inline void pressShown(QWidget* button) { vt::test::press(button); }

// Deletes the given windows in this order, clearing each pointer, then clears the program's
// end request and the test's cheap password hashing.
template <typename... Window>
void releaseWindows(Window*&... windows)
{
    ((delete windows, windows = nullptr), ...);
    vt::ui::resetTerminated();
    vt::orderlist::resetHashCost();
}

class LoginFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::ui::resetTerminated();
        vt::orderlist::setHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        pf.createDatabases();
        ASSERT_NO_FATAL_FAILURE(vt::test::openMainWindow(pf));
        Form3 = new vt::app::ProgramUpdateWindow;
        Form22 = new TForm22;
        Form15 = new TForm15;
        Form16 = new TForm16;
        TForm15::CheckNumber.clear();
        TForm15::RecoveryCount = 0;
    }

    void TearDown() override { releaseWindows(Form16, Form15, Form22, Form3, Form1); }

    vt::db::Connection& db() { return Form1->ADOConnection2; }

    void addAccounts(const QList<Account>& accounts)
    {
        int index = 1;
        for (const Account& a : accounts)
            db().execNative("insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",email,sess,resess) "
                            "values (:u,:p,:o,1,1,:ue,:bz,:i,:e,:s,:r)",
                            {{":u", a.user}, {":p", a.pass}, {":o", a.odedit}, {":ue", a.useredit}, {":bz", a.bz},
                             {":i", index++}, {":e", a.email}, {":s", a.sess}, {":r", a.resess}});
    }

    // The three accounts of most scenarios: a master and two sub-accounts, with and without useredit.
    void addStandardAccounts()
    {
        addAccounts({{"boss", hashed("BOSS1"), 1, 1, "boss@shop.cn"},
                     {"clerk", hashed("CLERK"), 0, 0, "clerk@shop.cn"},
                     {"lead", hashed("LEAD"), 0, 1}});
    }

    // Answers the next `times` questions for a new account's password with `password`.
    void answerNewPassword(const QString& password, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            script.onModal("NewAccountPassword", [password](QDialog* d) {
                auto* w = static_cast<NewAccountPassword*>(d);
                typeInto(w->Password, password);
                typeInto(w->Confirm, password);
                pressShown(w->OkButton);
                return d->result();
            });
    }

    // Fresh login and accounts windows, as at the next start of the program.
    void restart()
    {
        delete Form16;
        Form16 = new TForm16;
        delete Form15;
        Form15 = new TForm15;
        script.clear();
    }

    void setLastUser(const QString& user)
    {
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "item", user);
    }

    QString stored(const QString& user, const QString& column)
    {
        return db().scalar(QStringLiteral("select %1 from userid where [user]=:u").arg(column), {{":u", user}}).toString();
    }

    // Start-up's login: the accounts window's creation shows the login window; the splash
    // timer ticks until it hands over; then `drive` works the window. Returns the modal result.
    int runLogin(const std::function<void(TForm15*)>& drive = {})
    {
        script.onModal("TForm15", [&](QDialog* d) {
            int ticks = 0;
            while (Form22->Timer1->isActive() && ticks < 20) {
                Form22->Timer1Timer();
                ++ticks;
            }
            handOverTicks = ticks;
            if (drive && d->isVisible())
                drive(Form15);
            return d->result();
        });
        Form22->show();
        Form22->Timer1->start();
        Form16->FormCreate();
        return Form15->result();
    }

    // Runs the start-up login as `user` with the typed password.
    void loginAs(const QString& user, const QString& typed)
    {
        setLastUser(user);
        runLogin([&](TForm15* f) {
            f->Edit2->clear();
            typeInto(f->Edit2, typed);
            pressShown(f->SpeedButton1);
        });
        ASSERT_EQ(Form16->LoggedInRowId != 0, true) << "login as " << user.toStdString() << " failed";
    }

    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
    int handOverTicks = 0;
};

} // namespace logintest
