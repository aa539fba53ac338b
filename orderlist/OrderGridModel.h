#pragma once
// The grid table of the order list: an in-memory copy of the order-list query's rows with the
// grid's columns. Edits stay here until the main window writes them to shou by row id.
#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <functional>

namespace vt::db { class Dataset; }

namespace vt::orderlist {

class PictureCache;

struct GridColumn {
    QString field;
    QString title;
    int width = 60; // design pixels
};

class OrderGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit OrderGridModel(QObject* parent = nullptr);

    // The 24 design columns.
    static QList<GridColumn> designColumns();

    // Re-reads every row of the dataset (an open order-list query); leaves it on its first row.
    void open(vt::db::Dataset& list);
    void close();
    bool active() const { return active_; }
    int recordCount() const { return int(rows_.size()); }

    const QList<GridColumn>& columns() const { return columns_; }
    int columnOf(const QString& field) const; // -1 when the grid has no such column
    void setColumnField(int column, const QString& field, const QString& title);
    // Picture column before 品名 (at the end when there is none); removes the first one.
    void insertPictureColumn(int width);
    void removePictureColumn();

    // Row values by field name (any field of the list statement that the grid keeps).
    QVariant value(int row, const QString& field) const;
    void setValue(int row, const QString& field, const QVariant& v);
    // One value into a field of many rows at once, for rows whose source (the list query or
    // shou) already holds it: rows not yet read are left to read it there.
    void setValues(const QVector<int>& rows, const QString& field, const QVariant& v);
    qint64 rowId(int row) const;
    int rowOfId(qint64 id) const; // -1 when not listed

    void setReadOnly(bool ro) { readOnly_ = ro; }
    bool readOnly() const { return readOnly_; }
    void setColumnReadOnly(int column, bool ro);

    void setPictures(PictureCache* cache);
    bool picturesShown() const { return columnOf(QStringLiteral("pic")) >= 0; }

    // Called after a cell was changed through the grid's editor (the post of a grid row): the
    // model's event, set by the order page that owns it.
    std::function<void(int row, const QString& field)> afterEdit;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void pictureReady(const QString& url);
    // Rows are read from the list when first needed: from the query while it still holds the
    // same statement and the same id at that position, else by id from shou.
    void ensureRow(int row) const;

    QList<GridColumn> columns_;
    QStringList fields_;                // the fields kept per row
    QHash<QString, int> fieldIndex_;
    mutable QVector<QVector<QVariant>> rows_; // empty until read
    QVector<qint64> ids_;
    QHash<qint64, int> idRow_;
    vt::db::Dataset* source_ = nullptr;
    QString sourceSql_;
    QVector<char> present_;
    QSet<QString> readOnlyFields_;
    bool readOnly_ = true;
    bool active_ = false;
    PictureCache* pictures_ = nullptr;
};

} // namespace vt::orderlist

// The main window's grid table (MemTableEh1): the grid model with its picture cache.
class OrderGridTable : public vt::orderlist::OrderGridModel {
    Q_OBJECT
public:
    explicit OrderGridTable(QObject* parent = nullptr);
    vt::orderlist::PictureCache* Pictures = nullptr;
};
