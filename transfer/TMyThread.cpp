#include "transfer/TMyThread.h"

#include "orderlist/TForm14.h"
#include "download/DownloadWorkers.h"
#include "download/TMyThreadb.h"
#include "editing/EditingSlice.h"
#include "editing/OrderEntry.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "platform/ui/WindowFit.h"
#include "orderlist/OrderListClauses.h"
#include "platform/db/Statement.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "transfer/MappedImport.h"
#include "transfer/Package.h"
#include "transfer/PlatformReport.h"
#include "transfer/TForm18.h"
#include "platform/text/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <mutex>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <malloc.h>
#include <memory>

namespace {

// Gives the pages the records of a large file took back to the system: the allocator keeps a
// worker's freed memory for that thread, and the list re-read and the merge come on top of it.
void releaseFreedMemory()
{
    malloc_trim(0);
}

} // namespace

TMyThread::TMyThread(bool /*createSuspended*/, const QString& countPrefix, QLabel* label)
    : ProgressLabel(label), CountPrefix(countPrefix)
{
    if (Form18) {
        Snapshot.mode = Form18->RadioButton1->isChecked() ? 0 : 1;
        Snapshot.name1 = Form18->Edit1->text();
        Snapshot.name2 = Form18->Edit2->text();
    }
    if (EditingSlice* f = editingSlice()) {
        Snapshot.databasePath = f->ADOConnection2.path();
        if (f->ADOTable1.active())
            Snapshot.channel = f->ADOTable1.asString(QStringLiteral("type"));
        const vt::orderlist::ContentsSnapshot c = f->TakeContentsSnapshot();
        Snapshot.options = c.options;
        Snapshot.goods = c.goods;
    }
}

TMyThread::~TMyThread()
{
    requestInterruption();
    vt::download::stopWorker(this);
}

void TMyThread::UpdateLabel()
{
    if (ProgressLabel) {
        ProgressLabel->setText(ProgressText);
        ProgressLabel->adjustSize();
    }
}

void TMyThread::showStopButton()
{
    if (!Form14)
        return;
    Form14->Button1->setText(QStringLiteral("停止"));
    Form14->Button1->show();
    QObject::disconnect(stopPress_);
    stopPress_ = connect(Form14->Button1, &QPushButton::clicked, this, [this] { requestInterruption(); });
}

void TMyThread::releaseStopButton()
{
    if (!stopPress_)
        return;
    QObject::disconnect(stopPress_);
    stopPress_ = {};
    if (Form14) {
        Form14->Button1->hide();
        Form14->Button1->setText(QStringLiteral("OK"));
    }
}

void TMyThread::ShowDone()
{
    releaseStopButton();
    if (Form14)
        Form14->ShowFinalMessage(ProgressText);
    else
        UpdateLabel();
}

void TMyThread::fail(const QString& text)
{
    ProgressText = text;
    vt::ui::runOnGuiThread([this] { ShowDone(); });
}

void TMyThread::stopped()
{
    fail(QStringLiteral("已停止导入，没有订单被导入！"));
}

void TMyThread::run()
{
    try {
        Execute();
    } catch (const vt::db::DbError& e) {
        fail(QStringLiteral("订单导入失败，没有订单被导入：") + e.message());
    } catch (const std::exception& e) {
        fail(QStringLiteral("订单导入失败，没有订单被导入：") + QString::fromLocal8Bit(e.what()));
    }
}

