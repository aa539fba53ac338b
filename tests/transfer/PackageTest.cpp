// The courier order package: the reader on awkward texts, the import's update rules, and the
// whole road from 订单导出--加密 through packing to the import dialog with the real 7-Zip.
#include "app/TForm1.h"
#include "orderlist/TForm3.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Hand.h"
#include "tests/support/PressShown.h"
#include "tests/support/ProgramFolder.h"
#include "transfer/TForm24.h"
#include "transfer/FixedFormat.h"
#include "transfer/Package.h"
#include "transfer/Spreadsheet.h"
#include "transfer/FileWork.h"
#include "transfer/TForm18.h"
#include "tests/support/OrderMenu.h"
#include "tests/support/WaitUntil.h"
#include "platform/text/Clock.h"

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

// Exercises the package's way from text to stored orders: the readers on whole texts and on files,
// the store that updates or adds rows in shou, the password setting, and the windows that export,
// pack and import. The reader and store tests build their records with this helper, which fills a
// short list up with empty values to kPackageFields, the length at which the readers hand records
// out. The fixture behind the window tests shares one program folder between its own connection
// and the forms, and the long test at the end depends on the files and rows each stage leaves.
QStringList fields(std::initializer_list<const char*> values)
{
    QStringList out;
    for (const char* v : values)
        out << QString::fromUtf8(v);
    while (out.size() < vt::transfer::kPackageFields)
        out << QString();
    return out;
}

using vt::test::waitUntil;

} // namespace

TEST(PackageReader, RecordsAsTheFileHoldsThem)
{
    struct Case {
        const char* name;
        QString text;
        QList<QStringList> records;
    };
    // All fifteen fields are filled, and the fifth holds a CR LF of its own, so a line break
    // inside a value must not end the record.
    const QString full = vt::transfer::packageRecord(fields({"T1", "张三", "138", "杭州", "短袖 x1\r\n长裤 x2", "中通", "7788",
                                                             "杭A", "01", "杭州仓", "571", "西湖网点", "李四", "139", "文三路"}));
    // Where the CR LF after T1 is missing, T4 stands right behind the fifteenth comma and starts
    // no record, so only T1 is expected. T5 has no line end after it and still counts, and T3
    // breaks off after two values and gets thirteen empty ones.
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
        EXPECT_EQ(vt::transfer::readPackage(vt::text::toGbk(c.text)), c.records);
    }
}

