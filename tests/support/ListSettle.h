#pragma once
// The order list read again after an input (查询, a tab, a title, a command's refresh) and the
// picking list's sums run off the window's thread: a test of the program waits for their rows as
// the seller does, unless the test holds the reads itself (vt::orderlist::ListReadHold) to act
// while they run.
#include "orderlist/OrderListLoad.h"
#include "orderlist/OrderListSlice.h"
#include "printing/TForm13.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"

namespace vt::test {

// A read an input started is still under way.
inline bool readsUnderWay()
{
    if (OrderListSlice* s = orderListSlice(); s && s->OrderListLoading())
        return true;
    return Form13 && Form13->Reading();
}

inline void settleOrderList()
{
    if (vt::orderlist::ListReadHold::held() || !readsUnderWay())
        return;
    waitUntil([] { return !readsUnderWay() || vt::orderlist::ListReadHold::held(); });
}

// While it lives, every input given through the hand (tests/support/Hand.h) waits for the reads.
class SettleOrderListAfterInput {
public:
    SettleOrderListAfterInput() { afterInput() = [] { settleOrderList(); }; }
    ~SettleOrderListAfterInput() { afterInput() = nullptr; }
};

} // namespace vt::test
