// The courier order package: the reader on awkward texts, the import's update rules, and the
// whole road from 订单导出--加密 through packing to the import dialog with the real 7-Zip.
#include "app/TForm1.h"
#include "orderlist/TForm3.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ProgramFolder.h"
#include "transfer/BackupWindow.h"
#include "transfer/Package.h"
#include "transfer/Spreadsheet.h"
#include "transfer/FileWork.h"
#include "transfer/TForm18.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds one expected record. Values past the ones given are padded as empty strings up to
// kPackageFields, so a case can name just its leading fields; a null QString compares equal to an
// empty one, so the padding matches empty fields from the reader.
QStringList fields(std::initializer_list<const char*> values)
{
    QStringList out;
    for (const char* v : values)
        out << QString::fromUtf8(v);
    while (out.size() < vt::transfer::kPackageFields)
        out << QString();
    return out;
}

// Spins the event loop instead of sleeping, because timers and results from worker threads are
// delivered there. It gives up silently after 20 seconds and reports nothing, so the caller must
// assert the state it waited for.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// Every case goes through both entry points, the decoded text and the GBK bytes, and must give the
// same records from each.
TEST(PackageReader, RecordsAsTheFileHoldsThem)
{
    struct Case {
        const char* name;
        QString text;
        QList<QStringList> records;
    };
    // The fifth value holds a CR LF of its own, so a reader that splits the text at line ends
    // would cut this record in two. The case must come back as one record with the line break
    // intact.
    const QString full = vt::transfer::packageRecord(fields({"T1", "张三", "138", "杭州", "短袖 x1\r\n长裤 x2", "中通", "7788",
                                                             "杭A", "01", "杭州仓", "571", "西湖网点", "李四", "139", "文三路"}));
    // The cases fix what happens at the edges: text without a comma gives no record, a short last
    // record is filled up with empty fields, and a full last record counts even without its CR LF.
    // When the CR LF between two records is gone, as with T4 glued behind T1, the first record
    // survives and T4 yields none.
    const QList<Case> cases = {
        {"empty", "", {}},
        {"no comma at all", "just text\r\n", {}},
        {"contents text over several lines", full,
         {fields({"T1", "张三", "138", "杭州", "短袖 x1\r\n长裤 x2", "中通", "7788", "杭A", "01", "杭州仓", "571", "西湖网点",
                  "李四", "139", "文三路"})}},
        {"comma in a value is written full-width and stays so",
         vt::transfer::packageRecord(fields({"T,2", "王,五"})),
         {fields({"T，2", "王，五"})}},
        {"short last record: missing fields are empty", full + "T3,赵六,",
         {fields({"T1", "张三", "138", "杭州", "短袖 x1\r\n长裤 x2", "中通", "7788", "杭A", "01", "杭州仓", "571", "西湖网点",
                  "李四", "139", "文三路"}),
          fields({"T3", "赵六"})}},
        {"no final CR LF", QString(full).chopped(2) + "T4,,,,,,,,,,,,,,x,",
         {fields({"T1", "张三", "138", "杭州", "短袖 x1\r\n长裤 x2", "中通", "7788", "杭A", "01", "杭州仓", "571", "西湖网点",
                  "李四", "139", "文三路"})}},
        {"last record without CR LF", "T5,a,,,,,,,,,,,,,z,", {fields({"T5", "a", "", "", "", "", "", "", "", "", "", "", "", "", "z"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::transfer::readPackageText(c.text), c.records);
        // The same text as GBK bytes; the characters used in the cases all exist in GBK, so the
        // round trip loses nothing.
        EXPECT_EQ(vt::transfer::readPackage(vt::text::toGbk(c.text)), c.records);
    }
}

// Covers the three places an order number can be found: in the open list, in shou but outside the
// list, and nowhere. The last number also comes twice in one package.
TEST(PackageImport, UpdatesOrdersWhereverTheyAreAndNeverDuplicates)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('IN-LIST','IN-LIST','old',1,0)");
    // outb=3 keeps this order out of the list's select, so the import has to look in the table
    // itself; a search of the list alone would insert a second row.
    db.exec("insert into shou (订单号,tid,姓名,gid,outb,卖家备注) values ('ELSEWHERE','ELSEWHERE','old',0,3,'keep')");
    vt::db::Dataset list(&db);
    list.setSql("select * from shou where outb=0");
    list.open();

    // The NEW order appears twice. Its first record inserts the row and the second must update
    // that row, so 丁 and the phone 555 win over 丙.
    const QList<QStringList> records = {
        fields({"IN-LIST", "甲"}), fields({"ELSEWHERE", "乙", "", "", "", "", "", "", "", "", "", "网点A"}),
        fields({"NEW", "丙"}), fields({"NEW", "丁", "555"}),
    };
    QString err;
    // A fixed time is passed in so that creatime and paytime can be compared to the second.
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
    ASSERT_TRUE(vt::transfer::importPackage(db, &list, records, now, &err)) << err.toStdString();
    struct Row {
        const char* no;
        const char* name;
    };
    for (const Row& r : {Row{"IN-LIST", "甲"}, Row{"ELSEWHERE", "乙"}, Row{"NEW", "丁"}}) {
        SCOPED_TRACE(r.no);
        // Exactly one row for each order number, whichever way it was found.
        EXPECT_EQ(db.scalar("select count(*) from shou where 订单号=:o", {{":o", r.no}}).toInt(), 1);
        EXPECT_EQ(db.scalar("select 姓名 from shou where 订单号=:o", {{":o", r.no}}).toString(), QString::fromUtf8(r.name));
        // The receiver's name is kept in two columns, 姓名 and name, and the import has to write
        // both.
        EXPECT_EQ(db.scalar("select name from shou where 订单号=:o", {{":o", r.no}}).toString(), QString::fromUtf8(r.name));
        // The columns are joined in SQL so that one comparison checks them all; a NULL in one of
        // them would make the whole text NULL and fail the test. IN-LIST began with gid 1, so the
        // 0 here also shows that the import resets it.
        EXPECT_EQ(db.scalar("select channel||'|'||statu||'|'||gid||'|'||creatime||'|'||paytime from shou where 订单号=:o",
                            {{":o", r.no}}).toString(),
                  QString("OTHERS|等待发货|0|2024-05-06 07:08:09|2024-05-06 07:08:09"));
    }
    EXPECT_EQ(db.scalar("select 电话 from shou where 订单号='NEW'").toString(), QString("555"));
    // 卖家备注 is not part of the record, so its old value has to survive the update, while the outlet
    // name comes from the twelfth field.
    EXPECT_EQ(db.scalar("select 收件网点||'/'||收件网点编码||'/'||卖家备注 from shou where 订单号='ELSEWHERE'").toString(),
              QString("网点A/1/keep"));
    // IN-LIST and NEW make two. ELSEWHERE was updated but keeps its outb of 3, so it stays outside
    // the list.
    EXPECT_EQ(list.recordCount(), 2); // the new order joined the list
}

// A record the table refuses: nothing is stored, and the list is left showing the table, with
// no half-written row that a later move would post again.
TEST(PackageImport, AFailureStoresNothingAndLeavesTheListAsTheTable)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('IN-LIST','IN-LIST','old',1,0)");
    // The trigger refuses an update that sets 姓名 to 拒绝 and lets inserts through, so the import
    // fails at a chosen record.
    db.execNative("create trigger refuse before update on shou when new.姓名='拒绝' begin select raise(abort, 'refused'); end");
    vt::db::Dataset list(&db);
    list.setSql("select * from shou where outb=0");
    list.open();
    // The order matters: NEW is accepted first and the refused record follows. A count of one row
    // afterwards therefore shows that the earlier insert was taken back too.
    const QList<QStringList> records = {fields({"NEW", "丙"}), fields({"IN-LIST", "拒绝"})};
    QString err;
    EXPECT_FALSE(vt::transfer::importPackage(db, &list, records, QDateTime::currentDateTime(), &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(list.editing());
    // The list has to drop NEW as well; a row left in the dataset alone would show an order that
    // the table does not have.
    EXPECT_EQ(list.recordCount(), 1);
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 1);
    EXPECT_NO_THROW({
        list.first();
        list.last();
    });
    EXPECT_EQ(db.scalar("select 姓名 from shou where 订单号='IN-LIST'").toString(), QString("old"));
}

// The default comes back until the settings file holds a password. The second call sees the value
// just written, so the result is not remembered between calls.
TEST(PackageSettings, PasswordIsASettingWithTheGivenDefault)
{
    vt::test::TempProgramFolder pf;
    EXPECT_EQ(vt::transfer::packagePassword(pf.path()), QString("7149"));
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("package", "password", "other");
    EXPECT_EQ(vt::transfer::packagePassword(pf.path()), QString("other"));
}

// Sets up the global forms as the running program would have them, on a temporary program folder.
// The test's own db connection and Form1's ADOConnection2 open the same order.dba, so rows changed
// through db reach the list only after a requery. pf is declared first and thus destroyed last,
// after the connection to the file inside it.
class PackageRoadTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
    vt::db::Connection db;
    QTemporaryDir out;

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        // The shop's own sender details must be in tuser before ADOTable1 is opened on it below;
        // the export falls back on them for orders without a sender.
        db.exec("update tuser set 网点='城西网点',姓名='店主',电话='0571-1',地址='店铺地址'");
        // P1 has a comma in the name, a line break in the contents and an empty sender, which are
        // the values most likely to be spoilt on the way through the package.
        db.exec("insert into shou (订单号,tid,姓名,内件信息,gid,outb,sendname) values ('P1','P1','收,件人','上衣\r\n裤子',1,0,'')");
        // P2 names a sender and phone of its own, which must win over the shop's.
        db.exec("insert into shou (订单号,tid,姓名,gid,outb,sendname,sendphone) values ('P2','P2','乙',1,0,'发件','1')");
        // P3 with gid 3 and P4 with gid 0 are in the list but must not be exported; just the rows
        // with gid 1 are.
        db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('P3','P3','合并的',3,0)");
        db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('P4','P4','未勾',0,0)");
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
        Form1->ADOQuery1.setConnection(&Form1->ADOConnection2);
        Form1->ADOQuery1.setSql("select * from shou where outb=0 order by id");
        Form1->ADOQuery1.open();
        Form1->ADOTable1.setConnection(&Form1->ADOConnection2);
        Form1->ADOTable1.setTable("tuser");
        Form1->ADOTable1.open();
        Form3 = new TForm3;
    }
    void TearDown() override
    {
        // The dialogs go before the forms they were opened from. Deleting a null pointer does
        // nothing, so a test that stopped before a dialog was created still tears down.
        delete Form18;
        delete Form24;
        delete Form3;
        Form3 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }
};