// The streamed reader splits a file as the whole-text reader does, and refuses what goes past
// the bounds of the other imports before a record of it is handed out.
TEST(PackageReader, StreamedAsTheTextAndBounded)
{
    vt::test::TempProgramFolder pf;
    // Writes the bytes as bookmd.det and reads them to the end. Records handed out before a
    // refusal stay in the list, and the result that ended the loop is returned, so a caller can
    // tell End from Refused.
    const auto readAll = [&](const QByteArray& bytes, QList<QStringList>* records, QString* error) {
        pf.writeFile("bookmd.det", bytes);
        vt::transfer::PackageReader reader(pf.file("bookmd.det"));
        QStringList r;
        for (;;) {
            const auto res = reader.next(&r, error);
            if (res != vt::transfer::PackageReader::Result::Record)
                return res;
            *records << r;
        }
    };
    // The check pass reads the same file for its order numbers alone: the same records, the same
    // refusal.
    const auto sameNumbers = [&](vt::transfer::PackageReader::Result expected, const QList<QStringList>& records,
                                 const QString& expectedError) {
        // Opens the file the last readAll left behind, so it has to run after readAll in each
        // round.
        vt::transfer::PackageReader reader(pf.file("bookmd.det"));
        QStringList numbers;
        QString number, error;
        vt::transfer::PackageReader::Result res;
        while ((res = reader.nextNumber(&number, &error)) == vt::transfer::PackageReader::Result::Record)
            numbers << number;
        EXPECT_EQ(res, expected);
        EXPECT_EQ(error, expectedError);
        QStringList firsts;
        for (const QStringList& r : records)
            firsts << r.value(0);
        // A file read to its end must give exactly the first field of each record. After a refusal
        // the numbers may run further than the records did, so just as many are compared as
        // records were handed out.
        if (expected == vt::transfer::PackageReader::Result::End)
            EXPECT_EQ(numbers, firsts);
        else
            EXPECT_EQ(numbers.mid(0, firsts.size()), firsts);
    };
    const QString full = vt::transfer::packageRecord(fields({"T1", "张三", "138", "杭州", "短袖 x1\r\n长裤 x2", "中通"}));
    for (const QString& text : {full + full + "T3,赵六,", QString(full).chopped(2) + "T4,,,,,,,,,,,,,,x,", full + full,
                                QString("T5,a,,,,,,,,,,,,,z,"), QString(), QString("no comma\r\n")}) {
        SCOPED_TRACE(text.toStdString());
        QList<QStringList> records;
        QString error;
        EXPECT_EQ(readAll(vt::text::toGbk(text), &records, &error), vt::transfer::PackageReader::Result::End) << error.toStdString();
        EXPECT_EQ(records, vt::transfer::readPackageText(text));
        sameNumbers(vt::transfer::PackageReader::Result::End, records, QString());
    }

    QString many;
    // The loop includes the bound itself, which makes one record more than kMaxSheetRows.
    for (int i = 0; i <= vt::transfer::kMaxSheetRows; ++i)
        many += vt::transfer::packageRecord(fields({"N"}));
    // The full record comes first in two of the texts, so their message names record 2. The value
    // that never ends is 90000 characters without a comma: line breaks do not close a value, and
    // the field bound has to stop it.
    const struct {
        const char* name;
        QString text;
        QString message;
    } refused[] = {
        {"a value past the field bound", full + vt::transfer::packageRecord({"T2", "", "", QString(vt::transfer::kMaxFieldChars + 1, u'地')}),
         vt::transfer::packageFieldLimitMessage(2)},
        {"a value that never ends", full + "T2," + QString("x\r\n").repeated(30000), vt::transfer::packageFieldLimitMessage(2)},
        {"more records than a file may hold rows", many, vt::transfer::packageRecordLimitMessage()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QList<QStringList> records;
        QString error;
        EXPECT_EQ(readAll(vt::text::toGbk(c.text), &records, &error), vt::transfer::PackageReader::Result::Refused);
        EXPECT_EQ(error, c.message);
        sameNumbers(vt::transfer::PackageReader::Result::Refused, records, c.message);
    }
}

// An order number is found as the column compares it (ASCII case ignored), whether the rows
// were looked up at once or record by record.
TEST(PackageImport, UpdatesOrdersWhereverTheyAreAndNeverDuplicates)
{
    // The same rows and records run through both ways of looking up, each on its own fresh
    // database, and must end the same.
    for (const bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch ? "looked up at once" : "looked up by record");
        vt::test::TempProgramFolder pf;
        pf.createDatabases();
        vt::db::Connection db;
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('TWICE','TWICE','first',0,3)");
        // TWICE is stored in two rows; the id of the one called shown is handed to the store
        // below, which makes it the row to update.
        db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('TWICE','TWICE','shown',1,0)");
        db.exec("insert into shou (订单号,tid,姓名,gid,outb,卖家备注) values ('ELSEWHERE','ELSEWHERE','old',0,3,'keep')");
        const QSet<qint64> shown = {db.scalar("select id from shou where 姓名='shown'").toLongLong()};

        // The number elsewhere differs from the stored one in case alone and must reach that row.
        // NEW comes twice: the first record adds a row, the second has to find it again, even when
        // the lookup was done before either was stored.
        const QList<QStringList> records = {
            fields({"TWICE", "甲"}), fields({"elsewhere", "乙", "", "", "", "", "", "", "", "", "", "网点A"}),
            fields({"NEW", "丙"}), fields({"NEW", "丁", "555"}),
        };
        const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
        {
            vt::transfer::PackageStore store(db, shown, now);
            if (prefetch)
                store.prefetch({"TWICE", "elsewhere", "NEW", "NEW"});
            for (const QStringList& r : records)
                store.add(r);
            store.commit();
        }
        // The row outside the shown set keeps first, and the shown one took 甲 from the record.
        EXPECT_EQ(db.scalar("select group_concat(姓名,'|') from (select 姓名 from shou where 订单号='TWICE' order by id)").toString(),
                  QString("first|甲"));
        for (const char* no : {"ELSEWHERE", "NEW"}) {
            SCOPED_TRACE(no);
            EXPECT_EQ(db.scalar("select count(*) from shou where 订单号=:o", {{":o", no}}).toInt(), 1);
            // The row that was there and the one just added end alike: both are set to 等待发货, with
            // gid 0 and the store's time as creation and payment time.
            EXPECT_EQ(db.scalar("select channel||'|'||statu||'|'||gid||'|'||creatime||'|'||paytime from shou where 订单号=:o",
                                {{":o", no}}).toString(),
                      QString("OTHERS|等待发货|0|2024-05-06 07:08:09|2024-05-06 07:08:09"));
        }
        // Of the two records for NEW the later one won, and the recipient also fills the name
        // column.
        EXPECT_EQ(db.scalar("select 姓名||'/'||name||'/'||电话 from shou where 订单号='NEW'").toString(), QString("丁/丁/555"));
        // The outlet is the twelfth field of the record. The remark the row already had survives
        // the update.
        EXPECT_EQ(db.scalar("select 收件网点||'/'||收件网点编码||'/'||卖家备注 from shou where 订单号='ELSEWHERE'").toString(),
                  QString("网点A/1/keep"));
    }
}

