#pragma once
// The stored rows of shou that hold one of many keys in a text column, found with a few
// statements rather than one per key.
#include <QList>
#include <QString>
#include <QStringList>

namespace vt::db {
class Connection;
}

namespace vt::transfer {

// A key as the text columns of shou compare it: ASCII case ignored.
QString noCaseKey(const QString& s);

struct StoredRow {
    qint64 id = 0;
    QString key; // noCaseKey of the row's value
};

// The rows of shou whose column holds one of the keys (compared as noCaseKey), in id order.
QList<StoredRow> storedRows(vt::db::Connection& conn, const QString& column, const QStringList& keys);

} // namespace vt::transfer
