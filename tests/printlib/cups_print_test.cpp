// A rendered waybill printed through the machine's CUPS queue to a cups-pdf printer. Runs where
// CUPS and cups-pdf are installed (as root it starts the scheduler and adds the printer itself);
// skips elsewhere. Every wait is bounded.
#include "platform/os/PrinterQueue.h"
#include "platform/report/Painter.h"
#include "platform/report/Renderer.h"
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
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Checks the CUPS queue class from both ends: a submit without a printer name must fail with a
// message, and a real job must come out as a one-page PDF on disk. The second test asks
// prepareQueue() for a reason to skip, then renders and exports a template, notes the PDFs already
// present, submits, and polls the output folders for a new file. A millisecond stamp in the job
// title ties the file to the job. The snapshot of the folders has to come before the submit.
TEST(CupsQueue, NoPrinterNamedIsRefusedInWords)
{
    vt::os::CupsPrinterQueue queue;
    QString error;
    // A refused submit returns 0 where an accepted one returns a positive job number. The file
    // does not exist either, so the expected text also shows that the printer name is what gets
    // reported.
    EXPECT_EQ(queue.submit(QString(), QStringLiteral("/nonexistent.pdf"), QStringLiteral("t"), 1, &error), 0);
    EXPECT_EQ(error, QStringLiteral("未选择打印机"));
}

const QString kPrinter = QStringLiteral("VantrelPDF");

// Runs a tool and waits at most timeoutMs; false when it cannot start, hangs or fails.
bool run(const QString& program, const QStringList& args, int timeoutMs = 20000, QString* out = nullptr)
{
    QProcess p;
    // Error output joins the normal output, so the text handed back through out includes what a
    // failing tool wrote to stderr.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    if (!p.waitForFinished(timeoutMs)) {
        // The wait after the kill is bounded too; on this path out is left untouched.
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    // Filled before the exit code is judged, because prepareQueue() quotes this text when lpadmin
    // fails.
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
            // The trailing space keeps longer keys that begin with Out from matching, and mid(4)
            // cuts off exactly those four characters. With the home folder /root, "Out
            // ${HOME}/PDF" becomes /root/PDF.
            if (line.startsWith(QLatin1String("Out ")))
                dirs << line.mid(4).trimmed().replace(QLatin1String("${HOME}"), QDir::homePath());
        }
    }
    dirs << QDir::homePath() + QStringLiteral("/PDF") << QStringLiteral("/root/PDF")
         << QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
    // For root the configured folder and the first two defaults can all be /root/PDF.
    dirs.removeDuplicates();
    return dirs;
}

QSet<QString> pdfsIn(const QStringList& dirs)
{
    // A set of absolute paths lets the caller subtract an earlier snapshot. A folder that does not
    // exist adds nothing.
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
        // Success here means only that the process was launched, so the loop below polls until the
        // scheduler answers or 15 seconds have passed.
        if (!QProcess::startDetached(QStringLiteral("/usr/sbin/cupsd"), {}))
            return QStringLiteral("cupsd cannot be started");
        QElapsedTimer t;
        t.start();
        while (!schedulerRunning() && t.elapsed() < 15000)
            pause(200);
        if (!schedulerRunning())
            return QStringLiteral("cupsd did not come up");
    }
    vt::os::CupsPrinterQueue queue;
    // A printer that is already there is used as it stands, which lets later runs work without
    // root.
    if (!queue.printers().contains(kPrinter)) {
        if (!root)
            return QStringLiteral("no printer %1 and no rights to add it").arg(kPrinter);
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        // lpadmin takes a PPD file by path with -P, and a model from the CUPS driver list with -m.
        const QStringList how = QFileInfo::exists(ppd)
                                    ? QStringList{QStringLiteral("-P"), ppd}
                                    : QStringList{QStringLiteral("-m"), QStringLiteral("lsb/usr/cups-pdf/CUPS-PDF_opt.ppd")};
        QString out;
        // The place of -E matters: after -p it enables the printer and lets it accept jobs, while
        // before -p it would ask for an encrypted connection.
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
    // The lookahead keeps the /Pages tree nodes out of the count: "/Type /Page>>" matches, "/Type
    // /Pages" does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(pdf).count(page));
}

TEST(CupsQueue, PrintsAWaybillToAPdfPrinter)
{
    const QString why = prepareQueue();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    // the shipped thermal waybill, filled for one order
    vt::report::ReportTemplate tpl;
    QString error;
    ASSERT_TRUE(tpl.load(QStringLiteral(VT_SOURCE_DIR "/data/rept/20.rmf"), &error)) << error.toStdString();
    vt::report::ReportContext ctx;
    auto order = std::make_shared<vt::report::DataSet>(QStringList{"姓名", "手机", "地址", "快递单号", "目的地"});
    order->addRow({"王小明", "138****5678", "上海市浦东新区科苑路88号", "75312345678901", "沪东"});
    ctx.setDataSet(QStringLiteral("收方"), order);
    ctx.setVariable(QStringLiteral("目的地"), QStringLiteral("沪东 200"));
    const vt::report::RenderedDocument doc = vt::report::render(tpl, ctx);
    ASSERT_EQ(doc.pages.size(), 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("waybill.pdf"));
    vt::report::PaintOptions opts;
    // Paints as for paper, which leaves out the form background and objects marked as not
    // printable.
    opts.printing = true;
    ASSERT_TRUE(vt::report::exportPdf(doc, pdf, opts, &error)) << error.toStdString();

    const QStringList dirs = outputFolders();
    // Taken before the submit; a fast job's file would otherwise land in the snapshot and never
    // count as new.
    const QSet<QString> before = pdfsIn(dirs);
    vt::os::CupsPrinterQueue queue;
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString title = QStringLiteral("vantrel-cups-") + stamp;
    const int job = queue.submit(kPrinter, pdf, title, 1, &error);
    ASSERT_GT(job, 0) << error.toStdString();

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
                // Reads just the last 64 bytes: a 1000-byte file is read from 936, and one shorter
                // than 64 bytes from 0.
                file.seek(std::max<qint64>(0, fi.size() - 64));
                if (file.readAll().contains("%%EOF")) landed = f;
            }
        }
    }
    bool ours = false;
    // Done before the ASSERT below, which leaves the test at once when no file has arrived and
    // would skip the cancel.
    for (const vt::os::QueueJob& j : queue.jobs(kPrinter))
        ours = ours || j.id == job;
    if (ours)
        queue.cancel(kPrinter, job); // never leave a job behind
    ASSERT_FALSE(landed.isEmpty()) << "no PDF in " << dirs.join(", ").toStdString() << " after "
                                   << t.elapsed() << " ms";
    QFile out(landed);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    out.close();
    EXPECT_TRUE(bytes.startsWith("%PDF-")) << landed.toStdString();
    EXPECT_EQ(pageCount(bytes), 1) << landed.toStdString();
    // The EXPECT checks above do not stop the test, so the file is removed even when one of them
    // fails.
    QFile::remove(landed);
}

} // namespace
