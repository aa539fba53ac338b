// The program started on a relative program folder (VANTREL_HOME=home, as `VANTREL_HOME=home
// bash scripts/run.sh` gives it): 数据备份, then 数据统计, then the quit, each on the same folder;
// and a settings write refused at the quit, told in Chinese without keeping the program open.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/WaitUntil.h"
#include "transfer/TForm24.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using vt::test::waitUntil;

namespace {

class RelativeFolder : public vt::test::StartedProgram {
protected:
    void prepareFolder() override
    {
        // Started in the folder above the program folder, which is named relative to it.
        const QFileInfo folder(QDir::cleanPath(pf.path()));
        ASSERT_TRUE(QDir::setCurrent(folder.absolutePath()));
        startedIn = QDir::currentPath();
        qputenv("VANTREL_HOME", folder.fileName().toUtf8());
    }

    static void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    // 退出 answered 是.
    void quit()
    {
        script.answer(vt::ui::Yes);
        Form1->close();
        QApplication::processEvents();
    }

    QString startedIn;
};

} // namespace

TEST_F(RelativeFolder, BackupStatisticsAndQuitKeepTheFolder)
{
    EXPECT_TRUE(QDir::isAbsolutePath(Form1->ProgramFolder)) << Form1->ProgramFolder.toStdString();
    EXPECT_EQ(QDir(Form1->ProgramFolder).canonicalPath(), QDir(pf.path()).canonicalPath());
    showAt1024x768();

    // 功能扩展 -> 数据备份 into a folder of its own.
    QTemporaryDir target;
    press(Form1->SpeedButton21);
    press(Form1->SpeedButton43);
    ASSERT_TRUE(Form24 && Form24->isVisible());
    type(Form24->Edit1, target.filePath("ordk.de"));
    press(Form24->SpeedButton6); // 确定
    ASSERT_TRUE(waitUntil([] { return !Form24->Busy() && !Form24->Timer1->isActive(); }, 60000))
        << script.texts().join('|').toStdString();
    // The message names the archive.
    EXPECT_TRUE(script.texts().contains(QStringLiteral("    数据备份成功！    \n\n备份文件：") + target.filePath("ordk.de")))
        << script.texts().join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(target.filePath("ordk.de")));
    EXPECT_EQ(QDir::currentPath(), startedIn) << "the working directory moved";

    // 数据统计 opens on the history of the same folder.
    script.clear();
    press(Form1->SpeedButton44);
    EXPECT_EQ(messages(), QStringList()) << messages().join('|').toStdString();
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 3);

    // The quit writes the settings into the program folder and ends the program.
    Form1->Edit20->setText(QStringLiteral("7"));
    quit();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("确定要退出程序吗？")});
    EXPECT_TRUE(vt::ui::terminated());
    EXPECT_EQ(vt::text::IniFile(pf.file("vsxut.dba")).readInteger("secm", "days", -1), 7);
}

TEST_F(RelativeFolder, RefusedSettingsWriteAtQuitIsToldInChineseAndTheProgramEnds)
{
    showAt1024x768();
    script.clear();
    // The settings file cannot be replaced (a folder stands in its place; root may write anywhere).
    ASSERT_TRUE(QFile::remove(pf.file("vsxut.dba")));
    ASSERT_TRUE(QDir().mkdir(pf.file("vsxut.dba")));
    quit();
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("确定要退出程序吗？"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("程序设置无法保存到 vsxut.dba"))) << shown[1].toStdString();
    EXPECT_TRUE(vt::ui::terminated()) << "the program stayed open";
}
