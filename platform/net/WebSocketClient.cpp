/*
 * Wraps a QWebSocket and makes its asynchronous connect look blocking: open runs a local event
 * loop until the socket connects, disconnects, fails or the timer fires. error_ keeps the failure
 * text of the last attempt, and sendText works only while the socket is connected.
 */
#include "platform/net/WebSocketClient.h"
#include "platform/net/NetFailure.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

namespace vt::net {

namespace {

NetFailure socketFailureOf(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::HostNotFoundError: return NetFailure::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError: return NetFailure::Refused;
    case QAbstractSocket::SocketTimeoutError: return NetFailure::TimedOut;
    case QAbstractSocket::RemoteHostClosedError: return NetFailure::Interrupted;
    case QAbstractSocket::NetworkError: return NetFailure::NoConnection;
    case QAbstractSocket::SslHandshakeFailedError: return NetFailure::Secure;
    default: return NetFailure::Other;
    }
}

} // namespace

WebSocketClient::WebSocketClient(QObject* parent)
    : QObject(parent), socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    connect(socket_, &QWebSocket::textMessageReceived, this, &WebSocketClient::textReceived);
    connect(socket_, &QWebSocket::disconnected, this, &WebSocketClient::disconnected);
}

WebSocketClient::~WebSocketClient()
{
    // Signals are cut first so that abort() cannot call back into an object being destroyed.
    socket_->disconnect(this);
    socket_->abort();
}

bool WebSocketClient::open(const QUrl& url, int timeoutMs)
{
    // An open connection to the same address is reused; for another address the old one is dropped
    // first.
    if (isConnected() && url == url_)
        return true;
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    url_ = url;
    error_.clear();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    const auto c1 = connect(socket_, &QWebSocket::connected, &loop, &QEventLoop::quit);
    const auto c2 = connect(socket_, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    const auto c3 = connect(socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &loop, [&](QAbstractSocket::SocketError) {
        error_ = failureText(socketFailureOf(socket_->error()), socket_->errorString());
        loop.quit();
    });
    socket_->open(url);
    timer.start(timeoutMs);
    // An error may arrive during open() itself, when quit() has no effect because the loop is not
    // running yet; without this test the wait would last the full timeout. User input is held
    // back, but other events still run, so slots can be called meanwhile.
    if (socket_->state() != QAbstractSocket::ConnectedState && error_.isEmpty())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Removed before the abort() below, so that it cannot replace the stored error text.
    disconnect(c1);
    disconnect(c2);
    disconnect(c3);
    if (isConnected())
        return true;
    // A socket error already stored says more than a timeout and is kept.
    if (timedOut && error_.isEmpty())
        error_ = failureText(NetFailure::TimedOut);
    socket_->abort();
    return false;
}

void WebSocketClient::close()
{
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
}

bool WebSocketClient::isConnected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

qint64 WebSocketClient::sendText(const QString& text)
{
    if (!isConnected())
        return -1;
    const qint64 n = socket_->sendTextMessage(text);
    socket_->flush();
    // 0 bytes taken for a non-empty text counts as failure and gives -1; for an empty text 0
    // stands.
    return n == 0 && !text.isEmpty() ? -1 : n;
}

} // namespace vt::net
