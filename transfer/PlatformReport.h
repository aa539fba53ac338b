#pragma once
// The shop platform's order report and item report (GBK CSV): the header checks, the readers that
// turn the bytes into records, and the store step that writes them to shou in one transaction.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vt::db {
class Connection;
}

namespace vt::transfer {

class ImportByteReader;

// CSV fields of a GBK text: quoted fields (a doubled quote is one quote), the ="..." form that
// keeps numbers as text, unquoted fields; CR LF or LF ends a record outside quotes. Records that
// are empty lines are dropped. Returns false with *error set when the text ends inside quotes.
struct CsvRecord {
    int line = 0;          // line of the record's first byte, from 1
    QStringList fields;
};
bool readCsv(const QByteArray& gbk, QList<CsvRecord>* records, QString* error);

enum class ReportKind { Other, OrderReport, ItemReport, EditedOrderReport, EditedItemReport };
ReportKind reportKind(const QByteArray& text);

// The report checks of 淘宝订单: may exchange the two texts when they were given the wrong way
// round. Returns the message to show, empty when the import goes on. itemName empty means no
// item report was given.
QString checkPlatformReports(QByteArray& orderText, QByteArray& itemText, const QString& orderName,
                             const QString& itemName);

struct AddressParts {
    QString full, province, city, district, town, street;
};
AddressParts splitAddress(const QString& address);
AddressParts splitReplacementAddress(const QString& address);

// statu of a report status.
QString reportStatus(const QString& status);

// The key of item k of a multi-item order: the order number less its last four characters plus
// k, followed by those four characters; exact for prefixes of up to 18 digits. Empty when the
// order number is not of that shape.
QString itemKey(const QString& orderNo, int k);

struct OrderRecord {
    int line = 0;
    QString tid, nick, freight, total, statu, message, name;
    AddressParts address;
    QString landline, mobile, phone, created, payTime, title;
    int itemCount = 1;
    QString logisticsNo, carrier, sellerNote, quantity, shop, invoice, tradeFrom, props;
};

struct ItemRecord {
    int line = 0;
    QString tid, price, quantity, code, props;
    bool closed = false;   // item status 交易关闭
};

} // namespace vt::transfer

// Moved in memory as a whole when a list of them grows.
Q_DECLARE_TYPEINFO(vt::transfer::AddressParts, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vt::transfer::OrderRecord, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vt::transfer::ItemRecord, Q_RELOCATABLE_TYPE);

namespace vt::transfer {

// The readers return false with a message naming the line when the text is not a whole report
// of its kind (truncated, a record whose field count differs from the header's, a bad number).
// Read from a file, they hold the bytes of one record at a time; a file the other imports
// refuse gives its refusal (file.refusal()).
bool readOrderReport(const QByteArray& gbk, QList<OrderRecord>* records, QString* error);
bool readOrderReport(ImportByteReader& file, QList<OrderRecord>* records, QString* error);
bool readItemReport(const QByteArray& gbk, QList<ItemRecord>* records, QString* error);
bool readItemReport(ImportByteReader& file, QList<ItemRecord>* records, QString* error);

struct ReportStoreOptions {
    QString channel;                                  // type of the current shop
    QHash<QString, QString> shortNames;               // 使用简称: short name of each goods title
    QStringList propsFilterWords;                      // 规格属性过滤词
    // Called for each record begun with the progress text; returning false stops the import
    // (nothing of it stays stored).
    std::function<bool(const QString&)> progress;
};

struct ReportStoreResult {
    int ordersStored = 0;
    int itemsApplied = 0;
    int itemsSkipped = 0;   // item rows of an order that is not stored, or beyond its item count
    QString lastPayTime;    // pay time of the row written last
    bool stopped = false;
};

// Writes the orders (one row per item line, an existing row found by its oid) and then applies
// the item rows, all in one transaction. New rows get 内件信息 "-". A row already stored is
// updated in place without undoing what other steps gave it: its waybill number and carrier are
// replaced only by non-empty ones, and a row merged into another order (tid not its own order
// number, or ordercount above 1) keeps its tid, order lines, quantities, recipient and contents
// text; the others are refreshed whole and get 内件信息 "-" so that their contents text is built
// again. Throws vt::db::DbError (the transaction is rolled back).
ReportStoreResult storePlatformReports(vt::db::Connection& conn, const QList<OrderRecord>& orders,
                                       const QList<ItemRecord>& items, const ReportStoreOptions& options);

} // namespace vt::transfer
