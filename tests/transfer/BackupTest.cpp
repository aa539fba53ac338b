// Backup and restore of a program folder with the real 7-Zip, a failing archiver, a writer
// working during the backup and hostile archives.
#include "platform/db/Database.h"
#include "platform/db/FileUse.h"
#include "platform/os/Archive.h"
#include "platform/os/Scratch.h"
#include "platform/text/IniFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PressShown.h"
#include "transfer/Backup.h"
#include "transfer/Restore.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HostileSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <atomic>
#include <limits>
#include <list>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <zip.h>

namespace {

using vt::test::readAll;

// VANTREL_7ZZ set for the life of the object.
class ArchiverOverride {
public:
    explicit ArchiverOverride(const QString& program) : old_(qgetenv("VANTREL_7ZZ")) { qputenv("VANTREL_7ZZ", program.toUtf8()); }
    ~ArchiverOverride()
    {
        if (old_.isEmpty())
            qunsetenv("VANTREL_7ZZ");
        else
            qputenv("VANTREL_7ZZ", old_);
    }
private:
    QByteArray old_;
};

struct ZipMember {
    QString name;
    QByteArray data;
    bool link = false;
};

// A zip file with exactly the members given (names are stored as they stand).
void writeZip(const QString& path, const QList<ZipMember>& members)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    std::list<QByteArray> keep; // the buffers are read at zip_close
    for (const ZipMember& m : members) {
        keep.push_back(m.data);
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(), keep.back().size(), 0);
        const zip_int64_t i = zip_file_add(z, m.name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << zip_strerror(z);
        const zip_uint32_t mode = (m.link ? (S_IFLNK | 0777) : (S_IFREG | 0644));
        zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// A refusal reads Chinese first: words of the database library or the archiver (Latin
// letters) stand only after "详细信息：", file names of the backup aside.
void expectChineseFirst(const QString& message)
{
    const qsizetype detail = message.indexOf(QStringLiteral("详细信息："));
    QString lead = detail < 0 ? message : message.left(detail);
    lead.remove(QRegularExpression(QStringLiteral("[A-Za-z]+\\.dba|“[^”]*”")));
    EXPECT_FALSE(lead.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << message.toStdString();
    EXPECT_LE(message.count(QStringLiteral("详细信息：")), 1) << message.toStdString();
}

class BackupTest : public ::testing::Test {
protected:
    vt::test::TempProgramFolder pf;
    QTemporaryDir target;

    void SetUp() override
    {
        pf.createDatabases();
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("sec1", "shop", "旧设置");
        pf.writeFile("rm.dba", "[a]\nb=1\n");
        pf.writeFile("Corvane", "program");
        pf.writeFile("libprint.so", "library");
        addOrder("A-1");
    }

    void addOrder(const QString& no)
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("insert into shou (订单号,tid) values (:o,:o)", {{":o", no}});
    }
    int orders(const QString& dbFile)
    {
        vt::db::Connection c;
        return c.open(dbFile) ? c.scalar("select count(*) from shou").toInt() : -1;
    }
    QString archive() const { return target.path() + "/ordk.de"; }
};

} // namespace

TEST_F(BackupTest, RoundTripWithSevenZipRestoresDatabasesAndSettingsOnly)
{
    const vt::transfer::BackupResult b = vt::transfer::backupProgramFolder(pf.path(), archive());
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    EXPECT_EQ(b.files, (QStringList{"backup.dba", "order.dba", "rm.dba", "vsxut.dba", "wetcn.dba"}));
    QVector<vt::os::ArchiveMember> members;
    ASSERT_TRUE(vt::os::listArchive(archive(), &members, nullptr));
    EXPECT_EQ(members.size(), 5);

    addOrder("B-2");
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("sec1", "shop", "新设置");
    pf.writeFile("Corvane", "newer program");
    QFile::remove(pf.file("wetcn.dba"));

    const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(archive(), pf.path());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(orders(pf.file("order.dba")), 1);
    EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readString("sec1", "shop"), QString("旧设置"));
    EXPECT_TRUE(QFileInfo::exists(pf.file("wetcn.dba")));
    EXPECT_EQ(readAll(pf.file("Corvane")), "newer program");
    // No scratch folder is left behind.
    EXPECT_EQ(QDir(pf.path()).entryList({".restore-*", ".extract-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

// Settings, databases and backups hold passwords and shop tokens: whatever modes the files had
// or the archive kept, what the program writes, backs up and restores is the owner's alone.
TEST_F(BackupTest, SettingsBackupsAndRestoredFilesAreTheOwnersAlone)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions readable = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & 0x7077; };
    QStringList files;
    for (const char* f : {"order.dba", "backup.dba", "vsxut.dba", "rm.dba", "wetcn.dba"})
        if (QFileInfo::exists(pf.file(f)))
            files << QString::fromUtf8(f);
    ASSERT_GE(files.size(), 4);
    for (const QString& f : files)
        ASSERT_TRUE(QFile::setPermissions(pf.file(f), readable));
    // A settings file replaced on a write.
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("sec1", "shop", "设置");
    EXPECT_EQ(mode(pf.file("vsxut.dba")), ownerOnly);
    ASSERT_TRUE(QFile::setPermissions(pf.file("vsxut.dba"), readable));

    // A generation left by an earlier version, then the new backup.
    QFile::copy(pf.file("rm.dba"), archive());
    ASSERT_TRUE(QFile::setPermissions(archive(), readable));
    const vt::transfer::BackupResult b = vt::transfer::backupProgramFolder(pf.path(), archive());
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    EXPECT_EQ(mode(archive()), ownerOnly);
    EXPECT_EQ(mode(target.path() + "/ordk_1.de"), ownerOnly);

    // The archive kept the readable modes of the settings files; the restored files lose them.
    const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(archive(), pf.path());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_EQ(mode(pf.file(f)), ownerOnly);
    }
}

// A backup onto another disk than the program folder's (a USB stick): the new archive is copied
// beside its name before any generation moves, and put in place; nothing of the copy stays.
TEST_F(BackupTest, ABackupOntoAnotherDiskIsWholeAndItsGenerationsMove)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/vt-backup-XXXXXX"));
    struct stat a, b;
    if (!other.isValid() || ::stat(QFile::encodeName(pf.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second disk at /dev/shm";
    const QString stick = other.path() + QStringLiteral("/ordk.de");
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), stick).ok);
    addOrder("A-2");
    const vt::transfer::BackupResult second = vt::transfer::backupProgramFolder(pf.path(), stick);
    ASSERT_TRUE(second.ok) << second.message.toStdString();
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"ordk.de", "ordk_1.de"}));
    EXPECT_TRUE(vt::os::recordedScratch(pf.path()).isEmpty());
    QTemporaryDir back;
    const vt::os::ArchiveResult x = vt::os::extractArchive(stick, back.path());
    ASSERT_TRUE(x.ok) << x.message.toStdString();
    EXPECT_EQ(orders(back.filePath("order.dba")), 2);
}

