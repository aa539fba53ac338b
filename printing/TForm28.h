#pragma once
// Parcel chooser (一单多包): an order sent as several parcels prints all its waybills or one.
// The chooser is for the order the print was pressed for, with the numbers it held then: 确认
// prints that order while it still holds them, wherever the list stands meanwhile.
#include "orderlist/OrderTargets.h"
#include <QDialog>

class QComboBox;
class TForm5;
class QPushButton;
class QToolButton;

class TForm28 : public QDialog {
    Q_OBJECT
public:
    explicit TForm28(QWidget* owner = nullptr);
    ~TForm28() override;

    QComboBox* ComboBox1 = nullptr;     // 全部, then the order's numbers
    QPushButton* BitBtn2 = nullptr;     // 确认
    QPushButton* BitBtn3 = nullptr;     // 取消
    QToolButton* SpeedButton4 = nullptr; // close

    // Lists 全部 and the blank-separated numbers and shows 全部.
    void Fill(const QString& numbers);
    // Takes the order the print dialog was just opened for (its keys and ticked count), with the
    // order's numbers as stored now.
    void TakeOrder(const TForm5& printDialog);
    void BitBtn2Click();
    void BitBtn3Click();
    void SpeedButton4Click() { BitBtn3Click(); }

private:
    vt::orderlist::OrderTargets target_; // the order, with its 快递单号 as read
    qint64 gridOrderId_ = 0;             // the list's current row then (a merged order's further row)
    int tickedOrderCount_ = 0;
};

extern TForm28* Form28;