void TMyThread::Execute()
{
    ProgressText.clear();
    vt::ui::runOnGuiThread([this] {
        // Above the import dialog and with the keyboard, also when it still shows from before.
        if (Form14)
            vt::ui::showAndFocus(Form14);
        UpdateLabel();
        showStopButton();
    });
    const ImportSnapshot& s = Snapshot;
    if (s.package)
        return ExecutePackage();
    if (s.mapped)
        return ExecuteMapped();
    if (s.mode != 0)
        return ExecuteFixed();
    // The reports are read as streams. A file the other imports refuse is refused as such,
    // wherever in it the reason lies, before any other message about the reports.
    vt::transfer::ImportByteReader first(s.name1), second(s.name2);
    const auto failReports = [&](const QString& message) {
        for (vt::transfer::ImportByteReader* f : {&first, &second})
            if (!f->drain())
                return fail(f->refusal());
        fail(message);
    };
    // A text of fewer than 6 bytes counts as none.
    const auto head = [](vt::transfer::ImportByteReader& f) {
        const QByteArray h = f.head();
        return h.size() < 6 ? QByteArray() : h;
    };
    // The two texts as the reports are read: exchanged when given the wrong way round.
    vt::transfer::ImportByteReader* OrderText = &first;
    vt::transfer::ImportByteReader* FileText = &second;
    QByteArray orderHead = head(first);
    QByteArray itemHead = head(second);
    const vt::transfer::ReportKind firstKind = vt::transfer::reportKind(orderHead);
    if (const QString m = vt::transfer::checkPlatformReports(orderHead, itemHead, s.name1, s.name2); !m.isEmpty())
        return failReports(m);
    if (vt::transfer::reportKind(orderHead) != firstKind)
        std::swap(OrderText, FileText);

    QList<vt::transfer::OrderRecord> orders;
    QList<vt::transfer::ItemRecord> items;
    QString error;
    if (!vt::transfer::readOrderReport(*OrderText, &orders, &error))
        return failReports(s.name1 + QStringLiteral("：") + error);
    if (!itemHead.isEmpty() && !vt::transfer::readItemReport(*FileText, &items, &error))
        return failReports(s.name2 + QStringLiteral("：") + error);

    vt::db::Connection db;
    if (!db.open(s.databasePath, &error))
        return fail(QStringLiteral("订单数据库打开失败：") + error);

    vt::transfer::ReportStoreOptions opt;
    opt.channel = s.channel;
    opt.propsFilterWords = s.options.filterWords;
    if (s.options.shortNames) {
        // The first goods row of a title counts.
        for (auto g = s.goods.crbegin(); g != s.goods.crend(); ++g)
            opt.shortNames.insert(g->title, g->shortName);
    }
    opt.progress = progressReporter();
    const vt::transfer::ReportStoreResult r = vt::transfer::storePlatformReports(db, orders, items, opt);
    db.close();
    // The records go before the merge worker starts, which reads the stored rows.
    orders = {};
    items = {};
    releaseFreedMemory();
    if (r.stopped)
        return stopped();
    endSequence(r.lastPayTime);
}

