#pragma once
// The cloud-print client of the print dialog: connects to the logistics platform's print
// component over a loopback WebSocket, sends print, preview and printer-settings commands for
// the current order and reacts to the component's replies, which arrive on the GUI thread.
#include "orderlist/OrderTargets.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

namespace vt::net { class WebSocketClient; }

namespace vt::printing {

class CloudPreview;

// Section [cloudprint] of vsxut.dba.
struct CloudPrintSettings {
    int port = 13528;              // the component's WebSocket port on the loopback interface
    QString folder;                // the component's folder; empty: not installed
    QString cloudHost;             // host of the template addresses
    QString customAreaId;          // the custom-area template registered at the cloud-print service
    QString installerUrl;          // where the component's installer is offered
    int connectTimeoutMs = 3000;
    int answerTimeoutMs = 30000;   // no answer to a print command for this long: the component is silent
    static CloudPrintSettings read(const QString& programFolder);
};

class CloudPrintClient : public QObject {
    Q_OBJECT
public:
    explicit CloudPrintClient(QObject* parent = nullptr);
    ~CloudPrintClient() override;

    // Component folder + "output" once the client is ready; empty before.
    QString CloudClientFolder;
    // Previews go to the preview window when on, to the picture viewer when off.
    bool PreviewInBrowser = false;
    int CloudBatchCount = 0;
    int CloudLogoCount = 0;
    QByteArray CloudReplyText;    // last reply, GBK
    QByteArray CloudCommandText;  // last print command, UTF-8
    QString CloudTaskId;

    // 0 for a preview, 1 for printing; false when the caller must stop (the user was told).
    bool initcn(int forPrint);
    // Sends the print command of the order with this id to the printer; an empty name previews.
    void prewcn(const QString& printer, qint64 order);
    // The id of the order last sent; 0 before the first.
    qint64 orderInFlight() const { return inFlightRow_; }
    // Handles one message of the component.
    void OnCloudPrintReply(const QString& text);
    // 继续 of a paused batch: sends the order in flight again, or the next ticked order when the
    // one in flight was already rendered.
    void resume();
    // Taken when 确定 starts a batch: the orders ticked in the list's query as the seller sees
    // them, in list order, by key; `first` (the one 确定 sends) left out.
    void takeBatch(qint64 first);
    // Moves the order list to the next order of the batch still to print, found by its key (a
    // download or a merge may have read the list again meanwhile), obtains its number when needed
    // and sends it; refunded orders skipped by the number window are counted; an order that has
    // left the list is passed over and named when the batch ends; the batch's end finishes.
    void sendNextTicked();
    // Sends a printer-settings command; its result is not examined.
    void sendSettingsCommand(const QByteArray& command);

    vt::net::WebSocketClient* socket() const { return socket_; }
    // The window of the previews, made on first use.
    CloudPreview* previewWindow();
    QString componentUrl() const;
    CloudPrintSettings settings() const;

private:
    bool reconnect();
    void startComponent(const QString& folder);
    void finish();
    // Whether the order is still listed and stored; false when it has left the list or the database.
    bool onOrder(qint64 id);
    void markPrinted(qint64 rowId);
    void showPreview(const QByteArray& picture);
    void answerTimedOut();

    vt::net::WebSocketClient* socket_;
    QTimer answerTimer_;
    QString inFlightTask_;            // task id whose rendered notice is awaited
    QList<QByteArray> outstandingDocs_;
    qint64 inFlightRow_ = 0;          // id of the order row in flight
    QString inFlightTid_;             // and its order number, for messages
    vt::orderlist::OrderTargets inFlightShape_; // the order in flight as read when sent: its mark lands only on that shape
    QStringList unmarked_;            // orders printed whose mark was refused (merged or changed meanwhile)
    struct BatchOrder {
        qint64 id;
        QString tid;
    };
    QList<BatchOrder> batchLeft_;     // orders of the batch still to send, in list order
    QStringList passedOver_;          // orders of the batch that left the list before they were sent
    bool renderedWhilePaused_ = false;
    qint64 lastTaskId_ = 0;
    QPointer<CloudPreview> preview_;
};

// The shop table's position saved by the e-waybill window (its SavedShopPosition).
int savedShopPosition();
void setSavedShopPosition(int recNo);

} // namespace vt::printing
