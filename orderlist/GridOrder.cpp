/*
 * Finds the current order's row from its id at each call, so no row number is kept that a reload
 * could make stale.
 */
#include "orderlist/GridOrder.h"
#include "orderlist/OrderListSlice.h"

namespace vt::orderlist {

int moveToGridOrder(OrderListSlice& list)
{
    OrderList& orders = list.orders();
    const int rec = orders.rowOf(orders.currentId());
    if (rec < 1 || !orders.rows().moveTo(rec))
        return 0;
    return rec;
}

QString noCurrentOrderMessage()
{
    return QStringLiteral("当前没有选中的订单（原来选中的订单已不在列表中），请先点选要处理的订单！");
}

} // namespace vt::orderlist
