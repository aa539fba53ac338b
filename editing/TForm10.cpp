/*
 * Builds and drives the frameless window in which one order is typed in, pasted, or loaded from
 * the list and corrected. The Build methods create the widgets in code and connect them to small
 * handlers that mostly record what happened in flags: EntryChanged for edits, OrderStored,
 * RowDeleted and SplitDone for work already done, ConfirmPass while 确定 is storing. LoadStoredOrder
 * fills the form first and shows it last, because showEvent clears the flags the filling raised.
 * Closing compares the form with the state kept at filling time and, when there is work to finish,
 * goes through SpeedButton8Click. That method checks the entry, stores it, hides the window and
 * then starts the merge on the shared EditingSlice.
 */
#include "editing/TForm10.h"
#include "store/TemplateGroup.h"

#include "editing/OrderEdit.h"

#include "editing/EditingSlice.h"
#include "printing/PrintingSlice.h"
#include "orderlist/TForm3.h"
#include "download/Regions.h"
#include "orderlist/OrderPageWidgets.h"
#include "orderlist/OrderTargets.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/TextBoxes.h"
#include "platform/ui/WindowDrag.h"
#include "store/Schema.h"
#include "platform/ui/WindowFit.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using vt::editing::EntryItem;
using vt::editing::generalNumber;
using vt::editing::integerOf;
using vt::editing::numberOf;
using vt::ui::scaled;

TForm10* Form10 = nullptr;

namespace {

// These two texts are also the state of the item area: SpeedButton12Click compares the button's
// text with kMore to decide whether to open or close it. Set that button's text from these
// constants alone, or the next click goes the wrong way.
const QString kMore = QStringLiteral("更多︾");
const QString kLess = QStringLiteral("收起︽");

// Makes a right-aligned field caption, with a coloured star in front when starColor is given. The
// colour goes into the markup as it stands, so it must be a valid CSS colour such as "red" or
// "teal".
QLabel* caption(const QString& text, const char* starColor = nullptr)
{
    // Escape before the star is added: the other way round the span tag itself would be escaped
    // and shown as text.
    QString html = text.toHtmlEscaped();
    if (starColor)
        html = QStringLiteral("<span style=\"color:%1\">*</span>").arg(QString::fromUtf8(starColor)) + html;
    auto* l = new QLabel(html);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Without a parent the button has no owner until it is added to a layout that belongs to a widget,
// which then takes it over.
QToolButton* button(const QString& text, QWidget* parent = nullptr)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    return b;
}

// A combo box whose drop-down runs a handler first (the province box shows its panel instead).
class RegionBox : public QComboBox {
public:
    // When unset, the list opens as in a plain combo box. The province box returns false because
    // it shows a panel of its own; the city and district boxes return true, so their handler has
    // run by the time the list appears.
    std::function<bool()> BeforePopup; // false: no list is shown
    void showPopup() override
    {
        if (!BeforePopup || BeforePopup())
            QComboBox::showPopup();
    }
};

// The object made here is a RegionBox although the return type hides it; WireEntryFields relies on
// that when it casts the three region boxes with static_cast. Keep the two in step.
QComboBox* comboBox()
{
    auto* c = new RegionBox;
    c->setEditable(true);
    // Text typed and confirmed with Enter stays in the edit field and is not added to the
    // drop-down list.
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

} // namespace

TForm10::TForm10(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("自由订单"));
    // A drag moves the window only from points for which Dispatch gives 2, the caption area left
    // of the close button.
    vt::ui::dragWindowBy(this, this, {.inside = [this](const QPoint& p) { return Dispatch(p) == 2; }});
    QFont f(QStringLiteral("SimSun"));
    f.setPixelSize(12);
    setFont(f);
    // The buffer must exist before the controls, since BuildItemPanel hands it to the grid as its
    // model.
    MemTableEh1 = new ItemBuffer(*this);
    BuildControls();
    // The Esc bindings come after BuildControls because they need the buttons and panels it
    // creates.
    vt::ui::pressOnEscape(this, SpeedButton3);
    // Esc closes the help, auto-clear or split panel first, and leaves what was entered in the window.
    vt::ui::pressOnEscapeWhileShown(Panel5, Button1);
    vt::ui::pressOnEscapeWhileShown(Panel9, SpeedButton14);
    vt::ui::pressOnEscapeWhileShown(Panel20, SpeedButton41);
}

TForm10::~TForm10()
{
    // Another instance may have taken over the global pointer, so it is cleared only when it still
    // points to the window being destroyed.
    if (Form10 == this)
        Form10 = nullptr;
}

// The connection belongs to the slice and must not be deleted by callers. The slice is looked up
// on each call and used directly, so the main window has to be registered as an EditingSlice
// before this runs.
vt::db::Connection* TForm10::Db() const
{
    return &editingSlice()->ADOConnection2;
}

// The title band and the body go into layouts, in the order in which they appear from top to
// bottom. The option, help and split panels are plain children outside the layouts; they lie over
// the form and take no room in it.
void TForm10::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 6);
    root->setSpacing(4);
    BuildTitleBand(root);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    root->addLayout(body, 1);
    BuildEntryFields(body);
    BuildItemPanel(body);
    BuildPastePanel(body);
    BuildActionRow(body);
    BuildClearOptionsPanel();
    BuildHelpPanel();
    BuildProvincePanel();
    // 529 is the height with the item grid open. FormCreate starts from the same number and takes
    // off the grid's height, so change both together.
    resize(731, 529);
    BuildSplitPanel();
}

