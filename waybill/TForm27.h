#pragma once
// 一单多包: one electronic waybill number per parcel of the order the window was opened for,
// stored together in its 快递单号 (blank-separated, parcel order) with the parcel count in 重量.
// The numbers land only while the order still holds the number it held before; a number issued
// for an order that changed meanwhile is named to the seller and kept with the unstored numbers.
// The window is given the number requests when it is made.
#include "orderlist/OrderTargets.h"
#include "waybill/NumberStore.h"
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
    QLabel* OrderLabel = nullptr;        // the order the window is for

    void BitBtn1Click();
    void SpeedButton3Click() { close(); }
    // 一单多包 of the order menu: the window taken for the current order, its 重量 into Edit1,
    // then shown.
    static void N30Click();

    // The order the window is for (its head row), with its number as read when it opened.
    vt::orderlist::OrderTargets Target;
    // Takes the list's current order (a further row stands for its order's head row).
    void TakeOrder();

private:
    // 修改订单 of the order menu for the window's order.
    void modifyOrder();
    // The steps of 确定: the shop rows, the thermal template, the account check, the head row
    // of the window's order, the parcel count, then one number per parcel.
    bool readShops(vt::waybill::ParcelRequest& base);
    bool takeThermalTemplate(vt::waybill::ParcelRequest& base);
    // True when the template's carrier is not the account's and the account window took over.
    bool accountSwitched(const vt::waybill::ParcelRequest& base);
    bool openHeadOrder(vt::db::Dataset& head, qint64& headId);
    // The count of Edit1: a whole number from 1 to kMaxParcels, else the seller is told.
    static constexpr int kMaxParcels = 99;
    bool readParcelCount(int& count);
    bool storeParcelCount(qint64 headId, int count);
    // Keeps the numbers the order held (blank-separated in `held`) that `numbers` replaced in the
    // file of numbers not stored; returns what the seller is told, empty when none was replaced.
    QString keepReplaced(const QString& tid, const QString& held, const QString& numbers, const QString& courier);
    static void tellReplaced(const QString& text);
    // The numbers so far on the order while it holds `expected` (or none); false, with the
    // seller told, when they were not stored.
    bool storeParcelNumbers(qint64 headId, const QString& expected, const QString& numbers, const QString& courier,
                            const vt::waybill::ParcelResult& r);
    // What the seller is told when a parcel got no number.
    void parcelFailed(const vt::waybill::ParcelResult& r, const vt::db::Dataset& head);
    // The head row's stored values copied into its list row, found by its key.
    void showInList(vt::db::Dataset& head);
    vt::waybill::ParcelNumbers& numbers_;
    vt::waybill::NumberStore numberStore_;
};

extern TForm27* Form27;