TEST_F(BackupTest, GenerationsRotateOnlyAfterSuccess)
{
    for (int i = 0; i < 7; ++i) {
        addOrder(QString("R-%1").arg(i));
        ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    }
    QStringList present = QDir(target.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(present, (QStringList{"ordk.de", "ordk_1.de", "ordk_2.de", "ordk_3.de", "ordk_4.de", "ordk_5.de"}));
    QList<QByteArray> before;
    for (const QString& f : present)
        before << readAll(target.filePath(f));

    // An archiver that fails after writing half a file: nothing moves, nothing is lost.
    QTemporaryDir bin;
    const QString fake = bin.filePath("7zz");
    {
        QFile s(fake);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\nwhile [ $# -gt 0 ] && [ \"$1\" != -- ]; do shift; done\nshift\n"
                "echo partial > \"$1\"\necho 'disk full' >&2\nexit 2\n");
    }
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        ArchiverOverride o(fake);
        const vt::transfer::BackupResult b = vt::transfer::backupProgramFolder(pf.path(), archive());
        EXPECT_FALSE(b.ok);
        EXPECT_TRUE(b.message.startsWith("数据备份失败，原有备份未改动！")) << b.message.toStdString();
        EXPECT_TRUE(b.message.contains("disk full"));
    }
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), present);
    for (int i = 0; i < present.size(); ++i)
        EXPECT_EQ(readAll(target.filePath(present[i])), before[i]) << present[i].toStdString();
    // The newest generation holds the last state.
    ASSERT_TRUE(vt::transfer::restoreProgramFolder(archive(), pf.path()).ok);
    EXPECT_EQ(orders(pf.file("order.dba")), 8);
}

TEST_F(BackupTest, BackupWhileAnotherConnectionWritesIsOneCommittedState)
{
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    std::thread writer([&] {
        const QString file = pf.file("order.dba");
        vt::db::Connection c;
        c.setMarkUse(false); // so the file is marked in use only while the backup has it open
        if (!c.open(file))
            return;
        // Each transaction adds ten rows; a torn copy would hold a count that is not a multiple of ten.
        const auto batch = [&] {
            try {
                vt::db::Transaction t(c);
                for (int i = 0; i < 10; ++i)
                    c.exec("insert into shou (订单号,内件信息) values ('W', :t)", {{":t", QString(2000, 'x')}});
                t.commit();
                ++batches;
            } catch (const vt::db::DbError&) {
            }
        };
        bool raced = false;
        while (!stop) {
            batch();
            // Once the backup has the file open, one more transaction races its copy; then the
            // writer holds off until the backup lets the file go: back-to-back commits would keep
            // the copy from ever finding the file free, however long it waited.
            if (!raced && vt::db::fileInUse(file)) {
                raced = true;
                batch();
                while (!stop && vt::db::fileInUse(file))
                    std::this_thread::yield();
            }
        }
    });
    while (batches < 3)
        std::this_thread::yield();
    const vt::transfer::BackupResult b = vt::transfer::backupProgramFolder(pf.path(), archive());
    const int during = batches;
    stop = true;
    writer.join();
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    ASSERT_GT(batches.load(), during - 1);

    QTemporaryDir out;
    ASSERT_TRUE(vt::os::extractArchive(archive(), out.path(), {"order.dba"}).ok);
    vt::db::Connection c;
    ASSERT_TRUE(c.open(out.filePath("order.dba")));
    QString err;
    EXPECT_TRUE(c.integrityOk(&err)) << err.toStdString();
    const int copied = c.scalar("select count(*) from shou where 订单号='W'").toInt();
    EXPECT_GE(copied, 30);
    EXPECT_EQ(copied % 10, 0);
}

