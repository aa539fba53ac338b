// The started program on an X screen without a window manager: every window it opens, with the
// flags it really has, takes the keyboard as it appears, and a key typed then reaches that window.
// 数据备份, 数据恢复 and 公告 do so from their buttons, also when pressed while already open, and
// the first Esc typed closes them. Runs in a child process of this binary on its own Xvfb screen.
#include "download/TForm6.h"
#include "download/TForm9.h"
#include "editing/TForm10.h"
#include "editing/TForm8.h"
#include "orderlist/NewAccountPassword.h"
#include "platform/report/PreviewWindow.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"
#include "tests/support/BareScreen.h"
#include "tests/support/WaitUntil.h"
#include "transfer/TForm20.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

const char* const kKeyboardChild = "VT_BARE_SCREEN_KEYBOARD_CHILD";
const unsigned kEscape = 0xff1b;
const unsigned kShiftLeft = 0xffe1;

TEST(BareScreenKeyboard, EveryWindowTakesTheKeyboard)
{
    vt::test::expectChildPassed(vt::test::runOnBareScreen(QStringLiteral("BareScreenKeyboardChild.*"), kKeyboardChild, 240000), 2);
}

// Key presses that reach a window of the program, by window.
class KeysSeen : public QObject {
public:
    KeysSeen() { qApp->installEventFilter(this); }
    ~KeysSeen() override { qApp->removeEventFilter(this); }
    int count(const QWindow* w) const { return counts_.value(w); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && o->isWindowType())
            ++counts_[static_cast<QWindow*>(o)];
        return false;
    }

private:
    QHash<const QWindow*, int> counts_;
};

class BareScreenKeyboardChild : public vt::test::StartedOnXScreen {
protected:
    BareScreenKeyboardChild() : StartedOnXScreen(kKeyboardChild) {}
    void SetUp() override
    {
        StartedOnXScreen::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    // What holds the keyboard, for a failure's message.
    static std::string keyboardHolder()
    {
        QWindow* f = QGuiApplication::focusWindow();
        const QWidget* w = QApplication::activeWindow();
        return std::string("focus window ") + (f ? f->objectName().toStdString() + " \"" + f->title().toStdString() + "\"" : "none")
            + ", active " + (w ? w->metaObject()->className() : "none");
    }

    // True once `w` holds the keyboard, for Qt and for the X server.
    static bool holdsKeyboard(QWidget* w)
    {
        return vt::test::waitUntil(
            [w] {
                return w->windowHandle() && QGuiApplication::focusWindow() == w->windowHandle()
                    && vt::test::x11::inputFocus() == w->winId();
            });
    }

    // Presses `button`, which must show `window` holding the keyboard; then the first Esc typed
    // on the keyboard closes it.
    template <typename W>
    void opensWithTheKeyboard(QAbstractButton* button, W* const& window, const char* what)
    {
        SCOPED_TRACE(what);
        press(button);
        ASSERT_TRUE(window && vt::test::waitUntil([&] { return window->isVisible(); }));
        EXPECT_TRUE(holdsKeyboard(window)) << keyboardHolder();

        // The seller goes back to the main window and presses the button again: the open window
        // comes forward with the keyboard.
        Form1->activateWindow();
        ASSERT_TRUE(holdsKeyboard(Form1)) << keyboardHolder();
        press(button);
        EXPECT_TRUE(holdsKeyboard(window)) << "pressed again: " << keyboardHolder();

        ASSERT_TRUE(vt::test::x11::typeKey(kEscape));
        EXPECT_TRUE(vt::test::waitUntil([&] { return !window->isVisible(); })) << "Esc: " << keyboardHolder();
        window->hide();
    }
};

TEST_F(BareScreenKeyboardChild, BackupRestoreAndNoticesTakeTheKeyboard)
{
    EXPECT_TRUE(holdsKeyboard(Form1)) << keyboardHolder();
    press(Form1->SpeedButton21); // 功能扩展
    opensWithTheKeyboard(Form1->SpeedButton43, Form24, "数据备份");
    opensWithTheKeyboard(Form1->SpeedButton45, Form24, "数据恢复");
    opensWithTheKeyboard(Form1->SpeedButton56, Form17, "公告");
    EXPECT_TRUE(messages().contains(QStringLiteral("请注意原数据库的备份时间，新数据库将完全被原数据库在备份之前的数据替换！")))
        << messages().join('|').toStdString();
}

TEST_F(BareScreenKeyboardChild, EveryWindowTakesTheKeyboardAndAKeyReachesIt)
{
    // The windows made on demand, as their commands make them, with the flags they have.
    Form6 = new TForm6(Form1);
    courierSiteWindow(Form1);
    twoBrowserWindow();
    Form10 = new TForm10(Form1);
    Form10->FormCreate();
    Form17 = new TForm17;
    Form18 = new TForm18(Form1);
    Form19 = new TForm19(Form1);
    Form20 = new TForm20(Form1);
    Form21 = new TForm21(Form18);
    Form24 = new TForm24(Form1);
    auto password = std::make_unique<NewAccountPassword>(QStringLiteral("店员"), Form1);
    auto preview = std::make_unique<vt::report::PreviewWindow>(vt::report::RenderedDocument(), QString(),
                                                               vt::report::PaintOptions(), Form1);

    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (!qobject_cast<QMenu*>(w) && !cls.startsWith(QLatin1Char('Q')) && w->windowType() != Qt::SplashScreen)
            windows << w;
    }
    ASSERT_GE(windows.size(), 25);

    KeysSeen keys;
    QStringList failures;
    for (QWidget* w : windows) {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        Form1->activateWindow();
        if (w != Form1 && !holdsKeyboard(Form1)) {
            failures << cls + ": the main window did not take the keyboard back (" + QString::fromStdString(keyboardHolder()) + ")";
            continue;
        }
        w->show();
        if (!QTest::qWaitForWindowExposed(w)) {
            failures << cls + ": never on the screen";
            continue;
        }
        if (!holdsKeyboard(w)) {
            failures << cls + ": opened without the keyboard (" + QString::fromStdString(keyboardHolder()) + ")";
        } else {
            const int before = keys.count(w->windowHandle());
            vt::test::x11::typeKey(kShiftLeft);
            if (!vt::test::waitUntil([&] { return keys.count(w->windowHandle()) > before; }))
                failures << cls + ": a key typed did not reach it";
        }
        if (w != Form1)
            w->hide();
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

} // namespace
