// One order printed from the print dialog through the real printing library to the machine's
// cups-pdf queue "VantrelPDF", then marked printed. Skips where that queue is not set up.
#include "TemplateFixture.h"
#include "tests/support/ListSettle.h"
#include "platform/os/PrinterQueue.h"
#include "printing/TForm5.h"
#include "tests/support/BuildPaths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QThread>

namespace {

using vt::test::TemplateFixture;

const QString kPrinter = QStringLiteral("VantrelPDF");

// A complete PDF written by the queue since the given time. cups-pdf names files by the job
// title and may write over an older one, and other tests share the folders and
// add or remove their own files, so files are judged by their time, never counted.
bool jobPdfWrittenSince(const QDateTime& since)
{
    for (const QString& d : {QDir::homePath() + "/PDF", QStringLiteral("/root/PDF"), QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")})
        for (const QFileInfo& fi : QDir(d).entryInfoList({"*.pdf"}, QDir::Files)) {
            if (fi.lastModified() < since || fi.size() == 0)
                continue;
            QFile file(fi.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            file.seek(std::max<qint64>(0, fi.size() - 64));
            if (file.readAll().contains("%%EOF"))
                return true;
        }
    return false;
}

class PrintDialogCups : public TemplateFixture {};

TEST_F(PrintDialogCups, OneOrderReachesTheQueueAndIsMarked)
{
    vt::os::CupsPrinterQueue queue;
    if (!queue.printers().contains(kPrinter))
        GTEST_SKIP() << "no CUPS queue " << kPrinter.toStdString();
    QDir().mkpath(folder.path() + "rept");
    for (const char* f : {"1.rmf", "dict.rmd"})
        QFile::copy(vt::test::sourceDir() + "/data/rept/" + f, folder.path() + "rept/" + f);
    ASSERT_TRUE(QFile::link(vt::test::binDir() + "/libprint.so", folder.file("libprint.so")));
    form->BindPrintLibrary();
    ASSERT_NE(form->TaskKeys, nullptr);

    selectCourier("圆通快递");
    form->ADOConnection2.exec("update shou set 快递单号='YT8800123' where tid='A1'");
    form->OpenGridTable();
    vt::test::settleOrderList();
    const int row = gridRow("A1");
    ASSERT_GE(row, 0);
    form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(row, 1));
    // File times have whole seconds on some file systems.
    const QDateTime since = QDateTime::currentDateTime().addSecs(-1);

    vt::ui::Script script;
    script.onModal("TForm5", [](QDialog* d) {
        auto* dialog = static_cast<TForm5*>(d);
        dialog->ComboBox1->setCurrentText(kPrinter);
        pressButton(dialog->BitBtn2);
        return int(QDialog::Accepted);
    });
    pressButton(form->SpeedButton5);
    EXPECT_TRUE(shou("快单打印", "A1").toBool());
    EXPECT_EQ(shou("outb", "A1").toInt(), 1);

    // cups-pdf writes the job as a PDF file; wait a bounded time for it.
    QElapsedTimer t;
    t.start();
    while (!jobPdfWrittenSince(since) && t.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::msleep(200);
    }
    EXPECT_TRUE(jobPdfWrittenSince(since)) << "after " << t.elapsed() << " ms";
    form->TaskKeys(0, 0, "0", "", 0, 0);
}

} // namespace
