// What the seller is told when a file or a table fails under the history page's commands, the
// import window, the backup window and the order exports, in the program as it starts: each
// failure is named, and nothing is written as though it had worked.
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/text/DateText.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/PressShown.h"
#include "tests/support/WaitUntil.h"
#include "tests/transfer/HistoryFixture.h"
#include "transfer/Backup.h"
#include "transfer/TForm18.h"
#include "transfer/TForm24.h"
#include "transfer/TMyThread.h"
#include "transfer/HistoryGrid.h"
#include "platform/text/Clock.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

using vt::test::insertShou;
using vt::test::waitUntil;

namespace {

class FailuresTold : public vt::test::ShownProgram {
protected:
    // One waiting order in the working file, not ticked, and one printed order in the history.
    void prepareFolder() override
    {
        vt::db::Connection hist, work;
        ASSERT_NO_FATAL_FAILURE(emptyOrderFiles(hist));
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        const QDateTime now = vt::text::Clock::now();
        for (vt::db::Connection* c : {&work, &hist})
            insertShou(*c, {{"tid", c == &work ? "W1" : "H1"}, {"订单号", c == &work ? "W1" : "H1"}, {"orderno", 1},
                            {"ordercount", 1}, {"gid", 0}, {"outb", c == &hist ? 2 : 0}, {"statu", "等待发货"},
                            {"姓名", "王小明"}, {"地址", "浙江省 杭州市 西湖区 文三路1号"}, {"品名", "商品"},
                            {"pay_time", vt::text::dateTimeText(now.addSecs(-3600))},
                            {"printime", vt::db::toOleDate(now.addSecs(-3600))}});
    }

    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        script.clear(); // the login of the start
    }

    void TearDown() override
    {
        if (Form18)
            waitUntil([] { return !Form18->ImportRunning(); });
        if (Form24)
            Form24->StopWorker();
        ShownProgram::TearDown();
    }

    // 打印记录, then 查询: the list holds the history's rows when the query worker is done.
    void listHistory()
    {
        press(Form1->SpeedButton3);
        press(Form1->SpeedButton31);
        ASSERT_TRUE(waitUntil([] { return !Form1->HistoryWorker; })) << script.texts().join('|').toStdString();
        QApplication::processEvents();
        ASSERT_EQ(Form1->MemTableEh3->recordCount(), 1);
    }

    // 订单处理, then 查询.
    static void listOrders()
    {
        press(Form1->SpeedButton1);
        press(Form1->SpeedButton22);
    }

    // 功能扩展, 数据恢复, the archive's name typed, 确定; returns once the answer is in.
    void restore(const QString& archive)
    {
        press(Form1->SpeedButton21); // 功能扩展
        press(Form1->SpeedButton45); // 数据恢复
        ASSERT_TRUE(Form24 && Form24->isVisible()) << script.texts().join('|').toStdString();
        vt::test::enter(Form24->Edit1, archive);
        press(Form24->SpeedButton6); // 确定
        ASSERT_TRUE(waitUntil([] { return !Form24->Timer1->isActive() && !Form24->Busy(); }, 60000));
        QApplication::processEvents();
    }

    QString lastMessage() const { return messages().value(messages().size() - 1); }
};

// 复制生成新订单 on a history whose table is gone, and the value box's lists that read the shops
// or the carrier templates when those tables are gone: the database's reason is shown, and no
// order is made.
TEST_F(FailuresTold, HistoryCommandsOnAMissingTableShowTheReason)
{
    ASSERT_NO_FATAL_FAILURE(listHistory());
    vt::db::Connection work, hist;
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    ASSERT_TRUE(hist.open(pf.file("backup.dba")));
    const struct {
        const char* what;
        vt::db::Connection* file;
        const char* table;
        const char* category; // the value box's category; none: 复制生成新订单 on the listed row
        int entry;            // the entry picked from the value box's list; -1: the list only opened
    } cases[] = {
        {"复制生成新订单", &hist, "shou", nullptr, -1},
        {"店铺's list", &work, "tuser", "店铺", -1},
        {"快递类别's list", &work, "report", "快递类别", -1},
        {"买家留言 → 指定快递", &work, "report", "买家留言", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        c.file->execNative(QStringLiteral("alter table %1 rename to gone").arg(QLatin1String(c.table)));
        if (!c.category) {
            press(Form1->DBGridEh3->viewport(), Form1->DBGridEh3->visualRect(Form1->MemTableEh3->index(0, 3)).center());
            press(Form1->SpeedButton38); // 复制生成新订单
        } else {
            ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(Form1->ComboBox17, QString::fromUtf8(c.category)));
            ASSERT_EQ(Form1->ComboBox17->currentText(), QString::fromUtf8(c.category));
            if (c.entry < 0) {
                vt::test::openList(Form1->ComboBox18);
                Form1->ComboBox18->hidePopup();
            } else {
                vt::test::pickFromList(Form1->ComboBox18, c.entry);
            }
        }
        c.file->execNative(QStringLiteral("alter table gone rename to %1").arg(QLatin1String(c.table)));
        EXPECT_EQ(messages().size(), 1) << messages().join('|').toStdString();
        EXPECT_TRUE(messages().value(0).contains(QStringLiteral("no such table"))) << messages().join('|').toStdString();
        EXPECT_EQ(work.scalar("select count(*) from shou").toInt(), 1);
        EXPECT_FALSE(Form1->Panel32->isVisible());
    }
}

