#pragma once
// The first sheet of a spreadsheet file as the texts its cells show, row by row: .xlsx (zip of
// XML), .xls (BIFF, through freexl), and files named .xls that are really CSV or HTML tables.
// The kind is taken from the file's first bytes, not its name.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vt::transfer {

enum class SheetKind { Xlsx, Xls, Html, Csv };
SheetKind sniffSheet(const QByteArray& head);

// A number as a cell in general format shows it: 15 significant digits, no trailing ".0".
QString generalNumberText(double v);

// Rows of the first sheet; a row's cells run to its last non-empty one, missing rows are empty.
// Returns false with a message for a file that cannot be read (missing, damaged, truncated).
bool readSpreadsheet(const QString& path, QList<QStringList>* rows, QString* error);
bool readXlsx(const QString& path, QList<QStringList>* rows, QString* error);
bool readXls(const QString& path, QList<QStringList>* rows, QString* error);

} // namespace vt::transfer
