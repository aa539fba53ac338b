#pragma once
// The statistics page's result table (MemTableEh4) and its bar charts.
#include "transfer/QueryWorker.h"

#include <QAbstractTableModel>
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
