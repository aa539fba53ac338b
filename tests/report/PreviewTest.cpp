// The preview window: pages, zoom and export of what it shows.
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vt::report;

TEST(Preview, PagesZoomAndExport)
{
    ReportTemplate t;
    t.page.width = 80; t.page.height = 50;
    ReportObject o; o.name = "n"; o.text = "第[PAGE#]页";
    t.objects << o;
    ReportContext ctx;
    RenderedDocument doc = render(t, ctx);
    doc.append(render(t, ctx));
    PreviewWindow w(doc, QString(), {});
    EXPECT_FALSE(w.prevPage->isEnabled());
    w.nextPage->click();
    EXPECT_EQ(w.page(), 1);
    EXPECT_FALSE(w.nextPage->isEnabled());
    w.zoomIn->click();
    EXPECT_DOUBLE_EQ(w.zoom(), 1.25);
    QTemporaryDir dir;
    EXPECT_TRUE(w.exportPngTo(dir.filePath("p.png")));
    EXPECT_EQ(QImage(dir.filePath("p.png")).width(), qRound(80 * 300 / 25.4));
    EXPECT_TRUE(w.exportPdfTo(dir.filePath("p.pdf")));
    EXPECT_TRUE(QFile::exists(dir.filePath("p.pdf")));
}
