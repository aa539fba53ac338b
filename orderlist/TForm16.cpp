/*
 * Keeps the user accounts and their rights, and starts the login. FormCreate reads the accounts,
 * fills the login's account box and runs the login modally; the login leaves its account in
 * LoggedInRowId, against which later commands check rights. The window edits the rows of
 * MemTableEh1, which the grid mirrors by position, and 确定 writes them to the database. A changed
 * password of a stored account and the end of automatic login go to the database at once through
 * ADOQuery1. Commands that add, delete or store rows first commit a name still being typed.
 */
#include "orderlist/TForm16.h"
#include "platform/ui/TitleBar.h"
#include "orderlist/NewAccountPassword.h"
#include "orderlist/Password.h"
#include "orderlist/Rights.h"
#include "orderlist/TForm15.h"
#include "platform/ui/Session.h"
#include "orderlist/LoginSlice.h"
#include "store/StoreSlice.h"
#include "orderlist/TForm22.h"
#include "platform/db/Database.h"
#include "platform/net/HttpClient.h"
#include "platform/os/Os.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TextBoxes.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WholeWords.h"
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

TForm16* Form16 = nullptr;

namespace {

using vt::ui::scaled;

// A failed read or write of `userid`: what failed in words, the database's text as detail.
void showDbFailure(const QString& what, const vt::db::DbError& e)
{
    vt::ui::showError(what + QLatin1Char('\n') + e.message());
}

// In the order of the grid's check columns: entry 0 belongs to grid column 1. The headings in
// BuildControls have to keep the same order.
const char* const kRightColumns[4] = {"odedit", "mbedit", "sysedit", "useredit"};

QString programFolder()
{
    return storeSlice() && !storeSlice()->ProgramFolder.isEmpty() ? storeSlice()->ProgramFolder : vt::os::programFolder();
}

// The grid of accounts; lets 确定 commit a name that is still being typed.
class AccountGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // Needs a subclass because state(), commitData() and closeEditor() are protected. The open
    // editor is found as the focused widget inside the viewport; committing it raises itemChanged,
    // which carries the name into MemTableEh1.
    void commitOpenEditor()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        QWidget* fw = QApplication::focusWidget();
        if (fw && viewport()->isAncestorOf(fw)) {
            commitData(fw);
            closeEditor(fw, QAbstractItemDelegate::NoHint);
        }
    }
};

} // namespace

// ---- window ----

TForm16::TForm16(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QStringLiteral("权限设置"));
    // Comes before the Esc bindings, which need the buttons and panels it creates.
    BuildControls();
    vt::ui::pressOnEscape(this, SpeedButton11);
    // Esc closes an open panel first; only the next one closes the window.
    vt::ui::pressOnEscapeWhileShown(PasswordPanel, Button2);
    vt::ui::pressOnEscapeWhileShown(HelpPanel, Button3);
}

