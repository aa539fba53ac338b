#pragma once
// Writes an order read from a detail page into shou through the order query: the first row
// located by 订单号, the following ones by oid; edited in place or appended. Values are bound.
#include "download/SellerPages.h"
#include <QHash>
#include <QString>

namespace vt::db { class Dataset; }

namespace vt::download {

struct SellerOrderStore {
    vt::db::Dataset* orders = nullptr; // "select * from shou", open
    // 使用简称: the short name of each goods title; a title without one (or an empty short
    // name) stays as it is.
    QHash<QString, QString> shortNames;

    // Stores the order's rows and saves the last one; its pay time goes to *lastPayTime. False
    // when the page cannot be read (postage no number): nothing of that order is written.
    bool store(const SellerOrder& order, const QString& id, int flag, SoldListSnapshot& snap,
               QString* lastPayTime = nullptr);
};

} // namespace vt::download
