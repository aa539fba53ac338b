// Start-up login: account choice, passwords, check number, remember and automatic login,
// recovery by mail, cancel.
#include "tests/support/MakerHost.h"
#include "login_fixture.h"
#include "app/Startup.h"
#include "orderlist/TForm14.h"
#include "platform/ui/TForm30.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/PressShown.h"
#include "tests/support/WaitUntil.h"
#include "platform/text/Gbk.h"
#include "tests/support/BuildPaths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <optional>

using namespace logintest;

namespace {

// Drives the start-up login through its windows against a database in a temporary program folder.
// Most tests fill the account table and the last-user entry, then call runLogin with a callback
// that acts on the login window as a user would. What follows is read back from three places: the
// messages collected in the script, the logged-in row of Form16, and the stored account columns.
// The windows are globals, so a test that runs a second login deletes and rebuilds Form15 and
// Form16 first. The start-up tests near the end skip the fixture and run the whole program through
// runCorvane.
const QString kWrong = QStringLiteral("      密码错误！    ");
const QString kBadCheck = QStringLiteral("   验证码错误！  ");
const QString kAutoMsg = QStringLiteral("已设置为自动登录，将不再显示登录界面，可在基础设置-权限设置中取消自动登录！");

// One row of the outcome table. An empty expectUser means that lastUser is the account expected to
// be logged in; it is filled only where the two differ.
struct LoginCase {
    const char* name;
    QList<Account> extra;          // added after the standard three accounts
    QString lastUser;
    // An engaged but empty string is not the same as nullopt: it clears the box and types nothing,
    // which is how an empty password is entered.
    std::optional<QString> typed;  // nullopt: leave the box as the hand-over filled it
    bool loggedIn;
    QStringList messages;
    QString expectUser;            // account that ends up logged in
};

// Shows the case name in test listings instead of raw bytes.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }


class LoginCases : public LoginFixture, public ::testing::WithParamInterface<LoginCase> {};

// Runs one login per table row and compares the messages, the logged-in row and what was written
// back to the database and the ini file.
TEST_P(LoginCases, Outcome)
{
    const LoginCase& c = GetParam();
    addStandardAccounts();
    addAccounts(c.extra);
    // addAccounts numbers from 1 again; keep the standard accounts first.
    db().execNative("update userid set \"index\"=rowid");
    setLastUser(c.lastUser);

    runLogin([&](TForm15* f) {
        // Tests whether a value is present, not whether it is empty, so QString("") still clears a
        // box that the hand-over had filled.
        if (c.typed) {
            f->Edit2->clear();
            typeInto(f->Edit2, *c.typed);
        }
        pressShown(f->SpeedButton1);
    });

    // The whole list is compared, so an additional message fails the case just as a missing one
    // does.
    EXPECT_EQ(messages(script), c.messages);
    EXPECT_EQ(Form16->LoggedInRowId != 0, c.loggedIn);
    // Refused cases stop here: the checks below read the logged-in row, which exists after a
    // successful login.
    if (!c.loggedIn)
        return;
    // With last user "gone" the window falls back to the first account, so the case names "boss"
    // and the checks below look for that instead.
    const QString user = c.expectUser.isEmpty() ? c.lastUser : c.expectUser;
    ASSERT_NE(Form16->LoggedInRow(), nullptr);
    EXPECT_EQ(Form16->LoggedInRow()->user, user);
    // A successful login writes its own account as the last user. In the "gone" case this replaces
    // the unknown name by "boss".
    EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readString("login", "item"), user);
    // Whatever the account held before, only a hash (or no password) is stored now.
    const QString pass = stored(user, "pass");
    // For "legacy" the column held the clear text OLD9 before the login, so passing here means
    // that the login itself replaced it by a hash.
    EXPECT_TRUE(pass.isEmpty() || vt::orderlist::isPasswordHash(pass)) << pass.toStdString();
    // The remember choice is written back at login and must agree with the box as it stood then.
    EXPECT_EQ(stored(user, "sess"), Form15->CheckBox1->isChecked() ? "1" : "0");
    // The rights table now holds the logged-in account only.
    EXPECT_EQ(Form16->MemTableEh1.recordCount(), 1);
}

