// The basic-settings page: the goods group's layout, contents-text options and filter words, download mode, keep days,
// the ship prompt option, the server name and the accounts command.
#include "orderlist/SettingsPage.h"
#include "orderlist/LoginSlice.h"
#include "orderlist/SettingsSlice.h"
#include "orderlist/Settings.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/TextBoxes.h"
#include "platform/ui/WholeWords.h"
#include "platform/ui/WindowFit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <QEvent>
#include <algorithm>
#include <functional>

namespace vt::orderlist {

// Builds the basic-settings page in code and reacts to its widgets. BuildSettingsPage creates the
// widgets with their defaults, then connects the handlers, so the defaults do not count as user
// changes. The format and filter-word handlers only raise ContentsOptionsChanged or
// FilterWordsChanged; setsave later writes the raised groups, at exit through ExitSettingsTail.
// ContentsOptionsSource gives the same options from the live widgets, or from the settings file
// while the page is not built. The ship prompt box stores its key at once, and a download mode is
// passed on only when the two relay labels agree.
RadioGroup::RadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i]);
        // The button's id is its position in items, so ids and item indexes are the same numbers
        // from 0 up.
        group_->addButton(b, i);
        row->addWidget(b);
    }
    row->addStretch(1);
    // A change of choice toggles two buttons, the old one off and the new one on. Passing on only
    // the checked one gives a single itemIndexChanged for each change; going from 0 to 2 emits
    // just 2.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

// checkedId gives -1 while no button is checked, which is the "none" value of ItemIndex.
int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    // Setting the index already chosen emits nothing. RadioGroup1Click relies on this: it sets 0
    // from inside the signal's own handler, and the repeated call ends here.
    if (index == itemIndex())
        return;
    // An index without a button, such as -1, falls through to clearing the choice. When nothing is
    // checked either, the call does nothing.
    if (QAbstractButton* b = group_->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* on = group_->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for this one step and put back right after.
        group_->setExclusive(false);
        on->setChecked(false);
        group_->setExclusive(true);
        // The toggle handler passes on only checked buttons, so clearing has to announce -1
        // itself.
        emit itemIndexChanged(-1);
    }
}

// Null for an index that has no button.
QRadioButton* RadioGroup::button(int index) const { return qobject_cast<QRadioButton*>(group_->button(index)); }

} // namespace vt::orderlist

using vt::orderlist::RadioGroup;

namespace {


// Gives the same pointer back with its own type, so a widget can be created, named and stored in
// its member in one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// One paragraph, wrapped by the panel between the words marked with '|'.
const QString kHelpText = QStringLiteral(
    "　　|快递单|打印|后|可|在|已打印|中|查看，|默认|打印|完成 |7天|后|再次|打开|软件|会|自动|清除，|并|永久|保留|到|"
    "历史订单|中。|可|点击|打印记录|按钮，|并|设置好|起止日期|后|进行|查询。|在|基础设置|中|可以|设置|最新订单|"
    "保留天数，|这个|天数|是|从|快递单|打印|完成|后|开始|计算的，|如果|不|打印|则|一直|保留。|通过|将|最新订单|和|"
    "已打印|历史订单|数据|分开，|并|设置|合理的|保留|时间|可|加快|最新订单的|处理|速度，|否则|会|将|大量|订单|堆积|"
    "在|最新订单|数据库|中。");

// Runs a callback for every key pressed in a widget, before the widget handles it.
class KeyWatch : public QObject {
public:
    KeyWatch(QObject* parent, std::function<void()> onKey) : QObject(parent), onKey_(std::move(onKey)) {}
    // Calls onKey_ and then passes the event to the base filter, which does not consume it, so the
    // key still reaches the watched widget. The callback therefore sees the widget's state from
    // before the key took effect.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            onKey_();
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> onKey_;
};

} // namespace