void TForm16::BuildControls()
{
    resize(scaled(715), scaled(482));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    TitleLabel = new QLabel(QStringLiteral("权限设置"));
    vt::ui::dragWindowBy(TitleLabel, this, {.systemMove = true, .consume = true});
    const auto [title, close] = vt::ui::makeTitleBar(this, scaled(28), TitleLabel);
    SpeedButton11 = close;
    root->addWidget(title);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(scaled(10), scaled(10), scaled(10), scaled(10));
    // Has to remain an AccountGrid: CommitGridEdit casts the pointer back without a check.
    auto* grid = new AccountGrid(0, 5, this);
    DBGridEh2 = grid;
    DBGridEh2->setHorizontalHeaderLabels({QStringLiteral("用户名"), QStringLiteral("订单处理"), QStringLiteral("模板修改"),
                                         QStringLiteral("基础设置"), QStringLiteral("权限设置")});
    const int widths[5] = {152, 51, 54, 52, 52};
    for (int i = 0; i < 5; ++i)
        DBGridEh2->setColumnWidth(i, scaled(widths[i]));
    DBGridEh2->verticalHeader()->setVisible(false);
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh2->setSelectionMode(QAbstractItemView::SingleSelection);
    // A name is edited only on purpose (double click, F2): a key typed while the keyboard is on
    // the grid, meant for another box, never renames an account.
    DBGridEh2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    body->addWidget(DBGridEh2, 1);

    auto* side = new QVBoxLayout;
    auto button = [this](const QString& text) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setMinimumSize(scaled(96), scaled(28));
        return b;
    };
    SpeedButton9 = button(QStringLiteral("帮 助"));
    SpeedButton10 = button(QStringLiteral("取消自动登录"));
    SpeedButton6 = button(QStringLiteral("密码修改"));
    SpeedButton1 = button(QStringLiteral("添加"));
    SpeedButton2 = button(QStringLiteral("插入"));
    SpeedButton3 = button(QStringLiteral("删除"));
    for (QToolButton* b : {SpeedButton9, SpeedButton10, SpeedButton6, SpeedButton1, SpeedButton2, SpeedButton3})
        side->addWidget(b);
    side->addStretch();
    SpeedButton4 = button(QStringLiteral("确定"));
    SpeedButton5 = button(QStringLiteral("取消"));
    side->addWidget(SpeedButton4);
    side->addWidget(SpeedButton5);
    body->addLayout(side);
    root->addLayout(body, 1);

    // Password panel.
    PasswordPanel = new QFrame(this);
    PasswordPanel->setFrameShape(QFrame::Box);
    PasswordPanel->setAutoFillBackground(true);
    auto* pg = new QGridLayout(PasswordPanel);
    Label1 = new QLabel(QStringLiteral("原密码："), PasswordPanel);
    Edit1 = new QLineEdit(PasswordPanel);
    Edit2 = new QLineEdit(PasswordPanel);
    Edit2->setMaxLength(50);
    Edit3 = new QLineEdit(PasswordPanel);
    Edit3->setMaxLength(50);
    // Password boxes take text in the form the login box sends, so what is set can be typed there.
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) {
        e->setEchoMode(QLineEdit::Password);
        // A line edit with a validator sends returnPressed only for acceptable text, so Enter in
        // these boxes presses 确定 only then.
        e->setValidator(new vt::orderlist::PasswordValidator(e));
    }
    Label4 = new QLabel(QStringLiteral("电子邮箱（用于找回密码）："), PasswordPanel);
    Edit4 = new QLineEdit(PasswordPanel);
    pg->addWidget(Label1, 0, 0);
    pg->addWidget(Edit1, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("新密码："), PasswordPanel), 1, 0);
    pg->addWidget(Edit2, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("确认密码："), PasswordPanel), 2, 0);
    pg->addWidget(Edit3, 2, 1);
    pg->addWidget(Label4, 3, 0);
    pg->addWidget(Edit4, 3, 1);
    Button1 = new QPushButton(QStringLiteral("确定"), PasswordPanel);
    Button2 = new QPushButton(QStringLiteral("取消"), PasswordPanel);
    auto* pb = new QHBoxLayout;
    pb->addStretch();
    pb->addWidget(Button1);
    pb->addWidget(Button2);
    pg->addLayout(pb, 4, 0, 1, 2);
    // Placed by hand over the grid and outside the layout, so showing or hiding it does not move
    // anything else.
    PasswordPanel->setGeometry(scaled(152), scaled(88), scaled(400), scaled(200));
    PasswordPanel->setVisible(false);

    // Help panel.
    HelpPanel = new QFrame(this);
    HelpPanel->setFrameShape(QFrame::Box);
    HelpPanel->setAutoFillBackground(true);
    auto* hl = new QVBoxLayout(HelpPanel);
    Memo1 = new vt::ui::PlainTextBox(HelpPanel);
    Memo1->setReadOnly(true);
    // One paragraph, wrapped by the panel between the words marked with '|'.
    Memo1->setPlainText(vt::ui::wholeWords(QStringLiteral(
        "\n　　|添加|用户|时，|可以|使用|店铺|主账号|和|子账号，|可|自设|密码，|不必|与|原账号|密码|相同。|设置|密码|时|请|"
        "留|有效的|电子邮箱，|以便|用于|找回|密码。")));
    Button3 = new QPushButton(QStringLiteral("关闭"), HelpPanel);
    hl->addWidget(Memo1);
    hl->addWidget(Button3, 0, Qt::AlignRight);
    HelpPanel->resize(scaled(400), scaled(220));
    HelpPanel->setVisible(false);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm16::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm16::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm16::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm16::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm16::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm16::SpeedButton6Click);
    connect(SpeedButton9, &QToolButton::clicked, this, &TForm16::SpeedButton9Click);
    connect(SpeedButton10, &QToolButton::clicked, this, &TForm16::SpeedButton10Click);
    connect(SpeedButton11, &QToolButton::clicked, this, &TForm16::SpeedButton11Click);
    connect(Button1, &QPushButton::clicked, this, &TForm16::Button1Click);
    // Enter in the password panel: its 确定, or the focused button of the panel.
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setAutoDefault(true);
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4})
        connect(e, &QLineEdit::returnPressed, this, [this] {
            if (PasswordPanel->isVisible())
                Button1->click();
        });
    connect(Button2, &QPushButton::clicked, this, &TForm16::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm16::Button3Click);
    connect(DBGridEh2, &QTableWidget::cellClicked, this, &TForm16::DBGridEh2CellClick);
    // Keeps the table's record on the selected row: grid row 0 is record 1. LoadGrid switches this
    // off while it rebuilds, since the selection then moves without the user.
    connect(DBGridEh2, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!gridLoading_ && row >= 0)
            MemTableEh1.moveTo(row + 1);
    });
    // Only names come in this way, and they change the table in memory alone. The rights columns
    // are handled by DBGridEh2CellClick.
    connect(DBGridEh2, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (gridLoading_ || item->column() != 0)
            return;
        if (item->row() < MemTableEh1.recordCount())
            MemTableEh1.rows()[item->row()].user = item->text();
    });
}

