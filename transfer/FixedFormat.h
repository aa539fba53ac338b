#pragma once
// Fixed-format order files (普通订单 CSV and text): one order per line, fields by commas, the
// layout chosen by the header line; stored as new single-row orders of channel OTHERS.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace vt::db {
class Connection;
}

namespace vt::transfer {

struct FixedAddress {
    QString province, city, district, town, street;
};
// The one-column address split into its parts by their marker words.
FixedAddress splitMarkedAddress(const QString& address);

// One data line as the columns it writes (name, value), in order; 国家 is added when stored.
struct FixedOrder {
    int line = 0;
    QList<QPair<QString, QVariant>> values;
    QString city, district;
};

// The longest field a line may hold: far past any name, address, goods or remark of a real
// order; a longer one means a damaged file and refuses it.
constexpr int kMaxFieldChars = 2000;
QString fieldLimitMessage(int lineNo);

// Reads a fixed-format file line by line, as the lines come. The first line decides the layout
// when it is a header (its first ten GBK bytes hold 人 or 姓名).
class FixedFormatReader {
public:
    FixedFormatReader(bool txtName, std::function<QString(int)> makeId, const QDateTime& now);
    // Line lineNo (from 1) without its LF. false with *error when the line refuses the file;
    // else *isOrder tells whether *order now holds the line's order.
    bool line(QString line, int lineNo, FixedOrder* order, bool* isOrder, QString* error);

private:
    bool txtName_;
    std::function<QString(int)> makeId_;
    QString stamp_;
    bool first_ = true;
    bool priceBlock_ = false;
    bool oneColumn_ = true;
    int counter_ = 0;
};

// Reads the whole file. txtName: the file name ends in "txt" or "TXT" (full-width commas then
// separate fields too). Lines end with CR LF or LF; empty lines and lines of commas alone are
// skipped. Returns false with a message naming the line when a line has fewer fields than its
// layout needs. makeId gives the order number of the n-th line read (from 1).
bool readFixedFormat(const QByteArray& gbk, bool txtName, const std::function<QString(int)>& makeId,
                     const QDateTime& now, QList<FixedOrder>* orders, QString* error);

// The order number of an imported line: seconds of the local clock since 1970 (as if it were
// UTC), the last three digits of "00" + the running number, and the last two digits of the tick
// count.
QString importedOrderId(const QDateTime& now, int running, qint64 ticks);

// Appends rows one at a time inside one transaction, committed by commit(); destroyed without
// it, nothing stays stored. 国家 from the region table; columns that shou lacks are dropped.
class FixedOrderStore {
public:
    explicit FixedOrderStore(vt::db::Connection& conn);
    ~FixedOrderStore();
    void add(const FixedOrder& order); // throws DbError
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Appends the rows in one transaction, 国家 from the region table; columns that shou lacks are
// dropped. progress as for the reports.
// Returns false when progress stopped the import (nothing stays stored). Throws DbError.
bool storeFixedOrders(vt::db::Connection& conn, const QList<FixedOrder>& orders,
                      const std::function<bool(const QString&)>& progress);

} // namespace vt::transfer
