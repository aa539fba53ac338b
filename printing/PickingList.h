#pragma once
// The picking list (备货单): article quantities summed over the listed orders, and its exports.
#include <QByteArray>
#include <QList>
#include <QString>

namespace vt::db { class Connection; class Dataset; }

namespace vt::printing {

struct PickingRow {
    QString name;   // 品名
    QString code;   // 商家编码
    QString props;   // 规格
    QString count;  // 数量, as the database gives the sum
};

// "select 品名,商家编码,规格,sum(数量) as 数量 from shou where " + condition + " group by ...".
QString pickingListSql(const QString& condition);
// The rows of the picking list in the order the database returns them. Throws vt::db::DbError.
QList<PickingRow> readPickingList(vt::db::Connection& c, const QString& condition);
// The same from the rows of pickingListSql read elsewhere (off the window's thread).
QList<PickingRow> pickingRows(vt::db::Dataset& q);

// book.xls: an HTML table as GBK bytes without line breaks; the cells' text is escaped.
QByteArray pickingListHtml(const QList<PickingRow>& rows);
// Writes an xlsx workbook with a header row and one row per article; false with *error set.
bool writePickingListXlsx(const QString& path, const QList<PickingRow>& rows, QString* error);

} // namespace vt::printing
