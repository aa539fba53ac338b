// A page sent to a printer queue: its file is made in the program's folder, inside a folder listed
// as scratch while it exists, and gone once the job is handed over; the list is written once for
// the pages of a process, not again for each page.
#include "platform/os/PrinterQueueFake.h"
#include "platform/os/Scratch.h"
#include "platform/report/QueuePrint.h"
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    // The list as a file: the same one while nothing changes it (a rewrite replaces the file).
    auto listFile = [&] {
        struct stat st;
        return ::stat(QFile::encodeName(QDir(folder.path()).filePath(QString::fromLatin1(vt::os::kScratchList))).constData(), &st) == 0
                   ? qint64(st.st_ino)
                   : qint64(-1);
    };
    qint64 list = -1;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        int job = 0;
        QString error;
        ASSERT_TRUE(vt::report::sendToQueue(queue, QStringLiteral("Thermal 1"), doc, vt::report::PaintOptions(), &job, &error))
            << error.toStdString();
        ASSERT_EQ(queue.sent.size(), i + 1);
        const QString pdf = queue.sent.last().pdfPath;
        EXPECT_TRUE(QDir::cleanPath(pdf).startsWith(QDir::cleanPath(folder.path()) + QStringLiteral("/.print-")))
            << pdf.toStdString();
        EXPECT_TRUE(queue.existed);
        EXPECT_TRUE(queue.listed);
        // Handed over: the file is gone; its folder stays listed for the next page.
        EXPECT_FALSE(QFileInfo::exists(pdf));
        EXPECT_EQ(vt::os::recordedScratch(folder.path()), QStringList{QFileInfo(pdf).absolutePath()});
        if (i == 0)
            list = listFile();
        EXPECT_NE(list, -1);
        EXPECT_EQ(listFile(), list) << "the list was written again for a page";
    }
    // A start after a killed run removes the folder as it removes every listed path.
    const QString dir = QFileInfo(queue.sent.last().pdfPath).absolutePath();
    vt::os::removeRecordedScratch(folder.path());
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(vt::os::recordedScratch(folder.path()).isEmpty());
    // The next page makes a folder of its own again.
    int job = 0;
    ASSERT_TRUE(vt::report::sendToQueue(queue, QStringLiteral("Thermal 1"), doc, vt::report::PaintOptions(), &job, nullptr));
    EXPECT_TRUE(queue.listed);
}

} // namespace