// Call it once, with MainWindow already set, since the connections use it as their context. The
// order inside matters: widgets and defaults first, connections last. Handlers such as
// RadioGroup1Click and CheckBox45Click read several widgets, and all of them exist by the time a
// signal can reach them.
void SettingsSlice::BuildSettingsPage(QWidget* page)
{
    SettingsPageLayout = new QVBoxLayout(page);
    auto* columns = new QHBoxLayout;
    SettingsPageLayout->addLayout(columns, 1);

    // Left column: the goods group with the contents-text options and filter words.
    auto* goods = named(new QGroupBox(QStringLiteral("商品设置")), "GroupBoxGoods");
    auto* goodsLayout = new QVBoxLayout(goods);
    auto* goodsBar = new QHBoxLayout;
    RadioButton1 = named(new QRadioButton(QStringLiteral("在售商品")), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("下架商品")), "RadioButton2");
    RadioButton1->setChecked(true);
    SpeedButton16 = named(new QPushButton(QStringLiteral("刷新")), "SpeedButton16");
    SpeedButton16->setToolTip(QStringLiteral("同步商品信息"));
    SpeedButton18 = named(new QPushButton(QStringLiteral("保存")), "SpeedButton18");
    SpeedButton64 = named(new QPushButton(QStringLiteral("添加商品")), "SpeedButton64");
    SpeedButton71 = named(new QPushButton(QStringLiteral("插入")), "SpeedButton71");
    SpeedButton66 = named(new QPushButton(QStringLiteral("删除")), "SpeedButton66");
    SpeedButton69 = named(new QPushButton(QStringLiteral("统一简称")), "SpeedButton69");
    // Two rows, so the page with the sender block beside it fits a 1024-pixel screen.
    goodsBar->addWidget(RadioButton1);
    goodsBar->addWidget(RadioButton2);
    goodsBar->addStretch(1);
    goodsBar->addWidget(SpeedButton16);
    goodsBar->addWidget(SpeedButton18);
    goodsLayout->addLayout(goodsBar);
    auto* goodsEdit = new QHBoxLayout;
    goodsEdit->addStretch(1);
    for (QPushButton* b : {SpeedButton64, SpeedButton71, SpeedButton66, SpeedButton69})
        goodsEdit->addWidget(b);
    goodsLayout->addLayout(goodsEdit);
    // Starts with no rows; column 0 is the goods name and column 1 the short name. The key watch
    // below tests for column 1, so a change of column order must be carried over there.
    DBGridEh2 = named(new QTableWidget(0, 2), "DBGridEh2");
    DBGridEh2->setHorizontalHeaderLabels({QStringLiteral("商品名称"), QStringLiteral("简称")});
    DBGridEh2->setColumnWidth(0, vt::ui::scaled(369));
    DBGridEh2->horizontalHeader()->setStretchLastSection(true);
    DBGridEh2->verticalHeader()->setDefaultSectionSize(vt::ui::scaled(20));
    DBGridEh2->setWordWrap(true);
    goodsLayout->addWidget(DBGridEh2, 2);
    auto* format = new QGroupBox(QStringLiteral("快递单内件信息格式"));
    auto* formatGrid = new QGridLayout(format);
    CheckBox40 = named(new QCheckBox(QStringLiteral("品名")), "CheckBox40");
    CheckBox41 = named(new QCheckBox(QStringLiteral("规格属性")), "CheckBox41");
    CheckBox42 = named(new QCheckBox(QStringLiteral("商家编码")), "CheckBox42");
    CheckBox43 = named(new QCheckBox(QStringLiteral("*数量")), "CheckBox43");
    CheckBox44 = named(new QCheckBox(QStringLiteral("多项时前面加序号")), "CheckBox44");
    CheckBox45 = named(new QCheckBox(QStringLiteral("多项")), "CheckBox45");
    ComboBox12 = named(new QComboBox, "ComboBox12");
    // The order of the entries is part of the stored format: the index is saved as item7 and
    // handed on as joiner. The handlers also test for index 2, 品名加等, and fall back to index 0, 换行.
    ComboBox12->addItems({QStringLiteral("换行"), QStringLiteral("后面加；"), QStringLiteral("品名加等")});
    CheckBox84 = named(new QCheckBox(QStringLiteral("使用简称")), "CheckBox84");
    // Ticked before the toggled signals are connected, so these defaults leave
    // ContentsOptionsChanged at 0.
    for (QCheckBox* b : {CheckBox40, CheckBox41, CheckBox43, CheckBox45})
        b->setChecked(true);
    formatGrid->addWidget(CheckBox40, 0, 0);
    formatGrid->addWidget(CheckBox41, 0, 1);
    formatGrid->addWidget(CheckBox42, 0, 2);
    formatGrid->addWidget(CheckBox43, 0, 3);
    formatGrid->addWidget(CheckBox45, 1, 0);
    formatGrid->addWidget(ComboBox12, 1, 1, 1, 2);
    formatGrid->addWidget(CheckBox84, 1, 3);
    formatGrid->addWidget(CheckBox44, 2, 0, 1, 3);
    formatGrid->setColumnStretch(4, 1);
    goodsLayout->addWidget(format);

    auto* words = new QGroupBox(QStringLiteral("规格属性过滤词："));
    auto* wordsLayout = new QGridLayout(words);
    Edit15 = named(new QLineEdit, "Edit15");
    SpeedButton27 = named(new QPushButton(QStringLiteral("添加")), "SpeedButton27");
    SpeedButton28 = named(new QPushButton(QStringLiteral("删除")), "SpeedButton28");
    ListBox2 = named(new QListWidget, "ListBox2");
    wordsLayout->addWidget(Edit15, 0, 0);
    wordsLayout->addWidget(SpeedButton27, 0, 1);
    wordsLayout->addWidget(ListBox2, 1, 0);
    wordsLayout->addWidget(SpeedButton28, 1, 1, Qt::AlignTop);
    goodsLayout->addWidget(words, 1);
    columns->addWidget(goods, 1);

    // Right column: group 其它.
    auto* other = named(new QGroupBox(QStringLiteral("其它")), "GroupBoxOther");
    auto* otherLayout = new QVBoxLayout(other);
    // The shop boxes: the sender block above shows the switch; the order page's filter bar the other.
    auto* senderBox = new QComboBox;
    // Both boxes are handed over without a parent or a place in a layout; this page does not use
    // them afterwards.
    TakeShopBoxes(senderBox, new QComboBox);

    RadioGroup1 = named(new RadioGroup(QStringLiteral("订单下载模式"),
                                       {QStringLiteral("普通抓取"), QStringLiteral("普通接口"), QStringLiteral("极速接口")}),
                        "RadioGroup1");
    // Chosen before itemIndexChanged is connected, so RadioGroup1Click does not run for the
    // default, at a point where Label61 and Label65 are not yet created.
    RadioGroup1->setItemIndex(0);
    otherLayout->addWidget(RadioGroup1);

    auto* days = new QHBoxLayout;
    Edit20 = named(new QLineEdit(QStringLiteral("7")), "Edit20");
    // Read-only for the user, so the number changes only through the arrows or through code that
    // sets the text. UpDown1ChangingEx still checks it because such code can bring in a value from
    // the settings file.
    Edit20->setReadOnly(true);
    Edit20->setMaximumWidth(vt::ui::scaled(40));
    UpDown1 = named(new QWidget, "UpDown1");
    auto* arrows = new QVBoxLayout(UpDown1);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    auto* up = named(new QToolButton, "UpDown1Up");
    auto* down = named(new QToolButton, "UpDown1Down");
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setFixedSize(vt::ui::scaled(16), vt::ui::scaled(11));
        arrows->addWidget(b);
    }
    SpeedButton39 = named(new QToolButton, "SpeedButton39");
    SpeedButton39->setText(QStringLiteral("?"));
    days->addWidget(new QLabel(QStringLiteral("最新订单保留时间：")));
    days->addWidget(Edit20);
    days->addWidget(UpDown1);
    days->addWidget(new QLabel(QStringLiteral("天")));
    days->addWidget(SpeedButton39);
    days->addStretch(1);
    otherLayout->addLayout(days);

    CheckBox48 = named(new QCheckBox(QStringLiteral("打印后提示发货")), "CheckBox48");
    CheckBox47 = named(new QCheckBox(QStringLiteral("订单自动合并")), "CheckBox47");
    auto* mergePrinted = named(new QCheckBox(QStringLiteral("合并已打印快递单")), "CheckBox49");
    TakeMergePrintedBox(mergePrinted);
    otherLayout->addWidget(CheckBox48);
    auto* merge = new QHBoxLayout;
    merge->addWidget(CheckBox47);
    merge->addWidget(mergePrinted);
    merge->addStretch(1);
    otherLayout->addLayout(merge);

    auto* server = new QHBoxLayout;
    Edit21 = named(new QLineEdit, "Edit21");
    SpeedButton62 = named(new QPushButton(QStringLiteral("保存")), "SpeedButton62");
    server->addWidget(new QLabel(QStringLiteral("服务器名称(单机忽略):")));
    server->addWidget(Edit21, 1);
    server->addWidget(SpeedButton62);
    otherLayout->addLayout(server);

    auto* accounts = named(new QPushButton(QStringLiteral("权限设置")), "SpeedButton55");
    // The login slice is looked up at each click and not when the page is built.
    QObject::connect(accounts, &QPushButton::clicked, MainWindow, [] { loginSlice()->SpeedButton55Click(); });
    auto* accountsRow = new QHBoxLayout;
    accountsRow->addWidget(accounts);
    accountsRow->addStretch(1);
    otherLayout->addLayout(accountsRow);

    // Relay bases: hidden labels whose equal texts mean the newer interface is in use.
    Label61 = named(new QLabel, "Label61");
    Label65 = named(new QLabel, "Label65");
    // Hidden widgets take no room in a layout; the labels serve only as holders of the two texts
    // that RadioGroup1Click compares.
    Label61->hide();
    Label65->hide();
    otherLayout->addWidget(Label61);
    otherLayout->addWidget(Label65);
    otherLayout->addStretch(1);
    // Right column: 其它, then the sender block and the shop switch (built by the shop code).
    SenderColumn = new QVBoxLayout;
    SenderColumn->addWidget(other);
    // The stretch keeps the group at the top of the column. SenderColumn is a member so that other
    // code can add its blocks to it later.
    SenderColumn->addStretch(1);
    columns->addLayout(SenderColumn, 1);

    // Help panel over the page, opened by ?.
    Panel56 = named(new QFrame(page), "Panel56");
    Panel56->setFrameShape(QFrame::Box);
    Panel56->setAutoFillBackground(true);
    Panel56->resize(vt::ui::scaled(353), vt::ui::scaled(185));
    auto* help = new QVBoxLayout(Panel56);
    RichEdit1 = named(new vt::ui::TextBox, "RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setPlainText(vt::ui::wholeWords(kHelpText));
    Button1 = named(new QPushButton(QStringLiteral("关闭")), "Button1");
    help->addWidget(RichEdit1);
    help->addWidget(Button1, 0, Qt::AlignRight);
    Panel56->hide();
    vt::ui::pressOnEscapeInPanel(Panel56, Button1);

    // Handlers.
    QObject* ctx = MainWindow;
    // The clicked signal does not fire on setChecked, so code can switch between the two lists'
    // buttons without running these handlers.
    QObject::connect(RadioButton1, &QRadioButton::clicked, ctx, [this] { RadioButton1Click(); });
    QObject::connect(RadioButton2, &QRadioButton::clicked, ctx, [this] { RadioButton2Click(); });
    QObject::connect(SpeedButton16, &QPushButton::clicked, ctx, [this] { SpeedButton16Click(); });
    QObject::connect(SpeedButton18, &QPushButton::clicked, ctx, [this] { SpeedButton18Click(); });
    QObject::connect(SpeedButton64, &QPushButton::clicked, ctx, [this] { SpeedButton64Click(); });
    QObject::connect(SpeedButton71, &QPushButton::clicked, ctx, [this] { SpeedButton71Click(); });
    QObject::connect(SpeedButton66, &QPushButton::clicked, ctx, [this] { SpeedButton66Click(); });
    QObject::connect(SpeedButton69, &QPushButton::clicked, ctx, [this] { SpeedButton69Click(); });
    // Typing in the 简称 column switches 使用简称 on.
    DBGridEh2->installEventFilter(new KeyWatch(DBGridEh2, [this] {
        if (DBGridEh2->currentColumn() == 1 && !CheckBox84->isChecked())
            CheckBox84->setChecked(true);
    }));
    // An edited goods row changes the contents texts' names.
    QObject::connect(DBGridEh2, &QTableWidget::itemChanged, ctx, [this] { DataSource3DataChange(); });
    // Unlike clicked, toggled also fires when code changes a box. Loading saved values into these
    // boxes after this point therefore marks the options as changed.
    QObject::connect(CheckBox40, &QCheckBox::toggled, ctx, [this] { CheckBox40Click(); });
    QObject::connect(CheckBox44, &QCheckBox::toggled, ctx, [this] { CheckBox44Click(); });
    QObject::connect(CheckBox84, &QCheckBox::toggled, ctx, [this] { CheckBox84Click(); });
    QObject::connect(CheckBox41, &QCheckBox::toggled, ctx, [this] { CheckBox41Click(); });
    QObject::connect(CheckBox42, &QCheckBox::toggled, ctx, [this] { CheckBox42Click(); });
    QObject::connect(CheckBox43, &QCheckBox::toggled, ctx, [this] { CheckBox43Click(); });
    QObject::connect(CheckBox45, &QCheckBox::toggled, ctx, [this] { CheckBox45Click(); });
    // activated fires only for a pick by the user. The setCurrentIndex call in ContentsFieldClick
    // does not come through here, which is why that method raises the flag itself.
    QObject::connect(ComboBox12, &QComboBox::activated, ctx, [this] { ComboBox12Select(); });
    QObject::connect(SpeedButton27, &QPushButton::clicked, ctx, [this] { SpeedButton27Click(); });
    QObject::connect(SpeedButton28, &QPushButton::clicked, ctx, [this] { SpeedButton28Click(); });
    QObject::connect(ListBox2, &QListWidget::itemClicked, ctx, [this] { ListBox2Click(); });
    QObject::connect(RadioGroup1, &RadioGroup::itemIndexChanged, ctx, [this] { RadioGroup1Click(); });
    // The argument is a direction and not a value: 1 for up, 0 for down.
    QObject::connect(up, &QToolButton::clicked, ctx, [this] { UpDown1ChangingEx(1); });
    QObject::connect(down, &QToolButton::clicked, ctx, [this] { UpDown1ChangingEx(0); });
    QObject::connect(CheckBox48, &QCheckBox::toggled, ctx, [this] { CheckBox48Click(); });
    QObject::connect(SpeedButton39, &QToolButton::clicked, ctx, [this] { SpeedButton39Click(); });
    QObject::connect(Button1, &QPushButton::clicked, ctx, [this] { Button1Click(); });

}

