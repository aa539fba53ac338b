#pragma once
// The ship dialog 发货: the user picks a way of shipping and starts the run, which reports the
// ticked orders (or the order under the grid's cursor) shipped to the shop platform through the
// relay, one request of at most 20 orders of one shop per timer tick, and marks locally only what
// the platform accepted.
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
    int GridPosition = 0;
    qint64 GridOrderId = 0;     // the order under the list cursor when the run started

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

    QVector<vt::waybill::ShipRow> rows_;
    int pos_ = 0;
    int way_ = 0;
    int currentHead_ = -1;
};

extern TForm11* Form11;
