#pragma once
// The region tables: `code` of order.dba (省份, 城市, 地区, 邮编, 代码) behind the province, city
// and district pickers, filled from the shipped region/code.csv, and `sheng` of backup.dba (the
// province names of the address recognition).
#include <QString>
#include <QStringList>

namespace vt::db { class Connection; }

namespace vt::store {

// The shipped region file inside a program folder (trailing "/").
QString regionFile(const QString& programFolder);

// Fills `code` from the CSV file when the table is empty, in one transaction; the rows added
// (0 when the table already had rows). Throws vt::db::DbError; a missing or unreadable file adds
// nothing and returns -1.
int loadRegionTable(vt::db::Connection& c, const QString& csvPath);

// Fills `sheng` with the delivered province names when it is empty, creating it when missing;
// the rows added. Throws vt::db::DbError.
int fillProvinceTable(vt::db::Connection& c);

// The distinct cities of a province, in table order; the districts of a city (non-empty ones,
// in table order). Values are bound, so any typed text is safe.
QStringList regionCities(vt::db::Connection& c, const QString& province);
QStringList regionDistricts(vt::db::Connection& c, const QString& city);

} // namespace vt::store
