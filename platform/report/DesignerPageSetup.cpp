/*
 * Edits one report page's paper, margins and background in a dialog. The constructor fills the
 * widgets from the given PageSetup and connects their signals only afterwards, so loading runs no
 * slot. Paper and size boxes then drive each other: choosePaper() writes the sizes, matchPaper()
 * finds the paper that fits them and setOrientation() swaps them, with updating_ stopping the echo
 * between them. Background changes go straight into page_, and result() combines that with what
 * the widgets show.
 */
#include "platform/report/DesignerPageSetup.h"
#include "platform/ui/Dialogs.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vt::report {

namespace {

struct Paper {
    const char* name;
    double w, h; // portrait
};

// Row numbers double as combo indexes, so the custom row must stay last. Its zero sizes are not
// used, because choosePaper() and matchPaper() both stop before it. The narrow side comes first
// even where the label says otherwise, as with 230×127.
const Paper kPapers[] = {
    {"A4 210×297", 210, 297},       {"A5 148×210", 148, 210},       {"B5 176×250", 176, 250},
    {"热敏 100×180", 100, 180},     {"热敏 100×150", 100, 150},     {"热敏 76×130", 76, 130},
    {"快递单 230×127", 127, 230},   {"自定义", 0, 0},
};
// Eight rows make this 7; rows inserted before the last one move it along.
constexpr int kCustom = int(std::size(kPapers)) - 1;

// One decimal limits the boxes to steps of 0.1 mm, which the tolerance in matchPaper() builds on.
QDoubleSpinBox* spin(double lo, double hi)
{
    auto* s = new QDoubleSpinBox;
    s->setRange(lo, hi);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

} // namespace

DesignerPageSetup::DesignerPageSetup(const PageSetup& page, QWidget* parent) : QDialog(parent), page_(page)
{
    setObjectName(QStringLiteral("DesignerPageSetup"));
    setWindowTitle(QStringLiteral("页面设置"));
    paperCombo = new QComboBox;
    for (const Paper& p : kPapers)
        paperCombo->addItem(QString::fromUtf8(p.name));
    widthSpin = spin(1, 1000);
    heightSpin = spin(1, 1000);
    portraitRadio = new QRadioButton(QStringLiteral("纵向"));
    landscapeRadio = new QRadioButton(QStringLiteral("横向"));
    leftSpin = spin(0, 500);
    topSpin = spin(0, 500);
    rightSpin = spin(0, 500);
    bottomSpin = spin(0, 500);
    loadBackgroundButton = new QPushButton(QStringLiteral("载入背景图…"));
    clearBackgroundButton = new QPushButton(QStringLiteral("清除背景图"));
    printBackgroundCheck = new QCheckBox(QStringLiteral("打印背景图（套打时不打印）"));
    backgroundLabel = new QLabel;

    auto* paper = new QGroupBox(QStringLiteral("纸张"));
    auto* pf = new QFormLayout(paper);
    pf->addRow(QStringLiteral("纸型"), paperCombo);
    pf->addRow(QStringLiteral("宽度"), widthSpin);
    pf->addRow(QStringLiteral("高度"), heightSpin);
    auto* orient = new QHBoxLayout;
    orient->addWidget(portraitRadio);
    orient->addWidget(landscapeRadio);
    pf->addRow(QStringLiteral("方向"), orient);
    auto* margins = new QGroupBox(QStringLiteral("页边距"));
    auto* mf = new QFormLayout(margins);
    mf->addRow(QStringLiteral("左"), leftSpin);
    mf->addRow(QStringLiteral("上"), topSpin);
    mf->addRow(QStringLiteral("右"), rightSpin);
    mf->addRow(QStringLiteral("下"), bottomSpin);
    auto* bg = new QGroupBox(QStringLiteral("背景图"));
    auto* bv = new QVBoxLayout(bg);
    auto* bb = new QHBoxLayout;
    bb->addWidget(loadBackgroundButton);
    bb->addWidget(clearBackgroundButton);
    bv->addLayout(bb);
    bv->addWidget(backgroundLabel);
    bv->addWidget(printBackgroundCheck);
    auto* buttons = new QDialogButtonBox;
    okButton = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    auto* root = new QVBoxLayout(this);
    root->addWidget(paper);
    root->addWidget(margins);
    root->addWidget(bg);
    root->addWidget(buttons);

    // Filled before the connections exist, so a page whose landscape flag and sizes disagree is
    // shown as it is. setValue() clamps to the box's range: a width of 0 appears as 1.
    widthSpin->setValue(page.width);
    heightSpin->setValue(page.height);
    (page.landscape ? landscapeRadio : portraitRadio)->setChecked(true);
    leftSpin->setValue(page.marginLeft);
    topSpin->setValue(page.marginTop);
    rightSpin->setValue(page.marginRight);
    bottomSpin->setValue(page.marginBottom);
    printBackgroundCheck->setChecked(page.printBackground);
    backgroundLabel->setText(page.background.isNull() ? QStringLiteral("无背景图")
                                                      : QStringLiteral("%1×%2 像素").arg(page.background.width()).arg(page.background.height()));
    // Called by hand because the size boxes were not yet connected when they were filled.
    matchPaper();

    connect(paperCombo, &QComboBox::currentIndexChanged, this, &DesignerPageSetup::choosePaper);
    connect(widthSpin, &QDoubleSpinBox::valueChanged, this, &DesignerPageSetup::matchPaper);
    connect(heightSpin, &QDoubleSpinBox::valueChanged, this, &DesignerPageSetup::matchPaper);
    // One connection covers both directions: the two buttons exclude each other, so choosing
    // portrait arrives as toggled(false).
    connect(landscapeRadio, &QRadioButton::toggled, this, &DesignerPageSetup::setOrientation);
    connect(loadBackgroundButton, &QPushButton::clicked, this, [this] {
        const QString path = vt::ui::getOpenFileName(this, QStringLiteral("载入背景图"), QString(),
                                                     QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        if (path.isEmpty()) return;
        QByteArray data;
        QImage img;
        if (!readPictureFile(path, 16 * 1024 * 1024, &data, &img)) {
            vt::ui::messageBox(QStringLiteral("图片无法读取：%1").arg(path), QStringLiteral("提示信息"));
            return;
        }
        // Bytes and decoded image are replaced together and only after a successful read, so a
        // failed load keeps the former background.
        page_.backgroundData = data;
        page_.background = img;
        backgroundLabel->setText(QStringLiteral("%1×%2 像素").arg(img.width()).arg(img.height()));
    });
    connect(clearBackgroundButton, &QPushButton::clicked, this, [this] {
        page_.backgroundData.clear();
        page_.background = QImage();
        backgroundLabel->setText(QStringLiteral("无背景图"));
    });
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void DesignerPageSetup::choosePaper(int index)
{
    // The custom entry leaves the sizes as they are, and -1 means that nothing is chosen.
    if (updating_ || index < 0 || index >= kCustom)
        return;
    const Paper& p = kPapers[index];
    const bool landscape = landscapeRadio->isChecked();
    // Without the flag, the first setValue() would run matchPaper() on the new width with the old
    // height, and the combo could jump to custom halfway.
    updating_ = true;
    // A5 gives 210 by 148 in landscape and 148 by 210 in portrait.
    widthSpin->setValue(landscape ? std::max(p.w, p.h) : std::min(p.w, p.h));
    heightSpin->setValue(landscape ? std::min(p.w, p.h) : std::max(p.w, p.h));
    updating_ = false;
}

void DesignerPageSetup::matchPaper()
{
    if (updating_)
        return;
    // Comparing short side with short and long with long makes the match independent of
    // orientation: 297 by 210 still finds A4.
    const double a = std::min(widthSpin->value(), heightSpin->value());
    const double b = std::max(widthSpin->value(), heightSpin->value());
    int found = kCustom;
    // The tolerance is half a step of the boxes, so it absorbs rounding noise while 210.1 no
    // longer counts as 210.
    for (int i = 0; i < kCustom; ++i)
        if (std::abs(std::min(kPapers[i].w, kPapers[i].h) - a) < 0.05 && std::abs(std::max(kPapers[i].w, kPapers[i].h) - b) < 0.05)
            found = i;
    updating_ = true;
    paperCombo->setCurrentIndex(found);
    updating_ = false;
}

void DesignerPageSetup::setOrientation(bool landscape)
{
    // sizes are kept as drawn: turning the paper swaps them
    const double w = widthSpin->value(), h = heightSpin->value();
    // Turning 210 by 297 to landscape gives 297 by 210. Square paper and sizes that already fit
    // stay put. The combo needs no update, since matchPaper() ignores which side is which.
    if ((landscape && w < h) || (!landscape && w > h)) {
        updating_ = true;
        widthSpin->setValue(h);
        heightSpin->setValue(w);
        updating_ = false;
    }
}

// Reads the widgets as they stand, whichever button closed the dialog, so the caller has to check
// for acceptance first.
PageSetup DesignerPageSetup::result() const
{
    // Starting from page_ brings along the background and whatever else the page holds that has no
    // widget here.
    PageSetup p = page_;
    p.width = widthSpin->value();
    p.height = heightSpin->value();
    p.landscape = landscapeRadio->isChecked();
    p.marginLeft = leftSpin->value();
    p.marginTop = topSpin->value();
    p.marginRight = rightSpin->value();
    p.marginBottom = bottomSpin->value();
    p.printBackground = printBackgroundCheck->isChecked();
    return p;
}

} // namespace vt::report
