/*
 * Runs the order import dialog: the seller picks a kind of order file, names the file and starts
 * the import. The radio buttons rearrange one shared pair of file boxes, and SpeedButton6Click
 * chooses the route from the checked button and the file name. Spreadsheets are read through
 * FileReading and handed to Form21; encrypted packages are unpacked through FileReading, then pass
 * by way of Timer1 to an ImportWorker; the remaining files go straight to an ImportWorker.
 * ImportRunning covers these stages, so that no second import starts in between. The chosen mode
 * is kept in the settings slice and restored by FormCreate.
 */
#include "transfer/TForm18.h"

#include "orderlist/SettingsSlice.h"
#include "orderlist/TForm14.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/os/Archive.h"
#include "platform/os/Os.h"
#include "platform/os/Scratch.h"
#include "transfer/FileWork.h"
#include "transfer/ImportText.h"
#include "transfer/Package.h"
#include "transfer/Spreadsheet.h"
#include "transfer/TForm21.h"
#include "orderlist/OrderListSlice.h"
#include "transfer/TMyThread.h"
#include "platform/ui/TextBoxes.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

// The destructor clears this pointer only if it still names the form being destroyed; the
// constructor does not set it.
TForm18* Form18 = nullptr;

namespace {

// SpeedButton6Click accepts a .csv in the RadioButton2 mode only if its text starts with one of
// these two headers. It is a prefix test, so further columns may follow.
const char kFixedHeader1[] = "收件人,电话,地址,品名";
const char kFixedHeader2[] = "收件人,电话,省,市,区县,乡镇街道具体地址,品名";
const char kSaveAsXls[] = "请先另存为.xls或.xlsx类型后再导入！";

// The help panel's text, line by line (empty entries are empty lines).
const char* const kHelpLines[] = {
    "1、普通订单可以导入任意格式订单也可以按固定格式导入。任意格式 Excel后",
    "缀名可以是xls",
    "",
    "或xlsx。任意格式导入时可以自动识别每列对应关系，无需固定模板，如有非常",
    "见列名识别",
    "",
    "有误，可手动调整。为了保证兼容Excel的各种版本，固定格式可另存为.csv文件",
    "。也可以用",
    "",
    "记事本录入后保存为.txt文件。如用记事本编辑可以使用逗号分隔。多笔订单另",
    "起一行，每条",
    "",
    "占一行。使用csv或txt文件即使exce未安装或安装不完整也可成功导入。参考格",
    "式模板仅用",
    "",
    "于参照，不必与模板列数或列名完全相同。",
    "",
    "2、淘宝订单可进入淘宝或天猫卖家中心已卖出宝贝，点击批量导出-生成报表-",
    "下载订单报表",
    "-",
    "",
    "下载宝贝报表。导入成功后，如显示更早日期的订单，请先设置起始日期，再",
    "点查询按钮。",
};

// The help text as the seller reads it: the lines above are the text as a narrow box once wrapped
// it, broken mid-sentence with empty lines between; joined, each numbered point is one paragraph
// that the box wraps to its own width.
QString helpText()
{
    // A line opens a new paragraph when it starts with a digit followed by 、, and is otherwise
    // glued to the paragraph before it. The lines above hold two such starts, 1、 and 2、, so the
    // result is two paragraphs with an empty line between them. The isEmpty test keeps last() off
    // an empty list, and the length test keeps text[1] inside one-character lines such as the lone
    // "-".
    QStringList paragraphs;
    for (const char* line : kHelpLines) {
        const QString text = QString::fromUtf8(line);
        if (text.isEmpty())
            continue;
        if (paragraphs.isEmpty() || (text.size() > 1 && text[0].isDigit() && text[1] == u'、'))
            paragraphs << text;
        else
            paragraphs.last() += text;
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

// The dialog draws its own title row with ×, so the window manager adds none; the row drags it.
TForm18::TForm18(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("订单导入"));
    setStyleSheet(QStringLiteral("TForm18 { background: #87ceeb; }"));
    auto* top = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral("订单导入"), this);
    SpeedButton5 = new QToolButton(this);
    SpeedButton5->setText(QStringLiteral("×"));
    title->addWidget(Label3);
    title->addStretch();
    title->addWidget(SpeedButton5);
    top->addLayout(title);

    auto* modes = new QGridLayout;
    RadioButton2 = new QRadioButton(QStringLiteral("普通订单"), this);
    RadioButton1 = new QRadioButton(QStringLiteral("淘宝订单"), this);
    RadioButton4 = new QRadioButton(QStringLiteral("京东订单"), this);
    RadioButton3 = new QRadioButton(QStringLiteral("加密订单（仅用于快递网点导入客户订单）"), this);
    Label4 = new QLabel(QStringLiteral("<a href=\"#\">点击下载报表文件</a>"), this);
    Label4->setCursor(Qt::PointingHandCursor);
    modes->addWidget(RadioButton2, 0, 0);
    modes->addWidget(RadioButton1, 0, 1);
    modes->addWidget(Label4, 0, 2);
    modes->addWidget(RadioButton4, 1, 1);
    modes->addWidget(RadioButton3, 2, 0, 1, 3);
    SpeedButton9 = new QToolButton(this);
    SpeedButton9->setText(QStringLiteral(" 帮 助"));
    SpeedButton9->setAutoRaise(true);
    modes->addWidget(SpeedButton9, 0, 3, Qt::AlignRight);
    modes->setColumnStretch(3, 1);
    top->addLayout(modes);

    // The grid is kept in FileBoxes because placeSecondBox later moves Edit2 and its picker
    // between the rows.
    auto* files = FileBoxes = new QGridLayout;
    Label2 = new QLabel(QStringLiteral("订单报表文件："), this);
    Edit1 = new QLineEdit(this);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("..."));
    Label1 = new QLabel(QStringLiteral("宝贝报表文件："), this);
    Edit2 = new QLineEdit(this);
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setText(QStringLiteral("..."));
    files->addWidget(Label2, 0, 0);
    files->addWidget(Edit1, 0, 1);
    files->addWidget(SpeedButton1, 0, 2);
    files->addWidget(Label1, 1, 0);
    files->addWidget(Edit2, 1, 1);
    files->addWidget(SpeedButton2, 1, 2);
    top->addLayout(files);

