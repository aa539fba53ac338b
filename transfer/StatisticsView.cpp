/*
 * Shows statistics results as a table and as bar charts. StatsTableModel keeps a column list and a
 * row set, where each column names the row field its cells show; a change to either is a full
 * model reset, so attached views reload. StatsHeader draws a sort arrow that moves only through
 * setMarker and sorts nothing itself. BarChart keeps the list last given to it and works out its
 * layout afresh on each paint.
 */
#include "transfer/StatisticsView.h"

#include "transfer/Exports.h"

#include <QPainter>

namespace vt::transfer {

StatsHeader::StatsHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

// Column -1 matches no section, so indicatorOf then returns None for each title.
void StatsHeader::setMarker(int column, Qt::SortOrder order)
{
    column_ = column;
    order_ = order;
    viewport()->update();
}

QStyleOptionHeader::SortIndicator StatsHeader::indicatorOf(int column) const
{
    // Qt's own indicator draws a descending column with an upward arrow; sellers read ▲ as
    // smallest first.
    if (column != column_)
        return QStyleOptionHeader::None;
    return order_ == Qt::DescendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
}

void StatsHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    // The base call fills the whole option, sort indicator included, so the marker has to be
    // written after it.
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    option->sortIndicator = indicatorOf(logicalIndex);
}

StatsTableModel::StatsTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void StatsTableModel::setColumns(const QList<Column>& columns)
{
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

void StatsTableModel::setRows(const RowSet& rows)
{
    beginResetModel();
    rows_ = rows;
    // Set even for an empty row set: it tells that a result is open, not that it has rows. close()
    // clears it but leaves columns_ in place.
    active_ = true;
    endResetModel();
}

void StatsTableModel::close()
{
    beginResetModel();
    rows_ = RowSet();
    active_ = false;
    endResetModel();
}

int StatsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_.rowCount();
}

int StatsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant StatsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return exportCellText(QString(), rows_.value(index.row(), columns_[index.column()].field));
}

QVariant StatsTableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (o == Qt::Vertical)
        return section + 1;
    return section < columns_.size() ? QVariant(columns_[section].title) : QVariant();
}

BarChart::BarChart(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title)
{
    setMinimumSize(240, 160);
}

void BarChart::setBars(const QList<QPair<QString, double>>& bars)
{
    bars_ = bars;
    update();
}

void BarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0xFF, 0xFF, 0xFF));
    p.setPen(QColor(0xDD, 0xDD, 0xDD));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Taken before the bold title font is set, so fm measures the labels and values in the font
    // they are drawn in.
    const QFontMetrics fm = p.fontMetrics();
    const int line = fm.height();
    p.setPen(QColor(0x33, 0x33, 0x33));
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(QRect(8, 6, width() - 16, line), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(font());
    if (bars_.isEmpty()) {
        p.setPen(QColor(0x99, 0x99, 0x99));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("暂无数据"));
        return;
    }
    double top = 0;
    int labelWidth = 0;
    for (const auto& b : bars_) {
        top = qMax(top, b.second);
        labelWidth = qMax(labelWidth, fm.horizontalAdvance(b.first));
    }
    labelWidth = qMin(labelWidth + 8, width() / 3);
    const int valueWidth = fm.horizontalAdvance(QStringLiteral("0000000.00")) + 8;
    const int x0 = 8 + labelWidth;
    const int span = qMax(10, width() - x0 - valueWidth - 8);
    const int y0 = 12 + line;
    const int step = qMax(line + 4, qMin(2 * line, (height() - y0 - 6) / int(bars_.size())));
    const QColor colours[] = {QColor(0x3B, 0x7D, 0xC4), QColor(0x5B, 0xA8, 0xE0)};
    for (int i = 0; i < bars_.size(); ++i) {
        const int y = y0 + i * step;
        if (y + step > height())
            break;
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(QRect(4, y, labelWidth - 4, step - 2), Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(bars_[i].first, Qt::ElideRight, labelWidth - 4));
        // Widths are relative to the largest value: with span 200 and top 50, a value of 20 gets
        // 80 pixels. Negative values count as 0, and a zero width still draws a one-pixel bar. The
        // test on top avoids a division by zero when no value is positive.
        const int w = top > 0 ? int(span * qMax(0.0, bars_[i].second) / top) : 0;
        p.fillRect(QRect(x0, y + 2, qMax(w, 1), step - 6), colours[i % 2]);
        p.drawText(QRect(x0 + w + 4, y, valueWidth, step - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   exportCellText(QString(), bars_[i].second));
    }
}

} // namespace vt::transfer