// Rebuilds the grid from MemTableEh1, and has to run after each change in the number or order of
// rows, because row numbers are the only link between the two.
void TForm16::LoadGrid()
{
    // Filling cells and setting the current one raise the same signals as the user's edits. The
    // flag keeps them from writing names back or moving the record.
    gridLoading_ = true;
    const QVector<AccountRow>& rows = MemTableEh1.rows();
    DBGridEh2->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        auto* name = new QTableWidgetItem(rows[i].user);
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Names can be edited only when a master account opened the window; the rights columns are
        // never editable as text.
        if (OpenedByMaster)
            f |= Qt::ItemIsEditable;
        name->setFlags(f);
        DBGridEh2->setItem(i, 0, name);
        for (int c = 0; c < 4; ++c) {
            auto* cell = new QTableWidgetItem;
            // Without ItemIsUserCheckable Qt does not toggle the tick itself, so each change goes
            // through DBGridEh2CellClick and its checks.
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            cell->setData(Qt::CheckStateRole, rows[i].right(QLatin1String(kRightColumns[c])) != 0 ? Qt::Checked : Qt::Unchecked);
            DBGridEh2->setItem(i, c + 1, cell);
        }
    }
    // Without a current record the selection is left alone; otherwise record 3 selects grid row 2.
    if (MemTableEh1.recNo() > 0)
        DBGridEh2->setCurrentCell(MemTableEh1.recNo() - 1, 0);
    gridLoading_ = false;
}

void TForm16::CommitGridEdit()
{
    static_cast<AccountGrid*>(DBGridEh2)->commitOpenEditor();
}

// Position counted from 0, or -1 when the table has no current record. Callers check for it or
// raise it to 0.
int TForm16::SelectedRow() const
{
    return MemTableEh1.recNo() - 1;
}

