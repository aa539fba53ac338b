#include "editing/TForm10.h"

#include "editing/Surname.h"
#include "editing/OrderEdit.h"

#include "editing/EditingSlice.h"
#include "printing/PrintingSlice.h"
#include "orderlist/TForm3.h"
#include "download/Regions.h"
#include "orderlist/OrderPageWidgets.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "store/Schema.h"
#include "platform/ui/WindowFit.h"

#include <QHash>
#include <QAction>
#include <algorithm>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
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
#include <QSignalBlocker>
#include <QTabBar>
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

const QString kMore = QStringLiteral("更多︾");
const QString kLess = QStringLiteral("收起︽");

QLabel* caption(const QString& text, const char* starColor = nullptr)
{
    QString html = text.toHtmlEscaped();
    if (starColor)
        html = QStringLiteral("<span style=\"color:%1\">*</span>").arg(QString::fromUtf8(starColor)) + html;
    auto* l = new QLabel(html);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QToolButton* button(const QString& text, QWidget* parent = nullptr)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    return b;
}

// A combo box whose drop-down runs a handler first (the province box shows its panel instead).
class RegionBox : public QComboBox {
public:
    std::function<bool()> BeforePopup; // false: no list is shown
    void showPopup() override
    {
        if (!BeforePopup || BeforePopup())
            QComboBox::showPopup();
    }
};

const QStringList kMunicipalities = {"北京市", "天津市", "上海市", "重庆市"};

QComboBox* comboBox()
{
    auto* c = new RegionBox;
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

} // namespace

TForm10::TForm10(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("自由订单"));
    vt::ui::dragWindowBy(this, this, {.inside = [this](const QPoint& p) { return Dispatch(p) == 2; }});
    QFont f(QStringLiteral("SimSun"));
    f.setPixelSize(12);
    setFont(f);
    MemTableEh1 = new ItemBuffer(*this);
    BuildControls();
    vt::ui::pressOnEscape(this, SpeedButton3);
}

TForm10::~TForm10()
{
    if (Form10 == this)
        Form10 = nullptr;
}

vt::db::Connection* TForm10::Db() const
{
    return &editingSlice()->ADOConnection2;
}

void TForm10::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 6);
    root->setSpacing(4);

    Image10 = new QLabel;
    Image10->setFixedHeight(27);
    Image10->setAutoFillBackground(true);
    Image10->setStyleSheet(QStringLiteral("background-color:#2f6fb5"));
    auto* band = new QHBoxLayout(Image10);
    band->setContentsMargins(8, 0, 2, 0);
    Label10 = new QLabel(QStringLiteral("自由订单"));
    Label10->setStyleSheet(QStringLiteral("color:white;font-weight:bold"));
    SpeedButton3 = button(QStringLiteral("×"));
    SpeedButton3->setFixedSize(25, 23);
    band->addWidget(Label10);
    band->addStretch();
    band->addWidget(SpeedButton3);
    root->addWidget(Image10);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    root->addLayout(body, 1);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(5);
    body->addLayout(g);
    auto edit = [] { return new QLineEdit; };
    Edit1 = edit();
    Edit1->setReadOnly(true);
    Edit2 = edit();
    Edit2->setReadOnly(true);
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
    Edit18->setText(QStringLiteral("100"));
    Edit6 = edit();
    Edit3 = edit();
    Edit3->setText(QStringLiteral("1"));
    Edit16 = edit();
    Edit16->setText(QStringLiteral("0"));
    CheckBox4 = new QCheckBox(QStringLiteral("到付"));
    Edit8 = edit();
    Edit8->setText(QStringLiteral("0"));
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
    auto* insuredLabel = caption(QStringLiteral("保价："));
    insuredLabel->hide();
    g->addWidget(insuredLabel, r, 4);
    g->addWidget(Edit8, r, 4);
    g->addWidget(SpeedButton12, r, 5, Qt::AlignRight);
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);

    // Item area.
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
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->horizontalHeader()->setSectionsMovable(true);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(20);
    const int widths[] = {17, 228, 90, 77, 66, 59};
    for (int c = 0; c < ItemBuffer::ColumnCount; ++c)
        DBGridEh1->setColumnWidth(c, widths[c]);
    items->addLayout(itemButtons);
    items->addWidget(DBGridEh1, 1);
    body->addLayout(items);

    // Pasted text.
    auto* paste = new QGridLayout;
    Label73 = new QLabel(QStringLiteral("订单信息："));
    Label73->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Memo1 = new QPlainTextEdit;
    Memo1->setMinimumHeight(60);
    Label13 = new QLabel(QStringLiteral("省市区县乡镇街道具体地址 收件人 电话"));
    Label13->setStyleSheet(QStringLiteral("color:grey"));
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

    // The auto-clear options panel, over the window.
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

    // Help panel.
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
    Panel5->setFixedWidth(520);
    Panel5->adjustSize();
    Panel5->hide();

    BuildProvincePanel();
    resize(731, 529);

    // Handlers.
    // Split-quantity panel.
    Panel20 = new QFrame(this);
    Panel20->setObjectName(QStringLiteral("Panel20"));
    Panel20->setFrameShape(QFrame::Box);
    Panel20->setAutoFillBackground(true);
    {
        auto* l = new QHBoxLayout(Panel20);
        Edit20 = new QLineEdit;
        Button2 = new QPushButton(QStringLiteral("确定"));
        SpeedButton41 = new QToolButton;
        SpeedButton41->setText(QStringLiteral("×"));
        l->addWidget(new QLabel(QStringLiteral("拆分数量：")));
        l->addWidget(Edit20);
        l->addWidget(Button2);
        l->addWidget(SpeedButton41);
    }
    Panel20->adjustSize();
    Panel20->hide();
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SpeedButton11Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(SpeedButton41, &QToolButton::clicked, this, [this] { SpeedButton41Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8Click(); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { SpeedButton10Click(); });
    connect(SpeedButton12, &QToolButton::clicked, this, [this] { SpeedButton12Click(); });
    connect(SpeedButton13, &QToolButton::clicked, this, [this] { SpeedButton13Click(); });
    connect(SpeedButton14, &QToolButton::clicked, this, [this] { SpeedButton14Click(); });
    connect(SpeedButton15, &QToolButton::clicked, this, [this] { SpeedButton15Click(); });
    connect(SpeedButton16, &QToolButton::clicked, this, [this] { SpeedButton16Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(DBGridEh1, &QTableView::clicked, this, [this](const QModelIndex& i) { DBGridEh1CellClick(i); });
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { DBGridEh1ColExit(); });
    connect(ComboBox5, &QComboBox::editTextChanged, this, [this] { ComboBox5Change(); });
    connect(ComboBox4, &QComboBox::activated, this, [this](int i) { ComboBox4CloseUp(i); });
    connect(ComboBox4, &QComboBox::editTextChanged, this, [this] { EntryChanged = 1; });
    connect(Edit7, &QLineEdit::textChanged, this, [this] { Edit7Change(); });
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
    for (QLineEdit* e : {Edit17, Edit3, Edit16, Edit18})
        e->installEventFilter(this);
    DBGridEh1->installEventFilter(this);
}

bool TForm10::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Panel8) {
        if (e->type() == QEvent::FocusOut)
            Panel8Exit();
        return QWidget::eventFilter(watched, e);
    }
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
        const bool last = CurrentItemRow() == MemTableEh1->rowCount() - 1;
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

