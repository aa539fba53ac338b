#pragma once
// Order exports: the column layouts, the HTML table book.xls, the CSV file bookl.csv and xlsx
// workbooks. Values are escaped for their format; files are replaced whole or not at all.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vt::transfer {

enum class CellKind { Left, Text, Right, Centre };

struct ExportColumn {
    QString field;     // source column; "shop:" + column for the current shop's row
    QString heading;
    int width;
    CellKind cell;
};

// 订单导出--简化, 单号导出, 淘外订单导出 and the 24 columns of the custom export.
QList<ExportColumn> simpleExportColumns();
QList<ExportColumn> waybillExportColumns();
QList<ExportColumn> otherChannelExportColumns();
QList<ExportColumn> customExportColumns();

// True for the channels of the platform's own shops (TB, TM; exact).
bool isPlatformChannel(const QString& channel);

// The text of a stored value in an export: date-times "yyyy-MM-dd HH:mm:ss" (the date alone at
// midnight), numbers in general format, NULL empty.
QString exportCellText(const QString& field, const QVariant& v);

// The HTML table of the order exports, and the custom export's own form of it, as GBK bytes; a
// cell whose value a spreadsheet would run as a formula (see csvTextCell) is marked as text.
QByteArray exportHtml(const QList<ExportColumn>& columns, const QList<QStringList>& rows);
QByteArray customExportHtml(const QList<ExportColumn>& columns, const QList<QStringList>& rows);
// A CSV cell that a spreadsheet shows as text: one beginning with "=", "+", "-", "@", a tab or a
// carriage return (other than a plain number) gets a leading apostrophe.
QString csvTextCell(const QString& v);
// bookl.csv: header, then one line per row (the first two values behind an apostrophe), CR LF,
// GBK; a value holding a comma, quote or line break is quoted.
QByteArray customExportCsv(const QList<QStringList>& rows);

// Writes a workbook: the headings in row 1, the rows from row 2, every cell as text.
bool writeXlsx(const QString& path, const QStringList& headings, const QList<QStringList>& rows, QString* error);
// Replaces a file with the bytes: written beside it, synced, renamed over it.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error);

} // namespace vt::transfer