// Rows with a remembered password carry "1" as the sixth account value, the automatic one "1" as
// sixth and seventh. Those rows use nullopt, except RememberedBoxOvertyped, where typing NOPE must
// cancel the remembered password and be judged as ordinary input. The lambda at the end turns the
// name into the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Login, LoginCases,
    ::testing::Values(
        LoginCase{"TypedLettersBecomeCapitals", {}, "boss", QString("boss1"), true, {}, {}},
        LoginCase{"WrongPassword", {}, "boss", QString("BOSS2"), false, {kWrong}, {}},
        LoginCase{"SubAccountWithoutUseredit", {}, "clerk", QString("clerk"), true, {}, {}},
        LoginCase{"InitialPasswordHint", {{"init", hashed("580274")}}, "init", QString("X"), false,
                  {QStringLiteral("  初始密码为580274  ")}, {}},
        LoginCase{"InitialPasswordTyped", {{"init", hashed("580274")}}, "init", QString("580274"), true, {}, {}},
        LoginCase{"EmptyPasswordEmptyBox", {{"free", ""}}, "free", QString(""), true, {}, {}},
        LoginCase{"EmptyPasswordSomethingTyped", {{"free", ""}}, "free", QString("A"), false,
                  {QStringLiteral("  初始密码为空，无需输入密码！  ")}, {}},
        LoginCase{"EmptyPasswordRemembered", {{"free", "", 0, 1, "", "1"}}, "free", std::nullopt, true, {}, {}},
        LoginCase{"RememberedHash", {{"memo", hashed("MEMO"), 0, 1, "", "1"}}, "memo", std::nullopt, true, {}, {}},
        LoginCase{"RememberedBoxOvertyped", {{"memo", hashed("MEMO"), 0, 1, "", "1"}}, "memo", QString("NOPE"),
                  false, {kWrong}, {}},
        LoginCase{"OldClearTextPassword", {{"legacy", "OLD9"}}, "legacy", QString("old9"), true, {}, {}},
        LoginCase{"OldRememberedClearText", {{"legacy", "OLD9", 0, 1, "", "1"}}, "legacy", std::nullopt, true, {}, {}},
        LoginCase{"LowerCaseClearTextIsTypedInCapitals", {{"lower", "abc"}}, "lower", QString("abc"), true, {}, {}},
        LoginCase{"AutomaticLogin", {{"auto", hashed("AUTO"), 1, 1, "a@b.c", "1", "1"}}, "auto", std::nullopt, true,
                  {kAutoMsg}, {}},
        LoginCase{"UnknownLastUserPreselectsFirst", {}, "gone", QString("BOSS1"), true, {}, "boss"}),
    [](const ::testing::TestParamInfo<LoginCase>& i) { return std::string(i.param.name); });

// No callback is passed to runLogin, so nothing in this test types or presses; Accepted has to
// come from the automatic login.
TEST_F(LoginFixture, AutomaticLoginNeedsNoUserAction)
{
    addAccounts({{"boss", hashed("BOSS1"), 1, 1, "boss@shop.cn", "1", "1"}});
    setLastUser("boss");
    EXPECT_EQ(runLogin(), QDialog::Accepted);
    EXPECT_TRUE(Form15->CheckBox1->isChecked());
    EXPECT_TRUE(Form15->CheckBox2->isChecked());
    // Logging in automatically must not use up the setting: the column still holds "1" for the
    // next start.
    EXPECT_EQ(stored("boss", "resess"), "1");
}

