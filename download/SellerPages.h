#pragma once
// Reading the shop platform's seller pages of the browser download: the sold-items list (order
// numbers, seller flags, merchant codes) and an order's detail page (everything else). Pure
// functions over the page text; positions are counted in GBK bytes as the pages were read.
#include <QList>
#include <QString>
#include <QStringList>

namespace vt::download {

struct SoldListSnapshot {
    static constexpr int MaxOrders = 15;
    static constexpr int MaxCodes = 150;
    bool hasTotal = false;
    QString total;
    QStringList orderNumbers; // at most MaxOrders
    QList<int> sellerFlags;   // one per order number
    QStringList merchantCodes; // at most MaxCodes, one per order line across the list
    int nextCode = 0;

    // The merchant code at the next index (empty past the codes held), the index then raised.
    QString takeCode();
};

SoldListSnapshot readSoldList(const QString& pageText);

// The address text of a detail page split into recipient, phones and address levels.
struct AddressParts {
    QString name, phone, mobile, landline;
    QString address, province, city, district, town, detail;
};
AddressParts splitAddress(const QString& text);

// What a line's status cell sets; statu/refund/outb/printime are written only when set.
struct StatusEffect {
    bool setStatu = false;
    QString statu;
    bool setRefund = false;
    QString refund;
    bool setOutb = false;
    int outb = 0;
    bool setPrintime = false; // printime := the creation time
};
// refundText is only looked at for an empty status cell.
StatusEffect statusEffect(const QString& statusText, const QString& refundText);

struct SellerOrderLine {
    QString price, quantity, oid;
    StatusEffect status;
    bool hasSku = false;
    QString sku;
    QString pic;
    bool amountOk = false;
    QString amount;
    AddressParts address;
};

struct SellerOrder {
    QString nick;
    bool hasMemo = false;
    QString memo;
    bool hasMessage = false;
    QString message;
    bool postageOk = false;
    double postage = 0;
    QString created, paid, title;
    QList<SellerOrderLine> lines; // at least one when postageOk
};

// Reads a detail page. With postageOk false nothing after the memo and message was read.
SellerOrder readOrderPage(const QString& pageText);

// "因网页格式变动无法获取订单信息，请在基础设置中获取授权使用接口下载订单！"
QString pageFormatChangedText();

// How long the download waits for a loaded seller page to be read. A page that does not answer
// in that time (a busy machine) is no changed page format: the download stops and says so.
inline int sellerPageReadMs = 30000;
// How long a seller page may take to load; a page still loading then (a held answer, a script
// looping as the page is parsed) ends, and the download stops and says so.
inline int sellerPageLoadMs = 60000;
// "网页读取超时（电脑繁忙或网络较慢），已停止读取订单，请点“开始下载”重新读取。"
QString pageReadTimeoutText();
// "无法连接网络，请检查网络是否已连接，然后点“开始下载”重新读取。"
QString noNetworkText();

} // namespace vt::download