// A fixed-format file read as a stream of lines, each order stored as it is read, all in one
// transaction: a refusal at any line leaves nothing stored.
void TMyThread::ExecuteFixed()
{
    const ImportSnapshot& s = Snapshot;
    const bool txt = s.name2.endsWith(QStringLiteral("txt")) || s.name2.endsWith(QStringLiteral("TXT"));
    vt::transfer::ImportLineReader lines(s.name2);
    QString line, error;
    vt::transfer::ImportLineReader::Result r = lines.next(&line, &error);
    if (r == vt::transfer::ImportLineReader::Result::Unreadable)
        return fail(QStringLiteral("Excel表格文件打开失败,请输入正确的文件名或关闭已打开的Excel！"));
    if (r == vt::transfer::ImportLineReader::Result::Refused)
        return fail(error);
    const QDateTime now = vt::text::Clock::now();
    {
        // The whole file is read once before anything is stored: a file past a bound or with a
        // line that refuses it is refused in the time the reading takes.
        ProgressText = QStringLiteral("正在检查文件...");
        vt::ui::postToGuiThread([this] { UpdateLabel(); });
        vt::transfer::ImportLineReader check(s.name2);
        vt::transfer::FixedFormatReader reader(txt, [](int) { return QString(); }, now);
        vt::transfer::FixedOrder order;
        QString text;
        int lineNo = 0, count = 0;
        vt::transfer::ImportLineReader::Result c;
        while ((c = check.next(&text, &error)) == vt::transfer::ImportLineReader::Result::Line) {
            if ((++lineNo & 4095) == 0 && isInterruptionRequested())
                return stopped();
            bool isOrder = false;
            if (!reader.line(text, lineNo, &order, &isOrder, &error))
                return fail(s.name2 + QStringLiteral("：") + error);
            if (isOrder && ++count > vt::transfer::kMaxSheetRows)
                return fail(s.name2 + QStringLiteral("：") + vt::transfer::rowLimitMessage());
        }
        if (c == vt::transfer::ImportLineReader::Result::Refused)
            return fail(error);
    }
    vt::db::Connection db;
    if (!db.open(s.databasePath, &error))
        return fail(QStringLiteral("订单数据库打开失败：") + error);
    vt::transfer::FixedFormatReader reader(
        txt, [&](int n) { return vt::transfer::importedOrderId(now, n, vt::editing::tickCount()); }, now);
    const auto progress = progressReporter();
    QString refusal;
    bool stored = false;
    {
        vt::transfer::FixedOrderStore store(db);
        vt::transfer::FixedOrder order;
        int lineNo = 0, ImportedCount = 0;
        bool stopped = false;
        for (; r == vt::transfer::ImportLineReader::Result::Line; r = lines.next(&line, &error)) {
            bool isOrder = false;
            if (!reader.line(line, ++lineNo, &order, &isOrder, &error)) {
                refusal = s.name2 + QStringLiteral("：") + error;
                break;
            }
            if (!isOrder)
                continue;
            if (++ImportedCount > vt::transfer::kMaxSheetRows) {
                refusal = s.name2 + QStringLiteral("：") + vt::transfer::rowLimitMessage();
                break;
            }
            if (!progress(QStringLiteral("已导入订单数量：") + QString::number(ImportedCount))) {
                stopped = true;
                break;
            }
            store.add(order);
        }
        if (r == vt::transfer::ImportLineReader::Result::Refused)
            refusal = error;
        stored = refusal.isEmpty() && !stopped;
        if (stored)
            store.commit();
    } // not committed: rolled back here
    db.close();
    if (!refusal.isEmpty())
        return fail(refusal);
    if (!stored)
        return stopped();
    endSequence(QString());
}

void TMyThread::ExecuteMapped()
{
    const ImportSnapshot& s = Snapshot;
    // A cell holds no more than a field of the text imports.
    for (qsizetype r = 0; r < s.sheet.size(); ++r)
        for (const QString& cell : s.sheet[r])
            if (cell.size() > vt::transfer::kMaxFieldChars)
                return fail(vt::transfer::fieldLimitMessage(int(r + 1)));
    vt::db::Connection db;
    QString error;
    if (!db.open(s.databasePath, &error))
        return fail(QStringLiteral("订单数据库打开失败：") + error);
    // The province of a city named by its first characters, from the region table.
    vt::db::Statement province(db, QStringLiteral("select 省份 from code where substr(城市,1,length(?1))=?1 order by rowid limit 1"),
                               vt::db::Statement::Dialect::Native);
    auto provinceOf = [&province](const QString& prefix) {
        province.bind(1, prefix);
        const QString p = province.next() ? province.asString(0) : QString();
        province.reset();
        return p;
    };
    const QDateTime now = vt::text::Clock::now();
    auto makeId = [&](int n) { return vt::transfer::importedOrderId(now, n, vt::editing::tickCount()); };
    const QList<vt::transfer::FixedOrder> orders =
        vt::transfer::mappedOrders(s.sheet, s.columns, s.importChannel, now, makeId, provinceOf);
    const bool stored = vt::transfer::storeFixedOrders(db, orders, progressReporter());
    province = vt::db::Statement();
    db.close();
    if (!stored)
        return stopped();
    endSequence(QString());
}