// The package carries one telephone and one address; the mobile number, the landline and the
// province, city and district are taken from them, as the other imports store them.
TEST(PackageImport, MobileAndRegionsComeFromTheTelephoneAndAddress)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    // The three cases cover both numbers, a landline alone and a mobile alone. The addresses come
    // with spaces, without them, and with a municipality, which fills province and city alike.
    const struct {
        const char* phone;
        const char* address;
        const char* stored; // 手机/固话/省/城市/区/详细地址
    } cases[] = {
        {"13800000001 0571-88886666", "浙江省 杭州市 西湖区 文三路1号", "13800000001/0571-88886666/浙江省/杭州市/西湖区/文三路1号"},
        {"0571-88886666", "浙江省杭州市西湖区文三路2号", "/0571-88886666/浙江省/杭州市/西湖区/文三路2号"},
        {"13900000002", "北京市朝阳区建国路3号", "13900000002//北京市/北京市/朝阳区/建国路3号"},
    };
    {
        vt::transfer::PackageStore store(db, {}, vt::text::Clock::now());
        int n = 0;
        for (const auto& c : cases)
            store.add(fields({QByteArray::number(++n).constData(), "收件人", c.phone, c.address}));
        store.commit();
    }
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        EXPECT_EQ(db.scalar("select 手机||'/'||固话||'/'||省||'/'||城市||'/'||区||'/'||详细地址 from shou where 订单号=:o",
                            {{":o", QString::number(++n)}}).toString(),
                  QString::fromUtf8(c.stored));
    }
}

// A record the table refuses: nothing of the package is stored.
TEST(PackageImport, AFailureStoresNothing)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('IN-LIST','IN-LIST','old',1,0)");
    // The trigger fires on updates alone, so the failure shows that IN-LIST took the update path.
    // NEW was given to the store before it and must be gone as well.
    db.execNative("create trigger refuse before update on shou when new.姓名='拒绝' begin select raise(abort, 'refused'); end");
    EXPECT_THROW(
        {
            vt::transfer::PackageStore store(db, {}, vt::text::Clock::now());
            store.add(fields({"NEW", "丙"}));
            store.add(fields({"IN-LIST", "拒绝"}));
            store.commit();
        },
        vt::db::DbError);
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), 1);
    EXPECT_EQ(db.scalar("select 姓名 from shou where 订单号='IN-LIST'").toString(), QString("old"));
}

TEST(PackageSettings, PasswordIsASettingWithTheGivenDefault)
{
    vt::test::TempProgramFolder pf;
    EXPECT_EQ(vt::transfer::packagePassword(pf.path()), QString("7149"));
    // Written between the two calls: the second answer shows that the setting is read afresh and
    // not remembered.
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("package", "password", "other");
    EXPECT_EQ(vt::transfer::packagePassword(pf.path()), QString("other"));
}

class PackageRoadTest : public ::testing::Test {
protected:
    // Declared before db and so destroyed after it, because db has a file of this folder open.
    vt::test::TempProgramFolder pf;
    vt::ui::Script script;
    vt::db::Connection db;
    QTemporaryDir out;

