/*
 * Runs the dialog in which a shop gets and confirms an authorisation code through the platform,
 * the gateway or a carrier's own interface. The code reaches Edit2 by typing, by pasting, or from
 * the embedded browser when a loaded page yields a grant; SpeedButton4Click checks it and picks
 * the confirmation by interface and carrier. RadioGroup2's index drives which panels show and
 * which slot of SavedAuthCode the field belongs to. The three region boxes form a chain in which a
 * change empties everything below it, and the emptied lists are loaded again from the database on
 * the next drop-down.
 */
#include "download/TForm6.h"
#include "platform/db/Database.h"

#include "download/DownloadSlice.h"
#include "download/GrantCapture.h"
#include "download/GrantConfirm.h"
#include "download/Regions.h"
#include "platform/browser/Browser.h"
#include "platform/ui/Dialogs.h"
#include "platform/text/Municipality.h"
#include "platform/ui/ProvincePanel.h"
#include "platform/ui/WindowDrag.h"
#include "platform/ui/WindowFit.h"
#include "platform/ui/Session.h"

#include <QHash>
#include <QFrame>
#include <QSignalBlocker>
#include <QEvent>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TForm6* Form6 = nullptr;

// The button ids are the item positions, so the group's checked id serves directly as the item
// index. The box starts without a parent and belongs to whichever layout the caller adds it to;
// columns must be at least 1 because it divides.
RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QObject* parent)
    : QObject(parent)
{
    box = new QGroupBox(caption);
    auto* grid = new QGridLayout(box);
    group_ = new QButtonGroup(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i]);
        group_->addButton(b, i);
        buttons_ << b;
        // Items fill row by row: with 6 columns, item 7 lands in row 1, column 1.
        grid->addWidget(b, i / columns, i % columns);
    }
    // One change of choice toggles two buttons, the old one off and the new one on; reacting only
    // to "on" runs the handler once. Choices made in code toggle the buttons too, so setItemIndex
    // also runs onClick.
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on && onClick)
            onClick();
    });
}

int RadioGroup::itemIndex() const
{
    // Qt answers -1 when no button is checked, which callers here read as no choice.
    return group_->checkedId();
}

// Choosing the index already set does nothing, so onClick does not run again. An index outside the
// list, such as -1, clears the choice, and clearing runs no onClick.
void RadioGroup::setItemIndex(int i)
{
    if (i == itemIndex())
        return;
    if (i < 0 || i >= buttons_.size()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while the buttons are cleared.
        group_->setExclusive(false);
        for (QAbstractButton* b : buttons_)
            b->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    buttons_[i]->setChecked(true);
}

// Compares the whole caption; the -1 for an unknown text can be handed to setItemIndex, where it
// clears the choice.
int RadioGroup::indexOf(const QString& text) const
{
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->text() == text)
            return i;
    return -1;
}

QString RadioGroup::itemText() const
{
    const int i = itemIndex();
    return i < 0 ? QString() : buttons_[i]->text();
}

