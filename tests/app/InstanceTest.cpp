/*
 * Checks how a program run begins and how an error that escapes an event handler is worded. The
 * two start tests hold the single-instance name themselves and then call runCorvane in the same
 * process, so the argument list alone decides between the notice and a real start. Dialogs are
 * answered and recorded by a Script that must exist before the run. The last test calls
 * escapedErrorText directly, without starting the program.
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
#include <QPushButton>
#include <QTimer>
#include "platform/db/Database.h"
#include "tests/support/BuildPaths.h"
#include <gtest/gtest.h>

TEST(SingleInstance, SecondCopyWithoutArgumentOnlyShowsTheMessage)
{
    vt::test::TempProgramFolder pf;
    // Stays in scope until the test ends, so the name is still held while runCorvane runs.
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
    QFile::link(vt::test::binDir() + "/libprint.so", pf.file("libprint.so"));
    vt::os::SingleInstance other(QStringLiteral("RunOnlyOneInstance"));
    vt::ui::Script script;
    script.answer(vt::ui::Yes); // the exit question
    bool started = false;
    QTimer closer;
    closer.setSingleShot(true);
    // Fires only once an event loop runs, so it has to be armed before the blocking runCorvane
    // call; closing Form1 is what lets that call return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        started = Form1 != nullptr && Form1->isVisible();
        if (Form1)
            Form1->close();
    });
    closer.start(300);
    EXPECT_EQ(vt::app::runCorvane({"Corvane", "-h"}), 0);
    EXPECT_FALSE(script.wasShown(QStringLiteral("软件已经启动，不能重复打开！")));
    EXPECT_TRUE(started || vt::ui::terminated());
}

TEST(Application, AnEscapedErrorIsToldInChineseNamingWhatFailed)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("订单导入"));
    auto* button = new QPushButton(QStringLiteral("导入(&I)"), &window);
    // Declared after its stack parent, so it is destroyed first and window does not delete it
    // again.
    QTimer timer(&window);
    QEvent press(QEvent::MouseButtonRelease);
    QTimerEvent tick(1);
    // One escaped error with its expected text: "导入(&I)" is quoted as "导入(I)", and a null receiver
    // gives "刚才的操作" instead of a window name.
    struct Case {
        std::exception_ptr error;
        QObject* receiver;
        QEvent* event;
        bool rolledBack;
        QString text;
    } cases[] = {
        {std::make_exception_ptr(vt::db::DbError(QStringLiteral("数据库错误"), "no such table: shou")), button, &press, true,
         QStringLiteral("数据库操作失败：「订单导入」窗口中的「导入(I)」没有完成。\n进行中的数据库修改已全部撤销。\n"
                        "程序可以继续使用。\n\n详细信息：数据库错误\nno such table: shou")},
        {std::make_exception_ptr(std::runtime_error("stoi")), &timer, &tick, false,
         QStringLiteral("程序出错：「订单导入」窗口中的定时处理没有完成。\n程序可以继续使用。\n\n详细信息：stoi")},
        {std::make_exception_ptr(std::bad_alloc()), nullptr, &press, false,
         QStringLiteral("内存不足：刚才的操作没有完成。\n程序可以继续使用。")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vt::app::escapedErrorText(c.error, c.receiver, c.event, c.rolledBack), c.text);
}
