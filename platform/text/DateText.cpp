/*
 * Turns dates and times into fixed texts, empty for invalid values, and parses such texts by
 * trying patterns in order until one fits.
 */
#include "platform/text/DateText.h"


namespace vt::text {

QString dateTimeText(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString timeText(const QTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QDateTime parseDateTimeText(const QString& s)
{
    const QString t = s.trimmed();
    // Full form first, then the lenient forms peers and files also carry.
    static const char* const withTime[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-M-d H:m:s", "yyyy-MM-dd HH:mm", "yyyy-M-d H:m",
                                           "yyyy/M/d H:m:s"};
    // The pattern must fit the whole text: "2024-3-5 7:8:9" fails the two-digit first form and
    // matches the second.
    for (const char* f : withTime) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    // Reached when no form with a time fits; "2024/3/5" matches the last and becomes local
    // midnight of that day.
    static const char* const dateOnly[] = {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"};
    for (const char* f : dateOnly) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return QDateTime();
}

} // namespace vt::text
