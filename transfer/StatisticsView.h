#pragma once
// The statistics page's result table (MemTableEh4) and its bar charts.
#include "transfer/QueryWorker.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QWidget>

namespace vt::transfer {

class StatsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
    };
    explicit StatsTableModel(QObject* parent = nullptr);
    void setColumns(const QList<Column>& columns);
    void setRows(const RowSet& rows);
    void close();
    bool active() const { return active_; }
    const RowSet& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    QList<Column> columns_;
    RowSet rows_;
    bool active_ = false;
};

// Grid titles whose sort marker is set only by the statement that ordered the rows: ▼ over the
// column the list runs largest first by, ▲ smallest first; a click on a title never moves it.
class StatsHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit StatsHeader(QWidget* parent = nullptr);
    // The list is now ordered by `column` (-1: by none).
    void setMarker(int column, Qt::SortOrder order);
    int markedColumn() const { return column_; }
    // What the title of `column` draws.
    QStyleOptionHeader::SortIndicator indicatorOf(int column) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
    int column_ = -1;
    Qt::SortOrder order_ = Qt::DescendingOrder;
};

// Horizontal bars with their labels and values, largest first as given.
class BarChart : public QWidget {
    Q_OBJECT
public:
    explicit BarChart(const QString& title, QWidget* parent = nullptr);
    void setBars(const QList<QPair<QString, double>>& bars);
    const QList<QPair<QString, double>>& bars() const { return bars_; }
    QSize sizeHint() const override { return {320, 240}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QList<QPair<QString, double>> bars_;
};

} // namespace vt::transfer
