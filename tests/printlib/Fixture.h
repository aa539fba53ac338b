#pragma once
// A program folder with order.dba, the shipped templates and a few test templates, the library
// initialised on it, and a recording printer queue in place of the machine's.
#include "printlib/BatchPrintDialog.h"
#include "printlib/ReportModule.h"
#include "platform/db/Database.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ProgramFolder.h"
#include <QMap>
#include <memory>

namespace vt::test {

struct Printed {
    QString printer;
    vt::report::RenderedDocument doc;
    vt::report::PaintOptions options;
    bool fromGuiThread = true; // handed over by the GUI thread
    int thread = 0;            // the thread that handed it over: each thread its own number
    // text of a named item on the first page; "<none>" when the item is absent
    QString text(const QString& name) const;
    const vt::report::DisplayItem* item(const QString& name) const;
};

// The printer queue at the system boundary: every PDF the library hands over is checked (a PDF
// of the stated page count) and recorded with the display list and offsets it was made from, as
// the module holds them at the hand-over; failed submissions are recorded too.
class RecordingPrinterQueue : public vt::os::FakePrinterQueue {
public:
    explicit RecordingPrinterQueue(QList<Printed>* printed) : printed_(printed) {}
    int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages, const QSizeF& pageMm,
               QString* error) override;
    QList<vt::os::QueueJob> jobs(const QString& printer) override;

    // The queue was asked for its jobs by the GUI thread at least once.
    bool askedOnGuiThread = false;

protected:
    QList<Printed>* printed_;
};

// Pages of a PDF file (its page objects); -1 when the file is not a PDF.
int pdfPageCount(const QString& path);

class PrintFixture {
public:
    PrintFixture();
    ~PrintFixture();

    TempProgramFolder folder;
    vt::db::Connection db;
    QList<Printed> printed; // every document handed to the queue, in order
    // Jobs leave it at once unless a test holds them (autoFinish off).
    std::shared_ptr<RecordingPrinterQueue> queue;

    // Adds a waybill template row (copy of shipped 20.rmf unless a file is given); returns its list position.
    int addWaybillTemplate(const QString& id, const QString& group, const QString& code, int sort);
    // Adds one order row; fields by column name. Returns its id.
    qint64 addOrder(const QMap<QString, QVariant>& fields);
    QVariant field(qint64 id, const QString& column);
    void setShop(const QMap<QString, QVariant>& fields);
    // TaskKeys, returning once a document it prints in a thread of its own reached the queue.
    int call(int kind, int pos, const QString& t1, const QString& t2 = QString(), int dpi = 0);
    vt::printlib::ReportModule* module() const { return vt::printlib::currentModule(); }
};

} // namespace vt::test

#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
