#pragma once
// The first sheet of a spreadsheet file as the texts its cells show, row by row: .xlsx (zip of
// XML), .xls (BIFF, through freexl), and files named .xls that are really CSV or HTML tables.
// The kind is taken from the file's first bytes, not its name.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vt::transfer {

// One sheet row: the cells it has, by 0-based column; empty cells are not held.
using SheetRow = QMap<int, QString>;
using SheetRows = QList<SheetRow>;

// The bounds of a sheet that is read. A file past one is refused before its rows are held;
// spanned cells of an HTML table count as the rows, columns and cells they cover.
constexpr int kMaxSheetRows = 100000;
constexpr int kMaxSheetColumns = 256;
constexpr qint64 kMaxSheetCells = 2000000;
// A part of a workbook (a sheet's XML, its shared texts) is read as a stream of at most this
// many bytes unpacked.
constexpr qint64 kMaxSheetXmlBytes = 1024LL * 1024 * 1024;
// A text between two tags of a workbook's XML is read up to this many bytes (a cell shows at most
// a field of it), a tag up to this many.
constexpr qint64 kMaxSheetTextRunBytes = 4LL * 1024 * 1024;
constexpr qint64 kMaxSheetTagBytes = 1024 * 1024;
// Import files larger than this are refused before they are read.
constexpr qint64 kMaxImportFileBytes = 128LL * 1024 * 1024;

// The message that names the bound a sheet goes past.
QString sheetLimitMessage();
// A text in the file longer than any field could be, told before its cell is known.
QString sheetTextLimitMessage();
// A tag of a workbook's XML longer than kMaxSheetTagBytes.
QString sheetTagLimitMessage();
QString fileSizeLimitMessage();
// A part of a workbook unpacks past kMaxSheetXmlBytes.
QString sheetXmlLimitMessage();

// The texts of a row from its first column to its last cell.
QStringList rowTexts(const SheetRow& row);

enum class SheetKind { Xlsx, Xls, Html, Csv };
SheetKind sniffSheet(const QByteArray& head);

// A number as a cell in general format shows it: 15 significant digits, no trailing ".0".
QString generalNumberText(double v);

// Rows of the first sheet; a row holds its non-empty cells, missing rows are empty. Returns
// false with a message for a file that cannot be read (missing, damaged, truncated, past a
// bound, in an encoding that is not GBK, UTF-8 or UTF-16).
bool readSpreadsheet(const QString& path, SheetRows* rows, QString* error);
bool readXlsx(const QString& path, SheetRows* rows, QString* error);
bool readXls(const QString& path, SheetRows* rows, QString* error);
// The rows of an HTML table; spans are checked against the bounds before the table is laid out.
bool readHtmlTable(const QByteArray& bytes, SheetRows* rows, QString* error);

} // namespace vt::transfer
