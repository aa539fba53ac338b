#pragma once
// Shipping orders to the shop platform: the seven ways of the ship dialog, the order rows a run
// works on, the gathering of one request's entries and the reading of the relay's reply.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace vt::waybill {

enum class ShipMark { None, WithNumber, Always };

struct ShipWay {
    QString caption;
    QString endpoint;     // relay endpoint name, ".jsp" follows
    bool numberNeeded;
    ShipMark mark;        // the local shipped mark
};

// 自己联系物流, 在线下单直接发货, 在线下单预约发货, 在线下单取消发货, 在线下单确认发货, 无需物流,
// 重新发货（更改快递单号）, in this order.
const QList<ShipWay>& shipWays();
constexpr int kShipCancelWay = 3;
constexpr int kShipGroupSize = 20;

// One row of the order list as the run reads it.
struct ShipRow {
    qint64 id = 0;
    QString tid, orderId, oid, courier, numbers, channel, refund, shop;
    int gid = 0, odlb = 0, ordercount = 1, outb = 0;
};

// The text of 快递单号 before its first blank: several parcels send their first number.
QString firstWaybillNumber(const QString& numbers);
// code,number,订单号,;  or with the sub-order id: code,number,订单号,oid,;
QString shipEntry(const QString& code, const QString& number, const QString& orderId, const QString* oid);

// One order of a request and what becomes of its rows.
struct ShipOrder {
    QString tid;
    QString shop;                // 店铺 of the head row
    qint64 headId = 0;
    QList<qint64> rowIds;        // head first, then the order's further rows in the list
    QStringList entries;         // what the order adds to sn
    QStringList entryOrderIds;   // 订单号 of each entry
    bool markable = false;       // the way and the number allow the local shipped mark
    bool noNumber = false;       // not sent: the way needs a number and there is none
    bool refundOnly = false;     // not sent: its rows are refunded
    bool refundCleared = false;  // the user forced a refunded order: 退款 is cleared on acceptance
    bool sent() const { return !entries.isEmpty(); }
    // Marked shipped when the platform accepted it (or nothing was to be sent).
    bool shipsWhenAccepted() const { return markable && !noNumber && !refundOnly; }
};

using CarrierCode = std::function<QString(const QString& courier)>;

// The order whose head row is rows[head]: its entries and its state for the way. The further rows
// are the rows of the list with the same tid and gid 2 or more.
ShipOrder gatherOrder(const QVector<ShipRow>& rows, int head, int way, const CarrierCode& codeOf);

// The next request of a run over the ticked orders: from pos on, the ticked heads (gid 1) of
// one shop (店铺, empty counting as currentShop), at most kShipGroupSize of them. pos ends on the
// first order left for the next request (more is then true), or past the end.
struct ShipGroup {
    QList<ShipOrder> orders;
    QString shop;
    bool more = false;
};
ShipGroup gatherTicked(const QVector<ShipRow>& rows, int& pos, int way, const CarrierCode& codeOf,
                       const QString& currentShop);

// The sn text of a group: every entry of every order.
QString groupEntries(const ShipGroup& g);

// A reply that is neither empty nor a refusal names the failed orders: their tids, each followed
// by "," (the relay ends the list with a line end). Returns the names trimmed, empty ones dropped.
QStringList failedNames(const QString& reply);

// The orders of the group that did not ship by the reply's names: those whose tid or entry
// order id is named. When a name matches no order of the group, the reply is not understood and
// every order that was sent counts as failed.
QSet<QString> failedOrders(const ShipGroup& g, const QStringList& names);

// Summary of a run.
QString shipSummary(int way, const QString& failedTids, const QString& refundTids);
// 'A','B' from "A,B," (the last character dropped, each name quoted).
QString quotedTidList(const QString& tids);

} // namespace vt::waybill