// Only the files a backup of ours holds are written, and only from an archive that holds both
// databases; a refusal says why in Chinese first and names no scratch folder.
TEST_F(BackupTest, HostileOrBrokenArchivesChangeNothing)
{
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    const QByteArray goodOrder = readAll(pf.file("order.dba"));
    const QByteArray goodHistory = readAll(pf.file("backup.dba"));
    const QByteArray marker;
    QTemporaryDir outside;
    const QString abs = outside.filePath("abs.dba");
    QList<ZipMember> strangers{{"wetcn.dba", marker}, {"order.dba", goodOrder}, {"backup.dba", goodHistory}};
    for (int i = 0; i < 5000; ++i)
        strangers.append(ZipMember{QStringLiteral("x%1.dba").arg(i), {}});
    strangers.append(ZipMember{"Order.dba", "evil"});
    struct Case {
        const char* name;
        QList<ZipMember> members;
        bool restores;
        const char* says = "";
        bool detail = false; // the library's own text follows "详细信息："
    };
    const QList<Case> cases = {
        {"parent and absolute paths are passed over",
         {{"wetcn.dba", marker}, {"order.dba", goodOrder}, {"backup.dba", goodHistory}, {"../evil.dba", "x"},
          {abs.mid(1), "x"}, {abs, "x"}},
         true},
        {"program, library and nested files are passed over",
         {{"wetcn.dba", marker}, {"order.dba", goodOrder}, {"backup.dba", goodHistory}, {"Corvane", "evil"},
          {"libprint.so", "evil"}, {"sub/order.dba", "evil"}, {"notes.txt", "evil"}},
         true},
        {"5,000 other .dba files are passed over", strangers, true},
        {"a link in place of a database",
         {{"wetcn.dba", marker}, {"order.dba", abs.toUtf8(), true}, {"backup.dba", goodHistory}}, false, "数据未恢复！\n压缩文件中的“order.dba”"},
        {"a damaged database",
         {{"wetcn.dba", marker}, {"order.dba", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'z')},
          {"backup.dba", goodHistory}},
         false, "备份文件中的order.dba不能使用", true},
        {"not a database", {{"wetcn.dba", marker}, {"order.dba", "hello"}, {"backup.dba", goodHistory}}, false,
         "备份文件中的order.dba不能使用", true},
        {"a damaged history",
         {{"wetcn.dba", marker}, {"order.dba", goodOrder},
          {"backup.dba", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'z')}},
         false, "备份文件中的backup.dba不能使用", true},
        {"no marker", {{"order.dba", goodOrder}, {"backup.dba", goodHistory}}, false, "此文件不是有效的备份文件"},
        {"no history database", {{"wetcn.dba", marker}, {"order.dba", goodOrder}, {"rm.dba", "[a]"}}, false,
         "此文件不是有效的备份文件"},
        {"no databases at all", {{"wetcn.dba", marker}, {"x1.dba", "x"}}, false, "此文件不是有效的备份文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addOrder("LOCAL");
        const QByteArray before = readAll(pf.file("order.dba"));
        const QByteArray rmBefore = readAll(pf.file("rm.dba"));
        const QString zip = target.filePath("hostile.de");
        writeZip(zip, c.members);
        const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(zip, pf.path());
        EXPECT_EQ(r.ok, c.restores) << r.message.toStdString();
        EXPECT_EQ(readAll(pf.file("order.dba")), c.restores ? goodOrder : before);
        if (!c.restores) {
            EXPECT_EQ(readAll(pf.file("rm.dba")), rmBefore);
            EXPECT_TRUE(r.message.startsWith(QString::fromUtf8(c.says))) << r.message.toStdString();
            expectChineseFirst(r.message);
            if (c.detail)
                EXPECT_TRUE(r.message.contains(QRegularExpression(QStringLiteral("\n详细信息：\\S"))))
                    << r.message.toStdString();
            EXPECT_FALSE(r.message.contains(pf.path())) << r.message.toStdString();
            EXPECT_FALSE(r.message.contains(QStringLiteral(".restore-"))) << r.message.toStdString();
        }
        EXPECT_FALSE(QFileInfo(pf.file("order.dba")).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(QDir(pf.path()).absoluteFilePath("../evil.dba")));
        EXPECT_FALSE(QFileInfo::exists(abs));
        EXPECT_FALSE(QFileInfo::exists(pf.file("notes.txt")));
        EXPECT_FALSE(QFileInfo::exists(pf.file("sub")));
        EXPECT_FALSE(QFileInfo::exists(pf.file("x1.dba")));
        EXPECT_FALSE(QFileInfo::exists(pf.file("Order.dba")));
        EXPECT_EQ(readAll(pf.file("Corvane")), "program");
        EXPECT_EQ(readAll(pf.file("libprint.so")), "library");
        EXPECT_TRUE(QFileInfo::exists(pf.file("wetcn.dba")));
    }
}

