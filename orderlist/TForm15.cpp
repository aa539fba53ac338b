/*
 * Runs the login. On show it opens the accounts and creates a master account if there are none;
 * the hand-over then restores the window's width and presets the boxes from the current account.
 * 确定 checks the check number and the password, stores the account's choices and hands its rowid to
 * Form16, while 取消 and other ways of closing end the program. Everything works on the current
 * record of Form16->ADOQuery1, so the query has to be filtered to the chosen name before the
 * record is read. RememberedPassword and fromMemory_ belong together: only while both fit the
 * stored credential is the password check skipped.
 */
#include "orderlist/TForm15.h"
#include "platform/ui/TitleBar.h"
#include "orderlist/Password.h"
#include "orderlist/TForm16.h"
#include "platform/ui/Session.h"
#include "orderlist/LoginSlice.h"
#include "orderlist/TForm22.h"
#include "platform/db/Database.h"
#include "platform/os/Os.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RunAside.h"
#include "platform/ui/WindowDrag.h"
#include "orderlist/TForm3.h"
#include "platform/ui/WindowFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>

TForm15* Form15 = nullptr;
// Empty until DrawCheckNumber first runs, which is before the check row is first shown.
// Comparisons leave out the leading "1" with mid(1, 4).
QString TForm15::CheckNumber;
int TForm15::RecoveryCount = 0;

