/*
 * Supplies the eight order rows that the order list tests expect, and writes them into the shou
 * table. The rows sit in one constant list, and insertFixture binds each of them to a single
 * insert on the caller's connection. The shou table must exist first, so createOrders creates the
 * databases before calling it.
 */
#pragma once
// A small order list: NULL phones, refunds NULL and '', a merged order with a gid-3 row,
// pay times on both sides of 10:00:00.
#include "platform/db/Database.h"

#include <QString>
#include <QVariant>

namespace vt::test {

// Rows are filled by position, so a new or moved field means changing every row of the list.
struct FixtureRow {
    const char* tid;
    int orderno;
    int ordercount;
    // 0 is unticked, 1 ticked, and 3 a further row of a merged order, which takes no tick.
    int gid;
    const char* statu;
    QVariant refund; // 退款
    // The list condition reads this for merged orders (refound<2) and 退款 for single ones.
    int refound;
    const char* payTime;
    QVariant mobile;   // 手机
    QVariant landline; // 固话
    const char* name;
    const char* nick;
    const char* province;
    bool printed;
    const char* waybill;
    const char* contents;
};

inline const QList<FixtureRow>& fixtureRows()
{
    // Expected results depend on these values: a query from 03-05 10:00 to 03-06 for unprinted
    // 等待发货 orders drops A2 (one second early), A3 (refund), B1 (printed), C1 (late) and D1
    // (shipped), leaving both M1 rows and A1.
    static const QList<FixtureRow> rows = {
        {"A1", 1, 1, 0, "等待发货", QVariant(), 0, "2024-03-05 10:00:00", QVariant(), "0571-88880000", "张三", "O'Neil",
         "浙江省", false, "", "100%棉 T恤"},
        {"A2", 1, 1, 0, "等待发货", QString(""), 0, "2024-03-05 09:59:59", "13800000001", QVariant(), "李四", "li_si",
         "北京", false, "", "帽子"},
        {"A3", 1, 1, 0, "等待发货", QString("已申请"), 0, "2024-03-05 12:00:00", "13900000002", "", "王五", "wangwu",
         "上海", false, "", "鞋"},
        {"M1", 1, 2, 0, "等待发货", QVariant(), 0, "2024-03-05 13:00:00", "13700000003", "", "赵六", "zhao",
         "广东省", false, "YT100", "袜子"},
        {"M1", 2, 2, 3, "等待发货", QVariant(), 0, "2024-03-05 13:00:00", "13700000003", "", "已合并", "zhao",
         "广东省", false, "", "袜子"},
        {"B1", 1, 1, 0, "等待发货", QVariant(), 0, "2024-03-05 14:00:00", "13600000004", "", "孙七", "sun",
         "江苏省", true, "ZT200", "裤子"},
        {"C1", 1, 1, 0, "等待发货", QVariant(), 0, "2024-03-09 10:00:00", "13500000005", "", "周八", "zhou",
         "浙江省", false, "", "包"},
        {"D1", 1, 1, 0, "已发货", QVariant(), 0, "2024-03-05 15:00:00", "13400000006", "", "吴九", "wu",
         "浙江省", false, "", "伞"},
    };
    return rows;
}

inline void insertFixture(vt::db::Connection& c)
{
    for (const FixtureRow& r : fixtureRows()) {
        // A NULL number becomes empty text, and trimming removes the separator left over: A1 gives
        // "0571-88880000".
        const QString phone = (r.landline.toString() + " " + r.mobile.toString()).trimmed();
        c.exec(QStringLiteral(
                   "insert into shou (tid,订单号,orderno,ordercount,gid,statu,退款,refound,pay_time,paytime,creatime,"
                   "手机,固话,电话,姓名,name,昵称,省,地址,快单打印,快递单号,内件信息,品名,pic) values (:tid,:tid,:no,:cnt,:gid,"
                   ":st,:rf,:rfd,:pt,:pt,:pt,:mob,:land,:phone,:name,:name,:nick,:prov,:addr,:pr,:wb,:ct,:ct,'')"),
               {{":tid", QString::fromUtf8(r.tid)}, {":no", r.orderno}, {":cnt", r.ordercount}, {":gid", r.gid},
                {":st", QString::fromUtf8(r.statu)}, {":rf", r.refund}, {":rfd", r.refound},
                {":pt", QString::fromUtf8(r.payTime)}, {":mob", r.mobile}, {":land", r.landline},
                {":phone", phone}, {":name", QString::fromUtf8(r.name)}, {":nick", QString::fromUtf8(r.nick)},
                {":prov", QString::fromUtf8(r.province)},
                {":addr", QString::fromUtf8(r.province) + QStringLiteral(" 人民路%1号").arg(r.orderno * 10 + r.ordercount)},
                {":pr", r.printed}, {":wb", QString::fromUtf8(r.waybill)},
                {":ct", QString::fromUtf8(r.contents)}});
    }
}

} // namespace vt::test
