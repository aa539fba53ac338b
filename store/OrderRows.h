#pragma once
// Order rows of shou as the trade conversion and the platform-report import build them: the
// columns they write, a row's values by column, and prepared inserts and updates cached by the
// set of columns written.
#include "platform/db/Database.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vt::store {

enum class OrderColumn : quint8 {
    Statu, Printime, Outb, LogisticsNo, Carrier, SellerNote, Oid, OrderNo, Tid, Gid, OrderLine, OrderCount,
    Channel, Nick, BuyerNick, Name, NameLatin, Address, Province, City, District, Town, Street, Landline,
    Mobile, Phone, Created, PayTime, PayTimeShort, Title, Contents, Shop, Invoice, TradeFrom, Props, Properties,
    Odlb, Freight, Total, Message, TotalQuantity, Quantity, HasMessage, Price, Code, Refund, Type, NumIid, Pic,
    Flag, Insurance, Other, Collect, CodFlag, Count
};
constexpr int kOrderColumnCount = int(OrderColumn::Count);
static_assert(kOrderColumnCount <= 64, "a row's columns are kept in one 64-bit set");

// The column's name in shou.
QString orderColumnName(OrderColumn c);

// A column's value: a text, a whole number, a real number, a date-time (bound as its date-time
// number) or NULL. Lighter than a QVariant, as a row is built for every order line.
struct OrderValue {
    enum Kind : quint8 { Null, Text, Number, Real, Time };
    Kind kind = Null;
    qint64 number = 0;
    double real = 0.0;
    QString text;
    std::optional<QDateTime> time;

    OrderValue() = default;
    OrderValue(const QString& s) : kind(Text), text(s) {}
    OrderValue(QString&& s) : kind(Text), text(std::move(s)) {}
    OrderValue(int n) : kind(Number), number(n) {}
    OrderValue(qint64 n) : kind(Number), number(n) {}
    OrderValue(bool b) : kind(Number), number(b ? 1 : 0) {}
    OrderValue(double d) : kind(Real), real(d) {}
    explicit OrderValue(const QDateTime& t) : kind(t.isValid() ? Time : Null), time(t) {}
    OrderValue(const char*) = delete; // would become a bool

    QString toString() const;
    qint64 toLongLong() const;
};

// The values of one row, in the order they were first put; a later put of a column replaces
// its value in place.
struct OrderRow {
    quint64 set = 0;
    std::vector<std::pair<OrderColumn, OrderValue>> values;
    std::array<quint8, kOrderColumnCount> at; // place in values of each column of the set

    static quint64 bit(OrderColumn c) { return quint64(1) << int(c); }
    void clear()
    {
        set = 0;
        values.clear();
    }
    bool empty() const { return set == 0; }
    bool has(OrderColumn c) const { return set & bit(c); }
    void put(OrderColumn c, OrderValue v)
    {
        if (has(c)) {
            values[at[size_t(c)]].second = std::move(v);
            return;
        }
        at[size_t(c)] = quint8(values.size());
        values.emplace_back(c, std::move(v));
        set |= bit(c);
    }
    const OrderValue& value(OrderColumn c) const;
    // Later values replace earlier ones, as an update of the stored row would.
    void merge(const OrderRow& other);
};

// The buyer and the address that every row of an order repeats.
struct OrderRecipient {
    QString nick, name, address, province, city, district, town, street, landline, mobile, phone;
};

// Puts the recipient's columns, the twin columns (buyer_nick, name) included, into a row: an
// OrderRow or a row type of the same put(column, text).
template <class Row>
void putRecipient(Row& row, const OrderRecipient& r)
{
    row.put(OrderColumn::Nick, r.nick);
    row.put(OrderColumn::BuyerNick, r.nick);
    row.put(OrderColumn::Name, r.name);
    row.put(OrderColumn::NameLatin, r.name);
    row.put(OrderColumn::Address, r.address);
    row.put(OrderColumn::Province, r.province);
    row.put(OrderColumn::City, r.city);
    row.put(OrderColumn::District, r.district);
    row.put(OrderColumn::Town, r.town);
    row.put(OrderColumn::Street, r.street);
    row.put(OrderColumn::Landline, r.landline);
    row.put(OrderColumn::Mobile, r.mobile);
    row.put(OrderColumn::Phone, r.phone);
}

// Prepared inserts and updates of shou rows, one per set of columns written. Columns that hold
// the same text as their usual twin (buyer_nick and 昵称, name and 姓名, ...) share one parameter.
class OrderRowWriter {
public:
    explicit OrderRowWriter(vt::db::Connection& c) : c_(c) {}

    // The new row's id. A row without values is inserted with the table's defaults.
    qint64 insert(const OrderRow& r) { return run(r, 0); }
    void update(qint64 id, const OrderRow& r) { run(r, id); }

private:
    struct Prepared {
        vt::db::Statement st;
        std::array<int, kOrderColumnCount> param{}; // parameter of each column of the set
        quint64 shared = 0;                         // columns bound through another's parameter
        int idParam = 0;
    };

    Prepared prepare(quint64 set, quint64 shared, bool update);
    qint64 run(const OrderRow& r, qint64 id);

    vt::db::Connection& c_;
    std::map<std::pair<quint64, quint64>, Prepared> inserts_, updates_;
};

} // namespace vt::store
