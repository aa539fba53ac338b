// A rendered waybill printed through the machine's CUPS queue to a cups-pdf printer. Runs where
// CUPS and cups-pdf are installed (as root it starts the scheduler and adds the printer itself);
// skips elsewhere. Every wait is bounded.
#include "platform/os/PrinterQueue.h"
#include "platform/report/Painter.h"
#include "platform/report/Renderer.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/PrivatePdfQueue.h"
#include "platform/report/QueuePrint.h"
#include "tests/support/StallProbe.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <utility>

namespace {

TEST(CupsQueue, NoPrinterNamedIsRefusedInWords)
{
    vt::os::CupsPrinterQueue queue;
    QString error;
    EXPECT_EQ(queue.submit(QString(), QStringLiteral("/nonexistent.pdf"), QStringLiteral("t"), 1, QSizeF(100, 150), &error), 0);
    EXPECT_EQ(error, QStringLiteral("未选择打印机"));
}

// A scheduler that answers each request late: asking it for its queues leaves the window's
// thread turning meanwhile.
TEST(CupsQueue, ASlowSchedulerLeavesTheWindowTurning)
{
    vt::test::FakeHttpServer scheduler;
    ASSERT_TRUE(scheduler.start());
    scheduler.setFallback(vt::test::HttpReply::bytes({}, "application/ipp", 500));
    scheduler.setDelay(700);
    const QByteArray before = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(scheduler.port()));
    cupsSetServer(nullptr); // read from the environment again
    vt::os::CupsPrinterQueue queue;
    const std::pair<const char*, std::function<void()>> asks[] = {
        {"printers", [&] { EXPECT_TRUE(queue.printers().isEmpty()); }},
        {"defaultPrinter", [&] { EXPECT_TRUE(queue.defaultPrinter().isEmpty()); }},
    };
    for (const auto& [what, ask] : asks) {
        scheduler.clearRequests();
        vt::test::StallProbe probe;
        ask();
        QCoreApplication::processEvents(); // the probe's next tick measures the last stretch
        EXPECT_GE(scheduler.requestCount(), 1) << what;
        EXPECT_LT(probe.worst(), vt::test::StallProbe::kLimitMs) << what;
    }
    if (before.isNull())
        qunsetenv("CUPS_SERVER");
    else
        qputenv("CUPS_SERVER", before);
    cupsSetServer(nullptr);
}

const QString kPrinter = QStringLiteral("VantrelPDF");

// Runs a tool and waits at most timeoutMs; false when it cannot start, hangs or fails.
bool run(const QString& program, const QStringList& args, int timeoutMs = 20000, QString* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    if (out) *out = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool schedulerRunning()
{
    QString out;
    return run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, 5000, &out) && !out.contains(QLatin1String("not running"));
}

void pause(int ms)
{
    QCoreApplication::processEvents();
    QThread::msleep(ms);
}

// Folders cups-pdf may write to: its configured Out folder, then the usual defaults.
QStringList outputFolders()
{
    QStringList dirs;
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : conf.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1String("Out ")))
                dirs << line.mid(4).trimmed().replace(QLatin1String("${HOME}"), QDir::homePath());
        }
    }
    dirs << QDir::homePath() + QStringLiteral("/PDF") << QStringLiteral("/root/PDF")
         << QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
    dirs.removeDuplicates();
    return dirs;
}

