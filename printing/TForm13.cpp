/*
 * Shows a picking list read from the database and lets the user design, preview, print or export
 * it. Open either fills Rows at once or hands the query to a background load, whose end is queued
 * back to ReadLanded on the window's thread. Both ways end in ShowRows, which fills the grid from
 * Rows and brings the window up. The export takes the same Rows, while design and preview pass the
 * current list condition on as a task. run_ numbers the calls of Open, so a read that was replaced
 * cannot put its result on screen.
 */
#include "printing/TForm13.h"
#include "platform/db/OwnerOnly.h"
#include "platform/os/Os.h"
#include "printing/PrintingSlice.h"
#include "orderlist/TForm3.h"
#include "platform/os/PrinterQueue.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowDrag.h"
#include "printing/PrintOffsets.h"
#include "printing/TForm5.h"
#include "platform/ui/WindowFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <QVBoxLayout>

TForm13* Form13 = nullptr;

TForm13::TForm13(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("备货单"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#Panel1 { background: #3c7fd6; } QToolButton { color: white; font-weight: bold; }"));
    vt::ui::dragWindowBy(panel, this);
    auto* bar = new QHBoxLayout(panel);
    // Buttons join the bar in the order of these calls, so the stretch added before the last call
    // pushes the close button to the right edge.
    auto tool = [&](const QString& text, const char* name) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    SpeedButton3 = tool(QStringLiteral("模板编辑"), "SpeedButton3");
    SpeedButton1 = tool(QStringLiteral("打印预览"), "SpeedButton1");
    SpeedButton2 = tool(QStringLiteral("　打印　"), "SpeedButton2");
    SpeedButton7 = tool(QStringLiteral("　导出　"), "SpeedButton7");
    bar->addStretch(1);
    SpeedButton4 = tool(QStringLiteral("×"), "SpeedButton4");
    DBGridEh1 = new QTableWidget(0, 4);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("品名"), QStringLiteral("商家编码"), QStringLiteral("规格"),
                                          QStringLiteral("数量")});
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(DBGridEh1, 1);

    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, &QDialog::close);
    vt::ui::pressOnEscape(this, SpeedButton4);
    busyTimer_ = new QTimer(this);
    busyTimer_->setSingleShot(true);
    busyTimer_->setInterval(kBusyAfterMs);
    // The timeout can already be waiting in the event queue when a read ends, so it checks that a
    // read is still held before it sets the cursor.
    connect(busyTimer_, &QTimer::timeout, this, [this] {
        if (read_)
            SetBusy(true);
    });
}

TForm13::~TForm13()
{
    // The reads end here, before the window they post to is gone.
    read_.reset();
    spent_.clear();
    // The global is cleared only when it points to this window; another instance keeps its own
    // entry.
    if (Form13 == this)
        Form13 = nullptr;
}

// The window takes the whole geometry of its screen at each show, not just the area left free by
// panels and task bars.
void TForm13::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (QScreen* s = screen())
        setGeometry(s->geometry());
}

// The run number goes up and the old read is dropped before the choice of path, so a direct read
// also cancels a background one that is still going.
void TForm13::Open(const QString& condition)
{
    vt::db::Connection& c = printingSlice()->ADOConnection2;
    ++run_;
    DropRead();
    // The background load opens its own connection from the path, so a closed connection or one
    // without a path goes through the direct read as well. That read blocks the window until it is
    // done.
    if (!c.isOpen() || c.path().isEmpty() || c.inTransaction()) {
        // Inside a transaction of the window's connection only it sees its changes: read there.
        try {
            Rows = vt::printing::readPickingList(c, condition);
        } catch (const vt::db::DbError& e) {
            vt::ui::showError(e.message());
            return;
        }
        ShowRows();
        return;
    }
    // The number is copied into the callback, as run_ itself may have moved on by the time the
    // load ends.
    const int run = run_;
    read_ = std::make_unique<vt::orderlist::OrderListLoad>(c.path(), vt::printing::pickingListSql(condition),
                                                            vt::db::Params{}, [this, run] {
        // The queued call leaves the loading thread at once and runs ReadLanded from the window's
        // event loop, where widgets may be touched. Qt discards it if the window is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this, run] { ReadLanded(run); }, Qt::QueuedConnection);
    });
    busyTimer_->start();
}