// The window keeps a remembered password as a state, reported by PasswordFromMemory, while the box
// shows something else. The login must still succeed from that state when the button is pressed.
TEST_F(LoginFixture, RememberedPasswordIsNeverInTheBoxOrTheFile)
{
    addAccounts({{"memo", hashed("MEMO"), 0, 1, "", "1"}});
    setLastUser("memo");
    runLogin([](TForm15* f) {
        EXPECT_TRUE(f->CheckBox1->isChecked());
        EXPECT_TRUE(f->PasswordFromMemory());
        EXPECT_NE(f->Edit2->text(), "MEMO");
        // The stored hash must not show up in the box either; "argon2" is part of the text form of
        // such a hash.
        EXPECT_FALSE(f->Edit2->text().contains("argon2"));
        pressShown(f->SpeedButton1);
    });
    EXPECT_NE(Form16->LoggedInRowId, 0);
    // Reads the raw bytes instead of going through IniFile, so the password would be found under
    // whatever key or section it had been written.
    const QByteArray ini = [&] { QFile f(pf.file("vsxut.dba")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_FALSE(ini.contains("MEMO"));
}

// No account is added here, so the login has to make one itself, named after the shop in tuser and
// holding the master rights.
TEST_F(LoginFixture, FirstStartCreatesTheMasterAccountFromTheShop)
{
    db().exec("update tuser set 用户名='小店'");
    // The dataset was read before the update above, so it is read again to make the new shop name
    // visible to the login.
    Form1->ADOTable1.requery();
    runLogin([&](TForm15* f) {
        EXPECT_EQ(f->ComboBox1->currentText(), "小店");
        EXPECT_TRUE(f->CheckBox1->isChecked());
        pressShown(f->SpeedButton1);  // the initial password is filled in
    });
    // The filled-in initial password must be accepted without a hint or an error, so no message is
    // expected at all.
    EXPECT_TRUE(messages(script).isEmpty()) << messages(script).join('|').toStdString();
    EXPECT_NE(Form16->LoggedInRowId, 0);
    EXPECT_EQ(db().scalar("select count(*) from userid").toInt(), 1);
    EXPECT_EQ(stored("小店", "bz").toInt(), 1);
    EXPECT_EQ(stored("小店", "index").toInt(), 1);
    EXPECT_EQ(stored("小店", "sess"), "1");
    // The new account must hold each of the four rights, because there is no other account that
    // could grant them.
    for (const char* r : {"odedit", "mbedit", "sysedit", "useredit"})
        EXPECT_NE(stored("小店", r).toInt(), 0) << r;
    const QString pass = stored("小店", "pass");
    EXPECT_NE(pass, "580274");
    // The hash is checked through passwordMatches; the line before rules out that the initial
    // password was stored as clear text.
    EXPECT_TRUE(vt::orderlist::passwordMatches(pass, "580274"));
}

// Two passes: the first looks at the login window while it still waits behind the splash, the
// second at its size and place after the hand-over, together with the number of timer ticks that
// took.
TEST_F(LoginFixture, SplashHandsOverOnceTheBarIsFull)
{
    addStandardAccounts();
    setLastUser("boss");
    // Replays the growth of the bar to predict the tick count. A tick below 139 adds 20, and the
    // tick that finds the bar past 139 hands over and is counted too. Unscaled and from width 0,
    // seven ticks reach 140 and the eighth hands over, giving 8.
    int expected = 0;
    for (int w = Form22->Image2->width(); ; ++expected) {
        if (w > vt::ui::scaled(139)) { ++expected; break; }
        if (w < vt::ui::scaled(139)) w += vt::ui::scaled(20);
    }
    EXPECT_EQ(Form15->width(), 0);
    // Registered before FormCreate, which opens the window modally and so runs this handler.
    // Rejected ends the first pass without a login.
    script.onModal("TForm15", [&](QDialog* d) {
        // Shown modally but without width until the splash hands over: its layout must not
        // widen it behind the splash.
        QCoreApplication::processEvents();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->width(), 0);
        return QDialog::Rejected;
    });
    Form16->FormCreate();
    // The rejected pass asked for the end of the program, so both windows are rebuilt and both end
    // flags cleared before the second pass.
    delete Form15;
    Form15 = new TForm15;
    delete Form16;
    Form16 = new TForm16;
    vt::ui::resetTerminated();
    Form1->EndRequested = false;
    runLogin([&](TForm15* f) {
        EXPECT_EQ(f->width(), f->LoginWidth);
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        // Centred by the final LoginWidth with integer division: a width of 401 on a screen 1024
        // wide gives x = 311.
        EXPECT_EQ(f->x(), (s.width() - f->LoginWidth) / 2);
        EXPECT_EQ(f->y(), (s.height() - f->height()) / 2);
        EXPECT_TRUE(Form22->isHidden());
    });
    EXPECT_EQ(handOverTicks, expected);
}

// Follows one window through three attempts: wrong password, right password with a wrong check
// number, then both right. The number is asked for only after the first failure.
TEST_F(LoginFixture, CheckNumberGuardsFurtherAttempts)
{
    addStandardAccounts();
    setLastUser("boss");
    runLogin([&](TForm15* f) {
        EXPECT_TRUE(f->Edit1->isHidden());
        f->Edit2->clear();
        typeInto(f->Edit2, "NO1");
        pressShown(f->SpeedButton1);
        EXPECT_FALSE(f->Edit1->isHidden());
        EXPECT_FALSE(f->Label10->isHidden());  // the first account is the master
        // CheckNumber has one character in front of the four that are shown, so the digits start
        // at index 1.
        const QString digits = TForm15::CheckNumber.mid(1);
        ASSERT_EQ(digits.size(), 4);
        const QLabel* labels[4] = {f->Label5, f->Label6, f->Label7, f->Label8};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(labels[i]->text(), digits.mid(i, 1));
            // Top 109 + digit in the design, where the picture's top is 112.
            EXPECT_EQ(labels[i]->parentWidget(), f->Image4);
            // A label's height depends on its digit, which makes the row uneven: unscaled, digit 0
            // sits at 109 - 112 = -3 and digit 9 at 118 - 112 = 6. Both positions are scaled
            // before subtracting, since rounding the difference instead could be one pixel off.
            EXPECT_EQ(labels[i]->y(), vt::ui::scaled(109 + digits.at(i).digitValue()) - vt::ui::scaled(112));
        }
        // Right password, wrong check number: refused before the password is compared.
        f->Edit2->clear();
        typeInto(f->Edit2, "BOSS1");
        // The second value is needed for the case that the drawn number happens to be 0000; the
        // entry is then still wrong.
        f->Edit1->setText(digits == "0000" ? "1111" : "0000");
        pressShown(f->SpeedButton1);
        EXPECT_EQ(Form16->LoggedInRowId, 0);
        // 换一张 draws a new number shown in the labels (emptied first, to see them drawn).
        for (QLabel* l : {f->Label5, f->Label6, f->Label7, f->Label8})
            l->clear();
        pressShown(f->Label9);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(labels[i]->text(), TForm15::CheckNumber.mid(i + 1, 1)) << i;
        // Read again from CheckNumber because the local digits hold the number from before the
        // redraw. The password is not typed again: the box still holds BOSS1 after the refusal.
        f->Edit1->setText(TForm15::CheckNumber.mid(1));
        pressShown(f->SpeedButton1);
    });
    // The order matters: the second attempt had the right password, so its message must concern
    // the check number alone.
    EXPECT_EQ(messages(script), (QStringList{kWrong, kBadCheck}));
    EXPECT_NE(Form16->LoggedInRowId, 0);
}

