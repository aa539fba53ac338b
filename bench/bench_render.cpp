// Renders 1,000 thermal waybills (texts, two barcodes, a QR code, the watermark) into one PDF.
// Baseline in the same run: building the display lists alone. Last line: labels_per_s=<figure>.
#include "BenchTiming.h"
#include "platform/report/Painter.h"
#include "platform/report/Renderer.h"
#include "printlib/ReportModule.h"
#include "tests/support/BuildPaths.h"
#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

using namespace vt::report;

namespace {

constexpr int kLabels = 1000;

// One order as a data set of a single row. The values go in by position, so they must keep the
// order of the column names above them.
std::shared_ptr<DataSet> orderRow(QRandomGenerator& rng, int i)
{
    auto ds = std::make_shared<DataSet>(QStringList{"姓名", "手机", "固话", "地址", "快递单号", "目的地", "内件信息", "代收金额", "买家留言"});
    // The last four digits are the label's index, which keeps the numbers of a run distinct while
    // there are no more than 10,000 labels. A draw of 12345678 with i=7 gives 70123456780007.
    const QString number = QString("7%1").arg(qint64(rng.bounded(100000000)) * 10000 + i, 13, 10, QChar('0'));
    ds->addRow({QString("收件人%1").arg(i), QString("138%1").arg(rng.bounded(10000000, 99999999)), QString(),
                QString("浙江省杭州市西湖区文三路%1号").arg(rng.bounded(1, 999)), number,
                QString("%1-%2").arg(rng.bounded(100, 999)).arg(rng.bounded(10, 99)), QString("袜子x%1").arg(rng.bounded(1, 9)),
                double(rng.bounded(0, 300)), QString()});
    return ds;
}

// Returns seconds for kLabels labels. Both modes start from the same seed, so the baseline builds
// the display lists of the very orders that the painted run draws.
double runPdf(const ReportTemplate& base, bool paint, const QString& path)
{
    QRandomGenerator rng(20240601);
    // The loop writes each label's mark and picture into the template, so it works on a copy and
    // leaves base as loaded.
    ReportTemplate t = base;
    ReportContext ctx;
    ctx.reportDataSet = "收方";
    ctx.setVariable("寄方.姓名", "小店");
    ctx.setVariable("寄方.电话", "0571-88886666");
    ctx.setVariable("寄方.地址", "浙江省杭州市余杭区某路1号");
    ctx.setVariable("日期", "2024/06/01");
    QPdfWriter writer(path);
    // This resolution and the 600 / 25.4 dots per millimetre given to paintPage belong together:
    // 100 mm come to about 2362 dots. Changing one alone would scale the label wrongly on its
    // page.
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(100, 180), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (paint) painter.begin(&writer);
    PaintOptions opts;
    opts.printing = true;
    opts.barcodeDpi = 203;
    const double ms = vt::bench::timeIt([&] {
        for (int i = 0; i < kLabels; ++i) {
            // The name must equal reportDataSet above; each label replaces the row of the one
            // before.
            ctx.setDataSet("收方", orderRow(rng, i));
            // The part before the first hyphen: 571-23 gives 571. It serves as the memo's text and
            // as the watermark.
            const QString mark = ctx.dataSet("收方")->value("目的地")->toString().section('-', 0, 0);
            if (ReportObject* m = t.find("memo12")) m->text = mark;
            if (ReportObject* p = t.find("Picture9"))
                p->image = vt::printlib::watermarkPicture(mark, 72, vt::printlib::watermarkGrey(3));
            const RenderedDocument doc = render(t, ctx);
            if (paint) {
                // The painter's begin already opened the first page, so a new page before label 0
                // would leave a blank one in front.
                if (i > 0) writer.newPage();
                paintPage(painter, doc.pages.first(), 600 / 25.4, opts);
            }
        }
        // Ending the painter completes the PDF, so it stays inside the timed part.
        if (paint) painter.end();
    });
    return ms / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReportTemplate t;
    QString err;
    if (!t.load(vt::test::sourceDir() + "/data/rept/20.rmf", &err)) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    QTemporaryDir dir;
    std::vector<double> ours, baseline;
    for (int rep = 0; rep < 3; ++rep) {
        baseline.push_back(runPdf(t, false, dir.filePath("base.pdf")));
        ours.push_back(runPdf(t, true, dir.filePath("labels.pdf")));
        std::printf("run %d: display lists %.3f s, PDF %.3f s for %d labels\n", rep + 1, baseline.back(), ours.back(), kLabels);
    }
    const double median = vt::bench::median(ours);
    std::printf("median: display lists only %.1f labels/s, full PDF %.1f labels/s\n",
                kLabels / vt::bench::median(baseline), kLabels / median);
    std::printf("labels_per_s=%.0f\n", kLabels / median);
    return 0;
}