// A paste gesture (Ctrl+V, Shift+Insert or the context menu) arms the next change.
void TForm10::Memo1KeyDown(const QKeyEvent* e)
{
    if (e->matches(QKeySequence::Paste))
        PasteArmed = 1;
}

void TForm10::Memo1MouseDown(const QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        PasteArmed = 1;
}

// A new grid row becomes a copy of the item fields instead of a blank one; true when the
// insert was taken over.
bool TForm10::MemTableEh1AfterInsert()
{
    if (ItemSync == 1)
        return false;
    SpeedButton1->click();
    return true;
}

void TForm10::MemTableEh1AfterEdit()
{
    EntryChanged = 1;
}

void TForm10::DBGridEh1ColExit()
{
    if (ItemSync == 1)
        return;
    TotalPending = 0;
    RowToFields();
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
    EntryChanged = 1;
}

void TForm10::Edit6Change()
{
    FieldToRow(ItemBuffer::Code, Edit6->text());
}

void TForm10::Edit15Change()
{
    FieldToRow(ItemBuffer::Props, Edit15->text());
}

void TForm10::Edit3Change()
{
    FieldToRow(ItemBuffer::Quantity, Edit3->text());
    TotalChange();
}

void TForm10::Edit17Change()
{
    FieldToRow(ItemBuffer::Price, Edit17->text());
    TotalChange();
}

void TForm10::Edit16Change()
{
    EntryChanged = 1;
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

void TForm10::FormCreate()
{
    vt::download::ensureRegionTable(*Db(), editingSlice()->ProgramFolder);
    ComboBox5->clear();
    vt::db::Dataset& goods = editingSlice()->ADOQuery4;
    if (goods.active()) {
        const int t = goods.fieldIndex(QStringLiteral("品名")), n = goods.fieldIndex(QStringLiteral("简称"));
        for (int row = 1; row <= goods.recordCount(); ++row) {
            const QString shortName = n >= 0 ? goods.valueAt(row, n).toString() : QString();
            ComboBox5->addItem(!shortName.isEmpty() ? shortName : (t >= 0 ? goods.valueAt(row, t).toString() : QString()));
        }
    }
    if (ComboBox5->count() > 0)
        ComboBox5->setCurrentIndex(0);

    if (QScreen* s = screen()) {
        const QRect a = s->geometry();
        move((a.width() - scaled(800)) / 2, (a.height() - scaled(516)) / 2);
    }

    const int rd = editingSlice()->f10rd;
    (rd >= 1 && rd <= 3 ? RadioButton1 : rd == 4 ? RadioButton2 : RadioButton3)->setChecked(true);
    Label13->setText(RadioButton1->isChecked()   ? QStringLiteral("省市区县乡镇街道具体地址 收件人 电话")
                     : RadioButton2->isChecked() ? QStringLiteral("商品名称\n姓名电话省市区县乡镇街道具体地址")
                                                 : QStringLiteral("姓名电话省市区县乡镇街道具体地址\n商品名称"));

    ADOQuery2.close();
    ADOQuery2.setConnection(Db());
    ADOQuery2.setSql(QStringLiteral("select sendname,sendphone from sendn"));
    try {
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
    ComboBox4->setCurrentIndex(-1);

    // The item area starts collapsed; f10m1 opens it again.
    SpeedButton12->setText(kMore);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton11, SpeedButton2, DBGridEh1})
        w->hide();
    resize(width(), 529 - DBGridEh1->height());
    if (editingSlice()->f10m1 == 1)
        SpeedButton12->click();
}

void TForm10::showEvent(QShowEvent* e)
{
    EntryChanged = 0;
    OrderStored = 0;
    ConfirmPass = 0;
    SplitDone = 0;
    editingSlice()->NewOrdersPending = 0;
    QWidget::showEvent(e);
}

int TForm10::Dispatch(const QPoint& pos) const
{
    return pos.x() < Image10->width() - 28 && pos.y() < 35 ? 2 : 1;
}

// ---- Item rows ----

int TForm10::CurrentItemRow() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    if (i.isValid())
        return i.row();
    return MemTableEh1->rowCount() > 0 ? 0 : -1;
}

void TForm10::SetCurrentItemRow(int r)
{
    if (r < 0 || r >= MemTableEh1->rowCount())
        return;
    const int column = DBGridEh1->currentIndex().isValid() ? DBGridEh1->currentIndex().column() : 1;
    DBGridEh1->setCurrentIndex(MemTableEh1->index(r, column));
}

void TForm10::LoadItems(const QList<EntryItem>& rows)
{
    // The rows pass through itemp as they are staged there for the grid.
    QList<EntryItem> loaded = rows;
    try {
        vt::db::Connection& c = *Db();
        vt::db::Transaction t(c);
        c.exec(QStringLiteral("delete from itemp"));
        vt::db::Statement ins(c, QStringLiteral(
            "insert into itemp (gid,编码,品名,规格,单价,数量,id) values (:gid,:code,:title,:props,:price,:qty,:id)"));
        for (const EntryItem& i : rows) {
            ins.bind(":gid", i.gid).bind(":code", i.code).bind(":title", i.title).bind(":props", i.props)
                .bind(":price", i.price).bind(":qty", i.quantity).bind(":id", i.id);
            ins.exec();
        }
        vt::db::Statement q(c, QStringLiteral("select gid,编码,品名,规格,单价,数量,id from itemp order by 编号"));
        loaded.clear();
        while (q.next())
            loaded.append({q.asString(2), q.asString(3), q.asString(1), q.asFloat(4), q.asInteger(5), q.asString(6),
                           int(q.asInteger(0))});
        t.commit();
    } catch (const vt::db::DbError&) {
        loaded = rows;
    }
    ItemSync = 1;
    MemTableEh1->setRows(loaded);
    SetCurrentItemRow(0);
    ItemSync = 0;
}

void TForm10::RowToFields()
{
    const int r = CurrentItemRow();
    if (r < 0)
        return;
    const EntryItem i = MemTableEh1->rows()[r];
    filling_ = true;
    ComboBox5->setEditText(i.title);
    Edit6->setText(i.code);
    Edit15->setText(i.props);
    Edit17->setText(generalNumber(i.price));
    Edit3->setText(QString::number(i.quantity));
    filling_ = false;
}

void TForm10::FieldToRow(int column, const QString& text)
{
    EntryChanged = 1;
    const int r = CurrentItemRow();
    if (filling_ || r < 0)
        return;
    ItemSync = 1;
    EntryItem& i = MemTableEh1->row(r);
    switch (column) {
    case ItemBuffer::Title: i.title = text; break;
    case ItemBuffer::Props: i.props = text; break;
    case ItemBuffer::Code: i.code = text; break;
    case ItemBuffer::Price: i.price = numberOf(text).value_or(0); break;
    case ItemBuffer::Quantity: i.quantity = integerOf(text).value_or(1); break;
    }
    MemTableEh1->rowChanged(r);
    ItemSync = 0;
}

