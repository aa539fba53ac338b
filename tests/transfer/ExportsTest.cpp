// Order exports: the bytes of book.xls and bookl.csv, an xlsx read back with the import's reader,
// the rows each command takes, and a write that fails.
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PressShown.h"
#include "tests/transfer/HistoryFixture.h"
#include "transfer/Exports.h"
#include "transfer/HistoryGrid.h"
#include "transfer/Spreadsheet.h"
#include "transfer/TForm20.h"
#include "tests/support/FileBytes.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vt::transfer;
using vt::test::at;
using vt::test::insertShou;

namespace {

using vt::test::readAll;

// Checks the export writers from two sides. The format tests call them with rows built in memory
// and compare GBK bytes or decoded text. The command tests store orders, load the list, pick a
// menu entry and read the file it left in the temporary program folder. The list has to be loaded
// first, because the commands work from it, and the order test requeries it after changing the
// database.
TEST(ExportFormats, HtmlTableBytesEscapeTheirValues)
{
    // The last value marks a number column. There -12.5 is written without the text class, while
    // <b>&1 is no plain number and gets both the class and the HTML escapes. 0012 sits in a text
    // column and keeps its zeros.
    const QList<ExportColumn> cols = {{"订单号", "订单号", 160, CellKind::Text},
                                      {"付款总额", "付款总额", 120, CellKind::Right, true}};
    const QByteArray html = exportHtml(cols, {{"5'--", "<b>&1"}, {"0012", "-12.5"}});
    const QString expected = QString::fromUtf8(
        "<meta http-equiv='Content-Type' content='text/html; charset=gbk'><style type='text/css'><!--.STYLE1 {font-size: 16px;}"
        "@page{margin:.98in .2in .98in .2in;mso-header-margin:.51in;mso-footer-margin:.51in;}"
        "td.t{mso-number-format:\"\\@\";}--></style><body>"
        "<table width='92%' border='1' align='center'><tr><td width='160' align='center'>订单号</td>"
        "<td width='120' align='center'>付款总额</td></tr><tr><td align='left' class='t' style= 'vnd.ms-excel.numberformat:@'>"
        "5'--</td><td align='right' class='t' style= 'vnd.ms-excel.numberformat:@'>&lt;b&gt;&amp;1</td></tr>"
        "<tr><td align='left' class='t' style= 'vnd.ms-excel.numberformat:@'>0012</td><td align='right'>-12.5</td></tr>"
        "</table></body>");
    // Compared as GBK bytes, since the meta tag declares charset=gbk and a reader decodes the file
    // by it.
    EXPECT_EQ(html, vt::text::toGbk(expected));
    EXPECT_FALSE(html.contains('\n'));
}

TEST(ExportFormats, CsvBytesQuoteWhatWouldSplitAField)
{
    QStringList row;
    // A row has 24 values in the order of the heading, so the tests fill in blanks and set only
    // the positions they need.
    for (int i = 0; i < 24; ++i)
        row << QString();
    row[0] = "T1";
    row[2] = "100%棉,白";
    row[19] = "say \"hi\"\nnow";
    const QByteArray csv = customExportCsv({row});
    // Splitting at \n leaves the \r on each line, which is why the heading is expected to end in
    // \r.
    const QList<QByteArray> lines = csv.split('\n');
    EXPECT_TRUE(csv.startsWith(vt::text::toGbk(QString::fromUtf8("物流订单号(唯一标识),面单号（必填）,商品名称(必填),数量（必填）,"))));
    EXPECT_TRUE(lines[0].endsWith(vt::text::toGbk(QString::fromUtf8("重量(KG),保价金额\r"))));
    // The message at position 19 holds a line break of its own, so lines[1] would stop inside the
    // quoted field. The data is taken from behind the first \r\n instead.
    const QByteArray data = csv.mid(csv.indexOf("\r\n") + 2);
    // The first two cells carry an apostrophe even when empty: T1 and a blank second value come
    // out as 'T1,' together. A comma, quote or line break puts a cell in quotes, and a quote
    // inside it is doubled.
    EXPECT_EQ(data, vt::text::toGbk(QString::fromUtf8("'T1,',\"100%棉,白\",,,,,,,,,,,,,,,,,\"say \"\"hi\"\"\nnow\",,,,\r\n")));
}

// A buyer's name or message beginning with a formula character is written so that a spreadsheet
// shows it as text; amounts stay numbers.
TEST(ExportFormats, CsvCellsNeverBecomeFormulas)
{
    // A leading =, +, -, @ or tab gets an apostrophe in front. -12.5 also starts with a minus but
    // is a plain number and stays as it is, and the = in 张=三 is not the first character.
    // csvTextCell() leaves quotes inside a value undoubled, as the HYPERLINK case shows; that
    // belongs to the writing of the whole row.
    const struct { const char* value; const char* written; } cases[] = {
        {"=HYPERLINK(\"http://x\",\"点\")", "'=HYPERLINK(\"http://x\",\"点\")"},
        {"+86 138", "'+86 138"},
        {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\t=1", "'\t=1"},
        {"-12.5", "-12.5"},
        {"张=三", "张=三"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvTextCell(QString::fromUtf8(c.value)), QString::fromUtf8(c.written)) << c.value;
    // The same marking has to survive the whole row writer, in the product name as well as in the
    // message.
    QStringList row(24);
    row[0] = "T1";
    row[2] = "=1+1";
    row[19] = "@留言";
    const QByteArray csv = customExportCsv({row});
    const QString data = vt::text::fromGbk(csv.mid(csv.indexOf("\r\n") + 2));
    EXPECT_TRUE(data.startsWith(QStringLiteral("'T1,','=1+1,"))) << data.toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral(",'@留言,"))) << data.toStdString();
}

// Codes in text columns stay text in a spreadsheet (a phone's leading 0, a long number); the
// amounts and quantities stay numbers.
TEST(ExportFormats, CsvCodesInTextColumnsAreMarkedAsText)
{
    QStringList row(24);
    row[0] = "T1";
    row[2] = "1234567890123456789"; // 品名
    row[3] = "2";                   // 总数量
    row[9] = "013800000001";        // 手机
    row[11] = "+8613800000002";     // shop:电话
    row[16] = "310000";             // shop:邮编
    row[18] = "12.50";              // 代收金额
    row[21] = "0571-88886666";      // 固话
    row[22] = "1.5";                // 重量
    // No value here holds a comma or a line break, so the second line is the whole row and splits
    // into exactly 24 cells. trimmed() takes off the \r; the blank last cell stays because split()
    // keeps empty parts.
    const QString data = vt::text::fromGbk(customExportCsv({row}).split('\n').value(1));
    const QStringList cells = data.trimmed().split(u',');
    ASSERT_EQ(cells.size(), 24) << data.toStdString();
    EXPECT_EQ(cells[2], "'1234567890123456789");
    EXPECT_EQ(cells[3], "2");
    EXPECT_EQ(cells[9], "'013800000001");
    EXPECT_EQ(cells[11], "'+8613800000002");
    EXPECT_EQ(cells[16], "'310000");
    EXPECT_EQ(cells[18], "12.50");
    // The hyphen means this is not a number, and no formula character leads it, so it gets no
    // apostrophe, unlike the all-digit 013800000001.
    EXPECT_EQ(cells[21], "0571-88886666");
    EXPECT_EQ(cells[22], "1.5");
}

// The HTML table marks every cell as text, in both forms of it, but a plain number in a number
// column: a formula, a long number, a phone or a code stays as it was written.
TEST(ExportFormats, HtmlCellsAreTextButPlainAmounts)
{
    const QString text = QStringLiteral(" class='t' style= 'vnd.ms-excel.numberformat:@'>");
    // The number flag decides together with the value, not the alignment. In a number column 007,
    // 1E+20 and a 19-digit number are still marked as text, because a spreadsheet would change how
    // they look; -12.5, 0 and an empty value are not. Outside number columns even an empty cell is
    // marked.
    const struct { CellKind kind; bool number; const char* value; bool marked; } cases[] = {
        {CellKind::Left, false, "=HYPERLINK(\"http://x\",\"点\")", true},
        {CellKind::Left, false, "013800000000", true},
        {CellKind::Text, false, "3012345678901234567", true},
        {CellKind::Left, false, "12", true},
        {CellKind::Left, false, "", true},
        {CellKind::Right, true, "-2+3+cmd|' /C calc'!A0", true},
        {CellKind::Centre, true, "@SUM(A1:A9)", true},
        {CellKind::Centre, true, "007", true},
        {CellKind::Centre, true, "1E+20", true},
        {CellKind::Right, true, "3012345678901234567", true},
        {CellKind::Right, true, "-12.5", false},
        {CellKind::Centre, true, "0", false},
        {CellKind::Centre, true, "", false},
    };
    for (const auto& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        const QList<ExportColumn> cols = {{"x", "x", 100, c.kind, c.number}};
        for (const QByteArray& html : {exportHtml(cols, {{value}}), customExportHtml(cols, {{value}})}) {
            const QString s = vt::text::fromGbk(html);
            // With one column and one row the last <td is the data cell; the one before it is the
            // heading.
            const QString cell = s.mid(s.lastIndexOf(QStringLiteral("<td")));
            EXPECT_EQ(cell.contains(text + value.toHtmlEscaped() + "</td>"), c.marked) << cell.toStdString();
            // Marked or not, the cell must end with the escaped value itself, so a missing mark
            // never hides a changed text.
            EXPECT_TRUE(cell.contains(value.toHtmlEscaped() + "</td>")) << cell.toStdString();
        }
    }
}

TEST(ExportFormats, XlsxReadsBackAndAFailedWriteIsReported)
{
    vt::test::TempProgramFolder pf;
    QString err;
    const QList<ExportColumn> cols = {{"订单号", "订单号", 1, CellKind::Text}, {"收件人", "收件人", 1, CellKind::Left}};
    ASSERT_TRUE(writeXlsx(pf.file("a.xlsx"), cols, {{"0012", "O'Brien"}, {"", "100%棉"}}, &err)) << err.toStdString();
    SheetRows rows;
    ASSERT_TRUE(readSpreadsheet(pf.file("a.xlsx"), &rows, &err)) << err.toStdString();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rowTexts(rows[0]), QStringList({"订单号", "收件人"}));
    // 0012 keeps its zeros through the file, so the cell was not turned into the number 12.
    EXPECT_EQ(rowTexts(rows[1]), QStringList({"0012", "O'Brien"}));
    // The first cell of this row is empty. Reading by index shows that the blank does not shift
    // 100%棉 into the first column.
    EXPECT_EQ(rows[2].value(1), "100%棉");
    // A folder in the file's place: nothing replaced, the failure told.
    QDir(pf.path()).mkdir("book.xls");
    EXPECT_FALSE(replaceFile(pf.file("book.xls"), "x", &err));
    EXPECT_FALSE(writeXlsx(pf.file("book.xls"), cols, {}, &err));
    EXPECT_TRUE(QFileInfo(pf.file("book.xls")).isDir());
}