// Moves from a sub-account to an automatic account and back, to show that the boxes follow the
// chosen account both ways and nothing of the previous one stays behind.
TEST_F(LoginFixture, ChoosingAnAccountAppliesItsChoices)
{
    addStandardAccounts();
    addAccounts({{"auto", hashed("AUTO"), 1, 1, "", "1", "1"}});
    db().execNative("update userid set \"index\"=rowid");
    setLastUser("clerk");
    runLogin([&](TForm15* f) {
        EXPECT_FALSE(f->CheckBox2->isEnabled());  // a sub-account cannot log in automatically
        // The helper may fail fatally, which by itself leaves only the helper; the wrapper also
        // ends this callback, so the checks below do not run on the wrong account.
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(f->ComboBox1, "auto"));
        EXPECT_TRUE(f->CheckBox1->isChecked());
        EXPECT_TRUE(f->CheckBox2->isChecked());
        EXPECT_TRUE(f->CheckBox2->isEnabled());
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(f->ComboBox1, "clerk"));
        EXPECT_FALSE(f->CheckBox1->isChecked());
        // Going back must also drop the remembered password that came with "auto".
        EXPECT_TRUE(f->Edit2->text().isEmpty());
        EXPECT_FALSE(f->CheckBox2->isEnabled());
    });
    // Choosing "auto" shows the notice once, though no login button is pressed here; returning to
    // "clerk" adds nothing.
    EXPECT_EQ(messages(script), QStringList{kAutoMsg});
}

