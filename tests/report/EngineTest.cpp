// The report engine on its own: file format, expressions, layout, barcodes, output.
#include "platform/report/Expression.h"
#include "platform/report/Painter.h"
#include "platform/report/Renderer.h"
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt::report;

namespace {

// Takes templates built in code through the report engine and checks what comes out at each stage:
// the saved form, the expanded texts, the placed items on rendered pages, and the painted pixels
// or PDF. text(), table() and label() build the input; a ReportContext supplies data sets and
// variables, and render() turns both into pages whose items the tests find by object name. Layout
// is checked in millimetres, painting in pixels at a chosen resolution, so many positions are
// converted by dpi / 25.4. Data sets have to be registered in the context before the render that
// uses them.
ReportObject text(const QString& name, double x, double y, double w, double h, const QString& t)
{
    // The type keeps its default; callers that want a barcode or a rectangle set it afterwards.
    ReportObject o;
    o.name = name;
    o.x = x; o.y = y; o.w = w; o.h = h;
    o.text = t;
    return o;
}

std::shared_ptr<DataSet> table(const QStringList& fields, const QList<QVariantList>& rows)
{
    auto ds = std::make_shared<DataSet>(fields);
    // Values belong to fields by position, so a row must follow the order of the field list.
    for (const QVariantList& r : rows)
        ds->addRow(QVector<QVariant>(r.begin(), r.end()));
    return ds;
}

ReportTemplate label()
{
    ReportTemplate t;
    t.page.width = 100;
    t.page.height = 180;
    t.objects << text("memo1", 5, 5, 60, 8, "收件人：[姓名]  [寄方.姓名]");
    ReportObject bar = text("bar1", 5, 20, 80, 15, "[快递单号]");
    bar.type = ObjectType::Barcode;
    t.objects << bar;
    ReportObject qr = text("qr", 60, 40, 30, 30, "[快递单号]");
    qr.type = ObjectType::Barcode;
    qr.symbology = Symbology::QrCode;
    t.objects << qr;
    // Width 0 is deliberate: the render test expects this object to be missing from the page.
    ReportObject hiddenBox = text("memo3", 5, 70, 0, 5, "代收货款");
    t.objects << hiddenBox;
    return t;
}

TEST(TemplateFile, SaveAndLoadKeepEverything)
{
    QTemporaryDir dir;
    ReportTemplate t = label();
    t.page.marginTop = 3;
    t.page.printBackground = false;
    QImage bg(8, 8, QImage::Format_RGB32);
    bg.fill(Qt::red);
    t.page.background = bg;
    t.objects[0].font.bold = true;
    t.objects[0].FillColor = QColor(175, 175, 175);
    t.objects[0].rotation = 90;
    t.objects[0].align = HAlign::Right;
    Band b;
    b.type = BandType::DetailData;
    b.dataSet = "发货明细";
    b.objects << text("d1", 0, 0, 50, 5, "[品名]");
    t.bands << b;
    QString err;
    ASSERT_TRUE(t.save(dir.filePath("a.rmf"), &err)) << err.toStdString();
    ReportTemplate u;
    ASSERT_TRUE(u.load(dir.filePath("a.rmf"), &err)) << err.toStdString();
    // Compares the complete serialized form. A property that toData() left out would be equal on
    // both sides, which is why single values are read back below as well.
    EXPECT_EQ(u.toData(), t.toData());
    EXPECT_EQ(u.page.background.pixelColor(1, 1), QColor(Qt::red));
    ASSERT_NE(u.find("memo1"), nullptr);
    EXPECT_TRUE(u.find("memo1")->font.bold);
    EXPECT_EQ(u.find("memo1")->rotation, 90);
    EXPECT_EQ(u.find("bar1")->type, ObjectType::Barcode);
    // d1 sits inside the band, so this also shows that find() looks beyond the page's own objects.
    EXPECT_EQ(u.find("d1")->text, "[品名]");
}

TEST(TemplateFile, DamagedOrHostileFilesAreRefusedWithAReason)
{
    // Left open on purpose: it ends after a valid page and a comma, and a case adds one bad entry
    // and the closing brace. The refusal then comes from that entry and not from the page.
    const QByteArray head = R"({"format":"vantrel-report","version":1,"page":{"width":100,"height":180},)";
    // The binary case gives its length of 6 explicitly, since its first byte is zero and would
    // otherwise end the string at once.
    const struct { const char* what; QByteArray data; } cases[] = {
        {"empty", ""},
        {"binary", QByteArray("\x00\x01\x02RM\xff", 6)},
        {"other json", R"({"a":1})"},
        {"newer format", R"({"format":"vantrel-report","version":7,"page":{}})"},
        {"no page", R"({"format":"vantrel-report","version":1})"},
        {"huge page", R"({"format":"vantrel-report","version":1,"page":{"width":1e300}})"},
        {"object not object", head + R"("objects":[5]})"},
        {"unknown type", head + R"("objects":[{"type":"script"}]})"},
        {"text not text", head + R"("objects":[{"text":[1,2]}]})"},
        {"bad rotation", head + R"("objects":[{"rotation":45}]})"},
        {"bad colour", head + R"("objects":[{"fill":"red"}]})"},
        {"bad base64", head + R"("objects":[{"type":"picture","image":"@@@"}]})"},
        {"not a picture", head + R"("objects":[{"type":"picture","image":"AAAAAAAA"}]})"},
        {"truncated", head.left(40)},
        {"bands not list", head + R"("bands":{}})"},
    };
    for (const auto& c : cases) {
        // Loading goes over a filled template, so a load that failed halfway after changing
        // something would show in the comparison with before.
        ReportTemplate t = label();
        const QByteArray before = t.toData();
        QString err;
        EXPECT_FALSE(t.loadFromData(c.data, &err)) << c.what;
        EXPECT_FALSE(err.isEmpty()) << c.what;
        EXPECT_EQ(t.toData(), before) << c.what; // unchanged
    }
    QString err;
    ReportTemplate t;
    EXPECT_FALSE(t.load("/nonexistent/9.rmf", &err));
    // The message has to name the file that could not be opened.
    EXPECT_TRUE(err.contains("9.rmf"));
}

TEST(TemplateFile, HostileTextsAndSizesRenderWithoutCrashing)
{
    // texts that parse into very deep expressions, and pages too large to paint
    const QString deep = QString("(").repeated(30000) + "1" + QString(")").repeated(30000);
    const struct { const char* what; QString text; } cases[] = {
        {"nested parentheses", "[" + deep + "]"},
        {"unary chain", "[" + QString("-").repeated(60000) + "1]"},
        {"not chain", "[" + QString("not ").repeated(15000) + "1]"},
        {"long sum", "[1" + QString("+1").repeated(30000) + "]"},
        {"nested calls", "[" + QString("TRIM(").repeated(6000) + "'a'" + QString(")").repeated(6000) + "]"},
    };
    for (const auto& c : cases) {
        ReportTemplate t;
        t.page.width = 100;
        t.page.height = 50;
        t.objects << text("memo1", 1, 1, 90, 10, c.text);
        ReportTemplate loaded;
        QString err;
        // The text takes the way through the file format instead of being rendered directly, so
        // the reader has to accept its length too.
        ASSERT_TRUE(loaded.loadFromData(t.toData(), &err)) << c.what << err.toStdString();
        ReportContext ctx;
        // The context is empty because the expressions use constants only; a missing field cannot
        // be the reason why a text stays unexpanded.
        const RenderedDocument doc = render(loaded, ctx);
        ASSERT_EQ(doc.pages.size(), 1) << c.what;
        EXPECT_EQ(doc.pages[0].find("memo1")->text, c.text) << c.what; // kept as written
    }
    // a moderately nested expression still works
    ReportContext ctx;
    EXPECT_EQ(evaluate(QString("(").repeated(40) + "2*3" + QString(")").repeated(40), ctx).toInt(), 6);
    EXPECT_EQ(evaluate("1" + QString("+1").repeated(99), ctx).toInt(), 100);

    const QByteArray head = R"({"format":"vantrel-report","version":1,"page":)";
    // The first closing brace ends the page and the second the whole document. A width of 100 is
    // accepted elsewhere in these tests, so the second case is refused for its height of 4000.
    for (const char* page : {R"({"width":5000,"height":5000}})", R"({"width":100,"height":4000}})"}) {
        ReportTemplate t;
        QString err;
        EXPECT_FALSE(t.loadFromData(head + page, &err)) << page;
        EXPECT_FALSE(err.isEmpty());
    }
}

TEST(Expressions, TextExpansion)
{
    ReportContext ctx;
    ctx.setDataSet("收方", table({"姓名", "代收金额", "运费", "快递单号"}, {{"张三", 12.5, 8.0, "YT001"}}));
    ctx.setDataSet("发货明细", table({"品名", "数量"}, {{"袜子", 2}, {"帽子", 3}}));
    // Makes plain field names such as [姓名] resolve in this data set; fields of other sets need
    // their prefix, as in 发货明细.数量.
    ctx.reportDataSet = "收方";
    // The dot is part of the variable's name here; no data set called 寄方 exists in this context.
    ctx.setVariable("寄方.姓名", "李四");
    // COPY counts from 1, so three characters from position 3 of YT001 are 001. SUM adds 2 and 3
    // over the rows, while COUNT gives the number of rows. An unknown field expands to nothing,
    // but an expression that cannot be parsed stays as written, brackets included. A closing
    // bracket inside quotes does not end the expression.
    const struct { const char* in; const char* out; } cases[] = {
        {"[姓名]", "张三"},
        {"[收方.姓名]", "张三"},
        {"寄件人：[寄方.姓名]", "寄件人：李四"},
        {"[代收金额]元", "12.5元"},
        {"[运费]", "8"},
        {"[运费 + 2]", "10"},
        {"[姓名 + '先生']", "张三先生"},
        {"[IF(代收金额 > 0, '代收', '')]", "代收"},
        {"[FORMATFLOAT('0.00', 代收金额)]", "12.50"},
        {"[COPY(快递单号, 3, 3)]", "001"},
        {"[SUM(发货明细.数量)]件", "5件"},
        {"[COUNT(发货明细)]", "2"},
        {"[没有此字段]", ""},
        {"[(1+]", "[(1+]"},
        {"a [ b", "a [ b"},
        {"['含]号']", "含]号"},
        {"没有表达式", "没有表达式"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandText(QString::fromUtf8(c.in), ctx), QString::fromUtf8(c.out)) << c.in;
}

TEST(Render, LabelObjectsAndHiddenWidth)
{
    ReportContext ctx;
    ctx.setDataSet("收方", table({"姓名", "快递单号"}, {{"张三", "YT0001"}, {"王五", "YT0002"}}));
    ctx.reportDataSet = "收方";
    ctx.setVariable("寄方.姓名", "李四");
    // Rows count from 0, so this selects 王五 with YT0002, and the texts below must come from that
    // row and not from the first.
    ctx.dataSet("收方")->setCurrent(1);
    RenderedDocument doc = render(label(), ctx);
    ASSERT_EQ(doc.pages.size(), 1);
    const RenderedPage& p = doc.pages[0];
    EXPECT_EQ(p.size, QSizeF(100, 180));
    ASSERT_NE(p.find("memo1"), nullptr);
    EXPECT_EQ(p.find("memo1")->text, "收件人：王五  李四");
    EXPECT_EQ(p.find("memo1")->rect, QRectF(5, 5, 60, 8));
    ASSERT_NE(p.find("bar1"), nullptr);
    EXPECT_TRUE(p.find("bar1")->barcode->valid());
    EXPECT_EQ(p.find("bar1")->text, "YT0002");
    EXPECT_EQ(p.find("memo3"), nullptr); // width 0 hides it
}

TEST(Render, DetailRowsOverflowOntoNewPagesWithHeaderAndFooter)
{
    ReportTemplate t;
    t.page.width = 210;
    t.page.height = 100;
    t.page.marginTop = 5;
    t.page.marginBottom = 5;
    Band header; header.type = BandType::PageHeader; header.height = 10;
    header.objects << text("title", 0, 0, 100, 8, "发货单 [收方.姓名]");
    Band master; master.type = BandType::MasterData; master.dataSet = "收方"; master.height = 10;
    master.objects << text("who", 0, 0, 100, 8, "[姓名]");
    Band detail; detail.type = BandType::DetailData; detail.dataSet = "发货明细"; detail.height = 6;
    detail.objects << text("line", 0, 0, 100, 6, "[LINE#]. [品名]");
    Band footer; footer.type = BandType::PageFooter; footer.height = 8;
    footer.objects << text("pageno", 0, 0, 100, 8, "第[PAGE#]页/共[TOTALPAGES]页");
    t.bands << header << master << detail << footer;
    QList<QVariantList> rows;
    for (int i = 1; i <= 30; ++i) rows << QVariantList{QString("货%1").arg(i)};
    ReportContext ctx;
    // Two report rows, though one is to be printed: the set is the context's report data set, so
    // its master band shows the current row instead of running through them.
    ctx.setDataSet("收方", table({"姓名"}, {{"张三"}, {"王五"}}));
    ctx.setDataSet("发货明细", table({"品名"}, rows));
    ctx.reportDataSet = "收方";
    RenderedDocument doc = render(t, ctx);
    // 100 - 5 - 5 - 10 header - 8 footer = 72 mm per page: the master row, then 6 mm lines
    ASSERT_EQ(doc.pages.size(), 3);
    int lines = 0;
    for (int p = 0; p < doc.pages.size(); ++p) {
        const RenderedPage& pg = doc.pages[p];
        EXPECT_EQ(pg.find("title")->text, "发货单 张三");
        // The first page already has to show the total of 3, which is known only once the rows
        // have been laid out.
        EXPECT_EQ(pg.find("pageno")->text, QString("第%1页/共3页").arg(p + 1));
        for (const DisplayItem* it : pg.findAll("line")) {
            ++lines;
            // Lines must end above the footer, at 87 mm; the small allowance is for rounding in
            // the sums of heights.
            EXPECT_LE(it->rect.bottom(), 100 - 5 - 8 + 1e-6);
        }
    }
    EXPECT_EQ(lines, 30);
    EXPECT_EQ(doc.pages[0].findAll("who").size(), 1); // only the current report row
    // The line number runs on across page breaks instead of starting again on a new page.
    EXPECT_EQ(doc.pages[2].findAll("line").last()->text, "30. 货30");
}

TEST(Render, StretchGrowsTheBand)
{
    ReportTemplate t;
    t.page.width = 100; t.page.height = 200;
    Band b; b.type = BandType::MasterData; b.dataSet = "d"; b.height = 6;
    ReportObject o = text("memo", 0, 0, 20, 6, "[t]");
    // Forty wide characters cannot fit in one line of a 20 mm box, so the first row has to grow;
    // the short second row shows where the next band starts.
    o.stretch = true;
    b.objects << o;
    t.bands << b;
    ReportContext ctx;
    ctx.setDataSet("d", table({"t"}, {{QString(40, QChar(0x5b57))}, {"短"}}));
    RenderedDocument doc = render(t, ctx);
    const auto items = doc.pages[0].findAll("memo");
    // No report data set is named in this context, so the band prints both rows of its set.
    ASSERT_EQ(items.size(), 2);
    EXPECT_GT(items[0]->rect.height(), 6);
    // The next row begins where the grown text ends. Were only the object stretched and not its
    // band, the second row would overlap the first.
    EXPECT_NEAR(items[1]->rect.top(), items[0]->rect.bottom(), 1e-6);
}

// Widths of the dark runs along one pixel row.
QList<int> runs(const QImage& img, int y, int x0, int x1)
{
    QList<int> out;
    int len = 0;
    for (int x = x0; x < x1; ++x) {
        // Grey below 128 counts as dark, so lightly smoothed edge pixels do not lengthen a run.
        const bool dark = qGray(img.pixel(x, y)) < 128;
        if (dark) ++len;
        else if (len) { out << len; len = 0; }
    }
    // Closes a run that reaches the end of the range, where no light pixel follows to end it.
    if (len) out << len;
    return out;
}

TEST(Barcodes, BarsSnapToWholePrinterDots)
{
    ReportContext ctx;
    ctx.setDataSet("收方", table({"姓名", "快递单号"}, {{"张三", "775123456789012"}}));
    ctx.reportDataSet = "收方";
    RenderedDocument doc = render(label(), ctx);
    const DisplayItem* bar = doc.pages[0].find("bar1");
    ASSERT_TRUE(bar && bar->barcode->valid());
    const int modules = bar->barcode->modulesWide;
    for (double dpi : {203.0, 300.0}) {
        const QImage img = renderImage(doc.pages[0], dpi);
        const double dpm = dpi / 25.4;
        // The row lies 3 mm below the top of the bars, and the range covers the 80 mm box with 2
        // pixels to spare on either side. At 203 dpi that is row 183, from pixel 37 up to but not
        // including 681.
        const QList<int> r = runs(img, int((20 + 3) * dpm), int(5 * dpm) - 2, int(85 * dpm) + 2);
        // The entries of modules are the dark bars, so the count must match before runs and bars
        // can be compared by index.
        ASSERT_EQ(r.size(), bar->barcode->modules.size()) << dpi;
        // The division drops the remainder. At 203 dpi the box is 639 dots wide, so a code of 200
        // modules would get 3 dots for each and leave 39 unused.
        const int module = int(80 * dpm) / modules; // whole dots per module
        ASSERT_GE(module, 1);
        // Compared without tolerance: scaling by a fraction of a dot would make equal bars differ
        // by a pixel.
        for (int i = 0; i < r.size(); ++i)
            EXPECT_EQ(r[i], int(bar->barcode->modules[i].width()) * module) << dpi << " bar " << i;
    }
}

TEST(Barcodes, QrModulesAreSquareAndUnsupportedDataDrawsNothing)
{
    auto qr = encodeBarcode(Symbology::QrCode, "https://example.com/收件");
    ASSERT_TRUE(qr->valid());
    EXPECT_EQ(qr->modulesWide, qr->modulesHigh);
    // Data that cannot be encoded still gives an object that can be asked for valid(), not a null
    // pointer; the empty text behaves the same.
    auto bad = encodeBarcode(Symbology::Code128, "中文");
    EXPECT_FALSE(bad->valid());
    EXPECT_FALSE(encodeBarcode(Symbology::Code128, "")->valid());
}

TEST(Output, FormBackgroundAndHiddenObjectsStayOffThePrint)
{
    ReportTemplate t;
    t.page.width = 50; t.page.height = 30;
    QImage bg(10, 10, QImage::Format_RGB32);
    bg.fill(Qt::red);
    t.page.background = bg;
    ReportObject box = text("box", 10, 10, 10, 10, "");
    box.type = ObjectType::Rect;
    box.FillColor = Qt::blue;
    box.printable = false;
    t.objects << box;
    ReportContext ctx;
    RenderedDocument doc = render(t, ctx);
    const QImage screen = renderImage(doc.pages[0], 100);
    // Pixel (2, 2) lies outside the box and shows the background. The other probe is at 15 mm,
    // pixel 59 at 100 dpi, in the middle of the box from 10 to 20 mm.
    EXPECT_EQ(screen.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(screen.pixelColor(int(15 * 100 / 25.4), int(15 * 100 / 25.4)), QColor(Qt::blue));
    PaintOptions printing;
    printing.printing = true;
    const QImage printed = renderImage(doc.pages[0], 100, printing);
    EXPECT_EQ(printed.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(printed.pixelColor(int(15 * 100 / 25.4), int(15 * 100 / 25.4)), QColor(Qt::white));
    // offsets move everything from the paper edge
    t.objects[0].printable = true;
    // Rendered again because the earlier document was made while the box was not printable.
    doc = render(t, ctx);
    // The box moves from 10–20 mm to 20–30 mm from the left edge, so 25 mm must now be blue and 12
    // mm, inside its old place, white.
    printing.offsetLeft = 10;
    const QImage moved = renderImage(doc.pages[0], 100, printing);
    EXPECT_EQ(moved.pixelColor(int(25 * 100 / 25.4), int(15 * 100 / 25.4)), QColor(Qt::blue));
    EXPECT_EQ(moved.pixelColor(int(12 * 100 / 25.4), int(15 * 100 / 25.4)), QColor(Qt::white));
}

// A framed text (a table cell) keeps a gap from its framed sides, whichever way it is aligned;
// the same text without a frame starts at its box's edge.
TEST(Output, FramedTextKeepsAGapFromItsFrame)
{
    const double dpm = 300 / 25.4;
    for (const HAlign align : {HAlign::Left, HAlign::Right}) {
        double nearSide[2] = {0, 0}; // distance of the text from the aligned side: plain, framed
        // The flag doubles as the index into nearSide: 0 for plain, 1 for framed.
        for (const bool framed : {false, true}) {
            ReportTemplate t;
            t.page.width = 60; t.page.height = 30;
            ReportObject cell = text("cell", 10, 10, 40, 8, "品名 WZ-001");
            cell.align = align;
            cell.valign = VAlign::Middle;
            cell.wrap = false;
            cell.frameSides = framed ? FrameAll : 0;
            t.objects << cell;
            ReportContext ctx;
            const QImage img = renderImage(render(t, ctx).pages[0], 300);
            // dark pixels between the rules: rows inside the cell, columns clear of the side rules
            int first = img.width(), last = -1;
            // The cell spans 10 to 18 mm by 10 to 50 mm. Staying 1 mm inside its top and bottom
            // and 0.25 mm inside its sides keeps the frame itself from being taken for text.
            for (int y = int(11 * dpm); y < int(17 * dpm); ++y)
                for (int x = int(10.25 * dpm); x < int(49.75 * dpm); ++x)
                    if (qGray(img.pixel(x, y)) < 128) { first = std::min(first, x); last = std::max(last, x); }
            // last is still -1 when no dark pixel was found, and the distances below would mean
            // nothing.
            ASSERT_GE(last, 0);
            // last is the index of a pixel, so its right edge is at last + 1. With last = 566 at
            // 300 dpi the text ends at about 48 mm, 2 mm from the right side.
            nearSide[framed] = align == HAlign::Left ? first / dpm - 10 : 50 - (last + 1) / dpm;
        }
        // Taking the difference cancels the blank space that belongs to the letters themselves.
        // The tolerance of 0.1 mm is a little more than one pixel, which is about 0.085 mm here.
        EXPECT_NEAR(nearSide[1] - nearSide[0], kFramedTextGapMm, 0.1) << int(align);
    }
}

TEST(Output, PdfHasOnePagePerRenderedPage)
{
    QTemporaryDir dir;
    ReportContext ctx;
    ctx.setDataSet("收方", table({"姓名", "快递单号"}, {{"张三", "YT1"}}));
    ctx.reportDataSet = "收方";
    RenderedDocument doc = render(label(), ctx);
    // Joins a second render to the first document, giving the two pages that the file must
    // contain.
    doc.append(render(label(), ctx));
    QString err;
    ASSERT_TRUE(exportPdf(doc, dir.filePath("x.pdf"), {}, &err)) << err.toStdString();
    QFile f(dir.filePath("x.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Each pattern includes the character after /Page, so the /Pages tree node is not counted.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page>>") + pdf.count("/Type /Page "), 2);
}

} // namespace
