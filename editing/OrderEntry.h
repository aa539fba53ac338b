#pragma once
// Typed orders: their number, the checks of the entry form, the order total, the district as
// the region table names it, and the rows one order becomes in shou.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vt::db { class Connection; }

namespace vt::editing {

// The tid and 订单号 of a typed order: the Unix seconds of the local clock followed by the last
// five digits of the millisecond tick count.
QString MakeOrderId(const QDateTime& at, qint64 tickMs);
// The millisecond tick count since the machine started.
qint64 tickCount();

// Shortest decimal text of a number, up to 15 significant digits (30.5, not 30.50).
QString generalNumber(double v);
// A field's text as a number; nullopt when it is not one (blanks around it are allowed).
std::optional<double> numberOf(const QString& text);
std::optional<qint64> integerOf(const QString& text);

// One item row of the order being entered.
struct EntryItem {
    QString title;      // 品名
    QString props;       // 规格
    QString code;       // 编码
    double price = 0;   // 单价
    qint64 quantity = 1; // 数量
    QString id;         // shou id of the order line it came from; empty for a new order
    int gid = 0;
};

// 折扣 x (sum of 单价 x 数量) x 0.01 + 运费; nullopt when 折扣 or 运费 is not a number.
std::optional<double> orderTotal(const QList<EntryItem>& items, const QString& discount, const QString& freight);

// The 手机 rule of 增单: empty, or begins with "1" and either has 11 characters once blanks are
// removed or holds a "/" or a blank, or is an 11-digit mobile with an extension of 1 to 6 digits
// after "-", "转", "," or "#", or several such numbers separated by ",".
bool mobileAccepted(const QString& mobile);

// The city key of the region lookup: two characters, three for 张家… and 阿拉….
QString cityKey(const QString& city);
// The district as the region table names it, from the 地区 rows of the city and the typed 区县:
// the typed name when the table has it exactly, else the one table district whose first two
// characters occur in it; empty when 区县 is empty, nothing matches or several districts do.
QString tableDistrict(const QStringList& tableDistricts, const QString& district);
// Reads the 地区 rows of the city from the region table `code`.
QStringList districtsOfCity(vt::db::Connection& c, const QString& city);

// What the entry form holds when 增单 stores it.
struct EntryOrder {
    QString tid, orderNumber, created;
    QString buyer, recipient, mobile, phone, province, city, district, TableDistrict;
    QString town, address, remark, senderName, senderPhone;
    QString priceText, quantityText; // the item fields (single-item orders)
    QString freight, insured, received;
    bool cashOnDelivery = false, freightCollect = false;
    QList<EntryItem> items;          // the item buffer; the first row heads the order
    QString fromTid;                 // rows of this order are taken over too (split)
    QString paySequence;             // 付款方式 of the head row when not empty (split)
    bool wholeOrder = false;         // the items hold every stored line of tid (modification)
};

// Writes the order as shou rows (one per item row, the head first) in one transaction; returns
// the ids of the rows written. An item whose id names a stored row of the order's tid is
// written over that row (modification); items without an id are appended. An item whose row is
// gone or belongs to another order is refused; with wholeOrder, so is a stored line of tid that
// the items do not hold (a line that joined the order meanwhile). Throws vt::db::DbError
// (nothing is stored then); vt::orderlist::OrderRefused when the order changed as above.
// With `filled` (the order as the form was filled from the stored rows), a line edited in place
// gets only the columns the form changed since, besides the order's shape and contents mark.
QList<qint64> writeOrder(vt::db::Connection& c, const EntryOrder& o, const EntryOrder* filled = nullptr);

} // namespace vt::editing
