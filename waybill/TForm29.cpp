/*
 * Asks in a modal dialog whether to ship what was just printed and passes the answer to the main
 * window's slice. Prompt records the tag and the order and then waits; Yes opens the ship window,
 * No reloads the list, and closing puts Tag back to 0. The tick box is tied to CheckBox48 under
 * two flags, ShipOptionLinked here and ShipPromptLinked on the slice. FormCreate has to run before
 * a tick can reach CheckBox48.
 */
#include "waybill/TForm29.h"

#include "waybill/WaybillSlice.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderTargets.h"
#include "orderlist/Settings.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

TForm29* Form29 = nullptr;

TForm29::TForm29(QWidget* owner)
    : QDialog(owner)
{
    setObjectName("Form29");
    setWindowTitle(QStringLiteral("提示"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(vt::ui::scaled(20), vt::ui::scaled(20), vt::ui::scaled(20), vt::ui::scaled(12));
    layout->setSpacing(vt::ui::scaled(14));
    Label1 = new QLabel(QStringLiteral("可立即发货或随后选未发货标签后点发货按钮，是否现在发货？"));
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("是"));
    BitBtn2->setObjectName("BitBtn2");
    BitBtn3 = new QPushButton(QStringLiteral("否"));
    BitBtn3->setObjectName("BitBtn3");
    BitBtn2->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addSpacing(vt::ui::scaled(16));
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    CheckBox1 = new QCheckBox(QStringLiteral("以后不再提示（可在基础设置中设置是否再次显示）"));
    CheckBox1->setObjectName("CheckBox1");
    // Set before the connects below, so this tick does not run CheckBox1Click and writes no
    // setting.
    CheckBox1->setChecked(true);
    layout->addWidget(CheckBox1);
    setMinimumWidth(vt::ui::scaled(380));

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
}

TForm29::~TForm29()
{
    // Form29 may point to another instance by now, and that pointer must survive this destructor.
    if (Form29 == this)
        Form29 = nullptr;
}

void TForm29::FormCreate()
{
    WaybillSlice* f = waybillSlice();
    f->ShipPromptLinked = 0;
    // On the first run, a f29ck1 other than 1 unticks the box and so runs CheckBox1Click at once:
    // the setting is written back as 0, but CheckBox48 is left alone because ShipOptionLinked is
    // still 0. Raising that flag before this line would let start-up change CheckBox48.
    CheckBox1->setChecked(f->f29ck1 == 1);
    f->ShipPromptLinked = 1;
    ShipOptionLinked = 1;
}

void TForm29::Prompt(int tag)
{
    Tag = tag;
    // The printed order by its key (the list stands on it after a print): while the prompt is
    // open a download or a merge may reopen the list, after which another row shows another order.
    WaybillSlice* f = waybillSlice();
    PromptOrderId = f ? f->orders().currentId() : 0;
    vt::ui::execModal(this);
}

// Runs on toggled, so a setChecked from code that changes the box lands here just as a user's
// click does.
void TForm29::CheckBox1Click()
{
    WaybillSlice* f = waybillSlice();
    if (!f)
        return;
    const bool ticked = CheckBox1->isChecked();
    try {
        vt::text::IniFile ini(vt::orderlist::settingsPath(f->ProgramFolder));
        ini.writeInteger(QStringLiteral("pacid"), QStringLiteral("f29ck1"), ticked ? 1 : 0);
    } catch (const vt::text::IniFileError& e) {
        vt::ui::showError(e.message());
    }
    f->ShipPromptLinked = 0;
    // A failed write was shown above but does not stop the mirroring. While ShipOptionLinked is 0,
    // the setting is stored and CheckBox48 stays as it is.
    if (ShipOptionLinked == 1 && f->CheckBox48)
        f->CheckBox48->setChecked(!ticked);
    f->ShipPromptLinked = 1;
}

void TForm29::BitBtn2Click()
{
    WaybillSlice* f = waybillSlice();
    // After one print the ship window is for the order printed, wherever the list stands.
    const qint64 printed = Tag == 1 ? PromptOrderId : 0;
    if (f->TabControl2) {
        f->TabControl2->setCurrentIndex(2);
        // Setting the index runs nothing: the list is re-run explicitly.
        f->TabControl2Change();
        // Puts the list back on the printed order after the re-run. After a batch (Tag 0) printed
        // is 0 and the list stays where the re-run left it.
        if (printed > 0)
            vt::orderlist::OrderTargets::moveListTo(f->orders(), printed);
    }
    f->OpenShipWindow(printed);
    close();
}

void TForm29::BitBtn3Click()
{
    waybillSlice()->ReloadListKeepingPosition();
    close();
}

void TForm29::done(int r)
{
    // A reject such as Escape ends the dialog here and need not pass through closeEvent, so both
    // reset Tag.
    Tag = 0;
    QDialog::done(r);
}

void TForm29::closeEvent(QCloseEvent* e)
{
    Tag = 0;
    QDialog::closeEvent(e);
}
