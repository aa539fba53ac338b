// The order page's print and preview commands and the row commit before a print.
#include "printing/PrintingSlice.h"
#include "printing/PrintingSlice.h"
#include "orderlist/OrderGridModel.h"
#include "orderlist/GridOrder.h"
#include "orderlist/Rights.h"
#include "platform/os/PrinterQueue.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "orderlist/TForm14.h"
#include "printing/PrintOffsets.h"
#include "printing/TForm2.h"
#include "printing/TForm13.h"
#include "printing/TForm28.h"
#include "printing/TForm4.h"
#include "printing/CloudPrintClient.h"
#include "printing/TForm5.h"
#include "printing/TemplateFiles.h"
#include "printing/TemplateList.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>

using vt::orderlist::Right;

namespace {

const QString kNoOrders = QStringLiteral("没有订单数据，请录入！");

// All commands share one dialog, made on the first call; later calls ignore the owner. Values such
// as TickedOrderCount or ChosenWaybillNumber therefore survive from one command to the next and
// must be set again before the dialog is used.
TForm5* printDialog(QMainWindow* owner)
{
    if (!Form5)
        Form5 = new TForm5(owner);
    return Form5;
}

} // namespace

// Tells the user itself when TaskKeys is null, so callers just return without a second message.
bool PrintingSlice::PrintLibraryReady() const
{
    if (TaskKeys)
        return true;
    vt::ui::messageBox(QStringLiteral("打印组件缺失，请重新安装程序！"), QString(), vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
    return false;
}

int PrintingSlice::CallTaskKeys(int kind, int templatePos, const QString& text1, const QString& text2, int shopPos, int dpi)
{
    if (!PrintLibraryReady())
        return 0;
    // The converted texts stay in local variables so that the pointers handed to the library
    // remain valid for the whole call.
    const QByteArray a = vt::text::toGbk(text1);
    const QByteArray b = vt::text::toGbk(text2);
    return TaskKeys(kind, templatePos, a.constData(), b.constData(), shopPos, dpi);
}

// Names the template by its id, where CallTaskKeys uses a position. A refused template is reported
// here, but the code is still returned, so callers test it with TemplateRefused and need no
// message of their own. A missing library function gives 0.
int PrintingSlice::CallTemplateTask(int kind, const QString& templateId, const QString& templateName, const QString& text1,
                                    const QString& text2, int shopPos, int dpi)
{
    if (!PrintLibraryReady())
        return 0;
    // Checked separately, since TaskKeys can be present while this function is not.
    if (!TaskKeysById) {
        vt::ui::messageBox(QStringLiteral("打印组件缺失，请重新安装程序！"), QString(), vt::ui::Buttons::Ok,
                           vt::ui::Icon::Warning);
        return 0;
    }
    const QByteArray id = vt::text::toGbk(templateId);
    const QByteArray a = vt::text::toGbk(text1);
    const QByteArray b = vt::text::toGbk(text2);
    const int r = TaskKeysById(kind, id.constData(), a.constData(), b.constData(), shopPos, dpi);
    if (TemplateRefused(r)) {
        // Fits the message to the kind of call: 21 and 24 say the design was not opened, 22 and 25
        // that nothing was previewed, other kinds that nothing was printed. Without a template
        // name the id is shown.
        const QString what = kind == 21 || kind == 24 ? QStringLiteral("未打开设计")
                             : kind == 22 || kind == 25 ? QStringLiteral("未预览")
                                                        : QStringLiteral("未打印");
        const QString name = templateName.isEmpty() ? templateId : templateName;
        vt::ui::messageBox(r == TemplateGone
                               ? QStringLiteral("模版“%1”已不存在，可能已在另一台电脑上删除，%2。").arg(name, what)
                               : QStringLiteral("模版“%1”有两个编号相同的副本，可能已在另一台电脑上复制，无法确定用哪一个，%2。")
                                     .arg(name, what),
                           QStringLiteral("提示信息"), vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
    }
    return r;
}

int PrintingSlice::CallExpressTask(int kind, const QString& text1, const QString& text2, int dpi)
{
    const QString id = Templates.currentId();
    return CallTemplateTask(kind, id, Templates.value(id, QStringLiteral("name")).toString(), text1, text2, ShopPosition(),
                            dpi);
}

// Takes the template from Form4's current record, so Form4 has to be opened on one first. Without
// a record both the name and the id are passed empty.
int PrintingSlice::CallNoteTask(int kind, const QString& text1, const QString& text2)
{
    const QString name = Form4 && Form4->ADOQuery1 && Form4->ADOQuery1->recNo() > 0
                             ? Form4->ADOQuery1->asString(QStringLiteral("name"))
                             : QString();
    return CallTemplateTask(kind, DeliveryNoteId(), name, text1, text2, ShopPosition(), 0);
}

QString PrintingSlice::DeliveryNoteId() const
{
    return Form4 && Form4->ADOQuery1 && Form4->ADOQuery1->recNo() > 0 ? Form4->ADOQuery1->asString(QStringLiteral("id"))
                                                                        : QString();
}
// Gives 0 when the shop table is closed, otherwise the number of its current record.
int PrintingSlice::ShopPosition() const { return ADOTable1.active() ? ADOTable1.recNo() : 0; }

QString PrintingSlice::ListConditionWithoutSort() const { return orders().shownCondition(); }
// Carries the list's sort along with its condition, so that a batch can follow the sequence on
// screen. The variant without the sort is for queries that count or group and add their own
// clauses.
QString PrintingSlice::BatchCondition() const { return orders().shownCondition() + orders().shownSort(); }

qint64 PrintingSlice::CurrentOrderHead() const
{
    return orders().headOf(orders().currentId());
}

void PrintingSlice::SetPrinterA()
{
    // A number typed into the grid and still pending reaches the order (the grid's post writes it
    // by key); the tick state is never written from the grid's copy.
    PostGridEdit();
}

void PrintingSlice::ReloadListKeepingPosition(bool clearSelectAll)
{
    // The list keeps its current order by key; when that order has left it, none is current.
    try {
        OpenGridTable();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(e.message());
        return;
    }
    // Reached only after a successful reload; after a database error the select-all box stays as
    // it was.
    if (clearSelectAll && CheckBox1)
        CheckBox1->setChecked(false);
}

// A check is needed when the shop's carrier differs from the template's code. The exception is a
// template whose numbo is "KT" with one of the six listed carriers: "YD" then passes whatever the
// code is. With the shop table closed the carrier counts as empty.
bool PrintingSlice::AccountCheckNeeded() const
{
    static const QStringList kKtCarriers = {QStringLiteral("HHTT"), QStringLiteral("DBL"), QStringLiteral("ANE"),
                                            QStringLiteral("YCWL"), QStringLiteral("YD"), QStringLiteral("KYSY")};
    const QString carrier = ADOTable1.active() ? ADOTable1.asString(QStringLiteral("快递")) : QString();
    if (Templates.currentValue(QStringLiteral("numbo")).toString() == QStringLiteral("KT") && kKtCarriers.contains(carrier))
        return false;
    return carrier != Templates.currentValue(QStringLiteral("code")).toString();
}

// True means the caller may go on. The account query comes first and a result of 0 ends it; a
// visible apply notice then opens the waybill window and stops the caller as well.
bool PrintingSlice::AccountCheck()
{
    if (!AccountCheckNeeded())
        return true;
    if (WaybillAccountQuery() == 0)
        return false;
    if (WaybillApplyNoticeVisible()) {
        ShowWaybillWindow();
        return false;
    }
    return true;
}

// The mode reaches the button's code through WaybillCallMode, which is set only for the duration
// of the press and then returned to 0. The outcome is read from WaybillFailed; the preview command
// stops when it is 1.
int PrintingSlice::GetNumberFromCode(int mode, qint64 order)
{
    WaybillCallMode = mode;
    PressGetNumberButton(order);
    WaybillCallMode = 0;
    return WaybillFailed;
}

void PrintingSlice::ShipPromptOrRefresh(int tag, bool orderTicked)
{
    const bool ver1 = ADOTable1.active() && ADOTable1.asInteger(QStringLiteral("ver")) == 1;
    const bool onUnprinted = TabControl2 && TabControl2->currentIndex() == 1;
    // CheckBox48 forces the prompt on its own. Otherwise the shop's ver must be 1, the tab at
    // index 1 must be open and the prompt box unticked; tag 1 also needs a ticked order. So tag 1
    // with an unticked order normally just reloads the list. When the prompt is due, no reload is
    // done here.
    const bool due = (ver1 && onUnprinted && !ShipPromptBoxTicked() && (tag != 1 || orderTicked))
                     || (CheckBox48 && CheckBox48->isChecked());
    if (due)
        ShipPrompt(tag);
    else
        ReloadListKeepingPosition();
}

// Reads the section named by CurrentReportFile, so that must be set first. A missing entry counts
// as offset 0.
void PrintingSlice::ReadOffsets()
{
    TForm5* d = printDialog(MainWindow);
    const vt::text::IniFile ini(ProgramFolder + QStringLiteral("rm.dba"));
    d->Edit1->setText(vt::printing::storedOffsetText(ini.readInteger(CurrentReportFile, QStringLiteral("mmPrintOffsetTop"), 0)));
    d->Edit2->setText(vt::printing::storedOffsetText(ini.readInteger(CurrentReportFile, QStringLiteral("mmPrintOffsetLeft"), 0)));
}

// CurrentReportFile must already name the template: its section holds the printer stored for it,
// which goes to choosePrinter along with the installed names and the system default. A printer
// queue set earlier is kept; the CUPS one is made only when there is none.
void PrintingSlice::PrinterSetup()
{
    TForm5* d = printDialog(MainWindow);
    if (!Printers)
        Printers = std::make_shared<vt::os::CupsPrinterQueue>();
    const QStringList names = Printers->printers();
    const QString systemDefault = Printers->defaultPrinter();
    try {
        vt::text::IniFile ini(ProgramFolder + QStringLiteral("rm.dba"));
        ini.writeString(QStringLiteral("printer"), QStringLiteral("use"), systemDefault);
        const QString printer = vt::os::choosePrinter(ini.readString(CurrentReportFile, QStringLiteral("PrinterName")),
                                                      names, systemDefault);
        d->ShowPrinters(names, printer);
        ini.writeString(QStringLiteral("printer"), QStringLiteral("item"), names.join(u','));
    } catch (const vt::text::IniFileError& e) {
        vt::ui::messageBox(QStringLiteral("打印设置无法保存：%1").arg(e.message()), QString(), vt::ui::Buttons::Ok,
                           vt::ui::Icon::Warning);
    }
    // Also runs after a failed save, so the offset fields show this template's values and not
    // those of the one before.
    ReadOffsets();
}

// The window is shown without waiting for an answer, so callers must return right after this call.
// They have to call RememberOpenedOrders on the print dialog beforehand, because that dialog is
// handed to TakeOrder.
void PrintingSlice::OpenParcelChooser(const QString& numbers)
{
    if (!Form28)
        Form28 = new TForm28(MainWindow);
    Form28->Fill(numbers);
    Form28->TakeOrder(*printDialog(MainWindow));
    Form28->show();
    Form28->raise();
}

namespace {

// Fetches an express template file missing on first use; false when the download failed.
bool ensureTemplateFile(PrintingSlice* s, const QString& id)
{
    // Templates with "cn" in their id need no local file. For the others CurrentReportFile must
    // already belong to this id, since it is the file looked for.
    if (id.contains(QStringLiteral("cn")) || QFile::exists(s->ProgramFolder + QStringLiteral("rept/") + s->CurrentReportFile))
        return true;
    if (Form14)
        Form14->ShowProgress(QStringLiteral("首次打开模板下载中..."));
    // The download uses Form2's HTTP object, so without Form2 nothing is fetched and the result is
    // false.
    bool ok = Form2 != nullptr;
    try {
        if (Form2) {
            vt::printing::DownloadTemplate(Form2->IdHTTP1, s->ProgramFolder, id);
            vt::printing::makeRestoreCopy(s->ProgramFolder, id);
        }
    } catch (const vt::printing::TemplateDownloadError& e) {
        // The progress window is hidden and given back its usual title on the failure path as
        // well, before the error appears.
        ok = false;
        if (Form14) {
            Form14->hide();
            Form14->setWindowTitle(QStringLiteral("处理中，请稍等..."));
        }
        vt::ui::showError(e.message());
        return false;
    }
    if (Form14) {
        Form14->hide();
        Form14->setWindowTitle(QStringLiteral("处理中，请稍等..."));
    }
    return ok;
}

} // namespace

bool PrintingSlice::initcn(int forPrint)
{
    return printDialog(MainWindow)->Cloud->initcn(forPrint);
}

void PrintingSlice::prewcn(const QString& printer, qint64 order)
{
    printDialog(MainWindow)->Cloud->prewcn(printer, order);
}

void PrintingSlice::SpeedButton8Click()
{
    TForm5* d = printDialog(MainWindow);
    d->CloudPrintMode = 0;
    if (orders().ids().isEmpty()) {
        vt::ui::showMessage(kNoOrders);
        AddOrderCommand();
        return;
    }
    // Posts a pending number first; otherwise the check for an empty number below could miss what
    // was just typed.
    SetPrinterA();
    // A preview started from the template list has TemplateListPreview at 1 and skips this call.
    // The flag is set back to 0 on the way out, so the next preview runs it again.
    if (TemplateListPreview != 1)
        TabControl1Change();
    const QString id = Templates.currentId();
    CurrentReportFile = id + QStringLiteral(".rmf");
    if (!ensureTemplateFile(this, id)) {
        TemplateListPreview = 0;
        return;
    }
    // The order pressed, by its key: a further line of a merged order stands for its head.
    const qint64 head = orders().headOf(orders().currentId());
    if (head == 0) {
        TemplateListPreview = 0;
        vt::ui::showMessage(vt::orderlist::noCurrentOrderMessage());
        return;
    }
    // A number is fetched only for a thermal template with automatic numbering on, outside a
    // template-list preview, and only while the order has none.
    if (Templates.currentThermal() && AutoNumberOnPreview() == 1 && TemplateListPreview == 0
        && orders().valueOf(head, QStringLiteral("快递单号")).toString().isEmpty()) {
        // The question and the waits below may let a download or a merge reopen the list: the
        // order is found again by its key after each of them.
        const auto stillListed = [&] {
            if (orders().rowOf(head) < 1) {
                TemplateListPreview = 0;
                vt::ui::showMessage(QStringLiteral("要预览的订单在等待期间已不在列表中，请查询后重试。"));
                return false;
            }
            return true;
        };
        // The question appears only when the shop has neither sess nor sesst. Answering no skips
        // the fetch, but the preview still goes ahead without a number.
        bool fetch = true;
        if (ADOTable1.asString(QStringLiteral("sess")).isEmpty() && ADOTable1.asString(QStringLiteral("sesst")).isEmpty())
            fetch = vt::ui::messageBox(QStringLiteral("您还没有获取授权，是否获取单号？"), QString(), vt::ui::Buttons::YesNo)
                    == vt::ui::Yes;
        if (fetch) {
            if (!AccountCheck())
                return;
            if (!stillListed())
                return;
            if (GetNumberFromCode(1, head) == 1)
                return;
        }
        if (!stillListed())
            return;
    }
    TemplateListPreview = 0;
    // Ids without "cn" are previewed by the print library, which receives the order id as text;
    // the rest go through the cloud component.
    if (!id.contains(QStringLiteral("cn"))) {
        CallExpressTask(22, QString::number(head), QString(), DpiClass);
        return;
    }
    if (!initcn(0))
        return;
    // The component's connection may have let the list be read again meanwhile.
    if (orders().rowOf(head) < 1) {
        vt::ui::showMessage(QStringLiteral("要预览的订单在等待期间已不在列表中，请查询后重试。"));
        return;
    }
    // Read only now because the order may have received its number further up.
    d->ChosenWaybillNumber = orders().valueOf(head, QStringLiteral("快递单号")).toString().trimmed();
    prewcn(QString(), head);
}

void PrintingSlice::SpeedButton5Click()
{
    if (!vt::orderlist::checkRight(Right::odedit))
        return;
    if (orders().ids().isEmpty()) {
        vt::ui::showMessage(kNoOrders);
        AddOrderCommand();
        return;
    }
    TForm5* d = printDialog(MainWindow);
    // From here the order of steps matters: the tab change comes before the current template is
    // read, and CurrentReportFile must be set before the file check and PrinterSetup, which both
    // use it.
    PrintTimesPending = 1;
    SetPrinterA();
    TabControl1Change();
    const QString id = Templates.currentId();
    CurrentReportFile = id + QStringLiteral(".rmf");
    if (!ensureTemplateFile(this, id))
        return;
    // print() reads this to tell an express print from a delivery note, so it must be set before
    // that call.
    PrintDocKind = 0;
    d->setBatchState(TForm5::BatchState::Ready);
    PrinterSetup();
    if (!id.contains(QStringLiteral("cn"))) {
        d->CheckBox1->hide();
        print();
        return;
    }
    // Cloud print: any number of ticked orders goes through the dialog.
    if (!initcn(1))
        return;
    int count = 0;
    try {
        count = ADOConnection2.scalar(QStringLiteral("select count(gid) as gid from shou where gid=1 and ")
                                      + ListConditionWithoutSort()).toInt();
    } catch (const vt::db::DbError& e) {
        vt::ui::showError(QStringLiteral("勾选的订单无法读取，未能打印。\n") + e.message());
        return;
    }
    d->TickedOrderCount = count;
    // The order printed: the current one, or the first ticked one when orders are ticked.
    const QList<qint64> ticked = orders().tickedIds();
    // A ticked order is used only when both the database count and the list's ticks are non-empty;
    // otherwise the current order's head is taken. With count 3 and ticks on 41, 42 and 43, order
    // 41 is sent first and the label reads "1 / 3".
    qint64 chosen = count != 0 && !ticked.isEmpty() ? ticked.first() : 0;
    if (chosen == 0)
        chosen = orders().headOf(orders().currentId());
    if (chosen == 0) {
        vt::ui::showMessage(vt::orderlist::noCurrentOrderMessage());
        return;
    }
    d->CheckBox1->show();
    d->RememberOpenedOrders(chosen);
    const QString numbers = orders().valueOf(chosen, QStringLiteral("快递单号")).toString();
    // Several parcel numbers are stored in one field, separated by spaces. With at most one order
    // ticked, 重量 2 and "A1 A2" open the parcel chooser in place of the dialog.
    if (count < 2 && orders().valueOf(chosen, QStringLiteral("重量")).toLongLong() > 1 && numbers.contains(u' ')) {
        OpenParcelChooser(numbers);
        return;
    }
    // Removes a number left by an earlier preview, which stores one in the same shared dialog.
    d->ChosenWaybillNumber.clear();
    d->Label7->setText(count >= 2 ? QStringLiteral("1 / %1").arg(count) : QString());
    vt::ui::execModal(d);
}

void PrintingSlice::SpeedButton13Click()
{
    if (!vt::orderlist::checkRight(Right::odedit))
        return;
    if (orders().ids().isEmpty() || !Form4)
        return;
    // Must succeed before ADOQuery1 is read, as the id of its current record names the report
    // file.
    if (!Form4->OpenAtDefault())
        return;
    CurrentReportFile = Form4->ADOQuery1->asString(QStringLiteral("id")) + QStringLiteral(".rmf");
    PrintDocKind = 1;
    PrinterSetup();
    printDialog(MainWindow)->CheckBox1->hide();
    print();
}

void PrintingSlice::SpeedButton14Click()
{
    if (orders().ids().isEmpty()) {
        vt::ui::showMessage(QStringLiteral("没有订单数据，无法继续！"));
        return;
    }
    if (!Form4 || !Form4->OpenAtDefault())
        return;
    CurrentReportFile = Form4->ADOQuery1->asString(QStringLiteral("id")) + QStringLiteral(".rmf");
    SetPrinterA();
    const qint64 head = CurrentOrderHead();
    if (head == 0) {
        vt::ui::showMessage(vt::orderlist::noCurrentOrderMessage());
        return;
    }
    // Kind 25 takes a single order id as text and no condition; the batch call in print() passes
    // "0" and the list's condition instead.
    CallNoteTask(25, QString::number(head), QString());
}

// Prints by the state the calling command has set: PrintDocKind, CurrentReportFile and the printer
// list. Up to one ticked order goes through the dialog or the parcel chooser; two or more go
// straight to the print library as a batch.
void PrintingSlice::print()
{
    if (orders().ids().isEmpty())
        return;
    TForm5* d = printDialog(MainWindow);
    // The current order: a further line of a merged order stands for its head.
    const qint64 current = orders().headOf(orders().currentId());
    // Ticked orders counted up to two; the first of them is the order printed, else the current.
    const QList<qint64> tickedIds = orders().tickedIds();
    // Only none, one or several matter here, so five ticked orders also give 2, and the dialog's
    // TickedOrderCount is then 2 as well.
    const int ticked = int(std::min<qsizetype>(tickedIds.size(), 2));
    const qint64 firstTicked = tickedIds.isEmpty() ? 0 : tickedIds.first();
    if (ticked == 0 && current == 0) {
        vt::ui::showMessage(vt::orderlist::noCurrentOrderMessage());
        return;
    }
    const qint64 chosen = firstTicked != 0 ? firstTicked : current;
    d->TickedOrderCount = ticked;
    d->RememberOpenedOrders(chosen);
    d->Label7->clear();
    if (ticked < 2) {
        ReadOffsets();
        const QString numbers = orders().valueOf(chosen, QStringLiteral("快递单号")).toString();
        if (orders().valueOf(chosen, QStringLiteral("重量")).toLongLong() >= 2 && numbers.trimmed().contains(u' ')) {
            OpenParcelChooser(numbers);
            return;
        }
        d->ChosenWaybillNumber.clear();
        vt::ui::execModal(d);
        return;
    }
    if (PrintDocKind != 0) {
        // A refused template leaves the list and the select-all box untouched, so the same ticks
        // can be printed with another template.
        if (!TemplateRefused(CallNoteTask(26, QStringLiteral("0"), BatchCondition())))
            ReloadListKeepingPosition(true);
        return;
    }
    if (Templates.currentThermal()) {
        const bool numberMissing = orders().valueOf(chosen, QStringLiteral("快递单号")).toString().isEmpty();
        const bool authorised = !ADOTable1.asString(QStringLiteral("sess")).isEmpty()
                                || !ADOTable1.asString(QStringLiteral("sesst")).isEmpty();
        // The account check is left out only when the first ticked order has a number and the shop
        // has neither sess nor sesst. The other ticked orders are not looked at here.
        if ((numberMissing || authorised) && !AccountCheck())
            return;
    }
    const int r = CallExpressTask(23, QStringLiteral("0"), BatchCondition(), DpiClass);
    // Result 1 leads to the shipping prompt or a plain reload; 2 reloads and clears the select-all
    // box. Any other result, including 0 for a missing library, changes nothing in the list.
    if (r == 1) {
        const bool ver1 = ADOTable1.active() && ADOTable1.asInteger(QStringLiteral("ver")) == 1;
        // The same rule as ShipPromptOrRefresh applies with tag 0, so a change to one belongs in
        // the other too.
        const bool due = (ver1 && TabControl2 && TabControl2->currentIndex() == 1 && !ShipPromptBoxTicked())
                         || (CheckBox48 && CheckBox48->isChecked());
        if (due)
            ShipPrompt(0);
        else
            ReloadListKeepingPosition();
    } else if (r == 2) {
        ReloadListKeepingPosition(true);
    }
}

void PrintingSlice::SpeedButton23Click()
{
    if (!Form13)
        Form13 = new TForm13(MainWindow);
    // Passes the condition without the sort, and does so on each click, so the reused window
    // follows the list as it is now.
    Form13->Open(ListConditionWithoutSort());
}