// Gives a pointer to the table's own row, so writing through it changes the account. It must not
// be kept over adding or removing rows or reopening the table, and is null when the account is not
// in the table.
AccountRow* TForm16::LoggedInRow()
{
    return MemTableEh1.find(LoggedInRowId);
}

// Without a logged-in account each right counts as missing.
bool TForm16::LoggedInRight(const QString& column)
{
    const AccountRow* r = LoggedInRow();
    return r && r->right(column) != 0;
}

// A master account passes even if its useredit is 0. On refusal the message is shown here, so
// callers simply return.
bool TForm16::MayChangeAccounts()
{
    const AccountRow* me = LoggedInRow();
    if (me && (me->isMaster() || me->useredit != 0))
        return true;
    vt::ui::showMessage(vt::orderlist::noRightText());
    return false;
}

// Puts the query back on the logged-in account. If its row is not found, a window opened by a
// master account falls back to the first master.
void TForm16::PlaceOnLoggedIn()
{
    if (!ADOQuery1.locateRowid(LoggedInRowId) && OpenedByMaster)
        ADOQuery1.locateFirstMaster();
}

void TForm16::FormCreate()
{
    if (storeSlice())
        storeSlice()->MainWindow->setWindowState(Qt::WindowMaximized);
    // A connection set earlier is kept, so a second call does not replace it.
    if (!ADOQuery1.connection() && storeSlice())
        ADOQuery1.setConnection(&storeSlice()->ADOConnection2);
    // An end asked for during start-up: the login returns at once as cancelled.
    if (vt::ui::terminated() || (storeSlice() && storeSlice()->EndRequested))
        return;
    try {
        // The filter has to be off, since the rows read here become the choices in the login's
        // account box.
        ADOQuery1.clearFilter();
        MemTableEh1.open();
    } catch (const vt::db::DbError& e) {
        showDbFailure(QStringLiteral("账号数据读取失败！"), e);
        // Without accounts nobody can log in, so a failed read ends the program instead of showing
        // an empty login.
        if (storeSlice())
            storeSlice()->EndRequested = true;
        vt::ui::terminate();
        return;
    }
    if (!Form15)
        return;
    Form15->ComboBox1->clear();
    for (const AccountRow& r : ADOQuery1.rows())
        Form15->ComboBox1->addItem(r.user);
    // With no account the box has no selection; the login's FormShow then creates the master
    // account and adds it.
    Form15->ComboBox1->setCurrentIndex(Form15->ComboBox1->count() > 0 ? 0 : -1);
    // With the splash up, its hand-over positions the login window; without it, the login does.
    if (!Form22)
        QTimer::singleShot(0, Form15, [] { Form15->SplashHandOver(); });
    // Blocks until the login is answered. The timer set above without a splash fires only when
    // events are processed, so the hand-over runs inside this modal login and not before it.
    vt::ui::execModal(Form15);
    // The program never runs without a logged-in account: a login window closed any other
    // way than by 确定 ends it like 取消.
    if (LoggedInRowId == 0 && !vt::ui::terminated())
        Form15->SpeedButton5Click();
}

void TForm16::OpenAccounts()
{
    AccountRow* me = LoggedInRow();
    if (!me)
        return;
    // A name still in its editor has to reach the table before the table is closed and the grid
    // rebuilt, or the editor would be left on a row that has changed.
    CommitGridEdit();
    OpenedByMaster = me->isMaster();
    const bool lift = me->useredit != 0;
    // Copied because closing the table below takes the row away that `me` points to.
    const QString myName = me->user;
    try {
        // With the useredit right all accounts are listed; without it the filter leaves the user's
        // own account, so only that one can be selected.
        if (lift)
            ADOQuery1.clearFilter();
        else
            ADOQuery1.setFilter(myName);
        if (!ADOQuery1.locateRowid(LoggedInRowId))
            ADOQuery1.locate(myName);
        if (OpenedByMaster)
            ADOQuery1.locateFirstMaster();
        // The position is taken from the query and used in the reopened table, which works because
        // both list the accounts in the same order.
        const int pos = ADOQuery1.recNo();
        MemTableEh1.close();
        MemTableEh1.open();
        MemTableEh1.moveTo(pos);
    } catch (const vt::db::DbError& e) {
        showDbFailure(QStringLiteral("账号数据读取失败！"), e);
        // After a failed read the window is not shown, so no half-loaded list can be edited.
        return;
    }
    // The rows have just been read anew, so a row position kept by the password panel no longer
    // counts.
    ClosePasswordPanel();
    HelpPanel->hide();
    LoadGrid();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move((s->geometry().width() - width()) / 2, (s->geometry().height() - height()) / 2);
    show();
    raise();
}