// The caption band with the window's title and its close button.
void TForm10::BuildTitleBand(QVBoxLayout* root)
{
    Image10 = new QLabel;
    // The help and auto-clear panels are placed relative to this band's height.
    Image10->setFixedHeight(27);
    Image10->setAutoFillBackground(true);
    Image10->setStyleSheet(QStringLiteral("background-color:#2f6fb5"));
    auto* band = new QHBoxLayout(Image10);
    band->setContentsMargins(8, 0, 2, 0);
    Label10 = new QLabel(QStringLiteral("自由订单"));
    Label10->setStyleSheet(QStringLiteral("color:white;font-weight:bold"));
    SpeedButton3 = button(QStringLiteral("×"));
    SpeedButton3->setFixedSize(25, 23);
    SpeedButton3->setFocusPolicy(Qt::NoFocus); // Esc closes; Tab walks the form only
    band->addWidget(Label10);
    band->addStretch();
    band->addWidget(SpeedButton3);
    root->addWidget(Image10);
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
}

// The order's fields: recipient, region, goods, money and sender, with their captions.
void TForm10::BuildEntryFields(QVBoxLayout* body)
{
    // Six columns: captions in 0, 2 and 4, fields in 1, 3 and 5. Only the field columns stretch,
    // so widening the window widens the fields and not the captions.
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(5);
    body->addLayout(g);
    auto edit = [] { return new QLineEdit; };
    Edit1 = edit();
    Edit1->setReadOnly(true);
    Edit2 = edit();
    Edit2->setReadOnly(true);
    // Read-only: a click selects their text, Tab passes them by.
    Edit1->setFocusPolicy(Qt::ClickFocus);
    Edit2->setFocusPolicy(Qt::ClickFocus);
    Edit10 = edit();
    Edit5 = edit();
    Edit13 = edit();
    Edit14 = edit();
    ComboBox1 = comboBox();
    ComboBox2 = comboBox();
    ComboBox3 = comboBox();
    Edit11 = edit();
    Edit9 = edit();
    ComboBox5 = comboBox();
    Edit15 = edit();
    Edit17 = edit();
    Edit18 = edit();
    // The discount is a percentage, so 100 means the full price. In orderTotal, two pieces at 10
    // with a freight of 5 give 5 + 20 * 100 * 0.01 = 25; a discount of 80 gives 21.
    Edit18->setText(QStringLiteral("100"));
    Edit6 = edit();
    Edit3 = edit();
    Edit3->setText(QStringLiteral("1"));
    Edit16 = edit();
    Edit16->setText(QStringLiteral("0"));
    CheckBox4 = new QCheckBox(QStringLiteral("到付"));
    Edit8 = edit();
    Edit8->setText(QStringLiteral("0"));
    // Hidden but still in use: LoadStoredOrder fills it from 保价金额 and EntryState compares it, so
    // it cannot be dropped as a leftover.
    Edit8->hide();
    Edit4 = edit();
    CheckBox1 = new QCheckBox(QStringLiteral("代收货款"));
    Edit19 = edit();
    ComboBox4 = comboBox();
    SpeedButton16 = button(QStringLiteral("－"));
    SpeedButton16->setToolTip(QStringLiteral("删除"));
    SpeedButton15 = button(QStringLiteral("＋"));
    SpeedButton15->setToolTip(QStringLiteral("添加"));
    Edit7 = edit();
    SpeedButton12 = button(kMore);

    // Puts two widgets into one grid cell; the first takes the spare width and the second keeps
    // its own size.
    auto pair = [](QWidget* a, QWidget* b) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a, 1);
        h->addWidget(b);
        return w;
    };
    int r = 0;
    g->addWidget(caption(QStringLiteral("订单编号：")), r, 0);
    g->addWidget(Edit1, r, 1);
    g->addWidget(caption(QStringLiteral("创建时间：")), r, 2);
    g->addWidget(Edit2, r, 3);
    g->addWidget(caption(QStringLiteral("买家ID：")), r, 4);
    g->addWidget(Edit10, r, 5);
    ++r;
    g->addWidget(caption(QStringLiteral("收件人："), "red"), r, 0);
    g->addWidget(Edit5, r, 1);
    g->addWidget(caption(QStringLiteral("手机："), "teal"), r, 2);
    g->addWidget(Edit13, r, 3);
    g->addWidget(caption(QStringLiteral("固话："), "teal"), r, 4);
    g->addWidget(Edit14, r, 5);
    ++r;
    g->addWidget(caption(QStringLiteral("省份："), "red"), r, 0);
    g->addWidget(ComboBox1, r, 1);
    g->addWidget(caption(QStringLiteral("城市："), "red"), r, 2);
    g->addWidget(ComboBox2, r, 3);
    g->addWidget(caption(QStringLiteral("区县：")), r, 4);
    g->addWidget(ComboBox3, r, 5);
    ++r;
    g->addWidget(caption(QStringLiteral("街道乡镇：")), r, 0);
    g->addWidget(Edit11, r, 1);
    g->addWidget(caption(QStringLiteral("具体地址："), "red"), r, 2);
    g->addWidget(Edit9, r, 3, 1, 3);
    ++r;
    g->addWidget(caption(QStringLiteral("品名："), "red"), r, 0);
    g->addWidget(ComboBox5, r, 1);
    g->addWidget(caption(QStringLiteral("规格：")), r, 2);
    g->addWidget(Edit15, r, 3);
    g->addWidget(caption(QStringLiteral("编码：")), r, 4);
    g->addWidget(Edit6, r, 5);
    ++r;
    g->addWidget(caption(QStringLiteral("单价：")), r, 0);
    g->addWidget(Edit17, r, 1);
    g->addWidget(caption(QStringLiteral("数量：")), r, 2);
    g->addWidget(Edit3, r, 3);
    g->addWidget(caption(QStringLiteral("折扣：")), r, 4);
    g->addWidget(pair(Edit18, new QLabel(QStringLiteral("%"))), r, 5);
    ++r;
    g->addWidget(caption(QStringLiteral("运费：")), r, 0);
    g->addWidget(pair(Edit16, CheckBox4), r, 1);
    g->addWidget(caption(QStringLiteral("实收总额：")), r, 2);
    g->addWidget(pair(Edit4, CheckBox1), r, 3);
    g->addWidget(caption(QStringLiteral("备注：")), r, 4);
    g->addWidget(Edit19, r, 5);
    ++r;
    auto* senderBox = new QWidget;
    auto* sh = new QHBoxLayout(senderBox);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(2);
    sh->addWidget(ComboBox4, 1);
    sh->addWidget(SpeedButton16);
    sh->addWidget(SpeedButton15);
    g->addWidget(caption(QStringLiteral("发件人：")), r, 0);
    g->addWidget(senderBox, r, 1);
    g->addWidget(caption(QStringLiteral("发件人电话：")), r, 2);
    g->addWidget(Edit7, r, 3);
    // The caption and Edit8 share one cell. That works because both are hidden and take no space;
    // to show them, give each its own column.
    auto* insuredLabel = caption(QStringLiteral("保价："));
    insuredLabel->hide();
    g->addWidget(insuredLabel, r, 4);
    g->addWidget(Edit8, r, 4);
    g->addWidget(SpeedButton12, r, 5, Qt::AlignRight);
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);
    // The starting texts 100, 1 and 0 are set above, so no handler runs for them and the form does
    // not count as changed.
    WireEntryFields();
}

