// The courier package and the backup in the program as it starts, pressed as a hand does: a
// package imported over a list that another machine changed, the files holding buyers' data
// (owner-only, the plain text gone once packed), and a quit while the archiver packs.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "tests/support/StallProbe.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "transfer/Backup.h"
#include "transfer/TForm24.h"
#include "transfer/FileWork.h"
#include "transfer/TForm18.h"
#include "tests/support/OrderMenu.h"
#include "platform/text/Clock.h"

#include <QDateTime>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using vt::test::waitUntil;

namespace {

using vt::test::press;

void type(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

// The file's permission bits (0600 means the owner's alone).
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A stand-in archiver: for the command `verb` it runs `body` (a part of the work) and then waits
// as the real one would for minutes on a large history; any other command goes to the real 7zz.
void writeSlowArchiver(const QString& path, const char* verb, const QString& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nif [ \"$1\" = %1 ]; then\n%2  exec sleep 120\nfi\nexec 7zz \"$@\"\n")
                .arg(QString::fromLatin1(verb), body)
                .toUtf8());
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int scratchFolders(const QString& folder)
{
    return QDir(folder).entryList({".package-*", ".backup-*", ".extract-*"}, QDir::AllEntries | QDir::Hidden).size();
}

class PackageStarted : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("delete from shou");
        c.exec("update tuser set 网点='城西网点',姓名='店主',电话='0571-1',地址='店铺地址'");
        const QString paid = vt::text::Clock::now().addSecs(-600).toString("yyyy-MM-dd HH:mm:ss");
        for (const char* no : {"P1", "P2"})
            c.exec("insert into shou (tid,订单号,orderno,ordercount,gid,outb,姓名,电话,地址,pay_time,statu) "
                   "values (:o,:o,1,1,1,0,:n,'13800000000','杭州市西湖区文三路1号',:p,'等待发货')",
                   {{":o", QString::fromLatin1(no)}, {":n", QStringLiteral("买家") + no}, {":p", paid}});
    }

    void TearDown() override
    {
        if (Form24)
            Form24->StopWorker();
        StartedProgram::TearDown();
    }

    // 全选, then 更多 -> 订单导出--加密 in the order list's menu.
    static void exportTicked()
    {
        press(Form1->CheckBox1); // 全选
        press(Form1->SpeedButton29);
        QAction* a = vt::test::orderMenuAction(Form1, "N36");
        ASSERT_NO_FATAL_FAILURE(vt::test::pickMenuEntry(Form1->PopupMenu2, a));
        ASSERT_TRUE(waitUntil([] { return Form24 && Form24->isVisible(); }))
            << a->text().toStdString() << " rows " << Form1->orders().rows().recordCount();
    }

    // 退出 answered 是: how long closing the main window held the program, in ms.
    qint64 quitTimed()
    {
        script.answer(vt::ui::Yes);
        const qint64 took = vt::test::StallProbe::heldMs([] { Form1->close(); });
        EXPECT_TRUE(script.texts().contains(QStringLiteral("确定要退出程序吗？"))) << script.texts().join('|').toStdString();
        return took;
    }

    int orders(const char* no)
    {
        vt::db::Connection c;
        return c.open(pf.file("order.dba")) ? c.scalar("select count(*) from shou where 订单号=:o", {{":o", QString::fromLatin1(no)}}).toInt() : -1;
    }
};

} // namespace