namespace {

using vt::ui::scaled;

// What the password box shows for a remembered credential: never the credential itself.
const QString kRememberedFiller = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022");

// The name is appended without a separator, so the folder has to end with one. The folder in the
// store slice wins as soon as it is set.
QString iniPath(const QString& name)
{
    const QString folder = storeSlice() && !storeSlice()->ProgramFolder.isEmpty() ? storeSlice()->ProgramFolder : vt::os::programFolder();
    return folder + name;
}

// Gives an empty string while the shop table is closed or has no rows; FormShow then falls back to
// "admin".
QString shopNick()
{
    if (!storeSlice() || !storeSlice()->ADOTable1.active() || storeSlice()->ADOTable1.isEmpty())
        return QString();
    return storeSlice()->ADOTable1.asString(QStringLiteral("用户名"));
}

// A failing database or hash call ends the command with a message naming what failed.
void guarded(const std::function<void()>& f)
{
    // Qt does not carry exceptions through its event handling, so they have to end here, inside
    // the slot. Handlers are tried in order, so the database's own error stands before the general
    // one and gets its own heading.
    try {
        f();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("账号数据读写失败！\n") + e.message());
    } catch (const std::exception& e) {
        vt::ui::showError(QStringLiteral("登录失败！\n") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Fires on the press of the left button, not on its release, unlike a real button.
void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(e);
}

// The controls have to exist before the rest runs: the full width is read from the built window,
// and Esc is tied to a button made in BuildControls.
TForm15::TForm15(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form15"));
    setWindowTitle(QStringLiteral("登录"));
    BuildControls();
    // Invisible while it waits modally behind the splash; the hand-over gives the width back.
    // The layout must not widen it again while it waits.
    LoginWidth = width();
    // By default a layout keeps its window at least as wide as its contents need; with that
    // constraint in place the resize to width 0 would not hold.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumWidth(0);
    resize(0, height());
    RememberedPassword.clear();
    vt::ui::pressOnEscape(this, SpeedButton5);
}

// Signals are connected last, so the settings made while building do not reach the handlers.
void TForm15::BuildControls()
{
    const int w = scaled(401), h = scaled(233);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    TitleLabel = new QLabel(QStringLiteral("登录"));
    const auto [title, close] = vt::ui::makeTitleBar(this, scaled(27), TitleLabel);
    SpeedButton4 = close;
    // The title bar drags the window.
    for (QWidget* handle : {title, static_cast<QWidget*>(TitleLabel)})
        vt::ui::dragWindowBy(handle, this, {.systemMove = true, .consume = true});
    root->addWidget(title);

    auto* body = new QWidget(this);
    // The rows keep even gaps and stand centred in the window's fixed height.
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(scaled(60), scaled(8), scaled(30), scaled(8));
    auto* g = new QGridLayout;
    g->setVerticalSpacing(scaled(10));
    column->addStretch(1);
    column->addLayout(g);
    column->addStretch(1);
    g->addWidget(new QLabel(QStringLiteral("账号："), body), 0, 0);
    ComboBox1 = new QComboBox(body);
    ComboBox1->setEditable(false);
    g->addWidget(ComboBox1, 0, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("密码："), body), 1, 0);
    Edit2 = new QLineEdit(body);
    Edit2->setEchoMode(QLineEdit::Password);
    // The validator limits what is typed or pasted. Text put in by setText is not validated, which
    // lets FillPasswordFromMemory show its bullets.
    Edit2->setValidator(new vt::orderlist::PasswordValidator(Edit2));
    g->addWidget(Edit2, 1, 1, 1, 3);

    // Check-number row (shown after a wrong password): entry, noise picture with the four
    // digits at uneven heights over it, 换一张.
    Label4 = new QLabel(QStringLiteral("验证码："), body);
    Edit1 = new QLineEdit(body);
    Edit1->setMaxLength(4);
    Edit1->setFixedWidth(scaled(60));
    Image4 = new ClickLabel(body);
    Image4->setFixedSize(scaled(78), scaled(30));
    QPixmap noise(Image4->size());
    noise.fill(QColor(250, 240, 245));
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap must
        // not be copied or used elsewhere while it is still being painted on.
        QPainter p(&noise);
        // With a fixed seed the 120 dots come out the same at each start; only the digits over
        // them change.
        QRandomGenerator rnd(7);
        for (int i = 0; i < 120; ++i) {
            p.setPen(QColor(rnd.bounded(256), rnd.bounded(256), rnd.bounded(256)));
            p.drawPoint(rnd.bounded(noise.width()), rnd.bounded(noise.height()));
        }
    }
    Image4->setPixmap(noise);
    Label9 = new ClickLabel(QStringLiteral("换一张"), body);
    Label9->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Label9->setCursor(Qt::PointingHandCursor);
    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(scaled(8));
    checkRow->addWidget(Edit1);
    checkRow->addWidget(Image4);
    checkRow->addWidget(Label9);
    checkRow->addStretch();
    g->addWidget(Label4, 2, 0);
    g->addLayout(checkRow, 2, 1, 1, 3);
    // The digits stand in the picture as they stand in the window's design: lefts 259, 277,
    // 298, 317 and top 109 + digit over a picture at 257, 112.
    const int lefts[4] = {259, 277, 298, 317};
    // Addresses of the four members, so that one loop can create the labels and store each in its
    // own field.
    QLabel** digits[4] = {&Label5, &Label6, &Label7, &Label8};
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(scaled(28));
    for (int i = 0; i < 4; ++i) {
        // As children of the picture the digits are placed relative to it and are hidden and shown
        // with it.
        QLabel* l = new QLabel(Image4);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: rgb(243, 202, 219); background: transparent;"));
        // A click on a digit passes through to the picture below, so it draws a new number like a
        // click beside it.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Taking the picture's design position away gives the place inside it: in design pixels
        // the lefts become 2, 20, 41 and 60, and the top -3 until DrawCheckNumber moves the digit.
        l->setGeometry(scaled(lefts[i]) - scaled(257), scaled(109) - scaled(112), scaled(18), scaled(34));
        *digits[i] = l;
    }

    CheckBox1 = new QCheckBox(QStringLiteral("记住密码"), body);
    CheckBox2 = new QCheckBox(QStringLiteral("自动登录"), body);
    Label10 = new ClickLabel(QStringLiteral("找回密码"), body);
    Label10->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Label10->setCursor(Qt::PointingHandCursor);
    Label10->setVisible(false);
    g->addWidget(CheckBox1, 3, 1);
    g->addWidget(CheckBox2, 3, 2);
    g->addWidget(Label10, 3, 3);

