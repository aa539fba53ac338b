#include "download/TForm6.h"

#include "app/TForm1.h"
#include "download/GrantCapture.h"
#include "download/GrantConfirm.h"
#include "download/Regions.h"
#include "platform/browser/Browser.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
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
        grid->addWidget(b, i / columns, i % columns);
    }
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on && onClick)
            onClick();
    });
}

int RadioGroup::itemIndex() const
{
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int i)
{
    if (i == itemIndex())
        return;
    if (i < 0 || i >= buttons_.size()) {
        group_->setExclusive(false);
        for (QAbstractButton* b : buttons_)
            b->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    buttons_[i]->setChecked(true);
}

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

QToolButton* button(const QString& caption, const char* name)
{
    auto* b = new QToolButton;
    b->setText(caption);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TForm6::TForm6(QWidget* owner) : QDialog(owner)
{
    setObjectName("Form6");
    setWindowTitle(QStringLiteral("应用授权"));
    resize(1018, 652);
    auto* layout = new QVBoxLayout(this);

    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("应用授权")), 1);
    SpeedButton5 = button(QStringLiteral("×"), "SpeedButton5");
    title->addWidget(SpeedButton5);
    layout->addLayout(title);

    RadioGroup2 = new RadioGroup(QString(), {QStringLiteral("淘宝天猫接口"), QStringLiteral("非淘菜鸟接口"),
                                             QStringLiteral("快递自有接口")}, 3, this);
    RadioGroup1 = new RadioGroup(QString(), {QStringLiteral("通过本系统直接授权"), QStringLiteral("通过默认浏览器授权")},
                                 2, this);
    SpeedButton9 = button(QStringLiteral(" 帮 助"), "SpeedButton9");
    auto* choices = new QHBoxLayout;
    choices->addWidget(RadioGroup2->box, 3);
    choices->addWidget(RadioGroup1->box, 2);
    choices->addWidget(SpeedButton9);
    layout->addLayout(choices);

    CppWebBrowser1 = new vt::browser::BrowserView;
    layout->addWidget(CppWebBrowser1, 1);
    CppWebBrowser1->hide();

    Panel5 = new QWidget;
    auto* main = new QVBoxLayout(Panel5);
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
    ComboBox1 = new QComboBox;
    ComboBox2 = new QComboBox;
    ComboBox3 = new QComboBox;
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3})
        c->setEditable(true);
    ComboBox2->setMaxVisibleItems(20);
    ComboBox3->setMaxVisibleItems(20);
    ComboBox1->addItems({QStringLiteral("安徽省"), QStringLiteral("北京市"), QStringLiteral("重庆市"), QStringLiteral("福建省"),
                         QStringLiteral("广东省"), QStringLiteral("广西壮族自治区"), QStringLiteral("贵州省"),
                         QStringLiteral("黑龙江省"), QStringLiteral("河北省"), QStringLiteral("河南省"), QStringLiteral("湖北省"),
                         QStringLiteral("湖南省"), QStringLiteral("海南省"), QStringLiteral("吉林省"), QStringLiteral("江苏省"),
                         QStringLiteral("江西省"), QStringLiteral("辽宁省"), QStringLiteral("内蒙古自治区"),
                         QStringLiteral("宁夏回族自治区"), QStringLiteral("上海市"), QStringLiteral("山东省"), QStringLiteral("山西省"),
                         QStringLiteral("陕西省"), QStringLiteral("四川省"), QStringLiteral("青海省"), QStringLiteral("天津市"),
                         QStringLiteral("新疆维吾尔自治区"), QStringLiteral("西藏自治区"), QStringLiteral("云南省"),
                         QStringLiteral("浙江省")});
    ComboBox1->setCurrentIndex(-1);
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
    SpeedButton2 = button(QStringLiteral("粘贴"), "SpeedButton2");
    SpeedButton4 = button(QStringLiteral("确定"), "SpeedButton4");
    for (QToolButton* b : {SpeedButton2, SpeedButton4})
        b->setMinimumWidth(72);
    codeRow->addWidget(SpeedButton2);
    codeRow->addWidget(SpeedButton4);
    main->addLayout(codeRow);
    layout->addWidget(Panel5, 1);
    SpeedButton3 = button(QStringLiteral("返回"), "SpeedButton3");
    SpeedButton3->hide();
    layout->addWidget(SpeedButton3);

    RadioGroup2->setItemIndex(0);
    RadioGroup1->setItemIndex(0);
    RadioGroup3->setItemIndex(0);
    RadioGroup2->onClick = [this] { RadioGroup2Click(); };
    RadioGroup3->onClick = [this] { RadioGroup3Click(); };
    RadioGroup4->onClick = [this] { RadioGroup4Click(); };
    RadioGroup2Click();

    // A shop that is a platform shop already is not offered the interface choice.
    if (Form1 && Form1->ADOTable1.active() && !Form1->ADOTable1.isEmpty()) {
        vt::db::Dataset& shop = Form1->ADOTable1;
        const QString type = shop.asString(QStringLiteral("type"));
        if (shop.asString(QStringLiteral("ver")) == QLatin1String("1")
            || ((type == QLatin1String("TB") || type == QLatin1String("TM")) && shop.asString(QStringLiteral("sesst")).isEmpty())) {
            RadioGroup2->box->hide();
            SpeedButton9->hide();
        }
    }
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int i) { ProvincePicked(ComboBox1->itemText(i)); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { area(); });
    if (Form1 && Form1->ADOConnection2.isOpen()) {
        try {
            // Databases made before makedb and the upgrade filled the table get it here.
            vt::store::loadRegionTable(Form1->ADOConnection2, vt::store::regionFile(Form1->ProgramFolder));
        } catch (const vt::db::DbError& e) {
            vt::ui::showMessage(e.message());
        }
    }

    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& t) {
        const int i = RadioGroup2->itemIndex();
        if (i >= 0)
            ModeCodeText[i] = t;
    });
    connect(CppWebBrowser1, &vt::browser::BrowserView::loadFinished, this,
            [this](const QString& address, bool) { CppWebBrowser1DocumentComplete(address); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
}

TForm6::~TForm6()
{
    // The window goes with its owner, the main window; the global must not outlive it.
    if (Form6 == this)
        Form6 = nullptr;
}

void TForm6::ProvincePicked(const QString& province)
{
    ComboBox1->setEditText(province);
    static const QStringList municipalities = {QStringLiteral("北京市"), QStringLiteral("重庆市"), QStringLiteral("上海市"),
                                               QStringLiteral("天津市")};
    if (municipalities.contains(province)) {
        ComboBox2->clear();
        ComboBox2->addItem(province);
        ComboBox2->setEditText(province);
        LastProvince = province;
        area();
        return;
    }
    city();
}

void TForm6::city()
{
    const QString province = ComboBox1->currentText();
    if (province == LastProvince && ComboBox2->count() > 0)
        return;
    LastProvince = province;
    ComboBox2->clear();
    ComboBox3->clear();
    ComboBox2->setEditText(QString());
    ComboBox3->setEditText(QString());
    if (Form1 && Form1->ADOConnection2.isOpen())
        ComboBox2->addItems(vt::download::regionCities(Form1->ADOConnection2, province));
    ComboBox2->setCurrentIndex(-1);
}

void TForm6::area()
{
    ComboBox3->clear();
    if (Form1 && Form1->ADOConnection2.isOpen())
        ComboBox3->addItems(vt::download::regionDistricts(Form1->ADOConnection2, ComboBox2->currentText()));
    if (ComboBox3->count() > 0)
        ComboBox3->setCurrentIndex(0);
}

void TForm6::RadioGroup2Click()
{
    const int i = RadioGroup2->itemIndex();
    const int carrier = RadioGroup3->itemIndex();
    RadioGroup3->setItemIndex(-1);
    Panel12->setVisible(i == 1);
    Label50->setVisible(i == 1);
    SpeedButton7->setText(i == 0 ? QStringLiteral("获取接口授权码") : QStringLiteral("获取淘外菜鸟授权"));
    Panel11->setVisible(i != 2);
    Panel9->setVisible(i == 2);
    if (i >= 0)
        Edit2->setText(ModeCodeText[i]);
    RadioGroup3->setItemIndex(carrier);
}

void TForm6::CppWebBrowser1DocumentComplete(const QString& address)
{
    const bool platform = RadioGroup2->itemIndex() == 0;
    // The page is read only when its address marks a gateway grant page.
    const QString html = !platform && address.contains(QLatin1String("accessCode")) ? CppWebBrowser1->rootHtml()
                                                                                    : QString();
    const vt::download::GrantCapture c = vt::download::GrantCodeCapture(platform, address, html);
    if (c.outcome == vt::download::GrantCapture::Nothing)
        return;
    Edit2->setText(c.code);
    SpeedButton3->click();
    if (c.outcome == vt::download::GrantCapture::Expired) {
        vt::ui::showMessage(vt::download::expiredAccessCodeText());
        return;
    }
    vt::ui::messageBox(vt::download::grantCapturedQuestion(), QStringLiteral("提示"), vt::ui::Buttons::YesNo);
}

void TForm6::SpeedButton2Click()
{
    Edit2->clear();
    Edit2->insert(QApplication::clipboard()->text());
}

void TForm6::SpeedButton3Click()
{
    CppWebBrowser1->navigate(QStringLiteral("about:blank"));
    if (!Panel5->isHidden()) {
        done(QDialog::Accepted);
        return;
    }
    CppWebBrowser1->hide();
    Panel5->show();
}

void TForm6::SpeedButton5Click()
{
    if (!Edit2->text().isEmpty()
        && vt::ui::messageBox(QStringLiteral("授权码已获取，是否授权？"), QStringLiteral("提示"), vt::ui::Buttons::YesNo)
            == vt::ui::Yes)
        SpeedButton4->click();
    done(QDialog::Rejected);
}

void TForm6::SpeedButton4Click()
{
    if (Confirming)
        return;
    const QString code = Edit2->text();
    const bool carrierOwn = RadioGroup2->itemIndex() == 2;
    bool clear = false;
    if (!vt::download::checkGrantCode(code, carrierOwn, &clear)) {
        if (clear)
            Edit2->clear();
        return;
    }
    bool ok = false;
    Confirming = 1;
    SpeedButton4->setEnabled(false);
    QString carrier = RadioGroup3->itemText();
    if (RadioGroup4->itemIndex() >= 0 || carrierOwn) {
        // The carrier-own code is made by this run's online application only.
        ok = ConfirmCarrierOwn(code);
        if (RadioGroup4->itemIndex() >= 0)
            carrier = RadioGroup4->itemText();
    } else {
        ok = RadioGroup2->itemIndex() == 1 ? vt::download::confirmGatewayGrant(code, carrier)
                                           : vt::download::confirmPlatformGrant(code, carrier);
        // The template statement of the road ran: the list is read again at its row.
        if (ok && Form1)
            Form1->ReopenTemplateList();
    }
    if (ok)
        ConfirmTail(carrier);
    SpeedButton4->setEnabled(true);
    Confirming = 0;
    if (!ok)
        return;
    Edit2->clear();
    done(QDialog::Accepted);
    vt::ui::showMessage(QStringLiteral("授权成功！"));
}
