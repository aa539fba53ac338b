#include "printing/TForm5.h"
#include "printing/PrintingSlice.h"
#include "orderlist/GridOrder.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/OrderTargets.h"
#include "platform/os/PrinterQueue.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "printing/CloudCommands.h"
#include "printing/CloudPrintClient.h"
#include "printing/PrintOffsets.h"
#include "printing/TForm2.h"
#include "printing/TemplateList.h"
#include "platform/ui/WindowFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHideEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPainter>

TForm5* Form5 = nullptr;

namespace {

bool cloudTemplate() { return printingSlice()->CurrentReportFile.contains(QStringLiteral("cn")); }

bool thermalTemplate() { return printingSlice()->Templates.currentThermal(); }

// The printer the library prints to for the box's text: the name when the machine has it, else
// the one vt::os::choosePrinter gives (empty when several printers and no system default).
QString printerFor(const QString& box)
{
    const std::shared_ptr<vt::os::PrinterQueue> queue = printingSlice()->Printers;
    if (!queue)
        return box;
    const QStringList names = queue->printers();
    return names.contains(box) ? box : vt::os::choosePrinter(QString(), names, queue->defaultPrinter());
}

QToolButton* arrow(Qt::ArrowType type, const char* name)
{
    auto* b = new QToolButton;
    b->setArrowType(type);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRepeat(true);
    return b;
}

// The blue title strip that drags the window.
class TitleStrip : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x3c, 0x7f, 0xd6)); }
};

} // namespace