    auto* buttons = new QHBoxLayout;
    SpeedButton1 = new QToolButton(body);
    SpeedButton1->setText(QStringLiteral("确定"));
    SpeedButton5 = new QToolButton(body);
    SpeedButton5->setText(QStringLiteral("取消"));
    for (QToolButton* b : {SpeedButton1, SpeedButton5})
        b->setMinimumSize(scaled(80), scaled(28));
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addSpacing(scaled(20));
    buttons->addWidget(SpeedButton5);
    buttons->addStretch();
    g->addLayout(buttons, 4, 0, 1, 4);
    g->setRowMinimumHeight(4, scaled(40));
    g->setAlignment(buttons, Qt::AlignBottom);
    root->addWidget(body);

    // SpeedButton1Click asks whether Edit1 is hidden to know if a check number is due, so this row
    // has to start hidden explicitly.
    for (QWidget* wdg : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Image4),
                         static_cast<QWidget*>(Label9)})
        wdg->setVisible(false);

    setFixedHeight(h);
    resize(w, h);

    // activated comes only from the user's choice. The setCurrentIndex calls in FormShow and
    // Form16 do not trigger it, so they do not filter the query.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) { guarded([this] { ComboBox1CloseUp(); }); });
    // toggled also comes when code changes the tick, so each setChecked in ApplyAccountChoice that
    // changes the state runs these handlers at once.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool) { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool) { CheckBox2Click(); });
    // Any edit by the user makes the box count as typed. One character added to the bullets is
    // enough: the whole text then goes through the password check.
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString&) {
        if (!settingPassword_)
            fromMemory_ = false;
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { guarded([this] { SpeedButton1Click(); }); });
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm15::SpeedButton5Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm15::SpeedButton4Click);
    connect(Label10, &ClickLabel::clicked, this, [this] { guarded([this] { Label10Click(); }); });
    connect(Label9, &ClickLabel::clicked, this, &TForm15::Label9Click);
    connect(Image4, &ClickLabel::clicked, this, &TForm15::Image4Click);
}

// A close that does not follow 确定 is refused and turned into 取消, which ends the program. Once the
// run is terminated the event passes, so the close cannot loop back here.
void TForm15::closeEvent(QCloseEvent* e)
{
    if (result() != QDialog::Accepted && !vt::ui::terminated()) {
        e->ignore();
        SpeedButton5Click();
        return;
    }
    QDialog::closeEvent(e);
}

// Enter on the number pad carries KeypadModifier and counts like the main Enter; with Ctrl, Shift
// or Alt held the key goes on to QDialog.
void TForm15::keyPressEvent(QKeyEvent* e)
{
    // Esc is the window's shortcut for 取消; the dialog's own Esc would close the login without
    // ending the program.
    if (e->key() == Qt::Key_Escape)
        return;
    // Enter presses the focused button (取消 or the close picture included), else 确定: the
    // buttons are tool buttons, which a dialog's own Enter does not reach.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & ~Qt::KeypadModifier)) {
        QToolButton* target = SpeedButton1;
        for (QToolButton* b : {SpeedButton5, SpeedButton4})
            if (b->hasFocus())
                target = b;
        if (target->isEnabled() && target->isVisible())
            target->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TForm15::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    guarded([this] { FormShow(); });
}

