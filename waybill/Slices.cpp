#include "waybill/WaybillSlice.h"

// The main window registers its one StoreSlice; each slice is a base of that same window.
WaybillSlice* waybillSlice()
{
    return dynamic_cast<WaybillSlice*>(storeSlice());
}