vt::orderlist::ContentsOptions SettingsSlice::ContentsOptionsSource() const
{
    // CheckBox40 stands for the whole page: while it is null nothing has been built, and the
    // options come from the settings file instead of the widgets.
    if (!CheckBox40)
        return vt::orderlist::readContentsOptions(vt::text::IniFile(ProgramFolder + QStringLiteral("vsxut.dba")));
    vt::orderlist::ContentsOptions o;
    o.title = CheckBox40->isChecked();
    o.props = CheckBox41->isChecked();
    o.code = CheckBox42->isChecked();
    o.quantity = CheckBox43->isChecked();
    o.numbered = CheckBox44->isChecked();
    o.multi = CheckBox45->isChecked();
    // A combo box with nothing selected reports -1; that becomes 0, the line-break separator.
    o.joiner = std::max(0, ComboBox12->currentIndex());
    o.shortNames = CheckBox84->isChecked();
    for (int i = 0; i < ListBox2->count(); ++i)
        o.filterWords << ListBox2->item(i)->text();
    return o;
}

// Leaves the file unopened when neither flag is 1. The flags are not cleared here, and an
// IniFileError from opening or writing goes on to the caller.
void SettingsSlice::ExitSettingsTail()
{
    if (FilterWordsChanged != 1 && ContentsOptionsChanged != 1)
        return;
    vt::text::IniFile ini(vt::orderlist::settingsPath(ProgramFolder));
    setsave(ini);
}

