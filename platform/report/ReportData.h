#pragma once
// Data for a render: named data sets (rows in memory), the dictionary of variables,
// and name resolution for expressions.
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>

namespace vt::report {

class DataSet {
public:
    DataSet() = default;
    explicit DataSet(const QStringList& fields) { setFields(fields); }

    void setFields(const QStringList& fields);
    const QStringList& fields() const { return fields_; }
    int fieldIndex(const QString& name) const; // -1 when absent
    void addRow(const QVector<QVariant>& row) { rows_.append(row); }
    void clear() { rows_.clear(); current_ = 0; }
    int rowCount() const { return int(rows_.size()); }
    int current() const { return current_; }
    void setCurrent(int row) { current_ = row; }
    // Value of a field in the current row; nullopt when the field is unknown or there is no row.
    std::optional<QVariant> value(const QString& field) const;
    QVariant value(int row, int field) const;

private:
    QStringList fields_;
    QHash<QString, int> index_;
    QVector<QVector<QVariant>> rows_;
    int current_ = 0;
};

class ReportContext {
public:
    // Dictionary variables, every value a text.
    void setVariable(const QString& name, const QString& value) { variables_.insert(name, value); }
    QString variable(const QString& name) const { return variables_.value(name); }
    bool hasVariable(const QString& name) const { return variables_.contains(name); }
    const QHash<QString, QString>& variables() const { return variables_; }
    void clearVariables() { variables_.clear(); }

    void setDataSet(const QString& alias, std::shared_ptr<DataSet> ds) { dataSets_.insert(alias, std::move(ds)); }
    DataSet* dataSet(const QString& alias) const;
    QStringList dataSetNames() const { return dataSets_.keys(); }

    // The report-level data set: page objects read its current row.
    QString reportDataSet;

    // Resolves a name in an expression: variables, "alias.field", a field of the active data set,
    // a field of the report data set, then the system names PAGE#, TOTALPAGES, LINE#, DATE, TIME.
    std::optional<QVariant> resolve(const QString& name) const;

    // Render state read by resolve().
    QString activeDataSet;
    int pageNumber = 1;
    int lineNumber = 0;

private:
    QHash<QString, QString> variables_;
    QHash<QString, std::shared_ptr<DataSet>> dataSets_;
};

// Marker left in texts for the page count, replaced once all pages are known.
inline const QString kTotalPagesMarker = QStringLiteral("\x01TOTALPAGES\x01");

} // namespace vt::report
