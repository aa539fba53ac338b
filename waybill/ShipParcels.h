#pragma once
// 一单多包: one electronic waybill number per parcel of the order under the list cursor, stored
// together in its 快递单号 (blank-separated, parcel order) with the parcel count in 重量. The
// number request itself is the e-waybill code's, which binds FetchParcelNumber.
#include <QDialog>
#include <QMap>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vt::waybill {

// One parcel's request: the order's head row, the e-waybill shop whose account, sender block and
// tokens the request uses, the route (WaybillApiKind) and the package id (the parcel index when
// the order has several parcels).
struct ParcelRequest {
    qint64 headRowId = 0;
    QString shop;      // 用户名 of the e-waybill shop
    int route = 1;
    int parcel = 1;
    bool several = false;
};

struct ParcelResult {
    enum Kind { Number, NetworkFailure, NoNumber };
    Kind kind = NoNumber;
    QString number;
    // Sorting and consolidation values of the reply, by column (目的地, 目的地编码, 集包地, 集包地编码).
    QMap<QString, QString> columns;
    QString reply;     // the reply text, read when there is no number
};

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
    explicit TForm27(QWidget* owner = nullptr);
    ~TForm27() override;

    QLabel* Image1 = nullptr;            // title strip 一单多包
    QToolButton* SpeedButton3 = nullptr; // close
    QLineEdit* Edit1 = nullptr;          // 请输入打印份数
    QPushButton* BitBtn1 = nullptr;      // 确定

    // One parcel's number request and reply. Unbound, no number is obtained.
    std::function<vt::waybill::ParcelResult(const vt::waybill::ParcelRequest&)> FetchParcelNumber;
    // 修改订单 for the current order (bound by the order editing).
    std::function<void()> ModifyOrder;

    void BitBtn1Click();
    void SpeedButton3Click() { close(); }
    // 一单多包 of the order menu: the current row's 重量 into Edit1, then shown.
    static void N30Click();
};

extern TForm27* Form27;