QSet<QString> pdfsIn(const QStringList& dirs)
{
    QSet<QString> out;
    for (const QString& d : dirs)
        for (const QFileInfo& fi : QDir(d).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            out << fi.absoluteFilePath();
    return out;
}

// Sets up the queue when it can; an empty text means ready, else why the test skips.
QString prepareQueue()
{
    const bool root = geteuid() == 0;
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat", "/usr/lib/cups/backend/cups-pdf"})
        if (!QFileInfo::exists(QLatin1String(tool)))
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    if (!schedulerRunning()) {
        if (!root)
            return QStringLiteral("the CUPS scheduler is not running");
        if (!QProcess::startDetached(QStringLiteral("/usr/sbin/cupsd"), {}))
            return QStringLiteral("cupsd cannot be started");
        QElapsedTimer t;
        t.start();
        while (!schedulerRunning() && t.elapsed() < 180000)
            pause(200);
        if (!schedulerRunning())
            return QStringLiteral("cupsd did not come up");
    }
    vt::os::CupsPrinterQueue queue;
    if (!queue.printers().contains(kPrinter)) {
        if (!root)
            return QStringLiteral("no printer %1 and no rights to add it").arg(kPrinter);
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        const QStringList how = QFileInfo::exists(ppd)
                                    ? QStringList{QStringLiteral("-P"), ppd}
                                    : QStringList{QStringLiteral("-m"), QStringLiteral("lsb/usr/cups-pdf/CUPS-PDF_opt.ppd")};
        QString out;
        if (!run(QStringLiteral("lpadmin"), QStringList{QStringLiteral("-p"), kPrinter, QStringLiteral("-v"), QStringLiteral("cups-pdf:/")}
                                                + how + QStringList{QStringLiteral("-E")},
                 20000, &out))
            return QStringLiteral("lpadmin failed: %1").arg(out.trimmed());
        if (!queue.printers().contains(kPrinter))
            return QStringLiteral("printer %1 did not appear").arg(kPrinter);
    }
    return QString();
}

int pageCount(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(pdf).count(page));
}

// The paper size of each page of a PDF in millimetres (its MediaBox; cups-pdf may turn the view
// of a page by /Rotate after the text on it, which leaves the paper as it is).
QList<QSizeF> pageSizesMm(const QByteArray& pdf)
{
    QList<QSizeF> out;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s*\\]"));
    const QString text = QString::fromLatin1(pdf);
    // Each page object: from its "/Type /Page" back to the object start and on to "endobj".
    for (auto it = page.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const qsizetype from = text.lastIndexOf(QLatin1String(" obj"), m.capturedStart());
        const qsizetype to = text.indexOf(QLatin1String("endobj"), m.capturedEnd());
        const QString obj = text.mid(from, to < 0 ? -1 : to - from);
        const auto b = box.match(obj);
        if (!b.hasMatch())
            continue;
        QSizeF pt(b.captured(3).toDouble() - b.captured(1).toDouble(), b.captured(4).toDouble() - b.captured(2).toDouble());
        out << pt * (25.4 / 72.0);
    }
    return out;
}

// Sends one rendered template to the queue and returns the PDF the printer wrote.
QByteArray printThroughQueue(const QString& templateFile, QSizeF* drawnMm)
{
    vt::report::ReportTemplate tpl;
    QString error;
    EXPECT_TRUE(tpl.load(vt::test::sourceDir() + "/data/rept/" + templateFile, &error)) << error.toStdString();
    vt::report::ReportContext ctx;
    auto order = std::make_shared<vt::report::DataSet>(QStringList{"姓名", "手机", "地址", "快递单号", "目的地"});
    order->addRow({"王小明", "138****5678", "上海市浦东新区科苑路88号", "75312345678901", "沪东"});
    ctx.setDataSet(QStringLiteral("收方"), order);
    ctx.setVariable(QStringLiteral("目的地"), QStringLiteral("沪东 200"));
    const vt::report::RenderedDocument doc = vt::report::render(tpl, ctx);
    EXPECT_EQ(doc.pages.size(), 1);
    if (doc.pages.isEmpty())
        return {};
    *drawnMm = doc.pages.first().size;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("waybill.pdf"));
    vt::report::PaintOptions opts;
    opts.printing = true;
    EXPECT_TRUE(vt::report::exportPdf(doc, pdf, opts, &error)) << error.toStdString();

    const QStringList dirs = outputFolders();
    const QSet<QString> before = pdfsIn(dirs);
    vt::os::CupsPrinterQueue queue;
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString title = QStringLiteral("vantrel-cups-") + stamp;
    const int job = queue.submit(kPrinter, pdf, title, 1, doc.pages.first().size, &error);
    EXPECT_GT(job, 0) << error.toStdString();
    if (job <= 0)
        return {};

    // the job leaves the queue and cups-pdf writes its file; both within a bound
    QString landed;
    QElapsedTimer t;
    t.start();
    while (landed.isEmpty() && t.elapsed() < 60000) {
        pause(250);
        for (const QString& f : pdfsIn(dirs) - before) {
            const QFileInfo fi(f);
            // only this job's file: other tests print to the same queue and keep theirs
            if (!fi.fileName().contains(stamp))
                continue;
            // complete once the file ends like a PDF
            QFile file(f);
            if (file.open(QIODevice::ReadOnly) && fi.size() > 0) {
                file.seek(std::max<qint64>(0, fi.size() - 64));
                if (file.readAll().contains("%%EOF")) landed = f;
            }
        }
    }
    bool ours = false;
    for (const vt::os::QueueJob& j : queue.jobs(kPrinter))
        ours = ours || j.id == job;
    if (ours)
        queue.cancel(kPrinter, job); // never leave a job behind
    EXPECT_FALSE(landed.isEmpty()) << "no PDF in " << dirs.join(", ").toStdString() << " after " << t.elapsed() << " ms";
    QFile out(landed);
    if (!out.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = out.readAll();
    out.close();
    QFile::remove(landed);
    return bytes;
}

