#pragma once
// Sorting codes (大头笔) from the region table and a carrier's area service, and the numbering
// of pre-printed waybill forms.
#include "ewaybill/Requests.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

namespace vt::ewaybill {

// The region-code query for an order row, with its values as bound parameters.
struct RegionQuery {
    QString sql;
    QList<QPair<QString, QVariant>> params;
};
RegionQuery regionQuery(const Row& order);
// 0-based row of the query's result to use: the third when there are more than two, else the first.
int regionRowIndex(int rowCount);
// Path and query of the area service for a region code.
QString areaServicePath(const QString& regionCode);
// What an area-service reply says. The reply is UTF-8 JSON: an object whose "result" is the
// region's object (or a list whose first entry is) holding "mark" and "printMark"; a ZTO
// template takes "printMark" when it is not empty, every other one "mark". Anything else is
// Unreadable; a reply without the region's object or with an empty mark is NoMark, with the
// service's "message" when it gave one.
constexpr int kAreaMarkBytes = 100;     // the longest sorting mark kept, in GBK bytes
constexpr int kAreaMessageChars = 200;  // the longest message of the service shown
struct AreaMark {
    enum Kind { Mark, Unreadable, NoMark };
    Kind kind = Unreadable;
    QString mark;    // Mark: the sorting mark
    QString message; // NoMark: the service's own message, or empty
};
AreaMark areaServiceMark(const QByteArray& replyUtf8, const QString& carrierCode);

// Pre-printed form numbers: the last 8 characters are the decimal tail, the rest a prefix; the
// next number is prefix + (tail + step) zero-padded to the tail's width. nullopt when the tail
// is not a decimal integer or would fall below zero.
std::optional<QString> stepNumber(const QString& number, qint64 step);

} // namespace vt::ewaybill