void TForm10::ComboBox5Change()
{
    FieldToRow(ItemBuffer::Title, ComboBox5->currentText());
}

void TForm10::TotalChange()
{
    if (TotalPending == 1) {
        TotalPending = 0;
        RecomputeTotal();
    }
}

void TForm10::RecomputeTotal()
{
    if (const auto t = vt::editing::orderTotal(MemTableEh1->rows(), Edit18->text(), Edit16->text()))
        Edit4->setText(generalNumber(*t));
}

void TForm10::SpeedButton1Click()
{
    ItemSync = 1;
    const int r = MemTableEh1->append(FormItem());
    EntryChanged = 1;
    SetCurrentItemRow(r);
    RecomputeTotal();
    ItemSync = 0;
}

void TForm10::DBGridEh1CellClick(const QModelIndex& index)
{
    if (index.isValid() && index.column() == ItemBuffer::Gid)
        MemTableEh1->setData(index, MemTableEh1->rows()[index.row()].gid == 1 ? 0 : 1, Qt::EditRole);
    if (ItemSync == 1)
        return;
    TotalPending = 0;
    RowToFields();
}

void TForm10::SpeedButton2Click()
{
    if (CurrentItemRow() == 0) {
        vt::ui::showMessage(QStringLiteral("主订单无法删除,请选择下面的子订单!"));
        return;
    }
    odel();
    TotalPending = 0;
    RecomputeTotal();
}

void TForm10::odel()
{
    const int r = CurrentItemRow();
    if (r < 0)
        return;
    RowDeleted = 1;
    const QString id = MemTableEh1->rows()[r].id;
    if (const auto n = integerOf(id)) {
        try {
            Db()->exec(QStringLiteral("delete from shou where id=:id"), {{":id", *n}});
        } catch (const vt::db::DbError&) {
        }
    }
    MemTableEh1->removeAt(r);
    SetCurrentItemRow(std::min(r, MemTableEh1->rowCount() - 1));
    RowToFields();
    // The remaining lines of the order are renumbered in the order list.
    vt::db::Dataset& list = editingSlice()->ADOQuery1;
    if (!list.active())
        return;
    const int count = MemTableEh1->rowCount();
    try {
        for (int n = 0; n < count; ++n) {
            const auto rowId = integerOf(MemTableEh1->rows()[n].id);
            if (rowId && list.locate(QStringLiteral("id"), *rowId)) {
                list.edit();
                list.setValue(QStringLiteral("ordercount"), count);
                list.setValue(QStringLiteral("orderno"), n + 1);
                list.post();
            }
        }
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
}

// ---- Item area and options ----

void TForm10::SpeedButton12Click()
{
    const bool expand = SpeedButton12->text() == kMore;
    editingSlice()->f10m1 = expand ? 1 : 0;
    SpeedButton12->setText(expand ? kLess : kMore);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton1, SpeedButton11, SpeedButton2, DBGridEh1})
        w->setVisible(expand);
    resize(width(), height() + (expand ? 1 : -1) * DBGridEh1->height());
}