void TForm16::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    const QVector<AccountRow>& rows = MemTableEh1.rows();
    // The hint about the initial password depends on the first account in the list. It is worked
    // out again at each show, so it goes once that password has changed.
    const bool initial = !rows.isEmpty() && vt::orderlist::passwordMatches(rows.first().pass, vt::orderlist::defaultPassword());
    Label1->setText(initial ? QStringLiteral("原密码：（初始密码%1）").arg(vt::orderlist::defaultPassword())
                            : QStringLiteral("原密码："));
}

void TForm16::DBGridEh2CellClick(int row, int column)
{
    // Column 0 holds the name and is edited in place; only columns 1 to 4 are rights. Clicks
    // beyond the last record are ignored.
    if (column < 1 || column > 4 || row < 0 || row >= MemTableEh1.recordCount())
        return;
    MemTableEh1.moveTo(row + 1);
    AccountRow& target = MemTableEh1.rows()[row];
    if (target.isMaster()) {
        vt::ui::showMessage(QStringLiteral("主账号默认拥有全部权限，无法设置！"));
        return;
    }
    const AccountRow* me = LoggedInRow();
    if (!me || me->useredit == 0) {
        vt::ui::showMessage(vt::orderlist::noRightText());
        return;
    }
    const QString col = QLatin1String(kRightColumns[column - 1]);
    // Turns the right over: 0 becomes 1, any other value becomes 0. Column 2, for example, changes
    // "mbedit". The change stays in memory until 确定 stores it.
    target.setRight(col, target.right(col) != 0 ? 0 : 1);
    if (QTableWidgetItem* cell = DBGridEh2->item(row, column)) {
        gridLoading_ = true;
        cell->setData(Qt::CheckStateRole, target.right(col) != 0 ? Qt::Checked : Qt::Unchecked);
        gridLoading_ = false;
    }
}

