// The start-up boundary: nothing escapes runCorvane, and the archive pass names what failed.
#include "platform/ui/Session.h"
#include "app/Startup.h"
#include "app/TForm1.h"
#include "orderlist/TForm14.h"
#include "orderlist/TForm22.h"
#include "orderlist/TForm3.h"
#include "platform/ui/TForm30.h"
#include "orderlist/Password.h"
#include "orderlist/TForm15.h"
#include "orderlist/TForm16.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "ProgramFolder.h"
#include "tests/support/BuildPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <gtest/gtest.h>
#include <sodium.h>
#include <functional>
#include <stdexcept>

namespace {

void releaseStartupWindows()
{
    for (QWidget** w : {reinterpret_cast<QWidget**>(&Form16), reinterpret_cast<QWidget**>(&Form15),
                        reinterpret_cast<QWidget**>(&Form22), reinterpret_cast<QWidget**>(&Form30),
                        reinterpret_cast<QWidget**>(&Form14), reinterpret_cast<QWidget**>(&Form3),
                        reinterpret_cast<QWidget**>(&Form1)}) {
        delete *w;
        *w = nullptr;
    }
}

} // namespace

// An error of any kind raised inside start-up is the default error report, never an abort.
TEST(StartupBoundary, AnyErrorRaisedDuringStartupIsReportedNotThrown)
{
    const struct { const char* name; std::function<void()> raise; QString expected; } cases[] = {
        {"standard error", [] { throw std::runtime_error("磁盘已满 O'Brien"); }, QStringLiteral("磁盘已满 O'Brien")},
        {"database error", [] { throw vt::db::DbError(QStringLiteral("no such table: 5'--")); },
         QStringLiteral("no such table: 5'--")},
        {"a value that is no error type", [] { throw 42; }, QString()},
        {"an error of a foreign type", [] { throw QStringLiteral("100%棉"); }, QString()},
    };
    vt::orderlist::setHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::ui::resetTerminated();
        vt::test::TempProgramFolder pf;
        pf.createDatabases();
        for (const char* f : {"libprint.so", "update"})
            QFile::link(vt::test::binDir() + "/" + f, pf.file(f));
        vt::ui::Script script;
        // The login window is the first modal step of start-up; the error comes from inside it.
        script.onModal("TForm15", [&](QDialog*) -> int {
            c.raise();
            return QDialog::Rejected;
        });
        int code = -1;
        EXPECT_NO_THROW(code = vt::app::runCorvane({"Corvane", "-h"}));
        EXPECT_EQ(code, 0);
        ASSERT_FALSE(script.shown().isEmpty());
        EXPECT_EQ(script.shown().last().kind, vt::ui::Shown::Error);
        EXPECT_EQ(script.shown().last().text, c.expected);
        releaseStartupWindows();
    }
    vt::orderlist::resetHashCost();
    vt::ui::resetTerminated();
}

TEST(StartupBoundary, ArchiveFailureNamesTheMissingColumnsWithTheDatabaseTextAsDetail)
{
    const QStringList working = {"id", "tid", "姓名", "保价金额", "saddr", "Sendname"};
    const struct { const char* name; QStringList history; QString dbText; QStringList contains; QStringList lacks; } cases[] = {
        {"two columns missing", {"id", "tid", "姓名", "sendname"}, "table shou has no column named 保价金额",
         {QStringLiteral("历史数据库"), QStringLiteral("缺少字段：保价金额、saddr。"), QStringLiteral("update 0326"),
          QStringLiteral("\n\n详细信息：table shou has no column named 保价金额")},
         {QStringLiteral("Sendname、"), QStringLiteral("、Sendname")}},
        {"same columns, another failure", working, "database is locked",
         {QStringLiteral("已打印的订单未能转存到历史数据库"), QStringLiteral("详细信息：database is locked")},
         {QStringLiteral("缺少字段"), QStringLiteral("update 0326")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString m = vt::app::archiveFailureMessage(working, c.history, c.dbText);
        EXPECT_FALSE(m.startsWith(c.dbText)) << m.toStdString();
        for (const QString& s : c.contains)
            EXPECT_TRUE(m.contains(s)) << m.toStdString() << " lacks " << s.toStdString();
        for (const QString& s : c.lacks)
            EXPECT_FALSE(m.contains(s)) << m.toStdString();
    }

    // On real files: the history's shou made without 保价金额.
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    vt::db::Connection o, h;
    ASSERT_TRUE(o.open(pf.file("order.dba")));
    ASSERT_TRUE(h.open(pf.file("backup.dba")));
    h.execNative("ALTER TABLE shou DROP COLUMN 保价金额");
    const QString m = vt::app::archiveFailureMessage(o, h, QStringLiteral("no column"));
    EXPECT_TRUE(m.contains(QStringLiteral("缺少字段：保价金额。"))) << m.toStdString();
}

// A start that cannot open its databases says what is missing or damaged and ends with a failure
// code. Started straight from the build's folder, without VANTREL_HOME, the program looks in its
// own folder and names it.
TEST(StartupBoundary, WithoutItsFilesTheStartNamesTheFolderAndFails)
{
    const struct {
        const char* name;
        bool ownFolder;       // VANTREL_HOME not set
        const char* removed;  // from a fresh program folder
        const char* damaged;  // written over with text
        QString says;         // the start of the message
        const char* names;    // the file named after the folder, if any
    } cases[] = {
        {"own folder", true, nullptr, nullptr, QStringLiteral("文件缺失，请重新安装程序！"), "order.dba"},
        {"no history", false, "backup.dba", nullptr, QStringLiteral("文件缺失，请重新安装程序！"), "backup.dba"},
        {"damaged orders", false, nullptr, "order.dba", QStringLiteral("文件遭到破坏请与售后联系进行修复！"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::test::TempProgramFolder pf; // puts VANTREL_HOME back as it was when it goes
        QString folder = pf.path();
        if (c.ownFolder) {
            qunsetenv("VANTREL_HOME");
            folder = QCoreApplication::applicationDirPath() + "/";
            ASSERT_FALSE(QFile::exists(folder + "order.dba")) << folder.toStdString();
        } else {
            pf.createDatabases();
            if (c.removed)
                ASSERT_TRUE(QFile::remove(pf.file(c.removed)));
            if (c.damaged)
                pf.writeFile(c.damaged, QByteArray(4096, 'x'));
        }
        vt::ui::resetTerminated();
        vt::ui::Script script;
        int code = 0;
        EXPECT_NO_THROW(code = vt::app::runCorvane({"Corvane"}));
        EXPECT_NE(code, 0);
        ASSERT_FALSE(script.shown().isEmpty());
        const QString text = script.shown().first().text;
        EXPECT_TRUE(text.startsWith(c.says)) << text.toStdString();
        if (c.names)
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(folder) + QStringLiteral(" 中没有 ") + c.names))
                << text.toStdString();
        releaseStartupWindows();
    }
    vt::ui::resetTerminated();
}
