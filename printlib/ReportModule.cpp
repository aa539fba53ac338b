/*
 * Carries out print tasks for waybills, delivery notes and picking lists. The entry functions hand
 * a task to the one live module, whose run() keeps the arguments in members and calls a Button
 * handler; that handler loads a template, opens the orders, and then designs, previews or prints.
 * The fill reads the current row of ADOQuery1 and the shop row of ADOQuery3, so both must be in
 * place before a page is prepared. Pages are written on a page thread and printed marks on a
 * worker with its own connection; printOnce lets earlier marks land before it hands over a page.
 */
#include "printlib/ReportModule.h"
#include "store/PrintMarks.h"
#include "printlib/BatchPrintDialog.h"
#include "printlib/MarkWriter.h"
#include "printlib/Md5.h"
#include "printlib/PrintSettings.h"
#include "printlib/TRMDesignerForm.h"
#include "printlib/PageThread.h"
#include "printlib/ThreadPrepareReport.h"
#include "printlib/WaybillFetch.h"
#include "platform/os/Os.h"
#include "platform/os/PrinterQueue.h"
#include "platform/report/Expression.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/QueuePrint.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RunAside.h"
#include "platform/text/Clock.h"
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vt::printlib {

using vt::report::ObjectType;
using vt::report::ReportObject;

namespace {

// Lives until the next kind 20 replaces it. It is never destroyed at process exit: its windows
// must not outlive the host's QApplication, which is gone by the time statics are destroyed.
ReportModule* g_module = nullptr;
// Kept outside the module, so a queue that was set or created once serves the next module too when
// an initialise task replaces the old one.
std::shared_ptr<vt::os::PrinterQueue> g_queue;

const QString kCaption = QStringLiteral("提示信息");
// Printed in the number views and barcodes of a thermal label that has no number yet.
const QString kPlaceholderNumber = QStringLiteral("000000000000");

// Shop columns read by position by the filling (positions 0 to 13).
const QStringList kShopColumns = {"姓名", "地址", "电话", "签名", "单位名称", "始发地", "自定义1", "自定义2",
                                  "固话", "手机", "网点", "网址", "备注", "用户名"};

// Length in GBK bytes, where a Chinese character counts two and an ASCII character one. The "at
// least 2" tests below therefore pass for one Chinese character or for two digits.
int bytesOf(const QString& s) { return vt::text::gbkLength(s); }

// For objects the filling cannot do without: a template that lacks one raises FillError, which
// ends the task with a message naming the object. Use setText where a missing object is
// acceptable.
ReportObject& required(vt::report::ReportTemplate& t, const QString& name)
{
    ReportObject* o = t.find(name);
    if (!o)
        throw FillError{QStringLiteral("模板缺少对象：%1").arg(name)};
    return *o;
}

// Does nothing when the template has no such object, so one filling routine serves templates with
// different sets of views.
void setText(vt::report::ReportTemplate& t, const QString& name, const QString& text)
{
    if (ReportObject* o = t.find(name)) o->text = text;
}

// The rows of a query as a report data set: every row, or only the current one.
std::shared_ptr<vt::report::DataSet> reportRows(const vt::db::Dataset& q, bool currentOnly)
{
    // An unopened query gives a set without fields or rows instead of an error. An open but empty
    // query still gives its field names.
    auto ds = std::make_shared<vt::report::DataSet>(q.active() ? q.fieldNames() : QStringList());
    if (!q.active() || q.recordCount() == 0 || (currentOnly && q.eof()))
        return ds;
    // Record numbers start at 1. With currentOnly and the cursor on row 3, first and last are both
    // 3 and one row is copied; otherwise rows 1 to recordCount are copied. The rows are addressed
    // directly, so the query's cursor does not move.
    const int first = currentOnly ? q.recNo() : 1;
    const int last = currentOnly ? q.recNo() : q.recordCount();
    const int fields = int(ds->fields().size());
    for (int r = first; r <= last; ++r) {
        QVector<QVariant> row;
        row.reserve(fields);
        for (int f = 0; f < fields; ++f)
            row << q.valueAt(r, f);
        ds->addRow(row);
    }
    return ds;
}

// True when a screen pixel (1/96 inch) fits into the width.
bool visibleWidth(const ReportObject* o) { return o && o->w >= 25.4 / 96.0 - 1e-9; }

} // namespace

ReportModule* currentModule() { return g_module; }

// Passing an empty pointer makes the next use of the queue create the CUPS one.
void ReportModule::setPrinterQueue(std::shared_ptr<vt::os::PrinterQueue> q) { g_queue = std::move(q); }
vt::os::PrinterQueue& ReportModule::printerQueue() { return *sharedPrinterQueue(); }
// Hands out shared ownership, because a preview window or a picking list still being prepared is
// given the queue as well and may need it after this call.
std::shared_ptr<vt::os::PrinterQueue> ReportModule::sharedPrinterQueue()
{
    if (!g_queue)
        g_queue = std::make_shared<vt::os::CupsPrinterQueue>();
    return g_queue;
}

// The queries only receive their SQL here; they are opened by the tasks. A failed connection is
// not reported at this point, since run() tries again and raises the error there.
ReportModule::ReportModule(const QString& serverName, QObject* parent)
    : QObject(parent),
      ADOQuery1(&ADOConnection1), ADOQuery2(&ADOConnection1), ADOQuery3(&ADOConnection1), ADOQuery4(&ADOConnection1),
      ADOQuery5(&ADOConnection1), ADOQuery6(&ADOConnection1), dbPath_(databasePath(serverName))
{
    ADOQuery1.setSql(QStringLiteral("select * from shou"));
    // templatePos is a row position in this list, so a change to the filter or the ordering
    // changes which template a position selects. The same holds for ADOQuery4 and the delivery
    // notes.
    ADOQuery2.setSql(QStringLiteral("select name,id,[group],numbo,typtext1,typtext2,typtext3,code from report "
                                    "where ([group]='多打' or [group]='热敏') and visible>-2 order by sort,rowid"));
    ADOQuery3.setTable(QStringLiteral("tuser"));
    ADOQuery4.setSql(QStringLiteral("select name,id from report where ([group]='发货单') order by sort,rowid"));
    ADOQuery5.setSql(QStringLiteral("select tid,品名,规格,商家编码,数量,单价 from shou"));
    ADOQuery6.setSql(QStringLiteral("select 品名,商家编码,规格,数量 from shou"));
    context.reportDataSet = QStringLiteral("收方");
    ensureConnected();
    groupTimer_ = new QTimer(this);
    // Single shot: markPrinted starts it with the first mark of a group, and commitMarks stops it.
    // It bounds how long marks stay uncommitted when no further order follows.
    groupTimer_->setSingleShot(true);
    groupTimer_->setInterval(kMarkGroupMs);
    connect(groupTimer_, &QTimer::timeout, this, reported([this] { commitMarks(); }));
    dialog_ = std::make_unique<BatchPrintDialog>(this);
}

ReportModule::~ReportModule()
{
    // The prepared document is finished while the rest of the module is still whole.
    finishThreadPrints();
    // The marks' worker writes what it was given and commits the group it holds before it ends.
    marks_.reset();
}

// An empty server name means the local order.dba beside the program. With the name "srv1" and no
// root configured the result is /mnt/srv1/Vantrel/order.dba.
QString ReportModule::databasePath(const QString& serverName)
{
    if (serverName.trimmed().isEmpty())
        return vt::os::programFolder() + QStringLiteral("order.dba");
    // The servers' shares are mounted under the share root (vsxut.dba [rname] root).
    QString root = vt::text::IniFile(vt::os::programFolder() + QStringLiteral("vsxut.dba"))
                       .readString(QStringLiteral("rname"), QStringLiteral("root"), QStringLiteral("/mnt/"))
                       .trimmed();
    if (root.isEmpty())
        root = QStringLiteral("/mnt/");
    // A root written without its final slash is completed, so "/data" and "/data/" give the same
    // path.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + serverName.trimmed() + QStringLiteral("/Vantrel/order.dba");
}

// Does nothing when the connection is already open, so each task may call it; after
// closeConnection it opens the same path again.
bool ReportModule::ensureConnected()
{
    if (ADOConnection1.isOpen())
        return true;
    return ADOConnection1.open(dbPath_);
}

void ReportModule::closeConnection()
{
    // a picking list still in its thread reaches the queue before the library lets go
    finishThreadPrints();
    // The marks land and the worker lets the file go too.
    groupMarks(false);
    if (marks_) {
        // The close is posted behind the commit that groupMarks(false) has just queued, and
        // drain() waits until both are done. Closing first would drop the marks of the open group.
        marks_->post([](vt::db::Connection& c) { c.close(); });
        marks_->drain();
    }
    // The queries use ADOConnection1, so they are closed before it.
    for (vt::db::Dataset* d : {&ADOQuery1, &ADOQuery2, &ADOQuery3, &ADOQuery4, &ADOQuery5, &ADOQuery6})
        d->close();
    ADOConnection1.close();
}

bool ReportModule::connected() const { return ADOConnection1.isOpen(); }

// Turns a configured name into a printer that exists now. An empty name, the default entry and a
// printer that is no longer listed go to choosePrinter with the system default. The result can be
// empty, and the printing methods test for that.
QString ReportModule::resolvePrinter(const QString& name) const
{
    vt::os::PrinterQueue& q = printerQueue();
    const QStringList printers = q.printers();
    if (name.isEmpty() || name == QString::fromUtf8(kDefaultPrinterName) || !printers.contains(name))
        return vt::os::choosePrinter(QString(), printers, q.defaultPrinter());
    return name;
}

// Runs one task to its end and returns taskResult, which the handlers set on the way. A release
// task and kinds below WaybillDesignTask return 0 without touching the database. Exceptions end
// here as a message, so the caller sees only the result code.
int ReportModule::run(int kind, int tpos, const QString& t1, const QString& t2, int spos, int dpi)
{
    // The handlers, the filling and the dialogs take no arguments; they read the task from these
    // members, so they are set before anything else runs.
    templatePos = tpos;
    text1 = t1;
    text2 = t2;
    shopPos = spos;
    DpiClass = dpi;
    taskResult = NothingReported;
    if (kind == ReleaseTask) {
        closeConnection();
        return 0;
    }
    if (kind < WaybillDesignTask)
        return 0;
    try {
        if (!ensureConnected())
            throw vt::db::DbError(QStringLiteral("数据库无法打开：%1").arg(dbPath_));
        watermarkStyle = 0;
        // Asks for a fresh fill of the template. RMReport1BeforePrint clears it in tasks other
        // than design, so without this line the second task would print what the first one filled.
        fillPending = true;
        ADOQuery2.close();
        ADOQuery5.close();
        // Closed and reopened so that edits to the shop table since the last task are seen.
        ADOQuery3.close();
        ADOQuery3.open();
        ADOQuery3.moveTo(shopPos);
        // The column ver counts only when the cursor really stands on the requested shop. A
        // position outside the table leaves recNo different from shopPos and selects the second
        // path.
        relayWaybillUrl = ADOQuery3.recNo() == shopPos && ADOQuery3.asInteger(QStringLiteral("ver")) == 1
                              ? QStringLiteral("/ordhub/qx/waybgeta1.jsp")
                              : QStringLiteral("/ordhub/waybgeta1.jsp");
        // Set before the handlers are called, because they, the filling and markPrinted all branch
        // on it.
        taskKind = kind;
        if (kind == WaybillDesignTask || kind == NoteDesignTask) Button1Click();
        else if (kind == WaybillPreviewTask || kind == NotePreviewTask) Button2Click();
        else if (kind == WaybillPrintTask || kind == NotePrintTask) Button3Click();
        else Button4Click();
    } catch (...) {
        reportTaskFailure();
    }
    return taskResult;
}

// ---- template loading -------------------------------------------------------------------

bool ReportModule::loadTemplateFile(const QString& path)
{
    QString error;
    vt::report::ReportTemplate t;
    // Cleared first: printOnce and printOnceInThread refuse to print while this is false, so a
    // failed load cannot be followed by a page.
    templateLoaded = false;
    templatePath = path;
    if (!t.load(path, &error)) {
        // never print with the layout of an earlier template
        RMReport1 = vt::report::ReportTemplate();
        vt::ui::messageBox(error, kCaption, vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
        return false;
    }
    RMReport1 = std::move(t);
    // Keeps the QR texts as the template has them, by index in allObjects(). fillWaybill
    // overwrites the texts for each parcel and needs the originals again. The indexes belong to
    // this template alone, so they are collected anew with every load.
    qrTexts_.clear();
    const QList<ReportObject*> objects = RMReport1.allObjects();
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i]->type == ObjectType::Barcode && objects[i]->symbology == vt::report::Symbology::QrCode)
            qrTexts_.insert(i, objects[i]->text);
    templateLoaded = true;
    applyTemplateSection();
    return true;
}

