/*
 * Calls runCorvane inside the test process while another holder keeps the single-instance marker,
 * and checks which dialogs come up and whether Form1 is created. A vt::ui::Script takes the place
 * of the user: it records each dialog and gives the prepared answers, so it has to exist before
 * the call that may ask. The last test needs no start at all and checks how an exception from an
 * event handler is turned into a message.
 */
#include "platform/ui/Session.h"
#include "app/Startup.h"
#include "app/TForm1.h"
#include "app/VantrelApplication.h"
#include "platform/os/Os.h"
#include "platform/ui/Dialogs.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

TEST(SingleInstance, SecondCopyWithoutArgumentOnlyShowsTheMessage)
{
    vt::test::TempProgramFolder pf;
    // Held until the test ends, so runCorvane finds the marker taken.
    vt::os::SingleInstance other(QStringLiteral("RunOnlyOneInstance"));
    ASSERT_TRUE(other.acquired());
    vt::ui::Script script;
    EXPECT_EQ(vt::app::runCorvane({"Corvane"}), 0);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].text, QStringLiteral("软件已经启动，不能重复打开！"));
    EXPECT_EQ(script.shown()[0].caption, QStringLiteral("Vantrel"));
    EXPECT_EQ(Form1, nullptr);
    // Nothing in the program folder was touched.
    EXPECT_TRUE(QDir(pf.path()).entryList(QDir::Files).isEmpty());
}

TEST(SingleInstance, SecondCopyWithArgumentStarts)
{
    vt::test::TempProgramFolder pf;
    pf.createDatabases();
    QFile::link(QStringLiteral(VT_BIN_DIR) + "/libprint.so", pf.file("libprint.so"));
    vt::os::SingleInstance other(QStringLiteral("RunOnlyOneInstance"));
    vt::ui::Script script;
    script.answer(vt::ui::Yes); // the exit question
    bool started = false;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        started = Form1 != nullptr && Form1->isVisible();
        if (Form1)
            Form1->close();
    });
    // Started before runCorvane, because that call returns only when the program ends; the timer
    // fires inside it and closes the window.
    closer.start(300);
    EXPECT_EQ(vt::app::runCorvane({"Corvane", "-h"}), 0);
    EXPECT_FALSE(script.wasShown(QStringLiteral("软件已经启动，不能重复打开！")));
    EXPECT_TRUE(started || vt::ui::terminated());
}

TEST(Application, ErrorEscapingAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    vt::ui::Script script;
    // The exception becomes false plus a message; a handler that returns normally has its own
    // result passed on.
    EXPECT_FALSE(vt::app::deliverReportingErrors([]() -> bool { throw std::runtime_error("数据库错误"); }));
    EXPECT_TRUE(vt::app::deliverReportingErrors([] { return true; }));
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("数据库错误")});
}