namespace {

// A combo box whose drop-down runs the window's handler instead of showing a list when the
// handler says so (the province box opens its picker).
class PickerBox : public QComboBox {
public:
    std::function<bool()> BeforePopup; // false: no list is shown
    void showPopup() override
    {
        // The handler runs before the list opens, so it can still fill the items that are about to
        // be shown. Without a handler this is an ordinary combo box.
        if (!BeforePopup || BeforePopup())
            QComboBox::showPopup();
    }
};

// The picker's label names by the caption of their province.
const QHash<QString, QString>& provinceLabelNames()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("安徽"), QStringLiteral("Label28")}, {QStringLiteral("北京"), QStringLiteral("Label29")},
        {QStringLiteral("重庆"), QStringLiteral("Label30")}, {QStringLiteral("福建"), QStringLiteral("Label33")},
        {QStringLiteral("广东"), QStringLiteral("Label21")}, {QStringLiteral("广西"), QStringLiteral("Label22")},
        {QStringLiteral("贵州"), QStringLiteral("Label23")}, {QStringLiteral("黑龙江"), QStringLiteral("Label8")},
        {QStringLiteral("河北"), QStringLiteral("Label9")}, {QStringLiteral("河南"), QStringLiteral("Label10")},
        {QStringLiteral("湖北"), QStringLiteral("Label11")}, {QStringLiteral("湖南"), QStringLiteral("Label12")},
        {QStringLiteral("海南"), QStringLiteral("Label13")}, {QStringLiteral("吉林"), QStringLiteral("Label25")},
        {QStringLiteral("江苏"), QStringLiteral("Label35")}, {QStringLiteral("江西"), QStringLiteral("Label26")},
        {QStringLiteral("辽宁"), QStringLiteral("Label42")}, {QStringLiteral("内蒙古"), QStringLiteral("Label31")},
        {QStringLiteral("宁夏"), QStringLiteral("Label32")}, {QStringLiteral("上海"), QStringLiteral("Label15")},
        {QStringLiteral("山东"), QStringLiteral("Label18")}, {QStringLiteral("山西"), QStringLiteral("Label16")},
        {QStringLiteral("陕西"), QStringLiteral("Label17")}, {QStringLiteral("四川"), QStringLiteral("Label19")},
        {QStringLiteral("青海"), QStringLiteral("Label37")}, {QStringLiteral("天津"), QStringLiteral("Label34")},
        {QStringLiteral("新疆"), QStringLiteral("Label38")}, {QStringLiteral("西藏"), QStringLiteral("Label39")},
        {QStringLiteral("云南"), QStringLiteral("Label41")}, {QStringLiteral("浙江"), QStringLiteral("Label40")},
    };
    return names;
}

