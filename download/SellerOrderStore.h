#pragma once
// Writes an order read from a detail page into shou through a dataset over its rows: the first
// row located by 订单号, the following ones by oid; edited in place or appended. Values are bound.
#include "download/SellerPages.h"
#include <QHash>
#include <QString>

namespace vt::db { class Dataset; }

namespace vt::download {

struct SellerOrderStore {
    vt::db::Dataset* orders = nullptr; // open on shou: the order's rows (openOrderRows) or all rows
    // 使用简称: the short name of each goods title; a title without one (or an empty short
    // name) stays as it is.
    QHash<QString, QString> shortNames;

    // Stores the order's rows and saves the last one; its pay time goes to *lastPayTime. False
    // when the page cannot be read (postage no number): nothing of that order is written.
    bool store(const SellerOrder& order, const QString& id, int flag, SoldListSnapshot& snap,
               QString* lastPayTime = nullptr);
};

// Opens `rows` (on its connection) on the rows of shou the order may already have: those whose
// 订单号 is id and those holding one of its lines' oid, in table order.
void openOrderRows(vt::db::Dataset& rows, const SellerOrder& order, const QString& id);

} // namespace vt::download