TEST_F(BackupTest, RestoreWaitsForNobodyHoldingTheDatabase)
{
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    addOrder("LATER");
    vt::db::Connection open;
    ASSERT_TRUE(open.open(pf.file("order.dba")));
    vt::transfer::PreparedRestore p;
    ASSERT_TRUE(vt::transfer::prepareRestore(archive(), pf.path(), &p).ok);
    const vt::transfer::RestoreResult r = vt::transfer::commitRestore(p, pf.path());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("正在使用"));
    open.close();
    EXPECT_EQ(orders(pf.file("order.dba")), 2);
}

// The backup window driven as a user does: 数据备份 / 数据恢复, the file field, 确定, the messages.
#include "app/TForm1.h"
#include "orderlist/TForm3.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "tests/support/Hand.h"
#include "transfer/TForm24.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

class BackupWindowTest : public BackupTest {
protected:
    vt::ui::Script script;

    void SetUp() override
    {
        BackupTest::SetUp();
        vt::ui::resetTerminated();
        // The restore starts this test program again, which then only notes its arguments.
        qputenv("VT_TEST_STARTED_MARK", pf.file("restarted").toLocal8Bit());
        Form1 = new TForm1;
        Form1->ProgramFolder = pf.path();
        ASSERT_TRUE(Form1->ADOConnection2.open(pf.file("order.dba")));
        ASSERT_TRUE(Form1->ADOConnection1.open(pf.file("backup.dba")));
        Form3 = new TForm3;
    }
    // True once the program was started again with "-h" and this instance asked to end.
    bool restarted()
    {
        // The started program writes its arguments as it ends: the file may exist before them.
        QElapsedTimer t;
        t.start();
        while (readAll(pf.file("restarted")) != "-h\n" && t.elapsed() < 180000)
            QThread::msleep(20);
        return vt::ui::terminated() && readAll(pf.file("restarted")).trimmed() == "-h";
    }
    bool notRestarted() const { return !vt::ui::terminated() && !QFileInfo::exists(pf.file("restarted")); }
    void TearDown() override
    {
        qunsetenv("VT_TEST_STARTED_MARK");
        vt::ui::resetTerminated();
        delete Form24;
        delete Form3;
        Form3 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }
    // Types the file and presses 确定; serves the GUI thread until the watcher stops.
    void confirm(const QString& file)
    {
        Form24->Edit1->setText(file);
        vt::test::pressShown(Form24->SpeedButton6);
        QElapsedTimer t;
        t.start();
        while (Form24->Timer1->isActive() && t.elapsed() < 180000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(Form24->Timer1->isActive());
    }
};

} // namespace

TEST_F(BackupWindowTest, BackupAndRestoreWithTheirMessages)
{
    vt::test::pressShown(Form1->SpeedButton43);
    ASSERT_TRUE(Form24 && Form24->isVisible());
    EXPECT_EQ(Form24->Label1->text(), QString("数据备份"));
    confirm(target.filePath("ORDK.de"));
    EXPECT_EQ(script.texts().last(), QString("文件名错误!"));
    confirm(target.path() + "/missing/deeper/ordk.de");
    EXPECT_EQ(script.texts().last(), QString("写入失败，请更换备份文件位置！"));
    confirm(archive());
    EXPECT_EQ(script.texts().last(), QStringLiteral("    数据备份成功！    \n\n备份文件：") + archive());
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readString("sec1", "dir"), archive());

    // In network mode the message names what was packed: this machine's files, not the share's.
    Form1->Edit21->setText("server1");
    vt::test::pressShown(Form1->SpeedButton43);
    confirm(archive());
    EXPECT_TRUE(script.texts().last().contains("server1"));
    EXPECT_TRUE(script.texts().last().contains("order.dba"));
    Form1->Edit21->clear();

    addOrder("AFTER");
    script.clear();
    vt::test::pressShown(Form1->SpeedButton45);
    EXPECT_EQ(Form24->Label1->text(), QString("数据恢复"));
    confirm(target.filePath("ordk.zip"));
    confirm(target.filePath("none.de"));
    EXPECT_EQ(script.texts(), (QStringList{"请注意原数据库的备份时间，新数据库将完全被原数据库在备份之前的数据替换！",
                                           "文件格式错误!", "没有发现备份文件！"}));
    EXPECT_TRUE(notRestarted());
    confirm(target.filePath("ordk_1.de"));
    EXPECT_EQ(script.texts().last(), QString("    数据恢复成功！    "));
    EXPECT_TRUE(restarted());
    EXPECT_FALSE(Form1->ADOConnection2.isOpen());
    EXPECT_EQ(orders(pf.file("order.dba")), 1);
}