void ReportModule::applyTemplateSection()
{
    // the template's section of rm.dba: its printer and print offsets
    templateSection = QFileInfo(templatePath).fileName();
    selectTemplatePrinter();
    const TemplateSettings s = readTemplateSettings(templateSection);
    printOptions = vt::report::PaintOptions();
    // The settings hold thousandths of a millimetre and the options take millimetres. An offset
    // entered as 0.57 cm is stored as 5700 and becomes 5.7 here.
    printOptions.offsetTop = s.offsetTop / 1000.0;
    printOptions.offsetLeft = s.offsetLeft / 1000.0;
}

// Reads the section again on each call, so a printer chosen after the template was loaded is the
// one used.
void ReportModule::selectTemplatePrinter() { enginePrinter = resolvePrinter(readTemplateSettings(templateSection).printerName); }

// Reopens the list and puts its cursor on the wanted template, by position or by id. Returns
// NothingReported on success and a refusal code otherwise; callers test it as zero or not zero.
int ReportModule::moveToTemplate(vt::db::Dataset& list)
{
    list.close();
    list.open();
    if (!templateByKey)
        return list.moveTo(templatePos) ? NothingReported : TemplateGone;
    // By key: exactly one row may hold it; none (deleted meanwhile) or two (copied meanwhile with
    // the same id) leave the template unknown.
    const int id = list.fieldIndex(QStringLiteral("id"));
    int found = 0, at = 0;
    // Goes through the whole list instead of stopping at the first hit, because a second hit must
    // be noticed. A list without an id column skips the loop and ends as TemplateGone.
    for (int r = 1; id >= 0 && r <= list.recordCount(); ++r)
        if (list.valueAt(r, id).toString() == templateKey) {
            ++found;
            at = r;
        }
    if (found != 1)
        return found == 0 ? TemplateGone : TemplateAmbiguous;
    list.moveTo(at);
    return NothingReported;
}

// Loads the chosen waybill layout and resets the variables to the shared dictionary. It must come
// before bfpr and the filling, which change the loaded objects and add to these variables.
bool ReportModule::loadWaybillTemplate()
{
    if (const int refused = moveToTemplate(ADOQuery2)) {
        // never print with the layout of an earlier template
        RMReport1 = vt::report::ReportTemplate();
        templateLoaded = false;
        // A caller that named the template by id gets the refusal code and no message box; one
        // that gave a position gets the message and an unchanged result.
        if (templateByKey)
            taskResult = refused;
        else
            vt::ui::messageBox(QStringLiteral("模板不存在！"), kCaption);
        return false;
    }
    templateId = ADOQuery2.asString(QStringLiteral("id"));
    templateGroup = ADOQuery2.asString(QStringLiteral("group"));
    templateCode = ADOQuery2.asString(QStringLiteral("code"));
    if (!loadTemplateFile(vt::os::programFolder() + QStringLiteral("rept/") + templateId + QStringLiteral(".rmf")))
        return false;
    // the shared dictionary: variables the waybill templates expect, merged under the filled ones
    context.clearVariables();
    QFile dict(vt::os::programFolder() + QStringLiteral("rept/dict.rmd"));
    // The dictionary is optional: a file that is missing or has 1 MiB or more is passed over and
    // the template prints with the filled variables alone.
    if (dict.size() < 1024 * 1024 && dict.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : dict.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // The line is split at the first "=", so "a=b=c" sets a to "b=c". Blank lines, lines
            // starting with ";" or "[", and lines without a name before the "=" are passed over.
            const int eq = line.indexOf(u'=');
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'[') || eq <= 0)
                continue;
            context.setVariable(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }
    return true;
}

// The counterpart for delivery notes: it takes its list from ADOQuery4, sets the group itself and
// loads no dictionary.
bool ReportModule::loadNoteTemplate()
{
    if (const int refused = moveToTemplate(ADOQuery4)) {
        RMReport1 = vt::report::ReportTemplate();
        templateLoaded = false;
        if (templateByKey)
            taskResult = refused;
        else
            vt::ui::messageBox(QStringLiteral("模板不存在！"), kCaption);
        return false;
    }
    templateId = ADOQuery4.asString(QStringLiteral("id"));
    templateGroup = QStringLiteral("发货单");
    templateCode.clear();
    // Variables left by an earlier waybill task must not show up in a note.
    context.clearVariables();
    return loadTemplateFile(vt::os::programFolder() + QStringLiteral("rept/") + templateId + QStringLiteral(".rmf"));
}

// ---- data ---------------------------------------------------------------------------------

void ReportModule::openOrders(const QString& jetSql, const vt::db::Params& params)
{
    // Closed and stripped of its old parameters first, since the last statement may have used
    // names that this one does not have.
    ADOQuery1.close();
    ADOQuery1.setSql(jetSql);
    ADOQuery1.clearParams();
    for (const auto& p : params)
        ADOQuery1.setParam(p.first, p.second);
    ADOQuery1.open();
}

