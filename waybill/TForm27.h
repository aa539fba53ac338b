#pragma once
// 一单多包: one electronic waybill number per parcel of the order under the list cursor, stored
// together in its 快递单号 (blank-separated, parcel order) with the parcel count in 重量. The
// window is given the number requests when it is made.
#include "waybill/ParcelNumbers.h"
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vt::db {
class Dataset;
}

namespace vt::waybill {

// The message for a relay or gateway reply without a number (empty province and address first).
struct ParcelFailure {
    QString text;
    QString caption;
    enum Then { Nothing, ModifyOrder, NumberCommand, AccountQuery, Authorise } then = Nothing;
};
ParcelFailure parcelFailure(const QString& province, const QString& address, const QString& reply);

} // namespace vt::waybill

class TForm27 : public QDialog {
    Q_OBJECT
public:
    explicit TForm27(vt::waybill::ParcelNumbers& numbers, QWidget* owner = nullptr);
    ~TForm27() override;

    QLabel* Image1 = nullptr;            // title strip 一单多包
    QToolButton* SpeedButton3 = nullptr; // close
    QLineEdit* Edit1 = nullptr;          // 请输入打印份数
    QPushButton* BitBtn1 = nullptr;      // 确定

    void BitBtn1Click();
    void SpeedButton3Click() { close(); }
    // 一单多包 of the order menu: the current row's 重量 into Edit1, then shown.
    static void N30Click();

private:
    // 修改订单 of the order menu for the current order.
    void modifyOrder();
    // The steps of 确定: the shop rows, the thermal template, the account check, the head row
    // of the order under the list cursor, the parcel count, then one number per parcel.
    bool readShops(vt::waybill::ParcelRequest& base);
    bool takeThermalTemplate(vt::waybill::ParcelRequest& base);
    // True when the template's carrier is not the account's and the account window took over.
    bool accountSwitched(const vt::waybill::ParcelRequest& base);
    bool openHeadOrder(vt::db::Dataset& head, qint64& headId);
    bool storeParcelCount(qint64 headId, int& count);
    bool storeParcelNumbers(qint64 headId, const QString& numbers, const QString& courier,
                            const vt::waybill::ParcelResult& r);
    // What the seller is told when a parcel got no number.
    void parcelFailed(const vt::waybill::ParcelResult& r, const vt::db::Dataset& head);
    // The head row's stored values copied into its list row.
    void showInList(vt::db::Dataset& head, int listRow);
    vt::waybill::ParcelNumbers& numbers_;
};

extern TForm27* Form27;
