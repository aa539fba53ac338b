// Batch printing from the main window's commands through the printing library to PDF: 500
// thermal waybills (快递单打印) and 500 delivery notes (发货单打印) of ticked orders, the batch
// dialog run to its end, every document rendered to a PDF and handed to a printer queue that
// discards it. Baseline in the same run: the same documents filled, rendered and written as PDF
// files on their own. Last line:
// documents_per_s=<figure> (median of the runs). The dialog runs on its own timer (its pause
// between two ticks set to nothing: the queue stand-in takes each page at once). The goal is at
// least 100 documents/s with no box shown and every order printed and marked once per batch; the
// bench exits with 1 otherwise.
#include "BenchTiming.h"
#include "orderlist/OrderGridModel.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "printing/TForm2.h"
#include "printing/TForm4.h"
#include "printing/TemplateList.h"
#include "printlib/BatchPrintDialog.h"
#include "printlib/ReportModule.h"
#include "platform/report/Painter.h"
#include "platform/report/QueuePrint.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/started/ProgramWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Orders per batch; a first argument sets a smaller count for profiling.
int g_orders = 500;
// A run takes 5 to 15 seconds on a shared machine; the figure is the median of the runs.
constexpr int kRuns = 3;
// Documents the library handed to the printer queue.
int g_documents = 0;
// Boxes shown during the batches (none is expected).
int g_boxes = 0;
// The goal: documents per second at least.
constexpr double kGoal = 100;

// The machine's printer queue stand-in: it takes every PDF at once and keeps nothing.
class DiscardingPrinterQueue : public vt::os::FakePrinterQueue {
public:
    int submit(const QString& printer, const QString& pdfPath, const QString&, int pages, const QSizeF&, QString* error) override
    {
        if (!installed.contains(printer) || pages < 1 || !QFileInfo(pdfPath).isFile()) {
            if (error) *error = QStringLiteral("printer not available");
            return 0;
        }
        ++g_documents;
        return ++nextId_;
    }

private:
    int nextId_ = 0;
};

int libraryTaskKeys(int kind, int pos, const char* t1, const char* t2, int shop, int dpi)
{
    return vt::printlib::taskKeys(kind, pos, vt::text::fromGbk(t1), vt::text::fromGbk(t2), shop, dpi);
}
int libraryTaskKeysById(int kind, const char* id, const char* t1, const char* t2, int shop, int dpi)
{
    return vt::printlib::taskKeysById(kind, vt::text::fromGbk(id), vt::text::fromGbk(t1), vt::text::fromGbk(t2), shop,
                                      dpi);
}

