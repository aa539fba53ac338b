// Work run aside while its caller waits: the window goes on turning, the busy cursor shows after a
// moment, a click given then is refused at once (not held back to act once the work has changed
// the window), and the same click after the wait acts as usual.
#include "platform/ui/RunAside.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

TEST(UiRunAside, AClickDuringTheWaitIsRefusedAndTheBusyCursorShows)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("确定"));
    (new QVBoxLayout(&window))->addWidget(button);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle()));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto click = [&] {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
    };

    std::mutex m;
    std::condition_variable wake;
    bool go = false;
    auto release = [&] {
        {
            std::lock_guard g(m);
            go = true;
        }
        wake.notify_all();
    };
    bool given = false, cursorShown = false;
    int clicksDuring = -1;
    QElapsedTimer hung; // only ends a wait that would never show the busy cursor
    hung.start();
    QTimer during;
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] {
        const QCursor* c = QApplication::overrideCursor();
        cursorShown = cursorShown || (c && c->shape() == Qt::WaitCursor);
        // Past the moment the busy cursor shows; the click is given then, and the work ends.
        if (cursorShown && !given) {
            given = true;
            click();
            clicksDuring = clicks;
        }
        if (given || hung.elapsed() > 60000) {
            during.stop();
            release();
        }
    });
    during.start();
    vt::ui::runAside([&] {
        std::unique_lock g(m);
        wake.wait(g, [&] { return go; });
    });
    during.stop();
    EXPECT_TRUE(given);
    EXPECT_EQ(clicksDuring, 0) << "the click given during the wait acted";
    EXPECT_EQ(clicks, 0) << "the click given during the wait acted after it";
    EXPECT_TRUE(cursorShown);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    click();
    EXPECT_EQ(clicks, 1);
}

} // namespace
