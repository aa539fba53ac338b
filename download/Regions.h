#pragma once
// The region pickers of the sender block read the region table of store/.
#include "store/RegionTable.h"

namespace vt::db { class Connection; }

namespace vt::download {

using vt::store::loadRegionTable;
using vt::store::regionCities;
using vt::store::regionDistricts;

// The region table `code` as every window with region pickers gets it: filled from the program
// folder's region file when it is empty (databases made before makedb and the upgrade filled
// it); a database error is shown, nothing else is said.
void ensureRegionTable(vt::db::Connection& c, const QString& programFolder);

} // namespace vt::download
