// The window of a peer wait: it shows itself with its 停止 once the wait runs a moment, and the
// seller ends the wait with a click on 停止 or with Esc.
#include "platform/ui/PeerWaitWindow.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

enum class StopBy { Click, Escape };

class PeerWaitShown : public ::testing::TestWithParam<StopBy> {};

TEST_P(PeerWaitShown, AppearsWithItsStopWhichEndsTheWait)
{
    vt::ui::PeerWaitWindow wait(QStringLiteral("正在查询，请稍候..."));
    int stops = 0;
    QObject::connect(wait.stop, &QPushButton::clicked, [&] { ++stops; });

    ASSERT_TRUE(vt::test::waitUntil([&] { return wait.isVisible(); })) << "the wait window never appeared";
    EXPECT_TRUE(wait.stop->isVisible());
    if (GetParam() == StopBy::Click)
        vt::test::press(wait.stop);
    else
        vt::test::key(&wait, Qt::Key_Escape);
    EXPECT_EQ(stops, 1);
    wait.finish();
    EXPECT_FALSE(wait.isVisible());
}

INSTANTIATE_TEST_SUITE_P(ByHand, PeerWaitShown, ::testing::Values(StopBy::Click, StopBy::Escape));

} // namespace