void TForm13::ReadLanded(int run)
{
    // With two quick presses run_ stands at 2, so the landing of run 1 stops here and leaves the
    // second read and its busy cursor alone.
    if (run != run_ || !read_ || !read_->done() || vt::ui::terminated())
        return;
    SetBusy(false);
    // Error and rows are taken out before DropRead, which moves the load away and leaves read_
    // null. On an error the previous Rows and grid stay as they were.
    const std::optional<vt::db::DbError> error = read_->error();
    QList<vt::printing::PickingRow> rows;
    if (!error)
        rows = vt::printing::pickingRows(read_->rows());
    DropRead();
    if (error) {
        vt::ui::showError(error->message());
        return;
    }
    Rows = rows;
    ShowRows();
}

void TForm13::ShowRows()
{
    // Setting an item replaces and deletes the one already in that cell, so a refill needs no
    // clearing first.
    DBGridEh1->setRowCount(int(Rows.size()));
    for (int r = 0; r < Rows.size(); ++r) {
        const vt::printing::PickingRow& row = Rows[r];
        // A name repeated from the row above is shown once.
        const bool repeated = r > 0 && Rows[r - 1].name == row.name;
        // Only the shown cell is blanked; Rows keeps the full name. Names A, A, A, B therefore
        // show as A, blank, blank, B, because each row is compared with the stored name above it
        // and not with the blanked cell.
        const QStringList cells = {repeated ? QString() : row.name, row.code, row.props, row.count};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DBGridEh1->setItem(r, c, item);
        }
    }
    show();
    raise();
}

// Retires the current read without waiting for it. The load moves to spent_ and stays alive there
// until a later call finds it finished or the destructor clears the list; read_ is null
// afterwards, so Reading turns false.
void TForm13::DropRead()
{
    busyTimer_->stop();
    SetBusy(false);
    std::erase_if(spent_, [](const auto& l) { return l->finished(); });
    if (read_) {
        read_->release();
        spent_.push_back(std::move(read_));
    }
}

void TForm13::SetBusy(bool busy)
{
    QWidget* main = printingSlice() ? printingSlice()->MainWindow : nullptr;
    if (!main)
        return;
    // The cursor is removed only when the main window has one set on itself, which makes repeated
    // calls with false harmless.
    if (busy)
        main->setCursor(Qt::BusyCursor);
    else if (main->testAttribute(Qt::WA_SetCursor))
        main->unsetCursor();
}

// Designing the template needs no rows, so this runs with an empty list too, unlike preview, print
// and export's neighbours above and below.
void TForm13::SpeedButton3Click()
{
    printingSlice()->CallTaskKeys(27, 1, printingSlice()->ListConditionWithoutSort(), QString(), printingSlice()->ShopPosition(), 0);
}

void TForm13::SpeedButton1Click()
{
    if (Rows.isEmpty())
        return;
    printingSlice()->CallTaskKeys(28, 1, printingSlice()->ListConditionWithoutSort(), QString(), printingSlice()->ShopPosition(), 0);
}

