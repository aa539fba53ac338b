/*
 * Writes ticked orders or history rows to spreadsheet files with fixed names in the program
 * folder, then opens them. Each export command first checks that it has something to work on,
 * shows the busy window, collects rows as text, writes the file and ends in finish, which hides
 * the busy window and reports the result. Rows come from the order list by tickedOrderRows or from
 * the history table by historyRows, both driven by a list of export columns.
 */
#include "transfer/ExportCommands.h"

#include "orderlist/TForm3.h"
#include "orderlist/OrderGridModel.h"
#include "platform/os/Os.h"
#include "platform/ui/Dialogs.h"
#include "transfer/HistoryGrid.h"
#include "transfer/TForm20.h"
#include "transfer/TransferSlice.h"

#include <QAction>
#include <QMainWindow>

namespace vt::transfer {

namespace {

const QString kNoTick = QStringLiteral("请勾选需要导出的订单！");

// Each call must be followed by finish, which takes the window down again; check for ticks or an
// active table before calling this, not after.
void busy()
{
    if (Form3)
        Form3->ShowBusy(QStringLiteral("正在导出..."));
}

void idle()
{
    if (Form3)
        Form3->hide();
}

// Says where the file was written and shows it; a write failure is reported and nothing is
// opened. Where no program opens the file, the seller is told so.
void finish(const QString& path, bool written, const QString& error)
{
    // Hidden first, so the busy window isn't still up behind the message.
    idle();
    if (!written) {
        vt::ui::showMessage(QStringLiteral("导出失败，文件无法写入：") + path + u'\n' + error);
        return;
    }
    const bool shown = vt::os::openDocument(path);
    vt::ui::showMessage(QStringLiteral("导出完成，文件已保存到：\n") + path
                        + (shown ? QString() : QStringLiteral("\n本机没有可以打开此文件的程序，请用表格软件打开。")));
}

void exportXlsx(TransferSlice& s, const QString& file, const QList<ExportColumn>& columns, const QList<QStringList>& rows)
{
    QString err;
    const QString path = s.ProgramFolder + file;
    const bool ok = writeXlsx(path, columns, rows, &err);
    finish(path, ok, err);
}

// The file holds the text of exportHtml under an .xls name. customExport writes to the same
// book.xls.
void exportHtmlTable(TransferSlice& s, const QList<ExportColumn>& columns, const QList<QStringList>& rows)
{
    QString err;
    const QString path = s.ProgramFolder + QStringLiteral("book.xls");
    const bool ok = replaceFile(path, exportHtml(columns, rows), &err);
    finish(path, ok, err);
}

bool anyTicked(TransferSlice& s)
{
    return !s.orders().tickedIds().isEmpty();
}

} // namespace

QList<QStringList> tickedOrderRows(TransferSlice& s, const QList<ExportColumn>& columns, bool otherChannelsOnly)
{
    QList<QStringList> out;
    // The ticked orders by key, each with the channel and then the columns' fields.
    QStringList fields{QStringLiteral("channel")};
    // A "shop:" column gets an empty field name instead of being left out, so that column c stays
    // at position c + 1, after the channel.
    for (const ExportColumn& c : columns)
        fields << (c.field.startsWith(QStringLiteral("shop:")) ? QString() : c.field);
    // The sender columns come from the current shop.
    QStringList shop;
    // Worked out once, as the sender is the same for each order. mid(5) cuts the "shop:" prefix,
    // so "shop:x" reads field x; with the shop table closed or empty the cell is blank.
    for (const ExportColumn& c : columns)
        shop << (c.field.startsWith(QStringLiteral("shop:")) && s.ADOTable1.active() && !s.ADOTable1.isEmpty()
                     ? exportCellText(c.field, s.ADOTable1.value(c.field.mid(5)))
                     : QString());
    for (const QVariantList& v : s.orders().valuesOf(s.orders().tickedIds(), fields)) {
        // The channel was put first in the field list for this test and isn't written out itself.
        if (v.isEmpty() || (otherChannelsOnly && isPlatformChannel(v.value(0).toString())))
            continue;
        QStringList row;
        for (int c = 0; c < columns.size(); ++c)
            row << (fields[c + 1].isEmpty() ? shop[c] : exportCellText(columns[c].field, v.value(c + 1)));
        out << row;
    }
    return out;
}

QList<QStringList> historyRows(TransferSlice& s, const QList<ExportColumn>& columns, bool otherChannelsOnly)
{
    QList<QStringList> out;
    const RowSet& set = s.MemTableEh3->rows();
    const int channel = set.fieldIndex(QStringLiteral("channel"));
    QList<int> fields;
    // A negative index marks a column the history table lacks. Its cells are left blank below
    // rather than skipped, so the others stay under their headings.
    for (const ExportColumn& c : columns)
        fields << set.fieldIndex(c.field);
    for (int r = 0; r < set.rowCount(); ++r) {
        if (otherChannelsOnly && isPlatformChannel(channel >= 0 ? set.at(r, channel).toString() : QString()))
            continue;
        QStringList row;
        for (int c = 0; c < columns.size(); ++c)
            row << (fields[c] < 0 ? QString() : exportCellText(columns[c].field, set.at(r, fields[c])));
        out << row;
    }
    return out;
}

// format 0 writes booklm.xlsx, 2 writes bookl.csv, and any other value writes the HTML table
// book.xls.
void customExport(TransferSlice& s, int format, const std::function<void()>& closeDialog)
{
    if (!anyTicked(s)) {
        vt::ui::showMessage(kNoTick);
        return;
    }
    busy();
    const QList<ExportColumn> columns = customExportColumns();
    // Orders of platform channels are left out even when ticked. If nothing else is ticked, the
    // export still goes ahead, with no rows.
    const QList<QStringList> rows = tickedOrderRows(s, columns, true);
    QString err;
    if (format == 0) {
        // Called for this format only, once the rows are collected and before the file is written.
        // The callback may be empty.
        if (closeDialog)
            closeDialog();
        exportXlsx(s, QStringLiteral("booklm.xlsx"), columns, rows);
    } else if (format == 2) {
        const QString path = s.ProgramFolder + QStringLiteral("bookl.csv");
        const bool ok = replaceFile(path, customExportCsv(rows), &err);
        finish(path, ok, err);
    } else {
        const QString path = s.ProgramFolder + QStringLiteral("book.xls");
        const bool ok = replaceFile(path, customExportHtml(columns, rows), &err);
        finish(path, ok, err);
    }
}

} // namespace vt::transfer

