#include "transfer/TransferSlice.h"

// The main window registers its one StoreSlice; each slice is a base of that same window.
TransferSlice* transferSlice()
{
    return dynamic_cast<TransferSlice*>(storeSlice());
}
