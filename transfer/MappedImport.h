#pragma once
// Rows of a spreadsheet stored through a column mapping: telephones split, recipient, telephones
// and address carried down from the row above, the address split or built, order numbers made.
#include "transfer/FixedFormat.h"
#include "transfer/Spreadsheet.h"

#include <QStringList>
#include <functional>

namespace vt::transfer {

struct MappedAddress {
    QString province, city, district, town, street;
};
// provinceOf(prefix): 省份 of the first region-table row whose city begins with prefix, or empty.
MappedAddress splitMappedAddress(const QString& address, const std::function<QString(const QString&)>& provinceOf);

// The run state of a mapped import: the last sheet row read (1-based; 1 is the header row), the
// rows read so far (the running number of made order numbers), and the values carried down to
// rows that leave them empty.
struct MappedImportState {
    int sheetRow = 1;
    int rowsRead = 0;
    QString carriedName, carriedAddress, carriedMobile, carriedLandline;
};

// Sheet rows (the header row first) into new single-row orders; reading stops at the first row
// without a non-empty cell. columns: per header column the shou column it feeds, or empty.
QList<FixedOrder> mappedOrders(const SheetRows& sheet, const QStringList& columns, const QString& channel,
                               const QDateTime& now, const std::function<QString(int)>& makeId,
                               const std::function<QString(const QString&)>& provinceOf);

} // namespace vt::transfer
