#pragma once
// The region table `code` (省份, 城市, 地区, 邮编, 代码) behind the province, city and district
// pickers of the sender block, filled from the shipped data/region/code.csv.
#include <QString>
#include <QStringList>

namespace vt::db { class Connection; }

namespace vt::download {

// Fills `code` from the CSV file when the table is empty, in one transaction; the rows added
// (0 when the table already had rows). Throws vt::db::DbError; a missing or unreadable file adds
// nothing and returns -1.
int loadRegionTable(vt::db::Connection& c, const QString& csvPath);

// The distinct cities of a province, in table order; the districts of a city (non-empty ones,
// in table order). Values are bound, so any typed text is safe.
QStringList regionCities(vt::db::Connection& c, const QString& province);
QStringList regionDistricts(vt::db::Connection& c, const QString& city);

} // namespace vt::download
