#pragma once
// The ship dialog 发货: the user picks a way of shipping and starts the run, which reports the
// orders the window was opened for (the ticked orders, else the list's current order) shipped to
// the shop platform through the relay, one request of at most 20 orders of one shop per timer
// tick, and marks locally only what the platform accepted. An order that another machine or a
// download changed since the window opened is neither sent nor marked; the seller is told which.
#include "orderlist/OrderTargets.h"
#include "waybill/ShipOrders.h"
#include <QDialog>
#include <QVector>

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;

class TForm11 : public QDialog {
    Q_OBJECT
public:
    explicit TForm11(QWidget* owner = nullptr);
    ~TForm11() override;

    QLabel* Image1 = nullptr;             // title strip 发货
    QToolButton* SpeedButton4 = nullptr;  // close, right end of the strip
    QComboBox* ComboBox1 = nullptr;       // 发货方式
    QLabel* OrderLabel = nullptr;         // the orders the window is for
    QToolButton* SpeedButton5 = nullptr;  // start
    QToolButton* SpeedButton1 = nullptr;  // close
    QTimer* Timer1 = nullptr;             // 1 ms, one request per tick

    // Run state.
    QString ShipEntries;        // sn of the request being built; after the post the reply
    int ShipGroupCount = 0;     // ticked orders in the request being built
    int ShipSubmittedCount = 0; // ticked orders taken in this run
    QString ShipFailedTids;     // tid + "," of every order that did not ship
    QString ShipRefundTids;     // tid + "," of every refunded order that was not sent
    bool TickedMode = false;
    qint64 GridOrderId = 0;     // the list's current order when the window opened

    // The orders the window is for, with their ship state and number as read when it opened.
    vt::orderlist::OrderTargets Targets;
    // Takes the orders when the window opens: the ticked orders of the list, else the order
    // `orderId` (0: the list's current order).
    void TakeOrders(qint64 orderId = 0);

    void SpeedButton5Click();
    void Timer1Timer();
    void SpeedButton4Click() { close(); }
    void SpeedButton1Click() { close(); }
    bool Running() const;

    // Answer to the system's hit test at a screen point: 2 (caption, the window drags) on the
    // title strip left of its close button, else 1 (client).
    int HitTest(const QPoint& globalPos) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString CarrierCode(const QString& courier) const;
    QString ShopToken(const QString& shop) const;
    // Writes the outcome of one request in one transaction; false when the database refused.
    bool ApplyGroup(const vt::waybill::ShipGroup& g, const QSet<QString>& failed);
    // A run that stops before its end (no number, network failure, refused token).
    void StopRun();
    void EndRun();
    void SetProgress(const QString& text);
    // Names the window's orders: the order, or how many ticked ones.
    void ShowOrders();

    // Reads the rows of the window's orders by key; the heads of orders that changed since the
    // window opened are left out and named in refusals_.
    bool ReadOrders();
    // The window's order with this head row, or null.
    const vt::orderlist::OrderTarget* TargetOf(qint64 headId) const;

    QList<qint64> rowIds_;      // the rows of the window's orders (heads and further rows), in list order
    QStringList refusals_;      // one message per order left alone because it changed
    QVector<vt::waybill::ShipRow> rows_;
    int pos_ = 0;
    int way_ = 0;
    int currentHead_ = -1;
};

extern TForm11* Form11;
