#include "transfer/QueryWorker.h"

#include "platform/db/Statement.h"

#include <QHash>
#include <vector>

namespace vt::transfer {

int RowSet::fieldIndex(const QString& name) const
{
    const int i = int(fields.indexOf(name));
    if (i >= 0)
        return i;
    for (int k = 0; k < fields.size(); ++k)
        if (fields[k].compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

QVariant RowSet::value(int row, const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0 || row < 0 || row >= rows.size())
        return QVariant();
    return rows[row][f];
}

QList<RowSet> runQueries(const QString& databasePath, const QList<BoundSql>& statements, QString* error,
                         const std::atomic_bool* stop)
{
    QList<RowSet> out;
    try {
        vt::db::Connection c;
        QString err;
        if (!c.open(databasePath, &err)) {
            if (error)
                *error = QStringLiteral("历史数据库打开失败！\n") + err;
            return out;
        }
        // The statements read their pages once: SQLite's default page cache recycles its pages
        // instead of allocating fresh memory for every page of a scan.
        c.execNative(QStringLiteral("PRAGMA cache_size=-2000"));
        // A sort that outgrows that cache keeps its runs in memory instead of temporary files.
        c.execNative(QStringLiteral("PRAGMA temp_store=MEMORY"));
        for (const BoundSql& s : statements) {
            vt::db::Statement st(c, s.sql);
            for (const auto& [name, value] : s.params)
                if (st.parameterIndex(name) > 0)
                    st.bind(name, value);
            RowSet set;
            const int n = st.columnCount();
            for (int i = 0; i < n; ++i)
                set.fields << st.columnName(i);
            // A text that repeats down a column (a channel, a province, goods) is kept once and
            // shared by its rows; a column stops sharing once it has shown too many texts.
            constexpr int kShared = 1024;
            std::vector<QHash<QString, QVariant>> shared(static_cast<size_t>(n));
            std::vector<bool> sharing(static_cast<size_t>(n), true);
            while (st.next()) {
                if (stop && *stop)
                    return out;
                QVector<QVariant> row(n);
                for (int i = 0; i < n; ++i) {
                    QVariant v = st.value(i);
                    if (sharing[i] && v.typeId() == QMetaType::QString) {
                        QHash<QString, QVariant>& texts = shared[i];
                        const auto it = texts.constFind(v.toString());
                        if (it != texts.constEnd())
                            v = *it;
                        else if (texts.size() < kShared)
                            texts.insert(v.toString(), v);
                        else
                            sharing[i] = false;
                    }
                    row[i] = std::move(v);
                }
                set.rows.append(std::move(row));
            }
            out.append(std::move(set));
        }
    } catch (const vt::db::DbError& e) {
        if (error)
            *error = e.message();
    }
    return out;
}

QueryWorker::QueryWorker(const QString& databasePath, const QList<BoundSql>& statements, QObject* parent)
    : QThread(parent), path_(databasePath), statements_(statements)
{
}

QueryWorker::~QueryWorker()
{
    stop();
    wait();
}

void QueryWorker::stop()
{
    stop_ = true;
}

void QueryWorker::run()
{
    results_ = runQueries(path_, statements_, &error_, &stop_);
}

} // namespace vt::transfer