void TForm10::SpeedButton13Click()
{
    CheckBox2->setChecked(editingSlice()->f10ck2 == 1);
    CheckBox3->setChecked(editingSlice()->f10ck3 == 1);
    // Over its own button in the row of actions, clear of the title bar.
    Panel9->adjustSize();
    const QPoint at = SpeedButton13->mapTo(this, QPoint(0, 0));
    const int x = std::clamp(at.x(), 0, std::max(0, width() - Panel9->width()));
    const int below = Image10->mapTo(this, QPoint(0, Image10->height())).y();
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

void TForm10::SpeedButton3Click()
{
    if (RowDeleted == 1 || OrderStored == 1) {
        SpeedButton8->click();
        // 确定 hides the window once its checks pass; a refused check keeps the window open with
        // what was typed, to be corrected.
        if (isVisible())
            return;
    }
    hide();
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
    if (recipient) {
        const QString mobile = Edit13->text().trimmed();
        if (Check(ComboBox5->currentText().trimmed().isEmpty(), QStringLiteral("品名必须输入！"), ComboBox5)
            || Check(ComboBox1->currentText().trimmed().isEmpty(), QStringLiteral("省份必须输入！"), ComboBox1)
            || Check(Edit5->text().trimmed().isEmpty(), QStringLiteral("收件人必须输入！"), Edit5)
            || Check(mobile.isEmpty() && Edit14->text().trimmed().isEmpty(),
                     QStringLiteral("手机和固话必须至少输入一个！"), Edit13)
            || Check(!vt::editing::mobileAccepted(mobile), QStringLiteral("手机号录入有误！"), Edit13))
            return;
    }
    const bool modifying = !EditedTid.isEmpty() && editingSlice()->EditedRowId != 0;
    const bool stored = RowDeleted == 1 || OrderStored == 1;
    hide();
    ConfirmPass = 1;
    if (recipient && EntryChanged == 1 && SplitDone == 0)
        SpeedButton6Click();
    ConfirmPass = 0;
    RowDeleted = 0;
    if (!modifying && !stored && OrderStored == 0)
        return;
    OrderStored = 0;
    editingSlice()->OrderPageCommand();
    if (modifying && EntryChanged == 1)
        AfterModification();
    // Merges the stored orders with waiting ones of the same recipient and builds their contents text.
    editingSlice()->NewOrdersPending = 1;
    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在处理，请稍等..."));
    editingSlice()->jont();
    if (Form3)
        Form3->hide();
    if (editingSlice()->EditedListRow > 0)
        editingSlice()->GoToListRow(editingSlice()->EditedListRow);
}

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
        if (head.isEmpty())
            return;
        number = head.asString(QStringLiteral("快递单号"));
        courier = head.asString(QStringLiteral("快递"));
        outb = int(head.asInteger(QStringLiteral("outb")));
        if (!number.isEmpty()) {
            vt::db::Dataset t(Db());
            t.setSql(QStringLiteral("select [group],numbo from report where name=:n"));
            t.setParam(QStringLiteral(":n"), courier);
            t.open();
            if (!t.isEmpty() && t.asString(QStringLiteral("group")) == QStringLiteral("热敏")
                && t.asString(QStringLiteral("numbo")) != QStringLiteral("KT")) {
                // The waybill service gets the corrected recipient for the number already issued.
                if (editingSlice()->EditedListRow > 0)
                    editingSlice()->GoToListRow(editingSlice()->EditedListRow);
                editingSlice()->WaybillUpdate();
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

void TForm10::LoadStoredOrder(const vt::db::Dataset& list, int head)
{
    PastedPostcode.clear();
    auto text = [&](const char* column) {
        return list.valueAt(head, list.fieldIndex(QString::fromUtf8(column))).toString();
    };
    RowDeleted = 0;
    EditedTid = text("tid");
    LoadItems(vt::editing::orderLines(*Db(), list, head));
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
    const auto [cod, collect] = vt::editing::paymentBoxes(text("type"), CheckBox4->isChecked());
    CheckBox1->setChecked(cod);
    CheckBox4->setChecked(collect);
    ItemSync = 0;
    filling_ = false;
    SetCurrentItemRow(0);
    show();
    raise();
}

// ---- Splitting ----

void TForm10::SpeedButton11Click()
{
    if (editingSlice()->EditedRowId == 0 || EditedTid.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("分单仅用于已合并订单的修改，新录入订单请使用增单分别录入！"));
        return;
    }
    if (editingSlice()->CheckBox47 && editingSlice()->CheckBox47->isChecked()) {
        vt::ui::showMessage(QStringLiteral("请先在基础设置中取消订单自动合并，否则会重新合并！"));
        return;
    }
    if (Check(Edit5->text().isEmpty(), QStringLiteral("收件人必须输入！"), Edit5)
        || Check(ComboBox1->currentText().isEmpty(), QStringLiteral("省份必须输入！"), ComboBox1))
        return;
    Edit13->setText(Edit13->text().trimmed());
    if (Check(Edit13->text().isEmpty() && Edit14->text().trimmed().isEmpty(),
              QStringLiteral("手机和固话必须至少输入一个！"), Edit13)
        || Check(!vt::editing::mobileAccepted(Edit13->text()), QStringLiteral("手机号录入有误！"), Edit13))
        return;
    SpeedButton11->setFocus(); // ends a pending cell edit
    const QList<EntryItem>& items = MemTableEh1->rows();
    if (items.size() < 2) {
        if (items.size() == 1 && items.first().quantity > 1) {
            Panel20->move((width() - Panel20->width()) / 2, DBGridEh1->geometry().top());
            Panel20->show();
            Panel20->raise();
        } else {
            vt::ui::showMessage(QStringLiteral("数量小于2，无法拆分，请在订单处理中点右键使用一单多包！"));
        }
        return;
    }
    int ticked = -1;
    for (int i = 0; i < items.size() && ticked < 0; ++i)
        if (items[i].gid == 1)
            ticked = i;
    if (ticked < 0) {
        vt::ui::showMessage(QStringLiteral("请勾选需要拆分的订单！"));
        return;
    }
    if (ticked == 0) {
        vt::ui::showMessage(QStringLiteral("主订单无法被拆分,请选择下面子订单!"));
        return;
    }
    filling_ = true;
    const EntryItem& first = items.first();
    if (ComboBox5->currentText().isEmpty())
        ComboBox5->setEditText(first.title);
    filling_ = false;
    if (Check(ComboBox5->currentText().isEmpty(), QStringLiteral("品名必须输入！"), ComboBox5))
        return;
    if (Edit9->text().isEmpty() && Edit11->text().isEmpty())
        Edit9->setText(QStringLiteral("\u3000"));
    // Region names typed in front of the detail address are not stored twice.
    Edit9->setText(vt::editing::stripLeadingRegion(
        Edit9->text(), {ComboBox1->currentText(), ComboBox2->currentText(), ComboBox3->currentText(), Edit11->text()}));

    vt::editing::EntryOrder o = FormOrder();
    o.items = items;
    SplitDone = 1;
    try {
        o.TableDistrict = vt::editing::tableDistrict(vt::editing::districtsOfCity(*Db(), o.city), o.district);
        const QDateTime now = QDateTime::currentDateTime();
        const QList<qint64> ids = vt::editing::splitTicked(*Db(), o, vt::editing::MakeOrderId(now, vt::editing::tickCount()));
        QList<EntryItem> stay;
        for (const EntryItem& i : items)
            if (i.gid != 1)
                stay << i;
        for (int i = 0; i < stay.size() && i < ids.size(); ++i)
            stay[i].id = QString::number(ids[i]);
        LoadItems(stay);
    } catch (const vt::db::DbError& e) {
        SplitDone = 0;
        vt::ui::showError(e.message());
        return;
    }
    RefreshListAfterSplit();
}

void TForm10::RefreshListAfterSplit()
{
    if (editingSlice()->ADOQuery1.active()) {
        try {
            editingSlice()->ADOQuery1.requery();
            editingSlice()->FillGridTable();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
        }
    }
    if (editingSlice()->EditedListRow > 0)
        editingSlice()->GoToListRow(editingSlice()->EditedListRow);
    if (QTabBar* notes = editingSlice()->TabControl5; notes && vt::orderlist::selectedTab(notes) == 1)
        vt::orderlist::setTabNone(notes);
}

void TForm10::Button2Click()
{
    const int r = std::max(0, CurrentItemRow());
    if (r >= MemTableEh1->rowCount())
        return;
    EntryItem& item = MemTableEh1->row(r);
    bool ok = false;
    const qint64 n = Edit20->text().trimmed().toLongLong(&ok);
    if (!ok) {
        vt::ui::showError(QStringLiteral("“%1”不是有效的整数值。").arg(Edit20->text()));
        return;
    }
    if (n >= item.quantity || n < 1) {
        vt::ui::showMessage(QStringLiteral("拆分发货数量应小于已有数量！"));
        return;
    }
    const auto id = integerOf(item.id);
    try {
        const auto tid = id ? vt::editing::splitQuantity(*Db(), *id, n) : std::nullopt;
        if (!tid)
            return;
        EditedTid = *tid;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    ItemSync = 1;
    item.quantity = n;
    MemTableEh1->rowChanged(r);
    Edit3->setText(QString::number(n));
    ItemSync = 0;
    Panel20->hide();
    SplitDone = 1;
    RefreshListAfterSplit();
}

void TForm10::SpeedButton41Click()
{
    Panel20->hide();
}

// ---- Entry of a new order ----

void TForm10::NewOrderNumber()
{
    const QDateTime now = QDateTime::currentDateTime();
    Edit2->setText(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    Edit1->setText(vt::editing::MakeOrderId(now, vt::editing::tickCount()));
}

void TForm10::ClearRecipient()
{
    PastedPostcode.clear();
    for (QLineEdit* e : {Edit10, Edit5, Edit13, Edit11, Edit14, Edit9, Edit19})
        e->clear();
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3})
        c->setEditText(QString());
}

bool TForm10::OpenNewOrder()
{
    if (!editingSlice()->odedit())
        return false;
    RowDeleted = 0;
    LoadItems({FormItem()});
    editingSlice()->EditedRowId = 0;
    NewOrderNumber();
    EditedTid = Edit1->text();
    ClearRecipient();
    show();
    raise();
    activateWindow();
    return true;
}

void TForm10::CopyHistoryRow(const vt::db::Dataset& row)
{
    auto text = [&row](const char* column) { return row.asString(QString::fromUtf8(column)); };
    Edit5->setText(text("姓名"));
    ComboBox1->setEditText(text("省"));
    ComboBox2->setEditText(text("城市"));
    ComboBox3->setEditText(text("区"));
    Edit13->setText(text("手机"));
    Edit14->setText(text("固话"));
    Edit11->setText(text("town"));
    ComboBox5->setEditText(text("品名"));
    Edit15->setText(text("规格"));
    Edit3->setText(text("数量"));
    Edit10->setText(text("昵称"));
    Edit9->setText(text("详细地址"));
    // The order writer stores 详细地址 as 街道乡镇 + 具体地址; this takes it apart again.
    if (Edit9->text().startsWith(Edit11->text()))
        Edit9->setText(Edit9->text().mid(Edit11->text().size()));
    CheckBox1->setChecked(row.asBoolean(QStringLiteral("cod")));
    Edit4->setText(text("付款总额"));
    Edit16->setText(text("运费"));
    Edit17->setText(text("单价"));
}

// The item fields as an item row. Texts that are not numbers count as the column defaults, as
// empty ones do.
EntryItem TForm10::FormItem() const
{
    EntryItem i;
    i.title = ComboBox5->currentText();
    i.props = Edit15->text();
    i.code = Edit6->text();
    i.price = numberOf(Edit17->text()).value_or(0);
    i.quantity = integerOf(Edit3->text()).value_or(1);
    return i;
}

// The order as the form's fields hold it; the item fields and rows are left to the caller.
vt::editing::EntryOrder TForm10::FormOrder() const
{
    vt::editing::EntryOrder o;
    o.tid = EditedTid;
    o.orderNumber = Edit1->text();
    o.created = Edit2->text();
    o.buyer = Edit10->text();
    o.recipient = Edit5->text();
    o.mobile = Edit13->text();
    o.phone = Edit14->text();
    o.province = ComboBox1->currentText();
    o.city = ComboBox2->currentText();
    o.district = ComboBox3->currentText();
    o.town = Edit11->text();
    o.address = Edit9->text();
    o.remark = Edit19->text();
    o.senderName = ComboBox4->currentText();
    o.senderPhone = Edit7->text();
    o.freight = Edit16->text();
    o.insured = Edit8->text();
    o.received = Edit4->text();
    o.cashOnDelivery = CheckBox1->isChecked();
    o.freightCollect = CheckBox4->isChecked();
    return o;
}

bool TForm10::Check(bool failed, const QString& message, QWidget* focus)
{
    if (failed) {
        vt::ui::showMessage(message);
        focus->setFocus();
    }
    return failed;
}

void TForm10::SpeedButton6Click()
{
    if (Check(Edit5->text().isEmpty(), QStringLiteral("收件人必须输入！"), Edit5)
        || Check(ComboBox1->currentText().isEmpty(), QStringLiteral("省份必须输入！"), ComboBox1))
        return;
    Edit13->setText(Edit13->text().trimmed());
    const QString mobile = Edit13->text();
    if (Check(mobile.isEmpty() && Edit14->text().trimmed().isEmpty(), QStringLiteral("手机和固话必须至少输入一个！"), Edit13)
        || Check(!vt::editing::mobileAccepted(mobile), QStringLiteral("手机号录入有误！"), Edit13))
        return;

    // A pending edit in the grid ends; the head row and the item fields fill each other's gaps.
    if (DBGridEh1->isVisible())
        SpeedButton6->setFocus();
    if (MemTableEh1->rowCount() > 0) {
        EntryItem& head = MemTableEh1->row(0);
        if (!head.title.isEmpty()) {
            filling_ = true;
            if (ComboBox5->currentText().isEmpty())
                ComboBox5->setEditText(head.title);
            if (Edit15->text().isEmpty())
                Edit15->setText(head.props);
            if (Edit6->text().isEmpty())
                Edit6->setText(head.code);
            if (Edit17->text().isEmpty())
                Edit17->setText(generalNumber(head.price));
            if (Edit3->text().isEmpty())
                Edit3->setText(QString::number(head.quantity));
            filling_ = false;
        } else if (!ComboBox5->currentText().isEmpty()) {
            ItemSync = 1;
            head.title = ComboBox5->currentText().trimmed();
            head.props = Edit15->text().trimmed();
            head.code = Edit6->text().trimmed();
            head.price = numberOf(Edit17->text()).value_or(0);
            head.quantity = integerOf(Edit3->text()).value_or(1);
            MemTableEh1->rowChanged(0);
            ItemSync = 0;
        }
    }
    if (Check(ComboBox5->currentText().isEmpty(), QStringLiteral("品名必须输入！"), ComboBox5))
        return;

    if (Edit9->text().isEmpty() && Edit11->text().isEmpty())
        Edit9->setText(QStringLiteral("\u3000"));

    vt::editing::EntryOrder o = FormOrder();
    o.priceText = Edit17->text();
    o.quantityText = Edit3->text();
    o.items = MemTableEh1->rows();
    if (o.items.size() <= 1) {
        EntryItem single = FormItem();
        if (!o.items.isEmpty())
            single.id = o.items.first().id;
        o.items = {single};
    }
    try {
        o.TableDistrict = vt::editing::tableDistrict(vt::editing::districtsOfCity(*Db(), o.city), o.district);
        vt::db::Transaction t(*Db());
        const QList<qint64> ids = vt::editing::writeOrder(*Db(), o);
        if (!PastedPostcode.isEmpty() && !ids.isEmpty())
            Db()->exec(QStringLiteral("update shou set 邮编=:p where id=:id"), {{":p", PastedPostcode}, {":id", ids.first()}});
        t.commit();
    } catch (const vt::db::DbError& e) {
        // Nothing was stored; the input stays for another try.
        vt::ui::showError(e.message());
        return;
    }
    OrderStored = 1;
    const QString senderPhone = Edit7->text().trimmed();
    if (!senderPhone.isEmpty())
        RememberSender(senderPhone, ComboBox4->currentText().trimmed());
    if (MemTableEh1->rowCount() > 1) {
        const EntryItem& last = MemTableEh1->rows().last();
        filling_ = true;
        ComboBox5->setEditText(last.title);
        Edit15->setText(last.props);
        Edit17->setText(generalNumber(last.price));
        Edit6->setText(last.code);
        Edit3->setText(QString::number(last.quantity));
        filling_ = false;
    }

    if (editingSlice()->f10ck3 == 1)
        Memo1->clear();
    if (ConfirmPass != 1) {
        NewOrderNumber();
        if (editingSlice()->EditedRowId == 0)
            EditedTid = Edit1->text();
    }
    ClearRecipient();
    if (editingSlice()->f10ck2 == 1) {
        ComboBox5->setEditText(QString());
        for (QLineEdit* e : {Edit15, Edit17, Edit6, Edit4})
            e->clear();
        Edit3->setText(QStringLiteral("1"));
        Edit8->setText(QStringLiteral("0"));
        Edit16->setText(QStringLiteral("0"));
        Edit18->setText(QStringLiteral("100"));
    }
    if (ConfirmPass != 1 && editingSlice()->ADOQuery1.active()) {
        try {
            editingSlice()->ADOQuery1.requery();
            editingSlice()->FillGridTable();
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
        }
    }
    if (QTabBar* tabs = editingSlice()->TabControl2) {
        const int tab = vt::orderlist::selectedTab(tabs);
        if ((tab == 2 || (tab >= 4 && tab <= 7)) && editingSlice()->EditedRowId == 0) {
            tabs->setCurrentIndex(1);
            editingSlice()->TabControl2Change();
        }
    }
    if (QTabBar* notes = editingSlice()->TabControl5; notes && vt::orderlist::selectedTab(notes) == 1)
        vt::orderlist::setTabNone(notes);
}

void TForm10::SpeedButton5Click()
{
    Memo1->clear();
    PasteArmed = 1;
    if (const QClipboard* clip = QGuiApplication::clipboard())
        Memo1->setPlainText(clip->text());
    if (!Memo1->toPlainText().isEmpty())
        SpeedButton4->click();
}

void TForm10::SpeedButton7Click()
{
    PastedPostcode.clear();
    for (QLineEdit* e : {Edit10, Edit5, Edit6, Edit13, Edit11, Edit14, Edit9, Edit19, Edit15, Edit17, Edit4, Edit7})
        e->clear();
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3, ComboBox5, ComboBox4})
        c->setEditText(QString());
    Memo1->clear();
    Edit18->setText(QStringLiteral("100"));
    Edit8->setText(QStringLiteral("0"));
    Edit16->setText(QStringLiteral("0"));
    Edit3->setText(QStringLiteral("1"));
    CheckBox1->setChecked(false);
    CheckBox4->setChecked(false);
}

