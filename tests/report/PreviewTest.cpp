// The preview window: pages, zoom and export of what it shows.
#include "platform/os/PrinterQueueFake.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Hand.h"
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vt::report;

// Renders small templates, shows them in a PreviewWindow and works the window through its buttons,
// then checks what the user would read on screen or find on disk. A Script answers the modal
// dialogs that a press opens, so it is set up before the press. Its texts() then holds what the
// dialogs said, in the order they came. The print test goes through a fake queue instead of a
// printer, and the exported files land in a temporary folder.
TEST(Preview, PagesZoomAndExport)
{
    ReportTemplate t;
    t.page.width = 80; t.page.height = 50;
    ReportObject o; o.name = "n"; o.text = "第[PAGE#]页";
    t.objects << o;
    ReportContext ctx;
    RenderedDocument doc = render(t, ctx);
    // Each render gives one page, so the document has two: enough for a first page without a
    // previous one and a last page without a next. page() counts from 0, so the second page is 1.
    doc.append(render(t, ctx));
    PreviewWindow w(doc, QString(), {});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    EXPECT_FALSE(w.prevPage->isEnabled());
    vt::test::press(w.nextPage);
    EXPECT_EQ(w.page(), 1);
    EXPECT_FALSE(w.nextPage->isEnabled());
    vt::test::press(w.zoomIn);
    EXPECT_DOUBLE_EQ(w.zoom(), 1.25);
    QTemporaryDir dir;
    EXPECT_TRUE(w.exportPngTo(dir.filePath("p.png")));
    // The image is sized from the page, not from the zoom of 1.25 set above: 80 mm at 300 dots per
    // inch is 80 * 300 / 25.4 = 944.88, rounded to 945 pixels.
    EXPECT_EQ(QImage(dir.filePath("p.png")).width(), qRound(80 * 300 / 25.4));
    EXPECT_TRUE(w.exportPdfTo(dir.filePath("p.pdf")));
    EXPECT_TRUE(QFile::exists(dir.filePath("p.pdf")));
}

// What the preview tells its user: the page and zoom it stands at, and a PDF that could not be written.
TEST(Preview, StatusTellsPageAndZoomAndAFailedExportIsTold)
{
    ReportTemplate t;
    t.page.width = 80; t.page.height = 50;
    ReportContext ctx;
    RenderedDocument doc = render(t, ctx);
    doc.append(render(t, ctx));
    PreviewWindow w(doc, QString(), {});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    QLabel* status = nullptr;
    // The status label is found by how its text begins; the pointer is kept so that the same label
    // can be read again after each press.
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("第")))
            status = l;
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("第1页/共2页  100%"));
    // The presses build on each other: going back to page 1 keeps the 125% set one step before.
    const struct { QToolButton* PreviewWindow::*button; const char* status; } presses[] = {
        {&PreviewWindow::nextPage, "第2页/共2页  100%"},
        {&PreviewWindow::zoomIn, "第2页/共2页  125%"},
        {&PreviewWindow::prevPage, "第1页/共2页  125%"},
    };
    for (const auto& p : presses) {
        vt::test::press(w.*p.button);
        EXPECT_EQ(status->text(), QString::fromUtf8(p.status));
    }

    QTemporaryDir dir;
    // The folder "missing" is not created, so the PDF has nowhere to go and the export must fail.
    const QString path = dir.filePath("missing/p.pdf");
    vt::ui::Script script;
    script.fileName(path);
    vt::test::press(w.pdfButton);
    EXPECT_EQ(script.texts(), QStringList({QStringLiteral("导出PDF"), QStringLiteral("文件无法写入：") + path}));
}

// 打印 to a queue that takes no job tells why, and the job is not counted as sent.
TEST(Preview, APrintTheQueueRefusesIsTold)
{
    ReportTemplate t;
    t.page.width = 80; t.page.height = 50;
    ReportContext ctx;
    auto queue = std::make_shared<vt::os::FakePrinterQueue>();
    queue->failSubmit = true;
    PreviewWindow w(render(t, ctx), QString(), {}, nullptr, queue);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    vt::ui::Script script;
    // Runs while the printer choice is open: pressing its OK button ends the dialog, and its
    // result is handed on as the answer.
    script.onModal(QStringLiteral("PrinterChoice"), [](QDialog* d) {
        vt::test::press(static_cast<PrinterChoice*>(d)->okButton);
        return d->result();
    });
    vt::test::press(w.printButton);
    ASSERT_EQ(script.texts().size(), 2); // the printer choice, then the message
    EXPECT_EQ(script.texts()[1], QStringLiteral("printer not available"));
    EXPECT_TRUE(queue->sent.isEmpty());
}

// 导出PDF and 导出图片 to a name typed without an extension: the file gets its format's extension and
// only its owner can read it, also where a file of that name was there before.
TEST(Preview, ExportsCarryTheirExtensionAndAreTheOwnersAlone)
{
    ReportTemplate t;
    t.page.width = 80; t.page.height = 50;
    ReportContext ctx;
    PreviewWindow w(render(t, ctx), QString(), {});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    QTemporaryDir dir;
    {
        // A file the group and others may read stands there first; the block closes it before the
        // export writes to the same name.
        QFile old(dir.filePath("pic2.png"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
    }
    const struct { QToolButton* PreviewWindow::*button; const char* typed; const char* written; QByteArray magic; } cases[] = {
        {&PreviewWindow::pdfButton, "waybill1", "waybill1.pdf", "%PDF-"},
        {&PreviewWindow::pngButton, "pic1", "pic1.png", "\x89PNG"},
        {&PreviewWindow::pngButton, "pic2.png", "pic2.png", "\x89PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        vt::ui::Script script;
        script.fileName(dir.filePath(QString::fromUtf8(c.typed)));
        vt::test::press(w.*c.button);
        QFile f(dir.filePath(QString::fromUtf8(c.written)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << script.texts().join('|').toStdString();
        EXPECT_TRUE(f.read(8).startsWith(c.magic));
        // Qt reports the current user's rights beside the owner's, so both pairs are masked out.
        // Whatever bit remains, such as a group read, fails the check.
        EXPECT_EQ(f.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                  QFile::Permissions());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("waybill1")));
    EXPECT_FALSE(QFile::exists(dir.filePath("pic1")));
}
