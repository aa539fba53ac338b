#pragma once
// A worker that runs read statements on its own connection to one database file and keeps every
// row it returns. The GUI thread builds the statements (its snapshot of the window), starts the
// worker and takes the rows when it has finished.
#include "transfer/HistoryClauses.h"

#include <QThread>
#include <QVariant>
#include <QVector>
#include <atomic>

namespace vt::transfer {

struct RowSet {
    QStringList fields;
    QVector<QVector<QVariant>> rows;
    int fieldIndex(const QString& name) const;
    QVariant value(int row, const QString& field) const;
};

// Runs the statements in turn; stops at the first failure (error() then holds the message).
// Throws nothing.
QList<RowSet> runQueries(const QString& databasePath, const QList<BoundSql>& statements, QString* error,
                         const std::atomic_bool* stop = nullptr);

class QueryWorker : public QThread {
    Q_OBJECT
public:
    QueryWorker(const QString& databasePath, const QList<BoundSql>& statements, QObject* parent = nullptr);
    ~QueryWorker() override;
    void stop();
    const QList<RowSet>& results() const { return results_; }
    QString error() const { return error_; }
    bool stopped() const { return stop_; }

protected:
    void run() override;

private:
    QString path_;
    QList<BoundSql> statements_;
    QList<RowSet> results_;
    QString error_;
    std::atomic_bool stop_{false};
};

} // namespace vt::transfer