void SettingsSlice::CheckBox40Click() { ContentsOptionsChanged = 1; }
void SettingsSlice::CheckBox44Click() { ContentsOptionsChanged = 1; }
void SettingsSlice::CheckBox84Click() { ContentsOptionsChanged = 1; }
void SettingsSlice::ComboBox12Select() { ContentsOptionsChanged = 1; }

// An edited goods row changes the contents texts' names.
void SettingsSlice::DataSource3DataChange()
{
    // Two separate marks: the first has the contents options saved again, the second says that the
    // grid holds rows not yet saved.
    ContentsOptionsChanged = 1;
    GoodsChanged = 1;
}

void SettingsSlice::CheckBox41Click() { ContentsFieldClick(CheckBox41); }
void SettingsSlice::CheckBox42Click() { ContentsFieldClick(CheckBox42); }
void SettingsSlice::CheckBox43Click() { ContentsFieldClick(CheckBox43); }

// Runs after the box has changed. With 多项 ticked and 品名加等 chosen (index 2), ticking 商家编码 moves the
// separator to index 0. Unticking a field leaves the separator alone, so the unticking done by
// CheckBox45Click does not undo the choice of 品名加等.
void SettingsSlice::ContentsFieldClick(QCheckBox* box)
{
    ContentsOptionsChanged = 1;
    // 品名加等 shows only the first title: a further field switches the separator to 换行.
    if (box->isChecked() && ComboBox12->currentIndex() == 2 && CheckBox45->isChecked())
        ComboBox12->setCurrentIndex(0);
}

