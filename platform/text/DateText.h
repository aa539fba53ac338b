#pragma once
// The system's date-time texts: "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "HH:mm:ss".
#include <QDateTime>
#include <QString>

namespace vt::text {

QString dateTimeText(const QDateTime& dt);  // yyyy-MM-dd HH:mm:ss
QString dateText(const QDate& d);           // yyyy-MM-dd
QString timeText(const QTime& t);           // HH:mm:ss
QDateTime parseDateTimeText(const QString& s); // invalid on bad input

} // namespace vt::text