TEST(CupsQueue, PrintsEachTemplateOnItsOwnPaperSize)
{
    const QString why = prepareQueue();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // the landscape pre-printed form (230 x 127 mm) and the thermal label
    for (const char* file : {"1.rmf", "20.rmf"}) {
        SCOPED_TRACE(file);
        QSizeF drawn;
        const QByteArray bytes = printThroughQueue(QString::fromLatin1(file), &drawn);
        ASSERT_TRUE(bytes.startsWith("%PDF-"));
        EXPECT_EQ(pageCount(bytes), 1);
        const QList<QSizeF> sizes = pageSizesMm(bytes);
        ASSERT_EQ(sizes.size(), 1) << bytes.left(2000).toStdString();
        // the paper the printer got is the page as drawn: its size and its way round, not A4
        EXPECT_NEAR(sizes.first().width(), drawn.width(), 1.0);
        EXPECT_NEAR(sizes.first().height(), drawn.height(), 1.0);
    }
}

TEST(CupsQueue, MediaNamesThePageSize)
{
    EXPECT_EQ(vt::os::customMedia(QSizeF(230, 127)), "Custom.230x127mm");
    EXPECT_EQ(vt::os::customMedia(QSizeF(76.2, 130.004)), "Custom.76.2x130mm");
}

} // namespace

namespace {

// A printer of the test's own, paused and then refusing jobs in the system's printer settings:
// a page is not sent to it while it is paused, and each refusal is told in words, its details in
// closed brackets.
TEST(CupsQueue, APausedOrRefusingPrinterIsToldInWords)
{
    const vt::test::PrivatePdfQueue printer(QStringLiteral("VantrelPaused"));
    if (!printer.why().isEmpty())
        GTEST_SKIP() << printer.why().toStdString();
    vt::os::CupsPrinterQueue queue;
    vt::report::RenderedDocument doc;
    vt::report::RenderedPage page;
    page.size = QSizeF(100, 150);
    doc.pages.append(page);
    auto send = [&](QString* error) {
        int job = 0;
        const bool sent = vt::report::sendToQueue(queue, printer.name(), doc, vt::report::PaintOptions(), &job, error);
        if (job > 0)
            queue.cancel(printer.name(), job); // never leave a job behind
        return sent;
    };

    ASSERT_TRUE(run(QStringLiteral("/usr/sbin/cupsdisable"), {printer.name()}));
    EXPECT_TRUE(queue.paused(printer.name()));
    QString error;
    EXPECT_FALSE(send(&error));
    EXPECT_EQ(error, vt::os::pausedPrinterMessage(printer.name()));
    EXPECT_TRUE(error.contains(printer.name()) && error.contains(QStringLiteral("已暂停"))) << error.toStdString();
    EXPECT_TRUE(queue.jobs(printer.name()).isEmpty()) << "a job was left in the paused queue";

    ASSERT_TRUE(run(QStringLiteral("/usr/sbin/cupsenable"), {printer.name()}));
    EXPECT_FALSE(queue.paused(printer.name()));
    ASSERT_TRUE(run(QStringLiteral("/usr/sbin/cupsreject"), {printer.name()}));
    error.clear();
    EXPECT_FALSE(send(&error));
    const QString head = QStringLiteral("打印机“%1”无法接收打印任务（").arg(printer.name());
    EXPECT_TRUE(error.startsWith(head) && error.endsWith(QStringLiteral("）")) && error.count(u'（') == error.count(u'）'))
        << error.toStdString();
    run(QStringLiteral("/usr/sbin/cupsaccept"), {printer.name()});
}

} // namespace