// The entry fields' handlers; connected once the fields hold their first values.
void TForm10::WireEntryFields()
{
    connect(SpeedButton12, &QToolButton::clicked, this, [this] { SpeedButton12Click(); });
    connect(SpeedButton15, &QToolButton::clicked, this, [this] { SpeedButton15Click(); });
    connect(SpeedButton16, &QToolButton::clicked, this, [this] { SpeedButton16Click(); });
    connect(ComboBox5, &QComboBox::editTextChanged, this, [this] { ComboBox5Change(); });
    connect(ComboBox4, &QComboBox::activated, this, [this](int i) { ComboBox4CloseUp(i); });
    connect(ComboBox4, &QComboBox::editTextChanged, this, [this] { EntryChanged = 1; });
    connect(Edit7, &QLineEdit::textChanged, this, [this] { Edit7Change(); });
    // Opening the province box runs its drop-down and close-up handlers back to back and then
    // returns false, so the combo box's own list stays shut.
    static_cast<RegionBox*>(ComboBox1)->BeforePopup = [this] {
        ComboBox1DropDown();
        ComboBox1CloseUp();
        return false;
    };
    static_cast<RegionBox*>(ComboBox2)->BeforePopup = [this] { ComboBox2DropDown(); return true; };
    static_cast<RegionBox*>(ComboBox3)->BeforePopup = [this] { ComboBox3DropDown(); return true; };
    ComboBox2->setMaxVisibleItems(20);
    ComboBox3->setMaxVisibleItems(20);
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::editTextChanged, this, [this] { ComboBox2Change(); });
    connect(ComboBox3, &QComboBox::editTextChanged, this, [this] { ComboBox3Change(); });
    connect(Edit10, &QLineEdit::textChanged, this, [this] { Edit10Change(); });
    connect(Edit11, &QLineEdit::textChanged, this, [this] { Edit11Change(); });
    connect(Edit5, &QLineEdit::textChanged, this, [this] { Edit5Change(); });
    connect(Edit9, &QLineEdit::textChanged, this, [this] { Edit9Change(); });
    connect(Edit13, &QLineEdit::textChanged, this, [this] { Edit13Change(); });
    connect(Edit14, &QLineEdit::textChanged, this, [this] { Edit14Change(); });
    // One handler for 代收货款 and 到付.
    for (QCheckBox* c : {CheckBox1, CheckBox4})
        connect(c, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(Edit6, &QLineEdit::textChanged, this, [this] { Edit6Change(); });
    connect(Edit15, &QLineEdit::textChanged, this, [this] { Edit15Change(); });
    connect(Edit3, &QLineEdit::textChanged, this, [this] { Edit3Change(); });
    connect(Edit17, &QLineEdit::textChanged, this, [this] { Edit17Change(); });
    // One handler for 运费, 折扣, 保价 and 备注.
    for (QLineEdit* e : {Edit16, Edit18, Edit8, Edit19})
        connect(e, &QLineEdit::textChanged, this, [this] { Edit16Change(); });
    // Only these four fields report key presses. The filter sees a key before the field handles
    // it, so TotalPending is already 1 when the resulting textChanged arrives. Text set by the
    // program sends no key press and leaves the flag alone.
    for (QLineEdit* e : {Edit17, Edit3, Edit16, Edit18})
        e->installEventFilter(this);
}

// The item grid with its 添加, 分单 and 删除 buttons.
void TForm10::BuildItemPanel(QVBoxLayout* body)
{
    auto* items = new QHBoxLayout;
    auto* itemButtons = new QVBoxLayout;
    SpeedButton1 = button(QStringLiteral("添加"));
    SpeedButton11 = button(QStringLiteral("分单"));
    SpeedButton2 = button(QStringLiteral("删除"));
    for (QToolButton* b : {SpeedButton1, SpeedButton11, SpeedButton2})
        itemButtons->addWidget(b);
    itemButtons->addStretch();
    DBGridEh1 = new QTableView;
    DBGridEh1->setModel(MemTableEh1);
    DBGridEh1->setFixedHeight(91);
    DBGridEh1->setTabKeyNavigation(false); // arrows move between cells; Tab goes on to 订单信息
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Moving a header changes the display order only; the model's column numbers stay as they are.
    DBGridEh1->horizontalHeader()->setSectionsMovable(true);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(20);
    // One width for each grid column. The loop runs up to ItemBuffer::ColumnCount, so a new column
    // needs a width here too, or the loop reads past the end of the array.
    const int widths[] = {17, 228, 90, 77, 66, 59};
    for (int c = 0; c < ItemBuffer::ColumnCount; ++c)
        DBGridEh1->setColumnWidth(c, widths[c]);
    items->addLayout(itemButtons);
    items->addWidget(DBGridEh1, 1);
    body->addLayout(items);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SpeedButton11Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(DBGridEh1, &QTableView::clicked, this, [this](const QModelIndex& i) { DBGridEh1CellClick(i); });
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection made to an earlier one would no longer report row changes.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { DBGridEh1ColExit(); });
    DBGridEh1->installEventFilter(this);
}

