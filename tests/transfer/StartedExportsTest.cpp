// The exports pressed as a seller presses them in the program as it starts, their files read
// back by readers of their own: every file with buyers' data is its owner's alone (also one that
// replaces an older, readable file); book.xls runs no formula and keeps long numbers, phones and
// codes as text (LibreOffice reads it back where it is installed); the workbooks hold amounts and
// quantities as numbers and everything else as text; with no program to open a file the seller is
// told where it was written.
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "tests/transfer/HistoryFixture.h"
#include "platform/text/Gbk.h"
#include "transfer/HistoryGrid.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"
#include "tests/support/FileBytes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

using vt::test::insertShou;
using vt::test::waitUntil;

namespace {

// The values a seller's buyers may type, and those a spreadsheet would change.
const QString kOrderNo = QStringLiteral("3012345678901234567");
const QString kPhone = QStringLiteral("013800000000");
const QString kFormula = QStringLiteral("=1+1");
const QString kLink = QStringLiteral("=HYPERLINK(\"http://x\",\"点\")");
const QString kPostcode = QStringLiteral("010010");

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// One cell of a workbook as its XML holds it: a number ("n") or text ("s").
struct XlsxCell {
    QString type;
    QString text;
};

QByteArray zipEntry(zip_t* z, const char* name)
{
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0)
        return {};
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f)
        return {};
    QByteArray bytes(qsizetype(st.size), '\0');
    const zip_int64_t n = zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    return n == zip_int64_t(st.size) ? bytes : QByteArray();
}

// The cells of the first sheet by reference ("A2"), read from the workbook's XML.
QMap<QString, XlsxCell> xlsxCells(const QString& path)
{
    QMap<QString, XlsxCell> cells;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return cells;
    QStringList shared;
    QXmlStreamReader s(zipEntry(z, "xl/sharedStrings.xml"));
    while (!s.atEnd())
        if (s.readNextStartElement() && s.name() == QLatin1String("si"))
            shared << s.readElementText(QXmlStreamReader::IncludeChildElements);
    QXmlStreamReader x(zipEntry(z, "xl/worksheets/sheet1.xml"));
    zip_close(z);
    while (!x.atEnd()) {
        if (!x.readNextStartElement() || x.name() != QLatin1String("c"))
            continue;
        const QString ref = x.attributes().value("r").toString();
        const QString t = x.attributes().value("t").toString();
        const QString inner = x.readElementText(QXmlStreamReader::IncludeChildElements);
        // Shared, inline and formula strings are all text.
        const bool number = t.isEmpty() || t == QLatin1String("n");
        cells[ref] = {number ? QStringLiteral("n") : QStringLiteral("s"), t == QLatin1String("s") ? shared.value(inner.toInt()) : inner};
    }
    return cells;
}

std::string describe(const QMap<QString, XlsxCell>& cells)
{
    QStringList out;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        out << it.key() + ':' + it->type + '=' + it->text;
    return out.join(u' ').toStdString();
}

// The fields of a CSV line as written, quotes kept: a quoted field may hold commas.
QStringList csvFields(const QString& line)
{
    QStringList out(1);
    bool quoted = false;
    for (const QChar c : line) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted)
            out << QString();
        else
            out.last() += c;
    }
    return out;
}

using vt::test::readAll;