// Puts the order list and the tuser table of the main form on one connection, so that an export
// finds the orders and the sender in the same database.
class ExportCommands : public vt::test::HistoryDatabases {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp() returns only from that function. The macro ends this
        // one too, before Form1 is used half prepared.
        ASSERT_NO_FATAL_FAILURE(HistoryDatabases::SetUp());
        Form1->orders().rows().setConnection(&Form1->ADOConnection2);
        Form1->ADOTable1.setConnection(&Form1->ADOConnection2);
    }

    // Called after a test has stored its orders and its sender, so that both are there when the
    // datasets open. Sorting by tid gives the rows a fixed order.
    void openOrderList()
    {
        Form1->orders().rows().setSql("select * from shou order by tid");
        Form1->orders().rows().open();
        Form1->ADOTable1.setTable("tuser");
        Form1->ADOTable1.open();
    }
};

// Of the four orders only A and D belong in the file: B is ticked but has channel TB, and C has
// another channel but gid 0.
TEST_F(ExportCommands, TickedOrdersOfOtherChannelsInTheCustomLayout)
{
    work.exec("delete from tuser");
    // tuser is emptied first, so this is the only sender the export can take.
    work.exec("insert into tuser (用户名,姓名,电话,省,城市,区县,详址,邮编) values ('店','寄件人','0571','浙江省','杭州市','西湖区','文三路1号','310000')");
    insertShou(work, {{"tid", "A"}, {"订单号", "A"}, {"gid", 1}, {"channel", "OTHERS"}, {"快递单号", ""}, {"品名", "a,b"},
                      {"总数量", 2}, {"区", "西湖区"}, {"详细地址", "文一路"}, {"保价金额", QVariant()}});
    insertShou(work, {{"tid", "B"}, {"订单号", "B"}, {"gid", 1}, {"channel", "TB"}});
    insertShou(work, {{"tid", "C"}, {"订单号", "C"}, {"gid", 0}, {"channel", "JD"}});
    // Lower-case tb is not TB: the channel is compared with case, and D is exported as an order of
    // another channel.
    insertShou(work, {{"tid", "D"}, {"订单号", "D"}, {"gid", 1}, {"channel", "tb"}});
    openOrderList();
    vt::test::pickOrderMenu(Form1, "N25");
    ASSERT_TRUE(Form20);
    // Index 2 writes bookl.csv and index 1, further down, book.xls, both from the same ticked
    // orders and the same button.
    Form20->SetItemIndex(2);
    vt::test::pressShown(Form20->SpeedButton6);
    ASSERT_EQ(script.opened(), QStringList({pf.file("bookl.csv")}));
    const QList<QByteArray> lines = readAll(pf.file("bookl.csv")).split('\n');
    ASSERT_EQ(lines.size(), 4); // header, A, D, and the end
    const QString a = vt::text::fromGbk(lines[1]);
    EXPECT_TRUE(a.startsWith("'A,',\"a,b\",2,")) << a.toStdString();
    // The sender's phone and postcode stay text, the phone's leading 0 with it.
    EXPECT_TRUE(a.contains(",西湖区,文一路,,寄件人,'0571,浙江省,杭州市,西湖区,文三路1号,'310000,")) << a.toStdString();
    // 保价金额 is the last column and NULL in A, so the line ends with its comma and the \r.
    EXPECT_TRUE(a.endsWith(",\r"));
    EXPECT_TRUE(vt::text::fromGbk(lines[2]).startsWith("'D,"));

    Form20->SetItemIndex(1);
    vt::test::pressShown(Form20->SpeedButton6);
    const QString html = vt::text::fromGbk(readAll(pf.file("book.xls")));
    // The heading, A and D, the same orders as in the csv.
    EXPECT_EQ(html.count("<tr>"), 3);
    EXPECT_TRUE(html.contains("<td width='180' align='center' valign='bottom'>物流订单号(唯一标识)</td>"));

    // Nothing ticked.
    work.exec("update shou set gid=0");
    // The update went past the open dataset, which has to read gid again before the export can see
    // that nothing is ticked.
    Form1->orders().rows().requery();
    vt::test::pressShown(Form20->SpeedButton6);
    EXPECT_TRUE(script.wasShown("请勾选需要导出的订单！"));
}