TEST_F(LoginFixture, CancelEndsTheProgramAndReleasesThePrintLibrary)
{
    // Static, so that the lambda below can write to it without a capture.
    static int releasedKind = -1;
    // The initialiser above runs once per process, so the value is set again here for repeated
    // runs. -1 means that the library was not called, as the expected kind is 0.
    releasedKind = -1;
    Form1->TaskKeys = [](int kind, int, const char*, const char*, int, int) { releasedKind = kind; return 0; };
    addStandardAccounts();
    EXPECT_EQ(runLogin([](TForm15* f) { pressShown(f->SpeedButton5); }), QDialog::Rejected);
    EXPECT_TRUE(vt::ui::terminated());
    EXPECT_TRUE(Form1->EndRequested);
    EXPECT_EQ(releasedKind, 0);
    EXPECT_EQ(Form16->LoggedInRowId, 0);
}

// ---- recovery ----

class RecoveryTest : public LoginFixture {
protected:
    // The base set-up comes first because it provides the program folder written to here, and the
    // host must be running before its address can be stored.
    void SetUp() override
    {
        LoginFixture::SetUp();
        ASSERT_TRUE(host.start());
        // The address is stored with a closing slash, and the requests are then expected under
        // /notebsv.php.
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "host", host.baseUrl() + "/");
        addStandardAccounts();
        setLastUser("boss");
    }
    // Wrong password first (the check number appears), then `then`.
    void afterWrongPassword(const std::function<void(TForm15*)>& then)
    {
        runLogin([&](TForm15* f) {
            typeInto(f->Edit2, "X");
            pressShown(f->SpeedButton1);
            // Drops the wrong-password message, so the tests below see only what the recovery
            // itself reports.
            script.clear();
            then(f);
        });
    }
    vt::test::FakeHttpServer host;
};

TEST_F(RecoveryTest, MailsARandomPasswordAndStoresOnlyItsHash)
{
    // The answer must be queued before the label is pressed, or the request would get a 404 and
    // the recovery would fail.
    host.queue("/notebsv.php", vt::test::HttpReply::bytes("ok"));
    QString checkBefore;
    afterWrongPassword([&](TForm15* f) {
        checkBefore = TForm15::CheckNumber;
        f->Edit1->setText(checkBefore.mid(1));
        pressShown(f->Label10);
    });
    ASSERT_EQ(host.requests("/notebsv.php").size(), 1);
    // The body is sent in GBK and has to be converted before it can be compared with the texts
    // below.
    const QString body = vt::text::fromGbk(host.requests("/notebsv.php").first().body);
    const QString head = "val=6&username=boss@shop.cn&textarea=您的随机密码是：";
    const QString tail = ",登录后请尽快修改密码。";
    ASSERT_TRUE(body.startsWith(head) && body.endsWith(tail)) << body.toStdString();
    // Cuts out what stands between the fixed head and tail. The assertion above guarantees that
    // both are there, so what remains is the password alone.
    const QString fresh = body.mid(head.size(), body.size() - head.size() - tail.size());
    EXPECT_EQ(fresh.size(), 4);
    // Ties the mail to the database: the password that was sent must be the one that opens the
    // account from now on.
    EXPECT_TRUE(vt::orderlist::passwordMatches(stored("boss", "pass"), fresh));
    EXPECT_EQ(Form3->windowTitle(), "密码已发送至您的电子邮箱boss@shop.cn！");
    EXPECT_FALSE(Form3->Button1->isHidden());
    // The check number on the screen is not the mailed password.
    EXPECT_EQ(TForm15::CheckNumber, checkBefore);
}

