// Spreadsheet files read as the texts their cells show, whatever their name says.
#include "transfer/Spreadsheet.h"
#include "transfer/ImportText.h"

#include "platform/text/Gbk.h"
#include "tests/support/ProgramFolder.h"
#include "transfer/FixedFormat.h"
#include "tests/support/BuildPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace vt::transfer;

namespace {

std::string table(const SheetRows& rows)
{
    QStringList out;
    for (const SheetRow& r : rows)
        out << rowTexts(r).join(u'|');
    return out.join(u'\n').toStdString();
}

// A workbook whose first sheet is the given XML, packed by libzip (deflated: small on disk).
void writeSheetXlsx(const QString& path, const QByteArray& sheetXml)
{
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(zip, nullptr);
    zip_source_t* src = zip_source_buffer(zip, sheetXml.constData(), zip_uint64_t(sheetXml.size()), 0);
    ASSERT_GE(zip_file_add(zip, "xl/worksheets/sheet1.xml", src, ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(zip), 0);
}

// A small workbook written part by part: shared and inline strings, a number, a date style.
void writeXlsx(const QString& path)
{
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(zip, nullptr);
    QList<QByteArray> keep; // libzip reads the buffers when the archive is closed
    auto add = [&](const char* name, const QString& text) {
        keep.append(text.toUtf8());
        zip_source_t* src = zip_source_buffer(zip, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8), 0);
    };
    add("[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>");
    add("xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"订单\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId7\" Target=\"worksheets/orders.xml\"/></Relationships>");
    add("xl/sharedStrings.xml", "<sst><si><t>收件人</t></si><si><t>电话</t></si><si><r><t>O'Brien </t></r>"
                                "<r><t>\"老\"</t></r></si></sst>");
    add("xl/styles.xml", "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d\"/></numFmts>"
                         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>");
    add("xl/worksheets/orders.xml",
        "<worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>日期</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>金额</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"C2\"><v>13800000000</v></c>"
        "<c r=\"D2\" s=\"1\"><v>45356.4166666667</v></c><c r=\"E2\"><v>12.5</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>100%棉</t></is></c><c r=\"E4\"><v>20.0</v></c></row>"
        "</sheetData></worksheet>");
    ASSERT_EQ(zip_close(zip), 0);
}

} // namespace

TEST(Spreadsheet, NumbersAsGeneralFormatShowsThem)
{
    EXPECT_EQ(generalNumberText(20.0), "20");
    EXPECT_EQ(generalNumberText(12.5), "12.5");
    EXPECT_EQ(generalNumberText(13800000000.0), "13800000000");
    EXPECT_EQ(generalNumberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(generalNumberText(-3), "-3");
}

TEST(Spreadsheet, FilesByTheirFirstBytes)
{
    vt::test::TempProgramFolder pf;
    writeXlsx(pf.file("book.xls")); // an xlsx under an .xls name
    ASSERT_FALSE(HasFatalFailure());
    SheetRows rows;
    QString error;
    ASSERT_TRUE(readSpreadsheet(pf.file("book.xls"), &rows, &error)) << error.toStdString();
    EXPECT_EQ(table(rows), "收件人||电话|日期|金额\n"
                           "O'Brien \"老\"||13800000000|2024-03-05|12.5\n"
                           "\n"
                           "100%棉||||20");

    pf.writeFile("csv.xls", vt::text::toGbk(QStringLiteral("收件人,电话\r\n\"O'Brien, Jr\",138\r\n")));
    ASSERT_TRUE(readSpreadsheet(pf.file("csv.xls"), &rows, &error)) << error.toStdString();
    EXPECT_EQ(table(rows), "收件人|电话\nO'Brien, Jr|138");

    pf.writeFile("page.xls", QStringLiteral("<html><body><table><tr><td>收件人</td><td>电话</td></tr>"
                                            "<tr><td>张三</td><td>5'--</td></tr></table></body></html>").toUtf8());
    ASSERT_TRUE(readSpreadsheet(pf.file("page.xls"), &rows, &error)) << error.toStdString();
    EXPECT_EQ(table(rows), "收件人|电话\n张三|5'--");
}

// A hand-made BIFF8 workbook (scripts/make-xls.py) read through freexl: a gap in the header row,
// a missing row, a telephone stored as a number, RK integers and date cells.
TEST(Spreadsheet, HandMadeXls)
{
    SheetRows rows;
    QString error;
    ASSERT_TRUE(readSpreadsheet(vt::test::sourceDir() + "/tests/transfer/fixtures/orders-gap.xls", &rows, &error))
        << error.toStdString();
    EXPECT_EQ(table(rows), "收货人|手机|收货地址|宝贝名称|数量|单价|日期||备注\n"
                           "O'Brien \"老\"|13800000000|浙江省杭州市西湖区文三路1号|100%棉 T恤|2|12.5|2024-03-05||x\n"
                           "\n"
                           "张三|0571-88880000|北京市朝阳区建国路1号|袜子|1|3|2024-03-06|gap");
}

TEST(Spreadsheet, DamagedFilesAreRefused)
{
    vt::test::TempProgramFolder pf;
    QFile xls(vt::test::sourceDir() + "/tests/transfer/fixtures/orders-gap.xls");
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    pf.writeFile("cut.xls", xls.readAll().left(2048));
    QFile::copy(vt::test::sourceDir() + "/tests/transfer/fixtures/orders-damaged.xls", pf.file("sheet.xls"));
    writeXlsx(pf.file("whole.xlsx"));
    QFile f(pf.file("whole.xlsx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    pf.writeFile("cut.xlsx", whole.left(whole.size() / 2));
    pf.writeFile("damaged.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x7f'));
    pf.writeFile("empty.xls", QByteArray());
    struct Case {
        const char* file;
        const char* message;
    };
    for (const Case& c : {Case{"cut.xlsx", "表格文件已损坏或不完整，无法读取！"},
                          Case{"damaged.xls", "表格文件已损坏或不完整，无法读取！"},
                          Case{"cut.xls", "表格文件已损坏或不完整，无法读取！"},
                          Case{"sheet.xls", "表格文件已损坏或不完整，无法读取！"},
                          Case{"empty.xls", "表格文件是空的！"},
                          Case{"missing.xls", "Excel表格文件打开失败,请输入正确的文件名或关闭已打开的Excel！"}}) {
        SheetRows rows;
        QString error;
        EXPECT_FALSE(readSpreadsheet(pf.file(c.file), &rows, &error)) << c.file;
        EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.file;
        EXPECT_TRUE(rows.isEmpty());
    }
}

// One cell at column XFD in each of 20,000 rows: a file of a few KB that a padded reader
// expands to gigabytes. It is refused with the message naming the bounds, fast.
TEST(Spreadsheet, WideSheetIsRefusedNamingTheLimit)
{
    vt::test::TempProgramFolder pf;
    QByteArray xml = "<worksheet><sheetData>";
    for (int r = 1; r <= 20000; ++r)
        xml += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    xml += "</sheetData></worksheet>";
    writeSheetXlsx(pf.file("wide.xlsx"), xml);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(QFileInfo(pf.file("wide.xlsx")).size(), 200 * 1024);
    QElapsedTimer t;
    t.start();
    SheetRows rows;
    QString error;
    EXPECT_FALSE(readSpreadsheet(pf.file("wide.xlsx"), &rows, &error));
    EXPECT_EQ(error, sheetLimitMessage());
    EXPECT_TRUE(error.contains(QString::number(kMaxSheetColumns)));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_LT(t.elapsed(), 5000);

    // Past the row bound, and a row number far beyond it, are refused alike.
    for (const QByteArray& last : {QByteArray::number(kMaxSheetRows + 1), QByteArray("1048576")}) {
        writeSheetXlsx(pf.file("tall.xlsx"), "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\""
                                                 + last + "\"><c r=\"A" + last + "\"><v>2</v></c></row></sheetData></worksheet>");
        EXPECT_FALSE(readSpreadsheet(pf.file("tall.xlsx"), &rows, &error)) << last.constData();
        EXPECT_EQ(error, sheetLimitMessage());
    }
}

// Within the bounds a row holds only the cells it has: one cell at the last allowed column.
TEST(Spreadsheet, RowsStaySparse)
{
    vt::test::TempProgramFolder pf;
    QByteArray xml = "<worksheet><sheetData>";
    for (int r = 1; r <= 2000; ++r)
        xml += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r)
            + "</v></c><c r=\"IV" + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>far</t></is></c></row>";
    xml += "</sheetData></worksheet>";
    writeSheetXlsx(pf.file("sparse.xlsx"), xml);
    ASSERT_FALSE(HasFatalFailure());
    SheetRows rows;
    QString error;
    ASSERT_TRUE(readSpreadsheet(pf.file("sparse.xlsx"), &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 2000);
    for (const SheetRow& r : rows)
        ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(rows[9].value(0), "10");
    EXPECT_EQ(rows[9].value(255), "far");
    EXPECT_EQ(rows[9].value(100), QString());
}

// An .xls that is really an HTML page: spans count as the rows, columns and cells they cover,
// and are counted before the table is laid out (300 rows of colspan=20000 took 36 s and 712 MB).
TEST(Spreadsheet, SpansOfAnHtmlPageCountAgainstTheBounds)
{
    vt::test::TempProgramFolder pf;
    struct Case {
        const char* name;
        QByteArray row;
        int rows;
        bool ok;
    };
    const Case cases[] = {
        {"colspan", "<tr><td colspan=20000>x</td></tr>", 300, false},
        {"quoted colspan", "<tr><td COLSPAN = \"300\">x</td></tr>", 2, false},
        {"rowspan", "<tr><td rowspan='200000'>x</td></tr>", 1, false},
        {"wide rows of plain cells", "<tr>" + QByteArray("<td>1</td>").repeated(300) + "</tr>", 2, false},
        {"spans within the bounds", "<tr><td colspan=3>收件人</td><td rowspan=2>电话</td></tr>", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf.writeFile("page.xls", "<html><body><table>" + c.row.repeated(c.rows) + "</table></body></html>");
        QElapsedTimer t;
        t.start();
        SheetRows rows;
        QString error;
        EXPECT_EQ(readSpreadsheet(pf.file("page.xls"), &rows, &error), c.ok) << error.toStdString();
        if (!c.ok)
            EXPECT_EQ(error, sheetLimitMessage());
        EXPECT_LT(t.elapsed(), 3000);
    }
}

// Text sheets (CSV under an .xls name) in UTF-8 and UTF-16 read as their text; other bytes are refused.
TEST(Spreadsheet, CsvSheetsInEveryMarkedEncoding)
{
    vt::test::TempProgramFolder pf;
    const QString text = QStringLiteral("收件人,电话\r\n张三,138\r\n");
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar ch : text)
        utf16le += char(ch.unicode() & 0xFF), utf16le += char(ch.unicode() >> 8);
    const struct { const char* name; QByteArray bytes; } files[] = {
        {"gbk", vt::text::toGbk(text)},
        {"utf8", text.toUtf8()},
        {"utf8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf16", utf16le},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        pf.writeFile("t.xls", f.bytes);
        SheetRows rows;
        QString error;
        ASSERT_TRUE(readSpreadsheet(pf.file("t.xls"), &rows, &error)) << error.toStdString();
        EXPECT_EQ(table(rows), "收件人|电话\n张三|138");
    }
    pf.writeFile("t.xls", QByteArray("a,b\r\n\x80\xFF\x80,c\r\n"));
    SheetRows rows;
    QString error;
    EXPECT_FALSE(readSpreadsheet(pf.file("t.xls"), &rows, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("编码"))) << error.toStdString();
}

// A cell longer than a field of the text imports refuses the sheet as it is read, naming its
// row, whether the text is shared, inline or in rich text runs; a shared string no cell shows
// refuses nothing. A text far past any field is refused from the bytes, before a string is made
// of it.
TEST(Spreadsheet, CellsLongerThanAFieldAreRefusedAsTheSheetIsRead)
{
    vt::test::TempProgramFolder pf;
    const QByteArray longText = QString(kMaxFieldChars + 1, u'路').toUtf8();
    const QByteArray half = QString(kMaxFieldChars / 2 + 1, u'路').toUtf8();
    int books = 0;
    const auto book = [&](const QByteArray& shared, const QByteArray& rowsXml) {
        int err = 0;
        const QString path = pf.file(QStringLiteral("book%1.xlsx").arg(++books));
        zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(zip, nullptr);
        const QByteArray sst = "<sst><si><t>收件人</t></si>" + shared + "</sst>";
        const QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + rowsXml
            + "</sheetData></worksheet>";
        for (const auto& [name, bytes] : {std::pair{"xl/sharedStrings.xml", &sst}, std::pair{"xl/worksheets/sheet1.xml", &sheet}})
            EXPECT_GE(zip_file_add(zip, name, zip_source_buffer(zip, bytes->constData(), zip_uint64_t(bytes->size()), 0),
                                   ZIP_FL_ENC_UTF_8),
                      0);
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    };
    const QByteArray plainRow = "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>";
    const struct {
        const char* name;
        QString path;
        QString message;
    } cases[] = {
        {"shared, shown in row 3", book("<si><t>" + longText + "</t></si>", plainRow + "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c></row>"),
         fieldLimitMessage(3)},
        {"shared, shown nowhere", book("<si><t>" + longText + "</t></si>", plainRow), QString()},
        {"rich text runs", book("<si><r><t>" + half + "</t></r><r><t>" + half + "</t></r></si>",
                                "<row r=\"2\"><c r=\"C2\" t=\"s\"><v>1</v></c></row>"),
         fieldLimitMessage(2)},
        {"inline", book({}, "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>" + longText + "</t></is></c></row>"),
         fieldLimitMessage(4)},
        {"far past any field", book("<si><t>" + QByteArray(48 * 1024 * 1024, 'x') + "</t></si>", plainRow),
         sheetTextLimitMessage()},
        // 7,000 characters are 21,000 bytes: read whole, and refused only where a cell shows them.
        {"seven thousand characters shown nowhere", book("<si><t>" + QString(7000, u'路').toUtf8() + "</t></si>", plainRow),
         QString()},
        {"seven thousand characters shown in row 5",
         book("<si><t>" + QString(7000, u'路').toUtf8() + "</t></si>", plainRow + "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>1</v></c></row>"),
         fieldLimitMessage(5)},
        {"a tag of a megabyte", book({}, "<row r=\"2\" x=\"" + QByteArray(1024 * 1024 + 1, 'a') + "\"/>"),
         sheetTagLimitMessage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRows rows;
        QString error;
        EXPECT_EQ(readSpreadsheet(c.path, &rows, &error), c.message.isEmpty());
        EXPECT_EQ(error, c.message);
    }
    EXPECT_TRUE(sheetTextLimitMessage().contains(QString::number(kMaxFieldChars)));
    EXPECT_TRUE(sheetTagLimitMessage().contains(QStringLiteral("标记超过1024KB"))) << sheetTagLimitMessage().toStdString();

    // A CSV sheet alike.
    pf.writeFile("long.csv", "a,b\n1,2\n3," + longText + "\n");
    SheetRows rows;
    QString error;
    EXPECT_FALSE(readSpreadsheet(pf.file("long.csv"), &rows, &error));
    EXPECT_EQ(error, fieldLimitMessage(3));
}

// A zero byte in a CSV file is refused as the platform reports' reader refuses it, never kept
// inside a field.
TEST(Spreadsheet, AZeroByteInACsvFileRefusesIt)
{
    vt::test::TempProgramFolder pf;
    static const char csv[] = "收件人,电话\n张三,1380\0\0\0013\n李四,1390\n";
    pf.writeFile("zero.csv", QByteArray(csv, sizeof csv - 1));
    SheetRows rows;
    QString error;
    EXPECT_FALSE(readSpreadsheet(pf.file("zero.csv"), &rows, &error));
    EXPECT_EQ(error, vt::transfer::zeroByteMessage("zero.csv", 1));
    EXPECT_TRUE(rows.isEmpty());
}

namespace {

// An archive member written as it is made: `part(i)` for i from 0 to count - 1 between head
// and tail, handed to libzip a block at a time, never whole in memory.
struct StreamedMember {
    QByteArray head, tail;
    qint64 count = 0;
    std::function<QByteArray(qint64)> part;
    qint64 next = -1; // -1: the head is next; count: the tail; count + 1: done
    QByteArray pending;
    qint64 written = 0;
    zip_error_t error;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* m = static_cast<StreamedMember*>(self);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            m->next = -1;
            m->pending.clear();
            m->written = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            while (m->pending.size() < qsizetype(len) && m->next <= m->count) {
                m->pending += m->next < 0 ? m->head : m->next == m->count ? m->tail : m->part(m->next);
                ++m->next;
            }
            const qsizetype n = std::min<qsizetype>(qsizetype(len), m->pending.size());
            std::memcpy(data, m->pending.constData(), size_t(n));
            m->pending.remove(0, n);
            m->written += n;
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&m->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

void addStreamed(zip_t* zip, const char* name, StreamedMember* m)
{
    zip_error_init(&m->error);
    zip_source_t* src = zip_source_function(zip, &StreamedMember::callback, m);
    ASSERT_NE(src, nullptr);
    const zip_int64_t i = zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0) << zip_strerror(zip);
    ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_DEFLATE, 1), 0);
}

QString address(qint64 i)
{
    return QStringLiteral("浙江省杭州市西湖区") + QString(212, u'路') + QString::number(i) + u'号';
}

} // namespace

// A sheet of 100,000 rows (the row bound) whose orders have an address and a buyer's message
// of over 200 characters each: the sheet's XML and its shared texts are each past 64 MB. The
// workbook is read whole and right, neither refused as damaged nor read with empty texts.
TEST(Spreadsheet, ASheetWithinTheBoundsWithLargePartsIsReadWhole)
{
    vt::test::TempProgramFolder pf;
    constexpr qint64 orders = kMaxSheetRows - 1;
    const auto message = [](qint64 i) { return QString(200, u'留') + QString::number(i); };
    StreamedMember shared, sheet;
    shared.head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst count=\"99999\">";
    shared.tail = "</sst>";
    shared.count = orders;
    shared.part = [](qint64 i) { return "<si><t>" + address(i + 1).toUtf8() + "</t></si>"; };
    sheet.head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet><sheetData><row r=\"1\">"
                 "<c r=\"A1\" t=\"inlineStr\"><is><t>地址</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>留言</t></is></c>"
                 "<c r=\"C1\" t=\"inlineStr\"><is><t>数量</t></is></c></row>";
    sheet.tail = "</sheetData></worksheet>";
    sheet.count = orders;
    sheet.part = [&message](qint64 i) {
        const QByteArray r = QByteArray::number(i + 2);
        return "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c><c r=\"B" + r
            + "\" t=\"inlineStr\"><is><t>" + message(i).toUtf8() + "</t></is></c><c r=\"C" + r + "\"><v>"
            + QByteArray::number(i % 9 + 1) + "</v></c></row>";
    };
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(pf.file("orders.xlsx")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(zip, nullptr);
    ASSERT_NO_FATAL_FAILURE(addStreamed(zip, "xl/sharedStrings.xml", &shared));
    ASSERT_NO_FATAL_FAILURE(addStreamed(zip, "xl/worksheets/sheet1.xml", &sheet));
    ASSERT_EQ(zip_close(zip), 0);
    ASSERT_GT(shared.written, 64LL * 1024 * 1024);
    ASSERT_GT(sheet.written, 64LL * 1024 * 1024);

    SheetRows rows;
    QString error;
    ASSERT_TRUE(readSpreadsheet(pf.file("orders.xlsx"), &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), kMaxSheetRows);
    EXPECT_EQ(rowTexts(rows[0]), (QStringList{"地址", "留言", "数量"}));
    for (const qint64 i : {qint64(0), qint64(4321), orders - 1})
        EXPECT_EQ(rowTexts(rows[qsizetype(i + 1)]), (QStringList{address(i + 1), message(i), QString::number(i % 9 + 1)})) << i;
}

// No sheet shows more texts than it has cells: a workbook listing more shared texts keeps no more
// of them, and a cell showing one past them refuses the sheet naming the bounds.
TEST(Spreadsheet, SharedTextsPastTheCellBoundAreNotKept)
{
    vt::test::TempProgramFolder pf;
    StreamedMember shared;
    shared.head = "<sst>";
    shared.tail = "</sst>";
    shared.count = kMaxSheetCells + 1;
    shared.part = [](qint64 i) { return i == 0 ? QByteArray("<si><t>收件人</t></si>") : QByteArray("<si/>"); };
    for (const qint64 shown : {qint64(0), kMaxSheetCells}) {
        SCOPED_TRACE(shown);
        const QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>" + QByteArray::number(shown)
            + "</v></c></row></sheetData></worksheet>";
        int err = 0;
        zip_t* zip = zip_open(QFile::encodeName(pf.file("texts.xlsx")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(zip, nullptr);
        ASSERT_NO_FATAL_FAILURE(addStreamed(zip, "xl/sharedStrings.xml", &shared));
        ASSERT_GE(zip_file_add(zip, "xl/worksheets/sheet1.xml", zip_source_buffer(zip, sheet.constData(), zip_uint64_t(sheet.size()), 0),
                               ZIP_FL_ENC_UTF_8),
                  0);
        ASSERT_EQ(zip_close(zip), 0);
        SheetRows rows;
        QString error;
        if (shown == 0) {
            ASSERT_TRUE(readSpreadsheet(pf.file("texts.xlsx"), &rows, &error)) << error.toStdString();
            EXPECT_EQ(table(rows), "收件人");
        } else {
            EXPECT_FALSE(readSpreadsheet(pf.file("texts.xlsx"), &rows, &error));
            EXPECT_EQ(error, sheetLimitMessage());
        }
    }
}
