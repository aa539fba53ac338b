/*
 * Builds a small frameless window that asks for one of three file formats and hands the choice to
 * the custom export. The constructor wires the buttons and selects format 0; FormCreate then
 * selects the stored setting when there is one. The button group holds the choice, the group box's
 * ItemIndex property mirrors it, and SpeedButton6Click reads it from the group.
 */
#include "transfer/TForm20.h"

#include "orderlist/TForm3.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "transfer/ExportCommands.h"
#include "transfer/TransferSlice.h"
#include "platform/ui/WindowFit.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TForm20* Form20 = nullptr;

TForm20::TForm20(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName("Form20");
    setWindowTitle(QStringLiteral("订单导出"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(1, 1, 1, 8);
    setStyleSheet(QStringLiteral("TForm20{border:1px solid #3B7DC4;}"));

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    vt::ui::dragWindowBy(this, this, {.inside = [this](const QPoint& p) { return Panel2->geometry().contains(p); }});
    Panel2->setAutoFillBackground(true);
    Panel2->setStyleSheet(QStringLiteral("#Panel2{background:#3B7DC4;} QLabel,QToolButton{color:white;}"));
    auto* title = new QHBoxLayout(Panel2);
    title->setContentsMargins(8, 4, 4, 4);
    Label3 = new QLabel(QStringLiteral("订单导出"));
    Label3->setObjectName("Label3");
    SpeedButton5 = new QToolButton;
    SpeedButton5->setObjectName("SpeedButton5");
    SpeedButton5->setText(QStringLiteral("×"));
    SpeedButton5->setAutoRaise(true);
    title->addWidget(Label3);
    title->addStretch(1);
    title->addWidget(SpeedButton5);
    l->addWidget(Panel2);

    RadioGroup1 = new QGroupBox(QStringLiteral("保存格式"), this);
    RadioGroup1->setObjectName("RadioGroup1");
    auto* g = new QHBoxLayout(RadioGroup1);
    Formats = new QButtonGroup(this);
    const QStringList items = {QStringLiteral("标准xls"), QStringLiteral("独立xls"), QStringLiteral("csv")};
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i]);
        b->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        Formats->addButton(b, i);
        g->addWidget(b);
    }
    // A change toggles two buttons, the old one off and the new one on, so this runs twice and
    // leaves the property at the id of the button now checked.
    QObject::connect(Formats, &QButtonGroup::idToggled, this, [this](int, bool) {
        RadioGroup1->setProperty("ItemIndex", ItemIndex());
    });
    SetItemIndex(0);
    auto* m = new QHBoxLayout;
    m->setContentsMargins(10, 6, 10, 0);
    m->addWidget(RadioGroup1);
    l->addLayout(m);

    SpeedButton6 = new QToolButton;
    SpeedButton6->setObjectName("SpeedButton6");
    SpeedButton6->setText(QStringLiteral("确定"));
    SpeedButton6->setMinimumWidth(vt::ui::scaled(80));
    auto* b = new QHBoxLayout;
    b->addStretch(1);
    b->addWidget(SpeedButton6);
    b->addStretch(1);
    l->addLayout(b);

    QObject::connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    QObject::connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    resize(vt::ui::scaled(320), sizeHint().height());
    vt::ui::pressOnEscape(this, SpeedButton5);
}

TForm20::~TForm20()
{
    // The global is cleared only while it still points here, so destroying an older window leaves
    // a newer one's pointer alone.
    if (Form20 == this)
        Form20 = nullptr;
}

int TForm20::ItemIndex() const
{
    return Formats->checkedId();
}

void TForm20::SetItemIndex(int i)
{
    // An index outside 0 to 2 falls back to 0, so a stored 5 or -1 selects the first format
    // instead of being ignored.
    if (QAbstractButton* b = Formats->button(i < 0 || i > 2 ? 0 : i))
        b->setChecked(true);
    // Written again here because checking a button that is already checked emits no toggle.
    RadioGroup1->setProperty("ItemIndex", ItemIndex());
}

void TForm20::FormCreate()
{
    SetItemIndex(settingsSlice() ? settingsSlice()->f20rd : 0);
}

void TForm20::SpeedButton5Click()
{
    hide();
}

void TForm20::SpeedButton6Click()
{
    TransferSlice* s = transferSlice();
    if (!s)
        return;
    // The window is not hidden here: hide() goes along as a callback, so the window stays open
    // unless the export calls it.
    vt::transfer::customExport(*s, ItemIndex(), [this] { hide(); });
}