TEST_F(PackageStarted, ImportOverAListAnotherMachineChangedStoresEveryOrder)
{
    showAt1024x768();
    ASSERT_NO_FATAL_FAILURE(exportTicked()) << script.texts().join('|').toStdString();
    const QString plain = pf.file("com/bookmd.det");
    ASSERT_TRUE(QFileInfo::exists(plain));
    EXPECT_EQ(modeOf(plain), 0600);

    // 确定 packs it: the package is the owner's alone and the plain text is gone.
    QTemporaryDir out;
    const QString package = out.filePath("order.de");
    type(Form24->Edit1, package);
    press(Form24->SpeedButton6);
    ASSERT_TRUE(waitUntil([] { return !Form24->Timer1->isActive(); }));
    ASSERT_TRUE(QFileInfo::exists(package)) << script.texts().join('|').toStdString();
    EXPECT_EQ(modeOf(package), 0600);
    EXPECT_FALSE(QFileInfo::exists(plain));

    // Another machine removes P2 while this one still shows it.
    {
        vt::db::Connection other;
        ASSERT_TRUE(other.open(pf.file("order.dba")));
        other.exec("delete from shou where 订单号='P2'");
        other.exec("update shou set 姓名='改过' where 订单号='P1'");
    }

    // 订单导入, 加密订单, the package, 导入: without a 查询 first.
    const qsizetype shown = script.texts().size();
    press(Form1->SpeedButton57);
    ASSERT_TRUE(Form18 && Form18->isVisible());
    press(Form18->RadioButton3);
    type(Form18->Edit2, package);
    press(Form18->SpeedButton6);
    ASSERT_TRUE(waitUntil([] { return !Form18->ImportRunning() && !Form18->PackageFolder && !Form1->OrderListLoading(); }))
        << script.texts().join('|').toStdString();
    QApplication::processEvents();

    EXPECT_EQ(orders("P1"), 1);
    EXPECT_EQ(orders("P2"), 1);
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        EXPECT_EQ(c.scalar("select 姓名 from shou where 订单号='P1'").toString(), QStringLiteral("买家P1"));
        EXPECT_EQ(c.scalar("select 收件网点 from shou where 订单号='P2'").toString(), QStringLiteral("城西网点"));
    }
    EXPECT_EQ(script.texts().mid(shown), QStringList()) << "nothing to tell: every order was stored";
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_FALSE(Form14->isVisible());
    EXPECT_EQ(scratchFolders(pf.path()), 0);
    // The list shows both orders again, and a later press works on it.
    EXPECT_EQ(Form1->orders().rows().recordCount(), 2);
}

// A quit while the archiver packs a large history ends the archiver at once: no frozen window,
// no backup written, no half-written file, the older generation untouched.
TEST_F(PackageStarted, QuittingDuringABackupEndsTheArchiverAtOnce)
{
    QTemporaryDir tools;
    const QString started = tools.filePath("packing");
    const QString slow = tools.filePath("7zz");
    // Writes a part of the archive and waits.
    ASSERT_NO_FATAL_FAILURE(writeSlowArchiver(slow, "a", "  while [ \"$1\" != -- ]; do shift; done; shift\n"
                                                        "  printf 'half' > \"$1\"; : > '" + started + "'\n"));
    qputenv("VANTREL_7ZZ", slow.toUtf8());

    QTemporaryDir target;
    const QString older = target.filePath("ordk.de");
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier backup");
    }
    showAt1024x768();
    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton43); // 数据备份
    ASSERT_TRUE(Form24 && Form24->isVisible());
    type(Form24->Edit1, older);
    press(Form24->SpeedButton6); // 确定
    const bool packing = waitUntil([&] { return QFileInfo::exists(started); });
    qunsetenv("VANTREL_7ZZ");
    ASSERT_TRUE(packing) << script.texts().join('|').toStdString();
    ASSERT_TRUE(Form24->Busy());

    EXPECT_LT(quitTimed(), 2000);
    EXPECT_FALSE(Form24->Busy());
    // Nothing of the stopped backup stays; the earlier one is as it was.
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier backup"));
    EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"ordk.de"});
    EXPECT_EQ(scratchFolders(pf.path()), 0);
}

