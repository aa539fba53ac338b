// What a start finds of a restore, backup or extraction that did not end: a swap of restored
// files cut short by a crash is completed, restored databases that cannot be used are offered
// back for the ones they replaced, and the scratch folders of killed runs (and the courier
// package's plain text) that the program recorded are removed.
#include "StartedProgram.h"
#include "platform/db/Database.h"
#include "platform/os/Scratch.h"
#include "platform/text/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

int count(const QString& file, const QString& sql)
{
    vt::db::Connection c;
    return c.open(file) ? c.scalar(sql).toInt() : -1;
}

void exec(const QString& file, const QString& sql)
{
    vt::db::Connection c;
    ASSERT_TRUE(c.open(file));
    c.exec(sql);
}

// Writes the journal a swap keeps in .replaced/ while its files move.
void writeJournal(vt::test::TempProgramFolder& pf, const char* state, const QString& scratch, const QByteArray& more = {})
{
    QDir().mkpath(pf.file(".replaced"));
    pf.writeFile(".replaced/swap", QByteArray("state=") + state + "\nscratch=" + scratch.toUtf8()
                                       + "\nfile=order.dba\nfile=backup.dba\nfile=wetcn.dba\n" + more);
}

// Killed between its renames: order.dba is the restored one, backup.dba and the marker still
// wait in the scratch folder. The start completes the swap, so the two databases are of one date.
class SwapCutShortTest : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        const QString scratch = pf.file(".restore-Ab12Cd");
        QDir().mkpath(scratch);
        QFile::copy(pf.file("order.dba"), scratch + "/order.dba");
        QFile::copy(pf.file("backup.dba"), scratch + "/backup.dba");
        pf.writeFile(".restore-Ab12Cd/wetcn.dba", "");
        exec(scratch + "/order.dba", "insert into shou (订单号,tid) values ('RESTORED-1','RESTORED-1')");
        exec(scratch + "/backup.dba", "insert into shou (订单号,tid) values ('HISTORY-1','HISTORY-1')");
        exec(pf.file("order.dba"), "insert into shou (订单号,tid) values ('OLD-1','OLD-1')");
        writeJournal(pf, "swap", ".restore-Ab12Cd");
        // The first file had moved: the old one aside, the restored one in.
        QFile::rename(pf.file("order.dba"), pf.file(".replaced/order.dba"));
        QFile::rename(scratch + "/order.dba", pf.file("order.dba"));
    }
};

} // namespace

TEST_F(SwapCutShortTest, TheStartCompletesTheSwap)
{
    EXPECT_TRUE(script.texts().filter(QStringLiteral("恢复")).isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(count(pf.file("order.dba"), "select count(*) from shou where tid='RESTORED-1'"), 1);
    EXPECT_EQ(count(pf.file("order.dba"), "select count(*) from shou where tid='OLD-1'"), 0);
    EXPECT_EQ(count(pf.file("backup.dba"), "select count(*) from shou where tid='HISTORY-1'"), 1);
    EXPECT_TRUE(QFileInfo::exists(pf.file("wetcn.dba")));
    // Opened cleanly: the replaced files and the scratch folder are gone.
    EXPECT_FALSE(QFileInfo::exists(pf.file(".replaced")));
    EXPECT_FALSE(QFileInfo::exists(pf.file(".restore-Ab12Cd")));
}

namespace {

// The swap ended, but the restored order.dba is another program's database: the start says so
// and, when the user agrees, puts back the files it replaced.
class RestoredUnusableTest : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        exec(pf.file("order.dba"), "insert into shou (订单号,tid) values ('OLD-1','OLD-1')");
        QFile::remove(pf.file("wetcn.dba"));
        writeJournal(pf, "check", ".restore-gone", "added=wetcn.dba\n");
        QFile::rename(pf.file("order.dba"), pf.file(".replaced/order.dba"));
        QFile::copy(pf.file("backup.dba"), pf.file(".replaced/backup.dba"));
        {
            vt::db::Connection c;
            ASSERT_TRUE(c.create(pf.file("order.dba")));
            c.execNative("CREATE TABLE t (x TEXT)");
        }
        pf.writeFile("wetcn.dba", "");
        script.answer(vt::ui::Yes);
    }
};

} // namespace

TEST_F(RestoredUnusableTest, TheStartOffersTheReplacedFilesBack)
{
    ASSERT_FALSE(script.texts().isEmpty());
    EXPECT_TRUE(script.texts().first().startsWith(QStringLiteral("恢复的数据无法使用"))) << script.texts().first().toStdString();
    EXPECT_TRUE(script.texts().first().contains(QStringLiteral("tuser")));
    EXPECT_EQ(count(pf.file("order.dba"), "select count(*) from shou where tid='OLD-1'"), 1);
    EXPECT_FALSE(QFileInfo::exists(pf.file(".replaced")));
    // The restore added the marker, which had no earlier version: it goes with the rest.
    EXPECT_FALSE(QFileInfo::exists(pf.file("wetcn.dba")));
}

