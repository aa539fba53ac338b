/*
 * Turns rows of text into export files: HTML tables, CSV and xlsx workbooks. One of four layout
 * functions supplies the columns, and rows must hold their values in that same order. The builders
 * decide cell by cell, from the column's number flag and the look of the value, what stays a
 * number and what is held as text. HTML and CSV come back as GBK bytes for replaceFile to store,
 * while writeXlsx produces its own file. Both writers fill a temporary file and rename it over the
 * target.
 */
#include "transfer/Exports.h"

#include "platform/db/Database.h"
#include "platform/db/OwnerOnly.h"
#include "platform/text/Gbk.h"
#include "transfer/Spreadsheet.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <unistd.h>
#include <xlsxwriter.h>

namespace vt::transfer {

// Each entry gives field, heading, width and alignment, and a trailing true marks a number column.
// Width and alignment matter only to the HTML tables; CSV and xlsx use the heading and the flag.
QList<ExportColumn> simpleExportColumns()
{
    using K = CellKind;
    return {{"订单号", "订单号", 160, K::Text},   {"姓名", "收件人姓名", 100, K::Left}, {"电话", "收件人电话", 100, K::Left},
            {"地址", "收件地址", 230, K::Left},   {"快递单号", "快递单号", 150, K::Text}, {"内件信息", "内件信息", 200, K::Left},
            {"付款总额", "实收总额", 80, K::Left, true}};
}

QList<ExportColumn> waybillExportColumns()
{
    using K = CellKind;
    return {{"订单号", "订单号", 180, K::Text},   {"姓名", "收件人", 150, K::Left},    {"快递单号", "快递单号", 180, K::Text},
            {"printime", "打印时间", 180, K::Left}, {"sendtime", "发货时间", 180, K::Left}, {"paytime", "创建时间", 180, K::Left}};
}

QList<ExportColumn> otherChannelExportColumns()
{
    using K = CellKind;
    return {{"订单号", "订单号", 160, K::Text}, {"printime", "打印时间", 160, K::Left}, {"姓名", "收件人", 130, K::Left},
            {"电话", "电话", 150, K::Left},     {"地址", "地址", 260, K::Left},          {"快递单号", "快递单号", 160, K::Text},
            {"内件信息", "内件信息", 150, K::Left}, {"付款总额", "付款总额", 120, K::Right, true}};
}

// The order of the entries matters: customExportCsv matches values to this list by position and
// puts an apostrophe before the first two, so 订单号 and 快递单号 must stay in front.
QList<ExportColumn> customExportColumns()
{
    using K = CellKind;
    return {
        {"订单号", "物流订单号(唯一标识)", 180, K::Text},
        {"快递单号", "面单号（必填）", 150, K::Text},
        {"品名", "商品名称(必填)", 200, K::Left},
        {"总数量", "数量（必填）", 150, K::Centre, true},
        {"姓名", "买家姓名（必填）", 150, K::Left},
        {"省", "买家收货省（必填）", 150, K::Left},
        {"城市", "买家收货市（必填）", 150, K::Left},
        {"区", "买家收货区（必填）", 150, K::Left},
        {"详细地址", "买家收货地址（必填）", 200, K::Left},
        {"手机", "买家手机号码（必填）", 180, K::Left},
        {"shop:姓名", "发件人（必填）", 150, K::Left},
        {"shop:电话", "发件人电话（必填）", 150, K::Left},
        {"shop:省", "发件人省（必填）", 150, K::Left},
        {"shop:城市", "发件人市（必填）", 150, K::Left},
        {"shop:区县", "发件人区（必填）", 150, K::Left},
        {"shop:详址", "发件地址（必填）", 200, K::Left},
        {"shop:邮编", "发件人邮编（必填）", 150, K::Left},
        {"目的地", "大头笔（必填）", 150, K::Left},
        {"代收金额", "代收货款", 150, K::Centre, true},
        {"卖家备注", "备注", 150, K::Left},
        {"邮编", "买家邮编", 150, K::Left},
        {"固话", "买家电话", 150, K::Left},
        {"重量", "重量(KG)", 150, K::Centre, true},
        {"保价金额", "保价金额", 150, K::Centre, true},
    };
}

bool isPlatformChannel(const QString& channel)
{
    return channel == QStringLiteral("TB") || channel == QStringLiteral("TM");
}

QString exportCellText(const QString& field, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    auto timeText = [](const QDateTime& t) {
        return t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd"))
                                       : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().isValid() ? timeText(v.toDateTime()) : QString();
    // These two fields may hold an OLE date number or text. Text that does not parse as a number
    // is passed on as it stands, and 0 means no date and gives an empty cell.
    if (field == QStringLiteral("printime") || field == QStringLiteral("sendtime")) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            return v.toString();
        return d == 0 ? QString() : timeText(vt::db::fromOleDate(d));
    }
    if (v.typeId() == QMetaType::Double)
        return generalNumberText(v.toDouble());
    return v.toString();
}

namespace {

// A value a spreadsheet would run as a formula: beginning with "=", "+", "-", "@", a tab or a
// carriage return, other than a plain number.
bool runsAsFormula(const QString& v)
{
    if (v.isEmpty())
        return false;
    const QChar first = v.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' && first != u'\r')
        return false;
    bool number = false;
    v.toDouble(&number);
    return !number || v.contains(u'e', Qt::CaseInsensitive) || v.contains(u'\t') || v.contains(u'\r');
}

// The style rule of the text cells: the text number format, which Excel, WPS and LibreOffice
// take from a class (LibreOffice reads no inline style).
const char kTextRule[] = "td.t{mso-number-format:\"\\@\";}";

// The opening of a data cell: text, unless a number column holds a plain number (or nothing).
QString cellOpen(const ExportColumn& column, bool custom, const QString& value)
{
    // The flag and the value decide the text mark, not CellKind::Text, which aligns left just as
    // CellKind::Left does. In a number column "12.50" stays unmarked, while "1,200" or "007" is
    // marked as text.
    const bool number = column.number && (value.isEmpty() || isPlainNumber(value));
    QString s = column.cell == CellKind::Right    ? QStringLiteral("<td align='right'")
                : column.cell == CellKind::Centre ? QStringLiteral("<td align='center'")
                                                  : QStringLiteral("<td align='left'");
    if (custom)
        s += QStringLiteral(" valign='bottom'");
    if (!number)
        s += QStringLiteral(" class='t' style= 'vnd.ms-excel.numberformat:@'");
    return s + u'>';
}

// Adds the data rows and closes the table and body the caller opened. The columns set the cell
// count: a short row is filled up with empty cells, and surplus values are dropped.
QString body(const QList<ExportColumn>& columns, const QList<QStringList>& rows, bool custom)
{
    QString s;
    for (const QStringList& r : rows) {
        s += QStringLiteral("<tr>");
        for (int c = 0; c < columns.size(); ++c)
            s += cellOpen(columns[c], custom, r.value(c)) + r.value(c).toHtmlEscaped() + QStringLiteral("</td>");
        s += QStringLiteral("</tr>");
    }
    s += QStringLiteral("</table></body>");
    return s;
}

} // namespace

QByteArray exportHtml(const QList<ExportColumn>& columns, const QList<QStringList>& rows)
{
    QString s = QStringLiteral(
        "<meta http-equiv='Content-Type' content='text/html; charset=gbk'><style type='text/css'><!--"
        ".STYLE1 {font-size: 16px;}@page{margin:.98in .2in .98in .2in;mso-header-margin:.51in;mso-footer-margin:.51in;}")
        + QLatin1String(kTextRule) + QStringLiteral("--></style><body><table width='92%' border='1' align='center'><tr>");
    for (const ExportColumn& c : columns)
        s += QStringLiteral("<td width='%1' align='center'>").arg(c.width) + c.heading.toHtmlEscaped() + QStringLiteral("</td>");
    s += QStringLiteral("</tr>") + body(columns, rows, false);
    return vt::text::toGbk(s);
}

// Differs from exportHtml in its head element, landscape page, smaller type and bottom-aligned
// cells; the rows go through the same body().
QByteArray customExportHtml(const QList<ExportColumn>& columns, const QList<QStringList>& rows)
{
    QString s = QStringLiteral(
        "<head><meta http-equiv='Content-Type' content='text/html; charset=gb2312' />"
        "<style type='text/css'><!--.STYLE1 {font-size: 11px}.STYLE2 {font-size: 11px}"
        "@page{margin:.98in .2in .98in .2in;mso-header-margin:.51in;mso-footer-margin:.51in;"
        "mso-page-orientation:landscape;}body,td,th{font-size:11px;}")
        + QLatin1String(kTextRule) + QStringLiteral("--></style></head><body><table width='92%' border='1' align='center'><tr>");
    for (const ExportColumn& c : columns)
        s += QStringLiteral("<td width='%1' align='center' valign='bottom'>").arg(c.width) + c.heading.toHtmlEscaped()
            + QStringLiteral("</td>");
    s += QStringLiteral("</tr>") + body(columns, rows, true);
    return vt::text::toGbk(s);
}

bool isPlainNumber(const QString& v)
{
    // "-0.5" and "120" pass; "007", "+5", ".5", "1e3" and a whole part of 16 digits do not.
    // Refusing leading zeros keeps codes intact, and a double holds any 15-digit whole number
    // exactly.
    static const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.[0-9]{1,15})?$"));
    return plain.match(v).hasMatch();
}