// Runs at each show, but opens the query only if it is not open yet. A database error ends in the
// message of guarded().
void TForm15::FormShow()
{
    if (!Form16)
        return;
    AccountQuery& q = Form16->ADOQuery1;
    if (!q.active())
        q.open();
    if (q.isEmpty()) {
        // First start: the master account.
        AccountRow m;
        m.user = shopNick();
        if (m.user.isEmpty())
            m.user = QStringLiteral("admin");
        // The hash is used right after this call, so the code counts on runAside coming back only
        // when the work is done.
        vt::ui::runAside([&] { m.pass = vt::orderlist::hashPassword(vt::orderlist::defaultPassword()); });
        m.odedit = m.mbedit = m.sysedit = m.useredit = 1;
        m.sess = QStringLiteral("1");
        m.bz = 1;
        m.index = 1;
        q.insert(m);
        // Reading the accounts again brings the inserted row into the query with the rowid the
        // database gave it; the login later passes that rowid on.
        q.open();
        Form16->MemTableEh1.open();
        // Form16 filled the box before the login was shown, so the new account has to be added
        // here as well to keep box and query in step.
        ComboBox1->addItem(m.user);
        ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
    }
    if (Form22)
        Form22->LoginShown = 1;

    const vt::text::IniFile ini(iniPath(QStringLiteral("vsxut.dba")));
    const QString last = ini.readString(QStringLiteral("login"), QStringLiteral("item"));
    // The name comes from the last successful login. If it is missing or the account is gone, the
    // first account is chosen.
    if (!q.locate(last))
        q.first();
    // Records count from 1 and box entries from 0: record 3 selects entry 2. This needs box and
    // unfiltered query in the same order.
    ComboBox1->setCurrentIndex(q.recNo() - 1);
    // Automatic login belongs to master accounts only.
    if (const AccountRow* r = q.current())
        CheckBox2->setEnabled(r->isMaster());
}

// The presets come last because they may press 确定 at once; by then the window has its width and
// place.
void TForm15::SplashHandOver()
{
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    resize(LoginWidth, height());
    move((screen.width() - LoginWidth) / 2, (screen.height() - height()) / 2);
    ApplyAccountChoice(true);
}

// Called with true at the hand-over, where automatic login may press 确定, and with false after a
// choice in the account box, which only fills the boxes. In both cases the current record of the
// query decides.
void TForm15::ApplyAccountChoice(bool fromHandOver)
{
    const AccountRow* r = Form16 ? Form16->ADOQuery1.current() : nullptr;
    if (!r)
        return;
    // An account without a stored password is offered the initial one; otherwise this is the
    // stored credential itself, not what the user once typed.
    const QString remembered = r->pass.isEmpty() ? vt::orderlist::defaultPassword() : r->pass;
    if (fromHandOver) {
        if (r->resess == QLatin1String("1")) {
            // Has to be set before the tick: setChecked runs CheckBox1Click, which fills the
            // password box from this value.
            RememberedPassword = remembered;
            CheckBox1->setChecked(true);
            CheckBox2->setChecked(true);
            // Needed besides the tick, because toggled does not come when the box was ticked
            // already.
            FillPasswordFromMemory();
            SpeedButton1->click();
        } else if (r->sess == QLatin1String("1")) {
            RememberedPassword = remembered;
            CheckBox1->setChecked(true);
            FillPasswordFromMemory();
            CheckBox1->setFocus();
        } else {
            RememberedPassword.clear();
            CheckBox1->setChecked(false);
        }
        // Whether CheckBox2 can be used was settled by FormShow for this same account, so the
        // hand-over leaves it alone.
        return;
    }
    if (r->sess == QLatin1String("1")) {
        RememberedPassword = remembered;
        CheckBox1->setChecked(true);
        FillPasswordFromMemory();
    } else {
        // Cleared before the tick goes, so that a later tick by hand cannot bring back the
        // credential of the account chosen before.
        RememberedPassword.clear();
        CheckBox1->setChecked(false);
    }
    CheckBox2->setChecked(r->resess == QLatin1String("1"));
    CheckBox2->setEnabled(r->isMaster());
}

