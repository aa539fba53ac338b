#pragma once
#include <optional>
// The electronic waybill's part of the main window: the HTTP client of the gateway and e-order
// requests and the two transports every waybill command posts through.
#include "platform/net/HttpClient.h"
#include "transfer/TransferSlice.h"
#include "waybill/ParcelNumbers.h"
#include "waybill/PeerWait.h"
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

class QToolButton;

class WaybillSlice : public virtual TransferSlice, public vt::waybill::ParcelNumbers {
public:
    // One parcel of the several-parcels window, on the route of the request.
    vt::waybill::ParcelResult FetchParcelNumber(const vt::waybill::ParcelRequest& request) override;

    vt::net::HttpClient IdHTTP1;

    // Posts one message to the logistics gateway signed by md5Basegw; the trimmed reply, empty
    // when nothing was received ("网络连接错误！" was then shown).
    QString waybget(const QString& providerId, const QString& content, const QString& msgType) override;
    // Posts one request to the e-order service signed with DataSign, retrying once; the trimmed
    // reply, or "err" when both posts failed ("网络连接错误！" was then shown once).
    QString waybgetk(const QString& requestData, const QString& requestType) override;
    // The same with `late` given the reply of a request whose wait the seller stopped (see
    // postAndWait).
    QString waybgetk(const QString& requestData, const QString& requestType, const vt::waybill::LateReply& late);

    // Shipping: 发货 beside the print commands and the order menu's 设为已发货.
    QPointer<QToolButton> SpeedButton12; // 发货
    void BuildShipControls();
    // Checks the order right, selects the courier tab's template and shows the ship dialog.
    void SpeedButton12Click();
    // The ship dialog opened for the ticked orders, else for the order `orderId` (0: the list's
    // current order).
    void OpenShipWindow(qint64 orderId);
    void N29Click(); // 设为已发货: presses 发货
    // Creates the e-waybill window when missing and binds the print commands' hooks and the
    // order menu's e-waybill and sorting-code commands.
    void BuildWaybillParts();
    // Account and quota of the current template over the route of WaybillApiKind, shown in the
    // e-waybill window and written into the sender row; 1 when the window may be shown.
    int waybserch();
    // The last waybserch could not reach its service; the seller was told so.
    bool AccountQueryUnreachable = false;
    // 获取电子面单号: the account query for the current thermal template, then the window.
    void N3Click();
    // 获取大头笔 of the number menu and of the order menu.
    void N26Click();
    void N28Click() { N26Click(); }
    // Sorting code of an order's address (its 省, 城市 and 区) from the region table and the area
    // service: the new 目的地 (empty without a region), nullopt when it stays as it was. Nothing
    // is written: the caller writes it by the order's key.
    std::optional<QString> getdtb(const QVariantMap& order);

    // Order menu: 取消电子面单号, 更新电子面单信息, 判断快递是否可达, 快递追踪, 快递详情-三方凭证.
    void BuildCancelParts();
    // Cancels the current row's numbers with their service; a number leaves the row only when
    // the service confirmed its cancel (the e-order route has no cancel: numbers are forgotten).
    void N10Click();
    // Sends the current order's data for its number and stores the codes that come back.
    void N12Click();
    // The same for one order by its key, wherever the list's cursor is.
    void UpdateWaybillOf(qint64 orderId);
    // Reachability of the ticked orders (or the current one) for the courier tab's carrier.
    void N13Click();
    // Carriers that reach one address, common ones and others as blank-separated names; false
    // when the relay could not be asked ("请检查网络是否已连接？" was then shown). The order-details
    // window's 查看 shows the two texts.
    bool CarriersReaching(const QString& city, const QString& district, const QString& town,
                          const QString& street, QString* common, QString* other) override;
    // Tracking search for the current order's number, and the platform's waybill query page.
    void N38Click();
    void N41Click();
    // Shows a tracking page in the courier-site window: carrier name, address to load and the
    // address of its home button (the main window forwards to the editing folder's window).
    virtual void ShowCourierSite(const QString& carrier, const QString& address, const QString& home) = 0;

    // The e-waybill window's entry points the print commands reach through their slice.
    void PressGetNumberButton(qint64 order) override;
    bool WaybillApplyNoticeVisible() override;
    void ShowWaybillWindow() override;
    void SetSavedShopPosition(int recNo) override;
    int SavedShopPosition() override;
    // The ship prompt's (TForm29) 以后不再提示 for the print commands and the basic settings.
    bool ShipPromptBoxTicked() const override;
    void MirrorToShipPrompt(bool ticked) override;
};

// The main window's waybill slice; nullptr while no main window exists.
WaybillSlice* waybillSlice();
