// Spreadsheet files read as the texts their cells show, whatever their name says.
#include "transfer/Spreadsheet.h"

#include "platform/text/Gbk.h"
#include "tests/support/ProgramFolder.h"

#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

using namespace vt::transfer;

namespace {

// Flattens the rows to one text, with | between cells and a line break between rows, so a failed
// comparison prints the whole sheet. A missing row shows as an empty line and a missing cell as
// two adjacent bars.
std::string table(const QList<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join(u'|');
    return out.join(u'\n').toStdString();
}

// A small workbook written part by part: shared and inline strings, a number, a date style.
void writeXlsx(const QString& path)
{
    // The ASSERT macros return only from this function, so a caller has to check HasFatalFailure
    // before it uses the file.
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(zip, nullptr);
    // Growing this list moves the QByteArray handles but not their bytes, so pointers already
    // given to libzip stay valid. It has to live until zip_close below.
    QList<QByteArray> keep; // libzip reads the buffers when the archive is closed
    auto add = [&](const char* name, const QString& text) {
        keep.append(text.toUtf8());
        // The final 0 tells libzip not to free the buffer, which keep owns.
        zip_source_t* src = zip_source_buffer(zip, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8), 0);
    };
    add("[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>");
    // The sheet is reachable only by following rId7 into the relationships part to
    // worksheets/orders.xml; a reader that assumes a fixed sheet file name would find nothing.
    add("xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"订单\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId7\" Target=\"worksheets/orders.xml\"/></Relationships>");
    // The third string is split into two formatted runs that must be joined, with the space at the
    // end of the first one kept: O'Brien "老".
    add("xl/sharedStrings.xml", "<sst><si><t>收件人</t></si><si><t>电话</t></si><si><r><t>O'Brien </t></r>"
                                "<r><t>\"老\"</t></r></si></sst>");
    // Cell style 1 points to the custom format 164, a date pattern. That is the only sign that the
    // number in D2 is a date.
    add("xl/styles.xml", "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d\"/></numFmts>"
                         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>");
    // Column B and row 3 are left out altogether, as spreadsheet programs do with empty cells, so
    // positions must come from the r attributes. In D2 the serial 45356 is 2024-03-05 and the
    // fraction .4166666667 is ten o'clock, which the date format does not show.
    add("xl/worksheets/orders.xml",
        "<worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>日期</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>金额</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"C2\"><v>13800000000</v></c>"
        "<c r=\"D2\" s=\"1\"><v>45356.4166666667</v></c><c r=\"E2\"><v>12.5</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>100%棉</t></is></c><c r=\"E4\"><v>20.0</v></c></row>"
        "</sheetData></worksheet>");
    // The archive is written here, so this is also where a bad part or an unwritable path would
    // come to light.
    ASSERT_EQ(zip_close(zip), 0);
}

} // namespace