// The pasted order text and its three formats.
void TForm10::BuildPastePanel(QVBoxLayout* body)
{
    auto* paste = new QGridLayout;
    Label73 = new QLabel(QStringLiteral("订单信息："));
    Label73->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Memo1 = new vt::ui::PlainTextBox;
    Memo1->setMinimumHeight(60);
    Memo1->setTabChangesFocus(true); // Tab goes on to the formats and 识别
    Label13 = new QLabel(QStringLiteral("省市区县乡镇街道具体地址 收件人 电话"));
    Label13->setStyleSheet(QStringLiteral("color:grey"));
    // The three radio buttons exclude each other because the layout gives them the same parent.
    // Another radio button placed directly in this window would join the group.
    RadioButton1 = new QRadioButton(QStringLiteral("格式1（收件信息，格式顺序任意，有无分隔符均可）"));
    RadioButton2 = new QRadioButton(QStringLiteral("格式2（品名+换行+收件信息）"));
    RadioButton3 = new QRadioButton(QStringLiteral("格式3（收件信息+换行+品名）"));
    paste->addWidget(Label73, 0, 0);
    paste->addWidget(Memo1, 0, 1);
    paste->addWidget(Label13, 1, 1);
    auto* radios = new QHBoxLayout;
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3})
        radios->addWidget(b);
    radios->addStretch();
    paste->addLayout(radios, 2, 1);
    paste->setColumnStretch(1, 1);
    paste->setRowStretch(0, 1);
    body->addLayout(paste, 1);
    // clicked is sent for the user's choice but not for setChecked, which is why FormCreate sets
    // the hint in Label13 itself.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });
    // Both objects are watched because they receive different events: key presses arrive at the
    // text box, mouse presses at its viewport.
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
}

// The row of actions under the pasted text: 识别, 粘贴, 增单, 清空, the auto-clear options, 帮助, 确定, 取消.
void TForm10::BuildActionRow(QVBoxLayout* body)
{
    auto* actions = new QHBoxLayout;
    SpeedButton4 = button(QStringLiteral("识别"));
    SpeedButton5 = button(QStringLiteral("粘贴"));
    SpeedButton6 = button(QStringLiteral("增单"));
    SpeedButton7 = button(QStringLiteral("清空"));
    SpeedButton13 = button(QStringLiteral("点增单或确定后自动清空："));
    SpeedButton9 = button(QStringLiteral(" 帮 助"));
    SpeedButton8 = button(QStringLiteral("确定"));
    SpeedButton10 = button(QStringLiteral("取消"));
    for (QToolButton* b : {SpeedButton4, SpeedButton5, SpeedButton6, SpeedButton7, SpeedButton13})
        actions->addWidget(b);
    actions->addStretch();
    for (QToolButton* b : {SpeedButton9, SpeedButton8, SpeedButton10})
        actions->addWidget(b);
    body->addLayout(actions);
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButton13, &QToolButton::clicked, this, [this] { SpeedButton13Click(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { SpeedButton10Click(); });
}

// The auto-clear options panel, over the window.
void TForm10::BuildClearOptionsPanel()
{
    Panel9 = new QFrame(this);
    Panel9->setFrameShape(QFrame::Box);
    Panel9->setAutoFillBackground(true);
    auto* p9 = new QHBoxLayout(Panel9);
    p9->setContentsMargins(8, 1, 2, 1); // no taller than the row of actions it lies on
    CheckBox2 = new QCheckBox(QStringLiteral("品名规格"));
    CheckBox3 = new QCheckBox(QStringLiteral("识别信息"));
    Button3 = new QPushButton(QStringLiteral("确定"));
    SpeedButton14 = button(QStringLiteral("×"));
    p9->addWidget(new QLabel(QStringLiteral("点增单或确定后自动清空：")));
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox2, CheckBox3, Button3, SpeedButton14})
        p9->addWidget(w);
    Panel9->adjustSize();
    Panel9->hide();
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(SpeedButton14, &QToolButton::clicked, this, [this] { SpeedButton14Click(); });
}