class StartedExports : public vt::test::ShownProgram {
protected:
    // One waiting order of another channel and its copy in the history, printed an hour ago;
    // an older book.xls that every account can read.
    void prepareFolder() override
    {
        vt::db::Connection work, hist;
        ASSERT_NO_FATAL_FAILURE(emptyOrderFiles(hist));
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        work.exec("update tuser set 邮编='310000'");
        const QDateTime now = vt::text::Clock::now();
        for (vt::db::Connection* c : {&work, &hist})
            insertShou(*c, {{"tid", "T1"}, {"订单号", kOrderNo}, {"orderno", 1}, {"ordercount", 1}, {"gid", 0},
                            {"outb", c == &hist ? 2 : 0}, {"statu", "等待发货"}, {"channel", "OTHERS"},
                            {"姓名", kFormula}, {"电话", kPhone}, {"手机", kPhone}, {"邮编", kPostcode},
                            {"省", "浙江省"}, {"城市", "杭州市"}, {"区", "西湖区"}, {"详细地址", kLink}, {"地址", kLink},
                            {"品名", "商品"}, {"数量", 2}, {"总数量", 2}, {"付款总额", 12.5}, {"保价金额", 3},
                            {"creatime", vt::text::dateTimeText(now.addSecs(-3600))},
                            {"pay_time", vt::text::dateTimeText(now.addSecs(-3600))},
                            {"printime", vt::db::toOleDate(now.addSecs(-3600))}});
        pf.writeFile("book.xls", "an earlier export");
        QFile::setPermissions(pf.file("book.xls"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    void SetUp() override
    {
        // A usual account's mask: what the program does not close itself stays readable by all.
        oldMask = ::umask(022);
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        script.clear(); // the login of the start
    }

    void TearDown() override
    {
        ShownProgram::TearDown();
        ::umask(oldMask);
    }

    // The order page with its one order ticked by 全选.
    void listTicked()
    {
        listAroundToday();
        ASSERT_EQ(Form1->GridRowCount(), 1);
        press(Form1->CheckBox1); // 全选
        ASSERT_EQ(Form1->orders().rows().valueAt(1, Form1->orders().rows().fieldIndex("gid")).toInt(), 1);
    }

    // 更多, then the entry `name` of the order list's menu.
    static void orderMenu(const char* name)
    {
        press(Form1->SpeedButton29); // 更多
        ASSERT_NO_FATAL_FAILURE(vt::test::pickMenuEntry(Form1->PopupMenu2, vt::test::orderMenuAction(Form1, QString::fromLatin1(name))));
    }

    // 订单导出--定制 in the format `caption`, then 确定.
    static void customExport(const QString& caption)
    {
        if (!Form20 || !Form20->isVisible())
            ASSERT_NO_FATAL_FAILURE(orderMenu("N25"));
        ASSERT_TRUE(Form20 && Form20->isVisible());
        QRadioButton* format = nullptr;
        for (QAbstractButton* b : Form20->Formats->buttons())
            if (b->text() == caption)
                format = qobject_cast<QRadioButton*>(b);
        ASSERT_NE(format, nullptr) << caption.toStdString();
        press(format, QPoint(6, format->height() / 2));
        ASSERT_TRUE(format->isChecked());
        press(Form20->SpeedButton6); // 确定
    }

    // 打印记录, 查询, then the entry `a` of the history list's menu, opened on its first row.
    void historyMenu(QAction* a)
    {
        if (!Form1->MemTableEh3->active()) {
            press(Form1->SpeedButton3);  // 打印记录
            press(Form1->SpeedButton31); // 查询
            ASSERT_TRUE(waitUntil([] { return !Form1->HistoryWorker; })) << script.texts().join('|').toStdString();
            QApplication::processEvents();
            ASSERT_EQ(Form1->MemTableEh3->recordCount(), 1);
        }
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromGridMenu(Form1->DBGridEh3, Form1->PopupMenu3, a, 0, 3));
    }

    mode_t oldMask = 022;
};

} // namespace

// Every export of the order list and the history list writes a file its owner alone can read,
// also where it replaces one that all could read; the workbooks hold amounts and quantities as
// numbers, order numbers, phones, postcodes and what a buyer typed as text.
TEST_F(StartedExports, EveryExportIsPrivateAndTheWorkbooksKeepNumbersAndText)
{
    ASSERT_NO_FATAL_FAILURE(listTicked());

    ASSERT_NO_FATAL_FAILURE(orderMenu("N7")); // 订单导出--简化
    const QString simple = pf.file("booklc.xlsx");
    ASSERT_EQ(script.opened(), QStringList{simple}) << script.texts().join('|').toStdString();
    EXPECT_EQ(modeOf(simple), 0600);
    QMap<QString, XlsxCell> cells = xlsxCells(simple);
    const struct {
        const char* ref;
        const char* type;
        QString text;
    } simpleCells[] = {
        {"A1", "s", QStringLiteral("订单号")}, {"A2", "s", kOrderNo}, {"B2", "s", kFormula}, {"C2", "s", kPhone},
        {"D2", "s", kLink}, {"G1", "s", QStringLiteral("实收总额")}, {"G2", "n", QStringLiteral("12.5")},
    };
    for (const auto& c : simpleCells) {
        EXPECT_EQ(cells.value(c.ref).type, c.type) << c.ref << ' ' << describe(cells);
        EXPECT_EQ(cells.value(c.ref).text, c.text) << c.ref << ' ' << describe(cells);
    }

    ASSERT_NO_FATAL_FAILURE(customExport(QStringLiteral("独立xls")));
    EXPECT_EQ(modeOf(pf.file("book.xls")), 0600);
    ASSERT_NO_FATAL_FAILURE(customExport(QStringLiteral("csv")));
    EXPECT_EQ(modeOf(pf.file("bookl.csv")), 0600);
    ASSERT_NO_FATAL_FAILURE(customExport(QStringLiteral("标准xls")));
    const QString custom = pf.file("booklm.xlsx");
    EXPECT_EQ(script.opened(), (QStringList{simple, pf.file("book.xls"), pf.file("bookl.csv"), custom}));
    EXPECT_EQ(modeOf(custom), 0600);
    cells = xlsxCells(custom);
    const struct {
        const char* ref;
        const char* type;
        QString text;
    } customCells[] = {
        {"A2", "s", kOrderNo},   {"D1", "s", QStringLiteral("数量（必填）")}, {"D2", "n", QStringLiteral("2")},
        {"E2", "s", kFormula},   {"I2", "s", kLink},                        {"J2", "s", kPhone},
        {"Q2", "s", "310000"},   {"U2", "s", kPostcode},                    {"X2", "n", QStringLiteral("3")},
    };
    for (const auto& c : customCells) {
        EXPECT_EQ(cells.value(c.ref).type, c.type) << c.ref << ' ' << describe(cells);
        EXPECT_EQ(cells.value(c.ref).text, c.text) << c.ref << ' ' << describe(cells);
    }

    // The history list's four exports.
    const struct {
        QAction* entry;
        const char* file;
    } history[] = {{Form1->xls1, "booklme.xlsx"}, {Form1->N34, "book.xls"}, {Form1->N35, "booklmt.xlsx"}, {Form1->xls2, "book.xls"}};
    for (const auto& h : history) {
        SCOPED_TRACE(h.entry->text().toStdString());
        QFile::setPermissions(pf.file("book.xls"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(historyMenu(h.entry));
        EXPECT_EQ(script.opened(), QStringList{pf.file(h.file)}) << script.texts().join('|').toStdString();
        EXPECT_EQ(modeOf(pf.file(h.file)), 0600);
    }
    cells = xlsxCells(pf.file("booklmt.xlsx"));
    EXPECT_EQ(cells.value("A2").type, "s") << describe(cells);
    EXPECT_EQ(cells.value("D2").text, kPhone) << describe(cells);
    EXPECT_EQ(cells.value("D2").type, "s") << describe(cells);
    EXPECT_EQ(cells.value("H2").type, "n") << describe(cells);
    EXPECT_EQ(cells.value("H2").text, "12.5") << describe(cells);
    // Each export said where its file went, also when a program showed it.
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("导出完成，文件已保存到：\n") + pf.file("book.xls")});
}

// The markup of book.xls: every cell that is not a plain amount is marked as text by a class
// whose rule sets the text format, in both forms of the table; the amounts are left plain.
TEST_F(StartedExports, BookXlsMarksEveryCellButTheAmountsAsText)
{
    ASSERT_NO_FATAL_FAILURE(listTicked());
    const QString rule = QStringLiteral("td.t{mso-number-format:\"\\@\";}--></style>");
    const QString text = QStringLiteral(" class='t' style= 'vnd.ms-excel.numberformat:@'>");

    ASSERT_NO_FATAL_FAILURE(customExport(QStringLiteral("独立xls")));
    QString html = vt::text::fromGbk(readAll(pf.file("book.xls")));
    EXPECT_TRUE(html.contains(rule)) << html.toStdString();
    EXPECT_TRUE(html.startsWith("<head><meta http-equiv='Content-Type' content='text/html; charset=gb2312' />"));
    for (const QString& v : {kOrderNo, kFormula, kPhone, kPostcode, QStringLiteral("310000"), kLink.toHtmlEscaped()})
        EXPECT_TRUE(html.contains("<td align='left' valign='bottom'" + text + v + "</td>")) << v.toStdString();
    EXPECT_TRUE(html.contains("<td align='center' valign='bottom'>2</td>")) << html.toStdString();
    EXPECT_TRUE(html.contains("<td align='center' valign='bottom'>3</td>")) << html.toStdString();
    EXPECT_FALSE(html.contains('\n'));

    ASSERT_NO_FATAL_FAILURE(historyMenu(Form1->xls2)); // 淘外订单导出-独立xls
    html = vt::text::fromGbk(readAll(pf.file("book.xls")));
    EXPECT_TRUE(html.contains(rule)) << html.toStdString();
    for (const QString& v : {kOrderNo, kFormula, kPhone, kLink.toHtmlEscaped()})
        EXPECT_TRUE(html.contains("<td align='left'" + text + v + "</td>")) << v.toStdString();
    EXPECT_TRUE(html.contains("<td align='right'>12.5</td>")) << html.toStdString();
}

// LibreOffice opens both forms of book.xls with no formula run and every long number, phone and
// postcode as the text it was; the amounts stay numbers. Skipped where LibreOffice is missing.
TEST_F(StartedExports, LibreOfficeReadsBookXlsAsWritten)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ASSERT_NO_FATAL_FAILURE(listTicked());
    QTemporaryDir out;
    ASSERT_NO_FATAL_FAILURE(customExport(QStringLiteral("独立xls")));
    ASSERT_TRUE(QFile::copy(pf.file("book.xls"), out.filePath("custom.xls")));
    ASSERT_NO_FATAL_FAILURE(historyMenu(Form1->xls2)); // 淘外订单导出-独立xls
    ASSERT_TRUE(QFile::copy(pf.file("book.xls"), out.filePath("history.xls")));

