#pragma once
// A worker that runs read statements on its own connection to one database file and keeps every
// row it returns. The GUI thread builds the statements (its snapshot of the window), starts the
// worker and takes the rows when it has finished.
#include "transfer/HistoryClauses.h"

#include <QByteArray>
#include <QThread>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <functional>
#include <vector>

namespace vt::db { class Connection; class Statement; }

namespace vt::transfer {

// The rows a statement returned. Each row's values are kept as the database gave them (numbers,
// and the bytes of texts and blobs) one after another in large blocks, and become QVariants when
// read: a list of many thousand rows costs its bytes, not a QVariant and a QString per value.
// A value read is the one Statement::value() gives for it.
class RowSet {
public:
    QStringList fields;
    int fieldIndex(const QString& name) const;

    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // The value of a row's column; an invalid QVariant outside the rows or columns.
    QVariant at(int row, int column) const;
    QVariant value(int row, const QString& field) const;
    // Replaces one value; the row keeps it as given.
    void setAt(int row, int column, const QVariant& v);
    void removeRow(int row);
    // Appends the statement's current row (every column of `fields`).
    void appendRow(const vt::db::Statement& st);

private:
    // Where each row lies: block << 32 | offset in that block (>= 0), or, once a value of it
    // has been replaced, index -1 - n of edited_.
    std::vector<qsizetype> rows_;
    std::vector<QByteArray> blocks_;
    std::vector<QVector<QVariant>> edited_;
    // Room for a new row of `size` bytes, recorded in rows_.
    char* room(qsizetype size);
    QVector<QVariant> decodedRow(int row) const;
};

// A file another connection holds makes the connection's statements wait up to five seconds,
// as its busy timeout does, but no longer once *stop turns true: a worker stopped while it waits
// on a held file ends at once.
void waitOnBusyUnlessStopped(vt::db::Connection& c, const std::atomic_bool* stop);

// Runs the statements in turn; stops at the first failure (error() then holds the message).
// A raised stop flag interrupts the running statement. Throws nothing.
QList<RowSet> runQueries(const QString& databasePath, const QList<BoundSql>& statements, QString* error,
                         const std::atomic_bool* stop = nullptr);

class QueryWorker : public QThread {
    Q_OBJECT
public:
    QueryWorker(const QString& databasePath, const QList<BoundSql>& statements, QObject* parent = nullptr);
    ~QueryWorker() override;
    // A step run on the worker's thread before the statements, given the stop flag; it returns a
    // message when it failed, and the statements then do not run. Set before start().
    using FirstStep = std::function<QString(const std::atomic_bool& stop)>;
    void setFirstStep(FirstStep step) { first_ = std::move(step); }
    bool hasFirstStep() const { return bool(first_); }
    // A step run after the first step, before the statements, on a connection of its own to the
    // database file; its failure is no failure of the query (the statements still run). Set
    // before start().
    using Preparation = std::function<void(vt::db::Connection&)>;
    void setPreparation(Preparation step) { prepare_ = std::move(step); }
    // The first step's message when it failed (error() holds it as well).
    QString firstStepError() const { return firstError_; }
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
    FirstStep first_;
    QString firstError_;
    Preparation prepare_;
    std::atomic_bool stop_{false};
};

} // namespace vt::transfer