// The help panel, over the window.
void TForm10::BuildHelpPanel()
{
    Panel5 = new QFrame(this);
    Panel5->setFrameShape(QFrame::Box);
    Panel5->setAutoFillBackground(true);
    auto* p5 = new QVBoxLayout(Panel5);
    auto* help = new QLabel(QStringLiteral(
        "直接在各栏录入收件信息和商品，点“增单”保存；或把订单信息粘贴到“订单信息”框，点“识别”自动填写。\n"
        "格式1：收件信息，顺序任意，可用空格、逗号或换行分隔；格式2：品名换行后接收件信息；格式3：收件信息换行后接品名。\n"
        "信息中“发件人”或“寄件人”后的内容作为发件人。一单多件商品请点“更多”在表格中添加。"));
    help->setWordWrap(true);
    Button1 = new QPushButton(QStringLiteral("关闭"));
    p5->addWidget(help);
    p5->addWidget(Button1, 0, Qt::AlignRight);
    // The width is fixed before adjustSize, so that the height is worked out for the help text
    // wrapped at 520 pixels.
    Panel5->setFixedWidth(520);
    Panel5->adjustSize();
    Panel5->hide();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// The split-quantity panel of 分单, over the window.
void TForm10::BuildSplitPanel()
{
    Panel20 = new QFrame(this);
    Panel20->setObjectName(QStringLiteral("Panel20"));
    Panel20->setFrameShape(QFrame::Box);
    Panel20->setAutoFillBackground(true);
    auto* l = new QHBoxLayout(Panel20);
    Edit20 = new QLineEdit;
    Button2 = new QPushButton(QStringLiteral("确定"));
    SpeedButton41 = new QToolButton;
    SpeedButton41->setText(QStringLiteral("×"));
    l->addWidget(new QLabel(QStringLiteral("拆分数量：")));
    l->addWidget(Edit20);
    l->addWidget(Button2);
    l->addWidget(SpeedButton41);
    Panel20->adjustSize();
    Panel20->hide();
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(SpeedButton41, &QToolButton::clicked, this, [this] { SpeedButton41Click(); });
}

// Watches Panel8 for loss of focus, the paste box for keys and clicks, the grid for row insertion
// and the four amount fields for typing. Except for the grid's insertion keys, events are passed
// on, so the widgets still handle them as usual.
bool TForm10::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Panel8) {
        if (e->type() == QEvent::FocusOut)
            Panel8Exit();
        return QWidget::eventFilter(watched, e);
    }
    // The check that Memo1 is set guards the viewport() call, which needs an existing text box.
    if (watched == Memo1 || (Memo1 && watched == Memo1->viewport())) {
        if (e->type() == QEvent::KeyPress)
            Memo1KeyDown(static_cast<QKeyEvent*>(e));
        if (e->type() == QEvent::MouseButtonPress)
            Memo1MouseDown(static_cast<QMouseEvent*>(e));
        return QWidget::eventFilter(watched, e);
    }
    if (watched == DBGridEh1 && e->type() == QEvent::KeyPress) {
        // Starting a new row in the grid (Insert, or Down on the last row) inserts a row.
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Down starts a new row only on the last row; on the others it goes to the grid and moves
        // the selection.
        const bool last = CurrentItemRow() == MemTableEh1->rowCount() - 1;
        // The handler's result decides what becomes of the key: true swallows it, false lets the
        // grid handle it as well.
        if (key == Qt::Key_Insert || (key == Qt::Key_Down && last))
            return MemTableEh1AfterInsert();
        return QWidget::eventFilter(watched, e);
    }
    if (e->type() == QEvent::KeyPress) {
        if (watched == Edit17)
            Edit17KeyPress();
        else if (watched == Edit3)
            Edit3KeyPress();
        else if (watched == Edit16)
            Edit16KeyPress();
        else if (watched == Edit18)
            Edit18KeyPress();
    }
    return QWidget::eventFilter(watched, e);
}

void TForm10::SpeedButton9Click()
{
    Panel5->move(scaled(88), Image10->height() + scaled(8));
    Panel5->show();
    Panel5->raise();
}

void TForm10::Button1Click()
{
    Panel5->hide();
}

void TForm10::Edit5Change()
{
    EntryChanged = 1;
    // Emptying the field counts as a change, but does not by itself raise NewOrdersPending.
    if (!Edit5->text().isEmpty())
        editingSlice()->NewOrdersPending = 1;
}

void TForm10::Edit9Change()
{
    EntryChanged = 1;
    if (!Edit9->text().isEmpty())
        editingSlice()->NewOrdersPending = 1;
}

void TForm10::Edit13Change()
{
    EntryChanged = 1;
    // Filling the field while the window is hidden, as when a stored order is loaded, does not
    // raise NewOrdersPending; a change in the open window does.
    if (isVisible())
        editingSlice()->NewOrdersPending = 1;
}

void TForm10::Edit14Change()
{
    EntryChanged = 1;
    if (isVisible())
        editingSlice()->NewOrdersPending = 1;
}

void TForm10::Edit10Change()
{
    EntryChanged = 1;
}

void TForm10::Edit11Change()
{
    EntryChanged = 1;
}

void TForm10::CheckBox1Click()
{
    // The toggled signal is also sent when the program sets a box. LoadStoredOrder does so before
    // show(), and showEvent then puts the flag back to 0.
    EntryChanged = 1;
}

void TForm10::Edit16Change()
{
    EntryChanged = 1;
    // Called for 保价 and 备注 too, as they share this handler, but typing in those two does not set
    // TotalPending.
    TotalChange();
}

// A key typed into an amount field lets the next change recompute the total.
void TForm10::Edit17KeyPress()
{
    TotalPending = 1;
}

void TForm10::Edit3KeyPress()
{
    TotalPending = 1;
}

void TForm10::Edit16KeyPress()
{
    TotalPending = 1;
}

void TForm10::Edit18KeyPress()
{
    TotalPending = 1;
}

