// The picking list: sums per article over the listed orders, its window's commands and the
// two export formats.
#include "TemplateFixture.h"
#include "platform/os/PrinterQueueFake.h"
#include "platform/text/Gbk.h"
#include "printing/PickingList.h"
#include "orderlist/TForm3.h"
#include "printing/TForm13.h"
#include "tests/support/Hand.h"
#include "tests/support/HeldFileWaits.h"
#include "tests/support/WaitUntil.h"
#include <QDir>
#include <QTest>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QKeyEvent>
#include "printing/TForm5.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QToolButton>
#include <QWindow>

namespace {

using vt::test::TemplateFixture;

// Counts the key presses a widget is given.
class KeyRecorder : public QObject {
public:
    int keys = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
};

struct PickCall { int kind, pos; QString text1, text2; };
std::vector<PickCall> g_pickCalls;
int recording(int kind, int pos, const char* t1, const char* t2, int, int)
{
    g_pickCalls.push_back({kind, pos, vt::text::fromGbk(t1), vt::text::fromGbk(t2)});
    return 1;
}

class PickingList : public TemplateFixture {
protected:
    void SetUp() override
    {
        TemplateFixture::SetUp();
        g_pickCalls.clear();
        form->TaskKeys = recording;
        form->Printers = std::make_shared<vt::os::FakePrinterQueue>();
        // A1 and both rows of M1 are listed.
        setItem("A1", 1, "100%棉 T恤", "007", "红色", 2);
        setItem("M1", 1, "100%棉 T恤", "007", "红色", 2);
        setItem("M1", 2, "100%棉 T恤", "007", "", 1);
    }
    void setItem(const char* tid, int no, const char* name, const char* code, const char* props, int count)
    {
        form->ADOConnection2.exec("update shou set 品名=:n,商家编码=:c,规格=:s,数量=:q where tid=:t and orderno=:o",
                                  {{":n", QString::fromUtf8(name)}, {":c", QString::fromUtf8(code)},
                                   {":s", QString::fromUtf8(props)}, {":q", count}, {":t", QString::fromUtf8(tid)}, {":o", no}});
    }
    QStringList gridRows() const
    {
        QStringList rows;
        for (int r = 0; r < Form13->DBGridEh1->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << Form13->DBGridEh1->item(r, c)->text();
            rows << cells.join('|');
        }
        rows.sort();
        return rows;
    }
};

TEST_F(PickingList, SumsPerArticleAndShowsARepeatedNameOnce)
{
    pressButton(form->SpeedButton23);
    ASSERT_TRUE(Form13 && Form13->isVisible());
    EXPECT_EQ(gridRows(), (QStringList{"100%棉 T恤|007||1", "|007|红色|4"}));

    const QString condition = form->orders().condition().timeClause() + form->orders().condition().statusClause() + form->orders().condition().fieldFilterClause() + form->orders().condition().tabClause();
    pressButton(Form13->SpeedButton3);
    pressButton(Form13->SpeedButton1);
    ASSERT_EQ(g_pickCalls.size(), 2u);
    EXPECT_EQ(g_pickCalls[0].kind, 27);
    EXPECT_EQ(g_pickCalls[1].kind, 28);
    for (const PickCall& c : g_pickCalls) {
        EXPECT_EQ(c.pos, 1);
        EXPECT_EQ(c.text1, condition);
        EXPECT_EQ(c.text2, "");
    }

    // 打印 goes through the print dialog, which hands the list condition to kind 29.
    g_pickCalls.clear();
    vt::ui::Script script;
    script.onModal("TForm5", [](QDialog* d) {
        pressButton(static_cast<TForm5*>(d)->BitBtn2);
        return int(QDialog::Accepted);
    });
    pressButton(Form13->SpeedButton2);
    ASSERT_EQ(g_pickCalls.size(), 1u);
    EXPECT_EQ(g_pickCalls[0].kind, 29);
    EXPECT_EQ(g_pickCalls[0].text1, condition);
    EXPECT_EQ(form->CurrentReportFile, "A4b.rmf");
    const vt::text::IniFile ini(folder.file("rm.dba"));
    EXPECT_EQ(ini.readString("A4b.rmf", "AutoLoadSetting"), "1");
    EXPECT_TRUE(ini.valueExists("A4b.rmf", "Page_1_PageBin"));
    EXPECT_EQ(ini.readString("A4b.rmf", "PrinterName"), "Office A4");

    // An empty list neither previews nor prints; the designer still opens.
    form->ADOConnection2.exec("update shou set 数量=0,statu='已关闭'");
    pressButton(form->SpeedButton22);
    pressButton(form->SpeedButton23);
    g_pickCalls.clear();
    pressButton(Form13->SpeedButton1);
    pressButton(Form13->SpeedButton2);
    pressButton(Form13->SpeedButton3);
    ASSERT_EQ(g_pickCalls.size(), 1u);
    EXPECT_EQ(g_pickCalls[0].kind, 27);
}

// The sums are read off the window's thread, on a connection of their own: while another machine
// holds the file, 备货单 has returned, the main window answers input and shows the busy cursor;
// once the file is free the list shows its sums, and nothing failed meanwhile.
TEST_F(PickingList, TheSumsAreReadWhileTheWindowAnswersInput)
{
    vt::ui::Script script;
    vt::test::HeldFileWaits waits; // sees the read's connection, which the press opens
    vt::db::Connection other;
    ASSERT_TRUE(other.open(folder.file("order.dba")));
    other.execNative("BEGIN EXCLUSIVE");
    // The press as the hand gives it, without waiting for the list it reads.
    QToolButton* b = form->SpeedButton23;
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, b->mapTo(form, b->rect().center()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    ASSERT_FALSE(Form13 && Form13->isVisible());
    ASSERT_TRUE(Form13 && Form13->Reading());
    ASSERT_TRUE(waits.waitForAWaiter());
    KeyRecorder keys;
    form->Edit22->installEventFilter(&keys);
    QCoreApplication::postEvent(form->Edit22, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    EXPECT_TRUE(vt::test::waitUntil([&] { return keys.keys == 1; }));
    EXPECT_TRUE(vt::test::waitUntil([this] { return form->testAttribute(Qt::WA_SetCursor) && form->cursor().shape() == Qt::BusyCursor; }));
    EXPECT_TRUE(Form13->Reading());
    other.execNative("COMMIT");
    ASSERT_TRUE(vt::test::waitUntil([] { return Form13->isVisible(); }));
    EXPECT_EQ(gridRows(), (QStringList{"100%棉 T恤|007||1", "|007|红色|4"}));
    EXPECT_NE(form->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
}

TEST_F(PickingList, BookXlsIsEscapedGbkOnOneLine)
{
    const QList<vt::printing::PickingRow> rows = {
        {"O'Brien <b>&", "007", "", "4"},
        {"100%棉", "5'--", "L\n\"XL\"", "1"},
    };
    const QString expected = QStringLiteral(
        "<meta http-equiv='Content-Type' content='text/html; charset=gbk'><style type='text/css'><!--"
        ".STYLE1 {font-size: 16px;}@page{margin:.98in .2in .98in .2in;mso-header-margin:.51in;mso-footer-margin:.51in;}"
        "td.t{mso-number-format:\"\\@\";}--></style><body><table width='92%' border='1' align='center'><tr>"
        "<td width='5000' align='center'>品名</td>"
        "<td width='80' align='center'>商家编码</td><td width='230' align='center'>规格属性</td>"
        "<td width='60' align='center'>数量</td></tr>"
        "<tr><td align='left' class='t'>O&#39;Brien &lt;b&gt;&amp;</td>"
        "<td align='left' class='t' style= 'vnd.ms-excel.numberformat:@'>007</td>"
        "<td align='left' class='t'></td><td align='right'>4</td></tr>"
        "<tr><td align='left' class='t'>100%棉</td><td align='left' class='t' style= 'vnd.ms-excel.numberformat:@'>5&#39;--</td>"
        "<td align='left' class='t'>L &quot;XL&quot;</td><td align='right'>1</td></tr></table></body>");
    QStringEncoder gbk("GBK");
    const QByteArray golden = gbk.encode(expected);
    EXPECT_EQ(vt::printing::pickingListHtml(rows), golden);
}

// LibreOffice reads book.xls as written: a name that looks like a formula stays its text, a code
// keeps its leading zeros, a variant is not made a date; the quantity is a number. Skipped where
// LibreOffice is missing.
TEST(PickingListBook, LibreOfficeReadsBookXlsAsWritten)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir out;
    QFile book(out.filePath("book.xls"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write(vt::printing::pickingListHtml({{"=1+1", "007", "3/4", "12"}}));
    book.close();
    // To CSV in UTF-8 with every text cell quoted, so a number shows unquoted.
    QProcess p;
    p.start(soffice, {"-env:UserInstallation=file://" + out.filePath("profile"), "--headless", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true", "--outdir", out.filePath("csv"),
                      out.filePath("book.xls")});
    ASSERT_TRUE(p.waitForFinished(180000)) << "LibreOffice did not end";
    QFile csv(out.filePath("csv/book.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral(R"("=1+1","007","3/4",12)"));
}

TEST_F(PickingList, ExportsWriteWhereTheUserChoseAndReportFailures)
{
    pressButton(form->SpeedButton23);
    TForm3 busy;
    Form3 = &busy;
    const QString xlsx = folder.path() + "备货单 O'Brien.xlsx";
    const QString xls = folder.path() + "book.xls";
    {
        vt::ui::Script script;
        script.fileName(xlsx);
        script.fileName(xls);
        script.fileName(folder.path() + "no/such/folder/book.xls");
        pressButton(Form13->SpeedButton7);
        pressButton(Form13->SpeedButton7);
        pressButton(Form13->SpeedButton7);
        // Each written file is handed to the desktop and named; the busy window said what ran
        // and is gone.
        EXPECT_EQ(script.opened(), (QStringList{xlsx, xls}));
        EXPECT_EQ(busy.windowTitle(), "正在导出...");
        EXPECT_FALSE(busy.isVisible());
        QStringList messages;
        for (const vt::ui::Shown& s : script.shown())
            if (s.kind != vt::ui::Shown::FileDialog)
                messages << s.text;
        ASSERT_EQ(messages.size(), 3) << messages.join('|').toStdString(); // two places and the write failure
        EXPECT_EQ(messages[0], QStringLiteral("导出完成，文件已保存到：\n") + xlsx);
        EXPECT_EQ(messages[1], QStringLiteral("导出完成，文件已保存到：\n") + xls);
        EXPECT_TRUE(messages[2].contains("无法写入"));
    }
    QFile html(xls);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    QStringEncoder gbk("GBK");
    const QByteArray name = gbk.encode(QStringLiteral("100%棉 T恤"));
    EXPECT_TRUE(html.readAll().contains(name));

    // The workbook read back: its strings and the quantities.
    QProcess unzip;
    unzip.start("unzip", {"-p", xlsx, "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const char* text : {"品名", "商家编码", "规格属性", "数量", "100%棉 T恤", "007", "红色"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(xml.contains("<v>4</v>"));
    EXPECT_TRUE(xml.contains("<v>1</v>"));
    Form3 = nullptr;
}

// Where no program on the machine opens the file, the seller is told where it was written.
TEST_F(PickingList, AnExportNoProgramOpensNamesWhereItWent)
{
    pressButton(form->SpeedButton23);
    const QString xlsx = folder.path() + "备货单.xlsx";
    vt::ui::Script script;
    script.noFileViewer();
    script.fileName(xlsx);
    pressButton(Form13->SpeedButton7);
    EXPECT_TRUE(QFile::exists(xlsx));
    EXPECT_TRUE(script.texts().last().contains(xlsx)) << script.texts().join('|').toStdString();
}

TEST_F(PickingList, TopPanelDragsTheWindow)
{
    pressButton(form->SpeedButton23);
    ASSERT_TRUE(Form13);
    Form13->resize(600, 400);
    Form13->move(50, 60);
    QWidget* panel = Form13->findChild<QWidget*>("Panel1");
    ASSERT_TRUE(panel);
    showWindow(Form13);
    const QPoint start = Form13->frameGeometry().topLeft();
    // Pressed on the panel, dragged with the button held, released; a move after the release
    // moves nothing.
    QWindow* window = Form13->windowHandle();
    // A bare place of the panel, not one of its buttons.
    QPoint grab;
    for (int x = 100; x < panel->width() && grab.isNull(); x += 10)
        if (Form13->childAt(panel->mapTo(Form13, QPoint(x, 10))) == panel)
            grab = panel->mapTo(Form13, QPoint(x, 10));
    ASSERT_FALSE(grab.isNull());
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    QTest::mouseMove(window, grab + QPoint(30, 20));
    ASSERT_TRUE(vt::test::waitUntil([&] { return Form13->frameGeometry().topLeft() == start + QPoint(30, 20); }));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab);
    EXPECT_EQ(Form13->frameGeometry().topLeft(), start + QPoint(30, 20));
    QTest::mouseMove(window, grab + QPoint(60, 70));
    QApplication::processEvents();
    EXPECT_EQ(Form13->frameGeometry().topLeft(), start + QPoint(30, 20));
}

} // namespace

namespace {

// 打印 of the picking list with a rm.dba that takes no write: told, and nothing goes to the printer.
TEST_F(PickingList, AnUnwritableSettingsFileIsToldAndNothingPrints)
{
    form->show();
    form->resize(1024, 768);
    QCoreApplication::processEvents();
    vt::test::press(form->SpeedButton23); // 备货单
    ASSERT_TRUE(Form13 && Form13->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form13->windowHandle()));
    // rm.dba turned into a folder: no write can replace it.
    ASSERT_TRUE(QFile::remove(folder.file("rm.dba")) || !QFile::exists(folder.file("rm.dba")));
    ASSERT_TRUE(QDir().mkdir(folder.file("rm.dba")));
    g_pickCalls.clear();
    vt::ui::Script script;
    vt::test::press(Form13->SpeedButton2); // 打印
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("打印设置无法保存：Unable to write to ") + folder.file("rm.dba")});
    EXPECT_TRUE(g_pickCalls.empty());
}

// 备货单 whose orders cannot be read tells the seller, and no empty list is shown as the answer.
TEST_F(PickingList, AFailedReadIsToldAndNoListShown)
{
    form->show();
    form->resize(1024, 768);
    QCoreApplication::processEvents();
    form->ADOConnection2.execNative("alter table shou rename to shou_away");
    vt::ui::Script script;
    vt::test::press(form->SpeedButton23); // 备货单
    const QStringList shown = script.texts();
    form->ADOConnection2.execNative("alter table shou_away rename to shou");
    ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("shou"))) << shown[0].toStdString();
    EXPECT_FALSE(Form13 && Form13->isVisible());
}

} // namespace