QString csvTextCell(const QString& v)
{
    // A negative amount stays a number; a formula becomes text behind an apostrophe.
    return runsAsFormula(v) ? u'\'' + v : v;
}

QByteArray customExportCsv(const QList<QStringList>& rows)
{
    // Quotes a field only when it must: a"b becomes "a""b". It runs after the apostrophe is added,
    // so the apostrophe ends up inside the quotes.
    auto field = [](const QString& v) {
        if (!v.contains(u',') && !v.contains(u'"') && !v.contains(u'\n') && !v.contains(u'\r'))
            return v;
        QString q = v;
        q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + q + u'"';
    };
    // A text column whose value a spreadsheet would read as a number (a phone with its leading 0,
    // a long code) is marked as text as the two number columns are; amounts stay numbers.
    static const QRegularExpression numeric(QStringLiteral("^\\s*[+-]?[0-9]+(\\.[0-9]*)?([eE][+-]?[0-9]+)?\\s*$"));
    const QList<ExportColumn> columns = customExportColumns();
    QStringList heads;
    for (const ExportColumn& c : columns)
        heads << c.heading;
    QString s = heads.join(u',') + QStringLiteral("\r\n");
    for (const QStringList& r : rows) {
        QStringList out;
        for (int i = 0; i < r.size(); ++i) {
            const bool text = i < columns.size() && !columns[i].number;
            // The first two values get the apostrophe even when empty. A text column gets it when
            // the value looks numeric, so 0571 is written '0571. Other values, including those
            // beyond the last column, go through csvTextCell.
            out << field(i < 2 || (text && numeric.match(r[i]).hasMatch()) ? u'\'' + r[i] : csvTextCell(r[i]));
        }
        s += out.join(u',') + QStringLiteral("\r\n");
    }
    return vt::text::toGbk(s);
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile f(path);
    // The chain stops at the first failure. Permissions are narrowed before the bytes go in,
    // flush() hands Qt's buffer to the system before fsync() forces it to disk, and commit()
    // renames last, so a failed earlier step leaves the old file in place.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(bytes) != bytes.size() || !f.flush() || ::fsync(f.handle()) != 0 || !f.commit()) {
        // Read before cancelWriting(), which sets an error text of its own.
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

bool writeXlsx(const QString& path, const QList<ExportColumn>& columns, const QList<QStringList>& rows, QString* error)
{
    // Written beside the target, then renamed over it. The file is made owner-only before the
    // writer fills it (it truncates and keeps the mode), so no other account can open it meanwhile.
    const QString temp = path + QStringLiteral(".part");
    // Clears a leftover of an interrupted run, so its mode and content do not carry over.
    QFile::remove(temp);
    const QByteArray name = QFile::encodeName(temp);
    if (!vt::db::createOwnerOnly(temp)) {
        if (error)
            *error = QStringLiteral("无法创建文件 %1").arg(path);
        return false;
    }
    lxw_workbook_options options = {};
    // In constant-memory mode the library flushes a row once a later one is begun, so cells must
    // be written row by row from the top, as the loops below do.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    if (!book) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("无法创建文件 %1").arg(path);
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    // Text cells carry the text format, so a value typed over one stays text too.
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_error e = LXW_NO_ERROR;
    QByteArray cell;
    for (int c = 0; c < columns.size() && e == LXW_NO_ERROR; ++c) {
        cell = columns[c].heading.toUtf8();
        e = worksheet_write_string(sheet, 0, lxw_col_t(c), cell.constData(), nullptr);
    }
    for (int r = 0; r < rows.size() && e == LXW_NO_ERROR; ++r) {
        const QStringList& row = rows[r];
        for (int c = 0; c < row.size() && e == LXW_NO_ERROR; ++c) {
            const QString& v = row[c];
            if (v.isEmpty())
                continue;
            if (c < columns.size() && columns[c].number && isPlainNumber(v)) {
                e = worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(), nullptr);
                continue;
            }
            cell = v.toUtf8();
            e = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), cell.constData(), text);
        }
    }
    // Closing writes the package and frees the book, so it must run after a failed cell write too.
    // The earlier error is the one reported.
    const lxw_error closed = workbook_close(book);
    if (e == LXW_NO_ERROR)
        e = closed;
    if (e != LXW_NO_ERROR) {
        QFile::remove(temp);
        if (error)
            *error = QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    // The library has closed its own handle, so the file is reopened to sync it before the rename.
    QFile tf(temp);
    if (tf.open(QIODevice::ReadOnly)) {
        ::fsync(tf.handle());
        tf.close();
    }
    // Both names are in one directory, so the rename swaps the file in one step, replacing an
    // existing target.
    if (std::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

} // namespace vt::transfer