// The items of a region box replaced without touching its text or running its change handler.
void setRegionItems(QComboBox* box, const QStringList& items)
{
    // Clearing and refilling an editable box changes its text, which would run the change handlers
    // and empty the boxes below it. The block covers the whole exchange, the restoring of the text
    // included.
    const QSignalBlocker block(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    // Qt selects the first item added to an empty box. Dropping that selection also clears the
    // edit field, so the saved text has to be written back last.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

QToolButton* toolButton(const QString& caption, const char* name)
{
    auto* b = new QToolButton;
    b->setText(caption);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TForm6::TForm6(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("Form6");
    setWindowTitle(QStringLiteral("应用授权"));
    resize(vt::ui::fittingSize(owner, QSize(1018, 652)));
    setStyleSheet(QStringLiteral("TForm6{border:1px solid #3B7DC4;}"));
    auto* outer = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the border drawn by the style sheet.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    // The window's one caption bar: borderless, so a window manager adds none of its own. It
    // drags the window.
    Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    Panel2->setStyleSheet(QStringLiteral("#Panel2{background:#3B7DC4;} QLabel,QToolButton{color:white;}"));
    auto* title = new QHBoxLayout(Panel2);
    title->setContentsMargins(8, 4, 4, 4);
    title->addWidget(new QLabel(QStringLiteral("应用授权")), 1);
    SpeedButton5 = toolButton(QStringLiteral("×"), "SpeedButton5");
    SpeedButton5->setAutoRaise(true);
    title->addWidget(SpeedButton5);
    outer->addWidget(Panel2);
    vt::ui::dragWindowBy(Panel2, this);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(9, 9, 9, 9);
    outer->addLayout(layout, 1);

    // The order of these items matters: 0 is the platform interface, 1 the gateway and 2 the
    // carrier's own. The index is compared with these numbers throughout the window and also
    // selects the slot in SavedAuthCode.
    RadioGroup2 = new RadioGroup(QString(), {QStringLiteral("淘宝天猫接口"), QStringLiteral("非淘菜鸟接口"),
                                             QStringLiteral("快递自有接口")}, 3, this);
    RadioGroup1 = new RadioGroup(QString(), {QStringLiteral("通过本系统直接授权"), QStringLiteral("通过默认浏览器授权")},
                                 2, this);
    SpeedButton9 = toolButton(QStringLiteral(" 帮 助"), "SpeedButton9");
    auto* choices = new QHBoxLayout;
    choices->addWidget(RadioGroup2->box, 3);
    choices->addWidget(RadioGroup1->box, 2);
    choices->addWidget(SpeedButton9);
    layout->addLayout(choices);

    // The browser and Panel5 share the same room in the layout. SpeedButton3Click tells from
    // Panel5 being hidden that a page is on show.
    CppWebBrowser1 = new vt::browser::BrowserView;
    layout->addWidget(CppWebBrowser1, 1);
    CppWebBrowser1->hide();

    Panel5 = new QWidget;
    auto* main = new QVBoxLayout(Panel5);
    // These captions are data as well as labels: the chosen text is passed to the confirmation as
    // the carrier's name, so rewording one changes what is confirmed.
    RadioGroup3 = new RadioGroup(QStringLiteral("选择快递（授权开通电子面单）"),
                                 {QStringLiteral("顺丰"), QStringLiteral("中通"), QStringLiteral("圆通"), QStringLiteral("百世"),
                                  QStringLiteral("快捷"), QStringLiteral("宅急送"), QStringLiteral("邮政"), QStringLiteral("邮政包裹"),
                                  QStringLiteral("EMS"), QStringLiteral("EMS包裹"), QStringLiteral("优速"), QStringLiteral("韵达"),
                                  QStringLiteral("申通"), QStringLiteral("天天"), QStringLiteral("德邦"), QStringLiteral("安能"),
                                  QStringLiteral("全峰"), QStringLiteral("国通"), QStringLiteral("跨越"), QStringLiteral("如风达"),
                                  QStringLiteral("速尔"), QStringLiteral("远成"), QStringLiteral("九曳")},
                                 6, this);
    RadioGroup4 = new RadioGroup(QStringLiteral("免审直接使用电子面单"),
                                 {QStringLiteral("顺丰"), QStringLiteral("快捷"), QStringLiteral("邮政"), QStringLiteral("邮政包裹")},
                                 4, this);
    main->addWidget(RadioGroup3->box, 2);
    main->addWidget(RadioGroup4->box);
    // The province box has no list: its drop-down opens the picker Panel8.
    auto* provinceBox = new PickerBox;
    auto* cityBox = new PickerBox;
    auto* districtBox = new PickerBox;
    ComboBox1 = provinceBox;
    ComboBox2 = cityBox;
    ComboBox3 = districtBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3}) {
        c->setEditable(true);
        // Enter on a typed region must not add it as an item: the drop-down handlers load a list
        // only while its count is 0, and one stray entry would keep the real list from loading.
        c->setInsertPolicy(QComboBox::NoInsert);
    }
    ComboBox2->setMaxVisibleItems(20);
    ComboBox3->setMaxVisibleItems(20);
    provinceBox->BeforePopup = [this] {
        ComboBox1DropDown();
        return false;
    };
    // Returning true lets the list open once the handler has filled it.
    cityBox->BeforePopup = [this] {
        ComboBox2DropDown();
        return true;
    };
    districtBox->BeforePopup = [this] {
        ComboBox3DropDown();
        return true;
    };
    ComboBox1->installEventFilter(this);
    Edit3 = new QLineEdit;
    Edit4 = new QLineEdit;
    Edit5 = new QLineEdit;
    Edit6 = new QLineEdit;
    // The steps (first two interfaces) or the sender block (carrier-own interface) take the
    // room between the carrier choice and the code row.
    BuildStepControls(main);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(QStringLiteral("授权码：")));
    Edit2 = new QLineEdit;
    Edit2->setObjectName("Edit2");
    codeRow->addWidget(Edit2, 1);
    SpeedButton2 = toolButton(QStringLiteral("粘贴"), "SpeedButton2");
    SpeedButton4 = toolButton(QStringLiteral("确定"), "SpeedButton4");
    for (QToolButton* b : {SpeedButton2, SpeedButton4})
        b->setMinimumWidth(72);
    codeRow->addWidget(SpeedButton2);
    codeRow->addWidget(SpeedButton4);
    main->addLayout(codeRow);
    layout->addWidget(Panel5, 1);
    SpeedButton3 = toolButton(QStringLiteral("返回"), "SpeedButton3");
    SpeedButton3->hide();
    layout->addWidget(SpeedButton3);

    // The first choices are made before any onClick is attached, so they run no handler. The
    // direct call of RadioGroup2Click further down then sets up the panels once, when the controls
    // it touches exist.
    RadioGroup2->setItemIndex(0);
    RadioGroup1->setItemIndex(0);
    RadioGroup3->setItemIndex(0);
    RadioGroup1->onClick = [this] { RadioGroup1Click(); };
    RadioGroup2->onClick = [this] { RadioGroup2Click(); };
    RadioGroup3->onClick = [this] { RadioGroup3Click(); };
    RadioGroup4->onClick = [this] { RadioGroup4Click(); };
    RadioGroup2Click();

    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    BuildProvincePicker();
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::editTextChanged, this, [this] { ComboBox2Change(); });
    connect(ComboBox2, &QComboBox::activated, this, [this](int i) { ComboBox2CloseUp(i); });
    if (downloadSlice())
        vt::download::ensureRegionTable(downloadSlice()->ADOConnection2, downloadSlice()->ProgramFolder);

    // Each interface keeps its own code. A code entered under interface 0 stays in slot 0 while
    // interface 1 is chosen and comes back when 0 is chosen again.
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& t) {
        const int i = RadioGroup2->itemIndex();
        if (i >= 0)
            SavedAuthCode[i] = t;
    });
    connect(CppWebBrowser1, &vt::browser::BrowserView::loadFinished, this,
            [this](const QString& address, bool) { CppWebBrowser1DocumentComplete(address); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    vt::ui::pressOnEscape(this, SpeedButton5);
    // The 帮 助 panel and the province picker close alone on Esc; the next Esc closes the window.
    vt::ui::pressOnEscapeWhileShown(Panel6, Button1);
    vt::ui::pressOnEscapeWhileShown(Panel8, SpeedButton25);
}

TForm6::~TForm6()
{
    // The window goes with its owner, the main window; the global must not outlive it.
    if (Form6 == this)
        Form6 = nullptr;
}

// The shop's data is looked at on each showing, and before the base class handles the event, so
// the choices match the current shop.
void TForm6::showEvent(QShowEvent* e)
{
    OfferInterfaces();
    QDialog::showEvent(e);
}

void TForm6::OfferInterfaces()
{
    // A shop that is a platform shop already is not offered the interface choice: it
    // authorises through the platform interface.
    bool platformShop = false;
    // With the shop table closed or empty the choice stays on offer. Otherwise ver "1" makes a
    // platform shop, and so does type TB or TM with an empty sesst; a TM shop with sesst filled
    // and another ver is still offered the interfaces.
    if (downloadSlice() && downloadSlice()->ADOTable1.active() && !downloadSlice()->ADOTable1.isEmpty()) {
        vt::db::Dataset& shop = downloadSlice()->ADOTable1;
        const QString type = shop.asString(QStringLiteral("type"));
        platformShop = shop.asString(QStringLiteral("ver")) == QLatin1String("1")
            || ((type == QLatin1String("TB") || type == QLatin1String("TM")) && shop.asString(QStringLiteral("sesst")).isEmpty());
    }
    RadioGroup2->box->setVisible(!platformShop);
    SpeedButton9->setVisible(!platformShop);
    // Moving to index 0 runs RadioGroup2Click through onClick, so the panels follow. The copy
    // links depend on this index too and are therefore settled afterwards.
    if (platformShop && RadioGroup2->itemIndex() != 0)
        RadioGroup2->setItemIndex(0);
    ShowCopyLinks();
}

void TForm6::ShowCopyLinks()
{
    // Only the platform interface (0) combined with the first way of authorising (0) hides the
    // links; interface 1 or 2 shows them whichever way is chosen.
    const bool outside = RadioGroup1->itemIndex() == 1 || RadioGroup2->itemIndex() != 0;
    for (QToolButton* b : {SpeedButton12, SpeedButton13, SpeedButton11})
        b->setVisible(outside);
}

// Where the grant is made outside the embedded browser, Panel5 has to be visible for its steps and
// code field. Otherwise the browser is put back to an empty page.
void TForm6::RadioGroup1Click()
{
    ShowCopyLinks();
    if (RadioGroup1->itemIndex() == 1 || RadioGroup2->itemIndex() != 0)
        Panel5->show();
    else
        CppWebBrowser1->navigate(QStringLiteral("about:blank"));
}

// This only observes focus arriving. The base class returns false, so the watched control still
// handles the event itself.
bool TForm6::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        if (watched == ComboBox1)
            ComboBox1Enter();
        else if (watched == Edit7)
            Edit7Enter();
        else if (watched == Edit9)
            Edit9Enter();
    }
    return QWidget::eventFilter(watched, e);
}