// The restore's file picker takes a file that is there; one that is gone is refused and the
// field keeps its name.
TEST_F(BackupWindowTest, ARestoreFilePickedMustExist)
{
    vt::test::pressShown(Form1->SpeedButton45);
    ASSERT_TRUE(Form24 && QTest::qWaitForWindowExposed(Form24->windowHandle()));
    const QString before = Form24->Edit1->text();
    script.clear();
    script.fileName(target.filePath("gone.de"));
    vt::test::press(Form24->SpeedButton1);
    EXPECT_EQ(script.texts().count(QStringLiteral("文件错误!")), 1) << script.texts().join('|').toStdString();
    EXPECT_EQ(Form24->Edit1->text(), before);
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    script.fileName(archive());
    vt::test::press(Form24->SpeedButton1);
    EXPECT_EQ(Form24->Edit1->text(), archive());
    EXPECT_EQ(script.texts().count(QStringLiteral("文件错误!")), 1);
}

TEST_F(BackupWindowTest, FailuresAreReportedAndChangeNothing)
{
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    const QByteArray kept = readAll(archive());
    QTemporaryDir bin;
    const QString fake = bin.filePath("7zz");
    {
        QFile s(fake);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\necho 'cannot open' >&2\nexit 2\n");
    }
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ArchiverOverride o(fake);
    vt::test::pressShown(Form1->SpeedButton43);
    confirm(archive());
    EXPECT_TRUE(script.texts().last().startsWith("数据备份失败，原有备份未改动！")) << script.texts().last().toStdString();
    EXPECT_EQ(readAll(archive()), kept);
    EXPECT_FALSE(QFileInfo::exists(target.filePath("ordk_1.de")));

    vt::test::pressShown(Form1->SpeedButton45);
    confirm(archive());
    EXPECT_TRUE(script.texts().last().startsWith("此文件不是有效的备份文件，数据未恢复！"));
    EXPECT_TRUE(notRestarted());
    EXPECT_TRUE(Form1->ADOConnection2.isOpen());
    EXPECT_FALSE(Form3->isVisible());
}

namespace {

// A database file holding the one table `t`: it opens and its integrity is fine.
QByteArray strangerDatabase(const QString& scratch)
{
    {
        vt::db::Connection c;
        EXPECT_TRUE(c.create(scratch));
        c.execNative("CREATE TABLE t (x TEXT)");
        c.execNative("INSERT INTO t VALUES ('y')");
    }
    return readAll(scratch);
}

} // namespace

// A "backup" whose order.dba or backup.dba is another program's database passes no longer:
// each is checked against the tables and columns the program needs.
TEST_F(BackupTest, RestoreRefusesADatabaseOfAnotherSchema)
{
    const QByteArray stranger = strangerDatabase(target.filePath("stranger.db"));
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    const QByteArray goodOrder = readAll(pf.file("order.dba"));
    const QByteArray goodHistory = readAll(pf.file("backup.dba"));
    struct Case {
        const char* file;
        const char* says;
    };
    for (const Case& c : {Case{"order.dba", "不是本程序的订单数据库"}, Case{"backup.dba", "不是本程序的历史数据库"}}) {
        SCOPED_TRACE(c.file);
        const QString zip = target.filePath("stranger.de");
        QList<ZipMember> members{{"wetcn.dba", {}}, {"order.dba", goodOrder}, {"backup.dba", goodHistory}};
        for (ZipMember& m : members)
            if (m.name == QLatin1String(c.file))
                m.data = stranger;
        writeZip(zip, members);
        const QByteArray before = readAll(pf.file(c.file));
        const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(zip, pf.path());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("shou"))) << r.message.toStdString();
        EXPECT_EQ(readAll(pf.file(c.file)), before);
        EXPECT_FALSE(QFileInfo::exists(pf.file(".replaced")));
    }
}

