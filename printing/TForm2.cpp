/*
 * Lets the user pick which courier templates are common ones, shown as tabs, out of a grid of all
 * templates. The catalogue's list holds the rows and the cursor; its signals bring the grid and
 * the tabs into line after a move or a post. The position of a tab is the template's index field,
 * and the name ties the two together, so edits keep both in step. FormCreate must run after the
 * constructor to open the data and load the settings. Edits raise Changed and stay pending until
 * they are applied on OK or dropped on cancel, and only then do the main window's tabs follow.
 */
#include "printing/TForm2.h"
#include "platform/ui/Session.h"
#include "printing/PrintingSlice.h"
#include "orderlist/TForm14.h"
#include "orderlist/Settings.h"
#include "orderlist/SettingsPage.h"
#include "platform/ui/TitleBar.h"
#include "printing/TemplateDesign.h"
#include "printing/TemplateFiles.h"
#include "printing/TemplateList.h"
#include "printing/TemplateRows.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"

#include <algorithm>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TForm2* Form2 = nullptr;

using namespace vt::printing;

namespace {

// hideProgress sets this as the title of the progress window, so the wording of one download does
// not stay for the next use.
const QString kBusyCaption = QStringLiteral("正在处理中，请稍等...");

QToolButton* flatButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(vt::ui::scaled(64));
    return b;
}

// Without a progress window the work simply goes on with nothing shown.
void showProgress(const QString& caption)
{
    if (Form14)
        Form14->ShowProgress(caption);
}

void hideProgress()
{
    if (!Form14)
        return;
    Form14->hide();
    Form14->setWindowTitle(kBusyCaption);
}


} // namespace