// 数据优化 while another program holds the history, or where the copy cannot be made: the
// seller is told it did not succeed, and the history keeps its order.
TEST_F(FailuresTold, CompactingThatCannotBeDoneIsTold)
{
    press(Form1->SpeedButton3); // 打印记录
    const struct {
        const char* what;
        bool held;       // another program has the history open
        bool copyFolder; // a folder with a file in it stands where the copy is made
    } cases[] = {
        {"the history held", true, false},
        {"a folder in the copy's place", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        vt::db::Connection other;
        if (c.held)
            ASSERT_TRUE(other.open(pf.file("backup.dba")));
        if (c.copyFolder) {
            ASSERT_TRUE(QDir().mkpath(pf.file("item.de")));
            pf.writeFile("item.de/kept", "x");
        }
        script.answer(vt::ui::Yes); // 仅用于因非正常退出造成的查询异常时进行数据优化处理，是否继续？
        press(Form1->SpeedButton73); // 数据优化
        EXPECT_EQ(messages(), QStringList({QStringLiteral("仅用于因非正常退出造成的查询异常时进行数据优化处理，是否继续？"),
                                           QStringLiteral("未能成功，数据文件正被其它程序使用或已损坏！")}));
        other.close();
        QDir(pf.file("item.de")).removeRecursively();
        vt::db::Connection hist;
        ASSERT_TRUE(hist.open(pf.file("backup.dba")));
        EXPECT_EQ(hist.scalar("select count(*) from shou where tid='H1'").toInt(), 1);
    }
}

// 导入 pressed again while an import is storing its orders is refused and the first import
// stores its order once; a CSV file in the column-mapping mode is sent to be saved as a workbook.
TEST_F(FailuresTold, ImportRefusesASecondRunAndACsvToMap)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton57); // 订单导入
    ASSERT_TRUE(Form18 && Form18->isVisible());
    pf.writeFile("one.csv", QStringLiteral("收件人,电话,地址,品名\r\n甲,13800000001,浙江省杭州市西湖区文三路1号,T恤,红,2,\r\n").toUtf8());
    press(Form18->RadioButton2);
    script.fileName(pf.file("one.csv"));
    press(Form18->SpeedButton2);
    ASSERT_EQ(Form18->Edit2->text(), pf.file("one.csv"));

    // Another program writes the order file: the import waits on it.
    vt::db::Connection other;
    ASSERT_TRUE(other.open(pf.file("order.dba")));
    other.begin();
    other.exec("update tuser set 邮编=邮编");
    press(Form18->SpeedButton6); // 导入
    ASSERT_TRUE(Form18->ImportRunning());
    press(Form18->SpeedButton6);
    EXPECT_EQ(messages(), QStringList({QStringLiteral("订单正在导入，请等待导入完成！")}));
    other.rollback();
    ASSERT_TRUE(waitUntil([] { return !Form18->ImportRunning(); }));
    EXPECT_TRUE(Form18->ImportWorker->Succeeded) << Form14->Label1->text().toStdString();
    EXPECT_EQ(other.scalar("select count(*) from shou where 姓名='甲'").toInt(), 1);

    script.clear();
    if (!Form18->isVisible())
        press(Form1->SpeedButton57);
    press(Form18->RadioButton4);
    script.fileName(pf.file("one.csv"));
    press(Form18->SpeedButton2);
    ASSERT_EQ(Form18->Edit2->text(), pf.file("one.csv"));
    press(Form18->SpeedButton6);
    EXPECT_EQ(messages(), QStringList({QStringLiteral("请先另存为.xls或.xlsx类型后再导入！")}));
    EXPECT_EQ(script.opened(), QStringList({pf.file("one.csv")}));
    EXPECT_FALSE(Form21 && Form21->isVisible());
}

