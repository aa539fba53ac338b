/*
 * Sums article quantities over the orders matching a condition and turns the result into an HTML
 * table or an xlsx workbook. pickingListSql builds the grouped query; readPickingList runs it and
 * passes the open dataset to pickingRows, which also accepts a dataset opened elsewhere. Both
 * exports take the rows in the order given and keep no state between calls. They differ in the
 * quantity: HTML repeats the database's text, while the workbook stores a number where the text
 * parses as one.
 */
#include "printing/PickingList.h"
#include "platform/db/Dataset.h"
#include "platform/text/Gbk.h"

#include <xlsxwriter.h>

namespace vt::printing {

// The condition is inserted as SQL text and must be a complete, non-empty expression without a
// sort, because the group by clause follows directly after it.
QString pickingListSql(const QString& condition)
{
    return QStringLiteral("select 品名,商家编码,规格,sum(数量) as 数量 from shou where ") + condition
           + QStringLiteral(" group by 品名,商家编码,规格");
}

QList<PickingRow> readPickingList(vt::db::Connection& c, const QString& condition)
{
    vt::db::Dataset q(&c);
    q.setSql(pickingListSql(condition));
    q.open();
    return pickingRows(q);
}

QList<PickingRow> pickingRows(vt::db::Dataset& q)
{
    QList<PickingRow> rows;
    // Starting with first() collects the whole dataset even if it was already moved; afterwards it
    // stands at its end. An empty dataset gives an empty list.
    for (q.first(); !q.eof(); q.next())
        rows.append({q.asString(QStringLiteral("品名")), q.asString(QStringLiteral("商家编码")),
                     q.asString(QStringLiteral("规格")), q.asString(QStringLiteral("数量"))});
    return rows;
}

QByteArray pickingListHtml(const QList<PickingRow>& rows)
{
    // Escapes quotes too: a cell's text never ends its tag or attribute.
    auto cell = [](const QString& s) { return s.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;")); };
    // The charset named here must agree with the GBK conversion at the end of the function, or the
    // Chinese headings become unreadable.
    QString html = QStringLiteral(
        "<meta http-equiv='Content-Type' content='text/html; charset=gbk'><style type='text/css'><!--"
        ".STYLE1 {font-size: 16px;}"
        "@page{margin:.98in .2in .98in .2in;mso-header-margin:.51in;mso-footer-margin:.51in;}"
        "td.t{mso-number-format:\"\\@\";}--></style><body><table width='92%' border='1' align='center'>"
        "<tr><td width='5000' align='center'>品名</td><td width='80' align='center'>商家编码</td>"
        "<td width='230' align='center'>规格属性</td><td width='60' align='center'>数量</td></tr>");
    for (const PickingRow& r : rows) {
        // Line breaks inside a cell would break the one-line file.
        auto flat = [&](const QString& s) { return cell(QString(s).replace(u'\r', u' ').replace(u'\n', u' ')); };
        // Name, code and variant are text in every spreadsheet program (a class, as LibreOffice
        // reads no inline style): no formula runs, no leading zero or date is made of them.
        html += QStringLiteral("<tr><td align='left' class='t'>") + flat(r.name)
                + QStringLiteral("</td><td align='left' class='t' style= 'vnd.ms-excel.numberformat:@'>") + flat(r.code)
                + QStringLiteral("</td><td align='left' class='t'>") + flat(r.props)
                + QStringLiteral("</td><td align='right'>") + flat(r.count) + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table></body>");
    return vt::text::toGbk(html);
}

bool writePickingListXlsx(const QString& path, const QList<PickingRow>& rows, QString* error)
{
    const QByteArray file = path.toUtf8();
    lxw_workbook* book = workbook_new(file.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("无法创建文件 %1").arg(path);
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, "备货单");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const char* heads[] = {"品名", "商家编码", "规格属性", "数量"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), heads[c], bold);
    worksheet_set_column(sheet, 0, 0, 40, nullptr);
    worksheet_set_column(sheet, 1, 2, 20, nullptr);
    // Row 0 holds the headings, so the articles start at row 1.
    lxw_row_t r = 1;
    for (const PickingRow& row : rows) {
        // The code stays text so leading zeros survive; the quantity is a number.
        const QByteArray name = row.name.toUtf8(), code = row.code.toUtf8(), props = row.props.toUtf8();
        worksheet_write_string(sheet, r, 0, name.constData(), nullptr);
        worksheet_write_string(sheet, r, 1, code.constData(), nullptr);
        worksheet_write_string(sheet, r, 2, props.constData(), nullptr);
        bool ok = false;
        const double n = row.count.toDouble(&ok);
        if (ok)
            worksheet_write_number(sheet, r, 3, n, nullptr);
        else {
            const QByteArray count = row.count.toUtf8();
            worksheet_write_string(sheet, r, 3, count.constData(), nullptr);
        }
        ++r;
    }
    // The library writes the file at this point, so a full disk or a locked path shows up here and
    // not in workbook_new. The call also frees the workbook; book, sheet and bold must not be used
    // afterwards.
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR) {
        if (error)
            *error = QStringLiteral("文件 %1 无法写入：%2").arg(path, QString::fromUtf8(lxw_strerror(e)));
        return false;
    }
    return true;
}

} // namespace vt::printing