// Records, for each order of the batch, its identity, its counters and the ids of the rows sharing
// its tid. markPrinted later compares the order with this record before writing. Button3Click
// calls it in the same transaction that read ADOQuery1, so both describe one state of the file.
void ReportModule::readBatchShapes()
{
    batchShapes_.clear();
    batchItems_.clear();
    const bool notes = taskKind == NotePrintTask;
    static const QStringList kItemFields{QStringLiteral("tid"), QStringLiteral("品名"), QStringLiteral("规格"),
                                         QStringLiteral("商家编码"), QStringLiteral("数量"), QStringLiteral("单价")};
    const int id = ADOQuery1.fieldIndex(QStringLiteral("id")), tid = ADOQuery1.fieldIndex(QStringLiteral("tid")),
              count = ADOQuery1.fieldIndex(QStringLiteral("ordercount")), no = ADOQuery1.fieldIndex(QStringLiteral("orderno")),
              number = ADOQuery1.fieldIndex(QStringLiteral("订单号"));
    // Without these two columns no shape is recorded, and markPrinted then marks without
    // comparing.
    if (id < 0 || tid < 0)
        return;
    QHash<QString, QList<qint64>> rowsOf; // the rows of each order, by tid
    for (int r = 1; r <= ADOQuery1.recordCount(); ++r) {
        vt::store::OrderTarget t;
        t.id = ADOQuery1.valueAt(r, id).toLongLong();
        t.tid = ADOQuery1.valueAt(r, tid).toString();
        t.ordercount = count >= 0 ? ADOQuery1.valueAt(r, count).toInt() : 0;
        t.orderno = no >= 0 ? ADOQuery1.valueAt(r, no).toInt() : 0;
        if (number >= 0)
            t.held.append({QStringLiteral("订单号"), ADOQuery1.valueAt(r, number)});
        batchShapes_.insert(t.id, t);
        // Only the key matters here; several batch rows with the same tid end up as one entry and
        // are queried once.
        rowsOf.insert(t.tid, {});
    }
    // The rows of the orders, a bounded number of orders per statement.
    const QStringList tids = rowsOf.keys();
    constexpr int kPerStatement = 400;
    for (int from = 0; from < tids.size(); from += kPerStatement) {
        QStringList names;
        vt::db::Dataset q(&ADOConnection1);
        // With 900 orders the statements cover 400, 400 and 100 of them. The placeholder names
        // start at :t0 again in each statement, hence i - from.
        const int to = std::min<int>(int(tids.size()), from + kPerStatement);
        for (int i = from; i < to; ++i)
            names << QStringLiteral(":t%1").arg(i - from);
        // A note batch's items too: read here, a note's filling never waits on a commit of the marks.
        q.setSql(QStringLiteral("select id,tid,品名,规格,商家编码,数量,单价 from shou where tid in (%1) order by orderno")
                     .arg(names.join(u',')));
        for (int i = from; i < to; ++i)
            q.setParam(names[i - from], tids[i]);
        q.open();
        for (int r = 1; r <= q.recordCount(); ++r) {
            const QString t = q.valueAt(r, 1).toString();
            rowsOf[t].append(q.valueAt(r, 0).toLongLong());
            if (!notes)
                continue;
            // A reference into the map: the first row of an order creates its item set and the
            // following rows are added to the same set, in orderno order.
            std::shared_ptr<vt::report::DataSet>& items = batchItems_[t];
            if (!items)
                items = std::make_shared<vt::report::DataSet>(kItemFields);
            items->addRow({q.valueAt(r, 1), q.valueAt(r, 2), q.valueAt(r, 3), q.valueAt(r, 4), q.valueAt(r, 5), q.valueAt(r, 6)});
        }
    }
    // Second pass, once all statements have run: only now is the row list of each tid complete.
    for (vt::store::OrderTarget& t : batchShapes_) {
        QList<qint64> lines = rowsOf.value(t.tid);
        // A row that the query by tid did not return still counts as a line of its own order.
        if (!lines.contains(t.id))
            lines.append(t.id);
        // Sorted by id, because the query delivered the rows by orderno.
        std::sort(lines.begin(), lines.end());
        t.lines = lines;
    }
}

// Copies the current order row into the report context. The copy does not follow the cursor, so
// this must be called again after ADOQuery1 moves and before the next page is laid out.
void ReportModule::bindOrderRow() { context.setDataSet(QStringLiteral("收方"), reportRows(ADOQuery1, true)); }

// Supplies the item table of a delivery note, from the batch's own reading if there is one, else
// by a query for the current order.
void ReportModule::bindItems()
{
    // A batch's note lists the order's items as the batch's query read them, with the order.
    const auto read = batchItems_.constFind(ADOQuery1.asString(QStringLiteral("tid")));
    if (read != batchItems_.constEnd()) {
        // The report gets its own copy, so the set read for the batch stays as it was for another
        // row with the same tid.
        context.setDataSet(QStringLiteral("发货明细"), std::make_shared<vt::report::DataSet>(**read));
        return;
    }
    ADOQuery5.close();
    ADOQuery5.setSql(QStringLiteral("select tid,品名,规格,商家编码,数量,单价 from shou where tid=:tid order by orderno"));
    ADOQuery5.clearParams();
    ADOQuery5.setParam(QStringLiteral(":tid"), ADOQuery1.asString(QStringLiteral("tid")));
    ADOQuery5.open();
    context.setDataSet(QStringLiteral("发货明细"), reportRows(ADOQuery5, false));
}

// Gives an empty string when the cursor is not on the requested shop or the column does not exist.
// Callers can therefore treat "no shop" and "nothing entered" alike.
QString ReportModule::shopValue(const QString& field) const
{
    if (!ADOQuery3.active() || ADOQuery3.recNo() != shopPos || shopPos < 1 || !ADOQuery3.hasField(field))
        return QString();
    return ADOQuery3.asString(field);
}

QString ReportModule::shopField(int position) const { return shopValue(kShopColumns.value(position)); }

// ---- handlers ------------------------------------------------------------------------------

void ReportModule::Button1Click()
{
    if (taskKind == WaybillDesignTask) {
        if (!loadWaybillTemplate()) return;
        openOrders(QStringLiteral("select * from shou"));
        ADOQuery1.locate(QStringLiteral("id"), text1.toLongLong());
    } else {
        if (!loadNoteTemplate()) return;
        openOrders(QStringLiteral("select * from shou where id=:id"), {{QStringLiteral(":id"), text1.toLongLong()}});
    }
    templateSection = templateId + QStringLiteral(".rmf");
    bindOrderRow();
    designTemplate(*this);
}

// Shows one order as it would print. The order must be open and bound before openPreview, which
// renders at once.
void ReportModule::Button2Click()
{
    if (taskKind == WaybillPreviewTask) {
        if (!loadWaybillTemplate()) return;
        templateSection = templateId + QStringLiteral(".rmf");
        bfpr();
    } else {
        if (!loadNoteTemplate()) return;
        templateSection = templateId + QStringLiteral(".rmf");
    }
    openOrders(QStringLiteral("select * from shou where id=:id"), {{QStringLiteral(":id"), text1.toLongLong()}});
    // 重量 serves as the number of parcels. Below 2 the filling takes the number field whole; from 2
    // on only the first number is shown, so "A1 A2 A3" previews A1.
    if (ADOQuery1.asInteger(QStringLiteral("重量")) < 2)
        currentNumber.clear();
    else
        currentNumber = ADOQuery1.asString(QStringLiteral("快递单号")).trimmed().section(u' ', 0, 0);
    parcelCounter = 0;
    bindOrderRow();
    openPreview();
}

// Prints one order, or the ticked rows as a batch when text1 is "0". Printing one order reports
// through taskResult; the batch is handed to the dialog.
void ReportModule::Button3Click()
{
    if (taskKind == WaybillPrintTask) {
        if (!loadWaybillTemplate()) return;
        bfpr();
    } else if (!loadNoteTemplate()) {
        return;
    }
    templateSection = templateId + QStringLiteral(".rmf");
    // Any other value is an order id. For "0" the batch is selected by gid=1 together with the
    // condition in text2.
    if (text1 != QLatin1String("0")) {
        openOrders(QStringLiteral("select * from shou where id=:id"), {{QStringLiteral(":id"), text1.toLongLong()}});
        if (ADOQuery1.recordCount() == 0)
            return;
        // the printer first: a number is never asked for a label that cannot be printed
        selectTemplatePrinter();
        if (enginePrinter.isEmpty()) {
            vt::ui::messageBox(vt::os::noPrinterMessage(printerQueue().printers().isEmpty()), kCaption, vt::ui::Buttons::Ok,
                               vt::ui::Icon::Warning);
            return;
        }
        // Only a thermal label without a number needs one first. A result of 0 ends the task here
        // without a further message, the two refusals are named to the seller, and other results
        // go on to print.
        if (taskKind == WaybillPrintTask && thermalTemplate()
            && ADOQuery1.asString(QStringLiteral("快递单号")).trimmed().isEmpty()) {
            const int r = FetchWaybillNumber();
            if (r == 0) return;
            if (r == 6 || r == kPassedOver) {
                vt::ui::messageBox(r == 6 ? QStringLiteral("已申请退款订单！") : passedOverText + QStringLiteral("！"), kCaption);
                return;
            }
        }
        // one waybill number chosen by the caller, else every number of the order
        // 1 tells the caller that the order went to the printer, so it may be marked printed;
        // a number fetched above is kept, but an order whose page failed is not reported printed
        taskResult = printOrder(!text2.isEmpty() && text2 != QLatin1String("nall") ? text2 : QString()) ? PrintedOrNumbered : NothingReported;
        return;
    }
    // batch of the ticked rows
    if (!isPlainCondition(text2)) {
        // text2 is joined into the SQL text below, so it is checked before the statement is built.
        vt::ui::messageBox(QStringLiteral("打印条件无效！"), kCaption);
        return;
    }
    // The orders and the rows of each are read in one read transaction (one view of the file, no
    // write lock): the marks check the shape read here.
    {
        // A transaction that is already open is joined and left for its opener to end; only one
        // begun here is committed or rolled back here.
        const bool own = !ADOConnection1.inTransaction();
        if (own)
            ADOConnection1.execNative(QStringLiteral("BEGIN"));
        try {
            openOrders(QStringLiteral("select * from shou where gid=1 and ") + text2);
            readBatchShapes();
        } catch (...) {
            if (own && ADOConnection1.inTransaction()) {
                // An error from the rollback is dropped so that the caller receives the one that
                // made the reading fail.
                try {
                    ADOConnection1.execNative(QStringLiteral("ROLLBACK"));
                } catch (const vt::db::DbError&) {
                }
            }
            throw;
        }
        if (own)
            ADOConnection1.execNative(QStringLiteral("COMMIT"));
    }
    dialog_->start(taskKind);
    // These describe this batch only. Once they are gone, markPrinted no longer compares a later
    // single order with an old shape, and bindItems queries the items itself.
    batchShapes_.clear();
    batchItems_.clear();
}