// Asks the relay for the shop's account names and adds those not yet listed, each with a password
// of its own. Nothing is written to the database before 确定.
void TForm16::SpeedButton1Click()
{
    if (!MayChangeAccounts())
        return;
    CommitGridEdit();
    ClosePasswordPanel();
    QString nick, sess;
    if (storeSlice() && storeSlice()->ADOTable1.active() && !storeSlice()->ADOTable1.isEmpty()) {
        nick = storeSlice()->ADOTable1.asString(QStringLiteral("用户名"));
        sess = storeSlice()->ADOTable1.asString(QStringLiteral("sess"));
    }
    QString reply;
    // Without a session, or when the request fails, the reply stays empty, and the search below
    // then finds no name.
    if (!sess.isEmpty() && storeSlice()) {
        QByteArray bytes;
        if (HttpPost(storeSlice()->ServerBaseUrl + QStringLiteral("read.jsp"),
                     vt::text::toGbk(QStringLiteral("user=") + nick + QStringLiteral("&sess=") + sess), &bytes))
            reply = vt::text::fromGbk(bytes);
    }
    int lead = 0;
    while (lead < reply.size() && reply.at(lead) == QLatin1Char(' '))
        ++lead;
    reply = reply.mid(lead);

    QStringList names;
    const QString key = QStringLiteral("\"nick\"");
    int hit = reply.indexOf(key);
    while (hit >= 0) {
        // Eight characters cover the key with its quotes (6), the colon and the opening quote. In
        // {"nick":"anna"} the key is found at 1, the name starts at 9 and its closing quote is at
        // 13, giving "anna". This needs a reply without blanks around the colon.
        const int start = hit + 8;
        const int end = reply.indexOf(QLatin1Char('"'), start);
        // A reply cut off within a name ends the search; the names found so far are kept.
        if (start > reply.size() || end < 0)
            break;
        const QString name = reply.mid(start, end - start);
        // Leaves out names that are already accounts as well as names the reply holds twice.
        if (!MemTableEh1.contains(name) && !names.contains(name))
            names << name;
        hit = reply.indexOf(key, start + 1);
    }
    // No name from the relay: one blank account, named later in the grid.
    if (names.isEmpty())
        names << QString();
    // Every new account gets its password now; one whose question is cancelled is not added.
    for (const QString& name : names) {
        AccountRow r;
        if (!NewAccountWithPassword(name, &r))
            continue;
        // The next free place at the end: with three accounts in the table the new one gets 4.
        // Counting at this point keeps the numbers without gaps when a question before it was
        // cancelled.
        r.index = MemTableEh1.recordCount() + 1;
        MemTableEh1.append(r);
    }
    PlaceOnLoggedIn();
    LoadGrid();
}

// Fills the row only when the question is answered; on false it is untouched and the caller must
// not add it. The password itself is not kept, only its hash.
bool TForm16::NewAccountWithPassword(const QString& name, AccountRow* row)
{
    QString password;
    if (!NewAccountPassword::ask(name, this, &password))
        return false;
    row->user = name;
    row->pass = vt::orderlist::hashPassword(password);
    return true;
}

void TForm16::SpeedButton2Click()
{
    if (!MayChangeAccounts())
        return;
    CommitGridEdit();
    ClosePasswordPanel();
    // Without a selected record the new account goes to the top.
    const int pos = qMax(0, SelectedRow());
    AccountRow r;
    if (!NewAccountWithPassword(QString(), &r))
        return;
    // Only a provisional number: the row stands before others with lower ones, and
    // SpeedButton4Click numbers all rows by position.
    r.index = MemTableEh1.recordCount() + 1;
    MemTableEh1.insertBefore(pos, r);
    PlaceOnLoggedIn();
    LoadGrid();
}

void TForm16::SpeedButton3Click()
{
    if (!MayChangeAccounts())
        return;
    CommitGridEdit();
    ClosePasswordPanel();
    const int pos = SelectedRow();
    if (pos < 0)
        return;
    const AccountRow& r = MemTableEh1.rows()[pos];
    if (r.isMaster()) {
        vt::ui::showMessage(QStringLiteral("主账号不可删除！"));
        return;
    }
    const AccountRow* me = LoggedInRow();
    // Compared by name and by rowid, so renaming one's own row in the grid does not get round the
    // rule. Rowid 0 marks an account not yet stored and is left out of the comparison.
    if ((me && r.user == me->user) || (r.rowid != 0 && r.rowid == LoggedInRowId)) {
        vt::ui::showMessage(QStringLiteral("不能删除自己，请用主账号登录后删除！"));
        return;
    }
    // Takes the row out of the table in memory; the database follows at 确定.
    MemTableEh1.removeAt(pos);
    LoadGrid();
}

void TForm16::SpeedButton4Click()
{
    hide();
    CommitGridEdit();
    QVector<AccountRow>& rows = MemTableEh1.rows();
    // A list of one row keeps its number: a user without the useredit right sees only the own
    // account, and numbering it 1 would change its place among all accounts.
    if (rows.size() > 1)
        for (int i = 0; i < rows.size(); ++i)
            rows[i].index = i + 1;
    try {
        // Store first, then open the query again, so that it shows what has been written.
        MemTableEh1.applyUpdates();
        ADOQuery1.open();
    } catch (const vt::db::DbError& e) {
        showDbFailure(QStringLiteral("账号数据保存失败！"), e);
    }
    // After storing, table and query are both put back on the logged-in account, the same state in
    // which 取消 leaves them.
    if (!MemTableEh1.locateRowid(LoggedInRowId) && OpenedByMaster)
        MemTableEh1.locateFirstMaster();
    PlaceOnLoggedIn();
}

