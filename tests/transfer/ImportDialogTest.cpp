// 订单导入 driven as a user does: mode, file boxes, 导入; the worker's messages and rows.
#include "app/TForm1.h"
#include "orderlist/OrderListClauses.h"
#include <QTableView>
#include "orderlist/TForm14.h"
#include "orderlist/TForm3.h"
#include "download/TMyThreadb.h"
#include "platform/db/Database.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PressShown.h"
#include "transfer/ImportText.h"
#include "transfer/TForm18.h"
#include "transfer/TForm21.h"
#include "transfer/TMyThread.h"
#include "tests/support/BuildPaths.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFrame>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Test sources hold UTF-8 literals while the reports are read as GBK, so text passes through here
// before it becomes file bytes. The overload below serves callers that already hold a QString.
QByteArray gbk(const char* utf8)
{
    return vt::text::toGbk(QString::fromUtf8(utf8));
}

QByteArray gbk(const QString& text)
{
    return vt::text::toGbk(text);
}

// A small order report: 40 quoted columns, one order of two items.
QByteArray orderReport(const char* tid, const char* name)
{
    // Fields are collected as text and joined at the end, so the whole report is converted to GBK
    // in one call, as one header line and one data line, each ended by LF.
    QStringList head, row;
    head << "\"订单编号\"" << "\"买家会员名\"";
    // Two named headers plus c3 to c40 make the 40 columns. Header and row must stay equally long,
    // since the values below are placed by column position.
    for (int p = 3; p <= 40; ++p)
        head << QStringLiteral("\"c%1\"").arg(p);
    // The order number is written as ="1001", the form that makes a spreadsheet keep a long number
    // as text, so the import has to strip the equals sign as well as the quotes.
    row << QStringLiteral("=\"%1\"").arg(QString::fromUtf8(tid)) << "\"nick\"";
    for (int p = 3; p <= 40; ++p) {
        QString v;
        switch (p) {
        case 11: v = "买家已付款，等待卖家发货"; break;
        case 13: v = QString::fromUtf8(name); break;
        case 14: v = "浙江省 杭州市 西湖区 文三路1号"; break;
        case 18: v = "2020-01-05 10:00:00"; break;
        // Gives an empty quoted field, "", which differs from the text null that the default
        // branch writes.
        case 19: v = ""; break;
        case 20: v = "短袖"; break;
        case 21: v = "2"; break;
        case 25: v = "3"; break;
        default: v = "null";
        }
        row << u'"' + v + u'"';
    }
    return vt::text::toGbk(head.join(u',') + u'\n' + row.join(u',') + u'\n');
}

