#include "download/DownloadSlice.h"

// The main window registers its one StoreSlice; each slice is a base of that same window.
DownloadSlice* downloadSlice()
{
    return dynamic_cast<DownloadSlice*>(storeSlice());
}
