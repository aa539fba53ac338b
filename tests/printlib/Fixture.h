#pragma once
// A program folder with order.dba, the shipped templates and a few test templates, the library
// initialised on it, and every print captured instead of reaching a printer.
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
    // text of a named item on the first page; "<none>" when the item is absent
    QString text(const QString& name) const;
    const vt::report::DisplayItem* item(const QString& name) const;
};

class PrintFixture {
public:
    PrintFixture();
    ~PrintFixture();

    TempProgramFolder folder;
    vt::db::Connection db;
    std::shared_ptr<vt::os::FakePrinterQueue> queue;
    QList<Printed> printed;
    bool sendToQueue = false; // also put each print into the fake queue

    // Adds a waybill template row (copy of shipped 20.rmf unless a file is given); returns its list position.
    int addWaybillTemplate(const QString& id, const QString& group, const QString& code, int sort);
    // Adds one order row; fields by column name. Returns its id.
    qint64 addOrder(const QMap<QString, QVariant>& fields);
    QVariant field(qint64 id, const QString& column);
    void setShop(const QMap<QString, QVariant>& fields);
    int call(int kind, int pos, const QString& t1, const QString& t2 = QString(), int dpi = 0);
    vt::printlib::ReportModule* module() const { return vt::printlib::currentModule(); }
};

} // namespace vt::test

#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