// Fixture that runs the real forms against a temporary database. SetUp builds the global forms and
// presses the button that brings up the import dialog; a test fills the dialog's boxes and presses
// import, then pumps events until the workers stop. Outcomes are read in three places: the message
// on Form14, the ImportWorker and Form1 state, and the rows of table shou through the fixture's
// own connection.
class ImportDialogTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so db goes before pf and the connection to order.dba
    // ends before the folder object does.
    vt::test::TempProgramFolder pf;
    // Keeps what the program would have put before the user: shown() holds the message boxes,
    // opened() the files handed over for opening.
    vt::ui::Script script;
    // Separate from Form1's ADOConnection2, so the checks see what was really written to the file
    // and not just what the form holds.
    vt::db::Connection db;

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        // Form1 gets its own connection to the same file, and the order list and ADOQuery3 are
        // bound to it below. This has to be in place before an import starts its merge step.
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
        Form1->orders().rows().setConnection(&Form1->ADOConnection2);
        Form1->ADOQuery3.setConnection(&Form1->ADOConnection2);
        // A period in March 2024 lies well after the pay time of 2020-01-05 in orderReport, so a
        // test can tell whether an import moved the start date back.
        Form1->DateTimePicker1->setDate(QDate(2024, 3, 1));
        Form1->DateTimePicker2->setDate(QDate(2024, 3, 31));
        Form1->ComboBox5->setCurrentText("等待发货");
        Form14 = new TForm14;
        Form3 = new TForm3;
        // The import dialog is created by the button press, as in normal use, which is why Form18
        // is checked only afterwards.
        vt::test::pressShown(Form1->SpeedButton57);
        ASSERT_TRUE(Form18);
    }

    void TearDown() override
    {
        // Forms go in the reverse of the order they were made in: the mapping window and import
        // dialog first, and Form1, whose connection and order list the others work with, last.
        delete Form21;
        delete Form18;
        delete Form3;
        Form3 = nullptr;
        delete Form14;
        Form14 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }

    // Presses 导入 and serves the GUI thread until the import and its merge worker are done.
    void importFiles(const QString& first, const QString& second)
    {
        // Edit1 is the first report box and Edit2 the second. Plain order files use only the
        // second, so those tests pass an empty first path.
        Form18->Edit1->setText(first);
        Form18->Edit2->setText(second);
        vt::test::pressShown(Form18->SpeedButton6);
        QElapsedTimer t;
        t.start();
        // Any one of three stages counts as busy: the file reading, the import worker and the
        // merge worker. The workers are tested for null first because neither need exist yet, for
        // instance when a file is refused early.
        auto busy = [] {
            return (Form18->ImportWorker && Form18->ImportWorker->isRunning()) || Form18->FileReading->running()
                || (Form1->MergeWorker && Form1->MergeWorker->isRunning());
        };
        // The loop must serve events rather than sleep, because the stages hand over to one
        // another through the GUI thread. Three minutes is the ceiling, so a hung worker ends the
        // test instead of blocking the run.
        while (busy() && t.elapsed() < 180000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass delivers what was posted just as the last worker stopped, such as its
        // message or the hiding of a form.
        QApplication::processEvents();
        // Turns a timeout into a failure. A fatal assertion in a helper leaves only the helper, so
        // the calling test still runs on.
        ASSERT_FALSE(busy());
    }

    int rows() { return db.scalar("select count(*) from shou").toInt(); }

    // Serves the GUI thread until the import worker and its merge worker are done.
    void waitForImport()
    {
        QElapsedTimer t;
        t.start();
        // Same condition as in importFiles. It is needed separately where a test presses the
        // button itself, or where the mapping window splits one import into two waits.
        auto busy = [] {
            return (Form18->ImportWorker && Form18->ImportWorker->isRunning()) || Form18->FileReading->running()
                || (Form1->MergeWorker && Form1->MergeWorker->isRunning());
        };
        while (busy() && t.elapsed() < 180000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        ASSERT_FALSE(busy());
    }

    // Each entry reads as source column, arrow, target field. A column that is left out of the
    // import ends at the arrow.
    QStringList mappingLines()
    {
        QStringList lines;
        for (int i = 0; i < Form21->ListBox1->count(); ++i)
            lines << Form21->ListBox1->item(i)->text();
        return lines;
    }
};

} // namespace

