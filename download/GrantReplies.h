#pragma once
// Reading the replies that confirm a grant: the relay's addr.jsp reply (the shop's nick and the
// seller's address) and the gateway's subscription query (the e-waybill account's address).
// Values are found by text search as the peers write them; each result lists the columns of the
// shop row to set, in the order they are set.
#include <QList>
#include <QPair>
#include <QString>

namespace vt::download {

using ColumnValues = QList<QPair<QString, QString>>; // tuser column, value

struct AddrReply {
    bool hasNick = false;
    QString nick;
    // 用户名 is not among them (the nick decides the row first).
    ColumnValues columns;
    // The stored sender block, when the reply holds one ('name' present); written over columns
    // and over the joined 地址 and 电话.
    ColumnValues block;
};

// The addr.jsp reply: nick, user_id, type and the address keys, then the stored sender block
// ('name', 'unit', ...) over them when the reply holds one. 地址 and 电话 are joined from the
// row's values by the caller unless the stored block gives them.
AddrReply readAddrReply(const QString& reply);

enum class GatewayVerdict {
    Granted,  // a JSON object whose "success" is true
    Refused,  // "false" within the first 25 characters: the code is not active yet
    Unknown,  // anything else: not taken as a grant
};
GatewayVerdict gatewayVerdict(const QString& reply);

// The subscription reply's address of the first account: 详址, 区县, 城市, 街道, 快递, 省 (keys
// that are absent leave 详址, 快递 and 省 out and empty the others).
ColumnValues readSubscriptionReply(const QString& reply);

} // namespace vt::download
