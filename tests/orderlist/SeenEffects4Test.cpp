// What the seller is told when the goods group's writes, the settings file or the order list's
// re-read fail, and when a number typed into the number condition panel is not a whole number.
#include "OrderListFixture.h"
#include "app/TForm1.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "tests/support/Hand.h"
#include "tests/support/PressShown.h"
#include "tests/support/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The basic-settings page over a listed order list: saving the goods writes the contents options
// to the settings file and rewrites the listed orders' names.
class SettingsPageWritesFail : public vt::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        vt::ui::resetTerminated();
        ASSERT_NO_FATAL_FAILURE(createOrders([this](vt::db::Connection&) {
            vt::db::Connection b;
            ASSERT_TRUE(b.open(folder.file("backup.dba")));
            b.exec("insert into jxc_citem (zid,品名,简称,type,modi) values ('1001','纯棉短袖T恤','T恤',0,1)");
            b.exec("insert into jxc_citem (zid,品名,简称,type,modi) values ('1002','帆布包','包',0,1)");
        }));
        openWindow();
        ASSERT_TRUE(connectOrders());
        ASSERT_TRUE(connectBackup());
        openOrderList();
        ASSERT_NO_FATAL_FAILURE(queryFixtureWindow());
        ASSERT_NO_FATAL_FAILURE(showSettingsPage());
        tick(form->RadioButton1);
        ASSERT_EQ(form->DBGridEh2->rowCount(), 2);
    }

    // Every order row's 品名 and 规格 and every goods row's short name, as another connection reads them.
    QStringList stored()
    {
        QStringList out;
        for (const auto& [file, sql] : {std::pair{"order.dba", "select 品名||'/'||ifnull(规格,'') from shou order by id"},
                                        std::pair{"backup.dba", "select 简称 from jxc_citem order by id"}}) {
            vt::db::Connection c;
            EXPECT_TRUE(c.open(folder.file(file)));
            vt::db::Statement q(c, QString::fromUtf8(sql));
            while (q.next())
                out << q.asString(0);
        }
        return out;
    }
};

TEST_F(SettingsPageWritesFail, SaveUniformShortNameAndShipPromptTellWhy)
{
    const QString settings = folder.file("vsxut.dba");
    // A folder where the settings file belongs.
    const auto settingsRefused = [&] { return (!QFile::exists(settings) || QFile::remove(settings)) && QDir().mkpath(settings); };
    const auto settingsBack = [&] { return QDir(settings).removeRecursively(); };
    const auto sql = [](vt::db::Connection& c, const char* statement) {
        return [&c, statement] { return c.execNative(QString::fromUtf8(statement)), true; };
    };
    enum Press { Save, Uniform, ShipPrompt };
    const struct {
        const char* what;
        std::function<bool()> breakIt, mendIt;
        Press press;
        const char* told; // in the error shown
    } cases[] = {
        {"the settings file refuses the contents options", settingsRefused, settingsBack, Save, "vsxut.dba"},
        {"the order list cannot be read anew", sql(form->ADOConnection2, "alter table shou rename column pay_time to pay_time_gone"),
         sql(form->ADOConnection2, "alter table shou rename column pay_time_gone to pay_time"), Save, "pay_time"},
        {"the goods refuse the uniform short name",
         sql(form->ADOConnection1, "create trigger refuse before update on jxc_citem begin select raise(abort,'商品表拒绝写入'); end"),
         sql(form->ADOConnection1, "drop trigger refuse"), Uniform, "商品表拒绝写入"},
        {"the settings file refuses 打印后提示发货", settingsRefused, settingsBack, ShipPrompt, "vsxut.dba"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = stored();
        ASSERT_TRUE(c.breakIt());
        vt::ui::Script script;
        if (c.press == Uniform) {
            vt::test::pressRow(form->DBGridEh2, 1, 1);
            ASSERT_EQ(form->DBGridEh2->currentRow(), 1);
            script.answer(vt::ui::Yes);
            pressOnPage(form->SpeedButton69);
        } else if (c.press == ShipPrompt) {
            tick(form->CheckBox48);
        } else {
            pressOnPage(form->SpeedButton18);
        }
        QStringList errors;
        for (const vt::ui::Shown& s : script.shown())
            if (s.kind == vt::ui::Shown::Error)
                errors << s.text;
        EXPECT_EQ(errors.size(), 1) << script.texts().join('|').toStdString();
        EXPECT_TRUE(errors.join('|').contains(QString::fromUtf8(c.told))) << script.texts().join('|').toStdString();
        EXPECT_EQ(stored(), before);
        ASSERT_TRUE(c.mendIt());
    }
}

// The number condition panel of the order page, opened as the seller opens it: 总重, then 自定义.
class NumberPanel : public vt::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        vt::ui::resetTerminated();
        ASSERT_NO_FATAL_FAILURE(createOrders());
        openWindow();
        ASSERT_TRUE(connectOrders());
        openOrderList();
        ASSERT_NO_FATAL_FAILURE(queryFixtureWindow());
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(form->ComboBox6, QStringLiteral("总重")));
    }
};

TEST_F(NumberPanel, ANumberThatIsNotWholeIsToldAndTheConditionStillWritten)
{
    const QString badNumber = QStringLiteral("输入内容必须是数字！");
    const struct {
        const char* first;
        const char* second; // nullptr: 并且 not ticked
        QStringList told;
        const char* condition; // as the value box shows it
    } cases[] = {
        {"5斤", nullptr, {badNumber}, ">5斤"},
        {"5", "十", {badNumber}, ">5 或者 <十"},
        {"五", "十", {badNumber, badNumber}, ">五 或者 <十"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(form->ComboBox7, QStringLiteral("自定义")));
        ASSERT_TRUE(form->Panel17->isVisible());
        ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(form->ComboBox8, QStringLiteral(">")));
        vt::test::enter(form->Edit13, QString::fromUtf8(c.first));
        if (c.second) {
            ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(form->CheckBox39));
            ASSERT_NO_FATAL_FAILURE(vt::test::pickFromList(form->ComboBox9, QStringLiteral("<")));
            vt::test::enter(form->Edit14, QString::fromUtf8(c.second));
        }
        vt::ui::Script script;
        ASSERT_NO_FATAL_FAILURE(vt::test::pressShown(form->Button4));
        EXPECT_EQ(script.texts(), c.told);
        // The command goes on: the panel closes having written what it could build.
        EXPECT_FALSE(form->Panel17->isVisible());
        EXPECT_EQ(form->ComboBox7->currentText().toStdString(), c.condition);
    }
}

} // namespace
