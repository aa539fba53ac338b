#pragma once
// The list's current order (the one the grid shows current), as the commands on one order take it.
#include <QString>

class OrderListSlice;

namespace vt::orderlist {

// Moves the order list query (ADOQuery1) to the list's current order, by its key, and gives its
// row (1-based); 0, with the query left where it was, when no listed order is current.
int moveToGridOrder(OrderListSlice& list);

// What the seller is told when a command on the current order finds none: the order that was
// current has left the list at its last reading.
QString noCurrentOrderMessage();

} // namespace vt::orderlist