// A courier package's orders file, read twice as a stream: first to the end, so that a file past
// a bound is refused before anything is written (its order numbers gathered to look up their
// rows at once), then into shou in one transaction.
void TMyThread::ExecutePackage()
{
    const ImportSnapshot& s = Snapshot;
    const QString refused = QStringLiteral("加密订单文件无法导入！\n");
    QString error;
    QStringList record, numbers;
    {
        ProgressText = QStringLiteral("正在检查加密订单文件...");
        vt::ui::postToGuiThread([this] { UpdateLabel(); });
        vt::transfer::PackageReader check(s.packageFile);
        QString number;
        for (;;) {
            const auto r = check.nextNumber(&number, &error);
            if (r == vt::transfer::PackageReader::Result::End)
                break;
            if (r == vt::transfer::PackageReader::Result::Refused)
                return fail(refused + error);
            if (r == vt::transfer::PackageReader::Result::Unreadable)
                return fail(refused + QStringLiteral("订单文件无法读取。"));
            numbers << number;
            if ((check.records() & 1023) == 0 && isInterruptionRequested())
                return stopped();
        }
    }
    vt::db::Connection db;
    if (!db.open(s.databasePath, &error))
        return fail(QStringLiteral("订单数据库打开失败：") + error);
    {
        const auto progress = progressReporter();
        vt::transfer::PackageStore store(db, s.listIds, vt::text::Clock::now());
        store.prefetch(numbers);
        numbers.clear();
        vt::transfer::PackageReader reader(s.packageFile);
        for (;;) {
            const auto r = reader.next(&record, &error);
            if (r == vt::transfer::PackageReader::Result::End)
                break;
            if (r != vt::transfer::PackageReader::Result::Record)
                return fail(refused + (error.isEmpty() ? QStringLiteral("订单文件无法读取。") : error));
            if (!progress(QStringLiteral("已导入订单数量：") + QString::number(reader.records())))
                return stopped(); // not committed: rolled back
            store.add(record);
        }
        store.commit();
    }
    db.close();
    vt::ui::runOnGuiThread([this] {
        releaseStopButton();
        if (Form14)
            Form14->hide();
        Succeeded = true;
        // The list shows the stored orders; no merge runs for a package.
        if (OrderListSlice* f = orderListSlice();
            f && !f->orders().condition().listStatement().isEmpty() && !vt::ui::terminated())
            f->RunOrderList(f->orders().condition().statement(), false);
    });
}

// The count goes to the label without making the worker wait; updates that pile up merge.
// Returns false once the worker is asked to stop.
std::function<bool(const QString&)> TMyThread::progressReporter()
{
    auto pending = std::make_shared<std::atomic<bool>>(false);
    auto latest = std::make_shared<QString>();
    auto latestLock = std::make_shared<std::mutex>();
    QPointer<QLabel> label = ProgressLabel;
    return [this, pending, latest, latestLock, label](const QString& text) {
        {
            std::lock_guard<std::mutex> g(*latestLock);
            *latest = text;
        }
        if (!pending->exchange(true))
            vt::ui::postToGuiThread([pending, latest, latestLock, label] {
                pending->store(false);
                std::lock_guard<std::mutex> g(*latestLock);
                if (label) {
                    label->setText(*latest);
                    label->adjustSize();
                }
            });
        return !isInterruptionRequested();
    };
}

void TMyThread::endSequence(const QString& lastPayTime)
{
    vt::ui::runOnGuiThread([&] {
        OrderListSlice* f = orderListSlice();
        if (!f || vt::ui::terminated())
            return;
        // The list period reaches back to the pay time of the order stored last.
        const QDateTime paid = vt::text::parseDateTimeText(lastPayTime);
        if (paid.isValid() && f->DateTimePicker1 && f->DateTimePicker1->date() > paid.date()) {
            const QDate start = paid.date().addDays(-1);
            f->DateTimePicker1->setDate(start);
            const QString status = f->ComboBox5 ? f->ComboBox5->currentText() : QString();
            f->orders().setTime(f->BuildTimeClause(
                status == QStringLiteral("等待发货") || status == QStringLiteral("退款中") ? QStringLiteral("pay_time")
                                                                                          : QStringLiteral("creatime")));
            // The list the merge worker runs afterwards starts at the new date.
            f->RebuildListStatement();
        }
        // A file of new orders turns a newest-first list oldest first, with the 时间 marker up.
        if (Snapshot.mode != 0 && f->orders().condition().timeOrder() == 0)
            f->SetTimeAscending();
        const bool autoMerge = settingsSlice()->CheckBox47 && settingsSlice()->CheckBox47->isChecked();
        releaseStopButton();
        if (Form14)
            Form14->hide();
        vt::download::startMergeWorker(autoMerge);
        if (Form18)
            Form18->hide();
        Succeeded = true;
    });
}