// Bullets stand for a stored credential, and fromMemory_ says so. The initial password of an
// account without a stored one is put in as plain text and is compared like typed text.
void TForm15::FillPasswordFromMemory()
{
    const AccountRow* r = Form16 ? Form16->ADOQuery1.current() : nullptr;
    // setText raises textChanged; while this flag is set, that handler leaves fromMemory_ to this
    // method.
    settingPassword_ = true;
    if (r && !r->pass.isEmpty() && RememberedPassword == r->pass) {
        Edit2->setText(kRememberedFiller);
        fromMemory_ = true;
    } else {
        Edit2->setText(RememberedPassword);
        fromMemory_ = false;
    }
    settingPassword_ = false;
}

void TForm15::ComboBox1CloseUp()
{
    if (!Form16)
        return;
    // Narrows the query to the chosen name, so that ApplyAccountChoice finds this account as the
    // current record.
    Form16->ADOQuery1.setFilter(ComboBox1->currentText());
    ApplyAccountChoice(false);
}

// Taking the tick away empties the password box, and through textChanged also drops fromMemory_.
// RememberedPassword stays, so ticking again fills the box once more.
void TForm15::CheckBox1Click()
{
    if (!CheckBox1->isChecked()) {
        Edit2->clear();
        return;
    }
    const AccountRow* r = Form16 ? Form16->ADOQuery1.current() : nullptr;
    if (!RememberedPassword.isEmpty())
        FillPasswordFromMemory();
    else if (r && r->pass.isEmpty())
        Edit2->setText(vt::orderlist::defaultPassword());
}

void TForm15::CheckBox2Click()
{
    if (!CheckBox2->isChecked())
        return;
    // Automatic login needs a filled password box; this tick gets it through CheckBox1Click.
    if (!CheckBox1->isChecked())
        CheckBox1->setChecked(true);
    vt::ui::showMessage(QStringLiteral("已设置为自动登录，将不再显示登录界面，可在基础设置-权限设置中取消自动登录！"));
}

// With "14830" the picture shows 4, 8, 3 and 0. Each digit sits lower by its own value: in design
// pixels 0 stands at -3, 4 at 1 and 8 at 5.
void TForm15::DrawCheckNumber()
{
    CheckNumber = QStringLiteral("1") + vt::orderlist::randomDigits(4);
    QLabel* digits[4] = {Label5, Label6, Label7, Label8};
    for (int i = 0; i < 4; ++i) {
        const QChar c = CheckNumber.at(i + 1);
        digits[i]->setText(c);
        digits[i]->move(digits[i]->x(), scaled(109 + c.digitValue()) - scaled(112));
    }
}