TEST_F(RecoveryTest, RefusalsLeaveThePasswordAlone)
{
    // Nothing is queued on the host: a request gets its 404.
    struct Case { const char* name; QString account; bool rightCheck; bool emptyCheck; QString message; };
    // Exactly one condition is broken per row. In the last one everything typed is right and the
    // host fails, so the password must not be replaced before the host has accepted the mail.
    const Case cases[] = {
        {"no check number", "boss", false, true, "   请输入验证码！  "},
        {"wrong check number", "boss", false, false, "   验证码错误！  "},
        {"no e-mail", "lead", true, false, "未输入电子邮箱，无法找回密码！"},
        {"host fails", "boss", true, false, "网络连接失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLastUser(c.account);
        const QString before = stored(c.account, "pass");
        // The count is static and outlives the windows, so it is reset to keep one case from using
        // up the attempts of the next.
        TForm15::RecoveryCount = 0;
        afterWrongPassword([&](TForm15* f) {
            const QString digits = TForm15::CheckNumber.mid(1);
            // Three entries are possible: the right digits, nothing, or a number that is certain
            // to differ from the drawn one.
            f->Edit1->setText(c.rightCheck ? digits : c.emptyCheck ? QString() : (digits == "0000" ? "1111" : "0000"));
            pressShown(f->Label10);
        });
        EXPECT_EQ(messages(script), QStringList{c.message});
        EXPECT_EQ(stored(c.account, "pass"), before);
        // Fresh windows for the next case.
        delete Form15;
        Form15 = new TForm15;
        delete Form16;
        Form16 = new TForm16;
        script.clear();
        // The unfinished login ended the program; start afresh.
        vt::ui::resetTerminated();
        Form1->EndRequested = false;
    }
}

// Even requests refused for lack of a check number count towards the limit of five, so the sixth
// press gets the limit message, and the host is never asked.
TEST_F(RecoveryTest, SixthRequestOfTheRunIsRefused)
{
    afterWrongPassword([&](TForm15* f) {
        for (int i = 0; i < 6; ++i)
            pressShown(f->Label10);  // no check number typed: each of the first five is counted
    });
    QStringList expected(5, "   请输入验证码！  ");
    expected << "已超过今天最大找回次数！";
    EXPECT_EQ(messages(script), expected);
    EXPECT_EQ(host.requestCount(), 0);
}

// ---- whole start-up ----

TEST(LoginStartup, CancelledLoginEndsTheProgramCleanly)
{
    vt::ui::resetTerminated();
    // The cheapest hash settings keep the test quick, since start-up makes a master account with a
    // hashed password.
    vt::orderlist::setHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::ui::Script script;
    // Set inside the handler and checked at the end; otherwise a start-up that never opened the
    // login window could pass unnoticed.
    bool loginShown = false;
    script.onModal("TForm15", [&](QDialog*) {
        loginShown = true;
        EXPECT_NE(Form1, nullptr);
        // The login window has its size once the splash hands over.
        EXPECT_TRUE(vt::test::waitUntil([] { return Form15->width() > 0; }));
        pressShown(Form15->SpeedButton5);
        return Form15->result();
    });
    // "-h" lets this copy start while another test process holds the single-instance marker.
    const int code = vt::app::runCorvane({"Corvane", "-h"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(vt::ui::terminated());
    ASSERT_NE(Form1, nullptr);
    EXPECT_FALSE(Form1->isVisible());
    // Form16 is tested first, so a start-up that left no accounts window counts as nobody logged
    // in.
    EXPECT_EQ(Form16 ? Form16->LoggedInRowId : 0, 0);
    // The master account was made on the way; nobody logged in.
    EXPECT_EQ(Form1->ADOConnection2.scalar("select count(*) from userid").toInt(), 1);

    releaseWindows(Form16, Form15, Form22, Form1);
}

// Windows the start-up created, released between start-up tests.
void releaseStartupWindows()
{
    // After a successful login the main window is on show, so it is hidden before the windows are
    // released; after a failed start there may be none.
    if (Form1)
        Form1->hide();
    releaseWindows(Form16, Form15, Form22, Form30, Form14, Form3, Form1);
}

TEST(LoginStartup, AutomaticLoginByTheSplashTimer)
{
    vt::ui::resetTerminated();
    // An end asked for by an earlier start-up of this process stands until a main loop has
    // run; one pass clears it, as a new process would start clean.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    vt::orderlist::setHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    {
        // The block closes this connection's scope before the program starts and opens the same
        // database itself.
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        // Both of the last two columns are '1' for boss, remembered and automatic. The clerk below
        // has '0' in both.
        c.execNative("insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",email,sess,resess) "
                     "values ('boss',:p,1,1,1,1,1,1,'boss@shop.cn','1','1')",
                     {{":p", vt::orderlist::hashPassword("BOSS1")}});
        c.execNative("insert into userid (\"user\",pass,odedit,mbedit,sysedit,useredit,bz,\"index\",email,sess,resess) "
                     "values ('clerk',:p,1,1,1,0,0,2,'','0','0')",
                     {{":p", vt::orderlist::hashPassword("CLERK")}});
    }
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("login", "item", "boss");

    vt::ui::Script script;
    bool waitedForTheSplash = false;
    script.onModal("TForm15", [&](QDialog* d) {
        // The real modal wait: only the splash timer may press 确定.
        waitedForTheSplash = Form22 && Form22->Timer1->isActive() && d->width() == 0;
        QEventLoop loop;
        QTimer poll;
        // Polls every 20 ms for either way out, the window closing or the program ending. The
        // ten-second shot below stops the loop if neither happens, so a failure shows in the
        // checks instead of hanging the run.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!d->isVisible() || vt::ui::terminated())
                loop.quit();
        });
        poll.start(20);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // Let the main loop end once start-up has shown the main window.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        return d->result();
    });
    // "-h" lets this copy start while another test process holds the single-instance marker.
    EXPECT_EQ(vt::app::runCorvane({"Corvane", "-h"}), 0);

    EXPECT_TRUE(waitedForTheSplash) << script.texts().join("|").toStdString();
    // The counterpart of the cancelled start: exit code 0 is expected in both, so the end flag is
    // what tells them apart.
    EXPECT_FALSE(vt::ui::terminated());
    ASSERT_NE(Form16, nullptr);
    ASSERT_NE(Form16->LoggedInRow(), nullptr);
    EXPECT_EQ(Form16->LoggedInRow()->user, "boss");
    EXPECT_EQ(Form15->result(), QDialog::Accepted);
    EXPECT_FALSE(Form22->Timer1->isActive());
    EXPECT_TRUE(Form22->isHidden());
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(script.wasShown(kAutoMsg));
    // The windows after the accounts window exist: start-up went on after the login.
    EXPECT_NE(Form30, nullptr);
    // Still automatic next time; the password stays a hash.
    EXPECT_EQ(Form1->ADOConnection2.scalar("select resess from userid where [user]='boss'").toString(), "1");
    EXPECT_TRUE(vt::orderlist::isPasswordHash(
        Form1->ADOConnection2.scalar("select pass from userid where [user]='boss'").toString()));
    EXPECT_TRUE(Form1->odedit());
    releaseStartupWindows();
}