void TForm16::SpeedButton5Click()
{
    PlaceOnLoggedIn();
    MemTableEh1.locateRowid(LoggedInRowId);
    ClosePasswordPanel();
    hide();
}

void TForm16::closeEvent(QCloseEvent* e)
{
    // A hidden window, or one closed because the program ends, goes without a question; otherwise
    // the question could hold up the end.
    if (!isVisible() || vt::ui::terminated()) {
        QWidget::closeEvent(e);
        return;
    }
    // Asked like the close picture: the window stays unless the answer closes it.
    e->ignore();
    SpeedButton11Click();
}

void TForm16::SpeedButton11Click()
{
    // The close picture (and Esc) with accounts or rights changed and not yet stored asks first.
    CommitGridEdit();
    if (MemTableEh1.pending()) {
        switch (vt::ui::messageBox(QStringLiteral("账号或权限已修改，是否保存？"), QStringLiteral("提示"),
                                   vt::ui::Buttons::YesNoCancel, vt::ui::Icon::Question)) {
        case vt::ui::Yes:
            // Storing hides the window itself, so the cancel step below is not needed.
            SpeedButton4Click();
            return;
        case vt::ui::No:
            break;
        default:
            // Cancel, or the message closed without an answer, leaves the window open with its
            // changes.
            return;
        }
    }
    SpeedButton5Click();
}

void TForm16::SpeedButton6Click()
{
    const int pos = SelectedRow();
    if (pos < 0)
        return;
    const AccountRow& target = MemTableEh1.rows()[pos];
    const AccountRow* me = LoggedInRow();
    // Another account's password needs the master's right.
    const bool self = me && target.rowid != 0 && target.rowid == me->rowid;
    if (!self && !(me && (me->isMaster() || me->useredit != 0))) {
        vt::ui::showMessage(vt::orderlist::noRightText());
        return;
    }
    // The panel remembers a row position and not an account. Commands that add or remove rows
    // therefore close the panel first.
    passwordRow_ = pos;
    Edit1->clear();
    // Filled for each account, even where the box is hidden, because Button1Click writes the box
    // back: an ordinary account keeps its address this way.
    Edit4->setText(target.email);
    // Only for a master account are the old password and an e-mail address asked for, matching the
    // checks in Button1Click.
    const bool master = target.isMaster();
    Label1->setVisible(master);
    Edit1->setVisible(master);
    Label4->setVisible(master);
    Edit4->setVisible(master);
    Edit2->clear();
    Edit3->clear();
    PasswordPanel->show();
    PasswordPanel->raise();
    // The keyboard goes to the panel's first box, away from the account grid.
    (master ? Edit1 : Edit2)->setFocus(Qt::OtherFocusReason);
}