// 订单导出--简化 and 订单导出--加密 with no order ticked ask for one and write nothing.
TEST_F(FailuresTold, ExportsWithoutATickedOrderAskForOne)
{
    listOrders();
    ASSERT_EQ(Form1->orders().rows().recordCount(), 1);
    const struct {
        const char* entry;
        const char* file; // what the export would write
    } cases[] = {{"N7", "booklc.xlsx"}, {"N36", "com/bookmd.det"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, c.entry));
        EXPECT_EQ(messages(), QStringList({QStringLiteral("请勾选需要导出的订单！")}));
        EXPECT_FALSE(QFile::exists(pf.file(c.file)));
        EXPECT_EQ(script.opened(), QStringList());
        EXPECT_FALSE(Form24 && Form24->isVisible());
    }
}

// 订单导出--加密's packing when the orders file is gone before 确定, or a folder stands where the
// package goes: the seller reads why, and nothing is shown as packed.
TEST_F(FailuresTold, PackingThatFailsIsTold)
{
    vt::db::Connection work;
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    work.exec("update shou set gid=1");
    listOrders();
    QTemporaryDir out;
    const struct {
        const char* what;
        bool ordersGone;
        bool folderInPlace;
        QString message;
    } cases[] = {
        {"the orders file gone", true, false, QStringLiteral("没有需要打包的订单文件！")},
        {"a folder in the package's place", false, true, QStringLiteral("订单打包失败！\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(Form1, "N36"));
        ASSERT_TRUE(Form24 && Form24->isVisible()) << messages().join('|').toStdString();
        const QString package = out.filePath(QString::fromUtf8(c.what) + QStringLiteral(".de"));
        if (c.ordersGone)
            ASSERT_TRUE(QFile::remove(pf.file("com/bookmd.det")));
        if (c.folderInPlace)
            ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/kept")));
        vt::test::enter(Form24->Edit1, package);
        press(Form24->SpeedButton6); // 确定
        ASSERT_TRUE(waitUntil([] { return !Form24->Timer1->isActive(); }, 60000));
        QApplication::processEvents();
        EXPECT_EQ(messages().size(), 1) << messages().join('|').toStdString();
        EXPECT_TRUE(messages().value(0).startsWith(c.message)) << messages().join('|').toStdString();
        EXPECT_EQ(script.opened(), QStringList());
        EXPECT_FALSE(QFileInfo(package).isFile());
    }
}

// A restore that cannot put the files in place because another program holds one: the seller
// reads which, the orders stay as they were and the program works on; when the order file then
// cannot be opened again either, the seller is also told to start the program anew.
TEST_F(FailuresTold, ARestoreThatCannotSwapIsToldAndKeepsTheOrders)
{
    QTemporaryDir target;
    const QString archive = target.filePath("ordk.de");
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive).ok);
    vt::db::Connection work;
    ASSERT_TRUE(work.open(pf.file("order.dba")));
    work.exec("insert into shou (tid,订单号) values ('LATER','LATER')");
    work.close();

    const struct {
        const char* what;
        const char* held;     // the file another program holds
        bool orderFileFolder; // a folder stands where order.dba was
        QStringList told;     // after the restore's warning
    } cases[] = {
        {"order.dba held", "order.dba", false, {QStringLiteral("数据库order.dba正在使用，数据未恢复！")}},
        {"backup.dba held, order.dba gone", "backup.dba", true,
         {QStringLiteral("数据库backup.dba正在使用，数据未恢复！"), QStringLiteral("数据库无法重新打开，请重新启动软件！\n")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        vt::db::Connection other;
        ASSERT_TRUE(other.open(pf.file(c.held)));
        if (c.orderFileFolder) {
            ASSERT_TRUE(QFile::rename(pf.file("order.dba"), pf.file("order.kept")));
            ASSERT_TRUE(QDir().mkpath(pf.file("order.dba")));
        }
        ASSERT_NO_FATAL_FAILURE(restore(archive));
        const QStringList told = messages().mid(1);
        EXPECT_EQ(told.size(), c.told.size()) << messages().join('|').toStdString();
        for (int i = 0; i < c.told.size(); ++i)
            EXPECT_TRUE(told.value(i).startsWith(c.told[i])) << messages().join('|').toStdString();
        other.close();
        if (c.orderFileFolder) {
            ASSERT_TRUE(QDir(pf.file("order.dba")).removeRecursively());
            ASSERT_TRUE(QFile::rename(pf.file("order.kept"), pf.file("order.dba")));
            continue;
        }
        // Nothing was restored, and the order list still reads the working file.
        ASSERT_TRUE(work.open(pf.file("order.dba")));
        EXPECT_EQ(work.scalar("select count(*) from shou where tid='LATER'").toInt(), 1);
        work.close();
        listOrders();
        EXPECT_EQ(messages().size(), 2) << messages().join('|').toStdString();
        EXPECT_GE(Form1->orders().rows().recordCount(), 1);
    }
}

} // namespace