using namespace vt::transfer;

// Call this once: a second call would connect the actions again, and each click would then run its
// command twice. With MainWindow as context the connections end when it is destroyed; the lambdas
// hold this slice, so it must live as long as they do.
void TransferSlice::AttachTransferMenu()
{
    if (QAction* a = N7)
        QObject::connect(a, &QAction::triggered, MainWindow, [this] { N7Click(); });
    if (QAction* a = N25)
        QObject::connect(a, &QAction::triggered, MainWindow, [this] { N25Click(); });
}

void TransferSlice::N7Click()
{
    if (!anyTicked(*this)) {
        vt::ui::showMessage(kNoTick);
        return;
    }
    busy();
    // false keeps the orders of all channels, unlike customExport.
    exportXlsx(*this, QStringLiteral("booklc.xlsx"), simpleExportColumns(),
               tickedOrderRows(*this, simpleExportColumns(), false));
}

void TransferSlice::N25Click()
{
    // Created on first use and then kept, so FormCreate runs once for the window and later clicks
    // show the same one.
    if (!Form20) {
        Form20 = new TForm20(MainWindow);
        Form20->FormCreate();
    }
    Form20->show();
    // show() does nothing for a window already open; raise() brings it to the front.
    Form20->raise();
}

void TransferSlice::xls1Click()
{
    // Without an active history table the command ends silently, before the busy window appears.
    // The three commands below do the same.
    if (!MemTableEh3->active())
        return;
    busy();
    exportXlsx(*this, QStringLiteral("booklme.xlsx"), waybillExportColumns(), historyRows(*this, waybillExportColumns(), false));
}

// The same columns and rows as xls1Click, written as an HTML table instead of xlsx.
void TransferSlice::N34Click()
{
    if (!MemTableEh3->active())
        return;
    busy();
    exportHtmlTable(*this, waybillExportColumns(), historyRows(*this, waybillExportColumns(), false));
}

void TransferSlice::N35Click()
{
    if (!MemTableEh3->active())
        return;
    busy();
    // true drops the rows of platform channels; xls2Click below writes this same selection as
    // HTML.
    exportXlsx(*this, QStringLiteral("booklmt.xlsx"), otherChannelExportColumns(),
               historyRows(*this, otherChannelExportColumns(), true));
}

void TransferSlice::xls2Click()
{
    if (!MemTableEh3->active())
        return;
    busy();
    exportHtmlTable(*this, otherChannelExportColumns(), historyRows(*this, otherChannelExportColumns(), true));
}