    void SetUp() override
    {
        pf.createDatabases();
        ASSERT_TRUE(db.open(pf.file("order.dba")));
        // These shop values fill in for sender details that an order lacks, as P1 does below; P2
        // brings a name and a telephone of its own.
        db.exec("update tuser set 网点='城西网点',姓名='店主',电话='0571-1',地址='店铺地址'");
        db.exec("insert into shou (订单号,tid,姓名,内件信息,gid,outb,sendname) values ('P1','P1','收,件人','上衣\r\n裤子',1,0,'')");
        db.exec("insert into shou (订单号,tid,姓名,gid,outb,sendname,sendphone) values ('P2','P2','乙',1,0,'发件','1')");
        // P3 and P4 are in the list, since their outb is 0, but their gid is not 1 and the export
        // must leave them out.
        db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('P3','P3','合并的',3,0)");
        db.exec("insert into shou (订单号,tid,姓名,gid,outb) values ('P4','P4','未勾',0,0)");
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        // The forms use the same order.dba as the fixture's db but through a connection of their
        // own, so a change made through db reaches the list after a requery.
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
        Form1->orders().rows().setConnection(&Form1->ADOConnection2);
        Form1->orders().rows().setSql("select * from shou where outb=0 order by id");
        Form1->orders().rows().open();
        Form1->ADOTable1.setConnection(&Form1->ADOConnection2);
        Form1->ADOTable1.setTable("tuser");
        Form1->ADOTable1.open();
        Form3 = new TForm3;
    }
    void TearDown() override
    {
        delete Form18;
        delete Form24;
        delete Form3;
        Form3 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }
};

// Where the orders file cannot be written (here a file stands where its folder goes), the seller
// is told which file, and no package window opens.
TEST_F(PackageRoadTest, AnOrdersFileThatCannotBeWrittenIsNamed)
{
    pf.writeFile("com", "not a folder");
    vt::test::pickOrderMenu(Form1, "N36");
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("订单文件无法写入！\n") + pf.file("com/bookmd.det")});
    EXPECT_TRUE(!Form24 || !Form24->isVisible());
}