TEST_F(ImportDialogTest, RefusedFilesLeaveNothingStored)
{
    pf.writeFile("order.csv", orderReport("1001", "O'Brien"));
    // Only the header line is needed here: the file is refused as an order report by its columns,
    // before any row matters.
    pf.writeFile("item.csv", gbk("\"订单编号\",\"标题\",\"价格\",\"购买数量\",\"外部系统编号\",\"商品属性\",\"套餐信息\",\"备注\",\"订单状态\"\n"));
    // The headers are right but unquoted, which is how a report looks after being edited and saved
    // again, and the import refuses it for that.
    pf.writeFile("edited.csv", gbk("订单编号,买家会员名\n1,2\n"));
    QByteArray truncated = orderReport("1002", "张三");
    pf.writeFile("truncated.csv", truncated.left(truncated.size() - 30));
    // An item report with a zero byte past the first chunk the reader takes: refused as a file
    // the imports refuse, before the fault of the order report is told.
    QByteArray zero = gbk("\"订单编号\",\"标题\",\"价格\",\"购买数量\",\"外部系统编号\",\"商品属性\",\"套餐信息\",\"备注\",\"订单状态\"\n");
    for (int i = 0; i < 6000; ++i)
        zero += gbk("=\"1002\",\"t\",\"5\",\"1\",\"A\",\"颜色分类：红色\",\"null\",\"\",\"x\"\n");
    // One header and 6000 rows make 6001 complete lines before the zero byte, and that count is
    // what zeroByteMessage is given below.
    pf.writeFile("zero.csv", zero + '\0' + "\n");
    struct Case {
        QString first, second, message;
    };
    const QString dir = pf.path();
    // The same missing file gives a different message by box: the first speaks of the order
    // report, the second of the item report.
    const QList<Case> cases = {
        {dir + "item.csv", dir + "item.csv", dir + "item.csv不是一个订单报表文件！"},
        {dir + "edited.csv", "", dir + "edited.csv是淘宝订单不允许编辑，请导出后直接导入或选其它订单导入！"},
        {dir + "missing.csv", "", "订单报表文件打开失败,请输入正确的文件名或关闭已打开的Excel！"},
        {dir + "order.csv", dir + "missing.csv", "宝贝报表文件打开失败,请输入正确的文件名或关闭已打开的Excel！"},
        {dir + "truncated.csv", "", dir + "truncated.csv：文件在第2行的引号内结束，文件不完整！"},
        {dir + "truncated.csv", dir + "zero.csv", vt::transfer::zeroByteMessage("zero.csv", 6001)},
    };
    for (const Case& c : cases) {
        importFiles(c.first, c.second);
        EXPECT_EQ(Form14->Label1->text(), c.message);
        EXPECT_TRUE(Form14->Button1->isVisible()) << c.message.toStdString();
        // The worker object outlives its run, so its result can still be read here.
        EXPECT_FALSE(Form18->ImportWorker->Succeeded);
        EXPECT_TRUE(Form18->isVisible());
        // Hidden again so that the visibility check of the next case proves a new message and not
        // the leftover of this one.
        Form14->hide();
    }
    EXPECT_EQ(rows(), 0);
    // A refused file must not leave Form1 believing that new orders wait to be merged.
    EXPECT_EQ(Form1->NewOrdersPending, 0);
}

TEST_F(ImportDialogTest, ReportsGivenTheWrongWayRoundAreStoredAndMerged)
{
    pf.writeFile("order.csv", orderReport("2015090188776655", "O'Brien"));
    pf.writeFile("item.csv", gbk("\"订单编号\",\"标题\",\"价格\",\"购买数量\",\"外部系统编号\",\"商品属性\",\"套餐信息\",\"备注\",\"订单状态\"\n"
                                 "=\"2015090188776655\",\"t\",\"5\",\"1\",\"A\",\"null\",\"null\",\"\",\"x\"\n"
                                 "=\"2015090188776655\",\"t\",\"6\",\"2\",\"B\",\"null\",\"null\",\"\",\"交易关闭\"\n"));
    // The item report goes in the order box and the order report in the item box; the import has
    // to tell them apart by content.
    importFiles(pf.file("item.csv"), pf.file("order.csv"));
    EXPECT_TRUE(Form18->ImportWorker->Succeeded);
    EXPECT_FALSE(Form18->isVisible());
    EXPECT_EQ(Form1->NewOrdersPending, 1);
    // Each item's number is the order number plus 10000 times its position: 2015090188776655
    // becomes 2015090188786655 for the first and 2015090188796655 for the second. The second
    // item's status 交易关闭 is stored as 已退款.
    EXPECT_EQ(db.scalar("select group_concat(oid||':'||数量||':'||商家编码||':'||ifnull(退款,''), ',') from shou").toString(),
              "2015090188786655:1:A:,2015090188796655:2:B:已退款");
    EXPECT_EQ(db.scalar("select count(*) from shou where 内件信息='-'").toInt(), 0); // built by the merge worker
    // The list period reaches back to the day before the imported pay time.
    EXPECT_EQ(Form1->DateTimePicker1->date(), QDate(2020, 1, 4));
    // ... and so does the list statement that later runs of the list use.
    EXPECT_TRUE(Form1->orders().condition().listStatement().contains("2020-01-04")) << Form1->orders().condition().listStatement().toStdString();
    // The old start date must be gone from the statement, not merely joined by the new one.
    EXPECT_FALSE(Form1->orders().condition().listStatement().contains("2024-03-01")) << Form1->orders().condition().listStatement().toStdString();
    EXPECT_EQ(Form1->icsv, 0);
}

