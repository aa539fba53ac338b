// 应用授权 closed by the seller with its × or with Esc: the window goes; a code already got is
// first offered for 确定, and declining sends nothing to the gateway.
#include "app/TForm1.h"
#include "download/TForm6.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/download/GrantFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PreparedBrowser.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Closes the authorisation window by hand, once with its close button and once with Esc, and
// checks that it disappears without a request to the gateway. SetUp starts the fake gateway and
// opens the main window before creating Form6, and the parameter chooses the way of closing. Each
// way goes through the same two cases, with an empty code box and with a code that the user
// declines to confirm.
enum class CloseBy { Cross, Escape };

class GrantWindowClose : public ::testing::TestWithParam<CloseBy> {
protected:
    vt::test::TempProgramFolder pf;
    vt::test::FakeHttpServer gateway;
    vt::ui::Script script;
    vt::db::Connection db;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vt::test::startPeer(pf, gateway, "gateway", db));
        ASSERT_NO_FATAL_FAILURE(vt::test::openGrantMainWindow(pf, vt::test::fakeDigest));
        ASSERT_NO_FATAL_FAILURE(vt::test::pickShop(pf, "admin"));
        Form6 = new TForm6;
    }
    void TearDown() override { vt::test::closeGrantWindows(); }

    void closeByHand()
    {
        if (GetParam() == CloseBy::Cross) {
            vt::test::press(Form6->SpeedButton5);
        } else {
            // The key is sent only once the window is active, so that Esc is handled as it would
            // be for a user.
            Form6->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(Form6));
            vt::test::key(Form6, Qt::Key_Escape);
        }
    }
};

TEST_P(GrantWindowClose, TheWindowGoesAndADeclinedCodeIsNotSent)
{
    struct Case { const char* name; QString code; QStringList told; };
    const Case cases[] = {
        {"no code", {}, {}},
        {"code got, declined", QStringLiteral("AC0123456789abcdef0123456789abcd"), {QStringLiteral("授权码已获取，是否授权？")}},
    };
    // Both cases use the same Form6, shown again after the first close, so closing must hide the
    // window and not delete it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form6->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form6));
        Form6->Edit2->setText(c.code);
        script.clear();
        // An answer is prepared only when a question is due; with an empty box no text at all may
        // appear.
        if (!c.code.isEmpty())
            script.answer(vt::ui::No);
        // Forgets earlier requests, so the count of 0 below speaks for this close alone.
        gateway.clearRequests();
        ASSERT_NO_FATAL_FAILURE(closeByHand());
        EXPECT_FALSE(Form6->isVisible());
        EXPECT_EQ(script.texts(), c.told);
        EXPECT_EQ(gateway.requestCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ByHand, GrantWindowClose, ::testing::Values(CloseBy::Cross, CloseBy::Escape));

} // namespace