void TForm6::BuildProvincePicker()
{
    // The picker is a child of the window but sits in no layout, so it floats over the other
    // controls and has to be positioned by hand.
    Panel8 = new QFrame(this);
    Panel8->setObjectName(QStringLiteral("Panel8"));
    Panel8->setAutoFillBackground(true);
    Panel8->setStyleSheet(QStringLiteral("QFrame#Panel8{background:#e8e8e8;border:1px solid #999}"));
    Panel8->setFocusPolicy(Qt::StrongFocus);
    auto* g = new QGridLayout(Panel8);
    g->setContentsMargins(6, 6, 6, 6);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    for (const vt::ui::ProvinceButton& b : vt::ui::fillProvincePanel(g, provinceLabelNames())) {
        ProvinceLabels.insert(b.name, b.button);
        // The text is captured by copy because the loop's element is gone by the time a label is
        // clicked.
        connect(b.button, &QToolButton::clicked, this, [this, text = b.province.text] { ProvinceLabelClicked(text); });
    }
    SpeedButton25 = new QToolButton;
    SpeedButton25->setText(QStringLiteral("×"));
    SpeedButton25->setObjectName(QStringLiteral("SpeedButton25"));
    SpeedButton25->setAutoRaise(true);
    SpeedButton25->setFocusPolicy(Qt::NoFocus);
    g->addWidget(SpeedButton25, 0, 7, Qt::AlignRight | Qt::AlignTop);
    connect(SpeedButton25, &QToolButton::clicked, this, [this] { SpeedButton25Click(); });
    Panel8->adjustSize();
    Panel8->hide();
}

