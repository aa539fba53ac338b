#pragma once
// The export commands of the order list and the history list.
#include "transfer/Exports.h"

#include <functional>

class TransferSlice;

namespace vt::transfer {

// Rows of the order list that are ticked (gid 1), in list order; with otherChannelsOnly only
// those whose channel is neither TB nor TM.
QList<QStringList> tickedOrderRows(TransferSlice& s, const QList<ExportColumn>& columns, bool otherChannelsOnly);
// Rows of the history list, in list order; with otherChannelsOnly only the 淘外 ones.
QList<QStringList> historyRows(TransferSlice& s, const QList<ExportColumn>& columns, bool otherChannelsOnly);

// The custom export in format 0 (workbook), 1 (book.xls) or 2 (bookl.csv); closeDialog runs
// before a workbook export.
void customExport(TransferSlice& s, int format, const std::function<void()>& closeDialog);

} // namespace vt::transfer