// A quit while the archiver unpacks a backup to restore ends the archiver at once: no frozen
// window, the program folder as it was, nothing of the unpacking left in it.
TEST_F(PackageStarted, QuittingDuringARestoreEndsTheArchiverAtOnce)
{
    QTemporaryDir target;
    const QString archive = target.filePath("ordk.de");
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive).ok);
    // What a restore would take away: an order stored after the backup.
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("insert into shou (tid,订单号) values ('LATER','LATER')");
    }
    QTemporaryDir tools;
    const QString started = tools.filePath("unpacking");
    const QString slow = tools.filePath("7zz");
    // Lists as the real one does; unpacks a part of a database, leaves its process id and waits.
    ASSERT_NO_FATAL_FAILURE(writeSlowArchiver(slow, "x", "  for a in \"$@\"; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
                                                        "  printf 'half' > \"$out/order.dba\"; echo $$ > '" + started + "'\n"));
    qputenv("VANTREL_7ZZ", slow.toUtf8());

    showAt1024x768();
    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton45); // 数据恢复
    ASSERT_TRUE(Form24 && Form24->isVisible()) << script.texts().join('|').toStdString();
    type(Form24->Edit1, archive);
    press(Form24->SpeedButton6); // 确定
    const bool unpacking = waitUntil([&] { return QFileInfo(started).size() > 0; });
    qunsetenv("VANTREL_7ZZ");
    ASSERT_TRUE(unpacking) << script.texts().join('|').toStdString();
    ASSERT_TRUE(Form24->Busy());
    QFile pidFile(started);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t archiver = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(archiver, 0);

    EXPECT_LT(quitTimed(), 2000);
    EXPECT_FALSE(Form24->Busy());
    EXPECT_NE(::kill(archiver, 0), 0) << "the archiver still runs";
    // Nothing restored, nothing of the unpacking left.
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        EXPECT_EQ(c.scalar("select count(*) from shou where 订单号='LATER'").toInt(), 1);
    }
    EXPECT_EQ(scratchFolders(pf.path()), 0);
    EXPECT_EQ(QDir(pf.path()).entryList({".restore-*", ".replaced"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

namespace {

// A history of about 100 MB, which the real archiver takes many seconds to pack.
class LargeHistoryStarted : public PackageStarted {
protected:
    void prepareFolder() override
    {
        PackageStarted::prepareFolder();
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("backup.dba")));
        c.execNative("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x < 25000) "
                     "INSERT INTO shou (订单号,内件信息) SELECT 'H'||x, hex(randomblob(1000)) FROM n");
    }
};

} // namespace

// The same with the real archiver and a large history, quit at once after 确定: the copy of
// the history under way is waited for with the reason shown, the archiver never.
TEST_F(LargeHistoryStarted, QuittingDuringTheBackupHoldsTheWindowNoLonger)
{
    QTemporaryDir target;
    showAt1024x768();
    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton43); // 数据备份
    ASSERT_TRUE(Form24 && Form24->isVisible());
    type(Form24->Edit1, target.filePath("ordk.de"));
    // What the busy window says while the quit waits, seen by the event loop going on.
    QStringList captions;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Form3->isVisible() && !captions.contains(Form3->windowTitle()))
            captions << Form3->windowTitle();
    });
    watch.start(20);
    press(Form24->SpeedButton6); // 确定
    ASSERT_TRUE(Form24->Busy());
    script.answer(vt::ui::Yes);
    QElapsedTimer quit;
    quit.start();
    Form1->close();
    const qint64 took = quit.elapsed();
    watch.stop();
    // Ended at once (a busy machine may need a second), or the copy under way was waited for
    // with the reason on screen. The held window this guards against took about a minute.
    EXPECT_TRUE(took < 2000 || captions.contains(QStringLiteral("  正在停止数据备份，请稍等...")))
        << took << " ms; " << captions.join('|').toStdString();
    EXPECT_FALSE(Form24->Busy());
    EXPECT_FALSE(QFileInfo::exists(target.filePath("ordk.de")));
    EXPECT_EQ(scratchFolders(pf.path()), 0);
}

namespace {

// Whether this process holds the file open: the restore's check of an unpacked database has it
// open from the start of the check to its end (the archiver is another process).
bool openHere(const QString& path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == path)
            return true;
    return false;
}

