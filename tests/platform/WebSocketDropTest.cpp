// The WebSocket client's wait for a connection against a peer that hangs up during the handshake:
// the wait ends when the connection drops, not when the client's own limit runs out.
#include "platform/net/WebSocketClient.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

TEST(WebSocketDrop, APeerHangingUpInTheHandshakeEndsTheWaitAtOnce)
{
    // The peer reads the handshake request and closes the connection, silently or after
    // refusing the upgrade.
    const QByteArray answers[] = {QByteArray(), "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"};
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.isEmpty() ? "silent" : "refused");
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        int hungUp = 0;
        QObject::connect(&peer, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* s = peer.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, &hungUp, answer] {
                    s->readAll();
                    s->write(answer);
                    s->disconnectFromHost();
                    ++hungUp;
                });
        });
        vt::net::WebSocketClient client;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(peer.serverPort())), 20000));
        const qint64 took = t.elapsed();
        EXPECT_EQ(hungUp, 1);
        EXPECT_LT(took, 10000) << "the wait ran on after the peer had hung up";
        EXPECT_FALSE(client.isConnected());
    }
}