// Picking lists: sums the quantities per product, code and specification over the orders that
// text1 selects, then designs, previews or prints the fixed template A4b. Here the condition comes
// in text1, not in text2 as for a batch.
void ReportModule::Button4Click()
{
    if (!isPlainCondition(text1)) {
        vt::ui::messageBox(QStringLiteral("打印条件无效！"), kCaption);
        return;
    }
    // The totals over every listed order are read on a thread of their own, with its own
    // connection, while the window goes on turning; the query then holds them as read.
    const QString sql = QStringLiteral("select 品名,商家编码,规格,sum(数量) as 数量 from shou where ") + text1
                        + QStringLiteral(" group by 品名,商家编码,规格");
    const QString path = dbPath_;
    // Declared outside the lambda because the connection and query inside it end with the lambda;
    // swapRows moves the rows out before that happens.
    vt::db::Dataset totals;
    vt::ui::runAside([&] {
        vt::db::Connection own;
        QString error;
        if (!own.open(path, &error))
            throw vt::db::DbError(QStringLiteral("数据库无法打开：%1").arg(error));
        vt::db::Dataset q(&own);
        q.setSql(sql);
        q.open();
        totals.swapRows(q);
    });
    ADOQuery6.close();
    // ADOQuery6 takes over the rows without running its own statement, so the report and later
    // readers find the totals where they expect them.
    ADOQuery6.swapRows(totals);
    context.setDataSet(QStringLiteral("备货单"), reportRows(ADOQuery6, false));
    templateSection = QStringLiteral("A4b.rmf");
    templateId = QStringLiteral("A4b");
    templateGroup.clear();
    templateCode.clear();
    if (!loadTemplateFile(vt::os::programFolder() + QStringLiteral("rept/A4b.rmf")))
        return;
    if (taskKind == PickingDesignTask) {
        designTemplate(*this);
    } else if (taskKind == PickingPreviewTask) {
        openPreview();
    } else {
        // The picking list is printed in the background, so this task can return before the job
        // has reached the queue. finishThreadPrints collects it later.
        selectTemplatePrinter();
        fillPending = true;
        printOnceInThread();
    }
}

int ReportModule::FetchWaybillNumber()
{
    return fetchWaybillNumber(*this);
}

// ---- printing ------------------------------------------------------------------------------

void ReportModule::fillDocument()
{
    if (fillPending && taskKind <= NotePrintTask)
        RMReport1BeforePrint();
    else
        bindOrderRow();
}

// Fills and lays out on the calling thread, for the preview. printOnce does the same two steps but
// moves the layout to the page thread.
vt::report::RenderedDocument ReportModule::prepareDocument()
{
    fillDocument();
    return vt::report::render(RMReport1, context);
}