// Prepares the window before it is shown: the goods list, the position, the paste format, the
// sender list and the collapsed item area. Several of these steps change fields and so run their
// handlers; showEvent clears the change flags afterwards.
void TForm10::FormCreate()
{
    vt::download::ensureRegionTable(*Db(), editingSlice()->ProgramFolder);
    ComboBox5->clear();
    vt::db::Dataset& goods = editingSlice()->ADOQuery4;
    // Uses the goods query only if it is already open; otherwise the list stays empty.
    if (goods.active()) {
        const int t = goods.fieldIndex(QStringLiteral("品名")), n = goods.fieldIndex(QStringLiteral("简称"));
        for (int row = 1; row <= goods.recordCount(); ++row) {
            const QString shortName = n >= 0 ? goods.valueAt(row, n).toString() : QString();
            // The short name wins when there is one. A row with an empty 简称 is listed under its
            // 品名, and a missing column, with an index below 0, counts as empty.
            ComboBox5->addItem(!shortName.isEmpty() ? shortName : (t >= 0 ? goods.valueAt(row, t).toString() : QString()));
        }
    }
    if (ComboBox5->count() > 0)
        ComboBox5->setCurrentIndex(0);

    if (QScreen* s = screen()) {
        const QRect a = s->geometry();
        move((a.width() - scaled(800)) / 2, (a.height() - scaled(516)) / 2);
    }

    // The remembered value maps unevenly to the formats: 1 to 3 select format 1, 4 selects format
    // 2, and anything else, 0 included, selects format 3.
    const int rd = editingSlice()->f10rd;
    (rd >= 1 && rd <= 3 ? RadioButton1 : rd == 4 ? RadioButton2 : RadioButton3)->setChecked(true);
    Label13->setText(RadioButton1->isChecked()   ? QStringLiteral("省市区县乡镇街道具体地址 收件人 电话")
                     : RadioButton2->isChecked() ? QStringLiteral("商品名称\n姓名电话省市区县乡镇街道具体地址")
                                                 : QStringLiteral("姓名电话省市区县乡镇街道具体地址\n商品名称"));

    ADOQuery2.close();
    ADOQuery2.setConnection(Db());
    ADOQuery2.setSql(QStringLiteral("select sendname,sendphone from sendn"));
    try {
        // A first failure is taken to mean that the sender table does not exist yet: the entry
        // tables are created and the query is tried once more. A second failure is shown, and the
        // sender list then stays empty.
        ADOQuery2.open();
    } catch (const vt::db::DbError&) {
        vt::store::createEntryTables(*Db());
        try {
            ADOQuery2.open();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
        }
    }
    ComboBox4->clear();
    if (ADOQuery2.active())
        for (ADOQuery2.first(); !ADOQuery2.eof(); ADOQuery2.next())
            ComboBox4->addItem(ADOQuery2.asString(QStringLiteral("sendname")));
    // Adding the first item to an empty combo box selects it, so the selection is removed again;
    // otherwise a new order would start with the first sender filled in.
    ComboBox4->setCurrentIndex(-1);

    // The item area starts collapsed; f10m1 opens it again.
    SpeedButton12->setText(kMore);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton11, SpeedButton2, DBGridEh1})
        w->hide();
    // With the grid fixed at 91 pixels this asks for 529 - 91 = 438.
    resize(width(), 529 - DBGridEh1->height());
    // The click adds the 91 pixels back and shows the grid. It must come after the text was set to
    // kMore, since the click handler reads the state from that text.
    if (editingSlice()->f10m1 == 1)
        SpeedButton12->click();
}

void TForm10::showEvent(QShowEvent* e)
{
    // Each showing starts with nothing changed, stored or split. Fields have to be filled before
    // show(), or the filling itself would count as the seller's edit. RowDeleted is not reset here
    // but in LoadStoredOrder and SpeedButton8Click.
    EntryChanged = 0;
    OrderStored = 0;
    ConfirmPass = 0;
    SplitDone = 0;
    editingSlice()->NewOrdersPending = 0;
    QWidget::showEvent(e);
}

int TForm10::Dispatch(const QPoint& pos) const
{
    // The 28 pixels on the right leave out the close button, 25 wide with a margin of 2. In a
    // window 731 wide, a press at x 702 and y 10 gives 2 and drags; at x 703 it gives 1.
    return pos.x() < Image10->width() - 28 && pos.y() < 35 ? 2 : 1;
}

// ---- Item area and options ----

void TForm10::SpeedButton12Click()
{
    const bool expand = SpeedButton12->text() == kMore;
    // Kept in the slice, so that FormCreate can open the item area again.
    editingSlice()->f10m1 = expand ? 1 : 0;
    SpeedButton12->setText(expand ? kLess : kMore);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton11, SpeedButton2, DBGridEh1})
        w->setVisible(expand);
    // Opening adds exactly the height that closing takes away, so repeated clicks do not make the
    // window creep.
    resize(width(), height() + (expand ? 1 : -1) * DBGridEh1->height());
}

void TForm10::SpeedButton13Click()
{
    // The boxes are read from the slice at each opening, so ticks left behind by closing the panel
    // with × are forgotten. Button3Click is what saves them.
    CheckBox2->setChecked(editingSlice()->f10ck2 == 1);
    CheckBox3->setChecked(editingSlice()->f10ck3 == 1);
    // Over its own button in the row of actions, clear of the title bar.
    Panel9->adjustSize();
    const QPoint at = SpeedButton13->mapTo(this, QPoint(0, 0));
    // std::clamp needs its upper limit to be no less than its lower one; the std::max keeps that
    // true even when the panel is wider than the window.
    const int x = std::clamp(at.x(), 0, std::max(0, width() - Panel9->width()));
    const int below = Image10->mapTo(this, QPoint(0, Image10->height())).y();
    // Centres the panel on the button's height, then keeps it below the title band. With a button
    // 22 high and a panel 30 high it starts 4 pixels above the button.
    const int y = std::clamp(at.y() + (SpeedButton13->height() - Panel9->height()) / 2, below,
                             std::max(below, height() - Panel9->height()));
    Panel9->move(x, y);
    Panel9->show();
    Panel9->raise();
}

void TForm10::Button3Click()
{
    editingSlice()->f10ck2 = CheckBox2->isChecked() ? 1 : 0;
    editingSlice()->f10ck3 = CheckBox3->isChecked() ? 1 : 0;
    Panel9->hide();
}

void TForm10::SpeedButton14Click()
{
    Panel9->hide();
}

// ---- Closing ----