// The stages build on one another and cannot change places: the export writes the orders file,
// packing turns it into a package, the import reads that back against altered rows, and two bad
// packages then go through the same dialog.
TEST_F(PackageRoadTest, ExportPackImport)
{
    vt::test::pickOrderMenu(Form1, "N36");
    ASSERT_TRUE(Form24 && Form24->isVisible());
    EXPECT_EQ(Form24->Label1->text(), QString("订单导出"));
    EXPECT_EQ(Form24->Label2->text(), QString("保存位置："));
    const QList<QStringList> written = vt::transfer::readPackage(
        [&] { QFile f(pf.file("com/bookmd.det")); f.open(QIODevice::ReadOnly); return f.readAll(); }());
    ASSERT_EQ(written.size(), 2);
    // P1 has no sender, so outlet, name, telephone and address come from tuser. The comma in 收,件人
    // is written full-width, and the line break in the contents stays.
    EXPECT_EQ(written[0], fields({"P1", "收，件人", "", "", "上衣\r\n裤子", "", "", "", "", "", "", "城西网点", "店主", "0571-1", "店铺地址"}));
    // From the twelfth field on: P2 keeps its own sender name and telephone, and the shop fills in
    // the outlet and the address it lacks.
    EXPECT_EQ(written[1].mid(11), (QStringList{"城西网点", "发件", "1", "店铺地址"}));

    // An ending in capitals is refused with a message; the same path ending in .de is taken, and
    // its folder sub is made on the way.
    Form24->Edit1->setText(out.filePath("sub/order.DE"));
    vt::test::pressShown(Form24->SpeedButton6);
    EXPECT_TRUE(script.wasShown("文件格式错误!"));
    const QString package = out.filePath("sub/order.de");
    Form24->Edit1->setText(package);
    vt::test::pressShown(Form24->SpeedButton6);
    // Packing is over when the window's timer stops; the files are not looked at before.
    waitUntil([] { return !Form24->Timer1->isActive(); });
    ASSERT_TRUE(QFileInfo::exists(package));
    EXPECT_FALSE(QFileInfo::exists(pf.file("com/bookmd.det"))) << "the buyers' data stayed in plain text";
    EXPECT_EQ(script.opened().last(), out.filePath("sub"));
    EXPECT_EQ(script.texts().last(), QStringLiteral("订单打包完成，文件已保存到：\n") + package);
    // Where no program shows the folder, the seller is told where the package is too.
    script.noFileViewer();
    // The first packing used up the orders file, so the second package starts with a new export.
    vt::test::pickOrderMenu(Form1, "N36");
    const QString second = out.filePath("second.de");
    vt::test::enter(Form24->Edit1, second);
    vt::test::press(Form24->SpeedButton6);
    waitUntil([] { return !Form24->Timer1->isActive(); });
    ASSERT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(script.texts().last(), QStringLiteral("订单打包完成，文件已保存到：\n") + second);
    // Protected with the package password.
    QTemporaryDir peek;
    EXPECT_FALSE(vt::os::extractArchive(package, peek.path(), {}, "wrong").ok);

    // At the outlet: P1 is in shou but outside the list, P2 is in the list.
    db.exec("update shou set outb=1 where 订单号='P1'");
    db.exec("update shou set 姓名='旧' where 订单号='P2'");
    // Without this the list would still hold P1, which now has outb 1.
    Form1->orders().rows().requery();
    vt::test::pressShown(Form1->SpeedButton57);
    ASSERT_TRUE(Form18);
    vt::test::pressShown(Form18->RadioButton3);
    Form18->Edit2->setText(package);
    vt::test::pressShown(Form18->SpeedButton6);
    // Unpacking and reading run off the GUI thread; the import follows on the timer.
    waitUntil([] { return !Form18->FileReading->running(); });
    // A running timer means that the package was read; otherwise the dialog texts collected so far
    // tell why it was not.
    ASSERT_TRUE(Form18->Timer1->isActive()) << script.texts().join('|').toStdString();
    waitUntil([] { return !Form18->ImportRunning() && !Form18->PackageFolder; });
    // Both numbers were in shou before, so two rows mean that each was updated and none added.
    EXPECT_EQ(db.scalar("select count(*) from shou where 订单号 in ('P1','P2')").toInt(), 2);
    EXPECT_EQ(db.scalar("select 内件信息 from shou where 订单号='P1'").toString(), QString("上衣\r\n裤子"));
    EXPECT_EQ(db.scalar("select 姓名 from shou where 订单号='P2'").toString(), QString("乙"));
    EXPECT_FALSE(Form18->PackageFolder);
    EXPECT_EQ(QDir(pf.path()).entryList({".package-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);

    // Something that is not a package: a message, no wait without end.
    pf.writeFile("fake.de", "not an archive");
    Form18->show();
    Form18->Edit2->setText(pf.file("fake.de"));
    vt::test::pressShown(Form18->SpeedButton6);
    waitUntil([] { return !Form18->FileReading->running(); });
    // Handles events still waiting after the reading has ended, so that the last message is there
    // to compare.
    QApplication::processEvents();
    EXPECT_FALSE(Form18->Timer1->isActive());
    EXPECT_TRUE(script.texts().last().startsWith("加密订单文件无法打开！"));

    // A small package listing a large bookmd.det: refused from its listing, nothing unpacked.
    QTemporaryDir big;
    {
        QFile f(big.filePath("bookmd.det"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(vt::transfer::kMaxImportFileBytes + 1)); // a hole: zeros, nothing on disk
    }
    const QString bomb = out.filePath("bomb.de");
    ASSERT_TRUE(vt::os::createArchive(bomb, {"bookmd.det"}, big.path(), vt::transfer::packagePassword(pf.path()), 1).ok);
    // The package itself is far below the bound, so the refusal can only come from the size of the
    // file listed in it.
    EXPECT_LT(QFileInfo(bomb).size(), 1024 * 1024);
    Form18->show();
    Form18->Edit2->setText(bomb);
    vt::test::pressShown(Form18->SpeedButton6);
    waitUntil([] { return !Form18->FileReading->running(); });
    QApplication::processEvents();
    EXPECT_FALSE(Form18->Timer1->isActive());
    EXPECT_TRUE(script.texts().last().contains(QStringLiteral("超过了单个文件128.0MB的上限"))) << script.texts().last().toStdString();
    EXPECT_EQ(QDir(pf.path()).entryList({".package-*", ".extract-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}
