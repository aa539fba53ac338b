// Windows on an X screen without a window manager, as the program runs on a bare virtual screen:
// nothing but the program gives a new window the keyboard, and a message box shown from inside
// another window's handler must paint at once. The checks run in a child process of this test
// binary on its own Xvfb screen.
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowFit.h"
#include "tests/support/BareScreen.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>

namespace {

const char* const kChild = "VT_UI_BARE_SCREEN_CHILD";

using vt::test::waitUntil;

// Share of the pixels where `w` stands that the screen shows as `w` draws them. The screen's
// own picture is read, as a monitor or a VNC viewer shows it: a grab of the window alone would
// read the window's pixels even where the screen shows something else.
double shownShare(QWidget* w)
{
    const QRect r = w->frameGeometry();
    const QImage shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    const QImage drawn = w->grab().toImage();
    if (shot.isNull() || shot.size() != drawn.size() || shot.width() * shot.height() == 0)
        return 0;
    qint64 same = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xffffff) == (drawn.pixel(x, y) & 0xffffff))
                ++same;
    return double(same) / (shot.width() * shot.height());
}

} // namespace

TEST(UiBareScreen, WindowsTakeTheKeyboardAndMessageBoxesPaintAtOnce)
{
    vt::test::expectChildPassed(vt::test::runOnBareScreen(QStringLiteral("UiBareScreenChild.*"), kChild, 60000), 1);
}

// Run only as the child above, on the bare X screen.
TEST(UiBareScreenChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kChild))
        GTEST_SKIP() << "runs as the child of UiBareScreen";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    vt::ui::focusShownWindows();

    // The program's main window, and a window it opens later (as 数据备份 is).
    QWidget main;
    main.setWindowTitle(QStringLiteral("Vantrel"));
    auto* submit = new QPushButton(QStringLiteral("登录"), &main);
    auto* mainLayout = new QVBoxLayout(&main);
    mainLayout->addWidget(new QLineEdit(&main));
    mainLayout->addWidget(submit);
    main.resize(600, 400);
    // Dark, so that a box that does not paint is told from one that does.
    QPalette dark = main.palette();
    dark.setColor(QPalette::Window, QColor(20, 40, 90));
    main.setPalette(dark);
    main.setAutoFillBackground(true);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == main.windowHandle(); }));

    // With the flags 数据备份 has: borderless, on top, a tool window of the main one.
    QDialog backup(&main, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    backup.setWindowTitle(QStringLiteral("数据备份"));
    auto* backupLayout = new QVBoxLayout(&backup);
    auto* folder = new QLineEdit(&backup);
    backupLayout->addWidget(folder);
    backup.resize(400, 200);
    backup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backup));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == backup.windowHandle(); }))
        << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString() : "none");
    // A key typed goes where the X server says the keyboard is: into the new window's box.
    EXPECT_TRUE(waitUntil([&] { return vt::test::x11::inputFocus() == backup.winId(); }));
    ASSERT_TRUE(vt::test::x11::typeKey(0x61)); // a
    EXPECT_TRUE(waitUntil([&] { return folder->text() == QStringLiteral("a"); })) << folder->text().toStdString();
    backup.hide();

    // A message box is on the screen, painted, before anything else happens there: shown from
    // inside the main window's press handler (the login's password message), and from the handler
    // of a full-screen window that closes itself first (the grant question of the browser window).
    QObject::connect(submit, &QPushButton::clicked, &main,
                     [] { vt::ui::messageBox(QStringLiteral("密码错误，请重新输入！"), QStringLiteral("提示信息")); });
    QWidget browser(nullptr, Qt::Window | Qt::FramelessWindowHint);
    browser.setPalette(dark);
    browser.setAutoFillBackground(true);
    auto* done = new QPushButton(QStringLiteral("授权完成"), &browser);
    (new QVBoxLayout(&browser))->addWidget(done);
    QObject::connect(done, &QPushButton::clicked, &browser, [&browser] {
        browser.close();
        vt::ui::messageBox(QStringLiteral("已获取授权，是否继续？"), QStringLiteral("提示"), vt::ui::Buttons::YesNo);
    });

    for (QPushButton* button : {submit, done}) {
        QWidget* top = button->window();
        if (top == &browser) {
            browser.setGeometry(browser.screen()->geometry());
            browser.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
        }
        double share = -1;
        bool sawBox = false;
        QTimer look;
        look.setInterval(10);
        QElapsedTimer sinceShown;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
                    continue;
                if (!sawBox) {
                    sawBox = true;
                    sinceShown.start();
                }
                // No input arrives: what the box shows 300 ms after it appeared is what stays.
                if (sinceShown.elapsed() >= 300) {
                    share = shownShare(box);
                    box->done(QMessageBox::Ok);
                }
            }
        });
        look.start();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
        waitUntil([&] { return share >= 0; });
        look.stop();
        EXPECT_TRUE(sawBox) << button->text().toStdString();
        EXPECT_GT(share, 0.95) << "share of the box the screen shows as drawn, after " << button->text().toStdString();
    }
}