TEST_F(ImportDialogTest, PlainOrderFiles)
{
    vt::test::pressShown(Form18->RadioButton2);
    // icsv follows the chosen mode: 1 for plain order files, while the platform's reports leave it
    // at 0.
    EXPECT_EQ(Form1->icsv, 1);
    EXPECT_FALSE(Form18->Edit1->isVisible());
    // A .CSV without one of the fixed headers is refused before any worker starts.
    pf.writeFile("free.CSV", gbk("名字,手机\r\n张三,138\r\n"));
    Form18->Edit2->setText(pf.file("free.CSV"));
    vt::test::pressShown(Form18->SpeedButton6);
    ASSERT_FALSE(script.shown().isEmpty());
    EXPECT_EQ(script.shown().last().text, "请先另存为.xls或.xlsx类型后再导入！");
    // The worker pointer is still null, and the refusal came as a message box through script, not
    // on Form14.
    EXPECT_FALSE(Form18->ImportWorker);

    // Starts from a different order so that the value 1 expected below can only come from the
    // import.
    Form1->orders().setTimeOrder(0);
    // Fields are split by full-width commas. The apostrophe and the percent sign are there to show
    // that neither upsets the storing of a value.
    pf.writeFile("orders.txt", gbk("O'Brien，13800000000，浙江省杭州市西湖区文三路1号，T恤，红，2，100%棉\r\n"));
    importFiles(QString(), pf.file("orders.txt"));
    EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
    EXPECT_EQ(db.scalar("select 姓名||'|'||channel||'|'||卖家备注||'|'||数量 from shou").toString(), "O'Brien|OTHERS|100%棉|2");
    // Oldest first, and the 时间 title's marker shows it (up).
    EXPECT_EQ(Form1->orders().condition().timeOrder(), 1);
    EXPECT_EQ(Form1->orders().condition().sortClause(), vt::orderlist::sortClause(vt::orderlist::Sort::TimeAsc));
    EXPECT_EQ(Form1->TimeMarker, 1);
}

