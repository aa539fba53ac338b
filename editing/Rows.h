#pragma once
// The rows of one query read into memory at once, addressed like a dataset (1-based rows,
// fields by position); cheaper than a dataset for a pass that only reads them.
#include "platform/db/Statement.h"

#include <QStringList>
#include <QVariant>
#include <vector>

namespace vt::editing {

struct Rows {
    QStringList names;
    std::vector<QVariantList> rows;

    static Rows read(vt::db::Connection& c, const QString& jetSql)
    {
        Rows t;
        vt::db::Statement q(c, jetSql);
        const int n = q.columnCount();
        for (int i = 0; i < n; ++i)
            t.names << q.columnName(i);
        while (q.next()) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row << q.value(i);
            t.rows.push_back(std::move(row));
        }
        return t;
    }
    int recordCount() const { return int(rows.size()); }
    int fieldIndex(const char* name) const { return names.indexOf(QString::fromUtf8(name)); }
    int fieldIndex(const QString& name) const { return names.indexOf(name); }
    const QVariant& valueAt(int recNo, int field) const { return rows[size_t(recNo - 1)][field]; }
};

} // namespace vt::editing