    // To CSV in UTF-8 with every text cell quoted, so a number shows unquoted.
    QProcess p;
    p.start(soffice, {"-env:UserInstallation=file://" + out.filePath("profile"), "--headless", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true", "--outdir", out.filePath("csv"),
                      out.filePath("custom.xls"), out.filePath("history.xls")});
    ASSERT_TRUE(p.waitForFinished(180000)) << "LibreOffice did not end";
    const QString custom = QString::fromUtf8(readAll(out.filePath("csv/custom.csv")));
    const QString history = QString::fromUtf8(readAll(out.filePath("csv/history.csv")));
    ASSERT_FALSE(custom.isEmpty()) << p.readAllStandardError().toStdString();
    ASSERT_FALSE(history.isEmpty()) << p.readAllStandardError().toStdString();
    const QString q = QStringLiteral("\"%1\"");
    const QString link = QStringLiteral("\"=HYPERLINK(\"\"http://x\"\",\"\"点\"\")\"");
    const QStringList customRow = csvFields(custom.split(QStringLiteral("\n")).value(1).trimmed());
    // Fields: 1 order number, 4 quantity, 5 name, 10 mobile, 17 sender's postcode, 21 postcode, 24 insured value.
    ASSERT_EQ(customRow.size(), 24) << custom.toStdString();
    EXPECT_EQ(customRow[8], link) << custom.toStdString();
    EXPECT_EQ(customRow[0], q.arg(kOrderNo)) << custom.toStdString();
    EXPECT_EQ(customRow[3], "2") << custom.toStdString();
    EXPECT_EQ(customRow[4], q.arg(kFormula)) << custom.toStdString();
    EXPECT_EQ(customRow[9], q.arg(kPhone)) << custom.toStdString();
    EXPECT_EQ(customRow[16], q.arg("310000")) << custom.toStdString();
    EXPECT_EQ(customRow[20], q.arg(kPostcode)) << custom.toStdString();
    EXPECT_EQ(customRow[23], "3") << custom.toStdString();
    // 订单号, 打印时间, 收件人, 电话, 地址, 快递单号, 内件信息, 付款总额.
    const QStringList historyRow = csvFields(history.split(QStringLiteral("\n")).value(1).trimmed());
    ASSERT_EQ(historyRow.size(), 8) << history.toStdString();
    EXPECT_EQ(historyRow[0], q.arg(kOrderNo)) << history.toStdString();
    EXPECT_EQ(historyRow[2], q.arg(kFormula)) << history.toStdString();
    EXPECT_EQ(historyRow[3], q.arg(kPhone)) << history.toStdString();
    EXPECT_EQ(historyRow[4], link) << history.toStdString();
    EXPECT_EQ(historyRow[7], "12.5") << history.toStdString();
}