void TForm13::SpeedButton2Click()
{
    if (Rows.isEmpty())
        return;
    PrintingSlice* f = printingSlice();
    // The report file name also serves as the section of the settings file below, so it must be
    // set before the section is read.
    f->CurrentReportFile = QStringLiteral("A4b.rmf");
    f->PrintDocKind = 2;
    if (!Form5)
        Form5 = new TForm5(f->MainWindow);
    // The printer queue is created at the first use and kept in the shared slice for later prints.
    if (!f->Printers)
        f->Printers = std::make_shared<vt::os::CupsPrinterQueue>();
    try {
        vt::text::IniFile ini(f->ProgramFolder + QStringLiteral("rm.dba"));
        const QString section = f->CurrentReportFile;
        const QStringList names = f->Printers->printers();
        const QString printer = vt::os::choosePrinter(ini.readString(section, QStringLiteral("PrinterName")), names,
                                                      f->Printers->defaultPrinter());
        Form5->ShowPrinters(names, printer);
        // The report engine takes the page set-up of the template file at each print.
        // One write of the file: each write syncs it to disk, which a busy disk makes slow.
        QList<std::pair<QString, QString>> setup = {{QStringLiteral("AutoLoadSetting"), QStringLiteral("1")}};
        // Together with AutoLoadSetting this makes ten entries: one set to 1 and nine blanked, so
        // no page value stored by an earlier print stays in force.
        for (const char* key : {"taoda", "DoublePass", "PageCount", "Page_1_TopMargin", "Page_1_LeftMargin",
                                "Page_1_RightMargin", "Page_1_BottomMargin", "Page_1_PageBin", "ColorPrint"})
            setup.append({QString::fromLatin1(key), QString()});
        ini.writeStrings(section, setup);
        Form5->Edit1->setText(vt::printing::storedOffsetText(ini.readInteger(section, QStringLiteral("mmPrintOffsetTop"), 0)));
        Form5->Edit2->setText(vt::printing::storedOffsetText(ini.readInteger(section, QStringLiteral("mmPrintOffsetLeft"), 0)));
    } catch (const vt::text::IniFileError& e) {
        // A settings file that cannot be read or written ends the print here, before the dialog
        // opens.
        vt::ui::messageBox(QStringLiteral("打印设置无法保存：%1").arg(e.message()), QString(), vt::ui::Buttons::Ok,
                           vt::ui::Icon::Warning);
        return;
    }
    // Form5 is one shared dialog, so the parts this print does not use are put away before it is
    // run.
    Form5->CheckBox1->hide();
    Form5->Label7->clear();
    vt::ui::execModal(Form5);
}

void TForm13::SpeedButton7Click()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = vt::ui::getSaveFileName(this, QStringLiteral("导出备货单"), folder + QStringLiteral("/备货单.xlsx"),
                                                 QStringLiteral("Excel 工作簿 (*.xlsx);;网页表格 (*.xls)"));
    if (path.isEmpty())
        return;
    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在导出..."));
    QString error;
    // The list names the buyers' goods: the file is its owner's alone, made so before it is filled.
    bool ok = vt::db::createOwnerOnly(path);
    // The suffix picks the format: a name ending in .xls gets an HTML table, and .xlsx does not
    // match that test because it ends in x. Any other name is written as a workbook too.
    if (!ok)
        error = QStringLiteral("文件 %1 无法写入").arg(path);
    else if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) {
        QFile f(path);
        ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QByteArray bytes = vt::printing::pickingListHtml(Rows);
        ok = ok && f.write(bytes) == bytes.size();
        // Writes are buffered, so a full disk may only show at the flush. It stands first in the
        // expression so that it runs even after a failed write.
        ok = f.flush() && ok;
        if (!ok)
            error = QStringLiteral("文件 %1 无法写入：%2").arg(path, f.errorString());
    } else {
        ok = vt::printing::writePickingListXlsx(path, Rows, &error);
    }
    if (Form3)
        Form3->hide();
    if (!ok) {
        vt::ui::messageBox(error, QString(), vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
        return;
    }
    // The seller is told where the file was written, and whether a program shows it.
    const bool shown = vt::os::openDocument(path);
    vt::ui::showMessage(QStringLiteral("导出完成，文件已保存到：\n") + path
                        + (shown ? QString() : QStringLiteral("\n本机没有可以打开此文件的程序，请用表格软件打开。")));
}