namespace {

// The swap ended, and the restored history holds a trigger of another program that would keep
// one row of each archiving: the start opens nothing of it, names the trigger and, when the user
// agrees, puts back the history it replaced.
class RestoredWithTriggerTest : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        exec(pf.file("backup.dba"), "insert into shou (订单号,tid) values ('OLD-1','OLD-1')");
        writeJournal(pf, "check", ".restore-gone");
        QFile::copy(pf.file("backup.dba"), pf.file(".replaced/backup.dba"));
        exec(pf.file("backup.dba"), "delete from shou");
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("backup.dba")));
        c.execNative("create trigger keep_one after insert on shou begin delete from shou where id<>new.id; end");
        c.close();
        // A printed order the start archives into the history.
        exec(pf.file("order.dba"), "insert into shou (订单号,tid,outb) values ('P-1','P-1',1)");
        script.answer(vt::ui::Yes);
    }
};

} // namespace

TEST_F(RestoredWithTriggerTest, TheStartRefusesTheForeignTriggerAndOffersTheReplacedFilesBack)
{
    ASSERT_FALSE(script.texts().isEmpty());
    EXPECT_TRUE(script.texts().first().startsWith(QStringLiteral("恢复的数据无法使用"))) << script.texts().first().toStdString();
    EXPECT_TRUE(script.texts().first().contains(QStringLiteral("backup.dba中有本程序不建立的对象：触发器“keep_one”")))
        << script.texts().first().toStdString();
    EXPECT_EQ(count(pf.file("backup.dba"), "select count(*) from sqlite_master where type='trigger'"), 0);
    EXPECT_EQ(count(pf.file("backup.dba"), "select count(*) from shou where tid in ('OLD-1','P-1')"), 2);
}

namespace {

// A killed run of the program left its scratch: a backup's staging folder, an extraction's and
// the courier package's plain text, each recorded where the program made it. The seller backs up
// into a folder of their own, which holds their files, whatever their names.
class LeftScratchTest : public vt::test::StartedProgram {
protected:
    QTemporaryDir seller;
    QStringList left;

    void prepareFolder() override
    {
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("sec1", "dir", seller.filePath("ordk.de"));
        for (const char* d : {".backup-photos", ".restore-notes", ".extract-2024", ".package-old"}) {
            QDir().mkpath(seller.filePath(d));
            QFile f(seller.filePath(QString::fromLatin1(d) + "/keep.jpg"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        for (const char* name : {"bookmd.det", ".new-ordk.de", ".partial-.new-ordk.de"}) {
            QFile f(seller.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // In the program folder too, a folder of such a name that no run of the program made.
        QDir().mkpath(pf.file(".extract-mine"));

        for (const char* prefix : {".backup-", ".extract-"}) {
            vt::os::ScratchDir d(pf.path(), pf.file(prefix));
            ASSERT_TRUE(d.isValid()) << d.errorString().toStdString();
            d.setAutoRemove(false); // killed before it removed its folder
            pf.writeFile(QDir(pf.path()).relativeFilePath(d.path()) + "/order.dba", QByteArray(4096, 'z'));
            left << d.path();
        }
        QDir().mkpath(pf.file("com"));
        pf.writeFile("com/bookmd.det", "P1,张三,138,杭州,");
        ASSERT_TRUE(vt::os::recordScratch(pf.path(), pf.file("com/bookmd.det")));
        left << pf.file("com/bookmd.det");
    }
};

} // namespace

TEST_F(LeftScratchTest, TheStartRemovesWhatTheProgramRecordedAndNothingElse)
{
    for (const QString& path : left)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(vt::os::recordedScratch(pf.path()).isEmpty());
    for (const char* d : {".backup-photos", ".restore-notes", ".extract-2024", ".package-old"})
        EXPECT_TRUE(QFileInfo::exists(seller.filePath(QString::fromLatin1(d) + "/keep.jpg"))) << d;
    for (const char* name : {"bookmd.det", ".new-ordk.de", ".partial-.new-ordk.de"})
        EXPECT_TRUE(QFileInfo::exists(seller.filePath(name))) << name;
    EXPECT_TRUE(QFileInfo::exists(pf.file(".extract-mine")));
    EXPECT_TRUE(QFileInfo::exists(pf.file("order.dba")));
}
