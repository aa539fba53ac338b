#include "orderlist/GridOrder.h"
#include "orderlist/OrderListSlice.h"

namespace vt::orderlist {

int moveToGridOrder(OrderListSlice& list)
{
    const int rec = list.GridRecNo();
    if (rec < 1 || !list.ADOQuery1.active() || !list.ADOQuery1.moveTo(rec))
        return 0;
    return rec;
}

} // namespace vt::orderlist