TForm2::TForm2(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("快递模版"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(240, 244, 250));
    setPalette(pal);

    PrintingSlice* f = printingSlice();
    // This sets Templates and MemTableEh1, so it has to come before the grid takes its model and
    // before the selection model is connected.
    UseCatalog(f ? &f->Templates : nullptr);

    Image1 = new QLabel(QStringLiteral("快递模版"));
    Image1->setObjectName("Image1");
    const vt::ui::TitleBar title = vt::ui::makeTitleBar(this, vt::ui::scaled(30), Image1);
    SpeedButton11 = title.close;
    SpeedButton11->setObjectName("SpeedButton11");
    vt::ui::dragWindowBy(title.bar, this);
    vt::ui::dragWindowBy(Image1, this);

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName("DBGridEh1");
    DBGridEh1->setModel(MemTableEh1);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(vt::ui::scaled(22));
    DBGridEh1->verticalHeader()->hide();

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TabControl1 = new QTabBar;
    TabControl1->setObjectName("TabControl1");
    TabControl1->setExpanding(false);
    TabControl1->setDrawBase(false);
    TabControl1->setUsesScrollButtons(true);
    TabControl1->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid #9bb6d6; background: #ffffff; padding: 3px 8px; margin: 1px; }"
        "QTabBar::tab:selected { background: #cfe3fb; }"));
    auto* tabHolder = new QWidget;
    auto* tabHolderLayout = new QVBoxLayout(tabHolder);
    tabHolderLayout->setContentsMargins(2, 2, 2, 2);
    tabHolderLayout->addWidget(TabControl1);
    tabHolderLayout->addStretch(1);
    ScrollBox1->setWidget(tabHolder);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->setPlaceholderText(QStringLiteral("模版名称"));
    SpeedButton22 = flatButton(QStringLiteral("查找"), "SpeedButton22", this);
    SpeedButton22->setToolTip(QStringLiteral("查找筛选"));
    CheckBox2 = new QCheckBox(QStringLiteral("电子面单预览时自动获取单号"), this);
    CheckBox2->setObjectName("CheckBox2");
    UpDown1 = new QSpinBox(this);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setRange(0, 9);
    UpDown1->setValue(5);
    // Hidden from the user, yet FormCreate still loads the stored number into it.
    UpDown1->hide();

    SpeedButton6 = flatButton(QStringLiteral("编辑"), "SpeedButton6", this);
    SpeedButton7 = flatButton(QStringLiteral("预览"), "SpeedButton7", this);
    SpeedButton8 = flatButton(QStringLiteral("恢复"), "SpeedButton8", this);
    SpeedButton10 = flatButton(QStringLiteral("更新"), "SpeedButton10", this);
    SpeedButton2 = flatButton(QStringLiteral("插入"), "SpeedButton2", this);
    SpeedButton1 = flatButton(QStringLiteral("添加"), "SpeedButton1", this);
    SpeedButton3 = flatButton(QStringLiteral("移出"), "SpeedButton3", this);
    SpeedButton9 = flatButton(QStringLiteral("更改"), "SpeedButton9", this);
    SpeedButton4 = flatButton(QStringLiteral("确定"), "SpeedButton4", this);
    SpeedButton5 = flatButton(QStringLiteral("取消"), "SpeedButton5", this);
    for (QToolButton* b : {SpeedButton4, SpeedButton5}) {
        b->setAutoRaise(false);
        b->setMinimumWidth(vt::ui::scaled(76));
    }
    SpeedButton6->setToolTip(QStringLiteral("编辑所选模版"));
    SpeedButton10->setToolTip(QStringLiteral("从网上下载最新版模版"));

    // Left: all templates, the name field and the search.
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("所有模版：")));
    left->addWidget(DBGridEh1, 1);
    auto* search = new QHBoxLayout;
    search->addWidget(Edit2, 1);
    search->addWidget(SpeedButton22);
    left->addLayout(search);

    // Middle: the file commands.
    auto* middle = new QVBoxLayout;
    middle->addSpacing(vt::ui::scaled(24));
    for (QToolButton* b : {SpeedButton6, SpeedButton7, SpeedButton8, SpeedButton10})
        middle->addWidget(b);
    middle->addStretch(1);

    // Right: the common templates and their commands.
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("常用模版：")));
    right->addWidget(ScrollBox1, 1);
    auto* commonButtons = new QHBoxLayout;
    for (QToolButton* b : {SpeedButton2, SpeedButton1, SpeedButton3})
        commonButtons->addWidget(b);
    right->addLayout(commonButtons);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(middle);
    columns->addLayout(right, 3);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("快递模版名称：")));
    nameRow->addWidget(Edit1, 1);
    nameRow->addWidget(SpeedButton9);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox2);
    bottom->addWidget(UpDown1);
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton4);
    bottom->addWidget(SpeedButton5);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(vt::ui::scaled(10), vt::ui::scaled(8), vt::ui::scaled(10), vt::ui::scaled(10));
    body->addLayout(columns, 1);
    body->addLayout(nameRow);
    body->addLayout(bottom);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(title.bar);
    outer->addLayout(body, 1);
    resize(vt::ui::scaled(620), vt::ui::scaled(430));


    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { SpeedButton10Click(); });
    connect(SpeedButton22, &QToolButton::clicked, this, [this] { SpeedButton22Click(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    // Listening for clicks rather than changes of the current tab means that a click on the tab
    // already selected also brings the list back to its template, and that tabs selected by code
    // move nothing. The index is -1 for a click beside the tabs. The tab is selected here first
    // because TabControl1Change reads the current index.
    connect(TabControl1, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i < 0)
            return;
        TabControl1->setCurrentIndex(i);
        TabControl1Change();
    });
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        // Grid rows count from 0 and list records from 1, so row 0 is record 1. syncing_ is set
        // while SyncGridToList moves the selection, which keeps that move from being sent back to
        // the list.
        if (!syncing_ && i.isValid())
            MemTableEh1->moveTo(i.row() + 1);
    });
    connect(DBGridEh1, &QTableView::clicked, this, [this] { DBGridEh1CellClick(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    vt::ui::pressOnEscape(this, SpeedButton5);
}

// Takes a shared catalogue, or creates one when given null. The created one has this window as its
// parent, which is how the destructor tells the two apart.
void TForm2::UseCatalog(TemplateCatalog* catalog)
{
    Templates = catalog ? catalog : new TemplateCatalog(this);
    MemTableEh1 = Templates->list();
    MemTableEh1->setColumns({{QStringLiteral("name"), QStringLiteral("快递模板名称")}});
    connect(Templates, &TemplateCatalog::currentChanged, this, [this] { SyncGridToList(); });
    connect(Templates, &TemplateCatalog::rowPosted, this, [this](const QString& id) { afterPost(id); });
    if (!catalog)
        return;
    // A window that outlives its main window is left with no templates of its own.
    connect(catalog, &QObject::destroyed, this, [this] {
        UseCatalog(nullptr);
        // UseCatalog only changes the pointer, so the view has to be given the new list here.
        DBGridEh1->setModel(MemTableEh1);
    });
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
    // Without the window there are no templates.
    if (Templates && Templates->parent() != this)
        Templates->close();
}

// Opens the queries and the catalogue, then fills the controls from the settings file and builds
// the tabs. It returns false only when the data cannot be opened; a later failure with the common
// templates or the settings file is shown and the window is still usable.
bool TForm2::FormCreate()
{
    vt::db::Connection& db = printingSlice()->ADOConnection2;
    ADOQuery1.setConnection(&db);
    ADOQuery1.setSql(expressListSql());
    try {
        ADOQuery1.open();
    } catch (const vt::db::DbError&) {
        // The first open can fail on a database whose report table lacks columns the query names.
        // They are added here, and the error is not shown because the open is tried again below.
        upgradeReportColumns(db);
    }
    try {
        ADOQuery2.setConnection(&db);
        ADOQuery2.setSql(QStringLiteral("select id,gram from cngra"));
        ADOQuery2.open();
        // The query is still closed only if the first attempt failed, so this is the second and
        // last try, and its error does reach the user.
        if (!ADOQuery1.active())
            ADOQuery1.open();
        Templates->open(&db, expressListSql());
        MemTableEh1->last();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return false;
    }
    // The box starts unticked and its signal is already connected, so a stored 1 runs
    // CheckBox2Click, which hands the same 1 back.
    CheckBox2->setChecked(printingSlice()->f2ck2 == 1);

    // Settings of the main window's controls, and the common templates.
    const vt::text::IniFile ini(vt::orderlist::settingsPath(printingSlice()->ProgramFolder));
    // The basic-settings page's controls, when the page is built.
    PrintingSlice* f = printingSlice();
    // The main window's controls may be null here and in the blocks below, so each one is tested
    // before it is filled.
    if (QComboBox* c = f->ComboBox10)
        c->addItems(vt::orderlist::readList(ini, QStringLiteral("secm")));
    if (QComboBox* c = f->ComboBox22)
        c->addItems(vt::orderlist::readList(ini, QStringLiteral("secms")));
    if (QListWidget* l = f->ListBox2)
        l->addItems(vt::orderlist::readList(ini, QStringLiteral("secl2")));
    UpDown1->setValue(ini.readInteger(QStringLiteral("pacid"), QStringLiteral("upd"), 5));
    if (vt::orderlist::RadioGroup* radio = f->RadioGroup1) {
        // the stored choice is 1-based; a value no choice has selects none (and cannot overflow)
        int index = std::clamp(ini.readInteger(QStringLiteral("secna"), QStringLiteral("radiog"), 1), 0, 1000) - 1;
        // Index 1 is turned into 2, so a stored 2 and a stored 3 both select index 2. A stored 1
        // gives index 0, and a stored 0 gives -1, which selects nothing.
        if (index == 1)
            index = 2;
        radio->setItemIndex(index);
    }
    QCheckBox* const boxes[] = {f->CheckBox40, f->CheckBox41, f->CheckBox42, f->CheckBox43, f->CheckBox44, f->CheckBox45};
    const char* const defaults[] = {"1", "1", "0", "1", "0", "1"};
    // The boxes are stored as item1 to item6, one above the array index. With nothing stored,
    // items 1, 2, 4 and 6 are ticked, and a value other than 1 unticks its box.
    for (int i = 0; i < 6; ++i)
        if (QCheckBox* b = boxes[i])
            b->setChecked(ini.readString(QStringLiteral("secna"), QStringLiteral("item%1").arg(i + 1),
                                         QString::fromLatin1(defaults[i])) == QLatin1String("1"));
    if (QComboBox* c = f->ComboBox12)
        c->setCurrentIndex(ini.readInteger(QStringLiteral("secna"), QStringLiteral("item7"), 0));
    if (QCheckBox* b = f->CheckBox84)
        b->setChecked(ini.readString(QStringLiteral("secna"), QStringLiteral("item8"), QStringLiteral("0")) == QLatin1String("1"));
    QStringList common = vt::orderlist::readList(ini, QStringLiteral("sec"));
    // The test is on the key and not on an empty list: once a count is stored, the catalogue's
    // marks are no longer consulted.
    if (!ini.valueExists(QStringLiteral("sec"), QStringLiteral("count"))) {
        // A folder whose courier tabs were never stored: the templates the catalogue marks common,
        // in their order, so that the tab shown is the template that prints.
        try {
            vt::db::Dataset d(&db);
            // Index and group are SQL keywords and need the brackets. The rowid settles ties, so
            // the tabs come out in the same order each time.
            d.setSql(QStringLiteral("select name from report where [index]>-1 and visible>-2 and "
                                    "([group]='多打' or [group]='热敏') order by [index],sort,rowid"));
            d.open();
            for (d.first(); !d.eof(); d.next())
                common << d.asString(QStringLiteral("name"));
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(QStringLiteral("常用模板读取失败！\n") + e.message());
        }
    }
    // Both windows get the same list, so they start with equal tabs in equal order.
    SetCommonTemplates(common);
    printingSlice()->SetCourierTabs(common);

    // The cursor stands on the first courier tab's template.
    if (TabControl1->count() > 0 && MemTableEh1->locate(QStringLiteral("name"), TabControl1->tabText(TabControl1->currentIndex()))) {
        Edit1->setText(MemTableEh1->asString(QStringLiteral("name")));
        MoveQueryToList();
    }
    try {
        vt::text::IniFile out(vt::orderlist::settingsPath(printingSlice()->ProgramFolder));
        out.writeString(QStringLiteral("sec"), QStringLiteral("reg"), QStringLiteral("1"));
    } catch (const vt::text::IniFileError& e) {
        vt::ui::showError(e.message());
    }
    return true;
}

// Each show starts with no edits counted and with the name field on the current template.
void TForm2::FormShow()
{
    Changed = 0;
    Edit1->setText(MemTableEh1->asString(QStringLiteral("name")));
}

void TForm2::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

// The tabs themselves are the record of the common templates, so the list is read back from their
// captions, in tab order.
QStringList TForm2::CommonTemplates() const
{
    QStringList l;
    for (int i = 0; i < TabControl1->count(); ++i)
        l << TabControl1->tabText(i);
    return l;
}

// Loads tabs as a given state and not as an edit: signals are blocked, and Changed is left as it
// is. The first tab is selected when there is one.
void TForm2::SetCommonTemplates(const QStringList& captions)
{
    const QSignalBlocker block(TabControl1);
    while (TabControl1->count() > 0)
        TabControl1->removeTab(0);
    for (const QString& c : captions)
        TabControl1->addTab(c);
    if (TabControl1->count() > 0)
        TabControl1->setCurrentIndex(0);
    SizeStrip();
}

// An empty tab bar asks for no height, while one with tabs keeps at least one row. It has to run
// after each change in the number of tabs.
void TForm2::SizeStrip()
{
    TabControl1->setMinimumHeight(TabControl1->count() > 0 ? vt::ui::scaled(23) : 0);
}

// Runs after every post to the catalogue, whichever method made it, and renames the tab at the
// template's index. With three tabs only the indexes 0 to 2 reach one; a negative or larger index
// leaves the tabs alone.
void TForm2::afterPost(const QString& id)
{
    Changed = 1;
    const qint64 index = Templates->value(id, QStringLiteral("index")).toLongLong();
    if (index >= 0 && index < TabControl1->count())
        TabControl1->setTabText(int(index), Templates->value(id, QStringLiteral("name")).toString());
}

void TForm2::SyncGridToList()
{
    // Setting the current cell fires the grid's selection signal at once, so the flag has to cover
    // the whole move.
    syncing_ = true;
    const int rec = MemTableEh1->recNo();
    if (rec > 0)
        DBGridEh1->setCurrentIndex(MemTableEh1->index(rec - 1, 0));
    syncing_ = false;
}

void TForm2::MoveQueryToList()
{
    if (ADOQuery1.active())
        ADOQuery1.locate(QStringLiteral("id"), Templates->currentId());
}

// Reads both the catalogue and the query again, then sets the query's cursor by id, since a row
// number may mean another template after a reload. When either read fails, the error is shown and
// the cursor is not moved.
void TForm2::ReloadKeepingPosition()
{
    try {
        Templates->reload();
        ADOQuery1.requery();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    MoveQueryToList();
}

// Tabs are matched to templates by name, so two tabs with one name could not be told apart.
// Returns true, after telling the user, when the current template already has a tab.
bool TForm2::RefuseDuplicate()
{
    if (!CommonTemplates().contains(Templates->currentValue(QStringLiteral("name")).toString()))
        return false;
    vt::ui::showMessage(QStringLiteral("请在所有模板中选一个常用模板中没有的名称！"));
    return true;
}

// Adds and selects the tab only. The template's index field is left to the caller, which writes
// one value after an append or renumbers all after an insert.
void TForm2::AddCurrentAsCommon(int position)
{
    Changed = 1;
    const int i = TabControl1->insertTab(position, Templates->currentValue(QStringLiteral("name")).toString());
    TabControl1->setCurrentIndex(i);
    SizeStrip();
}

void TForm2::SpeedButton1Click()
{
    const QString id = Templates->currentId();
    if (id.isEmpty() || RefuseDuplicate())
        return;
    AddCurrentAsCommon(TabControl1->count());
    // The tab is added before the index is written, because the post runs afterPost, which looks
    // for a tab at that index. With three tabs the new one stands at 3, the count becomes 4, and 4
    // - 1 is stored.
    Templates->setValue(id, QStringLiteral("index"), TabControl1->count() - 1);
}

// Puts the current template before the selected tab. With tabs A and B and B selected, C gives A,
// C, B; B moves from 1 to 2, so the indexes are renumbered. With no tabs it works as an append.
void TForm2::SpeedButton2Click()
{
    if (TabControl1->count() == 0) {
        SpeedButton1Click();
        return;
    }
    if (MemTableEh1->recNo() < 1 || RefuseDuplicate())
        return;
    AddCurrentAsCommon(qMax(0, TabControl1->currentIndex()));
    Renumber();
}

void TForm2::SpeedButton3Click()
{
    if (TabControl1->currentIndex() < 0) {
        vt::ui::showMessage(QStringLiteral("    请选择一个常用模版！   "));
        return;
    }
    // The last tab cannot be removed, in line with the OK button, which refuses an empty set.
    if (TabControl1->count() == 1) {
        vt::ui::showMessage(QStringLiteral("    请至少保留一个常用模版！   "));
        return;
    }
    Changed = 1;
    TabControl1->removeTab(TabControl1->currentIndex());
    SizeStrip();
    Renumber();
}

// Brings the index field of every template into line with the tabs, which must already be in their
// final order because each write runs afterPost. The record number is kept at the start and
// restored at the end, and the grid is not repainted in between.
void TForm2::Renumber()
{
    const int rec = MemTableEh1->recNo();
    DBGridEh1->setUpdatesEnabled(false);
    const QStringList captions = CommonTemplates();
    for (int r = 1; r <= MemTableEh1->recordCount(); ++r) {
        const int index = commonIndex(captions, MemTableEh1->valueAt(r, QStringLiteral("name")).toString());
        const QVariant old = MemTableEh1->valueAt(r, QStringLiteral("index"));
        // A null converts to 0 and would pass for the first tab, so it is tested separately. Rows
        // that already hold the right index are skipped and cause no post.
        if (old.isNull() || old.toLongLong() != index)
            MemTableEh1->setValueAt(r, QStringLiteral("index"), index);
    }
    MemTableEh1->moveTo(rec);
    DBGridEh1->setUpdatesEnabled(true);
}

// Unlike the insert button, this neither raises Changed nor writes an index, so the tab alone is
// added. Returns false and changes nothing when the caption is already there.
bool TForm2::InsertCommonTabFirst(const QString& caption)
{
    if (CommonTemplates().contains(caption))
        return false;
    const QSignalBlocker block(TabControl1);
    TabControl1->insertTab(0, caption);
    TabControl1->setCurrentIndex(0);
    SizeStrip();
    return true;
}

void TForm2::CopyTabsToMainWindow()
{
    printingSlice()->SetCourierTabs(CommonTemplates());
}

void TForm2::SpeedButton4Click()
{
    if (TabControl1->count() == 0) {
        vt::ui::showMessage(QStringLiteral("    请最少添加一个常用模版！   "));
        return;
    }
    // The updates are applied before the main window gets the tabs. If saving fails, the window
    // stays open with Changed still set, so the user can try again and the main window keeps its
    // old tabs.
    if (Changed) {
        try {
            MemTableEh1->applyUpdates();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(QStringLiteral("模版保存失败：") + e.message());
            return;
        }
        CopyTabsToMainWindow();
    }
    hide();
}

// With edits pending it asks first: yes saves them just as OK does, and no takes them back.
// Without edits it only hides the window.
void TForm2::SpeedButton5Click()
{
    if (Changed) {
        if (vt::ui::messageBox(QStringLiteral("已经有更改，是否保存？"), QStringLiteral("提示"), vt::ui::Buttons::YesNo,
                               vt::ui::Icon::Question) == vt::ui::Yes) {
            try {
                MemTableEh1->applyUpdates();
            } catch (const vt::db::DbError& e) {
                vt::ui::showError(QStringLiteral("模版保存失败：") + e.message());
                return;
            }
            CopyTabsToMainWindow();
        } else {
            // The edits made here have not been copied to the main window, so its tabs are the
            // state to go back to.
            SetCommonTemplates(printingSlice()->CourierTabs());
            try {
                // Reading the catalogue again drops the pending field changes. An error here is
                // shown, but the window still closes.
                Templates->reload();
            } catch (const vt::db::DbError& e) {
                vt::ui::showError(e.message());
            }
            MemTableEh1->last();
            if (TabControl1->currentIndex() >= 0)
                MemTableEh1->locate(QStringLiteral("name"), TabControl1->tabText(TabControl1->currentIndex()));
            Edit1->setText(MemTableEh1->asString(QStringLiteral("name")));
        }
        Changed = 0;
    }
    hide();
}

// QDialog's own ways of rejecting would hide the window without asking, so they are sent through
// the cancel button's question.
void TForm2::reject()
{
    SpeedButton5Click();
}

void TForm2::SpeedButton6Click()
{
    const QString id = Templates->currentId();
    if (id.isEmpty())
        return;
    printingSlice()->CurrentReportFile = id + QStringLiteral(".rmf");
    if (isCloudPrintTemplate(id)) {
        vt::ui::showMessage(QStringLiteral("菜鸟打印组件暂未提供模板编辑功能！默认模板自定义区已包含商品信息、买家留言、卖家备注和买家ID，"
                                           "如不能满足要求可使用非菜鸟模板或要求定制。"));
        return;
    }
    const QString folder = printingSlice()->ProgramFolder;
    // The id becomes part of a file path from here on, so it is checked before any path is built
    // with it.
    if (!isSafeTemplateId(id)) {
        vt::ui::showError(QStringLiteral("模板编号不可用：%1").arg(id));
        return;
    }
    // A template already on disk gets its restore copy before the editor can change it. One that
    // is absent is downloaded first and copied afterwards, so the copy holds the file as it
    // arrived.
    if (QFile::exists(templateFolder(folder) + id + QStringLiteral(".rmf"))) {
        makeRestoreCopy(folder, id);
    } else {
        showProgress(QStringLiteral("首次打开模板下载中..."));
        try {
            DownloadTemplate(IdHTTP1, folder, id);
        } catch (const TemplateDownloadError& e) {
            hideProgress();
            vt::ui::showError(e.message());
            return;
        }
        makeRestoreCopy(folder, id);
        hideProgress();
    }
    runTemplateTask(21, id, Templates->value(id, QStringLiteral("name")).toString(), printingSlice()->DpiClass);
}

void TForm2::SpeedButton7Click()
{
    // The flag has to be up before the click, because click runs the connected handler before it
    // returns. With no button there is no handler to use it, so it is taken down again.
    printingSlice()->TemplateListPreview = 1;
    if (QToolButton* preview = printingSlice()->SpeedButton8)
        preview->click();
    else
        printingSlice()->TemplateListPreview = 0;
}

void TForm2::SpeedButton8Click()
{
    restoreCurrentTemplate(*MemTableEh1);
}

// Gives the selected template the typed name. When B is renamed to A and both A and Ar exist, the
// old A becomes Arr and B becomes A. If the selected template holds the typed name itself, it
// takes the spare name for a moment and then gets its own back.
void TForm2::SpeedButton9Click()
{
    const QString id = Templates->currentId();
    if (id.isEmpty())
        return;
    const QString typed = Edit1->text();
    const QString holder = Templates->idWhere(QStringLiteral("name"), typed);
    if (!holder.isEmpty()) {
        // The other template gives way; "r" is appended until its name is unique again.
        QString other = typed + QLatin1Char('r');
        auto taken = [&](const QString& n) {
            for (const QString& t : Templates->ids())
                if (t != holder && Templates->value(t, QStringLiteral("name")).toString() == n)
                    return true;
            return false;
        };
        while (taken(other))
            other += QLatin1Char('r');
        // The holder is renamed first, so the two templates do not share a name when the typed one
        // is posted below.
        Templates->setValue(holder, QStringLiteral("name"), other);
    }
    Changed = 1;
    Templates->setValue(id, QStringLiteral("name"), typed);
}

void TForm2::SpeedButton10Click()
{
    const QString id = Templates->currentId();
    if (id.isEmpty())
        return;
    const QString name = Templates->value(id, QStringLiteral("name")).toString();
    if (vt::ui::messageBox(QStringLiteral("模板-") + name
                               + QStringLiteral("将从网上下载更新为最新版，如有自行添加内容需要重新编辑，是否继续？"),
                           QString(), vt::ui::Buttons::YesNo, vt::ui::Icon::Question) != vt::ui::Yes)
        return;
    const QString folder = printingSlice()->ProgramFolder;
    showProgress(QStringLiteral("模板下载中..."));
    // The copy has to be taken before the download, which replaces the template file.
    makeRestoreCopy(folder, id);
    try {
        DownloadTemplate(IdHTTP1, folder, id);
    } catch (const TemplateDownloadError&) {
        hideProgress();
        vt::ui::showMessage(QStringLiteral("已经是最新版，无需更新！"));
        return;
    }
    if (isWatermarkTemplate(id)) {
        try {
            resetWatermark(folder, id);
        } catch (const vt::text::IniFileError& e) {
            vt::ui::showError(e.message());
        }
    }
    hideProgress();
}

// Moves to the first template from the top whose name starts with the search text, in either case.
// When none does, the cursor stays where it is; an empty prefix matches the first row.
void TForm2::Edit2Change()
{
    const QString prefix = searchPrefix(Edit2->text());
    for (int r = 1; r <= MemTableEh1->recordCount(); ++r)
        if (MemTableEh1->valueAt(r, QStringLiteral("name")).toString().startsWith(prefix, Qt::CaseInsensitive)) {
            MemTableEh1->moveTo(r);
            return;
        }
}

void TForm2::SpeedButton22Click()
{
    Edit2Change();
    // Typing already searches, so what the button adds is the focus on the grid, where the arrow
    // keys carry on from the match.
    DBGridEh1->setFocus();
}

// Finds the template by the caption of the tab. The name field changes only if the catalogue could
// move to that template.
void TForm2::TabControl1Change()
{
    const int i = TabControl1->currentIndex();
    if (i < 0)
        return;
    if (Templates->setCurrentId(Templates->idWhere(QStringLiteral("name"), TabControl1->tabText(i))))
        Edit1->setText(TabControl1->tabText(i));
}

// The press has already moved the list through the selection signal, so by the time of the click
// the current record is the clicked one.
void TForm2::DBGridEh1CellClick()
{
    Edit1->setText(MemTableEh1->asString(QStringLiteral("name")));
}

// Takes effect at once and does not raise Changed, so cancelling the window does not undo it.
void TForm2::CheckBox2Click()
{
    printingSlice()->SetAutoNumberOnPreview(CheckBox2->isChecked() ? 1 : 0);
}
