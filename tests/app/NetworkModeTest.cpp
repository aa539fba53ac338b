// Network mode: the server name's test on the share, start-up on the share, and two program
// processes working on one shared order.dba at once.
#include "NavFixture.h"
#include "tests/support/Hand.h"
#include "store/DatabaseFiles.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <unistd.h>

using navtest::NavFixture;

namespace {

const QString kOk = QStringLiteral("服务器连接设置成功，重新启动软件后生效！");
const QString kFailed = QStringLiteral("服务器连接设置错误,请检查服务器名称和网络设置！");

// Puts fresh databases of the program's schema into a folder.
void makeDatabases(const QString& folder)
{
    QDir().mkpath(folder);
    vt::test::TempProgramFolder scratch;
    scratch.createDatabases();
    for (const char* f : {"order.dba", "backup.dba"})
        ASSERT_TRUE(QFile::copy(scratch.file(f), folder + f));
}

class NetworkModeTest : public NavFixture {
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        root = share.path() + "/";
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("rname", "root", root);
    }
    QString storedName() { return vt::text::IniFile(pf.file("vsxut.dba")).readString("rname", "id"); }
    QTemporaryDir share;
    QString root;
};

} // namespace

TEST_F(NetworkModeTest, SavingTheServerNameTestsTheShare)
{
    QDir().mkpath(root + "SRV/Vantrel");
    QDir().mkpath(root + "PC 2 /Vantrel");
    QDir().mkpath(root + "PC 2/Vantrel");
    QDir().mkpath(root + "RO/Vantrel");
    QFile::setPermissions(root + "RO/Vantrel", QFile::ReadOwner | QFile::ExeOwner);
    const bool rootUser = ::getuid() == 0; // root writes into a read-only folder
    const struct { const char* typed; const char* before; QString message; const char* stored; } cases[] = {
        {"SRV", "", kOk, "SRV"},
        {"PC 2", "SRV", kOk, "PC 2"},
        // The share path takes the name as typed, but the settings file gives values back
        // without their trailing blanks: the read-back differs and the name is not stored.
        {"PC 2 ", "SRV", kFailed, "SRV"},
        {"NOPE", "SRV", kFailed, "SRV"}, // no such share
        {"   ", "SRV", QString(), ""},   // blanks only: cleared without a message
    };
    Form1->resize(1024, 768);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
    vt::test::press(Form1->SpeedButton2); // 基础设置
    ASSERT_TRUE(Form1->SpeedButton62->isVisible());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        vt::text::IniFile(pf.file("vsxut.dba")).writeString("rname", "id", c.before);
        script.clear();
        vt::test::enter(Form1->Edit21, QString::fromUtf8(c.typed));
        ASSERT_EQ(Form1->Edit21->text(), QString::fromUtf8(c.typed));
        vt::test::press(Form1->SpeedButton62); // 保存
        EXPECT_EQ(script.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(storedName(), QString::fromUtf8(c.stored));
        if (c.message == kOk)
            EXPECT_EQ(vt::text::IniFile(root + c.typed + "/Vantrel/temp.ini").readString("rname", "id"), c.typed);
    }
    if (!rootUser) {
        script.clear();
        vt::test::enter(Form1->Edit21, "RO");
        vt::test::press(Form1->SpeedButton62);
        EXPECT_EQ(script.texts(), QStringList{kFailed});
        EXPECT_EQ(storedName(), "");
    }
}

// A settings file that cannot be written (a folder stands where it goes): the server name
// cleared is not kept, and the seller is told.
TEST_F(NetworkModeTest, SettingsTheFolderCannotKeepAreTold)
{
    ASSERT_TRUE(QFile::remove(pf.file("vsxut.dba")));
    ASSERT_TRUE(QDir().mkpath(pf.file("vsxut.dba")));
    Form1->resize(1024, 768);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->windowHandle()));
    vt::test::press(Form1->SpeedButton2); // 基础设置
    ASSERT_TRUE(Form1->SpeedButton62->isVisible());
    vt::test::press(Form1->Edit21);
    vt::test::key(Form1->Edit21, Qt::Key_A, Qt::ControlModifier);
    vt::test::key(Form1->Edit21, Qt::Key_Delete);
    ASSERT_TRUE(Form1->Edit21->text().isEmpty());
    vt::test::press(Form1->SpeedButton62); // 保存
    EXPECT_EQ(script.texts(), QStringList{"Unable to write to " + QDir::toNativeSeparators(pf.file("vsxut.dba"))});
}

