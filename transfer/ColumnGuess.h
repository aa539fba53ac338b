#pragma once
// The guess of which order column a spreadsheet column feeds, from its header title.
#include <QList>
#include <QString>
#include <QStringList>

namespace vt::transfer {

// The display names of the mapping window and the shou columns they stand for, in list order.
const QStringList& mappingDisplayNames();
const QStringList& mappingColumns();

struct ColumnGuess {
    QStringList columns;  // per header: the shou column, empty when not imported
    QStringList lines;    // per header: title + display text, or title + " =>"
    QString channel = QStringLiteral("OTHERS"); // "JD" when a title names 京东价
};

// Titles up to the first empty one; each is tried against every rule, a later rule winning.
ColumnGuess guessColumns(const QStringList& headerRow);

} // namespace vt::transfer
