// 数据备份 and 数据恢复 pressed as a seller presses them in the program as it starts: a quit
// asked while they run is answered before their result is shown or put in place, and a refused
// archive is told in Chinese only, without the scratch folder or the archiver's own words.
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/WaitUntil.h"
#include "platform/db/Database.h"
#include "transfer/Backup.h"
#include "platform/os/Archive.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HostileSchema.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

using vt::test::waitUntil;

namespace {

class StartedRestore : public vt::test::ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        if (HasFatalFailure())
            return;
        script.clear(); // the login of the start
    }

    void TearDown() override
    {
        if (Form24)
            Form24->StopWorker();
        ShownProgram::TearDown();
    }

    // 功能扩展, then `button` (数据备份 or 数据恢复), the archive's name typed, 确定.
    void start(QWidget* button, const QString& archive)
    {
        press(Form1->SpeedButton21); // 功能扩展
        press(button);
        ASSERT_TRUE(Form24 && Form24->isVisible()) << script.texts().join('|').toStdString();
        Form24->Edit1->setFocus();
        Form24->Edit1->selectAll();
        QTest::keyClicks(Form24->Edit1, archive);
        press(Form24->SpeedButton6); // 确定
    }

    // The same, and the answer once it is in.
    void restore(const QString& archive)
    {
        ASSERT_NO_FATAL_FAILURE(start(Form1->SpeedButton45, archive)); // 数据恢复
        ASSERT_TRUE(waitUntil([] { return !Form24->Timer1->isActive() && !Form24->Busy(); }, 60000));
        QApplication::processEvents();
    }

    // The archiver waits for the file `go` before it unpacks or packs.
    void holdArchiver(const QString& go)
    {
        const QString path = tools.filePath("7zz");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nif [ \"$1\" = a ] || [ \"$1\" = x ]; then\n"
                               "  while [ ! -e '%1' ]; do sleep 0.05; done\nfi\nexec 7zz \"$@\"\n")
                    .arg(go)
                    .toUtf8());
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VANTREL_7ZZ", path.toUtf8());
    }

    // True once the window's completion timer has ticked n more times (its handler has run).
    static bool ticksAfter(int n)
    {
        int ticks = 0;
        QObject counter;
        QObject::connect(Form24->Timer1, &QTimer::timeout, &counter, [&ticks] { ++ticks; });
        return waitUntil([&] { return ticks >= n; });
    }

    int orders(const char* no)
    {
        vt::db::Connection c;
        return c.open(pf.file("order.dba")) ? c.scalar("select count(*) from shou where 订单号=:o", {{":o", QString::fromLatin1(no)}}).toInt() : -1;
    }

    QTemporaryDir tools;
};

// While the quit question is open the work ends: nothing of it is shown over the question nor
// put in place, so the question keeps the keyboard and the mouse.
struct QuitWhileWorking {
    QStringList shownWhileOpen;
    int laterWhileOpen = -1;
    bool workEnded = false;
    bool ticked = false;
};

} // namespace

