// The splash window: centred on the screen, and never above a message box of the start-up.
#include "platform/ui/Session.h"
#include "orderlist/TForm22.h"
#include "orderlist/TForm15.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

TEST(Splash, CentredOnTheScreen)
{
    TForm22 s;
    s.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(s.size(), QSize(vt::ui::scaled(486), vt::ui::scaled(288)));
    EXPECT_EQ(s.frameGeometry().topLeft(),
              QPoint(screen.x() + (screen.width() - s.width()) / 2, screen.y() + (screen.height() - s.height()) / 2));
}

namespace {

// The login window the splash hands over to; the hand-over centres it on the screen.
class LoginWindowAway {
public:
    LoginWindowAway()
    {
        Form15 = new TForm15;
        Form15->move(kAway);
    }
    ~LoginWindowAway()
    {
        delete Form15;
        Form15 = nullptr;
    }
    LoginWindowAway(const LoginWindowAway&) = delete;
    LoginWindowAway& operator=(const LoginWindowAway&) = delete;
    bool handedOver() const { return Form15->pos() != kAway; }

private:
    static constexpr QPoint kAway{-2000, -2000};
};

// An end asked for by an earlier start-up in this process would make a box return at once;
// one pass of a main loop clears it, as a new process starts clean.
void clearEndRequest()
{
    vt::ui::resetTerminated();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Shows a real start-up message (no script installed) and, while it is open, runs `whileOpen`
// and then presses its button. Returns whether a message box was open at that moment.
bool showMessageAndClose(const QString& text, const std::function<void()>& whileOpen)
{
    bool seen = false;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen = box && box->isVisible() && box->text() == text;
        whileOpen();
        if (box)
            box->accept();
    });
    vt::ui::showMessage(text);
    return seen;
}

} // namespace

TEST(Splash, StepsAsideWhileAStartupMessageIsOpenAndComesBackAfterwards)
{
    clearEndRequest();
    TForm22 s;
    s.show();
    bool splashVisibleUnderBox = true;
    ASSERT_TRUE(showMessageAndClose(QStringLiteral("文件缺失，请重新安装程序！"),
                                    [&] { splashVisibleUnderBox = s.isVisible(); }));
    EXPECT_FALSE(splashVisibleUnderBox);
    EXPECT_TRUE(s.isVisible());

    // Two boxes, one opened from inside the other: the splash returns only after both closed.
    bool visibleAfterInnerClosed = true, visibleInside = true;
    ASSERT_TRUE(showMessageAndClose(QStringLiteral("外层"), [&] {
        showMessageAndClose(QStringLiteral("内层"), [&] { visibleInside = s.isVisible(); });
        visibleAfterInnerClosed = s.isVisible();
    }));
    EXPECT_FALSE(visibleInside);
    EXPECT_FALSE(visibleAfterInnerClosed);
    EXPECT_TRUE(s.isVisible());
}

// A box torn down while still shown (the end of a loop under it) counts as closed: the splash
// comes back and keeps no trace of it.
TEST(Splash, ABoxDestroyedWhileShownCountsAsClosed)
{
    TForm22 s;
    s.show();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("文件缺失"));
    box->show();
    EXPECT_TRUE(s.isHidden());
    delete box;
    EXPECT_TRUE(s.isVisible());
    // A later box steps the splash aside and brings it back as before.
    QMessageBox later(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("提示"));
    later.show();
    EXPECT_TRUE(s.isHidden());
    later.hide();
    EXPECT_TRUE(s.isVisible());
}

TEST(Splash, HandOverDuringAMessageLeavesTheSplashClosed)
{
    clearEndRequest();
    TForm22 s;
    LoginWindowAway login;
    s.show();
    s.LoginShown = 1;
    s.Image2->resize(vt::ui::scaled(146), s.Image2->height());
    ASSERT_TRUE(showMessageAndClose(QStringLiteral("提示"), [&] { s.Timer1Timer(); }));
    EXPECT_TRUE(login.handedOver());
    EXPECT_TRUE(s.isHidden());
    // After the hand-over a message box leaves it alone.
    ASSERT_TRUE(showMessageAndClose(QStringLiteral("提示"), [] {}));
    EXPECT_TRUE(s.isHidden());
}

TEST(Splash, AHiddenSplashStaysHiddenAroundMessages)
{
    clearEndRequest();
    TForm22 s;
    ASSERT_TRUE(showMessageAndClose(QStringLiteral("提示"), [] {}));
    EXPECT_TRUE(s.isHidden());
}

TEST(Splash, HandsOverOnTheFirstTickPastTheFullBarOnceLoginShows)
{
    TForm22 s;
    LoginWindowAway login;
    const int step = vt::ui::scaled(20);
    for (int tick = 1; tick <= 9; ++tick) {
        s.Timer1Timer();
        EXPECT_FALSE(login.handedOver());
    }
    EXPECT_GT(s.Image2->width(), vt::ui::scaled(139));
    EXPECT_LE(s.Image2->width(), vt::ui::scaled(139) + step);
    s.LoginShown = 1;
    s.Timer1Timer();
    EXPECT_TRUE(login.handedOver());
    EXPECT_FALSE(s.Timer1->isActive());
}