void SettingsSlice::CheckBox45Click()
{
    ContentsOptionsChanged = 1;
    // The counterpart of ContentsFieldClick: switching 多项 on while 品名加等 is chosen reduces the
    // fields to the title alone. Each box that really changes here runs its own toggled handler,
    // which only raises the flag again.
    if (ComboBox12->currentIndex() == 2 && CheckBox45->isChecked()) {
        CheckBox40->setChecked(true);
        for (QCheckBox* b : {CheckBox41, CheckBox42, CheckBox43})
            b->setChecked(false);
    }
}

void SettingsSlice::SpeedButton27Click()
{
    FilterWordsChanged = 1;
    // A full-width colon becomes an ASCII one before the word is stored, and the edit box shows
    // the changed text too.
    Edit15->setText(Edit15->text().replace(QStringLiteral("："), QStringLiteral(":")));
    ListBox2->addItem(Edit15->text());
}

void SettingsSlice::SpeedButton28Click()
{
    FilterWordsChanged = 1;
    ContentsOptionsChanged = 1;
    const QList<QListWidgetItem*> selected = ListBox2->selectedItems();
    // takeItem removes the item from the list and hands over its ownership, so it has to be
    // deleted here.
    if (!selected.isEmpty())
        delete ListBox2->takeItem(ListBox2->row(selected.first()));
}

