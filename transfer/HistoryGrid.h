#pragma once
// The history list's rows (MemTableEh3): every column of the listed history rows, shown in the
// page's sixteen columns.
#include "transfer/QueryWorker.h"

#include <QAbstractTableModel>
#include <QColor>

namespace vt::transfer {

struct HistoryColumn {
    QString field;
    QString title;
    int width;
};

// Display text of a stored value: date-time numbers of printime and sendtime as
// "yyyy-MM-dd HH:mm:ss" (the date alone at midnight, empty for 0 or none), numbers in general
// format, NULL as empty text.
QString historyCellText(const QString& field, const QVariant& v);

class HistoryGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryGridModel(QObject* parent = nullptr);
    static QList<HistoryColumn> designColumns();

    void setRows(RowSet rows);
    void clear();
    bool active() const { return active_; }
    const RowSet& rows() const { return rows_; }
    int recordCount() const { return rows_.rowCount(); }
    QVariant value(int row, const QString& field) const { return rows_.value(row, field); }
    void setValue(int row, const QString& field, const QVariant& v);
    // Removes every listed row whose field has the value.
    void removeWhere(const QString& field, const QVariant& value);

    // The second column shows printime or sendtime.
    void setTimeColumn(bool shipTime);
    void setZebra(bool on);
    const QList<HistoryColumn>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    QList<HistoryColumn> columns_;
    QVector<int> fieldOf_;
    RowSet rows_;
    bool active_ = false;
    bool zebra_ = false;
    void mapFields();
};

} // namespace vt::transfer
