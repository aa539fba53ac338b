// A message box raised by one of the program's stay-on-top windows (自由订单, 数据备份, 数据恢复)
// shows above that window, with the keyboard, on a screen with a window manager as on a bare one;
// once answered the keyboard is back in the window. So is 浏览's file dialog. Runs in a child process of this binary on
// its own Xvfb screen, the boxes shown on it for real and answered with a key typed there.
#include "editing/TForm10.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/Hand.h"
#include "tests/support/BareScreen.h"
#include "tests/support/WaitUntil.h"
#include "transfer/TForm24.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const char* const kBoxChild = "VT_BOX_OVER_ITS_WINDOW_CHILD";
const char* const kManagedChild = "VT_BOX_OVER_ITS_WINDOW_MANAGED_CHILD";
const unsigned kReturn = 0xff0d;
const unsigned kEscapeKey = 0xff1b;

TEST(BoxOverItsWindow, UnderAWindowManager)
{
    vt::test::expectChildPassed(vt::test::runUnderWindowManager(QStringLiteral("BoxOverItsWindowChild.*"), kManagedChild, 240000), 2);
}

TEST(BoxOverItsWindow, OnABareScreen)
{
    vt::test::expectChildPassed(vt::test::runOnBareScreen(QStringLiteral("BoxOverItsWindowChild.*"), kBoxChild, 240000), 2);
}

// Every message box or file dialog that shows, as the seller would meet it: whether it was on top
// at its centre with the keyboard in it, then answered on the keyboard (Enter for a box, Esc for a
// file dialog). One that is not both within a few seconds is noted and closed, so the test goes on.
class BoxWatch {
public:
    struct Seen {
        QString text;
        bool onTop = false;
        bool keyboard = false;
    };

    BoxWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { look(); });
        timer_.start(20);
    }
    QList<Seen> seen;

private:
    void look()
    {
        QDialog* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((qobject_cast<QMessageBox*>(w) || qobject_cast<QFileDialog*>(w)) && w->isVisible() && w != answered_)
                box = static_cast<QDialog*>(w);
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        if (box != current_) {
            current_ = box;
            since_.start();
        }
        const QPoint centre = box->mapToGlobal(box->rect().center());
        const unsigned long top = vt::test::x11::topLevelOf(box->winId());
        const bool onTop = vt::test::x11::topWindowAt(centre.x(), centre.y()) == top;
        const bool keyboard = vt::test::x11::topLevelOf(vt::test::x11::inputFocus()) == top;
        auto* message = qobject_cast<QMessageBox*>(box);
        const QString text = message ? message->text() : box->windowTitle();
        if (onTop && keyboard) {
            seen.append({text, true, true});
            answered_ = box;
            vt::test::x11::typeKey(message ? kReturn : kEscapeKey);
        } else if (since_.elapsed() > 5000) {
            seen.append({text, onTop, keyboard});
            answered_ = box;
            box->done(message ? int(QMessageBox::Ok) : int(QDialog::Rejected));
        }
    }

    QTimer timer_;
    QPointer<QDialog> current_, answered_;
    QElapsedTimer since_;
};

class BoxOverItsWindowChild : public vt::test::StartedOnXScreen {
protected:
    BoxOverItsWindowChild() : StartedOnXScreen(kBoxChild, kManagedChild) {}
    void SetUp() override
    {
        managed = !qEnvironmentVariableIsEmpty(kManagedChild);
        StartedOnXScreen::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        script.showOnScreen();
    }

    static bool holdsKeyboard(QWidget* w)
    {
        return vt::test::waitUntil(
            [w] {
                return w->windowHandle() && QGuiApplication::focusWindow() == w->windowHandle()
                    && vt::test::x11::topLevelOf(vt::test::x11::inputFocus()) == vt::test::x11::topLevelOf(w->winId());
            });
    }

