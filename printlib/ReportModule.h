#pragma once
// The library's hidden module: its own connection to order.dba, the order, shop and template
// queries, the loaded report, and one handler per task family that TaskKeys dispatches to.
#include "platform/db/Database.h"
#include "platform/db/Dataset.h"
#include "platform/report/Painter.h"
#include "platform/report/Renderer.h"
#include "store/OrderShape.h"
#include "store/TemplateGroup.h"
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;

namespace vt::os { class PrinterQueue; }

namespace vt::printlib {

class BatchPrintDialog;
class MarkWriter;
class PageThread;
class ThreadPrepareReport;

// The TaskKeys kinds: 0 releases the database, 20 initialises; then design, preview and print of
// an express waybill, of a delivery note and of the picking list (any kind above 28 prints it).
enum PrintTaskKind {
    ReleaseTask = 0,
    InitialiseTask = 20,
    WaybillDesignTask = 21,
    WaybillPreviewTask = 22,
    WaybillPrintTask = 23,
    NoteDesignTask = 24,
    NotePreviewTask = 25,
    NotePrintTask = 26,
    PickingDesignTask = 27,
    PickingPreviewTask = 28,
    PickingPrintTask = 29,
};

// What a TaskKeys call reports: nothing; an order marked printed or a waybill number obtained;
// a batch cancelled by the user after something was printed. A call that names its template by
// key (TaskKeysById) is refused, with nothing done or said, when no template row has the key or
// more than one has it: the caller names the template.
enum PrintTaskResult {
    NothingReported = 0,
    PrintedOrNumbered = 1,
    CancelledAfterPrinting = 2,
    TemplateGone = 3,
    TemplateAmbiguous = 4,
};

// Raised by the filling when a template lacks a view that a step requires.
struct FillError {
    QString message;
};

class ReportModule : public QObject {
    Q_OBJECT
public:
    // serverName empty: ProgramFolder "order.dba"; else share root + server + "/Vantrel/order.dba".
    explicit ReportModule(const QString& serverName, QObject* parent = nullptr);
    ~ReportModule() override;

    static QString databasePath(const QString& serverName);
    QString connectionPath() const { return dbPath_; }
    bool ensureConnected();      // opens the connection when closed; false when it cannot
    void closeConnection();
    bool connected() const;
    vt::db::Connection& connection() { return ADOConnection1; }

    int run(int kind, int templatePos, const QString& text1, const QString& text2, int shopPos, int dpiClass);

    // Task handlers.
    void Button1Click(); // design
    void Button2Click(); // preview
    void Button3Click(); // print
    void Button4Click(); // picking list
    void bfpr();         // prepares a loaded waybill template
    void RMReport1BeforePrint(); // the filling, once per print while fillPending