// On a machine with no program for the file, each export says where the file was written.
TEST_F(StartedExports, WithoutAFileViewerTheExportSaysWhereTheFileIs)
{
    ASSERT_NO_FATAL_FAILURE(listTicked());
    script.noFileViewer();
    ASSERT_NO_FATAL_FAILURE(orderMenu("N7")); // 订单导出--简化
    ASSERT_NO_FATAL_FAILURE(customExport(QStringLiteral("csv")));
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    for (int i = 0; i < 2; ++i) {
        const QString file = pf.file(i == 0 ? "booklc.xlsx" : "bookl.csv");
        EXPECT_TRUE(shown[i].contains(file)) << shown[i].toStdString();
        EXPECT_TRUE(shown[i].startsWith(QStringLiteral("导出完成，文件已保存到："))) << shown[i].toStdString();
        EXPECT_TRUE(QFile::exists(file));
    }
}

// 备货单's 导出 writes the picking list its owner's alone, in both kinds, also over an older
// file that all could read.
TEST_F(StartedExports, ThePickingListExportIsPrivate)
{
    ASSERT_NO_FATAL_FAILURE(listTicked());
    press(Form1->SpeedButton23); // 备货单
    ASSERT_TRUE(Form13 && Form13->isVisible()) << script.texts().join('|').toStdString();
    QTemporaryDir out;
    for (const char* name : {"备货单.xlsx", "备货单.xls"}) {
        SCOPED_TRACE(name);
        const QString path = out.filePath(QString::fromUtf8(name));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("older");
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        script.fileName(path);
        press(Form13->SpeedButton7); // 导出
        EXPECT_EQ(script.opened().last(), path) << script.texts().join('|').toStdString();
        EXPECT_GT(QFileInfo(path).size(), 5);
        EXPECT_EQ(modeOf(path), 0600);
    }
}