// The databases of the program folder a restore would replace, and its marker, by name (the
// settings file changes as the program quits).
QMap<QString, QByteArray> restoredFilesOf(const QString& folder)
{
    QMap<QString, QByteArray> bytes;
    for (const char* name : {"order.dba", "backup.dba", vt::transfer::kBackupMarker}) {
        QFile f(folder + QString::fromUtf8(name));
        if (f.open(QIODevice::ReadOnly))
            bytes[QString::fromUtf8(name)] = f.readAll();
    }
    return bytes;
}

} // namespace

// A quit while a restore checks the unpacked databases of a backup with a large history (the
// check of which takes seconds) ends the check at once: no held window, nothing restored, the
// program folder's files byte for byte as they were, nothing of the unpacking left.
TEST_F(PackageStarted, QuittingWhileARestoreChecksTheDatabasesEndsTheCheckAtOnce)
{
    // The backup: this folder's order list and a history of 1.5 million orders (about 600 MB),
    // stored without compression so that the unpacking takes little of the test's time.
    QTemporaryDir made, target;
    ASSERT_TRUE(QFile::copy(pf.file("order.dba"), made.filePath("order.dba")));
    ASSERT_TRUE(QFile::copy(pf.file("backup.dba"), made.filePath("backup.dba")));
    {
        QFile marker(made.filePath(QString::fromUtf8(vt::transfer::kBackupMarker)));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        vt::db::Connection c;
        ASSERT_TRUE(c.open(made.filePath("backup.dba")));
        c.execNative("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x < 1500000) "
                     "INSERT INTO shou (id,tid,订单号,姓名,电话,地址,内件信息,pay_time,statu) "
                     "SELECT x,'T'||x,'H'||x,'买家'||x,'138'||x,'浙江省杭州市西湖区文三路'||x||'号',"
                     "hex(randomblob(80)),'2024-01-01 10:00:00','交易成功' FROM n");
    }
    const QString archive = target.filePath(QString::fromUtf8(vt::transfer::kBackupName));
    ASSERT_TRUE(vt::os::createArchive(archive, {"order.dba", "backup.dba", QString::fromUtf8(vt::transfer::kBackupMarker)},
                                      made.path(), {}, 0)
                    .ok);
    made.remove();

    showAt1024x768();
    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton45); // 数据恢复
    ASSERT_TRUE(Form24 && Form24->isVisible()) << script.texts().join('|').toStdString();
    type(Form24->Edit1, archive);
    const QMap<QString, QByteArray> before = restoredFilesOf(pf.path());
    ASSERT_TRUE(before.contains("order.dba") && before.contains("backup.dba"));
    press(Form24->SpeedButton6); // 确定

    // The unpacked history under check, as first seen open (the check may close and open it
    // again between its steps).
    QString checked;
    bool seenOpen = false;
    const bool checking = waitUntil(
        [&] {
            if (!seenOpen) {
                const QStringList scratch = QDir(pf.path()).entryList({".restore-*"}, QDir::Dirs | QDir::Hidden);
                checked = scratch.isEmpty() ? QString() : pf.file(scratch.first() + "/backup.dba");
                seenOpen = !checked.isEmpty() && openHere(checked);
            }
            return seenOpen;
        });
    ASSERT_TRUE(checking) << script.texts().join('|').toStdString();
    ASSERT_TRUE(Form24->Busy());

    EXPECT_LT(quitTimed(), 2000);
    EXPECT_FALSE(Form24->Busy());
    EXPECT_FALSE(openHere(checked));
    const QMap<QString, QByteArray> after = restoredFilesOf(pf.path());
    EXPECT_EQ(after.keys(), before.keys());
    for (const QString& name : before.keys())
        EXPECT_TRUE(after.value(name) == before.value(name)) << name.toStdString() << " changed";
    EXPECT_EQ(scratchFolders(pf.path()), 0);
    EXPECT_EQ(QDir(pf.path()).entryList({".restore-*", ".replaced"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}