// A backup made elsewhere may bring more than data: a database with its own trigger (which would
// run with the start's archiving and delete the history), view or index, a settings file the
// start would walk for ever or cannot read. Each is refused naming its file and what it holds,
// and nothing of the program folder changes.
TEST_F(BackupTest, RestoreRefusesFilesThatWouldRunOrHangInTheProgram)
{
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    const QByteArray goodOrder = readAll(pf.file("order.dba"));
    const QByteArray goodHistory = readAll(pf.file("backup.dba"));
    const QByteArray goodSettings = readAll(pf.file("vsxut.dba"));
    const auto withObject = [&](const QByteArray& database, const char* sql) {
        const QString scratch = target.filePath("with-object.dba");
        QFile::remove(scratch);
        QFile f(scratch);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(database) == database.size());
        f.close();
        vt::db::Connection c;
        EXPECT_TRUE(c.open(scratch));
        c.execNative(QString::fromUtf8(sql));
        c.close();
        return readAll(scratch);
    };
    const struct {
        const char* name;
        const char* file;
        QByteArray data;
        QStringList says;
    } cases[] = {
        {"a trigger of the history", "backup.dba",
         withObject(goodHistory, "create trigger keep_one after insert on shou begin delete from shou where id<>new.id; end"),
         {"备份文件中的backup.dba不能使用", "触发器“keep_one”"}},
        {"a view of the orders", "order.dba", withObject(goodOrder, "create view shou_all as select * from shou"),
         {"备份文件中的order.dba不能使用", "视图“shou_all”"}},
        {"an index the program does not make", "order.dba",
         withObject(goodOrder, "create index shou_odd on shou (substr(tid, 2))"), {"索引“shou_odd”"}},
        {"a list count of two thousand million", "vsxut.dba", goodSettings + "[secm]\r\ncount=2000000000\r\n",
         {"备份文件中的vsxut.dba不能使用", "“[secm] count=2000000000”", "10000"}},
        {"settings that are no text", "vsxut.dba", QByteArray("[a]\r\nk=\0\0\0", 10), {"vsxut.dba不是文本文件"}},
        {"print settings past the bound", "rm.dba", "[a]\r\n" + QByteArray(vt::transfer::kMaxRestoredSettingsBytes, ';'),
         {"备份文件中的rm.dba不能使用", QString::number(vt::transfer::kMaxRestoredSettingsBytes)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ZipMember> members{{"wetcn.dba", {}}, {"order.dba", goodOrder}, {"backup.dba", goodHistory},
                                 {"vsxut.dba", goodSettings}, {"rm.dba", "[a]\nb=2\n"}};
        for (ZipMember& m : members)
            if (m.name == QLatin1String(c.file))
                m.data = c.data;
        const QString zip = target.filePath("elsewhere.de");
        writeZip(zip, members);
        const QByteArray before = readAll(pf.file(c.file));
        const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(zip, pf.path());
        EXPECT_FALSE(r.ok);
        for (const QString& part : c.says)
            EXPECT_TRUE(r.message.contains(part)) << r.message.toStdString();
        expectChineseFirst(r.message);
        EXPECT_EQ(readAll(pf.file(c.file)), before);
        EXPECT_EQ(readAll(pf.file("rm.dba")), "[a]\nb=1\n");
        EXPECT_FALSE(QFileInfo::exists(pf.file(".replaced")));
    }
}

// The program's own tables and indexes with a constraint added, and objects named as SQLite's
// own: each is refused naming the object, the check runs none of them (the history's trigger
// would empty it at the check's upgrade), and nothing of the program folder changes.
TEST_F(BackupTest, RestoreRefusesTheProgramsObjectsChangedOrNamedAsSqlites)
{
    const QByteArray goodOrder = readAll(pf.file("order.dba"));
    const QByteArray goodHistory = readAll(pf.file("backup.dba"));
    const auto changed = [&](const QByteArray& database, void (*change)(vt::db::Connection&)) {
        const QString scratch = target.filePath("changed.dba");
        QFile::remove(scratch);
        QFile f(scratch);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(database) == database.size());
        f.close();
        vt::db::Connection c;
        EXPECT_TRUE(c.open(scratch));
        c.exec("insert into shou (订单号,tid,gid) values ('H','H',1)");
        change(c);
        c.close();
        return readAll(scratch);
    };
    const struct {
        const char* name;
        const char* file;
        QByteArray data;
        QString told;
    } cases[] = {
        {"a trigger named sqlite_zz", "backup.dba",
         changed(goodHistory,
                 [](vt::db::Connection& c) {
                     vt::test::plantTrigger(c, "sqlite_zz", "AFTER INSERT", "DELETE FROM shou WHERE rowid<>new.rowid");
                 }),
         "触发器“sqlite_zz”"},
        {"an update trigger named as SQLite's own", "backup.dba",
         changed(goodHistory, [](vt::db::Connection& c) { vt::test::plantTrigger(c, "sqlite_up", "AFTER UPDATE", "DELETE FROM shou"); }),
         "触发器“sqlite_up”"},
        {"a history column that drops rows", "backup.dba",
         changed(goodHistory,
                 [](vt::db::Connection& c) { vt::test::addColumnWithConstraint(c, "shou", "x TEXT UNIQUE ON CONFLICT IGNORE"); }),
         "表“shou”的字段“x”"},
        {"an order column that replaces rows", "order.dba",
         changed(goodOrder,
                 [](vt::db::Connection& c) { vt::test::addColumnWithConstraint(c, "shou", "x TEXT UNIQUE ON CONFLICT REPLACE"); }),
         "表“shou”的字段“x”"},
        {"the program's index made unique", "order.dba",
         changed(goodOrder, [](vt::db::Connection& c) { vt::test::makeIndexUnique(c, "shou_gid"); }), "索引“shou_gid”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ZipMember> members{{"wetcn.dba", {}}, {"order.dba", goodOrder}, {"backup.dba", goodHistory}};
        for (ZipMember& m : members)
            if (m.name == QLatin1String(c.file))
                m.data = c.data;
        const QString zip = target.filePath("elsewhere.de");
        writeZip(zip, members);
        const QStringList before = QDir(pf.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(zip, pf.path());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QStringLiteral("备份文件中的%1不能使用").arg(c.file))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(c.told)) << r.message.toStdString();
        EXPECT_TRUE(readAll(pf.file("order.dba")) == goodOrder);
        EXPECT_TRUE(readAll(pf.file("backup.dba")) == goodHistory);
        EXPECT_EQ(QDir(pf.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

// A database whose rows live partly in its log (order.dba-wal, WAL mode): the backup holds them
// and the restore takes them from an archive holding the log beside the file; either way the
// restored file is in the program's rollback journal mode, with no log beside it.
TEST_F(BackupTest, RowsOfTheLogAreBackedUpAndRestoredInTheProgramsJournalMode)
{
    // Rows in the log only: the writer's connection stays open and never copies the log over.
    vt::db::Connection w;
    ASSERT_TRUE(w.open(pf.file("order.dba")));
    w.execNative("PRAGMA journal_mode=WAL");
    w.execNative("PRAGMA wal_autocheckpoint=0");
    w.exec("insert into shou (订单号,tid) values ('L-1','L-1')");
    w.exec("insert into shou (订单号,tid) values ('L-2','L-2')");
    ASSERT_GT(QFileInfo(pf.file("order.dba-wal")).size(), 0);
    const QByteArray mainFile = readAll(pf.file("order.dba"));
    const QByteArray log = readAll(pf.file("order.dba-wal"));
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    const QByteArray history = readAll(pf.file("backup.dba"));
    w.close();

    const QString copied = target.filePath("copied.de");
    writeZip(copied, {{"wetcn.dba", {}}, {"order.dba", mainFile}, {"order.dba-wal", log}, {"backup.dba", history}});
    for (const QString& zip : {archive(), copied}) {
        SCOPED_TRACE(zip.toStdString());
        vt::test::TempProgramFolder other;
        other.createDatabases();
        const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(zip, other.path());
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(other.file("order.dba-wal")));
        EXPECT_EQ(readAll(other.file("order.dba")).mid(18, 2), QByteArray("\x01\x01", 2)) << "not in rollback journal mode";
        vt::db::Connection c;
        ASSERT_TRUE(c.open(other.file("order.dba")));
        EXPECT_EQ(c.scalar("pragma journal_mode").toString(), "delete");
        EXPECT_EQ(c.scalar("select count(*) from shou where tid in ('A-1','L-1','L-2')").toInt(), 3);
    }
}

// Every scratch file and folder is on the program folder's list while it lives, wherever it is
// made (a packed archive beside a folder of the seller's), and off the list once it is gone: a
// start after a kill removes exactly these.
TEST_F(BackupTest, ScratchIsListedWhileItLivesAndNoLonger)
{
    QTemporaryDir bin;
    const QString seen = bin.filePath("seen");
    const QString fake = bin.filePath("7zz");
    {
        QFile s(fake);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(QStringLiteral("#!/bin/sh\ncat '%1' >> '%2' 2>/dev/null\nexec 7zz \"$@\"\n")
                    .arg(pf.file(QString::fromLatin1(vt::os::kScratchList)), seen)
                    .toUtf8());
    }
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ArchiverOverride o(fake);
    // The paths listed while the archiver ran, each without the random end of its name.
    const auto listed = [&] {
        QStringList lines = QString::fromUtf8(readAll(seen)).split(u'\n', Qt::SkipEmptyParts);
        QFile::remove(seen);
        lines.replaceInStrings(QRegularExpression(QStringLiteral("-[A-Za-z0-9]{6}(-|$)")), QStringLiteral("-\\1"));
        lines.removeDuplicates();
        lines.sort();
        return lines;
    };

    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    EXPECT_EQ(listed(), QStringList{pf.file(".backup-")});
    EXPECT_TRUE(vt::os::recordedScratch(pf.path()).isEmpty());

    ASSERT_TRUE(vt::transfer::restoreProgramFolder(archive(), pf.path()).ok);
    EXPECT_EQ(listed(), (QStringList{pf.file(".extract-"), pf.file(".restore-")}));
    EXPECT_TRUE(vt::os::recordedScratch(pf.path()).isEmpty());

    ASSERT_TRUE(vt::os::createArchive(target.filePath("orders/order.de"), {"vsxut.dba"}, pf.path(), "7149", 1, nullptr, pf.path()).ok);
    EXPECT_EQ(listed(), QStringList{target.filePath("orders/.partial--order.de")});
    EXPECT_TRUE(vt::os::recordedScratch(pf.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pf.file(QString::fromLatin1(vt::os::kScratchList))));
}

// A restore bounded by its listed sizes: a zero-filled order.dba past the bound is refused
// before anything is written into the program folder.
TEST_F(BackupTest, RestoreRefusesAZeroFilledMemberPastTheBound)
{
    QTemporaryDir src;
    {
        QFile f(src.filePath("order.dba"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(32LL * 1024 * 1024)); // a hole: nothing on disk
        QFile m(src.filePath("wetcn.dba"));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::copy(pf.file("backup.dba"), src.filePath("backup.dba")));
    const QString zip = target.filePath("zeros.de");
    ASSERT_TRUE(vt::os::createArchive(zip, {"order.dba", "backup.dba", "wetcn.dba"}, src.path(), {}, 1).ok);
    const QByteArray before = readAll(pf.file("order.dba"));
    vt::os::ExtractLimits limits = vt::transfer::restoreLimits();
    limits.maxMember = 8LL * 1024 * 1024;
    const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(zip, pf.path(), limits);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("8.0MB"))) << r.message.toStdString();
    EXPECT_EQ(readAll(pf.file("order.dba")), before);
    EXPECT_EQ(QDir(pf.path()).entryList({".restore-*", ".extract-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

// The program's own bounds keep space free on the program folder's disk: a backup whose files
// would fit the disk but leave less than 256 MB free is refused before anything is written.
TEST_F(BackupTest, RestoreKeepsFreeSpaceOnTheDisk)
{
    const qint64 free = QStorageInfo(pf.path()).bytesAvailable();
    if (free < 1024LL * 1024 * 1024)
        GTEST_SKIP() << "less than 1 GB free on the test folder's disk";
    const qint64 listed = free - 256LL * 1024 * 1024;
    // An archiver that lists a backup of that size and unpacks nothing.
    QTemporaryDir bin;
    const QString fake = bin.filePath("7zz");
    {
        QFile s(fake);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(QStringLiteral("#!/bin/sh\n[ \"$1\" = l ] || exit 2\n"
                               "printf 'Path = order.dba\\nSize = %1\\n\\nPath = backup.dba\\nSize = 1\\n\\n"
                               "Path = wetcn.dba\\nSize = 1\\n'\n")
                    .arg(listed)
                    .toUtf8());
    }
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString zip = target.filePath("big.de");
    QFile(zip).open(QIODevice::WriteOnly);
    const QByteArray before = readAll(pf.file("order.dba"));
    // Only the bound on free space stands in the way: the size bounds are lifted.
    vt::os::ExtractLimits limits = vt::transfer::restoreLimits();
    limits.maxMember = limits.maxTotal = std::numeric_limits<qint64>::max();
    ArchiverOverride o(fake);
    const vt::transfer::RestoreResult r = vt::transfer::restoreProgramFolder(zip, pf.path(), limits);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("磁盘空间不足"))) << r.message.toStdString();
    EXPECT_EQ(readAll(pf.file("order.dba")), before);
    EXPECT_EQ(QDir(pf.path()).entryList({".restore-*", ".extract-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

// Restarting after a restore starts the program that is running, wherever it lies, never a
// program of that name in the program folder (the folder may hold data only).
TEST_F(BackupWindowTest, TheRestoreRestartsTheRunningProgram)
{
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive()).ok);
    QTemporaryDir marks;
    const QString startedMark = marks.filePath("started");
    const QString strayMark = marks.filePath("stray");
    {
        QFile stray(pf.file("Corvane"));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write(("#!/bin/sh\ntouch '" + strayMark + "'\n").toUtf8());
    }
    QFile::setPermissions(pf.file("Corvane"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VT_TEST_STARTED_MARK", startedMark.toLocal8Bit());
    vt::test::pressShown(Form1->SpeedButton45);
    confirm(archive());
    EXPECT_EQ(script.texts().last(), QString("    数据恢复成功！    "));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(startedMark) && t.elapsed() < 180000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(vt::ui::terminated());
    vt::ui::resetTerminated();
    ASSERT_TRUE(QFile::exists(startedMark));
    EXPECT_FALSE(QFile::exists(strayMark));
    QFile started(startedMark);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll(), QByteArray("-h\n"));
}

// The check that the backup's folder can be written leaves nothing there, nor in the list of
// scratch files; a file of the seller's that bears the check file's name is left as it was.
TEST_F(BackupWindowTest, TheWriteCheckLeavesTheFolderAsItWas)
{
    const QString probe = target.filePath("ecte.det");
    vt::test::pressShown(Form1->SpeedButton43);
    confirm(archive());
    EXPECT_TRUE(script.texts().last().contains(QStringLiteral("数据备份成功"))) << script.texts().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(probe));
    EXPECT_TRUE(vt::os::recordedScratch(pf.path()).isEmpty());

    {
        QFile mine(probe);
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the seller's");
    }
    vt::test::pressShown(Form1->SpeedButton43);
    confirm(archive());
    EXPECT_TRUE(script.texts().last().contains(QStringLiteral("数据备份成功"))) << script.texts().join('|').toStdString();
    EXPECT_EQ(readAll(probe), "the seller's");
    EXPECT_TRUE(vt::os::recordedScratch(pf.path()).isEmpty());
}
