// The ship-after-print prompt: its box mirrored with 打印后提示发货 and stored as f29ck1, and its
// two answers as the print paths reach it.
#include "ShipFixture.h"

#include "platform/ui/Dialogs.h"
#include "tests/support/Hand.h"
#include "waybill/TForm29.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

namespace {

using vt::test::ShipFixture;
using vt::test::ShipOrderRow;

class ShipPrompt : public ShipFixture {
protected:
    void TearDown() override
    {
        delete Form29;
        ShipFixture::TearDown();
    }
    void createPrompt(int startupValue)
    {
        form->f29ck1 = startupValue;
        Form29 = new TForm29;
        Form29->FormCreate();
    }
    int stored(const char* key) { return vt::text::IniFile(folder.file("vsxut.dba")).readInteger("pacid", key, -1); }
    // A box ticked with a press on its square: a wide box's middle is past its text.
    static void pressBox(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        vt::test::press(box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
    }
    // 基础设置, its goods list read from the history file as the start opens it.
    void openSettingsPage()
    {
        ASSERT_TRUE(form->ADOConnection1.open(folder.file("backup.dba")));
        form->ADOQuery4.setConnection(&form->ADOConnection1);
        press(form->SpeedButton2);
        ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet3);
    }
};

// A settings file that cannot be written: ticking the box tells the seller so.
TEST_F(ShipPrompt, UnwritableSettingsAreTold)
{
    createPrompt(0);
    Form29->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form29->windowHandle()));
    const QString ini = folder.file("vsxut.dba");
    ASSERT_TRUE(QFile::rename(ini, ini + ".kept"));
    ASSERT_TRUE(QDir().mkdir(ini)); // a folder where the file was: no file can replace it
    vt::ui::Script script;
    vt::test::press(Form29->CheckBox1);
    QDir().rmdir(ini);
    QFile::rename(ini + ".kept", ini);
    EXPECT_TRUE(Form29->CheckBox1->isChecked());
    EXPECT_TRUE(script.texts().join('|').contains(QDir::toNativeSeparators(ini))) << script.texts().join('|').toStdString();
    Form29->hide();
}

TEST_F(ShipPrompt, BoxIsMirroredWithThePrintOption)
{
    form->CheckBox48->setChecked(true);
    createPrompt(0);
    // Creation unticks the box and stores that, and leaves the basic settings alone.
    EXPECT_FALSE(Form29->CheckBox1->isChecked());
    EXPECT_EQ(stored("f29ck1"), 0);
    EXPECT_TRUE(form->CheckBox48->isChecked());
    EXPECT_EQ(form->ShipPromptLinked, 1);
    EXPECT_EQ(Form29->ShipOptionLinked, 1);

    vt::ui::Script script;
    Form29->show();
    pressBox(Form29->CheckBox1);
    EXPECT_FALSE(form->CheckBox48->isChecked());
    EXPECT_EQ(stored("f29ck1"), 1);
    EXPECT_EQ(stored("f1ck48"), 0);

    Form29->hide();
    ASSERT_NO_FATAL_FAILURE(openSettingsPage());
    pressBox(form->CheckBox48);
    EXPECT_TRUE(script.texts().isEmpty()) << script.texts().join('|').toStdString();
    EXPECT_FALSE(Form29->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox48->isChecked()); // no echo back
    EXPECT_EQ(stored("f29ck1"), 0);
    EXPECT_EQ(stored("f1ck48"), 1);
    EXPECT_EQ(form->f29ck1, 0); // the start-up value is not rewritten
    EXPECT_EQ(form->ShipPromptLinked, 1);
    EXPECT_EQ(Form29->ShipOptionLinked, 1);
}

TEST_F(ShipPrompt, StoredChoiceSurvivesCreation)
{
    form->CheckBox48->setChecked(false);
    createPrompt(1);
    EXPECT_TRUE(Form29->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox48->isChecked());
}

TEST_F(ShipPrompt, NoReloadsKeepingThePositionAndCloseResetsTag)
{
    createPrompt(0);
    for (const char* tid : {"P0", "P1", "P2"})
        add({QString::fromUtf8(tid), QStringLiteral("N") + tid, 0});
    refreshList();
    form->MoveGridTo(3);
    // The current order (the last row) drops out of the list: no order is current after 否.
    form->ADOConnection2.exec("delete from shou where tid='P2'");
    vt::ui::Script script;
    script.onModal("TForm29", [&](QDialog*) {
        press(Form29->BitBtn3); // 否
        return int(QDialog::Rejected);
    });
    form->ShipPrompt(0);
    EXPECT_EQ(form->GridRowCount(), 2);
    EXPECT_EQ(form->GridRecNo(), 0);
    EXPECT_EQ(Form11 ? Form11->isVisible() : false, false);

    Form29->Tag = 1;
    Form29->show();
    Form29->close();
    EXPECT_EQ(Form29->Tag, 0);
}

} // namespace
