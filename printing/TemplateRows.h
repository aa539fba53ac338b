#pragma once
// The report rows as the template lists see them: the list statements (one explicit order on
// both sides of the library boundary), the column upgrade, and the route of a thermal template.
#include <QString>
#include <QStringList>

namespace vt::db { class Connection; }

namespace vt::printing {

// Express-waybill list (groups 多打 and 热敏). Ties in sort are broken by the row key, the
// same order the printing library's list uses, so 1-based positions agree.
QString expressListSql();
// Delivery-note list (group 发货单), ordered the same way.
QString deliveryListSql();

// The two columns older databases lack; each statement runs by itself and a failure (the
// column exists) is ignored. Returns the statements that succeeded.
QStringList upgradeReportColumns(vt::db::Connection& c);

// The electronic-waybill route a courier tab selects: for a thermal template, 2 when numbo is "OT"
// or empty in a shop of type "OT", 3 when numbo is "KT", else 1; any other template keeps current.
int waybillApiKind(bool thermal, const QString& numbo, const QString& shopType, int current);

// Position of name among the common templates' captions, or -1.
int commonIndex(const QStringList& captions, const QString& name);

// The first 10 GBK bytes of a search text, never cutting a two-byte character.
QString searchPrefix(const QString& text);

// A pre-printed form's next number: the last 8 characters are the tail (a decimal integer),
// raised by step and written with leading zeros to the old width; ok false when the tail is
// no number.
QString nextWaybillNumber(const QString& number, int step, bool* ok);

} // namespace vt::printing