TForm5::TForm5(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("打印"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* title = new TitleStrip;
    title->setObjectName(QStringLiteral("Image1"));
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(vt::ui::scaled(8), vt::ui::scaled(4), vt::ui::scaled(4), vt::ui::scaled(4));
    Label2 = new QLabel(QStringLiteral("打印"));
    Label2->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    Label7 = new QLabel;
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("color: white;"));
    SpeedButton4 = new QToolButton;
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setText(QStringLiteral("×"));
    SpeedButton4->setAutoRaise(true);
    SpeedButton4->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    titleRow->addWidget(Label2);
    titleRow->addStretch(1);
    titleRow->addWidget(Label7);
    titleRow->addWidget(SpeedButton4);
    vt::ui::dragWindowBy(title, this);
    vt::ui::dragWindowBy(Label2, this);

    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(vt::ui::scaled(230));

    auto* offsets = new QGroupBox(QStringLiteral("打印偏移"));
    offsets->setObjectName(QStringLiteral("GroupBox1"));
    Edit1 = new QLineEdit(QStringLiteral("0.00"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(QStringLiteral("0.00"));
    Edit2->setObjectName(QStringLiteral("Edit2"));
    for (QLineEdit* e : {Edit1, Edit2})
        e->setMaximumWidth(vt::ui::scaled(70));
    UpDown1Up = arrow(Qt::UpArrow, "UpDown1Up");
    UpDown1Down = arrow(Qt::DownArrow, "UpDown1Down");
    UpDown2Left = arrow(Qt::LeftArrow, "UpDown2Left");
    UpDown2Right = arrow(Qt::RightArrow, "UpDown2Right");
    auto* grid = new QGridLayout(offsets);
    grid->addWidget(new QLabel(QStringLiteral("上下偏移（厘米）：")), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    auto* vertical = new QVBoxLayout;
    vertical->setSpacing(0);
    vertical->addWidget(UpDown1Up);
    vertical->addWidget(UpDown1Down);
    grid->addLayout(vertical, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("左右偏移（厘米）：")), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    auto* horizontal = new QHBoxLayout;
    horizontal->setSpacing(0);
    horizontal->addWidget(UpDown2Left);
    horizontal->addWidget(UpDown2Right);
    grid->addLayout(horizontal, 1, 2);
    grid->setColumnStretch(3, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("打印快递LOGO"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->hide();

    BitBtn2 = new QPushButton(QStringLiteral("确定"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);
    BitBtn3 = new QPushButton(QStringLiteral("取消"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn1 = new QPushButton(QStringLiteral("应用"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    auto* printerRow = new QHBoxLayout;
    printerRow->addWidget(new QLabel(QStringLiteral("打印机名称：")));
    printerRow->addWidget(ComboBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(vt::ui::scaled(14), vt::ui::scaled(10), vt::ui::scaled(14), vt::ui::scaled(12));
    body->addLayout(printerRow);
    body->addWidget(offsets);
    body->addStretch(1);
    body->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(title);
    outer->addLayout(body, 1);
    resize(vt::ui::scaled(399), vt::ui::scaled(228));

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(UpDown1Up, &QToolButton::clicked, this, [this] { UpDown1ChangingEx(1); });
    connect(UpDown1Down, &QToolButton::clicked, this, [this] { UpDown1ChangingEx(0); });
    connect(UpDown2Right, &QToolButton::clicked, this, [this] { UpDown2ChangingEx(1); });
    connect(UpDown2Left, &QToolButton::clicked, this, [this] { UpDown2ChangingEx(0); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });

    Cloud = new vt::printing::CloudPrintClient(this);
    vt::ui::pressOnEscape(this, SpeedButton4);
}

TForm5::~TForm5()
{
    if (Form5 == this)
        Form5 = nullptr;
}

bool TForm5::CloudReady() const { return cloudTemplate() && !Cloud->CloudClientFolder.isEmpty(); }

namespace {

// Both offsets in millimetres for the component; false (and the user told) when one is no number.
bool offsetsMm(QLineEdit* top, QLineEdit* left, double* verticalMm, double* horizontalMm)
{
    for (QLineEdit* e : {top, left}) {
        bool ok = false;
        const double v = vt::printing::offsetCentimetres(e->text(), &ok);
        if (!ok) {
            vt::ui::showError(vt::printing::invalidNumberMessage(e->text()));
            return false;
        }
        *(e == top ? verticalMm : horizontalMm) = v * 10;
    }
    return true;
}

// Moves an offset field by `step`; a field that is no number is reported and stays.
void stepOffset(QLineEdit* field, double step)
{
    bool ok = false;
    const double v = vt::printing::offsetCentimetres(field->text(), &ok);
    if (!ok) {
        vt::ui::showError(vt::printing::invalidNumberMessage(field->text()));
        return;
    }
    field->setText(QString::number(v + step, 'f', 2));
}

// The list (and the grid with it) back on the order whose id is given, by its key, after a wait
// that may have let a download or a merge reopen the list (the ship prompt takes the list's
// current order); false when the order is no longer listed.
bool backOnOrder(qint64 id)
{
    return vt::orderlist::OrderTargets::moveListTo(printingSlice()->orders(), id);
}

const QString kOrderLeft = QStringLiteral("要打印的订单在等待期间已不在列表中，未打印，请查询后重试。");

QString numberOf(qint64 rowId)
{
    return printingSlice()->ADOConnection2.scalar(QStringLiteral("select 快递单号 from shou where id=:id"), {{":id", rowId}})
        .toString()
        .trimmed();
}

// Whether the working database still holds the order row; a read that fails counts as held, so
// nothing is said on a guess.
bool orderStored(vt::db::Connection& c, qint64 rowId)
{
    try {
        return c.scalar(QStringLiteral("select count(*) from shou where id=:id"), {{":id", rowId}}).toInt() > 0;
    } catch (const vt::db::DbError&) {
        return true;
    }
}

void restoreShopPosition()
{
    if (printingSlice()->ADOTable1.active())
        printingSlice()->ADOTable1.moveTo(vt::printing::savedShopPosition());
}

} // namespace

void TForm5::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TForm5::hideEvent(QHideEvent* e)
{
    if (!e->spontaneous())
        ShowReadyButtons();
    QDialog::hideEvent(e);
}

void TForm5::ShowReadyButtons()
{
    setBatchState(BatchState::Ready);
    BitBtn3->setEnabled(true);
    BitBtn2->show();
    BitBtn3->show();
}

void TForm5::FormShow()
{
    BitBtn3->setEnabled(true);
    CloudPrintDone = 2;
    if (CloudReady()) {
        CloudPrintMode = -2;
        Cloud->sendSettingsCommand(vt::printing::getPrinterConfigCommand(ComboBox1->currentText()));
    }
}

void TForm5::ShowPrinters(const QStringList& names, const QString& chosen)
{
    const bool missing = !chosen.isEmpty() && !names.contains(chosen);
    ComboBox1->clear();
    ComboBox1->addItems(names);
    ComboBox1->setCurrentText(missing ? QString() : chosen);
    ComboBox1->lineEdit()->setPlaceholderText(missing ? QStringLiteral("打印机“%1”已不存在，请选择打印机").arg(chosen)
                                                      : QString());
}

void TForm5::CheckBox1Click()
{
    if (!CloudReady())
        return;
    const bool logo = CheckBox1->isChecked();
    CloudPrintMode = -1;
    Cloud->sendSettingsCommand(vt::printing::setPrinterConfigCommand(vt::printing::PrinterConfigForm::LogoOnly,
                                                                     ComboBox1->currentText(), logo, 0, 0));
}

void TForm5::UpDown1ChangingEx(int newPosition)
{
    // The up arrow moves the print up.
    stepOffset(Edit1, newPosition > 0 ? -0.1 : 0.1);
}

void TForm5::UpDown2ChangingEx(int newPosition)
{
    stepOffset(Edit2, newPosition > 0 ? 0.1 : -0.1);
}

bool TForm5::SaveSettings(bool withLogo)
{
    bool okTop = false, okLeft = false;
    const int top = vt::printing::offsetToStored(Edit1->text(), &okTop);
    const int left = vt::printing::offsetToStored(Edit2->text(), &okLeft);
    if (!okTop || !okLeft) {
        vt::ui::showError(vt::printing::invalidNumberMessage(!okTop ? Edit1->text() : Edit2->text()));
        return false;
    }
    try {
        vt::text::IniFile ini(printingSlice()->ProgramFolder + QStringLiteral("rm.dba"));
        const QString section = printingSlice()->CurrentReportFile;
        ini.writeString(section, QStringLiteral("PrinterName"), ComboBox1->currentText());
        ini.writeInteger(section, QStringLiteral("mmPrintOffsetTop"), top);
        ini.writeInteger(section, QStringLiteral("mmPrintOffsetLeft"), left);
        if (withLogo)
            ini.writeInteger(section, QStringLiteral("logo"), CheckBox1->isChecked() ? 1 : 0);
    } catch (const vt::text::IniFileError& e) {
        vt::ui::messageBox(QStringLiteral("打印设置无法保存：%1").arg(e.message()), QString(), vt::ui::Buttons::Ok,
                           vt::ui::Icon::Warning);
        return false;
    }
    return true;
}

void TForm5::BitBtn1Click()
{
    if (batchState_ == BatchState::Done) {
        ShowReadyButtons();
        restoreShopPosition();
        printingSlice()->ShipPromptOrRefresh(0, false);
        close();
        return;
    }
    if (CloudReady()) {
        double v = 0, h = 0;
        if (!offsetsMm(Edit1, Edit2, &v, &h))
            return;
        CloudPrintMode = -1;
        Cloud->sendSettingsCommand(vt::printing::setPrinterConfigCommand(
            vt::printing::PrinterConfigForm::Full, ComboBox1->currentText(), CheckBox1->isChecked(), h, v));
    }
    SaveSettings(true);
}

void TForm5::BitBtn3Click()
{
    restoreShopPosition();
    setBatchState(BatchState::Ready);
    if (CloudPrintDone == 0 && cloudTemplate())
        vt::ui::showMessage(QStringLiteral("请检查打印机是否正常连接或者在屏幕右下角右键点击菜鸟打印组件退出后重新打开！"));
    printingSlice()->ReloadListKeepingPosition();
    reject();
}

void TForm5::SpeedButton4Click() { BitBtn3Click(); }

void TForm5::setBatchState(BatchState state)
{
    batchState_ = state;
    BitBtn2->setText(state == BatchState::Running  ? QStringLiteral("暂停")
                     : state == BatchState::Paused ? QStringLiteral("继续")
                                                   : QStringLiteral("确定"));
    BitBtn1->setText(state == BatchState::Done ? QStringLiteral("完成") : QStringLiteral("应用"));
}

void TForm5::BitBtn2Click()
{
    const BatchState state = batchState_;
    if (state == BatchState::Running || state == BatchState::Paused) {
        // A cloud batch is paused or resumed by the cloud-print client.
        setBatchState(state == BatchState::Running ? BatchState::Paused : BatchState::Running);
        BitBtn3->setEnabled(state == BatchState::Running);
        if (state == BatchState::Paused) {
            if (CloudReady())
                Cloud->resume();
            else
                Cloud->prewcn(ComboBox1->currentText(), Cloud->orderInFlight());
        }
        return;
    }
    // The one repeat after a failed account query belongs to this press of 确定.
    printingSlice()->AccountQueryRetried = false;
    PrintRun();
}

void TForm5::RememberOpenedOrders(qint64 printed)
{
    OpenedGridOrderId = printingSlice()->orders().currentId();
    OpenedQueryOrderId = printed;
}

bool TForm5::BackOnOpenedOrders()
{
    PrintingSlice* f = printingSlice();
    // A ticked thermal print prints its ticked order, whatever became of the row that was current.
    const bool tickedThermal = f->PrintDocKind == 0 && thermalTemplate() && TickedOrderCount >= 1 && OpenedQueryOrderId != 0;
    if (tickedThermal)
        return f->orders().rowOf(OpenedQueryOrderId) > 0;
    if (OpenedGridOrderId && !vt::orderlist::OrderTargets::moveListTo(f->orders(), OpenedGridOrderId))
        return false;
    return OpenedQueryOrderId == 0 || f->orders().rowOf(OpenedQueryOrderId) > 0;
}

void TForm5::PrintRun()
{
    CloudPrintDone = 0;
    // No printer chosen and none the system would take: the seller picks one here, as in the
    // preview's printer choice; nothing is printed or marked.
    if (!cloudTemplate() && printerFor(ComboBox1->currentText().trimmed()).isEmpty()) {
        const std::shared_ptr<vt::os::PrinterQueue> queue = printingSlice()->Printers;
        vt::ui::messageBox(vt::os::noPrinterMessage(queue && queue->printers().isEmpty()), QStringLiteral("提示信息"),
                           vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
        return;
    }
    if (!SaveSettings(false))
        return;
    PrintingSlice* f = printingSlice();
    // The dialog's own nested loop may have let the list be reopened: the print goes on with the
    // orders it was opened for (a print by the list condition, 2, names none).
    if (f->PrintDocKind != 2 && !BackOnOpenedOrders()) {
        vt::ui::showMessage(kOrderLeft);
        reject();
        return;
    }
    // A ticked thermal print goes on from the first ticked order, shown as the grid's current one.
    if (f->PrintDocKind == 0 && thermalTemplate() && TickedOrderCount >= 1 && OpenedQueryOrderId != 0)
        vt::orderlist::OrderTargets::moveListTo(f->orders(), OpenedQueryOrderId);
    if (cloudTemplate()) {
        PrintCloud();
        return;
    }
    if (f->PrintDocKind == 2) {
        f->CallTaskKeys(29, 1, f->ListConditionWithoutSort(), QString(), f->ShopPosition(), 0);
        accept();
        return;
    }
    if (f->PrintDocKind == 1) {
        const qint64 id = f->CurrentOrderHead();
        // The order as the print reads it: the mark lands only on that shape.
        const vt::orderlist::OrderTargets printed = printedOrder(id);
        const int r = f->CallNoteTask(26, QString::number(id), QString());
        vt::orderlist::OrderTargets::moveListTo(f->orders(), id);
        if (PrintingSlice::TemplateRefused(r)) {
            // Said by name; nothing printed or marked.
        } else if (r == 1) {
            markPrinted(printed, vt::printing::PrintedDocument::DeliveryNote);
            f->ReloadListKeepingPosition();
        } else if (!orderStored(f->ADOConnection2, id)) {
            // The library found no order to print: another machine deleted it while the dialog
            // stood open. Said as the waybill print says it.
            vt::ui::showMessage(QStringLiteral("要修改的记录已不存在。"));
            f->ReloadListKeepingPosition();
        }
        accept();
        return;
    }
    PrintWaybill();
}

void TForm5::PrintWaybill()
{
    PrintingSlice* f = printingSlice();
    hide();
    // The order printed, by its key: a further line of a merged order stands for its head.
    const qint64 id = f->CurrentOrderHead();
    if (id == 0) {
        vt::ui::showMessage(kOrderLeft);
        reject();
        return;
    }
    const QString number = f->orders().valueOf(id, QStringLiteral("快递单号")).toString();
    if (number.isEmpty() && thermalTemplate()) {
        // The account query and the number request wait on their peers: the order is found again
        // by its key after each wait.
        if (!AccountStep())
            return;
        if (f->orders().rowOf(id) < 1) {
            vt::ui::showMessage(kOrderLeft);
            reject();
            return;
        }
        if (f->GetNumberFromCode(1, id) > 0) {
            reject();
            return;
        }
        if (f->orders().rowOf(id) < 1) {
            vt::ui::showMessage(kOrderLeft);
            reject();
            return;
        }
    }
    f->SetPrinterA();
    // The order as the list showed it: one merged or split meanwhile elsewhere is named and
    // neither printed nor marked; the mark lands only on that shape.
    const vt::orderlist::OrderTargets printed = shownOrder(id);
    {
        QString why;
        try {
            if (!printed.isEmpty())
                why = printed.checkAll(f->ADOConnection2);
            else if (!orderStored(f->ADOConnection2, id))
                why = QStringLiteral("要修改的记录已不存在。");
        } catch (const vt::db::DbError& e) {
            why = e.message();
        }
        if (!why.isEmpty()) {
            vt::ui::showMessage(why);
            reject();
            f->ReloadListKeepingPosition();
            return;
        }
    }
    const int r = f->CallExpressTask(23, QString::number(id), ChosenWaybillNumber, f->DpiClass);
    // The order printed, by its key: the print may have let the list be reopened.
    vt::orderlist::OrderTargets::moveListTo(f->orders(), id);
    // A template gone or copied under its key meanwhile: said by name; nothing printed, marked or
    // asked.
    if (PrintingSlice::TemplateRefused(r)) {
        accept();
        return;
    }
    // Only an order the library handed to the printer is marked, and only as it was printed: an
    // order merged meanwhile is named, and nothing follows (no ship question).
    if (r == 1 && !markPrinted(printed, vt::printing::PrintedDocument::Waybill)) {
        accept();
        f->ReloadListKeepingPosition();
        return;
    }
    const bool ticked = f->orders().valueOf(id, QStringLiteral("gid")).toInt() == 1;
    accept();
    // The ship prompt takes the printed order as the list's current one (made so above).
    f->ShipPromptOrRefresh(1, ticked);
}

vt::orderlist::OrderTargets TForm5::shownOrder(qint64 id)
{
    PrintingSlice* f = printingSlice();
    if (f->orders().rowOf(id) < 1)
        return printedOrder(id);
    try {
        return vt::orderlist::OrderTargets::shown(f->ADOConnection2, f->orders(), id, {QStringLiteral("订单号")});
    } catch (const vt::db::DbError&) {
        return {};
    }
}

vt::orderlist::OrderTargets TForm5::printedOrder(qint64 id)
{
    try {
        return vt::orderlist::OrderTargets::ofIds(printingSlice()->ADOConnection2, {id}, {QStringLiteral("订单号")});
    } catch (const vt::db::DbError&) {
        return {}; // unread: the mark is then not written, and the seller told
    }
}

bool TForm5::markPrinted(const vt::orderlist::OrderTargets& printed, vt::printing::PrintedDocument doc)
{
    if (printed.isEmpty()) {
        // printed, but its row could not be read before the print: its shape is unknown
        vt::ui::showError(QStringLiteral("订单已打印，但打印前未能读取订单，打印标记未保存，请查询后重试。"));
        return false;
    }
    try {
        vt::printing::writePrintMarks(printingSlice()->ADOConnection2, printed.first(), doc);
        return true;
    } catch (const vt::orderlist::OrderRefused& e) {
        vt::ui::showMessage(e.message());
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
    }
    return false;
}

bool TForm5::AccountStep()
{
    PrintingSlice* f = printingSlice();
    if (!f->AccountCheckNeeded())
        return true;
    const int ok = f->WaybillAccountQuery();
    // A service that cannot be reached was named once; nothing more is asked for this press.
    if (ok == 0 && f->WaybillAccountUnreachable())
        return false;
    if (ok == 0 && !f->AccountQueryRetried) {
        f->AccountQueryRetried = true;
        PrintRun();
        return false;
    }
    if (f->WaybillApplyNoticeVisible()) {
        reject();
        f->ShowWaybillWindow();
        return false;
    }
    return true;
}

void TForm5::PrintCloud()
{
    PrintingSlice* f = printingSlice();
    if (CloudReady()) {
        double v = 0, h = 0;
        if (!offsetsMm(Edit1, Edit2, &v, &h))
            return;
        const auto form = Cloud->CloudLogoCount == 1 ? vt::printing::PrinterConfigForm::WithoutLogo
                                                     : vt::printing::PrinterConfigForm::Full;
        CloudPrintMode = -1;
        Cloud->sendSettingsCommand(
            vt::printing::setPrinterConfigCommand(form, ComboBox1->currentText(), CheckBox1->isChecked(), h, v));
    }
    // The order (or the batch's first order) by its key: the account query waits on its peer.
    const qint64 chosen = TickedOrderCount > 1 ? OpenedQueryOrderId : f->orders().currentId();
    // A batch prints the orders ticked as the seller sees them now, each by its key.
    if (TickedOrderCount > 1)
        Cloud->takeBatch(chosen);
    if (!AccountStep())
        return;
    if (TickedOrderCount > 1 ? f->orders().rowOf(chosen) < 1 : !backOnOrder(chosen)) {
        vt::ui::showMessage(kOrderLeft);
        reject();
        return;
    }
    if (TickedOrderCount > 1) {
        setBatchState(BatchState::Running);
        BitBtn3->setEnabled(false);
        Cloud->CloudBatchCount = 1;
        CloudPrintMode = 2;
        // The batch prints with the e-waybill sender shop.
        vt::db::Dataset& shops = f->ADOTable1;
        if (shops.active() && !shops.isEmpty()) {
            const int saved = shops.recNo();
            vt::printing::setSavedShopPosition(saved);
            if (shops.asString(QStringLiteral("密码")) != QStringLiteral("1")) {
                shops.first();
                while (!shops.eof() && shops.asString(QStringLiteral("密码")) != QStringLiteral("1"))
                    shops.next();
                if (shops.eof())
                    shops.moveTo(saved);
            }
        }
        const qint64 id = chosen;
        if (numberOf(id).isEmpty() && thermalTemplate()) {
            if (f->AccountCheckNeeded()) {
                f->WaybillFailed = 1;
                f->ElectronicNumberCommand();
                return;
            }
            f->GetNumberFromCode(2, id);
            if (f->WaybillFailed == 1)
                return;
            if (f->orders().rowOf(id) < 1) {
                vt::ui::showMessage(kOrderLeft);
                return;
            }
            if (f->WaybillFailed == 2) {
                // A refunded order is skipped here as later in the batch.
                Cloud->sendNextTicked();
                return;
            }
        }
        ChosenWaybillNumber = numberOf(id);
        Cloud->prewcn(ComboBox1->currentText(), id);
        return;
    }
    CloudPrintMode = 1;
    f->SetPrinterA();
    const qint64 id = f->CurrentOrderHead();
    if (!backOnOrder(id)) {
        vt::ui::showMessage(kOrderLeft);
        reject();
        return;
    }
    if (numberOf(id).isEmpty() && thermalTemplate()) {
        if (f->GetNumberFromCode(1, id) >= 1) {
            reject();
            return;
        }
        if (!backOnOrder(id)) {
            vt::ui::showMessage(kOrderLeft);
            reject();
            return;
        }
    }
    if (ChosenWaybillNumber == QStringLiteral("nall") || ChosenWaybillNumber.isEmpty())
        ChosenWaybillNumber = numberOf(id);
    Cloud->prewcn(ComboBox1->currentText(), id);
}