    // Prints the current order row once per parcel number (the given blank-separated numbers,
    // else the row's own); true when every print was sent.
    bool printOrder(const QString& numbers = QString());
    // Fills (when pending), renders and sends the current row's document to enginePrinter.
    bool printOnce();
    // The same on a thread of its own (ThreadPrepareReport) for a document that needs no
    // filling: the call returns once the thread has its copy of the report and its data.
    void printOnceInThread();
    // Waits for the document a thread still prepares to reach the queue.
    void finishThreadPrints();
    // Fills the current row's document when pending, else binds the report to the row.
    void fillDocument();
    // Renders the current row's document (filling first when pending).
    vt::report::RenderedDocument prepareDocument();
    // Values of the marked columns of the rows a marking touched, by row id, as they were before.
    struct MarkBackup {
        QStringList columns;
        QList<QPair<qint64, QVariantList>> rows;
        bool isEmpty() const { return rows.isEmpty(); }
    };
    // Marks the current order row printed (waybill or delivery note, by taskKind), all rows of a
    // merged order in one transaction; with before set, the previous values of every row it marks
    // go there first. A failed write is reported, leaves every row as it was and gives false.
    // A batch's mark first checks, in its transaction, that the order still has the shape the
    // batch's query read (its number, head or line of which order, its rows): an order merged,
    // split or gone meanwhile gets no mark at all, markRefusal names it, and the call gives true
    // (the run goes on).
    // With aside (a run's order, its page queued) the call returns at once: the statements and
    // their commit run on the worker while the next page is written, which is handed over only
    // once they have landed; a refusal is kept for takeMarkRefusals(), a failure is reported when
    // it comes (takeMarksFailure()), and *before is filled once the statements ran.
    bool markPrinted(bool untick, std::shared_ptr<MarkBackup> before = {}, bool aside = false);
    QString markRefusal;
    // The refusals of marks made aside since the last call.
    QStringList takeMarkRefusals();
    // Puts back the values a marking replaced (in one transaction, after every mark given before);
    // false when the write failed.
    bool restoreMarks(std::shared_ptr<const MarkBackup> before);
    // The marks are written by a worker of the module's own, on its own connection: a single
    // print's statements are waited for, the commit that syncs the disk (and a run's statements) are
    // not: they run while the next page is made, which is handed to the queue only once they have
    // landed. Grouping on (no caller does)
    // shares one transaction among marks, committed at least every kMarkGroupMs and whenever the
    // grouping ends. Off commits what the group holds.
    bool groupMarks(bool on);
    // Commits the marks the group holds, on the worker; a failed commit is reported when it comes
    // (takeMarksFailure()). Gives true.
    bool commitMarks();
    // Commits and waits until every mark given has landed (the window goes on turning, input
    // refused); false when a commit failed (reported).
    bool flushMarks();
    // Marks or their commit still under way on the worker.
    bool marksPending() const;
    // Whether a commit failed since the last call (the failure was reported).
    bool takeMarksFailure();
    // Runs then on the window's thread once every mark given so far has landed; at once when none
    // is under way.
    void afterMarks(std::function<void()> then);
    static constexpr int kMarkGroupMs = 250;
    // Obtains a waybill number for the current row: 0 failed, 1 obtained, 6 refunded order,
    // 7 another machine's order (passed over; passedOverText says why).
    int FetchWaybillNumber();
    QString passedOverText;

    // Module state kept between calls.
    int taskKind = ReleaseTask;   // PrintTaskKind of the current call
    int templatePos = 0;
    // Set by TaskKeysById: the template is the one row of its list with this key, not a position.
    bool templateByKey = false;
    QString templateKey;
    QString text1, text2;
    int shopPos = 0;
    int DpiClass = 0;
    int taskResult = NothingReported; // PrintTaskResult of the current call
    bool fillPending = false;
    int watermarkStyle = 0, watermarkDepth = 3;
    QString currentNumber, printedNumber, sortCodeText;
    int parcelCounter = 0;
    QString templateSection;
    QString relayWaybillUrl;

    // Template list row of the loaded template.
    QString templateId, templateGroup, templateCode;
    // The loaded template is an electronic-waybill one.
    bool thermalTemplate() const { return vt::store::thermalGroup(templateGroup); }
    QString templatePath;
    bool templateLoaded = false;
    QString enginePrinter;       // printer the engine prints to (a queue name)
    vt::report::PaintOptions printOptions; // offsets of the loaded template

    vt::db::Connection ADOConnection1;
    vt::db::Dataset ADOQuery1;   // order rows (收方)
    vt::db::Dataset ADOQuery2;   // waybill template list
    vt::db::Dataset ADOQuery3;   // shop rows
    vt::db::Dataset ADOQuery4;   // delivery-note template list
    vt::db::Dataset ADOQuery5;   // item rows (发货明细)
    vt::db::Dataset ADOQuery6;   // picking list (备货单)
    vt::report::ReportTemplate RMReport1;
    vt::report::ReportContext context;
    BatchPrintDialog* batchDialog() const { return dialog_.get(); }

    // The printer queue every printed document goes to as a PDF (the machine's CUPS queue unless
    // one was set).
    static void setPrinterQueue(std::shared_ptr<vt::os::PrinterQueue> queue);
    static vt::os::PrinterQueue& printerQueue();
    static std::shared_ptr<vt::os::PrinterQueue> sharedPrinterQueue();
    // The preview window of RMReport1 on the bound order, shown modally.
    void openPreview();
    // The same for the designer's preview button, reporting a failure instead of raising it.
    void showPreview();

