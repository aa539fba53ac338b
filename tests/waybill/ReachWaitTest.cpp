// 判断快递是否可达 while the relay is asked: the seller sees the 数据处理中 window until the
// answer is in, and it goes once the marks are written.
#include "orderlist/TForm14.h"
#include "tests/support/OrderMenu.h"
#include "tests/waybill/CancelFixture.h"

#include <QTimer>
#include <atomic>
#include <thread>

using vt::test::HttpReply;
using vt::test::HttpRequest;

namespace {

// Holds the relay's answer back so that Form14 can be looked at in the middle of a request. The
// relay's handler sets arrived and spins on release, so it has to run on a thread other than the
// test's; there a timer, fired while the command waits, reads the window and then sets release.
// The reply, the end of the window and the written mark follow from that.
class ReachWait : public vt::test::CancelFixture {
protected:
    void prepareDatabase(vt::db::Connection& c) override
    {
        CancelFixture::prepareDatabase(c);
        c.exec("update report set cid='',visible=0");
        c.exec("update report set cid='12',visible=-1,[index]=1 where name='电子面单'");
        c.exec("update report set [index]=-1 where name<>'电子面单'");
        // Starts from '-', so the √ checked at the end is not left over from the fixture's rows.
        c.exec("update shou set 到达='-'");
    }
    void SetUp() override
    {
        CancelFixture::SetUp();
        Form14 = new TForm14;
    }
    void TearDown() override
    {
        // Frees a handler still spinning when the test ended early; without it that thread would
        // never return.
        release = true;
        delete Form14;
        Form14 = nullptr;
        CancelFixture::TearDown();
    }
    std::atomic<bool> arrived{false};
    std::atomic<bool> release{false};
};

TEST_F(ReachWait, TheWorkingWindowShowsWhileTheRelayIsAsked)
{
    form->ADOConnection2.exec("update shou set gid=1 where tid='A1' and orderno=1");
    // The relay holds its answer until the test has looked at the screen.
    peer.on("POST", "/ordhub/reach.jsp", [this](const HttpRequest&) {
        arrived = true;
        while (!release)
            std::this_thread::yield();
        return HttpReply::bytes("");
    });
    bool shownDuringWait = false;
    QString caption;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Skips ticks before the request arrives, and those after release, which could overwrite
        // the first look with a window already gone.
        if (!arrived || release)
            return;
        shownDuringWait = Form14->isVisible();
        caption = Form14->windowTitle();
        release = true;
    });
    look.start();
    goTo("A1");
    vt::ui::Script script;
    ASSERT_NO_FATAL_FAILURE(vt::test::pickOrderMenu(form, "N13"));
    look.stop();

    ASSERT_TRUE(release) << "the relay was never asked";
    EXPECT_TRUE(shownDuringWait);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("数据处理中"))) << caption.toStdString();
    EXPECT_FALSE(Form14->isVisible());
    EXPECT_EQ(shou("到达", "A1").toString(), QStringLiteral("√"));
}

} // namespace
