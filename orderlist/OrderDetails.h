#pragma once
// The order-details view's content: read from the order-list query for the grid's current row,
// with item pictures taken from (or fetched into) the picture folder. The details window shows it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace vt::db { class Dataset; }

namespace vt::orderlist {

struct OrderDetailsLine {
    QString item;        // 品名
    QString sku;         // 规格
    QString price;       // 单价, two decimals
    QString quantity;    // 数量, whole number
    QString amount;      // whole 数量 x 单价, two decimals
    QString pictureFile; // full path; empty when the line has no picture
    QString picture;     // the line's picture address (pic)
    bool refunded = false; // shown red, not counted in the goods total
};

struct OrderDetails {
    // Texts of the details window's controls.
    QString Edit1;  // 订单号
    QString Edit2;  // creatime
    QString Edit3;  // paytime
    QString Edit12; // 退款, then the refund text of the last refunded line
    QString Edit4;  // 昵称
    QString Edit10; // 买家留言
    QString Edit5;  // 姓名
    QString Edit6;  // 省
    QString Edit7;  // 城市
    QString Edit8;  // 区
    QString Edit11; // town
    QString Edit13; // 手机
    QString Edit14; // 固话
    QString Edit9;  // 详细地址 without a leading copy of town
    QString ComboBox1; // 卖家备注
    int flag = 0;      // 旗帜; 1 to 5 highlight Image4 to Image8
    QList<OrderDetailsLine> lines;
    // Summary row: 应付, 优惠, 运费, 其它, 实收 with their captions.
    QString summary[5];
};

// Returns the body, or sets *ok false.
using PictureFetcher = std::function<QByteArray(const QString& url, bool* ok)>;

// Reads the details of the order under the grid's row gridRecNo (1-based; the query lists the
// same rows in the same order). A further row of a merged order (gridGid above 1) starts from its
// head (OrderList::headRow, whatever the sort); the last row of the list from the first row whose
// 订单号 is gridTid. Lines follow while tid stays the same, then the order's further lines listed
// elsewhere; the query is left on the row after the last line that followed. A missing picture file is fetched
// once into pictureFolder; one that cannot be fetched or read leaves that picture blank.
OrderDetails readOrderDetails(vt::db::Dataset& query, int gridRecNo, qint64 gridGid, const QString& gridTid,
                              const QString& pictureFolder, const PictureFetcher& fetch);

// Two decimals, fixed notation, no thousands separators.
QString money(double v);

// Messenger status request body: "beginnum=0&site=cntaobao&uids=" + buyer id, GBK, not encoded.
QByteArray onlineRequestBody(const QString& buyerId);
// A reply containing "1" anywhere means online.
bool onlineReply(const QByteArray& reply);
// Address of the status service: vsxut.dba [messenger] host (or the shipped one) + "/muliuserstatus.aw".
QString onlineStatusUrl(const QString& programFolder);

} // namespace vt::orderlist
