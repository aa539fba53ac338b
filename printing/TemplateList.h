#pragma once
// An in-memory template list with cached updates (MemTableEh1 of the template windows): all rows
// of a list statement, a current row, edits kept until applyUpdates() writes them to report.
#include "platform/db/Dataset.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <memory>

namespace vt::printing {

// The list's events, handled by the template window that shows it.
class TemplateListEvents {
public:
    // The current row moved, or the rows were read.
    virtual void afterScroll() = 0;
    // A row was posted (1-based record number).
    virtual void afterPost(int recNo) = 0;

protected:
    ~TemplateListEvents() = default;
};

class TemplateList : public QAbstractTableModel {
    Q_OBJECT
public:
    TemplateList(TemplateListEvents& events, QObject* parent);
    ~TemplateList() override;

    // Shown columns: field and title.
    void setColumns(const QList<QPair<QString, QString>>& columns);

    // Reads every row of the statement; throws vt::db::DbError. Pending edits are dropped.
    void open(vt::db::Connection* c, const QString& sql);
    void close();
    // Drops pending edits and reads the rows again (close and open).
    void reload();
    bool active() const { return active_; }

    int recordCount() const { return int(rows_.size()); }
    int recNo() const { return recNo_; }  // 1-based, 0 when empty
    bool moveTo(int recNo);
    void first() { moveTo(1); }
    void last() { moveTo(recordCount()); }
    bool locate(const QString& field, const QVariant& value); // exact; stays when not found

    QVariant value(const QString& field) const { return valueAt(recNo_, field); }
    QString asString(const QString& field) const { return value(field).toString(); }
    QVariant valueAt(int recNo, const QString& field) const;
    // Changes the current row in memory (an edit and post of the row).
    void setValue(const QString& field, const QVariant& v) { setValueAt(recNo_, field, v); }
    void setValueAt(int recNo, const QString& field, const QVariant& v);

    bool hasPendingChanges() const { return !changed_.isEmpty(); }
    // Writes the changed fields of every changed row to its report row, in one transaction.
    // Throws vt::db::DbError (nothing is written then, and the edits stay pending).
    void applyUpdates();
    // Sets the current row's (or the row's) field to a value report holds already: written back
    // at once unless other edits are pending (they wait for their own apply); a failed write is let be.
    void setStoredValue(const QString& field, const QVariant& v) { setStoredValueAt(recNo_, field, v); }
    void setStoredValueAt(int recNo, const QString& field, const QVariant& v);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TemplateListEvents& events_;
    std::unique_ptr<vt::db::Dataset> source_;
    QStringList fields_;
    QVector<QVector<QVariant>> rows_;
    QHash<int, QSet<int>> changed_; // row index -> changed field indexes
    QList<QPair<QString, QString>> columns_;
    int recNo_ = 0;
    bool active_ = false;
};

} // namespace vt::printing
