// Waits for a peer. A wait that the program ends (it stops every request in flight as it quits)
// is a stop, never a quick failure worth posting again.
#include "platform/net/HttpClient.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Hand.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/WaitUntil.h"
#include "waybill/PeerWait.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

TEST(PeerWait, ARequestTheProgramEndsIsAStopAndNotTriedAgain)
{
    vt::test::FakeHttpServer peer;
    ASSERT_TRUE(peer.start());
    peer.setNeverAnswer(true);
    vt::net::HttpClient like;
    // The program ends the wait once the request has reached the peer.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (peer.requestCount() == 0)
            return;
        watch.stop();
        vt::waybill::stopPeerCalls();
    });
    watch.start(10);
    const vt::waybill::PeerReply r =
        vt::waybill::postAndWait(like, peer.baseUrl() + "/ordhub/waybgeta1.jsp", "sess=S", 10000, QStringLiteral("正在获取单号"));
    EXPECT_FALSE(watch.isActive()) << "the request never reached the peer";
    EXPECT_EQ(r.outcome, vt::waybill::PeerReply::Stopped);
    EXPECT_FALSE(r.worthRetry());
    EXPECT_TRUE(vt::waybill::lastPeerWaitStopped());
    EXPECT_EQ(peer.requestCount(), 1);
}

// A wait the seller stopped whose reply comes while another wait stands: its late handling, which
// shows a message, waits until no wait stands (that wait holds back every other window's input,
// the message's too), then gets the reply once.
TEST(PeerWait, AReplyAfterTheStopIsHandedOverOnceNoWaitStands)
{
    vt::test::FakeHttpServer peer;
    ASSERT_TRUE(peer.start());
    auto first = std::make_shared<vt::test::ReplyGate>(), second = std::make_shared<vt::test::ReplyGate>();
    first->close();
    second->close();
    // The peer's held requests go on however the test ends.
    struct Release {
        std::shared_ptr<vt::test::ReplyGate> a, b;
        ~Release()
        {
            a->open();
            b->open();
        }
    } release{first, second};
    peer.on("POST", "/first", [first](const vt::test::HttpRequest&) {
        first->pass();
        return vt::test::HttpReply::bytes("N-1");
    });
    peer.on("POST", "/second", [second](const vt::test::HttpRequest&) {
        second->pass();
        return vt::test::HttpReply::bytes("N-2");
    });
    vt::net::HttpClient like;
    QStringList late;
    bool waitStoodAtLate = false;
    const auto handler = [&](const QByteArray& body) {
        late << QString::fromLatin1(body);
        waitStoodAtLate = waitStoodAtLate || vt::waybill::currentPeerWait();
    };

    // The seller stops the first wait once its window shows.
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        QDialog* w = vt::waybill::currentPeerWait();
        if (w && w->isVisible() && first->waiting() == 1)
            vt::test::press(w->findChild<QPushButton*>("PeerWaitStop"));
    });
    beat.start();
    const vt::waybill::PeerReply stopped =
        vt::waybill::postAndWait(like, peer.baseUrl() + "/first", "a", 10000, QStringLiteral("正在获取单号"), handler);
    beat.stop();
    ASSERT_TRUE(stopped.stopped());

    // The second wait stands when the first reply comes; it ends once that reply is held.
    QObject::disconnect(&beat, nullptr, nullptr, nullptr);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (vt::waybill::currentPeerWait() && second->waiting() == 1)
            first->open();
        if (vt::waybill::heldLateReplies() == 1 || !late.isEmpty())
            second->open();
    });
    beat.start();
    const vt::waybill::PeerReply answered =
        vt::waybill::postAndWait(like, peer.baseUrl() + "/second", "b", 10000, QStringLiteral("正在获取单号"));
    beat.stop();
    EXPECT_TRUE(answered.answered());
    EXPECT_EQ(answered.body, "N-2");
    EXPECT_TRUE(late.isEmpty());
    ASSERT_TRUE(vt::test::waitUntil([&] { return !late.isEmpty(); }, 20000));
    EXPECT_EQ(late, QStringList{"N-1"});
    EXPECT_FALSE(waitStoodAtLate);
    EXPECT_EQ(vt::waybill::heldLateReplies(), 0);
}
