#pragma once
// The cloud print component on the loopback interface (a WebSocket server) that records every
// command the program sends and answers as the component does.
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketServer>

namespace vt::test {

// The print component: answers settings requests and previews, and reports print tasks
// rendered at once (Whole) or when the test says so (Manual), or never (Silent).
class FakeComponent {
public:
    enum class Render { Whole, Manual, Silent };
    Render render = Render::Whole;
    QByteArray settingsReply;
    QByteArray previewReply;
    QStringList frames;
    int connections = 0; // connections the program opened

    FakeComponent()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            QWebSocket* s = server_.nextPendingConnection();
            peer_ = s;
            ++connections;
            QObject::connect(s, &QWebSocket::textMessageReceived, [this, s](const QString& t) { onFrame(s, t); });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    void stop() { server_.close(); }
    // The component drops the program's connection (as when it restarts); true once it is closed.
    bool drop()
    {
        if (!peer_)
            return false;
        bool closed = false;
        QObject::connect(peer_, &QWebSocket::disconnected, [&closed] { closed = true; });
        peer_->close();
        QElapsedTimer t;
        t.start();
        while (!closed && t.elapsed() < 180000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return closed;
    }

    QList<QJsonObject> prints() const
    {
        QList<QJsonObject> out;
        for (const QString& f : frames) {
            const QJsonObject o = QJsonDocument::fromJson(f.toUtf8()).object();
            if (o.value("cmd").toString() == "print" && !o.value("task").toObject().value("preview").toBool())
                out << o.value("task").toObject();
        }
        return out;
    }
    QStringList commands() const
    {
        QStringList out;
        for (const QString& f : frames)
            out << QJsonDocument::fromJson(f.toUtf8()).object().value("cmd").toString();
        return out;
    }
    static QStringList documents(const QJsonObject& task)
    {
        QStringList out;
        for (const QJsonValue& d : task.value("documents").toArray())
            out << d.toObject().value("documentID").toString();
        return out;
    }
    QString lastTask() const { return prints().last().value("taskID").toString(); }
    // A rendered notice for the task naming the documents (none: the whole task).
    void notify(const QString& task, const QStringList& docs = {})
    {
        QString status;
        for (const QString& d : docs)
            status += (status.isEmpty() ? "" : ",") + QStringLiteral("{\"documentID\":\"%1\",\"status\":\"success\"}").arg(d);
        peer_->sendTextMessage(QStringLiteral("{\"cmd\":\"notifyPrintResult\",\"printer\":\"P\",\"taskID\":\"%1\","
                                              "\"printStatus\":[%2],\"taskStatus\":\"rendered\"}")
                                   .arg(task, status));
    }
    void send(const QByteArray& text) { peer_->sendTextMessage(QString::fromUtf8(text)); }

private:
    void onFrame(QWebSocket* s, const QString& t)
    {
        frames << t;
        const QJsonObject o = QJsonDocument::fromJson(t.toUtf8()).object();
        const QString cmd = o.value("cmd").toString();
        if (cmd == "getPrinterConfig" && !settingsReply.isEmpty())
            s->sendTextMessage(QString::fromUtf8(settingsReply));
        if (cmd != "print")
            return;
        const QJsonObject task = o.value("task").toObject();
        if (task.value("preview").toBool()) {
            if (!previewReply.isEmpty())
                s->sendTextMessage(QString::fromUtf8(previewReply));
        } else if (render == Render::Whole) {
            notify(task.value("taskID").toString());
        }
    }
    QWebSocketServer server_{QStringLiteral("CAINIAO"), QWebSocketServer::NonSecureMode};
    QWebSocket* peer_ = nullptr;
};

} // namespace vt::test