    static void typeInto(QLineEdit* edit, const QString& text)
    {
        press(edit);
        QTest::keyClick(edit->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        vt::test::typeText(edit->window()->windowHandle(), text);
        QApplication::processEvents();
    }

    // Presses `button` of `window`, which must raise the box `text` over the window; the box is
    // answered and the keyboard is back in the window.
    void raisesBoxOver(QWidget* window, QAbstractButton* button, const QString& text)
    {
        SCOPED_TRACE(text.toStdString());
        BoxWatch watch;
        if (managed)
            window->activateWindow();
        ASSERT_TRUE(holdsKeyboard(window));
        press(button);
        ASSERT_TRUE(vt::test::waitUntil([&] { return !watch.seen.isEmpty(); }));
        const BoxWatch::Seen& box = watch.seen.constLast();
        if (!text.isEmpty())
            EXPECT_EQ(box.text, text);
        EXPECT_TRUE(box.onTop) << "the box is not on top of its window";
        EXPECT_TRUE(box.keyboard) << "the keyboard is not in the box";
        // Under a window manager the manager hands the keyboard on as the box closes, in a race
        // with the program; on a bare screen only the program can give it back.
        if (!managed)
            EXPECT_TRUE(holdsKeyboard(window)) << "the keyboard did not come back to the window";
    }

    bool managed = false;
};

TEST_F(BoxOverItsWindowChild, BoxesOfStayOnTopWindowsShowOverThem)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton58); // 新增订单
    ASSERT_TRUE(Form10 && vt::test::waitUntil([] { return Form10->isVisible(); }));
    ASSERT_TRUE(holdsKeyboard(Form10));
    typeInto(Form10->Edit5, QStringLiteral("王小明")); // 收件人 alone
    raisesBoxOver(Form10, Form10->SpeedButton6, QStringLiteral("省份必须输入！")); // 增单
    raisesBoxOver(Form10, Form10->SpeedButton15, QStringLiteral("请输入电话号码！")); // ＋ by 发件人
    Form10->hide();

    press(Form1->SpeedButton21); // 功能扩展
    press(Form1->SpeedButton43); // 数据备份
    ASSERT_TRUE(Form24 && vt::test::waitUntil([] { return Form24->isVisible(); }));
    typeInto(Form24->Edit1, pf.file("ORDK.de"));
    raisesBoxOver(Form24, Form24->SpeedButton6, QStringLiteral("文件名错误!"));
    Form24->hide();

    {
        // 数据恢复 opens with its warning over the window, then a missing archive is named.
        BoxWatch watch;
        press(Form1->SpeedButton45);
        ASSERT_TRUE(Form24 && vt::test::waitUntil([&] { return Form24->isVisible() && !watch.seen.isEmpty(); }));
        EXPECT_TRUE(watch.seen.constFirst().onTop && watch.seen.constFirst().keyboard)
            << watch.seen.constFirst().text.toStdString();
    }
    typeInto(Form24->Edit1, pf.file("none.de"));
    raisesBoxOver(Form24, Form24->SpeedButton6, QStringLiteral("没有发现备份文件！"));
}

// 浏览 in 数据备份 and 数据恢复: the file dialog shows over the window with the keyboard, and once it
// is closed the keyboard is back in the window.
TEST_F(BoxOverItsWindowChild, BrowseGivesTheKeyboardBack)
{
    press(Form1->SpeedButton21); // 功能扩展
    for (QAbstractButton* opener : {Form1->SpeedButton43, Form1->SpeedButton45}) { // 数据备份, 数据恢复
        SCOPED_TRACE(opener->text().toStdString());
        {
            BoxWatch watch; // 数据恢复 opens with its warning
            press(opener);
            const bool warns = opener == Form1->SpeedButton45;
            ASSERT_TRUE(Form24 && vt::test::waitUntil([&] { return Form24->isVisible() && (!warns || !watch.seen.isEmpty()); }));
        }
        raisesBoxOver(Form24, Form24->SpeedButton1, QString()); // 浏览
        Form24->hide();
    }
}

} // namespace