void fillOrders(vt::db::Connection& c)
{
    QRandomGenerator rng(20240605);
    c.begin();
    for (int i = 0; i < g_orders; ++i)
        c.exec(QStringLiteral("insert into shou (tid,订单号,orderno,ordercount,gid,statu,pay_time,paytime,creatime,姓名,"
                              "name,手机,省,城市,区,地址,快递单号,目的地,内件信息,品名,数量,outb) values (:t,:t,1,1,1,'等待发货',"
                              ":p,:p,:p,:n,:n,:m,'浙江省','杭州市','西湖区',:a,:w,:d,:c,:c,1,0)"),
               {{":t", QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'))},
                {":p", QStringLiteral("2024-03-05 12:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
                {":n", QStringLiteral("收件人%1").arg(i)},
                {":m", QStringLiteral("138%1").arg(rng.bounded(10000000, 99999999))},
                {":a", QStringLiteral("浙江省杭州市西湖区文三路%1号").arg(rng.bounded(1, 999))},
                {":w", QStringLiteral("7%1").arg(qint64(rng.bounded(100000000)) * 10000 + i, 13, 10, QLatin1Char('0'))},
                {":d", QStringLiteral("%1-%2").arg(rng.bounded(100, 999)).arg(rng.bounded(10, 99))},
                {":c", QStringLiteral("袜子x%1").arg(rng.bounded(1, 9))}});
    c.commit();
}

// Presses the command and runs the library's batch dialog to its end; returns the documents printed
// (the dialog's sentCount is the position of the next order, one more than the orders sent).
int runCommand(QToolButton* command)
{
    const int before = g_documents;
    vt::ui::Script script;
    script.onModal(QStringLiteral("BatchPrintDialog"), [&](QDialog* d) {
        auto* b = static_cast<vt::printlib::BatchPrintDialog*>(d);
        b->finishDelayMs = 0;
        b->cancelDelayMs = 0;
        // The dialog's own timer runs the batch: each tick asks the queue, prints and starts the next.
        b->Timer1->setInterval(0);
        b->BitBtn2->click();
        while (!b->finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        b->BitBtn3->click();
        return int(QDialog::Accepted);
    });
    command->click();
    for (const QString& text : script.texts())
        if (!text.contains(QStringLiteral("BatchPrintDialog"))) {
            ++g_boxes;
            std::printf("shown: %s\n", text.toUtf8().constData());
        }
    return g_documents - before;
}

// Baseline: the library's document of the batch's first order filled, rendered and written as a
// PDF file on its own, `documents` times: what Qt's PDF writer costs without the batch window,
// the marks and the printer queue. Writes the PDF once more through the queue hand-over
// (vt::report::sendToQueue: a private folder per job) when `throughQueue` is set.
double baselineMs(int documents, const QString& pdf, bool throughQueue)
{
    vt::printlib::ReportModule* m = vt::printlib::currentModule();
    m->ADOQuery1.first();
    vt::bench::Stopwatch t;
    for (int i = 0; i < documents; ++i) {
        m->fillPending = true;
        const vt::report::RenderedDocument doc = m->prepareDocument();
        if (throughQueue)
            vt::report::sendToQueue(vt::printlib::ReportModule::printerQueue(), m->enginePrinter, doc, m->printOptions, nullptr,
                                    nullptr);
        else
            vt::report::exportPdf(doc, pdf, m->printOptions);
    }
    return t.ms();
}

// Orders the library marked printed in the given column (every order of a batch should be).
qint64 markedOrders(WaybillSlice* f, const QString& column)
{
    return f->ADOConnection2.scalar(QStringLiteral("select count(*) from shou where ") + column + QStringLiteral("=true")).toLongLong();
}

// Each setting of a print mark is logged by a trigger: the orders marked other than once since
// the log was emptied (none marked twice, none left out).
qint64 ordersNotMarkedOnce(WaybillSlice* f)
{
    return f->ADOConnection2
        .scalar(QStringLiteral("select count(*) from shou where (select count(*) from marklog where marklog.id=shou.id)<>1"))
        .toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        g_orders = std::max(1, std::atoi(argv[1]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vt::test::TempProgramFolder folder;
    folder.createDatabases();
    folder.copyShippedData();
    {
        vt::db::Connection c;
        c.open(folder.file("order.dba"));
        fillOrders(c);
        c.execNative(QStringLiteral("create table marklog (id integer)"));
        for (const char* column : {"快单打印", "货单打印"})
            c.execNative(QStringLiteral("create trigger log_%1 after update of %1 on shou when new.%1 "
                                        "begin insert into marklog values (new.id); end")
                             .arg(QString::fromUtf8(column)));
        vt::text::IniFile ini(folder.file("vsxut.dba"));
        ini.writeInteger("sec", "count", 1);
        ini.writeString("sec", "item0", QStringLiteral("电子面单"));
    }

    auto queue = std::make_shared<DiscardingPrinterQueue>();
    vt::printlib::ReportModule::setPrinterQueue(queue);

    // Never deleted: the process ends with _Exit below.
    auto* window = new vt::test::BareMainWindow;
    WaybillSlice* f = &window->slices();
    f->ProgramFolder = folder.path();
    f->ADOConnection2.open(folder.file("order.dba"));
    f->orders().rows().setConnection(&f->ADOConnection2);
    f->ADOQuery3.setConnection(&f->ADOConnection2);
    f->ADOTable1.setConnection(&f->ADOConnection2);
    f->ADOTable1.setTable(QStringLiteral("tuser"));
    f->ADOTable1.open();
    f->ReadStartupSettings();
    f->OpenDefaultOrderList();
    f->OpenGridTable();
    f->DateTimePicker1->setDate(QDate(2024, 3, 5));
    f->ComboBox1->setCurrentText(QStringLiteral("10"));
    f->ComboBox2->setCurrentText(QStringLiteral("00"));
    f->DateTimePicker2->setDate(QDate(2024, 3, 6));
    f->SpeedButton22->click();
    // The list is read off the window's thread: the batch starts once its rows are shown.
    auto shown = [f] {
        while (f->OrderListLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    shown();
    Form2 = new TForm2;
    Form2->FormCreate();
    Form4 = new TForm4;
    f->Printers = queue;
    f->TaskKeys = libraryTaskKeys;
    f->TaskKeysById = libraryTaskKeysById;
    libraryTaskKeys(20, 0, "0", "", 0, 0);
    f->TabControl1->setCurrentIndex(0);
    f->TabControl1Change();

    std::vector<double> rates, baseRates, queueRates;
    qint64 notMarkedOnce = 0;
    int wrongCounts = 0; // batches that printed other than one document per order
    const QString pdf = folder.file(QStringLiteral("baseline.pdf"));
    for (int rep = 0; rep < kRuns; ++rep) {
        f->ADOConnection2.exec(QStringLiteral("update shou set gid=1,快单打印=false,货单打印=false"));
        f->ADOConnection2.execNative(QStringLiteral("delete from marklog"));
        f->OpenGridTable();
        shown();
        vt::bench::Stopwatch t;
        const int waybills = runCommand(f->SpeedButton5);
        const double waybillMs = t.ms();
        double baseMs = baselineMs(waybills, pdf, false);
        double queueMs = baselineMs(waybills, pdf, true);
        const qint64 waybillsMarked = markedOrders(f, QStringLiteral("快单打印"));
        notMarkedOnce += ordersNotMarkedOnce(f);
        f->ADOConnection2.execNative(QStringLiteral("delete from marklog"));
        // The printed waybills left the 未打印 list; the notes print the same orders.
        f->ADOConnection2.exec(QStringLiteral("update shou set gid=1,快单打印=false"));
        f->OpenGridTable();
        shown();
        vt::bench::Stopwatch tn;
        const int notes = runCommand(f->SpeedButton13);
        const double seconds = (waybillMs + tn.ms()) / 1e3;
        baseMs += baselineMs(notes, pdf, false);
        queueMs += baselineMs(notes, pdf, true);
        const int docs = waybills + notes;
        const qint64 notesMarked = markedOrders(f, QStringLiteral("货单打印"));
        notMarkedOnce += ordersNotMarkedOnce(f);
        const double rate = docs / seconds;
        rates.push_back(rate);
        if (waybillsMarked != g_orders || notesMarked != g_orders)
            std::printf("marked printed: %lld waybills, %lld notes of %d orders\n", waybillsMarked, notesMarked, g_orders);
        // one document per order and batch: none printed twice, none left out
        if (waybills != g_orders || notes != g_orders) {
            std::printf("printed: %d waybills, %d notes of %d orders\n", waybills, notes, g_orders);
            ++wrongCounts;
        }
        baseRates.push_back(docs / (baseMs / 1e3));
        queueRates.push_back(docs / (queueMs / 1e3));
        std::printf("run %d: %d waybills + %d notes in %.2f s, %.1f documents/s; the same documents filled, rendered and "
                    "written alone %.2f s (%.0f%%), handed to the queue alone %.2f s\n",
                    rep + 1, waybills, notes, seconds, rate, baseMs / 1e3, 100.0 * baseMs / 1e3 / seconds, queueMs / 1e3);
    }
    const double ours = vt::bench::median(rates), base = vt::bench::median(baseRates);
    std::printf("baseline (fill, render, PDF alone): %.1f documents/s; with the queue hand-over: %.1f documents/s; "
                "ours/baseline time ratio %.2f\n",
                base, vt::bench::median(queueRates), base / ours);
    if (g_boxes > 0 || notMarkedOnce > 0 || wrongCounts > 0)
        std::printf("failed: %d boxes shown, %lld batch orders not marked exactly once, %d runs not printing each order once\n",
                    g_boxes, notMarkedOnce, wrongCounts);
    std::printf("documents_per_s=%.1f\n", ours);
    std::fflush(stdout);
    libraryTaskKeys(0, 0, "", "", 0, 0);
    vt::printlib::ReportModule::setPrinterQueue(nullptr);
    // _Exit skips the destructors, the temporary folder's among them
    QDir(folder.path()).removeRecursively();
    std::_Exit(ours >= kGoal && g_boxes == 0 && notMarkedOnce == 0 && wrongCounts == 0 ? 0 : 1);
}