void TForm15::SpeedButton1Click()
{
    if (!Form16)
        return;
    AccountQuery& q = Form16->ADOQuery1;
    // The query may still stand on another account, for example the one located in FormShow, so it
    // is set to the name in the box first.
    q.setFilter(ComboBox1->currentText());
    const AccountRow* cur = q.current();
    if (!cur)
        return;
    // isHidden tells only whether the row itself was hidden, whatever the state of the window
    // around it. A wrong number ends the try before the password is looked at.
    if (!Edit1->isHidden() && Edit1->text() != CheckNumber.mid(1, 4)) {
        vt::ui::showMessage(QStringLiteral("   验证码错误！  "));
        return;
    }
    // A copy, changed below and written back as a whole; the query's own record stays as it is if
    // the login fails.
    AccountRow row = *cur;
    bool ok;
    if (row.pass.isEmpty()) {
        // While no password is stored, the tick decides what is expected: the initial password
        // with 记住密码 ticked, as CheckBox1Click fills it in, or an empty box without it.
        const QString expected = CheckBox1->isChecked() ? vt::orderlist::defaultPassword() : QString();
        ok = vt::orderlist::normalisedPassword(Edit2->text()) == vt::orderlist::normalisedPassword(expected);
    } else {
        // Here the stored credential is compared with itself, so the slow hash check is not
        // needed. The second half fails if another account has become current since the box was
        // filled.
        ok = fromMemory_ && RememberedPassword == row.pass;
        if (!ok) {
            // The hash check takes its time on purpose: it runs off the window's thread.
            const QString typed = Edit2->text();
            vt::ui::runAside([&] { ok = vt::orderlist::passwordMatches(row.pass, typed); });
        }
    }

    if (!ok) {
        bool isDefault = false;
        if (!row.pass.isEmpty())
            vt::ui::runAside([&] { isDefault = vt::orderlist::passwordMatches(row.pass, vt::orderlist::defaultPassword()); });
        if (row.pass.isEmpty()) {
            vt::ui::showMessage(QStringLiteral("  初始密码为空，无需输入密码！  "));
        } else if (isDefault) {
            vt::ui::showMessage(QStringLiteral("  初始密码为%1  ").arg(vt::orderlist::defaultPassword()));
        } else {
            // The new number is drawn before the message and the row appears after it. From then
            // on the row stays visible, so each further try in this window needs the number as
            // well.
            DrawCheckNumber();
            vt::ui::showMessage(QStringLiteral("      密码错误！    "));
            for (QWidget* wdg : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(Edit1),
                                 static_cast<QWidget*>(Image4), static_cast<QWidget*>(Label5),
                                 static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7),
                                 static_cast<QWidget*>(Label8), static_cast<QWidget*>(Label9)})
                wdg->setVisible(true);
            // 找回密码 is offered only if the first account in the table is a master account.
            AccountTable& t = Form16->MemTableEh1;
            if (t.recordCount() > 0 && t.rows().first().isMaster())
                Label10->setVisible(true);
        }
        return;
    }

    // Logged in.
    row.sess = CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    row.resess = CheckBox2->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // Old entries are converted here because the login has just shown them to be right. Entries
    // that are hashes already must not be hashed a second time.
    if (!row.pass.isEmpty() && !vt::orderlist::isPasswordHash(row.pass))
        vt::ui::runAside([&] { row.pass = vt::orderlist::hashPassword(row.pass); }); // old clear-text password
    q.postAside(row);
    RememberedPassword.clear();
    fromMemory_ = false;

    // FormShow reads this name at the next start to preselect the account.
    vt::text::IniFile(iniPath(QStringLiteral("vsxut.dba")))
        .writeString(QStringLiteral("login"), QStringLiteral("item"), row.user);

    // Form16 takes a rowid of 0 as not logged in and would end the program, so this has to be set
    // before the modal login returns.
    Form16->LoggedInRowId = row.rowid;
    Form16->MemTableEh1.close();
    Form16->MemTableEh1.open();
    // accept() sets the result that closeEvent looks at and hides the window, but does not leave
    // this method: the notice step still runs within the same click.
    accept();
    NoticeStep();
}

void TForm15::NoticeStep()
{
    // The newest number is still being read from the maker: the step runs once it is known.
    if (Form3 && Form3->NewestVersionPending()) {
        // The helper object owns the connection. Deleting it at the first signal cuts the
        // connection, so the step runs once even if the signal comes again.
        auto* once = new QObject(this);
        connect(Form3, &TForm3::NewestVersionKnown, once, [this, once] {
            delete once;
            NoticeStep();
        });
        return;
    }
    const vt::text::IniFile notice(iniPath(QStringLiteral("notice.ini")));
    const int seen = notice.readInteger(QStringLiteral("news"), QStringLiteral("item"), 0);
    QString newest, own;
    if (Form3) {
        newest = Form3->NewestVersion;
        own = Form3->ProgramVersion;
    }
    bool isNumber = false;
    const int newestNo = newest.toInt(&isNumber);
    // Without a known newest version there is nothing to announce.
    if (!isNumber)
        return;
    // Example: newest 205 and seen 204 gives the message, unless the program itself is 205. With
    // seen 205 the notice dot is taken away instead.
    if (seen < newestNo) {
        if (newest != own) {
            if (isVisible())
                hide();
            vt::ui::showMessage(QStringLiteral("有新的重要公告发布，请注意查看,查看后将不再提示！"));
        }
    } else if (LoginSlice* f = loginSlice()) {
        f->RemoveNoticeDot();
    }
}

