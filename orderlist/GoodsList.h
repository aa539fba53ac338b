#pragma once
// The shop's goods list (jxc_citem of backup.dba): the relay's goods replies and the rows they
// write, keyed by the platform item id.
#include <QDateTime>
#include <QList>
#include <QString>

namespace vt::db { class Connection; }

namespace vt::orderlist {

// 0 在售商品 (itemon.jsp), 1 下架商品 (itemin.jsp); rows added by hand have type 2.
enum GoodsListKind { OnSale = 0, OffShelf = 1, ByHand = 2 };

QString goodsEndpoint(int kind);
// The list statement of the goods query for a list kind.
QString goodsListSql(int kind);

struct GoodsEntry {
    QString zid;   // platform item id, every digit
    QString title;
};

struct GoodsReply {
    enum Kind { Items, Malformed, Other } kind = Other;
    QList<GoodsEntry> items; // in reply order; an id met twice appears once, with the later title
    bool wasUtf8 = false;
};

// Reads a trimmed goods reply: any array whose elements carry "num_iid" and "title", at any
// depth of objects. Ids given as numbers or as text keep every digit. A reply without
// "num_iid" is Other; one that parses neither as GBK nor as UTF-8 JSON is Malformed.
GoodsReply readGoodsReply(const QString& reply);

// One transaction on backup.dba: rows of the kind not in `items` leave the list (modi 0), each
// item's row (found by zid, whatever its kind) is updated or created with modi 1, the kind and
// `when`; an empty short name takes the title. Hand-added rows are untouched.
// Throws vt::db::DbError (nothing is written then).
void storeGoods(vt::db::Connection& c, int kind, const QList<GoodsEntry>& items, const QDateTime& when);

} // namespace vt::orderlist
