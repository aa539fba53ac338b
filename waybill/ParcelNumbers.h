#pragma once
// One parcel's number request of the several-parcels window, its outcome, and the interface the
// window is given when it is made.
#include "ewaybill/Requests.h"
#include "platform/db/Database.h"
#include <QMap>
#include <QString>

namespace vt::waybill {

// One parcel's request: the order's head row, the e-waybill shop whose account and sender block
// the request uses (and, on the relay, its token), the shop that was current when the command
// started (the gateway's provider id and the carrier the e-order reply is read for), the template
// row (the e-order account), the route (WaybillApiKind) and the parcel index, which is the
// package id when the order has several parcels.
struct ParcelRequest {
    qint64 headRowId = 0;
    vt::ewaybill::Row waybillShop;
    vt::ewaybill::Row currentShop;
    vt::ewaybill::Row templ;
    int route = 1;
    int parcel = 1;
    bool several = false;
    // The order's address columns (省, 城市, 区, 详细地址, 地址) as the window read them: China
    // Post's postcode is written only while the order still holds them.
    vt::db::Params address;
};

struct ParcelResult {
    // Ended: stopped by the user, or ended with its own message already shown.
    enum Kind { Number, NetworkFailure, NoNumber, Ended };
    Kind kind = NoNumber;
    QString number;
    // Sorting and consolidation values of the reply, by column (目的地, 目的地编码, 集包地, 集包地编码).
    QMap<QString, QString> columns;
    QString reply;     // the reply text, read when there is no number
};

// The number requests of the several-parcels window: one request and its reply per parcel, sent
// once, with the reply's values read but not yet stored.
class ParcelNumbers {
public:
    virtual ~ParcelNumbers() = default;
    virtual ParcelResult FetchParcelNumber(const ParcelRequest& request) = 0;
};

} // namespace vt::waybill
