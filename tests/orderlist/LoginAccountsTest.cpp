// Accounts window and the rights in force: who may change what.
#include "tests/support/Hand.h"
#include "login_fixture.h"
#include "orderlist/Rights.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/PressShown.h"
#include "platform/text/Gbk.h"

#include <QLabel>
#include <QTableWidget>
#include <functional>

using namespace logintest;
using vt::orderlist::Right;

namespace {

// "No such right, please log in with the master account." The tests compare whole message lists,
// so this must equal the program's text to the character.
const QString kNoRight = QStringLiteral("无此权限，请用主账号登录！");

// Works on the accounts boss (the master), clerk (without useredit) and lead (with useredit).
// Tests log in, open the accounts window and press its real widgets, then check three places: the
// grid, the pending rows in MemTableEh1 and the userid table. Pending changes reach the table with
// SpeedButton4, while SpeedButton5 leaves the window without writing them.
class AccountsTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        addStandardAccounts();
    }
    void open(const QString& user, const QString& password)
    {
        // A failed ASSERT inside a helper returns from that helper alone; this wrapper makes the
        // caller stop as well.
        ASSERT_NO_FATAL_FAILURE(loginAs(user, password));
        // Drops what the login recorded, so that messages(script) later holds just what the
        // accounts window said.
        script.clear();
        ASSERT_NO_FATAL_FAILURE(openAccounts());
    }
    // 权限设置 pressed on the main window's basic-settings page, which is opened first when it is
    // not on show; the accounts window comes up.
    void openAccounts()
    {
        // The settings page lists the goods of backup.dba, open after start-up.
        if (!Form1->ADOConnection1.isOpen()) {
            // Opened on the first call only; tests call openAccounts() again to reload the window
            // while the connection is still open.
            ASSERT_TRUE(Form1->ADOConnection1.open(pf.file("backup.dba")));
            Form1->ADOQuery4.setConnection(&Form1->ADOConnection1);
        }
        if (!Form1->isVisible()) {
            Form1->resize(1024, 768);
            Form1->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
        }
        auto* accounts = Form1->findChild<QPushButton*>("SpeedButton55");
        ASSERT_NE(accounts, nullptr);
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(accounts));
        ASSERT_TRUE(Form16->isVisible()) << "the accounts window did not open";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form16->windowHandle()));
    }
    // The grid row of an account; -1 (and a failure) when it is not listed.
    int rowOf(const QString& user)
    {
        // The index in MemTableEh1 is used as the grid row, so this relies on both having the same
        // order. The search goes by name, which keeps it right after rows were inserted or
        // deleted.
        const auto& rows = Form16->MemTableEh1.rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].user == user)
                return i;
        // ADD_FAILURE does not end the test; the -1 is then stopped by the ASSERT_GE in
        // pressCell().
        ADD_FAILURE() << "no row " << user.toStdString();
        return -1;
    }
    // A press on a cell of the accounts grid: the name selects the account, a rights column
    // flips that right.
    void pressCell(int row, int column)
    {
        // Column 0 holds the name; the tests press column 1 for odedit, 3 for sysedit and 4 for
        // useredit.
        QTableWidget* grid = Form16->DBGridEh2;
        ASSERT_GE(row, 0);
        // visualRect() answers in viewport coordinates, so the press below goes to the viewport
        // and not to the grid itself.
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        ASSERT_TRUE(r.isValid()) << row << "," << column;
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(grid->viewport(), r.center()));
    }
    // Selects an account with a press on its name; returns its grid row.
    int select(const QString& user)
    {
        const int row = rowOf(user);
        pressCell(row, 0);
        // EXPECT and not ASSERT, because googletest's fatal assertions cannot be used in a
        // function that returns a value.
        EXPECT_EQ(Form16->DBGridEh2->currentRow(), row) << user.toStdString();
        return row;
    }
    // Reads the displayed cells, not the pending rows, from top to bottom; an account without a
    // name yet appears as "".
    QStringList gridNames() const
    {
        QStringList n;
        for (int i = 0; i < Form16->DBGridEh2->rowCount(); ++i)
            n << Form16->DBGridEh2->item(i, 0)->text();
        return n;
    }
    // The result points into the window's own rows, so use it before a press adds or removes one.
    // Unlike rowOf(), it reports no failure: the caller has to check for null.
    const AccountRow* row(const QString& user)
    {
        for (const AccountRow& r : Form16->MemTableEh1.rows())
            if (r.user == user)
                return &r;
        return nullptr;
    }
};

// ---- who may do what ----

enum class Act { Add, Insert, DeleteOther, DeleteSelf, DeleteMaster, FlipOwn, FlipOther, FlipMaster, PasswordOfOther };

