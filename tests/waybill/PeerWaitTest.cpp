// A wait for a peer that the program ends (it stops every request in flight as it quits) is a
// stop, never a quick failure worth posting again.
#include "platform/net/HttpClient.h"
#include "tests/support/FakeHttpServer.h"
#include "waybill/PeerWait.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(PeerWait, ARequestTheProgramEndsIsAStopAndNotTriedAgain)
{
    vt::test::FakeHttpServer peer;
    ASSERT_TRUE(peer.start());
    peer.setNeverAnswer(true);
    vt::net::HttpClient like;
    QTimer::singleShot(200, [] { vt::waybill::stopPeerCalls(); });
    const vt::waybill::PeerReply r =
        vt::waybill::postAndWait(like, peer.baseUrl() + "/ordhub/waybgeta1.jsp", "sess=S", 10000, QStringLiteral("正在获取单号"));
    EXPECT_EQ(r.outcome, vt::waybill::PeerReply::Stopped);
    EXPECT_FALSE(r.worthRetry());
    EXPECT_TRUE(vt::waybill::lastPeerWaitStopped());
    EXPECT_EQ(peer.requestCount(), 1);
}
