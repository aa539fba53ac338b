#include "editing/EditingSlice.h"

// The main window registers its one StoreSlice; each slice is a base of that same window.
EditingSlice* editingSlice()
{
    return dynamic_cast<EditingSlice*>(storeSlice());
}