// An unknown name gives a null pointer.
QToolButton* TForm6::ProvinceLabel(const QString& name) const
{
    return ProvinceLabels.value(name);
}

// A province label writes its province; the municipalities are their own city and get their
// districts at once, any other province gets its city list on the next drop-down.
void TForm6::ProvinceLabelClicked(const QString& province)
{
    // The province has to be written first: its change handler empties the city and district,
    // which would wipe a city set before it. For 北京 the city then also becomes 北京, which empties
    // the districts again, and area() loads them last.
    ComboBox1->setEditText(province);
    if (vt::text::isMunicipality(province)) {
        ComboBox2->setEditText(province);
        area();
        return;
    }
    city();
}

// Picking the province that was there when the picker opened keeps the city and district; only a
// different one empties them. The texts are cleared separately because setRegionItems preserves
// them.
void TForm6::city()
{
    if (ComboBox1->currentText() != LastProvince) {
        ComboBox2->setEditText(QString());
        ComboBox3->setEditText(QString());
        setRegionItems(ComboBox2, {});
        setRegionItems(ComboBox3, {});
    }
    Panel8->hide();
}

void TForm6::area()
{
    // Without an open database this list stays empty and the district box loses its items.
    QStringList districts;
    if (downloadSlice() && downloadSlice()->ADOConnection2.isOpen())
        districts = vt::download::regionDistricts(downloadSlice()->ADOConnection2, ComboBox2->currentText());
    setRegionItems(ComboBox3, districts);
    // setRegionItems leaves nothing selected, so the first district is chosen here explicitly.
    if (ComboBox3->count() > 0)
        ComboBox3->setCurrentIndex(0);
    Panel8->hide();
}

void TForm6::ComboBox1Enter()
{
    // This is the value that ComboBox1Change and city() compare with to decide whether the city
    // and district still fit.
    LastProvince = ComboBox1->currentText();
}

// The drop-down remembers the province and closes its empty list at once (the Enter key of the
// original); the close-up then shows the picker.
void TForm6::ComboBox1DropDown()
{
    LastProvince = ComboBox1->currentText();
    ComboBox1CloseUp();
}