    SpeedButton6 = new QPushButton(QStringLiteral("导入"), this);
    top->addWidget(SpeedButton6, 0, Qt::AlignHCenter);

    // The help panel lies over the dialog's body when shown; it is no part of the layout.
    Panel4 = new QFrame(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameShape(QFrame::StyledPanel);
    Panel4->setAutoFillBackground(true);
    auto* help = new QVBoxLayout(Panel4);
    Memo1 = new vt::ui::PlainTextBox(Panel4);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(helpText());
    help->addWidget(Memo1, 1);
    // Two rows of sample buttons, in their order, and 关闭 at the right: five in one row are
    // wider than the panel and cut their captions.
    auto* samples = new QGridLayout;
    SpeedButton7 = new QPushButton(QStringLiteral("参考格式导入模板"), Panel4);
    SpeedButton3 = new QPushButton(QStringLiteral("固定格式导入模板1"), Panel4);
    SpeedButton28 = new QPushButton(QStringLiteral("固定格式导入模板2"), Panel4);
    SpeedButton4 = new QPushButton(QStringLiteral("固定格式导入模板3"), Panel4);
    Button1 = new QPushButton(QStringLiteral("关闭"), Panel4);
    QPushButton* const order[] = {SpeedButton7, SpeedButton3, SpeedButton28, SpeedButton4};
    // Fills two columns row by row: the third button, i = 2, lands in row 1, column 0. The stretch
    // on column 2 then pushes 关闭 to the right edge.
    for (int i = 0; i < 4; ++i) {
        order[i]->setFlat(true);
        samples->addWidget(order[i], i / 2, i % 2);
    }
    samples->setColumnStretch(2, 1);
    samples->addWidget(Button1, 1, 3);
    help->addLayout(samples);
    Panel4->hide();

    resize(vt::ui::scaled(511), vt::ui::scaled(259));
    RadioButton1->setChecked(true);

    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    connect(RadioButton4, &QRadioButton::clicked, this, [this] { RadioButton4Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    // × only hides the dialog, so its texts, the checked mode and an import under way all outlast
    // it.
    connect(SpeedButton5, &QToolButton::clicked, this, &QDialog::hide);
    connect(SpeedButton6, &QPushButton::clicked, this, [this] { SpeedButton6Click(); });
    // The timer bridges the gap between an unpacked package and the start of its worker. It would
    // repeat, so Timer1Timer stops it on the first tick.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(110);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FileReading = new vt::transfer::FileWork(this);
    connect(Label4, &QLabel::linkActivated, this, [this] { Label4Click(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(SpeedButton7, &QPushButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton28, &QPushButton::clicked, this, [this] { SpeedButton28Click(); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
    // The filter belonging to RadioButton1, the default checked above. It has to be set before
    // FormCreate, whose handlers replace it when another mode is stored.
    FileFilter = QStringLiteral("*.csv");
    FormCreate();
    vt::ui::dragWindowBy(Label3, this, {.systemMove = true, .consume = true});
    // Tab goes through the body as the seller reads it, row by row, then to × of the title row;
    // in the help panel through its buttons to 关闭.
    QWidget* const chain[] = {RadioButton2, RadioButton1, SpeedButton9, RadioButton4, RadioButton3, Edit1, SpeedButton1,
                              Edit2, SpeedButton2, SpeedButton6, SpeedButton5,
                              Memo1, SpeedButton7, SpeedButton3, SpeedButton28, SpeedButton4, Button1};
    // Tab skips widgets whose policy lacks tab focus, so those get StrongFocus; the others keep
    // the policy they have.
    for (QWidget* w : chain)
        if (w->focusPolicy() == Qt::NoFocus || w->focusPolicy() == Qt::ClickFocus)
            w->setFocusPolicy(Qt::StrongFocus);
    // Each call links one neighbouring pair, so the 17 widgets need 16 calls and the loop ends one
    // short of the last.
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    vt::ui::pressOnEscape(this, SpeedButton5);
    // Esc in the help panel closes the panel alone.
    vt::ui::pressOnEscapeWhileShown(Panel4, Button1);
}

// The order matters: a reading under way is waited for first, then the worker goes, and only then
// the folder, because the worker's Snapshot may name a file inside it.
TForm18::~TForm18()
{
    FileReading->wait();
    ImportWorker.reset();
    PackageFolder.reset();
    if (Form18 == this)
        Form18 = nullptr;
}

// Restores the stored mode; without a settings slice it counts as 0, which leaves the
// constructor's RadioButton1 layout alone. Any positive value other than 3 and 4 selects
// RadioButton2, whose handler writes back 1, so a stored 2 becomes 1. The handlers are called by
// hand because setChecked does not emit clicked.
void TForm18::FormCreate()
{
    const int mode = settingsSlice() ? settingsSlice()->icsv : 0;
    if (mode == 3) {
        RadioButton3->setChecked(true);
        RadioButton3Click();
    } else if (mode == 4) {
        RadioButton4->setChecked(true);
        RadioButton4Click();
    } else if (mode > 0) {
        RadioButton2->setChecked(true);
        RadioButton2Click();
    }
}

// Brings back the two-file layout after oneFileLayout: Edit1 reappears with the text it had, while
// Edit2 returns to the second row, emptied. Unlike the other three handlers it stores no mode; the
// 0 is written when an import is started.
void TForm18::RadioButton1Click()
{
    FileFilter = QStringLiteral("*.csv");
    Label2->setText(QStringLiteral("订单报表文件："));
    Edit1->show();
    SpeedButton1->show();
    Label4->show();
    Label1->show();
    placeSecondBox(1);
    Edit2->clear();
}

// Moves Edit2 and its picker to the given grid row: 1 beside Label1, 0 beside Label2. removeWidget
// only takes them out of the layout, without hiding or deleting them. Row 0 is shared with Edit1
// and SpeedButton1, so oneFileLayout hides those two before it calls this.
void TForm18::placeSecondBox(int row)
{
    FileBoxes->removeWidget(Edit2);
    FileBoxes->removeWidget(SpeedButton2);
    FileBoxes->addWidget(Edit2, row, 1);
    FileBoxes->addWidget(SpeedButton2, row, 2);
}

// Shared by the modes that need a single file. The name then always stands in Edit2, which is
// where SpeedButton6Click and MapExcelColumns look for it. Edit2 is emptied so that a file picked
// for one mode is not imported under another; clicking the mode already checked empties it as
// well.
void TForm18::oneFileLayout(const QString& filter, const QString& caption)
{
    FileFilter = filter;
    Label2->setText(caption);
    Label1->hide();
    Label4->hide();
    // The one file box: Edit2 with its picker in the first row, beside Label2; Edit1 keeps its
    // text, unseen.
    Edit1->hide();
    SpeedButton1->hide();
    placeSecondBox(0);
    Edit2->clear();
}

void TForm18::RadioButton2Click()
{
    oneFileLayout(QStringLiteral("*.xls *.xlsx *.csv *.txt"), QStringLiteral("Excel/ TXT文件："));
    if (settingsSlice())
        settingsSlice()->icsv = 1;
}

void TForm18::RadioButton3Click()
{
    oneFileLayout(QStringLiteral("*.de"), QStringLiteral("加密订单文件："));
    if (settingsSlice())
        settingsSlice()->icsv = 3;
}

void TForm18::RadioButton4Click()
{
    oneFileLayout(QStringLiteral("*.xls *.xlsx *.csv"), QStringLiteral("Excel/ TXT文件："));
    if (settingsSlice())
        settingsSlice()->icsv = 4;
}

void TForm18::SpeedButton1Click()
{
    const QString f = vt::ui::getOpenFileName(this, QString(), QString(), FileFilter);
    // An empty result leaves the name already in the box as it was.
    if (!f.isEmpty())
        Edit1->setText(f);
}

void TForm18::SpeedButton2Click()
{
    const QString f = vt::ui::getOpenFileName(this, QString(), QString(), FileFilter);
    if (!f.isEmpty())
        Edit2->setText(f);
}

void TForm18::Label4Click()
{
    vt::os::openDocument(QStringLiteral(
        "https://trade.taobao.com/trade/itemlist/list_sold_items.htm"
        "?action=itemlist/SoldQueryAction&event_submit_do_query=1&auctionStatus=PAID&tabCode=waitSend"));
}

// QRect::bottom() is the last row inside the rectangle, hence the + 1. If the title row ends at 29
// and scaled(3) is 3, the panel starts at 33 and a dialog 259 high leaves it 226. A dialog shorter
// than its title row gives height 0, not a negative one.
void TForm18::placeHelpPanel()
{
    // Below the title row, over the whole body.
    const int top = qMax(Label3->geometry().bottom(), SpeedButton5->geometry().bottom()) + 1 + vt::ui::scaled(3);
    Panel4->setGeometry(0, top, width(), qMax(0, height() - top));
}

void TForm18::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A hidden panel needs no care here, since SpeedButton9Click places it anew each time before
    // showing it.
    if (Panel4->isVisible())
        placeHelpPanel();
}

// While the help panel lies over the body, the body's controls are out of reach: Tab stays in
// the panel (and × of the title row).
void TForm18::setBodyEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButton1, RadioButton2, RadioButton3, RadioButton4, Label4,
                                                      SpeedButton9, Label2, Edit1, SpeedButton1, Label1, Edit2,
                                                      SpeedButton2, SpeedButton6})
        w->setEnabled(enabled);
}

// The dialog opens with the keyboard on the chosen mode.
void TForm18::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // × can hide the dialog with the help panel still open. On the next show the panel is back and
    // the radio buttons are still disabled, so none of them could take the focus.
    if (Panel4->isVisible())
        return;
    for (QRadioButton* mode : {RadioButton2, RadioButton1, RadioButton4, RadioButton3})
        if (mode->isChecked())
            mode->setFocus(Qt::OtherFocusReason);
}

// Opens the help panel and is undone by Button1Click. Disabling the body also disables this
// button, which may hold the focus, so the focus is given to Memo1 explicitly.
void TForm18::SpeedButton9Click()
{
    placeHelpPanel();
    setBodyEnabled(false);
    Panel4->show();
    Panel4->raise();
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TForm18::Button1Click()
{
    Panel4->hide();
    // The body has to be enabled before the next line, as a disabled button cannot take the focus.
    setBodyEnabled(true);
    SpeedButton9->setFocus(Qt::OtherFocusReason);
}

// A sample file of the program folder, opened with the desktop's program for it.
void TForm18::openSample(const char* file)
{
    // The file name is appended to the folder with no separator, so the folder must already end in
    // one: a folder ending in "data/" gives "data/other1.csv".
    const QString folder = storeSlice() ? storeSlice()->ProgramFolder : vt::os::programFolder();
    vt::os::openDocument(folder + QString::fromUtf8(file));
}

void TForm18::SpeedButton7Click()
{
    openSample("订单导入模板.xls");
}

void TForm18::SpeedButton3Click()
{
    openSample("other1.csv");
}

void TForm18::SpeedButton28Click()
{
    openSample("other2.csv");
}

void TForm18::SpeedButton4Click()
{
    openSample("other.txt");
}

// A package import passes through three stages: unpacking in FileReading, the short wait on
// Timer1, then the worker. Without the timer test, an import could be started during the wait and
// its worker replaced on the next tick.
bool TForm18::ImportRunning() const
{
    return (ImportWorker && ImportWorker->isRunning()) || FileReading->running() || Timer1->isActive();
}

// Tries the routes in a fixed order, each ending in a return: spreadsheets go to MapExcelColumns,
// packages are unpacked, and only RadioButton1 and the text files of RadioButton2 reach the worker
// at the end. A .csv that is turned away is also opened in the desktop's program, so the seller
// can save it in another format.
void TForm18::SpeedButton6Click()
{
    // One import at a time: a second one would write the same rows at once.
    if (ImportRunning()) {
        vt::ui::showMessage(QStringLiteral("订单正在导入，请等待导入完成！"));
        return;
    }
    const QString name = Edit2->text();
    if (RadioButton4->isChecked() && name.endsWith(QStringLiteral("csv"))) {
        vt::ui::showMessage(QString::fromUtf8(kSaveAsXls));
        vt::os::openDocument(name);
        return;
    }
    // The substring .xls also matches .xlsx, so both kinds take this route.
    if (RadioButton4->isChecked()
        || (RadioButton2->isChecked() && (name.contains(QStringLiteral(".xls")) || name.contains(QStringLiteral(".XLS"))))) {
        MapExcelColumns();
        return;
    }
    if (RadioButton3->isChecked()) {
        if (Timer1->isActive()) {
            vt::ui::showMessage(QStringLiteral("订单正在导入，请等待导入完成！"));
            return;
        }
        // Only bookmd.det is taken from the package, into a folder of its own, and read there.
        const QString folder = storeSlice() ? storeSlice()->ProgramFolder : QString();
        const QString password = vt::transfer::packagePassword(folder);
        // Both callbacks below share the folder until the second one moves it into PackageFolder.
        // If unpacking fails, nobody takes it over and it goes away with the callbacks.
        auto scratch = std::make_shared<std::unique_ptr<vt::os::ScratchDir>>(
            std::make_unique<vt::os::ScratchDir>(folder, folder + QStringLiteral(".package-")));
        // Carries the outcome from the first callback to the second; empty means success. The
        // first callback works only on captured copies and touches no widget, and messages are
        // left to the second.
        auto problem = std::make_shared<QString>();
        FileReading->start(QStringLiteral("正在读取加密订单文件..."), [name, password, scratch, problem, folder] {
            vt::os::ScratchDir& dir = **scratch;
            vt::os::ExtractLimits limits;
            limits.maxMember = vt::transfer::kMaxImportFileBytes;
            limits.maxTotal = vt::transfer::kMaxImportFileBytes;
            // A folder that could not be made is turned into a failed ArchiveResult, so both kinds
            // of failure reach the seller through the one message below.
            const vt::os::ArchiveResult r = dir.isValid()
                ? vt::os::extractArchive(name, dir.path(), {QString::fromUtf8(vt::transfer::kPackageMember)}, password,
                                         limits, nullptr, folder)
                : vt::os::ArchiveResult{false, -1, dir.errorString()};
            if (!r.ok)
                *problem = QStringLiteral("加密订单文件无法打开！\n") + vt::os::archiveReason(r);
        }, [this, scratch, problem] {
            if (!problem->isEmpty()) {
                vt::ui::showMessage(*problem);
                return;
            }
            // The orders file is read and stored by the import worker, started on the timer.
            PackageFolder = std::move(*scratch);
            Timer1->start();
            hide();
        });
        return;
    }
    // RadioButton3 and RadioButton4 have returned by now, so anything but RadioButton1 is
    // RadioButton2, stored as 1.
    if (settingsSlice())
        settingsSlice()->icsv = RadioButton1->isChecked() ? 0 : 1;
    // Only .csv files are held to the fixed headers; a .txt goes to the worker unchecked.
    if (RadioButton2->isChecked() && (name.endsWith(QStringLiteral("csv")) || name.endsWith(QStringLiteral("CSV")))) {
        // Enough bytes for the longer header in UTF-16 with its mark.
        QByteArray bytes;
        QFile f(name);
        // The longer header has 25 characters: 52 bytes in UTF-16 with its mark, and 66 in UTF-8
        // with its mark, as 19 of them take three bytes. 128 covers both.
        if (f.open(QIODevice::ReadOnly))
            bytes = f.read(128);
        const QString head = vt::transfer::importTextHead(bytes);
        if (!head.startsWith(QString::fromUtf8(kFixedHeader1)) && !head.startsWith(QString::fromUtf8(kFixedHeader2))) {
            vt::ui::showMessage(QString::fromUtf8(kSaveAsXls));
            vt::os::openDocument(name);
            return;
        }
    }
    if (Form14) {
        Form14->setWindowTitle(QStringLiteral("数据处理中..."));
        Form14->SetLabel(QString(), 73);
    }
    CountPrefix = QStringLiteral("已导入订单数量：");
    // This replaces the worker of an earlier import, which ImportRunning above has shown to be no
    // longer running.
    ImportWorker.reset(new TMyThread(true, CountPrefix, Form14 ? Form14->Label1 : nullptr));
    ImportWorker->Resume();
}

void TForm18::MapExcelColumns()
{
    if (settingsSlice())
        settingsSlice()->icsv = 1;
    ImportChannel = QStringLiteral("OTHERS");
    const QString file = Edit2->text();
    // The results are held by the callbacks as well as by this method, so they stay alive after it
    // returns, until the last callback is gone.
    auto rows = std::make_shared<vt::transfer::SheetRows>();
    auto error = std::make_shared<QString>();
    auto ok = std::make_shared<bool>(false);
    const QString caption = file.contains(QStringLiteral(".xls")) ? QStringLiteral("正在打开Excel文件...")
                                                                   : QStringLiteral("正在读取文件...");
    FileReading->start(caption, [file, rows, error, ok] { *ok = vt::transfer::readSpreadsheet(file, rows.get(), error.get()); },
                       [this, rows, error, ok] {
                           // On failure only the message is shown; Form21 is neither created nor
                           // given new rows.
                           if (!*ok) {
                               vt::ui::showMessage(*error);
                               return;
                           }
                           // Form21 is created on first use and loaded again for later files. Its
                           // parent is this dialog's parent, so it does not disappear along with
                           // this dialog.
                           if (!Form21)
                               Form21 = new TForm21(parentWidget());
                           Form21->LoadSheet(*rows);
                           Form21->show();
                       });
}

// Second half of the package import: checks that the orders file was really unpacked, then
// prepares a worker for it.
void TForm18::Timer1Timer()
{
    // Stopped before anything else, so that no further tick can start a second worker or repeat
    // the message below, and so that ImportRunning no longer counts the wait.
    Timer1->stop();
    const QString file = PackageFolder ? PackageFolder->path() + u'/' + QString::fromUtf8(vt::transfer::kPackageMember)
                                       : QString();
    if (file.isEmpty() || !QFile::exists(file)) {
        // A package without the orders file: nothing will come, so the wait ends here.
        PackageFolder.reset();
        vt::ui::showMessage(QStringLiteral("加密订单文件中没有订单！"));
        return;
    }
    if (Form14) {
        Form14->setWindowTitle(QStringLiteral("数据处理中..."));
        Form14->SetLabel(QString(), 73);
    }
    ImportWorker.reset(new TMyThread(true, CountPrefix, Form14 ? Form14->Label1 : nullptr));
    // A reference into the worker itself, so the fields set below are the ones it will read.
    ImportSnapshot& s = ImportWorker->Snapshot;
    s.package = true;
    s.packageFile = file;
    // The rows of the order list as shown: an order number stored there edits that row.
    if (OrderListSlice* f = orderListSlice())
        for (qint64 id : f->orders().ids())
            s.listIds.insert(id);
    // The unpacked file goes with its folder once the worker is done with it.
    connect(ImportWorker.get(), &QThread::finished, this, [this] { PackageFolder.reset(); });
    // Started last: the Snapshot is complete by then, and finished is already connected, so even a
    // very short run still releases the folder.
    ImportWorker->Resume();
}