// The order fields and item rows as one text; the item fields show the current row, and 实收总额
// is worked out again from the rows as they are picked.
QString TForm10::EntryState() const
{
    QStringList parts;
    for (const QLineEdit* e : {Edit10, Edit5, Edit13, Edit14, Edit11, Edit9, Edit19, Edit16, Edit18, Edit8, Edit7})
        parts << e->text();
    for (const QComboBox* c : {ComboBox1, ComboBox2, ComboBox3, ComboBox4})
        parts << c->currentText();
    // The two boxes become two digits, for example "10" for 代收货款 ticked and 到付 not.
    parts << QString::number(CheckBox1->isChecked()) + QString::number(CheckBox4->isChecked());
    // Control characters separate the parts, one kind inside an item row and another between
    // parts. Text moved from one field to the next therefore gives a different state, which plain
    // joining would miss.
    for (const EntryItem& i : MemTableEh1->rows())
        parts << QStringList{i.title, i.props, i.code, generalNumber(i.price), QString::number(i.quantity), i.id}.join(u'\x1f');
    return parts.join(u'\x1e');
}

// Closes without a question when the form still equals FilledState, so an edit that was typed and
// then undone does not prompt. Yes hands over to 确定, No goes on to close, and Cancel leaves
// everything as it is.
void TForm10::SpeedButton3Click()
{
    // A recipient typed or changed that closing would throw away (nothing was stored, so 确定
    // does not run): the seller is asked first.
    const bool recipient = !Edit5->text().isEmpty() || !ComboBox1->currentText().isEmpty()
        || !Edit13->text().trimmed().isEmpty() || !Edit14->text().trimmed().isEmpty();
    if (RowDeleted == 0 && OrderStored == 0 && SplitDone == 0 && EntryChanged == 1 && recipient
        && EntryState() != FilledState) {
        switch (vt::ui::messageBox(QStringLiteral("订单尚未保存，是否保存？"), QStringLiteral("提示"),
                                   vt::ui::Buttons::YesNoCancel, vt::ui::Icon::Question)) {
        case vt::ui::Yes:
            // 确定 stores it and closes; a refused check keeps the window open to be corrected.
            SpeedButton8->click();
            return;
        case vt::ui::No:
            break;
        default:
            return;
        }
    }
    // A row already deleted or an order already stored still needs the refresh and merge that
    // follow 确定, so closing takes that route instead of just hiding.
    if (RowDeleted == 1 || OrderStored == 1) {
        SpeedButton8->click();
        // 确定 hides the window once its checks pass; a refused check keeps the window open with
        // what was typed, to be corrected.
        if (isVisible())
            return;
    }
    hide();
    // The window no longer holds a stored order.
    editingSlice()->EditedRowId = 0;
}

void TForm10::SpeedButton10Click()
{
    SpeedButton3Click();
}

void TForm10::SpeedButton8Click()
{
    // The recipient is checked while the window still shows, so a refused entry can be corrected.
    const bool recipient = !Edit5->text().isEmpty() || !ComboBox1->currentText().isEmpty()
        || !Edit13->text().trimmed().isEmpty() || !Edit14->text().trimmed().isEmpty();
    // With no recipient, phone or province entered there is nothing to check or store. The method
    // then only closes the window and, if needed, finishes earlier work.
    if (recipient) {
        const QString mobile = Edit13->text().trimmed();
        // The checks stop at the first one that fails, so the seller gets one message at a time.
        // The mobile rule comes last and accepts an empty mobile, because a landline number alone
        // is enough.
        if (Check(ComboBox5->currentText().trimmed().isEmpty(), QStringLiteral("品名必须输入！"), ComboBox5)
            || Check(ComboBox1->currentText().trimmed().isEmpty(), QStringLiteral("省份必须输入！"), ComboBox1)
            || Check(Edit9->text().trimmed().isEmpty(), QStringLiteral("具体地址必须输入！"), Edit9)
            || Check(Edit5->text().trimmed().isEmpty(), QStringLiteral("收件人必须输入！"), Edit5)
            || Check(mobile.isEmpty() && Edit14->text().trimmed().isEmpty(),
                     QStringLiteral("手机和固话必须至少输入一个！"), Edit13)
            || Check(!vt::editing::mobileAccepted(mobile), QStringLiteral("手机号录入有误！"), Edit13))
            return;
    }
    // Taken before the write and the hiding, because the later steps depend on whether a stored
    // order was open when 确定 was pressed.
    const bool modifying = !EditedTid.isEmpty() && editingSlice()->EditedRowId != 0;
    // Has to be read before RowDeleted and OrderStored are reset below, or the merge after a
    // deletion would be skipped.
    const bool stored = RowDeleted == 1 || OrderStored == 1;
    bool written = false;
    // An entry that was not changed, or whose order was split, is not written again here.
    if (recipient && EntryChanged == 1 && SplitDone == 0) {
        // Stored while the window still shows: a refused write (the order changed since the
        // window read it) is followed by nothing, and what the seller typed stays to be seen.
        ConfirmPass = 1;
        written = SpeedButton6Click();
        ConfirmPass = 0;
        if (!written)
            return;
    }
    hide();
    RowDeleted = 0;
    // A new entry with nothing stored or deleted ends here. An opened stored order goes on to the
    // merge even if nothing was written.
    if (!modifying && !stored && OrderStored == 0)
        return;
    OrderStored = 0;
    editingSlice()->OrderPageCommand();
    if (modifying && written)
        AfterModification();
    // Merges the stored orders with waiting ones of the same recipient and builds their contents text.
    editingSlice()->NewOrdersPending = 1;
    // The busy notice stays up until the callback given to jont hides it.
    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在处理，请稍等..."));
    // The window lets its order go now; the list goes to it once the merged rows are shown.
    const qint64 edited = modifying ? editingSlice()->EditedRowId : 0;
    // The id is captured by value because EditedRowId is set to 0 below, perhaps before the
    // callback runs. Form3 is tested again inside, as it may have gone by then, and the notice is
    // hidden whatever result the callback receives.
    editingSlice()->jont([edited](bool) {
        if (Form3)
            Form3->hide();
        if (edited != 0)
            editingSlice()->GoToOrder(edited);
    });
    editingSlice()->EditedRowId = 0;
}