// Follows two orders out to a package and back in, then offers the import dialog two files it must
// refuse. The steps build on each other: the package written in the first half is the one read in
// the second.
TEST_F(PackageRoadTest, ExportPackImport)
{
    Form1->OrderMenuAction("N36")->trigger();
    ASSERT_TRUE(Form24 && Form24->isVisible());
    EXPECT_EQ(Form24->Label1->text(), QString("订单导出"));
    EXPECT_EQ(Form24->Label2->text(), QString("保存位置："));
    // bookmd.det already exists once the export dialog is open, so the plain records can be
    // checked before they are packed.
    const QList<QStringList> written = vt::transfer::readPackage(
        [&] { QFile f(pf.file("com/bookmd.det")); f.open(QIODevice::ReadOnly); return f.readAll(); }());
    ASSERT_EQ(written.size(), 2);
    // The comma in the name has become full-width, the line break is kept, and the last four
    // fields are the shop's outlet, name, phone and address because P1 has no sender.
    EXPECT_EQ(written[0], fields({"P1", "收，件人", "", "", "上衣\r\n裤子", "", "", "", "", "", "", "城西网点", "店主", "0571-1", "店铺地址"}));
    // Fields 11 to 14 mix both sources: P2's own sender name and phone between the shop's outlet
    // and address.
    EXPECT_EQ(written[1].mid(11), (QStringList{"城西网点", "发件", "1", "店铺地址"}));

    // The extension check is case-sensitive: .DE is refused with a message, while .de is accepted
    // below.
    Form24->Edit1->setText(out.filePath("sub/order.DE"));
    Form24->SpeedButton6->click();
    EXPECT_TRUE(script.wasShown("文件格式错误!"));
    // The sub folder does not exist yet, so packing has to create it.
    const QString package = out.filePath("sub/order.de");
    Form24->Edit1->setText(package);
    Form24->SpeedButton6->click();
    // The dialog's timer runs as long as the packing does; when it stops, the file must be there.
    waitFor([] { return !Form24->Timer1->isActive(); });
    ASSERT_TRUE(QFileInfo::exists(package));
    // Protected with the package password.
    QTemporaryDir peek;
    EXPECT_FALSE(vt::os::extractArchive(package, peek.path(), {}, "wrong").ok);

    // At the outlet: P1 is in shou but outside the list, P2 is in the list.
    db.exec("update shou set outb=1 where 订单号='P1'");
    db.exec("update shou set 姓名='旧' where 订单号='P2'");
    // Requery makes the list drop P1 after its outb changed; otherwise it would still be found
    // there and the lookup outside the list would go untested.
    Form1->ADOQuery1.requery();
    Form1->SpeedButton57->click();
    ASSERT_TRUE(Form18);
    Form18->RadioButton3->click();
    Form18->Edit2->setText(package);
    Form18->SpeedButton6->click();
    // Unpacking and reading run off the GUI thread; the import follows on the timer.
    waitFor([] { return !Form18->FileReading->running(); });
    // Checked between the two waits on purpose: a failed reading never starts the timer, and the
    // next wait would then return at once as if the import had ended. The shown messages are
    // printed to tell why.
    ASSERT_TRUE(Form18->Timer1->isActive()) << script.texts().join('|').toStdString();
    waitFor([] { return !Form18->Timer1->isActive(); });
    // Still two rows, so both orders were updated where they stood and neither was inserted again.
    EXPECT_EQ(db.scalar("select count(*) from shou where 订单号 in ('P1','P2')").toInt(), 2);
    EXPECT_EQ(db.scalar("select 内件信息 from shou where 订单号='P1'").toString(), QString("上衣\r\n裤子"));
    EXPECT_EQ(db.scalar("select 姓名 from shou where 订单号='P2'").toString(), QString("乙"));
    EXPECT_FALSE(Form18->PackageFolder);
    // The unpacking folder begins with a dot, and such names are listed only with QDir::Hidden.
    EXPECT_EQ(QDir(pf.path()).entryList({".package-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);

    // Something that is not a package: a message, no wait without end.
    pf.writeFile("fake.de", "not an archive");
    Form18->show();
    Form18->Edit2->setText(pf.file("fake.de"));
    Form18->SpeedButton6->click();
    waitFor([] { return !Form18->FileReading->running(); });
    // One more pass delivers whatever the finished reading has queued, so that the timer and the
    // message are checked in their final state.
    QApplication::processEvents();
    EXPECT_FALSE(Form18->Timer1->isActive());
    EXPECT_TRUE(script.texts().last().startsWith("加密订单文件无法打开！"));

    // A small package listing a large bookmd.det: refused from its listing, nothing unpacked.
    QTemporaryDir big;
    {
        QFile f(big.filePath("bookmd.det"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused.
        ASSERT_TRUE(f.resize(vt::transfer::kMaxImportFileBytes + 1)); // a hole: zeros, nothing on disk
    }
    const QString bomb = out.filePath("bomb.de");
    // Packed with the real package password, so the refusal comes from the size and not from a
    // failure to open the package.
    ASSERT_TRUE(vt::os::createArchive(bomb, {"bookmd.det"}, big.path(), vt::transfer::packagePassword(pf.path()), 1).ok);
    // The zeros shrink to less than 1 MiB, so looking at the size of the package file itself would
    // not reveal the size of its contents.
    EXPECT_LT(QFileInfo(bomb).size(), 1024 * 1024);
    Form18->show();
    Form18->Edit2->setText(bomb);
    Form18->SpeedButton6->click();
    waitFor([] { return !Form18->FileReading->running(); });
    QApplication::processEvents();
    EXPECT_FALSE(Form18->Timer1->isActive());
    EXPECT_TRUE(script.texts().last().contains(QStringLiteral("超过了单个文件128.0MB的上限"))) << script.texts().last().toStdString();
    EXPECT_EQ(QDir(pf.path()).entryList({".package-*", ".extract-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}