void TForm6::ComboBox1CloseUp()
{
    // The position is relative to the window. Raising is needed because the picker overlaps
    // sibling controls.
    Panel8->move(vt::ui::scaled(199), vt::ui::scaled(136));
    Panel8->show();
    Panel8->raise();
    Panel8->setFocus();
}

void TForm6::ComboBox1Change()
{
    if (ComboBox1->currentText() == LastProvince)
        return;
    {
        // ComboBox2's own handler would clear the districts as well; it is held back because the
        // lines below do that.
        const QSignalBlocker block(ComboBox2);
        ComboBox2->setEditText(QString());
    }
    ComboBox3->setEditText(QString());
    setRegionItems(ComboBox2, {});
    setRegionItems(ComboBox3, {});
}

void TForm6::ComboBox2DropDown()
{
    // The remembered province must follow the list loaded here. If it stayed at 江苏 while the
    // cities of 浙江 were loaded, typing 江苏 again would count as no change and leave the cities of
    // 浙江 in the box.
    LastProvince = ComboBox1->currentText();
    if (ComboBox2->count() == 0 && downloadSlice() && downloadSlice()->ADOConnection2.isOpen())
        setRegionItems(ComboBox2, vt::download::regionCities(downloadSlice()->ADOConnection2, ComboBox1->currentText()));
}

// Any change of the city text, typed or picked, makes the districts stale. Emptying the list is
// what lets ComboBox3DropDown load it again.
void TForm6::ComboBox2Change()
{
    ComboBox3->setEditText(QString());
    setRegionItems(ComboBox3, {});
}

void TForm6::ComboBox2CloseUp(int index)
{
    if (index >= 0)
        ComboBox2->setEditText(ComboBox2->itemText(index));
}

void TForm6::ComboBox3DropDown()
{
    // A list that still has items is kept, since a change of city would have emptied it.
    if (ComboBox3->count() == 0 && downloadSlice() && downloadSlice()->ADOConnection2.isOpen())
        setRegionItems(ComboBox3, vt::download::regionDistricts(downloadSlice()->ADOConnection2, ComboBox2->currentText()));
}

void TForm6::SpeedButton25Click()
{
    Panel8->hide();
}

void TForm6::RadioGroup2Click()
{
    const int i = RadioGroup2->itemIndex();
    // The carrier is deselected here and chosen again at the end so that RadioGroup3's onClick
    // runs for the new interface; setting the same index directly would be ignored. If no carrier
    // was chosen, no handler runs.
    const int carrier = RadioGroup3->itemIndex();
    RadioGroup3->setItemIndex(-1);
    Panel12->setVisible(i == 1);
    Label50->setVisible(i == 1);
    SpeedButton7->setText(i == 0 ? QStringLiteral("获取接口授权码") : QStringLiteral("获取淘外菜鸟授权"));
    Panel11->setVisible(i != 2);
    Panel9->setVisible(i == 2);
    // The group already holds the new index, so the change handler of Edit2 writes this text back
    // to its own slot and the code of the previous interface is not overwritten.
    if (i >= 0)
        Edit2->setText(SavedAuthCode[i]);
    RadioGroup3->setItemIndex(carrier);
}

void TForm6::CppWebBrowser1DocumentComplete(const QString& address)
{
    const bool platform = RadioGroup2->itemIndex() == 0;
    // The page is read only when its address marks a gateway grant page.
    bool answered = true;
    // For the platform interface the page is never read; the capture gets the address and an empty
    // text. A page that gives no answer within the limit ends the attempt without touching Edit2.
    const QString html = !platform && address.contains(QLatin1String("accessCode"))
        ? CppWebBrowser1->PageText(vt::download::grantPageReadMs, &answered)
        : QString();
    if (!answered)
        return;
    const vt::download::GrantCapture c = vt::download::GrantCodeCapture(platform, address, html);
    if (c.outcome == vt::download::GrantCapture::Nothing)
        return;
    // Filling the field also saves the code under the current interface. The click on SpeedButton3
    // then returns from the browser to Panel5, so the messages that follow appear over the code
    // field.
    Edit2->setText(c.code);
    SpeedButton3->click();
    if (c.outcome == vt::download::GrantCapture::Expired) {
        vt::ui::showMessage(vt::download::expiredAccessCodeText());
        return;
    }
    if (vt::ui::messageBox(vt::download::grantCapturedQuestion(), QStringLiteral("提示"), vt::ui::Buttons::YesNo)
        == vt::ui::Yes)
        SpeedButton8->click();
}

