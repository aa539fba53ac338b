// The WebSocket client against a server on the loopback interface.
#include "platform/net/WebSocketClient.h"
#include "platform/net/NetFailure.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vt::test::waitUntil;

// A plain ws server on the loopback interface, run by the test's own event loop. The frames of all
// connections go into one list in order of arrival, so the count carries on when a client connects
// again. The sockets in peers belong to the QWebSocketServer.
struct Server {
    QWebSocketServer server{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> peers;
    QStringList frames;
    Server()
    {
        // Port 0 lets the system pick a free port; url() reads the chosen one afterwards.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* s = server.nextPendingConnection();
            peers << s;
            QObject::connect(s, &QWebSocket::textMessageReceived, [this](const QString& t) { frames << t; });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())); }
};

} // namespace

TEST(WebSocketClient, SendsAndReceivesTextFrames)
{
    Server server;
    vt::net::WebSocketClient client;
    QStringList received;
    QObject::connect(&client, &vt::net::WebSocketClient::textReceived, [&](const QString& t) { received << t; });
    ASSERT_TRUE(client.open(server.url(), 3000)) << client.errorText().toStdString();
    // The client can finish opening before the server's newConnection handler has run, and
    // peers[0] is used below.
    ASSERT_TRUE(waitUntil([&] { return server.peers.size() == 1; }));
    // An escaped quote and Chinese characters must arrive unchanged.
    const QString text = QStringLiteral("{\"name\":\"张三\\\"\"}");
    EXPECT_GT(client.sendText(text), 0);
    EXPECT_GT(client.sendText(QStringLiteral("second")), 0);
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 2; }));
    EXPECT_EQ(server.frames, (QStringList{text, "second"}));
    server.peers[0]->sendTextMessage(QStringLiteral("已渲染 rendered"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], "已渲染 rendered");

    // The peer goes away: sends fail until the client connects again.
    bool gone = false;
    QObject::connect(&client, &vt::net::WebSocketClient::disconnected, [&] { gone = true; });
    server.peers[0]->close();
    // The close reaches the client through the event loop; a send made before that could still
    // find the connection open.
    ASSERT_TRUE(waitUntil([&] { return gone; }));
    EXPECT_EQ(client.sendText(QStringLiteral("lost")), -1);
    // The same client object opens again. The server sees a second peer, and "again" becomes the
    // third frame after the two from the first connection.
    ASSERT_TRUE(client.open(server.url(), 3000));
    EXPECT_GT(client.sendText(QStringLiteral("again")), 0);
    ASSERT_TRUE(waitUntil([&] { return server.frames.size() == 3; }));
    EXPECT_EQ(server.frames.last(), "again");
}

TEST(WebSocketClient, RefusedAndSilentPeersFail)
{
    // Nothing listens on a port that was just freed.
    quint16 port = 0;
    {
        // The probe only finds a free port; the end of the block closes it, so the connection
        // below is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    vt::net::WebSocketClient client;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), 3000));
    // A refusal must end open() by itself; a client that sat out its 3000 ms limit would fail
    // here.
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_FALSE(client.errorText().isEmpty());
    EXPECT_EQ(client.sendText(QStringLiteral("x")), -1);

    // A peer that accepts the connection but never answers the handshake: the client's own limit
    // ends the wait. Should it not, the peer hangs up after 20 s, so the test fails there.
    QTcpServer mute;
    // A bare TCP server lets the connection come about but sends no handshake reply.
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    bool peerHungUp = false;
    QTimer hangUp;
    hangUp.setSingleShot(true);
    QObject::connect(&hangUp, &QTimer::timeout, [&] {
        peerHungUp = true;
        // Drops the connections already made, then stops listening so that no new one can take
        // their place.
        while (QTcpSocket* s = mute.nextPendingConnection())
            s->abort();
        mute.close();
    });
    hangUp.start(20000);
    t.restart();
    EXPECT_FALSE(client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(mute.serverPort())), 300));
    const qint64 took = t.elapsed();
    // Stopped before the check, so the hang-up cannot come later and be taken for the cause.
    hangUp.stop();
    ASSERT_FALSE(peerHungUp) << "a silent peer kept the wait past the client's limit of 300 ms; it ended only when "
                                "the peer hung up after "
                             << took << " ms";
    // The lower bound shows that the client really waited: a failure after 10 ms would be another
    // error, not the 300 ms limit. The 50 ms below the limit leave room for timer inaccuracy.
    EXPECT_GE(took, 250);
    EXPECT_EQ(client.errorText(), vt::net::failureText(vt::net::NetFailure::TimedOut));
    EXPECT_FALSE(client.isConnected());
}