TEST_F(ExportCommands, HistoryListExports)
{
    insertShou(hist, {{"tid", "H1"}, {"订单号", "0012"}, {"姓名", "O'Brien"}, {"快递单号", "YT1"}, {"channel", "TB"},
                      {"printime", at("2024-03-02 10:00:00")}, {"paytime", "2024-03-01 09:00:00"}});
    insertShou(hist, {{"tid", "H2"}, {"订单号", "0013"}, {"姓名", "<李>"}, {"channel", QVariant()}, {"付款总额", 12.5},
                      {"printime", at("2024-03-03 00:00:00")}});
    // Before the list was queried the exports do nothing.
    pickHistoryMenu(Form1->N34);
    EXPECT_TRUE(script.opened().isEmpty());
    Form1->DateTimePicker3->setDate(QDate(2024, 3, 1));
    Form1->DateTimePicker4->setDate(QDate(2024, 3, 31));
    Form1->ComboBox11->setCurrentText("00");
    vt::test::pressShown(Form1->SpeedButton31);
    // The query has to be finished before its rows are counted and exported.
    Form1->FinishHistoryQuery();
    ASSERT_EQ(Form1->MemTableEh3->recordCount(), 2);

    pickHistoryMenu(Form1->xls1);
    SheetRows rows;
    QString err;
    ASSERT_TRUE(readSpreadsheet(pf.file("booklme.xlsx"), &rows, &err));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value(0), "订单号");
    // H2 was printed later and comes first. Its print time is exactly midnight and reads back as a
    // date alone, while H1 below keeps its time of day. The empty cells behind it are not
    // returned, so H2 has four texts and H1 six.
    EXPECT_EQ(rowTexts(rows[1]), QStringList({"0013", "<李>", "", "2024-03-03"}));
    EXPECT_EQ(rowTexts(rows[2]), QStringList({"0012", "O'Brien", "YT1", "2024-03-02 10:00:00", "", "2024-03-01 09:00:00"}));

    pickHistoryMenu(Form1->xls2);
    const QString html = vt::text::fromGbk(readAll(pf.file("book.xls")));
    EXPECT_EQ(html.count("<tr>"), 2); // heading and the one 淘外 row
    EXPECT_TRUE(html.contains("&lt;李&gt;"));
    // H2 has a NULL channel and counts as an order of another channel; H1 is TB and left out. 12.5
    // is a plain amount, so its cell has no text mark.
    EXPECT_TRUE(html.contains("<td align='right'>12.5</td>"));
    EXPECT_EQ(script.opened().last(), pf.file("book.xls"));
}

} // namespace