void SettingsSlice::ListBox2Click()
{
    // Copies the clicked word into the edit box, where it can be altered and added as a new word;
    // the list entry itself stays as it is.
    if (QListWidgetItem* item = ListBox2->currentItem())
        Edit15->setText(item->text());
}

// Each group is written only when its own flag is 1, and the flags are left as they are. The page
// must be built, because the values come straight from its widgets.
void SettingsSlice::setsave(vt::text::IniFile& ini)
{
    if (FilterWordsChanged == 1) {
        // Keys of an earlier, longer list stay; readers stop at count.
        for (int i = 0; i < ListBox2->count(); ++i)
            ini.writeString(QStringLiteral("secl2"), QStringLiteral("item%1").arg(i), ListBox2->item(i)->text());
        // The count decides what is valid. After a cut from 5 words to 3, item0 to item2 are
        // rewritten and count becomes 3, while item3 and item4 remain in the file unread.
        ini.writeInteger(QStringLiteral("secl2"), QStringLiteral("count"), ListBox2->count());
    }
    if (ContentsOptionsChanged != 1)
        return;
    // The array order fixes the keys: CheckBox40 goes to item1 and CheckBox45 to item6. These keys
    // count from 1, unlike the filter words, which count from 0. Reordering the array would give
    // saved settings another meaning.
    const QCheckBox* boxes[] = {CheckBox40, CheckBox41, CheckBox42, CheckBox43, CheckBox44, CheckBox45};
    for (int i = 0; i < 6; ++i)
        ini.writeBool(QStringLiteral("secna"), QStringLiteral("item%1").arg(i + 1), boxes[i]->isChecked());
    ini.writeString(QStringLiteral("secna"), QStringLiteral("item7"), QString::number(ComboBox12->currentIndex()));
    ini.writeBool(QStringLiteral("secna"), QStringLiteral("item8"), CheckBox84->isChecked());
}

