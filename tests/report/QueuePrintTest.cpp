// A page sent to a printer queue: its file is made in the program's folder, listed as scratch
// while it exists, and gone once the job is handed over.
#include "platform/os/PrinterQueueFake.h"
#include "platform/os/Scratch.h"
#include "platform/report/QueuePrint.h"
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class WatchingQueue : public vt::os::FakePrinterQueue {
public:
    QString folder;
    bool existed = false;
    bool listed = false;
    int submit(const QString& printer, const QString& pdfPath, const QString& title, int pages, const QSizeF& pageMm,
               QString* error) override
    {
        existed = QFileInfo::exists(pdfPath);
        listed = vt::os::recordedScratch(folder).contains(QFileInfo(pdfPath).absolutePath());
        return FakePrinterQueue::submit(printer, pdfPath, title, pages, pageMm, error);
    }
};

TEST(QueuePrint, ThePageFileStaysInTheProgramFolderAndGoes)
{
    vt::test::TempProgramFolder folder;
    WatchingQueue queue;
    queue.folder = folder.path();
    vt::report::RenderedDocument doc;
    vt::report::RenderedPage page;
    page.size = QSizeF(100, 150);
    doc.pages.append(page);
    int job = 0;
    QString error;
    ASSERT_TRUE(vt::report::sendToQueue(queue, QStringLiteral("Thermal 1"), doc, vt::report::PaintOptions(), &job, &error))
        << error.toStdString();
    ASSERT_EQ(queue.sent.size(), 1);
    const QString pdf = queue.sent.first().pdfPath;
    EXPECT_TRUE(QDir::cleanPath(pdf).startsWith(QDir::cleanPath(folder.path()) + QStringLiteral("/.print-")))
        << pdf.toStdString();
    EXPECT_TRUE(queue.existed);
    EXPECT_TRUE(queue.listed);
    // Handed over: the file, its folder and its line in the list are gone.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(pdf).absolutePath()));
    EXPECT_TRUE(vt::os::recordedScratch(folder.path()).isEmpty());
}

} // namespace