// Reached from 取消, Esc, the close picture and a refused close event, and from Form16 when the
// login ends without an account.
void TForm15::SpeedButton5Click()
{
    if (storeSlice()) {
        if (storeSlice()->TaskKeys)
            storeSlice()->TaskKeys(0, 0, "0", "", 0, 0);
        // The main window must not show while the application ends.
        storeSlice()->MainWindow->setWindowFlag(Qt::FramelessWindowHint, true);
        storeSlice()->MainWindow->setWindowState(Qt::WindowNoState);
        storeSlice()->MainWindow->resize(0, storeSlice()->MainWindow->height());
        storeSlice()->EndRequested = true;
    }
    // Terminate comes before reject: closeEvent and Form16 both ask terminated(), and would
    // otherwise start this cancellation again.
    vt::ui::terminate();
    reject();
}

void TForm15::SpeedButton4Click()
{
    SpeedButton5Click();
}

void TForm15::Label9Click()
{
    DrawCheckNumber();
}

void TForm15::Image4Click()
{
    DrawCheckNumber();
}

void TForm15::Label10Click()
{
    // Counted before the checks, so a click with a wrong check number uses up a try as well; the
    // sixth click is refused.
    ++RecoveryCount;
    if (RecoveryCount > 5) {
        vt::ui::showMessage(QStringLiteral("已超过今天最大找回次数！"));
        return;
    }
    if (Edit1->text() != CheckNumber.mid(1, 4)) {
        vt::ui::showMessage(Edit1->text().isEmpty() ? QStringLiteral("   请输入验证码！  ")
                                                    : QStringLiteral("   验证码错误！  "));
        return;
    }
    if (!Form16)
        return;
    AccountQuery& q = Form16->ADOQuery1;
    q.setFilter(ComboBox1->currentText());
    const AccountRow* cur = q.current();
    if (!cur || cur->email.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("未输入电子邮箱，无法找回密码！"));
        return;
    }
    AccountRow row = *cur;

    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在提交..."));
    // A password of its own, from the secure source; the check number shown stays as it is.
    const QString fresh = vt::orderlist::randomDigits(4);
    // The e-mail travels raw like every form value; only the characters that would split the
    // body into other keys are escaped.
    QString mail = row.email;
    // The percent sign has to be escaped first. Done last, it would also hit the new escapes:
    // "a&b" would become "a%26b" and then "a%2526b".
    mail.replace(QLatin1Char('%'), QLatin1String("%25")).replace(QLatin1Char('&'), QLatin1String("%26"))
        .replace(QLatin1Char('='), QLatin1String("%3D")).replace(QLatin1Char('+'), QLatin1String("%2B"));
    const QByteArray body = vt::text::toGbk(QStringLiteral("val=6&username=") + mail
                                            + QStringLiteral("&textarea=您的随机密码是：") + fresh
                                            + QStringLiteral(",登录后请尽快修改密码。"));
    QByteArray reply;
    // A failed request returns here with the stored password unchanged, so the old one still
    // works.
    if (!TForm16::HttpPost(TForm16::MakerHost() + QStringLiteral("notebsv.php"), body, &reply)) {
        if (Form3)
            Form3->hide();
        vt::ui::showMessage(QStringLiteral("网络连接失败！"));
        return;
    }
    if (Form3)
        Form3->ShowResult(QStringLiteral("密码已发送至您的电子邮箱") + row.email + QStringLiteral("！"));
    // Only after the request went through does the new password replace the old one, and only its
    // hash is stored.
    row.pass = vt::orderlist::hashPassword(fresh);
    q.post(row);
}
