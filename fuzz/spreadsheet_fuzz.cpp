// Spreadsheet files (xlsx, xls, HTML tables, CSV), each read from a scratch file, then the
// guess of the columns and the mapped rows.
#include "transfer/ColumnGuess.h"
#include "transfer/MappedImport.h"
#include "transfer/Spreadsheet.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {
QString path;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QTemporaryDir dir;
    path = dir.filePath(QStringLiteral("sheet.xls"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.close();
    vt::transfer::SheetRows rows;
    QString error;
    if (vt::transfer::readSpreadsheet(path, &rows, &error)) {
        const vt::transfer::ColumnGuess g = vt::transfer::guessColumns(vt::transfer::rowTexts(rows.value(0)));
        vt::transfer::mappedOrders(rows, g.columns, g.channel, QDateTime(), [](int n) { return QString::number(n); }, {});
    }
    return 0;
}
