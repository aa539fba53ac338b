#pragma once
// WebSocket client on Qt WebSockets: one text message per command, replies delivered as signals
// on the thread that owns the client (the GUI thread for the program's clients).
#include <QObject>
#include <QString>
#include <QUrl>

class QWebSocket;

namespace vt::net {

class WebSocketClient : public QObject {
    Q_OBJECT
public:
    explicit WebSocketClient(QObject* parent = nullptr);
    ~WebSocketClient() override;

    // Connects to the address, waiting at most timeoutMs (events keep running meanwhile).
    // True when the connection is open; a client that is already connected returns true.
    bool open(const QUrl& url, int timeoutMs);
    void close();
    bool isConnected() const;
    QUrl url() const { return url_; }
    // Text of the last connection failure, Chinese first.
    QString errorText() const { return error_; }

    // Sends one text frame (UTF-8 on the wire); the number of bytes handed over, or -1 when
    // the client is not connected or the frame could not be queued.
    qint64 sendText(const QString& text);

signals:
    void textReceived(const QString& text);
    void disconnected();

private:
    QWebSocket* socket_;
    QUrl url_;
    QString error_;
};

} // namespace vt::net