// ---- Sender list ----

bool TForm10::RememberSender(const QString& phone, const QString& name)
{
    if (!ADOQuery2.active())
        return false;
    try {
        if (ADOQuery2.locate(QStringLiteral("sendphone"), phone)) {
            const int row = ADOQuery2.recNo();
            ADOQuery2.edit();
            ADOQuery2.setValue(QStringLiteral("sendname"), name);
            ADOQuery2.post();
            ComboBox4->setItemText(row - 1, name);
            ComboBox4->setCurrentIndex(row - 1);
            return true;
        }
        ADOQuery2.append();
        ADOQuery2.setValue(QStringLiteral("sendphone"), phone);
        ADOQuery2.setValue(QStringLiteral("sendname"), name);
        ADOQuery2.post();
        ComboBox4->addItem(name);
    } catch (const vt::db::DbError& e) {
        ADOQuery2.cancel();
        vt::ui::showError(e.message());
    }
    return false;
}

void TForm10::ComboBox4CloseUp(int index)
{
    if (index < 0 || !ADOQuery2.moveTo(index + 1))
        return;
    SenderPicking = 1;
    Edit7->setText(ADOQuery2.asString(QStringLiteral("sendphone")));
    SenderPicking = 0;
}

void TForm10::Edit7Change()
{
    EntryChanged = 1;
    if (SenderPicking != 1 && ADOQuery2.active()
        && ADOQuery2.locate(QStringLiteral("sendphone"), Edit7->text().trimmed()))
        ComboBox4->setCurrentIndex(ADOQuery2.recNo() - 1);
    SenderPicking = 0;
}