TEST_F(ImportDialogTest, SpreadsheetThroughTheColumnMapping)
{
    vt::test::pressShown(Form18->RadioButton2);
    // A file named .xls that is really CSV: read by its bytes.
    pf.writeFile("orders.xls", gbk("收货人,联系电话,收货地址,宝贝名称,京东价,无关\r\n"
                                   "O'Brien,0571-1 13800000000,浙江省杭州市西湖区文三路1号,100%棉,9.9,x\r\n"
                                   ",,,袜子,1,\r\n"));
    Form18->Edit2->setText(pf.file("orders.xls"));
    vt::test::pressShown(Form18->SpeedButton6);
    waitForImport();
    ASSERT_TRUE(Form21);
    ASSERT_TRUE(Form21->isVisible());
    QStringList lines;
    for (int i = 0; i < Form21->ListBox1->count(); ++i)
        lines << Form21->ListBox1->item(i)->text();
    EXPECT_EQ(lines, QStringList({"收货人 => 收件人", "联系电话 => 电话", "收货地址 => 地址", "宝贝名称 => 品名",
                                  "京东价 => 单价", "无关 =>"}));
    // Writes a picture into the source tree only when the variable is set, so an ordinary run
    // leaves the sources unchanged. The folder is made first because saving an image does not
    // create it.
    if (!qEnvironmentVariableIsEmpty("VT_WRITE_DOCS")) {
        QDir().mkpath(vt::test::sourceDir() + "/docs");
        EXPECT_TRUE(Form21->grab().save(vt::test::sourceDir() + "/docs/import-mapping.png"));
    }
    // The user takes the price column out of the import.
    vt::test::pressRow(Form21->ListBox1, 4);
    vt::test::pressShown(Form21->SpeedButton2);
    EXPECT_EQ(Form21->ListBox1->item(4)->text(), "京东价 =>");
    vt::test::pressShown(Form21->SpeedButton3);
    QElapsedTimer t;
    t.start();
    // Reading the file is not part of this condition, because waitForImport already saw it finish
    // before the mapping window was used.
    auto busy = [] {
        return (Form18->ImportWorker && Form18->ImportWorker->isRunning())
            || (Form1->MergeWorker && Form1->MergeWorker->isRunning());
    };
    while (busy() && t.elapsed() < 180000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(busy());
    EXPECT_TRUE(Form18->ImportWorker->Succeeded);
    // The second row has no name or phone of its own and takes both from the row above. The mobile
    // is picked out of "0571-1 13800000000", and both prices are 0.0, not 9.9 and 1, because that
    // column was taken out. The channel is still JD.
    EXPECT_EQ(db.scalar("select group_concat(姓名||':'||手机||':'||品名||':'||channel||':'||ifnull(单价,''), ',') from shou").toString(),
              "O'Brien:13800000000:100%棉:JD:0.0,O'Brien:13800000000:袜子:JD:0.0");
    EXPECT_EQ(Form1->icsv, 1);
}

TEST_F(ImportDialogTest, HandMadeXlsThroughTheColumnMapping)
{
    vt::test::pressShown(Form18->RadioButton2);
    // A damaged sheet: the reader's message, no mapping window, nothing stored.
    QFile::copy(vt::test::sourceDir() + "/tests/transfer/fixtures/orders-damaged.xls", pf.file("damaged.xls"));
    Form18->Edit2->setText(pf.file("damaged.xls"));
    vt::test::pressShown(Form18->SpeedButton6);
    waitForImport();
    ASSERT_FALSE(script.shown().isEmpty());
    EXPECT_EQ(script.shown().last().text, "表格文件已损坏或不完整，无法读取！");
    // Both outcomes are allowed: the window was never created, or it exists but stays hidden.
    EXPECT_TRUE(!Form21 || !Form21->isVisible());
    EXPECT_EQ(rows(), 0);

    // The header's gap ends the columns read; the empty third row ends the orders.
    QFile::copy(vt::test::sourceDir() + "/tests/transfer/fixtures/orders-gap.xls", pf.file("orders.xls"));
    Form18->Edit2->setText(pf.file("orders.xls"));
    vt::test::pressShown(Form18->SpeedButton6);
    waitForImport();
    ASSERT_TRUE(Form21);
    ASSERT_TRUE(Form21->isVisible());
    EXPECT_EQ(mappingLines(), QStringList({"收货人 => 收件人", "手机 => 手机", "收货地址 => 地址", "宝贝名称 => 品名",
                                           "数量 => 数量", "单价 => 单价", "日期 =>"}));
    vt::test::pressShown(Form21->SpeedButton3);
    waitForImport();
    EXPECT_TRUE(Form18->ImportWorker->Succeeded);
    // Exactly one row is expected, so anything after the empty row would show up here. The quotes
    // and apostrophe in the name must survive as typed.
    EXPECT_EQ(db.scalar("select group_concat(姓名||'|'||手机||'|'||地址||'|'||品名||'|'||数量||'|'||单价||'|'||channel, ',') "
                        "from shou").toString(),
              "O'Brien \"老\"|13800000000|浙江省杭州市西湖区文三路1号|100%棉 T恤|2|12.5|OTHERS");
}

TEST_F(ImportDialogTest, HelpPanelOpensTheShippedSamplesWhichImport)
{
    pf.copyShippedData();
    EXPECT_FALSE(Form18->Panel4->isVisible());
    Form18->show();
    vt::test::pressShown(Form18->SpeedButton9);
    EXPECT_TRUE(Form18->Panel4->isVisible());
    EXPECT_GT(Form18->Panel4->width(), Form18->width() / 2);
    // Two numbered paragraphs, each whole: no break or empty line inside a sentence.
    const QStringList help = Form18->Memo1->toPlainText().split(QStringLiteral("\n\n"));
    ASSERT_EQ(help.size(), 2) << Form18->Memo1->toPlainText().toStdString();
    EXPECT_TRUE(help[0].startsWith("1、普通订单可以导入任意格式订单也可以按固定格式导入。任意格式 Excel后缀名可以是xls或xlsx。"))
        << help[0].toStdString();
    EXPECT_TRUE(help[0].contains("如有非常见列名识别有误，可手动调整。")) << help[0].toStdString();
    EXPECT_TRUE(help[0].endsWith("参考格式模板仅用于参照，不必与模板列数或列名完全相同。")) << help[0].toStdString();
    EXPECT_EQ(help[1], "2、淘宝订单可进入淘宝或天猫卖家中心已卖出宝贝，点击批量导出-生成报表-下载订单报表-下载宝贝报表。"
                       "导入成功后，如显示更早日期的订单，请先设置起始日期，再点查询按钮。");
    EXPECT_FALSE(help[0].contains(u'\n'));
    // The order of the buttons matters: the list of opened files below is compared in the order
    // pressed.
    for (QPushButton* b : {Form18->SpeedButton7, Form18->SpeedButton3, Form18->SpeedButton28, Form18->SpeedButton4})
        vt::test::pressShown(b);
    EXPECT_EQ(script.opened(), QStringList({pf.file("订单导入模板.xls"), pf.file("other1.csv"), pf.file("other2.csv"),
                                         pf.file("other.txt")}));
    vt::test::pressShown(Form18->Button1);
    EXPECT_FALSE(Form18->Panel4->isVisible());

    // The three fixed-format samples pass the file checks and import.
    vt::test::pressShown(Form18->RadioButton2);
    for (const char* sample : {"other1.csv", "other2.csv", "other.txt"}) {
        importFiles(QString(), pf.file(sample));
        EXPECT_TRUE(Form18->ImportWorker->Succeeded) << sample;
    }
    // The table is not emptied between samples, so the same two orders appear three times: an
    // import does not drop orders that are already stored.
    EXPECT_EQ(db.scalar("select group_concat(姓名||'|'||手机||'|'||城市||'|'||品名||'|'||数量, ',') from shou").toString(),
              "张三|13800000001|杭州市|纯棉T恤|2,李四|13900000002|深圳市|保温杯|1,"
              "张三|13800000001|杭州市|纯棉T恤|2,李四|13900000002|深圳市|保温杯|1,"
              "张三|13800000001|杭州市|纯棉T恤|2,李四|13900000002|深圳市|保温杯|1");
    // The reference workbook's columns are all recognised.
    Form18->Edit2->setText(pf.file("订单导入模板.xls"));
    vt::test::pressShown(Form18->SpeedButton6);
    waitForImport();
    ASSERT_TRUE(Form21 && Form21->isVisible());
    EXPECT_EQ(mappingLines(), QStringList({"收件人 => 收件人", "手机 => 手机", "固话 => 固话", "地址 => 地址", "品名 => 品名",
                                           "规格 => 规格", "数量 => 数量", "单价 => 单价", "付款总额 => 付款总额",
                                           "代收金额 => 代收金额", "买家留言 => 买家留言", "备注 => 备注"}));
}

// Files in UTF-8 (marked or not) and UTF-16 import as their text; a zero byte, or bytes in no
// known encoding, refuse the whole file with a message instead of dropping its later orders.
TEST_F(ImportDialogTest, PlainFilesInEveryEncodingAndTheZeroByte)
{
    vt::test::pressShown(Form18->RadioButton2);
    const QString text = QStringLiteral("O'Brien，13800000000，浙江省杭州市西湖区文三路1号，T恤，红，2，100%棉\r\n"
                                        "张三，13900000000，北京市朝阳区建国路1号，袜子，白，1，\r\n");
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    for (QChar ch : text) {
        // Low byte first, then high: O (U+004F) becomes 4F 00 here and 00 4F in the big-endian
        // copy. UTF-16 files are thus full of zero bytes, and the zero byte refusal must not hit
        // them.
        utf16le += char(ch.unicode() & 0xFF), utf16le += char(ch.unicode() >> 8);
        utf16be += char(ch.unicode() >> 8), utf16be += char(ch.unicode() & 0xFF);
    }
    const struct { const char* name; QByteArray bytes; } good[] = {
        {"gbk.txt", gbk(text)}, {"utf8.txt", text.toUtf8()}, {"utf8bom.txt", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf16le.txt", utf16le}, {"utf16be.txt", utf16be},
    };
    for (const auto& f : good) {
        SCOPED_TRACE(f.name);
        // Clears the previous file's rows, so each encoding is judged by its own import alone.
        db.exec("delete from shou");
        pf.writeFile(f.name, f.bytes);
        importFiles(QString(), pf.file(f.name));
        EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
        // Sorting in the inner select fixes the order of the joined text, which would otherwise
        // depend on how the rows are read.
        EXPECT_EQ(db.scalar("select group_concat(姓名||'/'||品名, ',') from (select * from shou order by 姓名)").toString(),
                  "O'Brien/T恤,张三/袜子");
        Form18->show();
    }

    QByteArray zero = gbk(text) + gbk(text);
    // The text has two lines, so the zero byte lands ten bytes into the third. Two complete lines
    // come before it, hence the 2 in the expected message.
    zero.insert(gbk(text).size() + 10, '\0');
    const struct { const char* name; QByteArray bytes; QString message; } refused[] = {
        {"zero.txt", zero, vt::transfer::zeroByteMessage("zero.txt", 2)},
        {"binary.txt", QByteArray("\x80\xFF\x80\xFF abc\r\n"), QStringLiteral("binary.txt：文件的编码无法识别（可导入GBK、UTF-8或UTF-16编码的文件），无法导入！")},
    };
    for (const auto& f : refused) {
        SCOPED_TRACE(f.name);
        db.exec("delete from shou");
        pf.writeFile(f.name, f.bytes);
        importFiles(QString(), pf.file(f.name));
        EXPECT_FALSE(Form18->ImportWorker->Succeeded);
        EXPECT_EQ(Form14->Label1->text(), f.message);
        // Two good orders stand before the zero byte, and even these must not be stored.
        EXPECT_EQ(rows(), 0);
        Form14->hide();
    }
    // Checks the message itself, since the comparison above would pass even if the helper left the
    // line count out.
    EXPECT_TRUE(vt::transfer::zeroByteMessage("zero.txt", 2).contains(QStringLiteral("2行")));
}

// The platform's reports saved as UTF-8 with its mark and as UTF-16 read like the GBK ones.
TEST_F(ImportDialogTest, MarkedUtf8AndUtf16ReportsAreDecoded)
{
    const QString order = vt::text::fromGbk(orderReport("2015090188776655", "O'Brien"));
    const QString item = QString::fromUtf8("\"订单编号\",\"标题\",\"价格\",\"购买数量\",\"外部系统编号\",\"商品属性\",\"套餐信息\",\"备注\",\"订单状态\"\n"
                                           "=\"2015090188776655\",\"t\",\"5\",\"1\",\"A\",\"null\",\"null\",\"\",\"x\"\n");
    // The order report is saved as marked UTF-8 and the item report as UTF-16, so one import has
    // to detect the encoding of each file separately.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar ch : item)
        utf16 += char(ch.unicode() & 0xFF), utf16 += char(ch.unicode() >> 8);
    pf.writeFile("order.csv", "\xEF\xBB\xBF" + order.toUtf8());
    pf.writeFile("item.csv", utf16);
    importFiles(pf.file("order.csv"), pf.file("item.csv"));
    EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
    // The code A occurs only in the item report, so finding it proves that the UTF-16 file was
    // decoded and matched to its order.
    EXPECT_EQ(db.scalar("select group_concat(商家编码, ',') from shou").toString(), "A");
}
