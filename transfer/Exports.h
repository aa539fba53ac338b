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
    // Amounts and quantities: a spreadsheet adds them up. Every other column (order numbers,
    // phones, postcodes, names, times) is text, so no program turns it into a number or a formula.
    bool number = false;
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

// The HTML table of the order exports, and the custom export's own form of it, as GBK bytes.
// Every cell is marked as text (a class whose style sets the text number format, which Excel,
// WPS and LibreOffice read, and Excel's own inline mark), except a plain number in a number
// column: nothing runs as a formula and no long number, phone or code is turned into a number.
QByteArray exportHtml(const QList<ExportColumn>& columns, const QList<QStringList>& rows);
QByteArray customExportHtml(const QList<ExportColumn>& columns, const QList<QStringList>& rows);
// A CSV cell that a spreadsheet shows as text: one beginning with "=", "+", "-", "@", a tab or a
// carriage return (other than a plain number) gets a leading apostrophe.
QString csvTextCell(const QString& v);
// bookl.csv: header, then one line per row (the first two values behind an apostrophe), CR LF,
// GBK; a value holding a comma, quote or line break is quoted.
QByteArray customExportCsv(const QList<QStringList>& rows);

// True for a value a number column holds as a number: an optional minus, at most 15 digits
// with an optional fraction (what a spreadsheet keeps exactly).
bool isPlainNumber(const QString& v);

// Writes a workbook readable by its owner only: the headings in row 1, the rows from row 2; a
// plain number in a number column is a number, every other cell text in the text format.
bool writeXlsx(const QString& path, const QList<ExportColumn>& columns, const QList<QStringList>& rows, QString* error);
// Replaces a file with the bytes, readable by its owner only: written beside it, synced,
// renamed over it.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error);

} // namespace vt::transfer
