#include "orderlist/GridOrder.h"
#include "orderlist/OrderListSlice.h"

namespace vt::orderlist {

int moveToGridOrder(OrderListSlice& list)
{
    const int rec = list.GridRecNo();
    if (rec < 1 || !list.orders().rows().active() || !list.orders().rows().moveTo(rec))
        return 0;
    return rec;
}

QString noCurrentOrderMessage()
{
    return QStringLiteral("当前没有选中的订单（原来选中的订单已不在列表中），请先点选要处理的订单！");
}

} // namespace vt::orderlist