// Checks the layout at its fullest and, on request, writes the picture used in the docs folder.
TEST_F(LoginFixture, PictureOfTheLoginWindow)
{
    addStandardAccounts();
    setLastUser("boss");
    QImage shot;
    runLogin([&](TForm15* f) {
        // After a wrong password: every control of the window is on show.
        typeInto(f->Edit2, "X");
        pressShown(f->SpeedButton1);
        typeInto(f->Edit2, "BOSS1");
        // Lets pending layout and paint events run, so the picture shows the controls that the
        // failed attempt has just revealed.
        QCoreApplication::processEvents();
        shot = f->grab().toImage();
        // The check number stands in its picture, right of the entry box, inside the window.
        const QRect picture(f->Image4->mapTo(f, QPoint(0, 0)), f->Image4->size());
        EXPECT_TRUE(f->rect().contains(picture));
        // Nothing else of the window lies under the picture.
        for (QWidget* w : {static_cast<QWidget*>(f->CheckBox1), static_cast<QWidget*>(f->CheckBox2),
                           static_cast<QWidget*>(f->Label10), static_cast<QWidget*>(f->Edit2),
                           static_cast<QWidget*>(f->SpeedButton1)})
            EXPECT_FALSE(QRect(w->mapTo(f, QPoint(0, 0)), w->size()).intersects(picture)) << w->metaObject()->className();
        EXPECT_LE(f->Edit1->mapTo(f, QPoint(f->Edit1->width(), 0)).x(), picture.left());
        // QRect::right() is the last column inside the picture, left + width - 1.
        EXPECT_GE(f->Label9->mapTo(f, QPoint(0, 0)).x(), picture.right());
        EXPECT_TRUE(f->SpeedButton1->geometry().isValid());
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), vt::ui::scaled(401));
    EXPECT_EQ(shot.height(), vt::ui::scaled(233));
    // Writes into the source tree only when the variable is set, so an ordinary run leaves
    // docs/login.png untouched.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(shot.save(vt::test::sourceDir() + "/docs/login.png"));
    }
}

} // namespace

