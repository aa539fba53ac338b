// The province dialog of the order list's field filter: ticked provinces become an include or
// exclude text in the filter box and a saved choice.
#include "orderlist/SettingsSlice.h"
#include "orderlist/SettingsPage.h"
#include "platform/ui/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order fixes both grid place and object name: the 34 names become CheckBox5 to CheckBox38,
// six to a row.
const char* const kProvinces[] = {
    "北京", "天津", "河北", "山西", "内蒙古", "黑龙江", "吉林", "辽宁", "宁夏", "陕西", "甘肃", "新疆",
    "青海", "河南", "湖北", "湖南", "江西", "山东", "江苏", "上海", "安徽", "浙江", "福建", "广东",
    "广西", "海南", "四川", "重庆", "云南", "贵州", "西藏", "台湾", "香港", "澳门",
};

// The first and last entries of ComboBox7; the saved choices stand between them.
const QString kAllProvinces = QStringLiteral("全部");
const QString kCustom = QStringLiteral("自定义");
const QString kComma = QStringLiteral("，");

QComboBox* sortedList(const char* name)
{
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->setMaxVisibleItems(20);
    return c;
}

// Replaces the whole content of the list; items is a copy, so the caller's order stays as it was.
void setSorted(QComboBox* c, QStringList items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    c->clear();
    c->addItems(items);
}

} // namespace

void SettingsSlice::BuildProvincePanel(QWidget* orderPage)
{
    Panel16 = new QFrame(orderPage);
    Panel16->setObjectName("Panel16");
    Panel16->setFrameShape(QFrame::Box);
    Panel16->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(Panel16);

    auto* top = new QHBoxLayout;
    RadioGroup3 = new vt::orderlist::RadioGroup(QString(), {QStringLiteral("包含"), QStringLiteral("不含")});
    RadioGroup3->setObjectName("RadioGroup3");
    RadioGroup3->setItemIndex(0);
    SpeedButton24 = new QToolButton;
    SpeedButton24->setObjectName("SpeedButton24");
    SpeedButton24->setText(QStringLiteral("×"));
    top->addWidget(RadioGroup3, 1);
    top->addWidget(SpeedButton24, 0, Qt::AlignTop);
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    int n = 0;
    for (const char* p : kProvinces) {
        auto* box = new QCheckBox(QString::fromUtf8(p));
        box->setObjectName(QStringLiteral("CheckBox%1").arg(5 + n));
        ProvinceBoxes.append(box);
        grid->addWidget(box, n / 6, n % 6);
        ++n;
    }
    CheckBox50 = new QCheckBox(QStringLiteral("其它"));
    CheckBox50->setObjectName("CheckBox50");
    CheckBox50->setStyleSheet(QStringLiteral("color: red"));
    Edit24 = new QLineEdit;
    Edit24->setObjectName("Edit24");
    grid->addWidget(CheckBox50, n / 6, n % 6);
    // With 34 provinces CheckBox50 takes row 5, column 4, and the edit spans the one column left.
    // A count that leaves remainder 5 when divided by 6 would give it a span of 0.
    grid->addWidget(Edit24, n / 6, n % 6 + 1, 1, 6 - (n % 6 + 1));
    layout->addLayout(grid);

    auto* saved = new QGroupBox(QStringLiteral("已添加选项"));
    auto* savedRow = new QHBoxLayout(saved);
    ComboBox10 = sortedList("ComboBox10");
    ComboBox22 = sortedList("ComboBox22");
    // Which of the two lists is hidden decides the one that BitBtn1Click and BitBtn2Click work on.
    ComboBox22->hide();
    BitBtn2 = new QPushButton(QStringLiteral("删除"));
    BitBtn2->setObjectName("BitBtn2");
    savedRow->addWidget(ComboBox10, 1);
    savedRow->addWidget(ComboBox22, 1);
    savedRow->addWidget(BitBtn2);
    auto* bottom = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("确定"));
    BitBtn1->setObjectName("BitBtn1");
    bottom->addWidget(saved, 1);
    bottom->addWidget(BitBtn1, 0, Qt::AlignBottom);
    layout->addLayout(bottom);
    // The scaled size is a minimum; the panel grows when its contents need more room.
    Panel16->resize(std::max(vt::ui::scaled(433), Panel16->sizeHint().width()),
                    std::max(vt::ui::scaled(280), Panel16->sizeHint().height()));
    Panel16->hide();

    // The main window is the context object, so the connections end when it is destroyed.
    QObject* ctx = MainWindow;
    QObject::connect(BitBtn1, &QPushButton::clicked, ctx, [this] { BitBtn1Click(); });
    QObject::connect(BitBtn2, &QPushButton::clicked, ctx, [this] { BitBtn2Click(); });
    QObject::connect(SpeedButton24, &QToolButton::clicked, ctx, [this] { SpeedButton24Click(); });
}

void SettingsSlice::BitBtn1Click()
{
    // Both prefixes are three characters long, which the removal of the first comma below relies
    // on.
    QString t = RadioGroup3->itemIndex() == 1 ? QStringLiteral("不含-") : QStringLiteral("包含-");
    for (QCheckBox* box : ProvinceBoxes)
        if (box->isChecked())
            t += kComma + box->text();
    // 其它 counts whether shown or not.
    if (CheckBox50->isChecked() && !Edit24->text().isEmpty())
        t += kComma + Edit24->text();
    // Each name is added with a comma before it, so the first comma sits at index 3. Ticking 北京
    // and 上海 gives "包含-，北京，上海", which becomes "包含-北京，上海". With nothing ticked the bare prefix
    // remains.
    if (t.mid(3, 1) == kComma)
        t.remove(3, 1);
    ComboBox7->setEditText(t);
    Panel16->hide();

    // isHidden() tells the list's own state; isVisible() would be false for both lists, as the
    // panel has just been hidden.
    QComboBox* list = ComboBox22->isHidden() ? ComboBox10 : ComboBox22;
    QStringList items;
    // Skips the fixed first and last entries, so only saved choices are collected, sorted and
    // framed again below.
    for (int i = 1; i < ComboBox7->count() - 1; ++i)
        items << ComboBox7->itemText(i);
    items << t;
    setSorted(list, items);
    QStringList entries{kAllProvinces};
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    entries << kCustom;
    // Rebuilding the entries would otherwise send change signals for passing states. The new text
    // was already announced by the setEditText above.
    const QSignalBlocker block(ComboBox7);
    ComboBox7->clear();
    ComboBox7->addItems(entries);
    // clear() and addItems() change the edit text, so the choice is put back last.
    ComboBox7->setEditText(t);
}

void SettingsSlice::BitBtn2Click()
{
    QComboBox* list = ComboBox22->isHidden() ? ComboBox10 : ComboBox22;
    if (list->currentIndex() >= 0)
        list->removeItem(list->currentIndex());
    // Selects the first remaining entry, or none when the list is now empty.
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}