// One login, one act, the exact messages expected and whether the pending rows differ afterwards.
// A changed password does not count as a change here, since the snapshot holds no passwords.
struct RightsCase {
    const char* name;
    QString user, password;
    Act act;
    QStringList messages;
    bool changed;  // the rights table changed
};

// Shows the case name in test listings instead of raw bytes.
void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.name; }


class RightsCases : public AccountsTest, public ::testing::WithParamInterface<RightsCase> {};

// Logs in, takes a snapshot, carries out the one act and compares the messages and the snapshot.
// Nothing is confirmed with 确定, so changed refers to the pending rows and not to the database.
TEST_P(RightsCases, Outcome)
{
    const RightsCase& c = GetParam();
    open(c.user, c.password);
    const QString other = c.user == "clerk" ? "clerk" : "clerk";  // the sub-account without useredit
    const int before = Form16->MemTableEh1.recordCount();
    QString beforeRights;
    // Joins name, four rights and the row count into one string. An account named x with all
    // rights but useredit adds "x:1110;", so a flipped right, a new row and a deleted row each
    // alter the text.
    auto snapshot = [&] {
        QString s;
        for (const AccountRow& r : Form16->MemTableEh1.rows())
            s += QString("%1:%2%3%4%5;").arg(r.user).arg(r.odedit).arg(r.mbedit).arg(r.sysedit).arg(r.useredit);
        return s + QString::number(Form16->MemTableEh1.recordCount());
    };
    beforeRights = snapshot();
    // Has to be in place before the press: the password question is a modal dialog and would
    // otherwise wait inside it.
    answerNewPassword("NEWPW");
    switch (c.act) {
    case Act::Add: pressShown(Form16->SpeedButton1); break;
    case Act::Insert: pressShown(Form16->SpeedButton2); break;
    case Act::DeleteOther: select(other); pressShown(Form16->SpeedButton3); break;
    case Act::DeleteSelf: select(c.user); pressShown(Form16->SpeedButton3); break;
    // Also serves as the master deleting itself, when boss is the one logged in.
    case Act::DeleteMaster: select("boss"); pressShown(Form16->SpeedButton3); break;
    case Act::FlipOwn: pressCell(rowOf(c.user), 1); break;
    case Act::FlipOther: pressCell(rowOf(other), 1); break;
    case Act::FlipMaster: pressCell(rowOf("boss"), 1); break;
    case Act::PasswordOfOther:
        select(other);
        pressShown(Form16->SpeedButton6);
        // The panel stays hidden when the press was refused; the boxes are then left alone and the
        // refusal is judged by its message.
        if (!Form16->PasswordPanel->isHidden()) {
            Form16->Edit2->setText("NEWPW");
            Form16->Edit3->setText("NEWPW");
            pressShown(Form16->Button1);
        }
        break;
    }
    // Compares the whole list, so an extra message or another order fails as well.
    EXPECT_EQ(messages(script), c.messages);
    EXPECT_EQ(snapshot() != beforeRights, c.changed) << snapshot().toStdString();
    (void)before;
}

// The last argument turns the case name into the test's name, so names must be unique and hold
// only letters, digits and underscores, as googletest demands.
INSTANTIATE_TEST_SUITE_P(
    Accounts, RightsCases,
    ::testing::Values(
        RightsCase{"SubWithoutUsereditAdd", "clerk", "CLERK", Act::Add, {kNoRight}, false},
        RightsCase{"SubWithoutUsereditInsert", "clerk", "CLERK", Act::Insert, {kNoRight}, false},
        RightsCase{"SubWithoutUsereditDelete", "clerk", "CLERK", Act::DeleteSelf, {kNoRight}, false},
        RightsCase{"SubWithoutUsereditRaisesOwnRight", "clerk", "CLERK", Act::FlipOwn, {kNoRight}, false},
        RightsCase{"SubWithUsereditFlipsOther", "lead", "LEAD", Act::FlipOther, {}, true},
        RightsCase{"SubWithUsereditFlipsOwn", "lead", "LEAD", Act::FlipOwn, {}, true},
        RightsCase{"SubWithUsereditFlipsMaster", "lead", "LEAD", Act::FlipMaster,
                   {QStringLiteral("主账号默认拥有全部权限，无法设置！")}, false},
        RightsCase{"SubWithUsereditDeletesMaster", "lead", "LEAD", Act::DeleteMaster, {QStringLiteral("主账号不可删除！")}, false},
        RightsCase{"SubWithUsereditDeletesSelf", "lead", "LEAD", Act::DeleteSelf,
                   {QStringLiteral("不能删除自己，请用主账号登录后删除！")}, false},
        RightsCase{"SubWithUsereditDeletesOther", "lead", "LEAD", Act::DeleteOther, {}, true},
        RightsCase{"SubWithUsereditInserts", "lead", "LEAD", Act::Insert, {}, true},
        RightsCase{"MasterFlipsOther", "boss", "BOSS1", Act::FlipOther, {}, true},
        RightsCase{"MasterFlipsOwn", "boss", "BOSS1", Act::FlipOwn, {QStringLiteral("主账号默认拥有全部权限，无法设置！")}, false},
        RightsCase{"MasterDeletesOther", "boss", "BOSS1", Act::DeleteOther, {}, true},
        RightsCase{"MasterDeletesSelf", "boss", "BOSS1", Act::DeleteMaster, {QStringLiteral("主账号不可删除！")}, false},
        RightsCase{"MasterSetsOthersPassword", "boss", "BOSS1", Act::PasswordOfOther, {}, false},
        RightsCase{"SubWithUsereditSetsOthersPassword", "lead", "LEAD", Act::PasswordOfOther, {}, false}),
    [](const ::testing::TestParamInfo<RightsCase>& i) { return std::string(i.param.name); });