// Follows up a stored correction: it passes the new recipient on for a waybill number already
// issued and brings an archived order back. A database error is shown but does not stop
// SpeedButton8Click from going on to the merge.
void TForm10::AfterModification()
{
    // The stored head row of the edited order decides, not whatever row the list shows now.
    QString number, courier;
    int outb = 0;
    try {
        vt::db::Dataset head(Db());
        head.setSql(QStringLiteral("select 快递单号,快递,outb from shou where tid=:t order by orderno,id"));
        head.setParam(QStringLiteral(":t"), EditedTid);
        head.open();
        // No row carries this tid any more, so there is nothing to follow up.
        if (head.isEmpty())
            return;
        number = head.asString(QStringLiteral("快递单号"));
        courier = head.asString(QStringLiteral("快递"));
        outb = int(head.asInteger(QStringLiteral("outb")));
        // Without a waybill number there is nothing to correct at the courier, but the outb step
        // further down still runs.
        if (!number.isEmpty()) {
            vt::db::Dataset t(Db());
            t.setSql(QStringLiteral("select [group],numbo from report where name=:n"));
            t.setParam(QStringLiteral(":n"), courier);
            t.open();
            // The update is sent only if the courier has a row in report, its group counts as
            // thermal and its numbo is not KT.
            if (!t.isEmpty() && vt::store::thermalGroup(t.asString(QStringLiteral("group")))
                && t.asString(QStringLiteral("numbo")) != QStringLiteral("KT")) {
                // The waybill service gets the corrected recipient for the number already issued,
                // as the list holds it once read again.
                editingSlice()->RefreshShownRow(editingSlice()->EditedRowId);
                editingSlice()->WaybillUpdate(editingSlice()->EditedRowId);
            }
        }
        if (outb == 2) {
            vt::editing::unarchiveOrder(*Db(), editingSlice()->HistoryPath(), EditedTid);
            printingSlice()->PrintTimesPending = 1;
        }
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

// Fills the form from the order whose head row has this id, remembers what was filled in for later
// comparison, and shows the window.
void TForm10::LoadStoredOrder(const vt::orderlist::OrderList& orders, qint64 headId)
{
    const int head = orders.rowOf(headId);
    // List rows count from 1, so a smaller number means that the order is not in the list. The
    // window is then left as it was.
    if (head < 1)
        return;
    const vt::db::Dataset& list = orders.rows();
    // A postcode left from an earlier paste must not be carried over to this order.
    PastedPostcode.clear();
    auto text = [&](const char* column) {
        return list.valueAt(head, list.fieldIndex(QString::fromUtf8(column))).toString();
    };
    RowDeleted = 0;
    EditedTid = text("tid");
    const QList<vt::editing::EntryItem> lines = vt::editing::orderLines(*Db(), list, head);
    LoadItems(lines);
    // Each setText below sends a change signal. The two flags mark that the program is filling the
    // fields, and both must be lowered again before the first item row is selected.
    filling_ = true;
    ItemSync = 1;
    Edit1->setText(text("订单号"));
    Edit2->setText(text("creatime"));
    Edit10->setText(text("昵称"));
    Edit5->setText(text("姓名"));
    Edit13->setText(text("手机"));
    Edit14->setText(text("固话"));
    ComboBox1->setEditText(text("省"));
    ComboBox2->setEditText(text("城市"));
    ComboBox3->setEditText(text("区"));
    Edit11->setText(text("town"));
    // rowValues stores 详细地址 as the town followed by the address, so the town is taken off here.
    // Stored 城关镇1号 with the town 城关镇 shows as 1号; left in, the town would be doubled at the next
    // write.
    Edit9->setText(vt::editing::detailWithoutTown(text("详细地址"), text("town")));
    ComboBox5->setEditText(text("品名"));
    Edit15->setText(text("规格"));
    Edit6->setText(text("商家编码"));
    Edit3->setText(text("数量"));
    Edit17->setText(text("单价"));
    Edit16->setText(text("运费"));
    Edit4->setText(text("付款总额"));
    Edit19->setText(text("卖家备注"));
    Edit8->setText(text("保价金额"));
    ComboBox4->setEditText(text("sendname"));
    Edit7->setText(text("sendphone"));
    // rowValues writes type as cod, d2 or fixed. Both box states are worked out from it in one
    // step, before either box is changed.
    const auto [cod, collect] = vt::editing::paymentBoxes(text("type"), CheckBox4->isChecked());
    CheckBox1->setChecked(cod);
    CheckBox4->setChecked(collect);
    ItemSync = 0;
    filling_ = false;
    SetCurrentItemRow(0);
    // Taken after the first item row is selected, so that whatever this selection does to the
    // fields is already part of the state SpeedButton3Click compares with.
    FilledState = EntryState();
    // The order as the window shows it: the head as the list read it, the other lines as read
    // with them.
    EditedOrder = vt::orderlist::OrderTargets::ofListRows(*Db(), list, {head}, vt::editing::entryHeadColumns());
    QList<qint64> others;
    // The head is already in EditedOrder, so it is left out here and not added twice. Lines whose
    // id is not a number are skipped.
    for (const vt::editing::EntryItem& i : lines)
        if (const auto id = vt::editing::integerOf(i.id); id && *id != EditedOrder.firstId())
            others << *id;
    EditedOrder.append(vt::orderlist::OrderTargets::ofIds(*Db(), others, vt::editing::entryLineColumns()));
    // Kept as the order stood when filled. writeOrder takes such a copy to find out which fields
    // changed, and leaves the columns of untouched fields alone.
    FilledOrder = FormEntry();
    // Showing comes last: showEvent resets EntryChanged and NewOrdersPending, which the filling
    // above may have set.
    show();
    raise();
}