void TForm10::SpeedButton15Click()
{
    const QString phone = Edit7->text().trimmed(), name = ComboBox4->currentText().trimmed();
    if (phone.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("请输入电话号码！"));
        return;
    }
    if (name.isEmpty()) {
        vt::ui::showMessage(QStringLiteral("请输入发件人！"));
        return;
    }
    if (RememberSender(phone, name))
        vt::ui::showMessage(QStringLiteral("电话号码已存在！"));
}

void TForm10::SpeedButton16Click()
{
    if (!ADOQuery2.active())
        return;
    const QString typed = ComboBox4->currentText(), name = typed.trimmed();
    try {
        if (ADOQuery2.locate(QStringLiteral("sendname"), typed)) {
            ADOQuery2.edit();
            ADOQuery2.setValue(QStringLiteral("sendname"), name);
            ADOQuery2.post();
        }
        if (!ADOQuery2.locate(QStringLiteral("sendname"), name))
            return;
        const int row = ADOQuery2.recNo();
        ComboBox4->removeItem(row - 1);
        ADOQuery2.remove();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    SenderPicking = 1;
    if (ADOQuery2.isEmpty()) {
        ComboBox4->setCurrentIndex(-1);
        ComboBox4->setEditText(QString());
        Edit7->clear();
    } else {
        ComboBox4->setCurrentIndex(ADOQuery2.recNo() - 1);
        Edit7->setText(ADOQuery2.asString(QStringLiteral("sendphone")));
    }
    SenderPicking = 0;
}

// ---- Region pickers ----

void TForm10::BuildProvincePanel()
{
    Panel8 = new QFrame(this);
    Panel8->setObjectName(QStringLiteral("Panel8"));
    Panel8->setFixedSize(scaled(393), scaled(177));
    Panel8->setAutoFillBackground(true);
    Panel8->setStyleSheet(QStringLiteral("QFrame#Panel8{background:#e8e8e8;border:1px solid #999}"));
    Panel8->setFocusPolicy(Qt::StrongFocus);
    auto* g = new QGridLayout(Panel8);
    g->setContentsMargins(6, 6, 6, 6);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    struct P { const char* label; const char* caption; };
    const QList<QPair<const char*, QList<P>>> rows = {
        {"A B C F", {{"Label44", "安徽"}, {"Label45", "北京"},
                     {"Label46", "重庆"}, {"Label49", "福建"}}},
        {"G", {{"Label37", "广东"}, {"Label38", "广西"},
               {"Label39", "贵州"}, {"Label65", "甘肃"}}},
        {"H", {{"Label22", "黑龙江"}, {"Label25", "河北"},
               {"Label26", "河南"}, {"Label27", "湖北"},
               {"Label28", "湖南"}, {"Label29", "海南"}}},
        {"J L N", {{"Label41", "吉林"}, {"Label51", "江苏"},
                   {"Label42", "江西"}, {"Label58", "辽宁"},
                   {"Label47", "内蒙古"}, {"Label48", "宁夏"}}},
        {"S Q", {{"Label31", "上海"}, {"Label34", "山东"},
                 {"Label32", "山西"}, {"Label33", "陕西"},
                 {"Label35", "四川"}, {"Label53", "青海"}}},
        {"T X Y Z", {{"Label50", "天津"}, {"Label54", "新疆"},
                     {"Label55", "西藏"}, {"Label57", "云南"},
                     {"Label56", "浙江"}}},
        {"", {{"Label66", "香港"}, {"Label67", "澳门"}, {"Label68", "台湾"}}},
    };
    for (int r = 0; r < rows.size(); ++r) {
        auto* head = new QLabel(QString::fromUtf8(rows[r].first));
        head->setStyleSheet(QStringLiteral("color:#c00;font-weight:bold"));
        g->addWidget(head, r, 0);
        for (int c = 0; c < rows[r].second.size(); ++c) {
            const P& p = rows[r].second[c];
            QToolButton* b = button(QString::fromUtf8(p.caption));
            b->setObjectName(QString::fromUtf8(p.label));
            b->setAutoRaise(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QToolButton::clicked, this, ProvinceHandler(b->objectName()));
            g->addWidget(b, r, c + 1);
        }
    }
    SpeedButton25 = button(QStringLiteral("×"));
    SpeedButton25->setFocusPolicy(Qt::NoFocus);
    g->addWidget(SpeedButton25, 0, 7, Qt::AlignRight | Qt::AlignTop);
    connect(SpeedButton25, &QToolButton::clicked, this, [this] { SpeedButton25Click(); });
    Panel8->installEventFilter(this);
    Panel8->hide();
}

void TForm10::SpeedButton25Click()
{
    Panel8->hide();
    Panel8Exit();
}

// The click handler of a province button by its label name.
void (TForm10::*TForm10::ProvinceHandler(const QString& label))()
{
    static const QHash<QString, void (TForm10::*)()> handlers = {
        {QStringLiteral("Label44"), &TForm10::Label44Click},
        {QStringLiteral("Label45"), &TForm10::Label45Click},
        {QStringLiteral("Label46"), &TForm10::Label46Click},
        {QStringLiteral("Label49"), &TForm10::Label49Click},
        {QStringLiteral("Label37"), &TForm10::Label37Click},
        {QStringLiteral("Label38"), &TForm10::Label38Click},
        {QStringLiteral("Label39"), &TForm10::Label39Click},
        {QStringLiteral("Label65"), &TForm10::Label65Click},
        {QStringLiteral("Label22"), &TForm10::Label22Click},
        {QStringLiteral("Label25"), &TForm10::Label25Click},
        {QStringLiteral("Label26"), &TForm10::Label26Click},
        {QStringLiteral("Label27"), &TForm10::Label27Click},
        {QStringLiteral("Label28"), &TForm10::Label28Click},
        {QStringLiteral("Label29"), &TForm10::Label29Click},
        {QStringLiteral("Label41"), &TForm10::Label41Click},
        {QStringLiteral("Label51"), &TForm10::Label51Click},
        {QStringLiteral("Label42"), &TForm10::Label42Click},
        {QStringLiteral("Label58"), &TForm10::Label58Click},
        {QStringLiteral("Label47"), &TForm10::Label47Click},
        {QStringLiteral("Label48"), &TForm10::Label48Click},
        {QStringLiteral("Label31"), &TForm10::Label31Click},
        {QStringLiteral("Label34"), &TForm10::Label34Click},
        {QStringLiteral("Label32"), &TForm10::Label32Click},
        {QStringLiteral("Label33"), &TForm10::Label33Click},
        {QStringLiteral("Label35"), &TForm10::Label35Click},
        {QStringLiteral("Label53"), &TForm10::Label53Click},
        {QStringLiteral("Label50"), &TForm10::Label50Click},
        {QStringLiteral("Label54"), &TForm10::Label54Click},
        {QStringLiteral("Label55"), &TForm10::Label55Click},
        {QStringLiteral("Label57"), &TForm10::Label57Click},
        {QStringLiteral("Label56"), &TForm10::Label56Click},
        {QStringLiteral("Label66"), &TForm10::Label66Click},
        {QStringLiteral("Label67"), &TForm10::Label67Click},
        {QStringLiteral("Label68"), &TForm10::Label68Click},
    };
    return handlers.value(label);
}

void TForm10::Label44Click()
{
    ProvincePicked(QStringLiteral("安徽省"), QString());
}

void TForm10::Label45Click()
{
    ProvincePicked(QStringLiteral("北京市"), QStringLiteral("北京市"));
}

void TForm10::Label46Click()
{
    ProvincePicked(QStringLiteral("重庆市"), QStringLiteral("重庆市"));
}

void TForm10::Label49Click()
{
    ProvincePicked(QStringLiteral("福建省"), QString());
}

void TForm10::Label37Click()
{
    ProvincePicked(QStringLiteral("广东省"), QString());
}

void TForm10::Label38Click()
{
    ProvincePicked(QStringLiteral("广西壮族自治区"), QString());
}

void TForm10::Label39Click()
{
    ProvincePicked(QStringLiteral("贵州省"), QString());
}

void TForm10::Label65Click()
{
    ProvincePicked(QStringLiteral("甘肃省"), QString());
}

void TForm10::Label22Click()
{
    ProvincePicked(QStringLiteral("黑龙江省"), QString());
}

void TForm10::Label25Click()
{
    ProvincePicked(QStringLiteral("河北省"), QString());
}

void TForm10::Label26Click()
{
    ProvincePicked(QStringLiteral("河南省"), QString());
}

void TForm10::Label27Click()
{
    ProvincePicked(QStringLiteral("湖北省"), QString());
}

void TForm10::Label28Click()
{
    ProvincePicked(QStringLiteral("湖南省"), QString());
}

void TForm10::Label29Click()
{
    ProvincePicked(QStringLiteral("海南省"), QString());
}

void TForm10::Label41Click()
{
    ProvincePicked(QStringLiteral("吉林省"), QString());
}

void TForm10::Label51Click()
{
    ProvincePicked(QStringLiteral("江苏省"), QString());
}

void TForm10::Label42Click()
{
    ProvincePicked(QStringLiteral("江西省"), QString());
}

void TForm10::Label58Click()
{
    ProvincePicked(QStringLiteral("辽宁省"), QString());
}

void TForm10::Label47Click()
{
    ProvincePicked(QStringLiteral("内蒙古自治区"), QString());
}

void TForm10::Label48Click()
{
    ProvincePicked(QStringLiteral("宁夏回族自治区"), QString());
}

void TForm10::Label31Click()
{
    ProvincePicked(QStringLiteral("上海市"), QStringLiteral("上海市"));
}

void TForm10::Label34Click()
{
    ProvincePicked(QStringLiteral("山东省"), QString());
}

void TForm10::Label32Click()
{
    ProvincePicked(QStringLiteral("山西省"), QString());
}

void TForm10::Label33Click()
{
    ProvincePicked(QStringLiteral("陕西省"), QString());
}

void TForm10::Label35Click()
{
    ProvincePicked(QStringLiteral("四川省"), QString());
}

void TForm10::Label53Click()
{
    ProvincePicked(QStringLiteral("青海省"), QString());
}

void TForm10::Label50Click()
{
    ProvincePicked(QStringLiteral("天津市"), QStringLiteral("天津市"));
}

void TForm10::Label54Click()
{
    ProvincePicked(QStringLiteral("新疆维吾尔自治区"), QString());
}

void TForm10::Label55Click()
{
    ProvincePicked(QStringLiteral("西藏自治区"), QString());
}

void TForm10::Label57Click()
{
    ProvincePicked(QStringLiteral("云南省"), QString());
}

void TForm10::Label56Click()
{
    ProvincePicked(QStringLiteral("浙江省"), QString());
}

void TForm10::Label66Click()
{
    ProvincePicked(QStringLiteral("香港"), QString());
}

void TForm10::Label67Click()
{
    ProvincePicked(QStringLiteral("澳门"), QString());
}

void TForm10::Label68Click()
{
    ProvincePicked(QStringLiteral("台湾"), QString());
}

QToolButton* TForm10::ProvinceLabel(const QString& name) const
{
    return Panel8->findChild<QToolButton*>(name);
}

void TForm10::ComboBox1DropDown()
{
    ProvinceBeforePick = ComboBox1->currentText();
}

void TForm10::ComboBox1CloseUp()
{
    Panel8->move(scaled(5), scaled(125));
    Panel8->show();
    Panel8->raise();
    Panel8->setFocus();
}

void TForm10::ProvincePicked(const QString& province, const QString& city)
{
    ComboBox1->setEditText(province);
    if (!city.isEmpty())
        ComboBox2->setEditText(city);
    Panel8->hide();
    Panel8Exit();
}

void TForm10::Panel8Exit()
{
    if (ComboBox1->currentText() == ProvinceBeforePick)
        return;
    ProvinceBeforePick = ComboBox1->currentText();
    ComboBox1Change();
}

void TForm10::ComboBox1Change()
{
    EntryChanged = 1;
    if (!kMunicipalities.contains(ComboBox1->currentText()))
        ComboBox2->setEditText(QString());
    ComboBox3->setEditText(QString());
    ClearRegionList(ComboBox2);
    ClearRegionList(ComboBox3);
}

void TForm10::ComboBox2Change()
{
    EntryChanged = 1;
    ComboBox3->setEditText(QString());
    ClearRegionList(ComboBox3);
}

void TForm10::ComboBox3Change()
{
    EntryChanged = 1;
}

void TForm10::ClearRegionList(QComboBox* box)
{
    // Only the list goes; the typed text stays.
    const QString text = box->currentText();
    const QSignalBlocker quiet(box);
    box->clear();
    box->setEditText(text);
}

void TForm10::FillRegionList(QComboBox* box, const QString& sql, const QString& key)
{
    if (box->count() > 0)
        return;
    QStringList names;
    try {
        vt::db::Statement q(*Db(), sql);
        q.bind(":k", key);
        while (q.next())
            if (const QString n = q.asString(0); !n.isEmpty())
                names << n;
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    const QString text = box->currentText();
    const QSignalBlocker quiet(box);
    box->addItems(names);
    box->setCurrentIndex(names.indexOf(text));
    box->setEditText(text);
}

void TForm10::ComboBox2DropDown()
{
    FillRegionList(ComboBox2, QStringLiteral("select 城市 from code where 省份=:k group by 城市"), ComboBox1->currentText());
}

void TForm10::ComboBox3DropDown()
{
    FillRegionList(ComboBox3, QStringLiteral("select 地区 from code where 城市=:k order by 代码"), ComboBox2->currentText());
}

// ---------------------------------------------------------------------------------------------
// Pasted recipient text.

void TForm10::RadioButton1Click()
{
    Label13->setText(QStringLiteral("省市区县乡镇街道具体地址 收件人 电话"));
    editingSlice()->f10rd = vt::editing::RecipientOnly;
}

void TForm10::RadioButton2Click()
{
    Label13->setText(QStringLiteral("商品名称\n姓名电话省市区县乡镇街道具体地址"));
    editingSlice()->f10rd = vt::editing::GoodsFirst;
}

void TForm10::RadioButton3Click()
{
    Label13->setText(QStringLiteral("姓名电话省市区县乡镇街道具体地址\n商品名称"));
    editingSlice()->f10rd = vt::editing::GoodsLast;
}

void TForm10::Memo1Change()
{
    if (PasteArmed != 1)
        return;
    PasteArmed = 0;
    PastedText = Memo1->toPlainText();
    PastedText.remove(QLatin1Char('\r'));
}

const vt::editing::RegionIndex& TForm10::Regions()
{
    // Read again while the table is still empty.
    if (!regions_ || regions_->rows().isEmpty()) {
        QList<vt::editing::RegionRow> rows;
        try {
            vt::db::Statement q(*Db(), QStringLiteral("select 省份, 城市, 地区 from code order by rowid"));
            while (q.next())
                rows.append({q.asString(0).trimmed(), q.asString(1).trimmed(), q.asString(2).trimmed()});
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
        }
        regions_ = std::make_unique<vt::editing::RegionIndex>(rows);
    }
    return *regions_;
}

const vt::editing::SurnameDictionary* TForm10::Surnames()
{
    return vt::editing::SurnameDictionary::load(editingSlice()->ProgramFolder + QStringLiteral("nav.dc"));
}

QString TForm10::rname(const QString& window)
{
    const vt::editing::SurnameDictionary* d = Surnames();
    if (!d) {
        vt::ui::showMessage(QStringLiteral("文件缺失，请重新安装程序！"));
        return QString();
    }
    return vt::editing::pickName(window, *d);
}

void TForm10::SetAddressFields(const vt::editing::AddressParts& a)
{
    // Province first: its change handler clears city and district.
    ComboBox1->setEditText(a.province);
    ComboBox2->setEditText(a.city);
    ComboBox3->setEditText(a.district);
    Edit11->setText(a.town);
    Edit9->setText(a.detail);
}

void TForm10::addr(const QString& text)
{
    SetAddressFields(vt::editing::completeAddress(text, Regions()));
}

void TForm10::ShowRecognition(const vt::editing::Recognition& r)
{
    // A postcode goes with the order when it is stored; an ID-card number to the remark.
    PastedPostcode = r.postcode;
    if (!r.idNumber.isEmpty() && !Edit19->text().contains(r.idNumber))
        Edit19->setText((Edit19->text().trimmed() + QLatin1Char(' ') + r.idNumber).trimmed());
    if (r.hasSender) {
        ComboBox4->setEditText(r.senderName);
        Edit7->setText(r.senderPhone);
    }
    Edit13->setText(r.mobile);
    Edit14->setText(r.phone);
    Edit5->setText(r.name);
    SetAddressFields(r.address);
}

void TForm10::radaddr3(const QString& text)
{
    const vt::editing::SurnameDictionary* d = Surnames();
    const vt::editing::Recognition r =
        vt::editing::RecipientRecognizer(Regions(), d).recognize(text, vt::editing::RecipientOnly);
    if (!d && r.name.isEmpty())
        vt::ui::showMessage(QStringLiteral("文件缺失，请重新安装程序！"));
    ShowRecognition(r);
}

void TForm10::SpeedButton4Click()
{
    if (Memo1->toPlainText().trimmed().isEmpty()) {
        SpeedButton5->click();
        return;
    }
    EntryChanged = 1;
    ClearRegionList(ComboBox2);
    ClearRegionList(ComboBox3);
    const int format = RadioButton2->isChecked() ? vt::editing::GoodsFirst
                       : RadioButton3->isChecked() ? vt::editing::GoodsLast
                                                   : vt::editing::RecipientOnly;
    PastedText = Memo1->toPlainText().trimmed();
    RecognitionRetries = 0;
    const vt::editing::SurnameDictionary* d = Surnames();
    const vt::editing::Recognition r = vt::editing::RecipientRecognizer(Regions(), d).recognize(PastedText, format);
    if (r.hasGoods) {
        ComboBox5->setEditText(r.goodsName);
        if (r.hasProps) {
            Edit15->setText(r.goodsProps);
            Edit3->setText(r.goodsQuantity);
        }
        const int row = CurrentItemRow();
        if (row >= 0) {
            ItemSync = 1;
            MemTableEh1->row(row).title = ComboBox5->currentText();
            MemTableEh1->rowChanged(row);
            ItemSync = 0;
        }
    }
    if (!d && r.name.isEmpty())
        vt::ui::showMessage(QStringLiteral("文件缺失，请重新安装程序！"));
    ShowRecognition(r);

    // The fields checked against the region table once more.
    vt::editing::AddressParts f{ComboBox1->currentText(), ComboBox2->currentText(), ComboBox3->currentText(),
                                Edit11->text(), Edit9->text()};
    const QStringList messages = vt::editing::checkRegions(f, Regions());
    SetAddressFields(f);
    for (const QString& m : messages)
        vt::ui::showMessage(m);
}