void TForm16::Button1Click()
{
    if (passwordRow_ < 0 || passwordRow_ >= MemTableEh1.recordCount())
        return;
    AccountRow& target = MemTableEh1.rows()[passwordRow_];
    if (Edit4->text().isEmpty() && target.isMaster()) {
        vt::ui::showMessage(QStringLiteral("为便于找回密码，邮箱必须输入！"));
        return;
    }
    // For an ordinary account the old password is not asked, since SpeedButton6Click has already
    // checked the right to change it.
    const bool oldOk = !target.isMaster() || vt::orderlist::passwordMatches(target.pass, Edit1->text());
    if (!oldOk) {
        // The message speaks of the account whose password is being changed.
        if (target.pass.isEmpty())
            vt::ui::showMessage(QStringLiteral("  原密码初始密码为空，无需输入密码！  "));
        else if (vt::orderlist::passwordMatches(target.pass, vt::orderlist::defaultPassword()))
            vt::ui::showMessage(QStringLiteral("  原密码初始密码为%1  ").arg(vt::orderlist::defaultPassword()));
        else
            vt::ui::showMessage(QStringLiteral("    原密码错误！    "));
        return;
    }
    // Both entries are brought to the same form before they are compared, and that form is what
    // gets hashed.
    const QString fresh = vt::orderlist::normalisedPassword(Edit2->text());
    if (fresh != vt::orderlist::normalisedPassword(Edit3->text())) {
        vt::ui::showMessage(QStringLiteral("两次输入的新密码不一致！"));
        return;
    }
    // An account without a password would let anyone log in as it.
    if (fresh.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("密码不能为空！"));
        return;
    }
    PasswordPanel->hide();
    target.pass = vt::orderlist::hashPassword(fresh);
    target.email = Edit4->text();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    // A stored account gets its new password in the database at once, without waiting for 确定. A
    // new one has no row there yet; its hash stays in the table until the accounts are stored.
    if (target.rowid != 0) {
        try {
            ADOQuery1.postPassword(target);
        } catch (const vt::db::DbError& e) {
            showDbFailure(QStringLiteral("密码保存失败！"), e);
        }
    }
}

void TForm16::Button2Click()
{
    ClosePasswordPanel();
}

void TForm16::ClosePasswordPanel()
{
    // The panel works on a row position: once rows move it would meet another account.
    PasswordPanel->hide();
    passwordRow_ = -1;
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}

// Open to master accounts only, and always for the account that is logged in, whatever row is
// selected.
void TForm16::SpeedButton10Click()
{
    MemTableEh1.locateRowid(LoggedInRowId);
    AccountRow* me = LoggedInRow();
    if (!me || !me->isMaster()) {
        vt::ui::showMessage(QStringLiteral("只有主账号才能取消！"));
        return;
    }
    SpeedButton10->setEnabled(false);
    // Changes the row in the table as well as the database, so a later 确定 does not store the old
    // setting again.
    me->resess = QStringLiteral("0");
    try {
        ADOQuery1.postAutoLogin(*me);
    } catch (const vt::db::DbError& e) {
        showDbFailure(QStringLiteral("取消自动登录失败！"), e);
    }
}

void TForm16::SpeedButton9Click()
{
    HelpPanel->move(scaled(152), scaled(88));
    HelpPanel->show();
    HelpPanel->raise();
}

void TForm16::Button3Click()
{
    HelpPanel->hide();
}

// The result ends with a slash, so callers append the page name directly. The `host` entry of the
// settings file replaces the built-in address.
QString TForm16::MakerHost()
{
    const vt::text::IniFile ini(programFolder() + QStringLiteral("vsxut.dba"));
    QString host = ini.readString(QStringLiteral("login"), QStringLiteral("host"), QStringLiteral("http://www.vantrel.com/"));
    if (!host.endsWith(QLatin1Char('/')))
        host += QLatin1Char('/');
    return host;
}

// Also used by the login's password recovery. A false result means an HttpError, and `reply` is
// then untouched; other exceptions go on to the caller. Callers that do not need the answer can
// pass null.
bool TForm16::HttpPost(const QString& url, const QByteArray& body, QByteArray* reply)
{
    // The accounts window's own client, with the relay client's fixed settings.
    static vt::net::HttpClient client;
    try {
        const QByteArray out = client.post(url, body);
        if (reply)
            *reply = out;
        return true;
    } catch (const vt::net::HttpError&) {
        return false;
    }
}

// The main window's command for opening the accounts. It does nothing until Form16 exists, and
// OpenAccounts itself returns when no account is logged in.
void LoginSlice::SpeedButton55Click()
{
    if (Form16)
        Form16->OpenAccounts();
}