TEST_F(NetworkModeTest, StartsOnTheShareAndFallsBackWithoutAMessage)
{
    makeDatabases(root + "SRV/Vantrel/");
    // Files a program left in WAL mode, whose side files another machine would not see.
    for (const char* f : {"order.dba", "backup.dba"}) {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(root + "SRV/Vantrel/" + f));
        c.execNative("PRAGMA journal_mode=WAL");
        ASSERT_EQ(c.scalar("pragma journal_mode").toString(), "wal") << f;
    }
    QDir().mkpath(root + "EMPTY/Vantrel");
    delete Form1;
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("rname", "id", "SRV");
    Form1 = new TForm1;
    Form1->FormCreate();
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(Form1->WorkingDatabasePath, root + "SRV/Vantrel/order.dba");
    EXPECT_EQ(Form1->ADOConnection2.scalar("pragma journal_mode").toString(), "delete");
    EXPECT_EQ(Form1->ADOConnection1.scalar("pragma journal_mode").toString(), "delete");
    EXPECT_EQ(Form1->Edit21->text(), "SRV");

    delete Form1;
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("rname", "id", "EMPTY");
    Form1 = new TForm1;
    Form1->FormCreate();
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(Form1->WorkingDatabasePath, pf.file("order.dba"));
    EXPECT_EQ(Form1->Edit21->text(), "");
    EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readString("rname", "id"), "EMPTY");
}

// One "machine": its own program folder, the program started in network mode, then orders
// written and archived on the share. Runs only as the child of the test below.
TEST(NetworkModeWorker, WritesOrdersOnTheShare)
{
    const QByteArray root = qgetenv("VT_SHARE_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString tag = QString::fromLatin1(qgetenv("VT_SHARE_TAG"));
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::text::IniFile ini(pf.file("vsxut.dba"));
    ini.writeString("rname", "root", QString::fromLocal8Bit(root));
    ini.writeString("rname", "id", "SRV");
    vt::ui::Script script;
    Form1 = new TForm1;
    Form1->FormCreate();
    ASSERT_EQ(Form1->WorkingDatabasePath, QString::fromLocal8Bit(root) + "SRV/Vantrel/order.dba");
    for (int i = 0; i < 150; ++i) {
        vt::db::Transaction t(Form1->ADOConnection2);
        Form1->ADOConnection2.exec("insert into shou (tid,订单号,outb,姓名) values (:t,:t,:o,:n)",
                                   {{":t", tag + QString::number(i)}, {":o", i % 3 == 0 ? 1 : 0}, {":n", QStringLiteral("张三")}});
        Form1->ADOConnection2.exec("update shou set 卖家备注=:n where tid=:t", {{":t", tag + QString::number(i)}, {":n", tag}});
        t.commit();
        if (i % 25 == 24)
            Form1->ArchiveOrders(1);
    }
    Form1->ArchiveOrders(1);
    delete Form1;
    Form1 = nullptr;
}

TEST_F(NetworkModeTest, TwoProcessesOnOneSharedOrderFile)
{
    makeDatabases(root + "SRV/Vantrel/");
    QList<QProcess*> children;
    for (const char* tag : {"A", "B"}) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VT_SHARE_ROOT", root);
        env.insert("VT_SHARE_TAG", tag);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        // A working directory of its own: the one this process stands in may be gone.
        QDir().mkpath(root + "cwd-" + tag);
        p->setWorkingDirectory(root + "cwd-" + tag);
        p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=NetworkModeWorker.*"});
        children << p;
    }
    for (QProcess* p : children) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QByteArray out = p->readAll();
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        delete p;
    }
    vt::db::Connection order, history;
    ASSERT_TRUE(order.open(root + "SRV/Vantrel/order.dba"));
    ASSERT_TRUE(history.open(root + "SRV/Vantrel/backup.dba"));
    EXPECT_EQ(order.scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(history.scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(order.scalar("select count(*) from shou").toInt(), 300);
    EXPECT_EQ(order.scalar("select count(*) from shou where 卖家备注 in ('A','B')").toInt(), 300);
    // Every archived order is in the history once.
    EXPECT_EQ(order.scalar("select count(*) from shou where outb=2").toInt(), 100);
    EXPECT_EQ(history.scalar("select count(*) from shou").toInt(), 100);
    EXPECT_EQ(history.scalar("select count(distinct tid) from shou").toInt(), 100);
    EXPECT_FALSE(QFile::exists(root + "SRV/Vantrel/order.dba-wal"));
}