// Whole numbers lose their decimal point, a phone number of eleven digits does not turn into
// exponent form, and the binary residue of 0.1 + 0.2 is rounded away.
TEST(Spreadsheet, NumbersAsGeneralFormatShowsThem)
{
    EXPECT_EQ(generalNumberText(20.0), "20");
    EXPECT_EQ(generalNumberText(12.5), "12.5");
    EXPECT_EQ(generalNumberText(13800000000.0), "13800000000");
    EXPECT_EQ(generalNumberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(generalNumberText(-3), "-3");
}

// Three kinds of content under the same .xls extension, each of which must be recognised from the
// content. The rows list is reused, so each reading must also replace what the one before left in
// it.
TEST(Spreadsheet, FilesByTheirFirstBytes)
{
    vt::test::TempProgramFolder pf;
    writeXlsx(pf.file("book.xls")); // an xlsx under an .xls name
    ASSERT_FALSE(HasFatalFailure());
    QList<QStringList> rows;
    QString error;
    ASSERT_TRUE(readSpreadsheet(pf.file("book.xls"), &rows, &error)) << error.toStdString();
    // The absent column B comes back as an empty cell and the absent row 3 as an empty row, which
    // keeps cells under their headings; 20.0 reads as 20.
    EXPECT_EQ(table(rows), "收件人||电话|日期|金额\n"
                           "O'Brien \"老\"||13800000000|2024-03-05|12.5\n"
                           "\n"
                           "100%棉||||20");

    // GBK text with a quoted cell: the comma inside the quotes must not split it.
    pf.writeFile("csv.xls", vt::text::toGbk(QStringLiteral("收件人,电话\r\n\"O'Brien, Jr\",138\r\n")));
    ASSERT_TRUE(readSpreadsheet(pf.file("csv.xls"), &rows, &error)) << error.toStdString();
    EXPECT_EQ(table(rows), "收件人|电话\nO'Brien, Jr|138");

    // An HTML table in UTF-8; the apostrophe and dashes in 5'-- must arrive as plain text.
    pf.writeFile("page.xls", QStringLiteral("<html><body><table><tr><td>收件人</td><td>电话</td></tr>"
                                            "<tr><td>张三</td><td>5'--</td></tr></table></body></html>").toUtf8());
    ASSERT_TRUE(readSpreadsheet(pf.file("page.xls"), &rows, &error)) << error.toStdString();
    EXPECT_EQ(table(rows), "收件人|电话\n张三|5'--");
}

// A hand-made BIFF8 workbook (scripts/make-xls.py) read through freexl: a gap in the header row,
// a missing row, a telephone stored as a number, RK integers and date cells.
TEST(Spreadsheet, HandMadeXls)
{
    QList<QStringList> rows;
    QString error;
    ASSERT_TRUE(readSpreadsheet(QStringLiteral(VT_SOURCE_DIR "/tests/transfer/fixtures/orders-gap.xls"), &rows, &error))
        << error.toStdString();
    // The unnamed eighth column stays in place, so x still stands under 备注. The last row ends at
    // its eighth cell: rows are not padded to the width of the header.
    EXPECT_EQ(table(rows), "收货人|手机|收货地址|宝贝名称|数量|单价|日期||备注\n"
                           "O'Brien \"老\"|13800000000|浙江省杭州市西湖区文三路1号|100%棉 T恤|2|12.5|2024-03-05||x\n"
                           "\n"
                           "张三|0571-88880000|北京市朝阳区建国路1号|袜子|1|3|2024-03-06|gap");
}

// Each damaged file must give its message and no rows, rather than the part that could still be
// read.
TEST(Spreadsheet, DamagedFilesAreRefused)
{
    vt::test::TempProgramFolder pf;
    QFile xls(QStringLiteral(VT_SOURCE_DIR "/tests/transfer/fixtures/orders-gap.xls"));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    // The beginning is intact, so the file is still taken for an .xls and the damage shows only
    // while reading on.
    pf.writeFile("cut.xls", xls.readAll().left(2048));
    QFile::copy(QStringLiteral(VT_SOURCE_DIR "/tests/transfer/fixtures/orders-damaged.xls"), pf.file("sheet.xls"));
    writeXlsx(pf.file("whole.xlsx"));
    QFile f(pf.file("whole.xlsx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    // A zip archive keeps its directory at the end, so the first half has its opening bytes but no
    // list of parts.
    pf.writeFile("cut.xlsx", whole.left(whole.size() / 2));
    // Starts as an .xls does and goes on with filler, so a good beginning alone must not be
    // enough.
    pf.writeFile("damaged.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x7f'));
    pf.writeFile("empty.xls", QByteArray());
    struct Case {
        const char* file;
        const char* message;
    };
    // Damaged, empty and unopenable files are told apart by message; missing.xls is never created,
    // which gives the third one.
    for (const Case& c : {Case{"cut.xlsx", "表格文件已损坏或不完整，无法读取！"},
                          Case{"damaged.xls", "表格文件已损坏或不完整，无法读取！"},
                          Case{"cut.xls", "表格文件已损坏或不完整，无法读取！"},
                          Case{"sheet.xls", "表格文件已损坏或不完整，无法读取！"},
                          Case{"empty.xls", "表格文件是空的！"},
                          Case{"missing.xls", "Excel表格文件打开失败,请输入正确的文件名或关闭已打开的Excel！"}}) {
        // Fresh for each case, so an empty list at the end means that the reader itself added
        // nothing.
        QList<QStringList> rows;
        QString error;
        EXPECT_FALSE(readSpreadsheet(pf.file(c.file), &rows, &error)) << c.file;
        EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.file;
        EXPECT_TRUE(rows.isEmpty());
    }
}
