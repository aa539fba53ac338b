#include "orderlist/LoginSlice.h"
#include "orderlist/OrderListSlice.h"
#include "orderlist/SettingsSlice.h"

// The main window registers its one StoreSlice; each slice is a base of that same window.
OrderListSlice* orderListSlice()
{
    return dynamic_cast<OrderListSlice*>(storeSlice());
}

SettingsSlice* settingsSlice()
{
    return dynamic_cast<SettingsSlice*>(storeSlice());
}

LoginSlice* loginSlice()
{
    return dynamic_cast<LoginSlice*>(storeSlice());
}
