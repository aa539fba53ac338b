/*
 * Holds the variables and rows a report prints from and finds the value behind a name in an
 * expression. ReportContext::resolve asks its sources in a fixed order, and the first that knows
 * the name wins. A DataSet answers from its current row, and std::nullopt from it lets the search
 * go on.
 */
#include "platform/report/ReportData.h"
#include "platform/text/Clock.h"
#include <QDate>
#include <QTime>

namespace vt::report {

void DataSet::setFields(const QStringList& fields)
{
    fields_ = fields;
    index_.clear();
    // Of two fields with the same name the first keeps it.
    for (int i = 0; i < fields.size(); ++i)
        if (!index_.contains(fields[i]))
            index_.insert(fields[i], i);
}

int DataSet::fieldIndex(const QString& name) const { return index_.value(name, -1); }

std::optional<QVariant> DataSet::value(const QString& field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        return std::nullopt;
    // A known field without a row is an empty text, not nullopt, so the search ends here instead
    // of taking a like-named field elsewhere.
    if (current_ < 0 || current_ >= rows_.size())
        return QVariant(QString());
    return rows_[current_].value(i);
}

QVariant DataSet::value(int row, int field) const
{
    if (row < 0 || row >= rows_.size())
        return QVariant();
    return rows_[row].value(field);
}

DataSet* ReportContext::dataSet(const QString& alias) const
{
    auto it = dataSets_.constFind(alias);
    return it == dataSets_.constEnd() ? nullptr : it->get();
}

std::optional<QVariant> ReportContext::resolve(const QString& name) const
{
    auto v = variables_.constFind(name);
    if (v != variables_.constEnd())
        return QVariant(*v);
    const int dot = name.indexOf(u'.');
    // Splits at the first dot: "a.b.c" is field "b.c" of "a". If that fails, the whole name is
    // tried below.
    if (dot > 0) {
        if (DataSet* ds = dataSet(name.left(dot)))
            if (auto r = ds->value(name.mid(dot + 1)))
                return r;
    }
    if (!activeDataSet.isEmpty())
        if (DataSet* ds = dataSet(activeDataSet))
            if (auto r = ds->value(name))
                return r;
    if (DataSet* ds = dataSet(reportDataSet))
        if (auto r = ds->value(name))
            return r;
    // System names come last, so a variable or field called DATE hides the date.
    if (name == QLatin1String("PAGE#"))
        return QVariant(pageNumber);
    if (name == QLatin1String("TOTALPAGES"))
        return QVariant(kTotalPagesMarker);
    if (name == QLatin1String("LINE#"))
        return QVariant(lineNumber);
    if (name == QLatin1String("DATE"))
        return QVariant(vt::text::Clock::today().toString(QStringLiteral("yyyy/MM/dd")));
    if (name == QLatin1String("TIME"))
        return QVariant(vt::text::Clock::time().toString(QStringLiteral("HH:mm:ss")));
    return std::nullopt;
}

} // namespace vt::report