namespace {

// The announcement needs a known newest version that is above the number last seen and differs
// from the program's own: seen 0, newest 120, own 110 announces, while seen 120 does not.
TEST_F(LoginFixture, NoticeAnnouncedOnlyForANewerNoticeOfAnotherVersion)
{
    struct Case { int seen; QString newest, own; bool announced; };
    const Case cases[] = {
        {0, "120", "110", true},
        {0, "120", "120", false},   // the newest notice belongs to this very version
        {120, "120", "110", false},
        {0, "", "110", false},      // no newest version known
    };
    addStandardAccounts();
    setLastUser("boss");
    vt::test::FakeHttpServer maker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newest.toStdString() + "/" + std::to_string(c.seen));
        vt::text::IniFile(pf.file("notice.ini")).writeInteger("news", "item", c.seen);
        // Emptied so that the value read in the previous case cannot stand in for this one, above
        // all in the case where no newest version is known.
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("update", "newest", "");
        Form3->ProgramVersion = c.own;
        ASSERT_NO_FATAL_FAILURE(vt::test::readNewestVersion(pf, maker, c.newest.toLatin1()));
        // The previous case ended logged in, so new windows are needed for the next login to start
        // from nothing.
        delete Form15;
        Form15 = new TForm15;
        delete Form16;
        Form16 = new TForm16;
        script.clear();
        runLogin([](TForm15* f) {
            typeInto(f->Edit2, "BOSS1");
            pressShown(f->SpeedButton1);
        });
        EXPECT_NE(Form16->LoggedInRowId, 0);
        // Looks for this one message only, and the login itself must succeed whether or not it
        // appears.
        EXPECT_EQ(messages(script).contains("有新的重要公告发布，请注意查看,查看后将不再提示！"), c.announced);
    }
}

// Closing the window by its frame must count as a cancel; otherwise the program would go on
// without a logged-in account.
TEST_F(LoginFixture, LoginWindowClosedOtherwiseEndsTheProgram)
{
    addStandardAccounts();
    runLogin([](TForm15* f) { f->close(); });
    EXPECT_TRUE(vt::ui::terminated());
    EXPECT_EQ(Form16->LoggedInRowId, 0);
}

} // namespace