    // The queue name for a printer name: "默认打印机", an empty or an unknown name give the
    // system default printer (empty when the system has none).
    QString resolvePrinter(const QString& name) const;
    // Selects the printer of templateSection's PrinterName in rm.dba.
    void selectTemplatePrinter();
    int lastJobId = 0;
    // How long a page waits at its hand-over for the marks of the pages before it; -1: as long as
    // they take. Past it the page is not handed over and printDeferred is set (nothing is said).
    int marksWaitMs = -1;
    bool printDeferred = false;

    // Copies of the rows for the report data sets.
    void bindOrderRow();
    void bindItems();
    QString shopField(int position) const;
    QString shopValue(const QString& field) const;
    bool waybillKind() const { return taskKind < NoteDesignTask; }

private:
    bool loadTemplateFile(const QString& path);
    // Opens the template list and moves to the template the call names; gives TemplateGone or
    // TemplateAmbiguous when it cannot, else NothingReported.
    int moveToTemplate(vt::db::Dataset& list);
    bool loadWaybillTemplate();
    bool loadNoteTemplate();
    void applyTemplateSection();
    void openOrders(const QString& jetSql, const vt::db::Params& params = {});
    // The batch's orders as its query read them, with the rows of each order (and a note batch's items).
    void readBatchShapes();
    void setVariables();
    void fillWaybill();
    void fillRecipientAndWatermark();
    QString dbPath_;
    QHash<int, QString> qrTexts_; // data of the loaded template's QR codes, by place in allObjects()
    MarkWriter& marks();
    QHash<qint64, vt::store::OrderTarget> batchShapes_; // by row id, as the batch's query read them
    // Reports a mark or commit the worker could not save; the next page is not handed over.
    void marksLost(const QString& why);
    std::mutex refusalsLock_;
    QStringList refusals_; // orders whose mark made aside was refused
    QHash<QString, std::shared_ptr<vt::report::DataSet>> batchItems_; // a note batch's items, by tid, as read with it
    bool groupMarks_ = false;
    // A group's commit failed (set on the marks' worker): the next page is not handed over.
    std::atomic<bool> marksFailed_{false};
    QElapsedTimer groupAge_;     // since the group's first mark; invalid while no group is open
    QTimer* groupTimer_ = nullptr; // commits a group the event loop would otherwise keep open
    std::unique_ptr<BatchPrintDialog> dialog_;
    std::unique_ptr<ThreadPrepareReport> preparing_; // the picking list's print in its thread
    std::unique_ptr<PageThread> pages_;               // a batch's documents, made once needed
    std::unique_ptr<MarkWriter> marks_;               // made by the first mark
};

// The current module (null before the first kind 20).
ReportModule* currentModule();

// The dispatcher behind the exported TaskKeys; nothing escapes it: an error of any kind ends the
// call with a message and the result 0.
int taskKeys(int kind, int templatePos, const QString& text1, const QString& text2, int shopPos, int dpiClass);
// The same with the template named by its key (the `id` of its report row) in place of its
// position: behind the exported TaskKeysById.
int taskKeysById(int kind, const QString& templateId, const QString& text1, const QString& text2, int shopPos,
                 int dpiClass);
// Called inside a catch block: shows what failed (the filling's own message for a template
// lacking a required view, else a short Chinese text with the error's own text as detail). Never throws.
void reportTaskFailure();
// A handler run from the event loop of a library window: an error is reported, never thrown
// into the loop.
template <class F>
auto reported(F f)
{
    return [f] {
        try {
            f();
        } catch (...) {
            reportTaskFailure();
        }
    };
}
// The gateway digest behind the exported md5Basegw (GBK bytes in and out); empty on failure.
QByteArray md5Basegw(const QByteArray& text);

// Fill helpers, shared with the designer.
QString maskPhone(const QString& phone);
QString watermarkTextFor(const QString& sortCode, const QString& templateCode, const QString& hubPlace);
QString destinationText(const QString& destination, const QString& routeCode, const QString& templateCode);
// A row condition from the main program: one boolean expression, no statement separators or comments.
bool isPlainCondition(const QString& condition);
// Grey of a watermark depth 1..9 (250 - 25 x depth); invalid colour for 0 or out of range.
QColor watermarkGrey(int depth);
QImage watermarkPicture(const QString& text, int pointSize, const QColor& color);
// Font size of the watermark picture for a screen density class 0..4.
int watermarkPointSize(int dpiClass);

} // namespace vt::printlib