// A backup whose history is a hard link to a file outside it: the listing refuses the link
// before anything is unpacked, as it refuses a symbolic link, and the seller reads the Chinese
// lines alone, the member's name aside.
TEST_F(StartedRestore, ARefusedArchiveIsToldInChineseOnly)
{
    QTemporaryDir made;
    for (const char* name : {"order.dba", "wetcn.dba"}) {
        QFile f(made.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_EQ(::link(QFile::encodeName(made.filePath("order.dba")).constData(),
                     QFile::encodeName(made.filePath("backup.dba")).constData()),
              0);
    // The link's target renamed to a path that is nowhere in the archive.
    const QString archive = made.filePath("ordk.de");
    ASSERT_EQ(QProcess::execute("tar", {"-C", made.path(), "-cf", archive,
                                        "--transform=flags=RSh;s,^order\\.dba$,/nowhere/order.dba,", "order.dba",
                                        "wetcn.dba", "backup.dba"}),
              0);

    ASSERT_NO_FATAL_FAILURE(restore(archive));
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString(); // the restore's warning, then the refusal
    const QString text = shown.last();
    EXPECT_EQ(text, QStringLiteral("数据未恢复！\n压缩文件中的“backup.dba”会写到解压文件夹之外（绝对路径、“..”或链接），已拒绝，未解压！"));
    EXPECT_FALSE(QString(text).remove(QStringLiteral("backup.dba")).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        << text.toStdString();
    EXPECT_EQ(QDir(pf.path()).entryList({".restore-*", ".extract-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

// A quit asked while a restore unpacks, answered 否 after the unpacking has ended: while the
// question is open nothing is restored and no other box opens; once it is answered the restore
// goes on, says so and restarts the program.
TEST_F(StartedRestore, AQuitAskedDuringARestoreIsAnsweredBeforeTheRestoreLands)
{
    QTemporaryDir target;
    const QString archive = target.filePath("ordk.de");
    ASSERT_TRUE(vt::transfer::backupProgramFolder(pf.path(), archive).ok);
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        c.exec("insert into shou (tid,订单号) values ('LATER','LATER')");
    }
    const QString go = tools.filePath("go");
    ASSERT_NO_FATAL_FAILURE(holdArchiver(go));
    const QString restarted = tools.filePath("restarted");
    qputenv("VT_TEST_STARTED_MARK", restarted.toUtf8());
    ASSERT_NO_FATAL_FAILURE(start(Form1->SpeedButton45, archive)); // 数据恢复
    ASSERT_TRUE(Form24->Busy());

    QuitWhileWorking seen;
    const qsizetype before = script.texts().size();
    script.holdQuestion([&] {
        QFile(go).open(QIODevice::WriteOnly);
        // The unpacking and its checks end; the window's timer ticks on meanwhile.
        seen.workEnded = waitUntil([] { return Form24->WorkDone(); });
        seen.ticked = ticksAfter(2);
        seen.shownWhileOpen = script.texts().mid(before);
        seen.laterWhileOpen = orders("LATER");
        return int(vt::ui::No);
    });
    Form1->close();
    qunsetenv("VANTREL_7ZZ");
    EXPECT_TRUE(seen.workEnded);
    EXPECT_TRUE(seen.ticked);
    EXPECT_EQ(seen.shownWhileOpen, QStringList()) << "shown over the question";
    EXPECT_EQ(seen.laterWhileOpen, 1) << "restored under the question";

    ASSERT_TRUE(waitUntil([] { return vt::ui::terminated(); })) << script.texts().join('|').toStdString();
    qunsetenv("VT_TEST_STARTED_MARK");
    EXPECT_EQ(script.texts().mid(before), (QStringList{QStringLiteral("确定要退出程序吗？"), QStringLiteral("    数据恢复成功！    ")}));
    EXPECT_EQ(orders("LATER"), 0);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(restarted); }));
}

// A quit asked while a backup packs, answered 是 after the packing has ended: the program ends
// with no box over the question, the backup written.
TEST_F(StartedRestore, AQuitAskedDuringABackupEndsWithoutABoxOverTheQuestion)
{
    QTemporaryDir target;
    const QString archive = target.filePath("ordk.de");
    const QString go = tools.filePath("go");
    ASSERT_NO_FATAL_FAILURE(holdArchiver(go));
    ASSERT_NO_FATAL_FAILURE(start(Form1->SpeedButton43, archive)); // 数据备份
    ASSERT_TRUE(Form24->Busy());

    QuitWhileWorking seen;
    const qsizetype before = script.texts().size();
    script.holdQuestion([&] {
        QFile(go).open(QIODevice::WriteOnly);
        seen.workEnded = waitUntil([] { return Form24->WorkDone(); });
        seen.ticked = ticksAfter(2);
        seen.shownWhileOpen = script.texts().mid(before);
        return int(vt::ui::Yes);
    });
    Form1->close();
    qunsetenv("VANTREL_7ZZ");
    EXPECT_TRUE(seen.workEnded);
    EXPECT_TRUE(seen.ticked);
    EXPECT_EQ(seen.shownWhileOpen, QStringList()) << "shown over the question";
    EXPECT_EQ(script.texts().mid(before), QStringList{QStringLiteral("确定要退出程序吗？")});
    EXPECT_TRUE(vt::ui::terminated());
    EXPECT_FALSE(Form24->Busy());
    EXPECT_TRUE(QFile::exists(archive));
}

// A backup from elsewhere, made of this shop's own files but with a trigger in its history that
// would keep one row of each archiving, then with a settings file whose list count the start
// would walk for ever: 数据恢复 refuses each, naming the file and what it holds; the program's
// files stay as they were and the program goes on.
TEST_F(StartedRestore, AnArchiveBringingATriggerOrAHangingCountIsRefusedByName)
{
    QTemporaryDir made;
    for (const char* name : {"order.dba", "backup.dba", "vsxut.dba"})
        ASSERT_TRUE(QFile::copy(pf.file(name), made.filePath(name))) << name;
    {
        QFile marker(made.filePath("wetcn.dba"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(made.filePath("backup.dba")));
        c.execNative("create trigger keep_one after insert on shou begin delete from shou where id<>new.id; end");
    }
    const QString withTrigger = made.filePath("trigger/ordk.de");
    ASSERT_TRUE(vt::os::createArchive(withTrigger, {"order.dba", "backup.dba", "vsxut.dba", "wetcn.dba"}, made.path()).ok);
    {
        QFile f(made.filePath("backup.dba"));
        ASSERT_TRUE(QFile::remove(f.fileName()) && QFile::copy(pf.file("backup.dba"), f.fileName()));
        QFile s(made.filePath("vsxut.dba"));
        ASSERT_TRUE(s.open(QIODevice::Append));
        s.write("\r\n[secm]\r\ncount=2000000000\r\n");
    }
    const QString withCount = made.filePath("count/ordk.de");
    ASSERT_TRUE(vt::os::createArchive(withCount, {"order.dba", "backup.dba", "vsxut.dba", "wetcn.dba"}, made.path()).ok);
    {
        // A trigger under a name SQLite keeps for itself, written into the history's catalogue.
        vt::db::Connection c;
        ASSERT_TRUE(c.open(made.filePath("backup.dba")));
        vt::test::plantTrigger(c, "sqlite_zz", "AFTER INSERT", "DELETE FROM shou WHERE rowid<>new.rowid");
    }
    const QString withSqliteName = made.filePath("sqlite/ordk.de");
    ASSERT_TRUE(vt::os::createArchive(withSqliteName, {"order.dba", "backup.dba", "wetcn.dba"}, made.path()).ok);
    const QByteArray history = vt::test::readAll(pf.file("backup.dba"));

    ASSERT_NO_FATAL_FAILURE(restore(withTrigger));
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().last(), QStringLiteral("备份文件中的backup.dba不能使用，数据未恢复！\n"
                                                "backup.dba中有本程序不建立的对象：触发器“keep_one”"));
    script.clear();
    ASSERT_NO_FATAL_FAILURE(restore(withCount));
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().last(), QStringLiteral("备份文件中的vsxut.dba不能使用，数据未恢复！\n"
                                                "设置文件vsxut.dba中的“[secm] count=2000000000”超过了列表10000项的上限。"));
    script.clear();
    ASSERT_NO_FATAL_FAILURE(restore(withSqliteName));
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().last(), QStringLiteral("备份文件中的backup.dba不能使用，数据未恢复！\n"
                                                "backup.dba中有本程序不建立的对象：触发器“sqlite_zz”"));
    EXPECT_FALSE(vt::ui::terminated()) << "no restart after a refusal";
    EXPECT_EQ(vt::test::readAll(pf.file("backup.dba")), history);
    EXPECT_NE(vt::text::IniFile(pf.file("vsxut.dba")).readString("secm", "count"), QStringLiteral("2000000000"));
    EXPECT_FALSE(QFileInfo::exists(pf.file(".replaced")));
}
