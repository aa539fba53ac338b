#pragma once
// The region pickers of the sender block read the region table of store/.
#include "store/RegionTable.h"

namespace vt::download {

using vt::store::loadRegionTable;
using vt::store::regionCities;
using vt::store::regionDistricts;

} // namespace vt::download