void TForm6::SpeedButton2Click()
{
    // The clipboard replaces the whole code instead of being added at the cursor.
    Edit2->clear();
    Edit2->insert(QApplication::clipboard()->text());
}

void TForm6::SpeedButton3Click()
{
    CppWebBrowser1->navigate(QStringLiteral("about:blank"));
    // The button has two roles. With Panel5 showing it closes the window as accepted; with Panel5
    // hidden it leads back from the browser page. isHidden looks at the panel's own state, not at
    // whether the window is visible.
    if (!Panel5->isHidden()) {
        done(QDialog::Accepted);
        return;
    }
    CppWebBrowser1->hide();
    Panel5->show();
}

void TForm6::SpeedButton5Click()
{
    // An empty field closes the window without a question. On Yes, click() runs the confirmation
    // to its end before the next statement.
    if (!Edit2->text().isEmpty()
        && vt::ui::messageBox(QStringLiteral("授权码已获取，是否授权？"), QStringLiteral("提示"), vt::ui::Buttons::YesNo)
            == vt::ui::Yes)
        SpeedButton4->click();
    done(QDialog::Rejected);
}

void TForm6::SpeedButton4Click()
{
    // A call that arrives while a confirmation is still running is dropped, so one code is not
    // confirmed twice at the same time.
    if (Confirming)
        return;
    const QString code = Edit2->text();
    const bool carrierOwn = RadioGroup2->itemIndex() == 2;
    bool clear = false;
    // A rejected code stays in the field for correction unless the check asks for it to be
    // cleared.
    if (!vt::download::checkGrantCode(code, carrierOwn, &clear)) {
        if (clear)
            Edit2->clear();
        return;
    }
    bool ok = false;
    Confirming = 1;
    SpeedButton4->setEnabled(false);
    // However the confirmation ends, the button takes the next try.
    struct Release {
        TForm6* w;
        ~Release()
        {
            w->SpeedButton4->setEnabled(true);
            w->Confirming = 0;
        }
    } release{this};
    // The guard above is declared outside the try, so the button stays disabled through error
    // handling and the closing message, and is released on every way out.
    QString carrier = RadioGroup3->itemText();
    try {
        // A choice in RadioGroup4 outranks the interface: with interface 0 and 顺丰 chosen there,
        // ConfirmCarrierOwn runs and 顺丰 replaces the carrier from RadioGroup3. Without such a
        // choice, interface 1 goes to the gateway and interface 0 to the platform.
        if (RadioGroup4->itemIndex() >= 0 || carrierOwn) {
            // The carrier-own code is made by this run's online application only.
            ok = ConfirmCarrierOwn(code);
            if (RadioGroup4->itemIndex() >= 0)
                carrier = RadioGroup4->itemText();
        } else {
            ok = RadioGroup2->itemIndex() == 1 ? vt::download::confirmGatewayGrant(code, carrier)
                                               : vt::download::confirmPlatformGrant(code, carrier);
            // The template statement of the road ran: the list is read again at its row.
            if (ok && downloadSlice())
                downloadSlice()->ReopenTemplateList();
        }
        // This stays inside the try so that a database error here is also reported as a failed
        // save, leaving the window open with its code.
        if (ok)
            ConfirmTail(carrier);
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("授权信息保存失败：") + e.message());
        return;
    }
    // A refused confirmation leaves the window and the code in place for another try.
    if (!ok)
        return;
    // Clearing the field also empties the saved slot of the current interface, so a code already
    // used does not come back; the codes of the other interfaces remain.
    Edit2->clear();
    done(QDialog::Accepted);
    vt::ui::showMessage(QStringLiteral("授权成功！"));
}