// Prints one page for the current state of the module. True means that the queue accepted it.
// False with printDeferred set means that earlier marks had not landed within marksWaitMs, and no
// message was shown for that.
bool ReportModule::printOnce()
{
    if (!templateLoaded)
        return false;
    const QString printer = enginePrinter;
    QString error;
    int job = 0;
    bool ok = false;
    bool marksLost = false;
    bool deferred = false;
    printDeferred = false;
    // Copied before the page thread starts, like the printer name. A negative value means waiting
    // without a limit, any other is the longest wait in milliseconds.
    const int marksWait = marksWaitMs;
    try {
        // The fill runs here, before the page thread begins to read the template and the context;
        // the two must not overlap.
        fillDocument();
        // Laying out the page, drawing it as a PDF and handing it to the queue run on the
        // module's page thread while the window goes on turning; meanwhile the window's thread
        // takes no input and leaves the report and its data as they are.
        if (!pages_)
            pages_ = std::make_unique<PageThread>();
        vt::ui::runAside([&] {
            pages_->run([&] {
                const vt::report::RenderedDocument doc = vt::report::render(RMReport1, context);
                // The marks of the pages handed over before land first (their commit runs while
                // this page is written): a run killed after this page left prints at most this page
                // again.
                auto marksLanded = [&] {
                    // Answers whether the page may be handed over. After a timeout the assignment
                    // sets deferred and the negation makes the answer false in the same step.
                    if (marks_ && marksWait < 0)
                        marks_->drain();
                    else if (marks_ && !marks_->idleWithin(marksWait))
                        return !(deferred = true);
                    // Reading the flag also clears it, so one lost group of marks stops one
                    // hand-over and not every page after it.
                    marksLost = marksFailed_.exchange(false); // said by the marks' own message
                    return !marksLost;
                };
                // Without a printer the page is laid out but not sent; the message about it comes
                // below, back on the window's side.
                if (!printer.isEmpty())
                    ok = vt::report::sendToQueue(printerQueue(), printer, doc, printOptions, &job, &error, marksLanded);
            });
        });
    } catch (...) {
        reportTaskFailure();
        return false;
    }
    // ok is false in the deferred and the lost-marks cases too. Both are therefore tested before
    // it, or the seller would read about a printing failure that did not happen.
    if (deferred) {
        printDeferred = true;
        return false;
    }
    if (marksLost)
        return false;
    if (printer.isEmpty()) {
        // no printer named for the template and no system default printer
        vt::ui::messageBox(vt::os::noPrinterMessage(printerQueue().printers().isEmpty()), kCaption, vt::ui::Buttons::Ok,
                           vt::ui::Icon::Warning);
        return false;
    }
    if (!ok) {
        vt::ui::messageBox(QStringLiteral("打印失败：%1").arg(error), kCaption, vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
        return false;
    }
    lastJobId = job;
    return true;
}

// Prints without making the caller wait for layout and hand-over. Template and settings are
// checked here, while a message can still be shown at once.
void ReportModule::printOnceInThread()
{
    if (!templateLoaded)
        return;
    if (enginePrinter.isEmpty()) {
        vt::ui::messageBox(vt::os::noPrinterMessage(printerQueue().printers().isEmpty()), kCaption, vt::ui::Buttons::Ok,
                           vt::ui::Icon::Warning);
        return;
    }
    bindOrderRow();
    // one document at a time, in the order asked for
    finishThreadPrints();
    // The job receives the template, its own copy of the context, the options and the printer, so
    // the next task may change the module's members while it is still working.
    preparing_ = std::make_unique<ThreadPrepareReport>(ThreadPrepareReport::Job{
        RMReport1, ThreadPrepareReport::ownCopy(context), printOptions, enginePrinter, sharedPrinterQueue()});
}

// Waits for the picking list in preparation, if there is one. It runs before the next such job,
// before the connection is closed and when the module is destroyed.
void ReportModule::finishThreadPrints()
{
    if (!preparing_)
        return;
    preparing_->wait();
    // A job that got no number leaves the last known one in place.
    if (preparing_->jobId() > 0)
        lastJobId = preparing_->jobId();
    preparing_.reset();
}

// Prints the current order, one page per parcel. With 重量 3 and the numbers "A1 A2 A3" it makes
// three pages; with 重量 1 it makes one page and ignores the numbers argument. It stops at the first
// page that fails, so earlier parcels may already be printed when it returns false.
bool ReportModule::printOrder(const QString& numbers)
{
    fillPending = true;
    parcelCounter = 0;
    if (ADOQuery1.asInteger(QStringLiteral("重量")) < 2) {
        currentNumber.clear();
        return printOnce();
    }
    const QString list = numbers.isEmpty() ? ADOQuery1.asString(QStringLiteral("快递单号")).trimmed() : numbers;
    const QStringList parcels = list.split(u' ', Qt::SkipEmptyParts);
    if (parcels.isEmpty()) {
        // no number yet (a pre-printed form carries its own): one page, as for a single parcel
        currentNumber.clear();
        return printOnce();
    }
    for (const QString& n : parcels) {
        currentNumber = n;
        // The fill of the page before cleared this. Without setting it again the second parcel
        // would print with the first parcel's number.
        fillPending = true;
        if (!printOnce())
            return false;
    }
    return true;
}

// Marks the current order as printed and, with untick, takes it out of the ticked rows. A true
// result does not prove that it was marked: a refusal returns true with markRefusal set, or is
// kept for takeMarkRefusals when aside is in force. If before is given, it receives the old values
// once the marking has gone through.
bool ReportModule::markPrinted(bool untick, std::shared_ptr<MarkBackup> before, bool aside)
{
    // What the marking needs of the order is read here; the rows are written by the marks'
    // worker, on its own connection, inside the batch's group (or a group of this order alone).
    const QString tid = ADOQuery1.asString(QStringLiteral("tid"));
    const qint64 id = ADOQuery1.asInteger(QStringLiteral("id"));
    const bool several = ADOQuery1.asInteger(QStringLiteral("ordercount")) > 1;
    const bool note = taskKind == NotePrintTask;
    const vt::store::PrintedDocument doc = note ? vt::store::PrintedDocument::DeliveryNote : vt::store::PrintedDocument::Waybill;
    vt::db::Params values = vt::store::rowMarkValues(doc, int(ADOQuery1.asInteger(QStringLiteral("outb"))),
                                                     vt::db::toOleDate(vt::text::Clock::now()));
    // The batch selects rows with gid=1, so 0 removes the tick.
    if (untick)
        values.append({QStringLiteral("gid"), 0});
    // Shared, because the job may run after this method has returned. It is copied to before only
    // on success, so a failed marking leaves the caller's backup untouched.
    auto backup = std::make_shared<MarkBackup>();
    if (before) {
        backup->columns = note ? QStringList{QStringLiteral("货单打印")}
                               : QStringList{QStringLiteral("快单打印"), QStringLiteral("outb"), QStringLiteral("printime")};
        if (untick)
            backup->columns << QStringLiteral("gid");
        // Only a single-row order can be saved from the query at hand. For several rows, or when a
        // column is missing from the query, the job reads the old values itself.
        bool rowHasAll = !several;
        for (const QString& c : backup->columns)
            rowHasAll = rowHasAll && ADOQuery1.hasField(c);
        if (rowHasAll) {
            // a single row: the order query holds its values already
            QVariantList old;
            for (const QString& c : backup->columns)
                old << ADOQuery1.value(c);
            backup->rows.append({id, old});
        }
    }
    const bool grouped = groupMarks_;
    // Inside a group the caller waits for each order's marks, so aside counts only outside one.
    aside = aside && !grouped;
    // The job is a copy with values of its own; through this pointer it can still tell the code
    // below that it opened the transaction.
    auto groupBegun = std::make_shared<bool>(false);
    markRefusal.clear();
    std::optional<vt::store::OrderTarget> shape;
    // Taken as a copy, since batchShapes_ is cleared after the batch while a queued job may still
    // need the shape.
    if (const auto it = batchShapes_.constFind(id); it != batchShapes_.constEnd())
        shape = *it;
    const bool wantBackup = bool(before);
    auto job = [=](vt::db::Connection& c) {
        // Must come before the updates below, which would overwrite the values to be saved.
        if (wantBackup && backup->rows.isEmpty()) {
            vt::db::Dataset rows(&c);
            rows.setSql(QStringLiteral("select id,") + backup->columns.join(u',')
                        + (several ? QStringLiteral(" from shou where id=:id or tid=:tid") : QStringLiteral(" from shou where id=:id")));
            rows.setParam(QStringLiteral(":id"), id);
            if (several)
                rows.setParam(QStringLiteral(":tid"), tid);
            try {
                rows.open();
                for (rows.first(); !rows.eof(); rows.next()) {
                    QVariantList old;
                    for (const QString& col : backup->columns)
                        old << rows.value(col);
                    backup->rows.append({rows.asInteger(QStringLiteral("id")), old});
                }
            } catch (const vt::db::DbError&) {
                backup->rows.clear(); // nothing to put back: the marking itself still goes ahead
            }
        }
        // The marks share one transaction until it is committed (off this wait); each order's
        // rows are marked together or not at all.
        if (!c.inTransaction()) {
            c.begin();
            *groupBegun = true;
        }
        // A savepoint for each order inside the shared transaction: if the third order of a group
        // fails, its writes go back and those of the first two stay.
        c.execNative(QStringLiteral("SAVEPOINT mark"));
        try {
            // Compared before the first write, so an order that has changed since the batch was
            // read is left as it is.
            if (shape)
                vt::store::OrderShape::requireSame(c, *shape);
            // For an order of several rows this statement addresses all of them by tid; the update
            // below then writes the values of the one row that was printed.
            if (several)
                c.exec(vt::store::orderMarkStatement(doc), {{QStringLiteral(":tid"), tid}});
            QStringList sets;
            vt::db::Params params{{QStringLiteral(":id"), id}};
            // Numbers the placeholders to match the values: two columns give "a=:v0,b=:v1", with
            // the row id bound separately as :id.
            for (int i = 0; i < values.size(); ++i) {
                sets << QStringLiteral("%1=:v%2").arg(values[i].first).arg(i);
                params.append({QStringLiteral(":v%1").arg(i), values[i].second});
            }
            // No row changed means that the row has been deleted meanwhile. The exception sends
            // the writes already made for the other rows back as well.
            if (c.exec(QStringLiteral("update shou set ") + sets.join(u',') + QStringLiteral(" where id=:id"), params) == 0)
                throw vt::db::DbError(QStringLiteral("要修改的记录已不存在。"), QStringLiteral("The row to update no longer exists"));
            c.execNative(QStringLiteral("RELEASE mark"));
        } catch (const vt::db::DbError&) {
            // only this order's writes go back; the orders marked before it in the group stay
            try {
                // ROLLBACK TO undoes the writes but leaves the savepoint in place, so RELEASE must
                // follow. If this order opened the transaction, nothing else is in it and it is
                // ended too.
                c.execNative(QStringLiteral("ROLLBACK TO mark"));
                c.execNative(QStringLiteral("RELEASE mark"));
                if (*groupBegun)
                    c.rollback();
            } catch (const vt::db::DbError&) {
            }
            throw;
        }
    };
    if (aside) {
        // A run's order, its page queued: the statements and their commit run on the worker while
        // the next page is written, which is handed over only once they have landed. A refusal is
        // named at the run's end; a failure is reported when it comes and stops that hand-over.
        const QString path = dbPath_;
        marks().post([this, job, backup, before, path](vt::db::Connection& c) {
            // Nobody waits for this job, so its errors are dealt with inside it: refusals are
            // collected, other database errors go through marksLost.
            try {
                if (!c.isOpen())
                    throw vt::db::DbError(QStringLiteral("数据库无法打开：%1").arg(path));
                job(c);
                if (before)
                    *before = *backup;
            } catch (const vt::store::OrderRefused& e) {
                // The list is filled on the worker and emptied by takeMarkRefusals on another
                // thread.
                std::lock_guard g(refusalsLock_);
                refusals_ << e.message();
            } catch (const vt::db::DbError& e) {
                marksLost(e.message());
            }
        });
        try {
            // Shows the marks in the open query ahead of the worker's writing. A failure here
            // concerns only the display, so it is passed over.
            ADOQuery1.refreshRow(values);
        } catch (const vt::db::DbError&) {
        }
        taskResult = PrintedOrNumbered;
        // Queues the commit directly behind the job, so each order marked this way has a
        // transaction of its own.
        return commitMarks();
    }
    try {
        // Waits for the job, and its exceptions arrive here. That is why this branch can return
        // the outcome directly, unlike the one above.
        marks().run(job);
    } catch (const vt::store::OrderRefused& e) {
        // Nothing was written for the order; the run goes on and names it at its end.
        if (*groupBegun && grouped)
            groupTimer_->stop();
        markRefusal = e.message();
        return true;
    } catch (const vt::db::DbError& e) {
        if (*groupBegun && grouped)
            groupTimer_->stop();
        vt::ui::messageBox(QStringLiteral("打印标记无法保存，订单仍为未打印。\n%1").arg(e.message()), kCaption,
                           vt::ui::Buttons::Ok, vt::ui::Icon::Warning);
        return false;
    }
    // The order query shows the marks, as a write through it would.
    try {
        ADOQuery1.refreshRow(values);
    } catch (const vt::db::DbError&) {
    }
    if (before)
        *before = *backup;
    taskResult = PrintedOrNumbered;
    if (!grouped)
        return commitMarks();
    // Age and timer start with the first order of a group and are not restarted by later ones, so
    // a steady run of orders cannot put off the commit.
    if (*groupBegun) {
        groupAge_.start();
        groupTimer_->start();
    }
    // The timer fires only when events are processed. This check closes an overdue group even if a
    // busy run has kept the timer from firing.
    if (groupAge_.isValid() && groupAge_.elapsed() >= kMarkGroupMs)
        return commitMarks();
    return true;
}

// Switching grouping on only sets the mode; switching it off also queues the commit of the open
// group.
bool ReportModule::groupMarks(bool on)
{
    groupMarks_ = on;
    return on || commitMarks();
}

// Ends the current group. The result is true as soon as the commit is queued, so it says nothing
// about the disk; use flushMarks to wait and learn the outcome.
bool ReportModule::commitMarks()
{
    groupTimer_->stop();
    groupAge_.invalidate();
    if (!marks_)
        return true;
    // The disk's sync runs on the worker; a failure is reported when it comes.
    marks_->post([this](vt::db::Connection& c) {
        // With nothing open there is nothing to do, which lets callers ask for a commit at any
        // time.
        if (!c.isOpen() || !c.inTransaction())
            return;
        try {
            c.commit();
        } catch (const vt::db::DbError& e) {
            try {
                // Leaves the transaction closed after a failed commit, so the next order can begin
                // a new group.
                c.rollback();
            } catch (const vt::db::DbError&) {
            }
            marksLost(e.message());
        }
    });
    return true;
}

// Called from jobs on the worker. The flag is set first, so the next hand-over is stopped even
// before the window has shown the message.
void ReportModule::marksLost(const QString& why)
{
    const QString text = QStringLiteral("打印标记无法保存，订单仍为未打印。\n%1").arg(why);
    marksFailed_ = true;
    // The module outlives its worker: the call reaches it or is dropped with it.
    QMetaObject::invokeMethod(
        this, [text] { vt::ui::messageBox(text, kCaption, vt::ui::Buttons::Ok, vt::ui::Icon::Warning); },
        Qt::QueuedConnection);
}

// Returns the collected refusals and leaves the list empty, so each is named once.
QStringList ReportModule::takeMarkRefusals()
{
    std::lock_guard g(refusalsLock_);
    return std::exchange(refusals_, {});
}

// Commits, waits for the worker and reports whether the marks landed. The failure flag is cleared
// by reading it, so a second call does not report the same failure again.
bool ReportModule::flushMarks()
{
    commitMarks();
    if (marks_)
        marks_->drain();
    return !takeMarksFailure();
}

bool ReportModule::marksPending() const { return marks_ && marks_->busy(); }

bool ReportModule::takeMarksFailure() { return marksFailed_.exchange(false); }

// Runs the function once the marks queued so far are through. With nothing pending it runs at
// once, inside this call; otherwise it comes back later through the module's event loop. Callers
// must be ready for both.
void ReportModule::afterMarks(std::function<void()> then)
{
    if (!marksPending()) {
        then();
        return;
    }
    marks_->post([this, then = std::move(then)](vt::db::Connection&) {
        QMetaObject::invokeMethod(this, [then] { then(); }, Qt::QueuedConnection);
    });
}

// Created at the first marking, so a module that only designs or previews has no worker. The other
// methods therefore test marks_ before using it.
MarkWriter& ReportModule::marks()
{
    if (!marks_)
        marks_ = std::make_unique<MarkWriter>(dbPath_);
    return *marks_;
}

// Writes the values saved by markPrinted back into their rows. A missing or empty backup counts as
// success, and false means that the database refused.
bool ReportModule::restoreMarks(std::shared_ptr<const MarkBackup> saved)
{
    if (!saved)
        return true;
    // The open group has to end first, because the restoring job starts a transaction of its own
    // on the same connection.
    commitMarks();
    // After the marks it puts back, on the marks' connection (which filled the values); the wait
    // for it is short.
    try {
        marks().run([&](vt::db::Connection& c) {
            const MarkBackup& before = *saved;
            if (before.isEmpty())
                return;
            QStringList sets;
            for (int i = 0; i < before.columns.size(); ++i)
                sets << QStringLiteral("%1=:v%2").arg(before.columns[i]).arg(i);
            const QString sql = QStringLiteral("update shou set ") + sets.join(u',') + QStringLiteral(" where id=:id");
            // One transaction for all rows: the commit is reached only after every update has gone
            // through.
            vt::db::Transaction t(c);
            for (const auto& row : before.rows) {
                vt::db::Params params;
                for (int i = 0; i < before.columns.size(); ++i)
                    params.append({QStringLiteral(":v%1").arg(i), row.second.value(i)});
                params.append({QStringLiteral(":id"), row.first});
                c.exec(sql, params);
            }
            t.commit();
        });
    } catch (const vt::db::DbError&) {
        return false;
    }
    return true;
}

// ---- template preparation and filling ------------------------------------------------------

namespace {

// One line of the font table for printers with a DPI class: the object's name, its font size and
// width, and a line spacing for each class.
struct FontRow {
    const char* name;
    double size, scale;
    int spacing[4]; // classes 1..4; 0 keeps the template's value
    bool optional;
};

// The order matters: bfpr stops at the first missing object that is not optional, and the rows
// after it keep the template's fonts. Put an object that some templates lack at the end or mark it
// optional.
const FontRow kFontTable[] = {
    {"memo35", 11, 7, {0, 0, 0, 0}, false},    {"memo36", 11, 7, {0, 0, 0, 0}, false},
    {"memo32", 9, 6, {0, 0, 0, 0}, false},     {"memo22", 15, 10, {-5, -8, -15, -20}, false},
    {"memo3", 15, 10, {-5, -8, -15, -20}, false}, {"memo54", 36, 24, {0, 0, 0, 0}, false},
    {"memo2", 16, 11, {0, 0, 0, 0}, false},    {"memo28", 16, 11, {0, 0, 0, 0}, false},
    {"memo19", 12, 8, {0, 0, 0, 0}, false},    {"memo17", 12, 8, {-3, -3, -3, -3}, false},
    {"memo7", 18, 12, {0, 0, 0, 0}, false},    {"memo10", 9, 6, {0, 0, 0, 0}, false},
    {"memo121", 9, 6, {-3, -3, -3, -3}, false}, {"memo24", 12, 8, {0, 0, 0, 0}, false},
    {"memo13", 10, 7, {0, 0, 0, 0}, false},    {"memo14", 11, 7, {0, 0, 0, 0}, false},
    {"memo18", 15, 10, {0, 0, 0, 0}, false},   {"memo4", 8, 5, {0, 0, 0, 0}, false},
    {"memo53", 7, 5, {-3, -5, -5, -5}, false}, {"memo60", 9, 6, {0, 0, 0, 0}, false},
    {"memo30", 11, 7, {0, 0, 0, 0}, false},    {"memo47", 9, 6, {0, 0, 0, 0}, false},
    {"memo45", 9, 6, {-3, -3, -3, -3}, false}, {"memo16", 18, 12, {0, 0, 0, 0}, false},
    {"memo37", 8, 5, {0, 0, 0, 0}, false},     {"memo39", 8, 5, {-3, -3, -3, -3}, false},
    {"memo51", 11, 7, {-3, -3, -3, -3}, true}, {"memo21", 10, 7, {-3, -3, -3, -3}, true},
    {"memo63", 10, 7, {0, 0, 0, 0}, true},     {"memo42", 9, 6, {0, 0, 0, 0}, false},
};

} // namespace

// Classes outside 0 to 4 take the nearest end: -1 gives 72 and 7 gives 36.
int watermarkPointSize(int dpiClass)
{
    static const int sizes[] = {72, 58, 48, 41, 36};
    return sizes[std::clamp(dpiClass, 0, 4)];
}

// A greater depth is darker: 1 gives 225, 3 gives 175 and 9 gives 25. Outside 1 to 9 the colour is
// invalid, which watermarkPicture draws as black.
QColor watermarkGrey(int depth)
{
    if (depth < 1 || depth > 9)
        return QColor();
    const int v = 250 - 25 * depth;
    return QColor(v, v, v);
}

QImage watermarkPicture(const QString& text, int pointSize, const QColor& color)
{
    QFont f(QStringLiteral("黑体"));
    f.setFamilies({QStringLiteral("黑体"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setBold(true);
    f.setPixelSize(pointSize * 96 / 72); // screen points, as the picture is made at 96 dpi
    const int bytes = vt::text::gbkLength(text);
    // Four digits give a picture 200 pixels wide; an empty text gives a blank one of 150, since a
    // width of 0 would be no valid image.
    QImage img(bytes > 0 ? 50 * bytes : 150, 90, QImage::Format_RGB16);
    img.fill(Qt::white);
    QPainter p(&img);
    // 50 pixels a byte fits 黑体's half-width digits; a wider stand-in font is narrowed to fit
    // instead of losing its last character.
    const qreal advance = QFontMetricsF(f).horizontalAdvance(text);
    // A text 250 pixels wide in a 200 pixel picture is drawn at 0.8 of its width, with its height
    // unchanged.
    if (advance > img.width())
        p.scale(img.width() / advance, 1.0);
    p.setFont(f);
    p.setPen(color.isValid() ? color : QColor(Qt::black));
    // drawText takes the baseline, so the ascent is added to keep the tops of the characters
    // inside the picture.
    p.drawText(QPointF(0, QFontMetricsF(f).ascent()), text);
    p.end();
    return img;
}

// Hides the digits before the last four: "13800001234" becomes "138****1234". With eight bytes or
// fewer nothing is left in front, so "12345" gives "****2345". An empty number stays empty,
// without asterisks.
QString maskPhone(const QString& phone)
{
    if (phone.isEmpty())
        return QString();
    const QByteArray b = vt::text::toGbk(phone);
    const int n = int(b.size());
    return vt::text::fromGbk(b.left(std::max(0, n - 8))) + QStringLiteral("****") + vt::text::fromGbk(b.right(std::min(4, n)));
}

// Picks the short text for the watermark. For YTO the part after the first space or hyphen is
// used, so "300-123-45" gives "123"; other codes keep the first part, "300". POSTB ignores the
// sort code and uses the end of the hub text.
QString watermarkTextFor(const QString& sortCode, const QString& code, const QString& hub)
{
    if (code == QLatin1String("POSTB")) {
        QByteArray b = vt::text::toGbk(hub);
        b = b.right(8);
        // Taking the last 8 bytes may cut a Chinese character in half. Dropping bytes up to the
        // first digit removes such a remainder as well; a text without digits ends up empty.
        for (int i = 0; i < 8 && !b.isEmpty() && !(b[0] >= '0' && b[0] <= '9'); ++i)
            b.remove(0, 1);
        return vt::text::fromGbk(b);
    }
    QString s = sortCode;
    // Position of the first space or hyphen, or the full length if there is neither, so that
    // left() then keeps the whole text.
    auto cut = [](const QString& t) {
        int i = 0;
        while (i < t.size() && t[i] != u' ' && t[i] != u'-') ++i;
        return i;
    };
    if (code == QLatin1String("YTO")) {
        const int i = cut(s);
        if (i < s.size()) s = s.mid(i + 1);
    }
    return s.left(cut(s));
}

// A route code of less than two bytes counts as missing. Otherwise YTO prints the route code
// alone, and other codes print the destination, a space and the route code.
QString destinationText(const QString& destination, const QString& routeCode, const QString& code)
{
    if (bytesOf(routeCode) < 2)
        return destination;
    if (code == QLatin1String("YTO"))
        return routeCode;
    return destination + u' ' + routeCode;
}

bool isPlainCondition(const QString& condition)
{
    QChar quote;
    for (int i = 0; i < condition.size(); ++i) {
        const QChar c = condition[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') { quote = c; continue; }
        if (c == u';') return false;
        if (c == u'-' && i + 1 < condition.size() && condition[i + 1] == u'-') return false;
        if (c == u'/' && i + 1 < condition.size() && condition[i + 1] == u'*') return false;
    }
    return quote.isNull() && !condition.trimmed().isEmpty();
}

// Prepares a loaded waybill template for the printer: watermark settings, fonts and the shop's QR
// picture. Apart from the last step it applies only to templates with a "0" in their id. It
// changes the loaded objects, so it runs after loadWaybillTemplate and before the fill.
void ReportModule::bfpr()
{
    if (templateId.contains(u'0')) {
        vt::text::IniFile ini(rmDbaPath());
        const QString section = templateId + QStringLiteral(".rmf");
        watermarkDepth = ini.readInteger(section, QStringLiteral("clrno"), 3);
        watermarkStyle = ini.readInteger(section, QStringLiteral("clrbz"), 0);
        // -1 stands for "not decided yet": the style is derived from whether Picture9 has a
        // visible width, and written back so that the next task reads the decision.
        if (watermarkStyle == -1) {
            watermarkStyle = visibleWidth(RMReport1.find(QStringLiteral("Picture9"))) ? PrintedOrNumbered : NothingReported;
            ini.writeInteger(section, QStringLiteral("clrbz"), watermarkStyle);
        }
        bool fontsOk = true;
        if (watermarkStyle > 0) {
            ReportObject* memo12 = RMReport1.find(QStringLiteral("memo12"));
            if (!memo12) {
                fontsOk = false;
            } else if (watermarkDepth == 0) {
                // Depth 0 removes the background colour for either watermark style, while the
                // greys below apply to style 2 only.
                memo12->FillColor = QColor();
            } else if (watermarkDepth >= 1 && watermarkDepth <= 9 && watermarkStyle == 2) {
                memo12->FillColor = watermarkGrey(watermarkDepth);
            }
        }
        // Class 0 leaves the template's fonts alone, and so does a template with a watermark style
        // but no memo12.
        if (DpiClass > 0 && fontsOk) {
            const int cls = std::clamp(DpiClass, 1, 4);
            for (const FontRow& row : kFontTable) {
                ReportObject* o = RMReport1.find(QLatin1String(row.name));
                if (!o) {
                    if (row.optional) continue;
                    break;
                }
                o->font.size = row.size;
                o->font.FontScaleWidth = row.scale;
                // The spacings are stored from class 1 on, hence the - 1: class 3 gives memo22 the
                // value -15. A 0 leaves the template's spacing.
                if (row.spacing[cls - 1] != 0)
                    o->LineSpacing = row.spacing[cls - 1];
            }
        }
        if (templateId == QLatin1String("sf0")) {
            const struct { const char* name; double size, scale; int spacing; } list[] = {
                {"memo40", 9, 6, 0}, {"memo52", 9, 6, -3}, {"memo34", 9, 6, 0},
                {"memo60", 9, 6, 0}, {"memo123", 11, 7, 0}, {"memo11", 11, 7, 0}};
            for (const auto& r : list) {
                // This template must have all six objects; a missing one ends the task with a
                // message. The list applies for every DPI class, and its values replace those of
                // the table above.
                ReportObject& o = required(RMReport1, QLatin1String(r.name));
                o.font.size = r.size;
                o.font.FontScaleWidth = r.scale;
                if (r.spacing) o.LineSpacing = r.spacing;
            }
        }
    }
    // Position 11 is the shop's 网址. Without it the picture that refers to the shop's QR code is
    // emptied, so the label carries no code.
    if (ReportObject* pic = RMReport1.find(QStringLiteral("Picture1")))
        if (shopField(11).isEmpty() && pic->text.contains(QStringLiteral("网店二维码")))
            pic->text.clear();
}

// Sets the sender and date variables. Where an order has a sender value of its own it goes first,
// and the shop's entry fills the gap. ADOQuery1 must stand on the order and ADOQuery3 on the shop.
void ReportModule::setVariables()
{
    auto order = [&](const char* f) { return ADOQuery1.asString(QString::fromUtf8(f)); };
    auto orElse = [](const QString& a, const QString& b) { return a.isEmpty() ? b : a; };
    const QDate today = vt::text::Clock::today();
    context.setVariable(QStringLiteral("寄方.姓名"), orElse(order("sendname"), shopField(0)));
    // The address is chosen by 收件网点编码 and not by saddr itself: an order with that code prints
    // saddr even if it is empty.
    context.setVariable(QStringLiteral("寄方.地址"), order("收件网点编码").isEmpty() ? shopField(1) : order("saddr"));
    context.setVariable(QStringLiteral("寄方.电话"), orElse(order("sendphone"), shopField(2)));
    context.setVariable(QStringLiteral("寄方.签名"), shopField(3));
    context.setVariable(QStringLiteral("寄方.店名"), shopField(4));
    context.setVariable(QStringLiteral("始发地"), shopField(5));
    context.setVariable(QStringLiteral("自定义1"), shopField(6));
    context.setVariable(QStringLiteral("自定义2"), shopField(7));
    context.setVariable(QStringLiteral("寄方.固话"), shopField(8));
    context.setVariable(QStringLiteral("寄方.手机"), shopField(9));
    context.setVariable(QStringLiteral("发件网点"), orElse(order("收件网点"), shopField(10)));
    context.setVariable(QStringLiteral("网址"), shopField(11));
    context.setVariable(QStringLiteral("网店二维码"), vt::os::programFolder() + QStringLiteral("qr.bmp"));
    context.setVariable(QStringLiteral("自定义"), shopField(12));
    context.setVariable(QStringLiteral("卖家旺旺"), shopField(13));
    context.setVariable(QStringLiteral("年"), QString::number(today.year()));
    context.setVariable(QStringLiteral("月"), QString::number(today.month()));
    context.setVariable(QStringLiteral("日"), QString::number(today.day()));
    context.setVariable(QStringLiteral("日期"), today.toString(QStringLiteral("yyyy/MM/dd")));
}

// Fills the template for the current order, at most once per request outside the designer. Picking
// lists are left alone, since their data set is bound by Button4Click.
void ReportModule::RMReport1BeforePrint()
{
    if (!fillPending || taskKind > NotePrintTask)
        return;
    // In the designer the request stays pending, so each further rendering fills the template
    // again.
    if (taskKind != WaybillDesignTask && taskKind != NoteDesignTask)
        fillPending = false;
    bindOrderRow();
    // The upper limit was tested at the top, so this range holds just the delivery note tasks.
    if (taskKind >= NoteDesignTask) {
        bindItems();
        setVariables();
        return;
    }
    setVariables();
    fillWaybill();
}

void ReportModule::fillRecipientAndWatermark()
{
    // a template lacking one of these views skips the rest of this step, never the print
    auto order = [&](const char* f) { return ADOQuery1.asString(QString::fromUtf8(f)); };
    ReportObject* memo47 = RMReport1.find(QStringLiteral("memo47"));
    if (!memo47)
        return;
    QString line = order("姓名") + QStringLiteral("  ") + maskPhone(order("固话"));
    if (!order("手机").isEmpty())
        line += u' ' + maskPhone(order("手机"));
    // The name is followed by both phone numbers, each masked; the mobile part is added only if
    // the order has one.
    memo47->text = line;
    // A sort code too short to be cut goes into the watermark as it is.
    QString mark = sortCodeText;
    if (watermarkStyle > 0 && bytesOf(sortCodeText) >= 2)
        mark = watermarkTextFor(sortCodeText, templateCode, order("集包地"));
    // Style 1 draws the text as a picture and style 2 writes it into memo12. In the waybill
    // designer Picture9 keeps the image it has in the template.
    if (watermarkStyle == 1 && taskKind != WaybillDesignTask) {
        if (ReportObject* pic = RMReport1.find(QStringLiteral("Picture9")))
            pic->image = watermarkPicture(mark, watermarkPointSize(DpiClass), watermarkGrey(watermarkDepth));
    } else if (watermarkStyle == 2) {
        if (ReportObject* memo12 = RMReport1.find(QStringLiteral("memo12")))
            memo12->text = mark;
    }
}

// Fills the order's part of a waybill: destination, watermark, numbers, QR codes and payment
// lines. The same loaded template is filled again for each order, so each branch also sets back
// what the opposite branch changed for the order before.
void ReportModule::fillWaybill()
{
    auto order = [&](const char* f) { return ADOQuery1.asString(QString::fromUtf8(f)); };
    const bool watermarkTemplate = templateId.contains(u'0');
    // Set before fillRecipientAndWatermark, which takes the watermark text from it.
    sortCodeText = order("目的地编码");
    context.setVariable(QStringLiteral("目的地"), destinationText(order("目的地"), sortCodeText, templateCode));
    if (watermarkTemplate)
        fillRecipientAndWatermark();
    context.setVariable(QStringLiteral("寄件日期"), vt::text::Clock::today().toString(QStringLiteral("yyyy/MM/dd")));
    printedNumber = currentNumber.isEmpty() ? order("快递单号") : currentNumber;
    // A parcel's label: its QR codes hold that parcel's number, as its barcodes do.
    const QList<ReportObject*> objects = RMReport1.allObjects();
    for (auto it = qrTexts_.constBegin(); it != qrTexts_.constEnd(); ++it)
        if (it.key() < objects.size()) {
            // Starts from the template's own text each time. After the first parcel the object no
            // longer contains [快递单号], so replacing in its current text would leave the first
            // number in place.
            QString text = it.value();
            objects[it.key()]->text = currentNumber.isEmpty() ? text : text.replace(QStringLiteral("[快递单号]"), currentNumber);
        }
    // What follows concerns thermal labels; other forms are complete here.
    if (!thermalTemplate())
        return;
    const bool ztd = templateId == QLatin1String("ztd");
    const bool cod = order("type") == QLatin1String("cod");
    if (!cod) {
        if (ztd) {
            // A width of 0 hides the view. The branch for cash on delivery sets the width again,
            // as the next order may need it.
            required(RMReport1, QStringLiteral("memo3")).w = 0;
            for (const char* n : {"memo55", "memo56", "memo22"})
                required(RMReport1, QLatin1String(n)).text.clear();
        }
        if (watermarkTemplate)
            if (ReportObject* m3 = RMReport1.find(QStringLiteral("memo3"))) m3->w = 0;
        for (const char* n : {"memo3", "memo35", "memo36"})
            setText(RMReport1, QLatin1String(n), QString());
        QString pay = order("type") == QLatin1String("d2") ? QStringLiteral("付款方式：到付") : QStringLiteral("付款方式：寄付");
        const double freight = ADOQuery1.asFloat(QStringLiteral("运费"));
        // A freight of 12.50 is added as "12.5元"; a freight of 0 adds nothing.
        if (freight > 0)
            pay += QString::number(freight, 'g', 15) + QStringLiteral("元");
        setText(RMReport1, watermarkTemplate ? QStringLiteral("memo11") : QStringLiteral("memo55"), pay);
    } else {
        if (ztd) {
            required(RMReport1, QStringLiteral("memo3")).w = 12.965;
            required(RMReport1, QStringLiteral("memo55")).text = QStringLiteral("代收金额：");
            required(RMReport1, QStringLiteral("memo22")).text = QStringLiteral("可拆包验货");
        }
        if (watermarkTemplate)
            if (ReportObject* m3 = RMReport1.find(QStringLiteral("memo3"))) m3->w = 12.965;
        setText(RMReport1, QStringLiteral("memo3"), QStringLiteral("代收货款"));
        setText(RMReport1, QStringLiteral("memo35"), QStringLiteral("代收金额："));
        setText(RMReport1, QStringLiteral("memo36"), QStringLiteral("[代收金额]元"));
    }
    if (currentNumber.isEmpty()) {
        parcelCounter = 0;
    } else if (watermarkTemplate) {
        // printOrder sets the counter to 0 before the first parcel, so three parcels read 1/3, 2/3
        // and 3/3.
        ++parcelCounter;
        required(RMReport1, QStringLiteral("memo18")).text =
            QString::number(parcelCounter) + u'/' + QString::number(ADOQuery1.asInteger(QStringLiteral("重量")));
    }
    if (printedNumber.trimmed().isEmpty())
        printedNumber = kPlaceholderNumber;
    // The visible numbers and the barcodes get the same text, so they cannot differ on a label.
    for (const char* n : {"memo24", "memo30", "bar1", "bar29"})
        setText(RMReport1, QLatin1String(n), printedNumber);
}

// ---- exports -------------------------------------------------------------------------------

void reportTaskFailure()
{
    // called inside a catch block: names what failed, with the error's own text as detail
    QString text;
    // The bare throw raises the current exception again so that it can be sorted by type. Outside
    // a catch block there is none and the program would be terminated.
    try {
        throw;
    } catch (const FillError& e) {
        text = e.message;
    } catch (const vt::db::DbError& e) {
        text = QStringLiteral("订单数据读取失败。\n%1").arg(e.message());
    } catch (const vt::text::IniFileError& e) {
        // The general handler for std::exception stands after the specific ones, so that they get
        // the first chance to give their own text.
        text = QStringLiteral("打印设置文件 rm.dba 无法写入。\n%1").arg(e.message());
    } catch (const std::exception& e) {
        text = QStringLiteral("打印任务出错，已中止。\n%1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        text = QStringLiteral("打印任务出错，已中止。");
    }
    try {
        vt::ui::showError(text);
    } catch (...) {
        // nothing may leave the library, not even a failing message box
    }
}

// Common path of both entry functions. A null templateKey means that tpos selects the template;
// otherwise the key does.
static int dispatchTask(int kind, int tpos, const QString* templateKey, const QString& t1, const QString& t2, int spos,
                        int dpi)
{
    if (kind == InitialiseTask) {
        // a later kind 20 replaces the module, connected as that call says
        delete g_module;
        // Cleared before the new module is built: if its constructor throws, later calls find no
        // module and return 0 instead of using a deleted one.
        g_module = nullptr;
        g_module = new ReportModule(t2);
        g_module->templatePos = tpos;
        g_module->text1 = t1;
        g_module->text2 = t2;
        g_module->shopPos = spos;
        g_module->DpiClass = dpi;
        return 0;
    }
    // Tasks sent before the initialise call do nothing.
    if (!g_module)
        return 0;
    // Set on every call, so that a key from one call cannot decide the template of the next one
    // made by position.
    g_module->templateByKey = templateKey != nullptr;
    g_module->templateKey = templateKey ? *templateKey : QString();
    return g_module->run(kind, tpos, t1, t2, spos, dpi);
}

// Entry by list position. No exception passes it: a failure is shown to the user and reported as
// 0.
int taskKeys(int kind, int tpos, const QString& t1, const QString& t2, int spos, int dpi)
{
    try {
        return dispatchTask(kind, tpos, nullptr, t1, t2, spos, dpi);
    } catch (...) {
        reportTaskFailure();
        return 0;
    }
}

int taskKeysById(int kind, const QString& templateId, const QString& t1, const QString& t2, int spos, int dpi)
{
    try {
        // The position is given as 0 because moveToTemplate does not look at it when a key is set.
        return dispatchTask(kind, 0, &templateId, t1, t2, spos, dpi);
    } catch (...) {
        reportTaskFailure();
        return 0;
    }
}

// Callers pass only the text; the secret is fetched here from the settings on each call.
QByteArray md5Basegw(const QByteArray& text)
{
    try {
        return gatewayDigest(text, gatewayAppSecret());
    } catch (...) {
        return QByteArray(); // an empty digest: the gateway refuses the request
    }
}

// Renders first and then shows the window modally, so it returns when the preview is closed.
// Errors go to the caller, which suits the handlers under run().
void ReportModule::openPreview()
{
    vt::report::PreviewWindow w(prepareDocument(), enginePrinter, printOptions, nullptr, sharedPrinterQueue());
    vt::ui::execModal(&w);
}

// For callers outside run(), where nothing else would catch the error and turn it into a message.
void ReportModule::showPreview()
{
    try {
        openPreview();
    } catch (...) {
        reportTaskFailure();
    }
}

} // namespace vt::printlib