void SettingsSlice::RadioGroup1Click()
{
    const int index = RadioGroup1->itemIndex();
    // A missing label counts as a mismatch, so the interface modes are then refused as well.
    if (!Label61 || !Label65 || Label61->text() != Label65->text()) {
        // The interface modes need the newer relay base.
        if (index > 0 && MainWindow->isVisible())
            vt::ui::showMessage(QStringLiteral("用接口下载订单需使用新接口获取授权！"));
        // Going back from mode 1 or 2 emits itemIndexChanged(0), which runs this handler a second
        // time inside the first. That inner run has index 0, shows no message, and its own
        // setItemIndex(0) returns at once, so the nesting stops there.
        RadioGroup1->setItemIndex(0);
        // Before the window is shown, for instance while saved settings are applied, a refused
        // mode is reset without a message or a change of focus.
        if (MainWindow->isVisible())
            RadioGroup1->setFocus();
        PlainDownloadCaption();
        return;
    }
    DownloadModeChosen(index);
}

void SettingsSlice::UpDown1ChangingEx(int position)
{
    // The box holds 1 to 99; anything else (an edited settings file) is brought into range.
    bool ok = false;
    int days = Edit20->text().trimmed().toInt(&ok);
    // Clamps before stepping, so a bad value is repaired and moved in one click: "150" goes to 99
    // and down gives 98, "0" goes to 1 and up gives 2. Text that is not a number counts as 1. Only
    // the box changes here; nothing is written to the file.
    days = ok ? std::clamp(days, 1, 99) : 1;
    days = position > 0 ? std::min(days + 1, 99) : std::max(days - 1, 1);
    Edit20->setText(QString::number(days));
}

void SettingsSlice::CheckBox48Click()
{
    // A failed write is shown and the box keeps its new state; the mirroring below still takes
    // place.
    try {
        vt::text::IniFile ini(vt::orderlist::settingsPath(ProgramFolder));
        ini.writeInteger(QStringLiteral("pacid"), QStringLiteral("f1ck48"), CheckBox48->isChecked() ? 1 : 0);
    } catch (const vt::text::IniFileError& e) {
        vt::ui::showError(e.message());
    }
    // While the prompt changes its own box the link is not 1, which stops the two boxes from
    // setting each other in turn. When linked, ticking this box unticks the prompt's, and the
    // other way round.
    if (ShipPromptLinked != 1)
        return;
    // The ship prompt's 以后不再提示 shows the opposite; its own handler stores f29ck1.
    MirrorToShipPrompt(!CheckBox48->isChecked());
}

void SettingsSlice::SpeedButton39Click()
{
    const int ppi = vt::ui::screenPpi();
    // The position is given for 96 ppi and scaled: (8, 336) there, (12, 504) at 144 ppi.
    // Multiplying before dividing keeps the fraction in whole-number arithmetic; at 100 ppi the
    // second value is 350, where dividing first would leave it at 336.
    Panel56->move(ppi * 8 / 96, ppi * 336 / 96);
    // Lifts the panel above its sibling widgets, which would otherwise cover it if they were
    // stacked later.
    Panel56->raise();
    Panel56->show();
}

void SettingsSlice::Button1Click() { Panel56->hide(); }