TEST_F(AccountsTest, WhatEachAccountSees)
{
    // renaming says whether the name cells can be edited, which is expected for the master and not
    // for lead, even with useredit.
    struct Case { QString user, password; QStringList names; bool renaming; };
    const Case cases[] = {
        {"clerk", "CLERK", {"clerk"}, false},
        {"lead", "LEAD", {"boss", "clerk", "lead"}, false},
        {"boss", "BOSS1", {"boss", "clerk", "lead"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        // Ends the previous case's login, so that the next account starts from the login again.
        restart();
        ASSERT_NO_FATAL_FAILURE(open(c.user, c.password));
        EXPECT_EQ(gridNames(), c.names);
        // Row 0 is the clerk's own row in the first case and the master's in the other two.
        EXPECT_EQ(bool(Form16->DBGridEh2->item(0, 0)->flags() & Qt::ItemIsEditable), c.renaming);
        EXPECT_TRUE(Form16->isVisible());
    }
}

TEST_F(AccountsTest, RightsInForceFollowTheLoggedInRow)
{
    // Changed before the login, so that the rows loaded by it already carry the lost right.
    db().execNative("update userid set mbedit=0 where \"user\"='clerk'");
    loginAs("clerk", "CLERK");
    script.clear();
    EXPECT_TRUE(vt::orderlist::checkRight(Right::odedit));
    EXPECT_FALSE(vt::orderlist::checkRight(Right::mbedit));
    EXPECT_TRUE(vt::orderlist::checkRight(Right::sysedit));
    EXPECT_FALSE(vt::orderlist::checkRight(Right::useredit));
    // A refused check shows the message itself: mbedit and useredit are refused, hence two; the
    // two granted checks are silent.
    EXPECT_EQ(messages(script), (QStringList{kNoRight, kNoRight}));
}

TEST_F(AccountsTest, UnsavedRightChangesCountUntilTheWindowIsOpenedAgain)
{
    open("lead", "LEAD");
    pressCell(rowOf("lead"), 1);   // own odedit off
    pressShown(Form16->SpeedButton5);               // 取消
    // The rights in force come from the pending row, where odedit is now off, although the table
    // still has 1. This call also produces the one message checked next, so it has to come first.
    EXPECT_FALSE(Form1->odedit());
    EXPECT_EQ(messages(script), QStringList{kNoRight});
    EXPECT_EQ(stored("lead", "odedit").toInt(), 1);
    // Opening the window again replaces the pending rows with the stored ones, which gives the
    // right back.
    openAccounts();                                  // reloads from the table
    EXPECT_TRUE(Form1->odedit());
}

TEST_F(AccountsTest, OkWritesChangesAndNumbersTheRows)
{
    open("boss", "BOSS1");
    select("clerk");
    answerNewPassword("NEW1");
    // The new row goes in above the selected one: boss, clerk, lead becomes boss, "", clerk, lead.
    // That is why the next line names row 1, and why lead is looked up afresh afterwards.
    pressShown(Form16->SpeedButton2);                // blank account before clerk
    Form16->DBGridEh2->item(1, 0)->setText("new1");
    pressCell(rowOf("lead"), 3);    // lead loses sysedit
    Form16->DBGridEh2->item(0, 0)->setText("chief"); // the master renames itself
    pressShown(Form16->SpeedButton4);
    EXPECT_TRUE(Form16->isHidden());
    // The inner select sorts by index, so the joined text shows the saved numbering: it must
    // follow the grid from top to bottom, with the inserted account second.
    EXPECT_EQ(db().scalar("select group_concat([user],',') from (select [user] from userid order by [index])").toString(),
              "chief,new1,clerk,lead");
    EXPECT_EQ(stored("lead", "sysedit").toInt(), 0);
    // The inserted account was given no rights by hand; odedit is on from the start.
    EXPECT_EQ(stored("new1", "odedit").toInt(), 1);
    // Still the same account in force after the rename.
    ASSERT_NE(Form16->LoggedInRow(), nullptr);
    // The logged-in row is still found under its new name, so it must not be looked up by the name
    // typed at login.
    EXPECT_EQ(Form16->LoggedInRow()->user, "chief");
    EXPECT_TRUE(Form1->odedit());
}

TEST_F(AccountsTest, CancelDropsPendingChangesAtTheNextOpening)
{
    open("boss", "BOSS1");
    select("clerk");
    // Removes the clerk from the pending rows only; the count of 3 after cancelling shows that the
    // table was not touched.
    pressShown(Form16->SpeedButton3);
    pressShown(Form16->SpeedButton5);
    EXPECT_EQ(db().scalar("select count(*) from userid").toInt(), 3);
    openAccounts();
    EXPECT_EQ(gridNames(), (QStringList{"boss", "clerk", "lead"}));
}

// ---- passwords ----

TEST_F(AccountsTest, SubAccountChangesItsOwnPasswordAtOnce)
{
    open("clerk", "CLERK");
    select("clerk");
    pressShown(Form16->SpeedButton6);
    // A sub-account is asked for neither the old password nor an e-mail; those two boxes appear
    // when the master's password is changed.
    EXPECT_TRUE(Form16->Edit1->isHidden());
    EXPECT_TRUE(Form16->Edit4->isHidden());
    EXPECT_TRUE(Form16->Edit1->text().isEmpty());  // the stored password is never put in a box
    Form16->Edit2->setText("NEW1");
    Form16->Edit3->setText("NEW1");
    // Confirms the panel, not the window. SpeedButton4 is not pressed in this test, so the
    // password must have been written by this button alone.
    pressShown(Form16->Button1);
    EXPECT_TRUE(Form16->PasswordPanel->isHidden());
    EXPECT_TRUE(messages(script).isEmpty());
    // Written before the window's 确定, and only as a hash; the e-mail is the clerk's own.
    EXPECT_TRUE(vt::orderlist::passwordMatches(stored("clerk", "pass"), "NEW1"));
    EXPECT_EQ(stored("clerk", "email"), "clerk@shop.cn");
}

TEST_F(AccountsTest, PasswordPanelRefusals)
{
    // Stored as a hash before the login, because the text shown for a wrong old password depends
    // on what the master's password is.
    db().execNative("update userid set pass=:p where \"user\"='boss'", {{":p", hashed("580274")}});
    // Each case spoils one thing and keeps the rest valid, so the message can only come from the
    // check it is meant for. The empty password is empty in both boxes, or the comparison of the
    // two would speak up first.
    struct Case { const char* name; QString old, fresh, confirm, email; QString message; };
    const Case cases[] = {
        {"new and confirmation differ", "580274", "A1", "A2", "boss@shop.cn", "两次输入的新密码不一致！"},
        {"master without e-mail", "580274", "A1", "A1", "", "为便于找回密码，邮箱必须输入！"},
        {"empty new password", "580274", "", "", "boss@shop.cn", "密码不能为空！"},
        // The message speaks of the master's password, not of the logged-in lead's.
        {"wrong old password of an initial-password master", "LEAD", "A1", "A1", "boss@shop.cn",
         "  原密码初始密码为580274  "},
    };
    // lead may open the master's panel because it has useredit, but must still give the master's
    // old password there.
    open("lead", "LEAD");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        select("boss");
        pressShown(Form16->SpeedButton6);
        EXPECT_FALSE(Form16->Edit1->isHidden());
        // The case without an e-mail leaves this box empty, so the check in the next round also
        // shows that the panel fills it again on opening.
        EXPECT_EQ(Form16->Edit4->text(), "boss@shop.cn");  // the master's own address
        Form16->Edit1->setText(c.old);
        Form16->Edit2->setText(c.fresh);
        Form16->Edit3->setText(c.confirm);
        Form16->Edit4->setText(c.email);
        pressShown(Form16->Button1);
        EXPECT_EQ(messages(script), QStringList{c.message});
        EXPECT_TRUE(vt::orderlist::passwordMatches(stored("boss", "pass"), "580274"));
        // Leaves the panel without saving, so that the next round opens it anew.
        pressShown(Form16->Button2);
    }
    // The right old password changes it.
    select("boss");
    // Edit4 is not set this time: the address filled in by the panel is enough for the e-mail
    // check.
    pressShown(Form16->SpeedButton6);
    Form16->Edit1->setText("580274");
    Form16->Edit2->setText("B2");
    Form16->Edit3->setText("B2");
    pressShown(Form16->Button1);
    EXPECT_TRUE(vt::orderlist::passwordMatches(stored("boss", "pass"), "B2"));
}

// A wrong old password of the master: the message names the master's stored password as it is
// (empty, or the seller's own), and the password stays.
struct OldPasswordCase {
    const char* name;
    const char* stored; // the master's password; empty: none
    QString message;
};
void PrintTo(const OldPasswordCase& c, std::ostream* os) { *os << c.name; }

// Runs the same refusal with two stored states of the master's password, none and one of its own;
// the initial password is covered by PasswordPanelRefusals.
class WrongOldPassword : public AccountsTest, public ::testing::WithParamInterface<OldPasswordCase> {};

TEST_P(WrongOldPassword, IsRefusedWithTheMastersCase)
{
    const OldPasswordCase& c = GetParam();
    // Tests the first character: "" gives a null string, so no hash is written, while "BOSS1" is
    // hashed like a real password. The value is kept to compare with after the refusal.
    const QString before = *c.stored ? hashed(QString::fromLatin1(c.stored)) : QString();
    db().execNative("update userid set pass=:p where \"user\"='boss'", {{":p", before}});
    open("lead", "LEAD");
    select("boss");
    pressShown(Form16->SpeedButton6);
    Form16->Edit1->setText("WRONG");
    Form16->Edit2->setText("A1");
    Form16->Edit3->setText("A1");
    Form16->Edit4->setText("boss@shop.cn");
    pressShown(Form16->Button1);
    // The blanks around the text are part of the message and are compared too.
    EXPECT_EQ(messages(script), QStringList{c.message});
    EXPECT_EQ(stored("boss", "pass"), before);
}

INSTANTIATE_TEST_SUITE_P(Accounts, WrongOldPassword,
                         ::testing::Values(OldPasswordCase{"NoPassword", "", "  原密码初始密码为空，无需输入密码！  "},
                                           OldPasswordCase{"OwnPassword", "BOSS1", "    原密码错误！    "}));

TEST_F(AccountsTest, PasswordSetInThePanelIsThePasswordTheLoginTakes)
{
    // The login box turns typed letters into capitals; what the panel stores must match that.
    struct Case { const char* name; QString opener, openerPassword, target, old, fresh; bool typed; };
    const Case cases[] = {
        {"sub-account set by the master", "boss", "BOSS1", "clerk", "", "abc1", true},
        {"own password of a sub-account, pasted", "lead", "LEAD", "lead", "", "o'brien5'--", false},
        {"master, old password in lower case", "boss", "BOSS1", "boss", "boss1", "100%棉abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        open(c.opener, c.openerPassword);
        // Selecting decides whose password the panel sets: the opener's own or another account's.
        select(c.target);
        pressShown(Form16->SpeedButton6);
        ASSERT_FALSE(Form16->PasswordPanel->isHidden());
        // Shown for the master only. There "boss1" is typed for the stored "BOSS1" and has to be
        // accepted.
        if (!Form16->Edit1->isHidden())
            typeInto(Form16->Edit1, c.old);
        for (QLineEdit* e : {Form16->Edit2, Form16->Edit3}) {
            if (c.typed)
                typeInto(e, c.fresh);
            else
                e->setText(c.fresh);
        }
        pressShown(Form16->Button1);
        EXPECT_TRUE(messages(script).isEmpty()) << messages(script).join('|').toStdString();
        EXPECT_TRUE(Form16->PasswordPanel->isHidden());

        // A new start makes the login judge the stored password. Typing "abc1" there gives "ABC1",
        // so the panel must have stored the hash of the capitals.
        restart();
        loginAs(c.target, c.fresh);
        EXPECT_TRUE(messages(script).isEmpty()) << messages(script).join('|').toStdString();
    }
}

TEST_F(AccountsTest, AddAsksTheNewAccountsPassword)
{
    open("boss", "BOSS1");
    // Cancelled: no account is made.
    script.onModal("NewAccountPassword", [](QDialog*) { return int(QDialog::Rejected); });
    pressShown(Form16->SpeedButton1);
    EXPECT_EQ(gridNames(), (QStringList{"boss", "clerk", "lead"}));

    // An empty or unconfirmed password keeps the question open.
    bool stayedOpen = false;
    // Three presses on OK in one dialog: empty boxes give the first message, pack1 against pack2
    // the second, and pack1 twice is accepted. Visibility is noted after the second refusal, while
    // the dialog is still running.
    script.onModal("NewAccountPassword", [&](QDialog* d) {
        auto* w = static_cast<NewAccountPassword*>(d);
        pressShown(w->OkButton);
        typeInto(w->Password, "pack1");
        typeInto(w->Confirm, "pack2");
        pressShown(w->OkButton);
        stayedOpen = w->isVisible();
        // Emptied first, or the typed pack1 would be added to the pack2 already there.
        w->Confirm->clear();
        typeInto(w->Confirm, "pack1");
        pressShown(w->OkButton);
        return d->result();
    });
    pressShown(Form16->SpeedButton1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages(script), (QStringList{"密码不能为空！", "两次输入的新密码不一致！"}));
    // An added account goes to the end with a blank name, unlike an inserted one; hence row 3 is
    // named below.
    ASSERT_EQ(gridNames(), (QStringList{"boss", "clerk", "lead", ""}));
    Form16->DBGridEh2->item(3, 0)->setText("packer");
    pressShown(Form16->SpeedButton4);
    EXPECT_TRUE(vt::orderlist::isPasswordHash(stored("packer", "pass")));

    // Nobody logs in as the new account without its password.
    restart();
    setLastUser("packer");
    bool refused = false;
    runLogin([&](TForm15* f) {
        f->Edit2->clear();
        pressShown(f->SpeedButton1);
        // Noted between the two attempts, since the second one succeeds and sets the id; 0 means
        // that nobody is logged in.
        refused = Form16->LoggedInRowId == 0;
        f->Edit1->setText(TForm15::CheckNumber.mid(1, 4));
        typeInto(f->Edit2, "pack1");
        pressShown(f->SpeedButton1);
    });
    EXPECT_TRUE(refused);
    // One message for two attempts: the empty password was refused and the right one passed
    // silently.
    EXPECT_EQ(messages(script), QStringList{QStringLiteral("      密码错误！    ")});
    ASSERT_NE(Form16->LoggedInRow(), nullptr);
    EXPECT_EQ(Form16->LoggedInRow()->user, "packer");
}

TEST_F(AccountsTest, InsertAsksTheNewAccountsPassword)
{
    open("lead", "LEAD");
    select("clerk");
    script.onModal("NewAccountPassword", [](QDialog* d) {
        // Goes through the dialog's own cancel button, whereas the test for adding returns
        // Rejected directly.
        pressShown(static_cast<NewAccountPassword*>(d)->CancelButton);
        return d->result();
    });
    pressShown(Form16->SpeedButton2);
    EXPECT_EQ(gridNames(), (QStringList{"boss", "clerk", "lead"}));

    select("clerk");
    // Typed in small letters and checked as "INS1" below: the new account's password is held in
    // capitals, like those set in the panel.
    answerNewPassword("ins1");
    pressShown(Form16->SpeedButton2);
    ASSERT_EQ(gridNames(), (QStringList{"boss", "", "clerk", "lead"}));
    // Looks at the pending row at index 1, above clerk; the hash is there before anything is
    // saved.
    EXPECT_TRUE(vt::orderlist::passwordMatches(Form16->MemTableEh1.rows()[1].pass, "INS1"));
    EXPECT_TRUE(messages(script).isEmpty());
}

TEST_F(AccountsTest, FailedWritesSayWhatFailed)
{
    struct Case { const char* name; std::function<void()> act; QString message; };
    // The acts are stored as functions, because they may run only once the window is open and the
    // trigger is in place.
    const Case cases[] = {
        // The deletion goes first and is rolled back with the failed update.
        {"确定", [&] { select("clerk"); pressShown(Form16->SpeedButton3); pressShown(Form16->SpeedButton4); },
         "账号数据保存失败！\ndisk full"},
        {"password panel", [&] {
             select("clerk");
             pressShown(Form16->SpeedButton6);
             Form16->Edit2->setText("NEW1");
             Form16->Edit3->setText("NEW1");
             pressShown(Form16->Button1);
         }, "密码保存失败！\ndisk full"},
    };
    const QString clerkPass = stored("clerk", "pass");
    open("boss", "BOSS1");
    // Makes an update of userid abort with "disk full", while deletes still work; so in the first
    // case the deletion succeeds and the following update fails. Created after open(), so the
    // login runs without it.
    db().execNative("create trigger refuse before update on userid begin select raise(abort, 'disk full'); end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the stored rows again, which brings back the clerk that the first case removed
        // from the pending ones.
        openAccounts();
        script.clear();
        c.act();
        // What failed first, the database's own text last.
        const QStringList shown = messages(script);
        ASSERT_EQ(shown.size(), 1);
        // Compares the first line and the last and lets other text stand between them. For the
        // panel the message must begin with "密码保存失败！" and a line break and end with "disk full".
        EXPECT_TRUE(shown.first().startsWith(c.message.section('\n', 0, 0) + '\n')) << shown.first().toStdString();
        EXPECT_TRUE(shown.first().endsWith(c.message.section('\n', -1))) << shown.first().toStdString();
        // Still three rows: the deletion did not outlive the failed save.
        EXPECT_EQ(db().scalar("select count(*) from userid").toInt(), 3);
        EXPECT_EQ(stored("clerk", "pass"), clerkPass);
    }
}

TEST_F(AccountsTest, OldPasswordLabelNamesTheInitialPassword)
{
    // The hint in the label is expected while the master still has the initial password, so that
    // is stored before the window opens.
    db().execNative("update userid set pass=:p where \"user\"='boss'", {{":p", hashed("580274")}});
    open("lead", "LEAD");
    EXPECT_EQ(Form16->Label1->text(), "原密码：（初始密码580274）");
}

TEST_F(AccountsTest, PasswordOfAnotherAccountNeedsTheMastersRight)
{
    open("lead", "LEAD");
    // Column 4 is useredit. The change is not saved, yet it already governs the press below.
    pressCell(rowOf("lead"), 4);   // lead gives up useredit (pending, in force)
    select("clerk");
    pressShown(Form16->SpeedButton6);
    EXPECT_TRUE(Form16->PasswordPanel->isHidden());
    // Exactly one message: giving up the right was silent, and the press on the password button
    // was refused.
    EXPECT_EQ(messages(script), QStringList{kNoRight});
}

TEST_F(AccountsTest, PasswordPanelNeverMovesToAnotherAccount)
{
    // The panel is open for lead; rows added or removed above lead must not hand it clerk's row.
    const QString clerkBefore = stored("clerk", "pass");
    const QString leadBefore = stored("lead", "pass");
    struct Case { const char* name; std::function<void()> change; };
    // lead is at row 2. An insertion above moves it to 3 and puts clerk at 2; deleting clerk moves
    // lead to 1. A panel that remembered the row number would write to the wrong account.
    const Case cases[] = {
        {"insert above", [&] { select("boss"); pressShown(Form16->SpeedButton2); }},
        {"add", [&] { pressShown(Form16->SpeedButton1); }},
        {"delete above", [&] { select("clerk"); pressShown(Form16->SpeedButton3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open("boss", "BOSS1");
        select("lead");
        pressShown(Form16->SpeedButton6);
        ASSERT_FALSE(Form16->PasswordPanel->isHidden());
        Form16->Edit2->setText("HIJACK");
        Form16->Edit3->setText("HIJACK");
        // Insert and add ask for a new account's password; the deletion does not use this answer.
        answerNewPassword("NEWPW");
        c.change();
        // Closed: its 确定 is out of reach, and nothing was written.
        EXPECT_TRUE(Form16->PasswordPanel->isHidden());
        EXPECT_FALSE(Form16->Button1->isVisible());
        EXPECT_EQ(stored("clerk", "pass"), clerkBefore);
        EXPECT_EQ(stored("lead", "pass"), leadBefore);
        // Cancels the window, so the inserted, added or deleted row stays out of the table and the
        // next case finds the same three accounts.
        pressShown(Form16->SpeedButton5);
        restart();
    }
}

TEST_F(AccountsTest, SwitchingOffAutomaticLogin)
{
    // Puts the master's row into the state in which automatic login is on.
    db().execNative("update userid set resess='1', sess='1' where \"user\"='boss'");
    open("lead", "LEAD");
    pressShown(Form16->SpeedButton10);
    // useredit is not enough here: lead has it and is still told that only the master may switch
    // this off.
    EXPECT_EQ(messages(script), QStringList{"只有主账号才能取消！"});
    EXPECT_EQ(stored("boss", "resess"), "1");
}

TEST_F(AccountsTest, MasterSwitchesOffAutomaticLogin)
{
    db().execNative("update userid set resess='1', sess='1' where \"user\"='boss'");
    // With boss as the last user and the values set above, runLogin() gets through without any
    // input.
    setLastUser("boss");
    runLogin();   // logs in by itself
    ASSERT_NE(Form16->LoggedInRowId, 0);
    // openAccounts() and not open(), which would go through the login a second time.
    openAccounts();
    pressShown(Form16->SpeedButton10);
    // Written by the button itself; the window's 确定 is not pressed.
    EXPECT_EQ(stored("boss", "resess"), "0");
    EXPECT_FALSE(Form16->SpeedButton10->isEnabled());
}

// ---- 添加 with the relay's sub-accounts ----

TEST_F(AccountsTest, AddTakesSubAccountsFromTheRelay)
{
    vt::test::FakeHttpServer relay;
    ASSERT_TRUE(relay.start());
    // Sends the program's requests to the local server, whose queued replies and received bodies
    // the test controls.
    Form1->ServerBaseUrl = relay.baseUrl() + "/ordhub/";
    db().exec("update tuser set 用户名='小店', sess='TOKEN1'");
    // The table was read before the update, so it is read again to pick up the shop's name and
    // token.
    Form1->ADOTable1.requery();
    // GBK bytes with blanks in front of the JSON, both of which the program has to cope with. Of
    // the three names clerk already exists, so two accounts remain to be added.
    const QByteArray reply = vt::text::toGbk(QStringLiteral("  {\"subs\":[{\"nick\":\"小店:仓库\"},{\"nick\":\"clerk\"},{\"nick\":\"小店:客服\"}]}"));
    relay.queue("/ordhub/read.jsp", vt::test::HttpReply::bytes(reply));
    // Queued twice because two presses on add reach the relay; the third comes after it was
    // stopped.
    relay.queue("/ordhub/read.jsp", vt::test::HttpReply::bytes(reply));
    open("boss", "BOSS1");

    // One answer for each new account, used in the order of the names in the reply.
    answerNewPassword("STORE1");
    answerNewPassword("SERVICE1");
    pressShown(Form16->SpeedButton1);
    EXPECT_EQ(gridNames(), (QStringList{"boss", "clerk", "lead", "小店:仓库", "小店:客服"}));
    ASSERT_EQ(relay.requests("/ordhub/read.jsp").size(), 1);
    // The body carries the shop name as plain GBK bytes, without percent-encoding.
    EXPECT_EQ(relay.requests("/ordhub/read.jsp").first().body, vt::text::toGbk("user=小店&sess=TOKEN1"));
    const AccountRow* added = row("小店:仓库");
    ASSERT_NE(added, nullptr);
    // Three accounts were there, so the first new one is number 4.
    EXPECT_EQ(added->index, 4);
    // With rights stored as 0 or 1, the product is 1 only when all four are on.
    EXPECT_EQ(added->odedit * added->mbedit * added->sysedit * added->useredit, 1);
    // Each new account holds the password given for it.
    EXPECT_TRUE(vt::orderlist::passwordMatches(added->pass, "STORE1"));
    EXPECT_TRUE(vt::orderlist::passwordMatches(row("小店:客服")->pass, "SERVICE1"));

    // The same names again: one blank account instead.
    answerNewPassword("BLANK1");
    pressShown(Form16->SpeedButton1);
    // Five accounts and one blank make six, as every name in the second reply is already listed.
    EXPECT_EQ(gridNames().size(), 6);
    EXPECT_EQ(gridNames().last(), "");

    // A failing relay is silent and also gives one blank account.
    relay.stop();
    answerNewPassword("BLANK2");
    pressShown(Form16->SpeedButton1);
    EXPECT_EQ(gridNames().size(), 7);
    // Covers the whole test: neither the known names nor the stopped relay led to a message.
    EXPECT_TRUE(messages(script).isEmpty());

    pressShown(Form16->SpeedButton4);
    EXPECT_EQ(db().scalar("select count(*) from userid").toInt(), 7);
    // The highest number equals the count of seven, so saving left no gap at the end; the two
    // blank names were saved as well.
    EXPECT_EQ(db().scalar("select max([index]) from userid").toInt(), 7);
}

TEST_F(AccountsTest, AddWithoutAccessTokenAddsOneBlankAccount)
{
    vt::test::FakeHttpServer relay;
    ASSERT_TRUE(relay.start());
    // Points at a running server although no call is expected, so that a request would be counted
    // and not just fail.
    Form1->ServerBaseUrl = relay.baseUrl() + "/ordhub/";
    open("boss", "BOSS1");
    answerNewPassword("BLANK1");
    pressShown(Form16->SpeedButton1);
    // Without a token in tuser the relay is not asked at all, and the press goes straight to one
    // blank account.
    EXPECT_EQ(relay.requestCount(), 0);
    EXPECT_EQ(gridNames(), (QStringList{"boss", "clerk", "lead", ""}));
}

} // namespace
