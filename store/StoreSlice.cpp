/*
 * Remembers the last slice constructed, without owning it.
 */
#include "store/StoreSlice.h"

namespace {
StoreSlice* mainSlices = nullptr;
} // namespace

StoreSlice::StoreSlice()
{
    mainSlices = this;
}

StoreSlice::~StoreSlice()
{
    // A replaced slice must not clear its successor.
    if (mainSlices == this)
        mainSlices = nullptr;
}

StoreSlice* storeSlice()
{
    return mainSlices;
}
