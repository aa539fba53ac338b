#pragma once
// The order list without its widgets: the list condition, the rows the condition selected and the
// order that is current among them, held by its key. The main window owns one; the grid and the
// commands of the other folders reach the list through it.
#include "orderlist/OrderListClauses.h"
#include "orderlist/OrderListLoad.h"
#include "platform/db/Dataset.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace vt::orderlist {

// The list condition (OrderListFilter): time window, status, field filter, tab and sort, and the
// head and statement made of them. The head and statement are made when the field filter is set
// or cleared and by rebuildStatement(); the other setters change their own part only.
class ListCondition {
public:
    const QString& timeClause() const { return time_; }
    const QString& statusClause() const { return status_; }
    // The field filter's condition as text, for statements passed on.
    const QString& fieldFilterClause() const { return fieldFilter_; }
    // The same with named parameters, as the list statement holds it; params() are their values.
    const QString& listFilterClause() const { return listFilter_; }
    const vt::db::Params& params() const { return params_; }
    const QString& tabClause() const { return tab_; }
    const QString& sortClause() const { return sort_; }
    const QString& listHead() const { return head_; }
    // The list condition without the sort.
    const QString& listStatement() const { return statement_; }
    // 0 newest orders first, 1 oldest first (tmod).
    int timeOrder() const { return timeOrder_; }

    void setTime(const QString& clause) { time_ = clause; }
    void setStatus(const QString& clause) { status_ = clause; }
    void setTab(const QString& clause) { tab_ = clause; }
    void setSort(const QString& clause) { sort_ = clause; }
    void setTimeOrder(int order) { timeOrder_ = order; }
    // The field filter on the time window and status: the head in the filter's form, the statement.
    void setFieldFilter(const FieldFilter& f);
    // No field filter: the row head on the time window and status, the statement with the tab.
    void clearFieldFilter();
    // The head again on the time window and status, keeping its form; the statement with the
    // field filter and the tab.
    void rebuildStatement();

    // Time, status, field filter and tab: the rows of the list, as other statements take them.
    QString condition() const { return time_ + status_ + fieldFilter_ + tab_; }
    // The statement the list runs: listStatement() + sortClause().
    QString statement() const { return statement_ + sort_; }

    bool operator==(const ListCondition&) const = default;

private:
    QString time_, status_, fieldFilter_, listFilter_, tab_, sort_, head_, statement_;
    vt::db::Params params_;
    int timeOrder_ = 0;
};

class OrderList : public QObject {
    Q_OBJECT
public:
    explicit OrderList(QObject* parent = nullptr);
    // Lets every read go and waits for them.
    ~OrderList() override;

    // The newest list condition: the one the next read of the list runs, which the rows shown
    // may not hold yet (a read under way, or one that failed).
    const ListCondition& condition() const { return condition_; }
    // The list condition without the sort, and the sort, of the rows shown: what the read whose
    // rows the list shows asked for. Commands on the orders the seller sees take these.
    const QString& shownCondition() const { return shownCondition_; }
    const QString& shownSort() const { return shownSort_; }
    // The rows the list holds now are those of this condition and sort.
    void setShown(const QString& condition, const QString& sort);
    // Each setter changes its part of the condition (see ListCondition) and signals a change.
    void setCondition(const ListCondition& c);
    void setTime(const QString& clause);
    void setStatus(const QString& clause);
    void setTab(const QString& clause);
    void setSort(const QString& clause);
    void setTimeOrder(int order);
    void setFieldFilter(const FieldFilter& f);
    void clearFieldFilter();
    void rebuildStatement();

    // The rows of the list (ADOQuery1): every column of the listed shou rows, in list order.
    vt::db::Dataset& rows() { return rows_; }
    const vt::db::Dataset& rows() const { return rows_; }
    void setConnection(vt::db::Connection* db) { rows_.setConnection(db); }
    // The parameters of the statement the rows hold (the condition's may have changed since).
    const vt::db::Params& rowsParams() const { return rowsParams_; }
    // The rows of a read made elsewhere (fresh gets the former rows) replace the list's.
    void replaceRows(vt::db::Dataset& fresh, const vt::db::Params& params);
    // Reads the statement on the rows' connection into the rows. Throws DbError; then the rows
    // are closed and the current order stays.
    void readHere(const QString& statement, const vt::db::Params& params);
    // The same statement again.
    void requery();
    // The rows closed on the statement with the condition's parameters, to be opened later.
    void setStatement(const QString& statement);

    // The current order's id; 0 when no order is current. Replaced rows keep it by its key; when
    // it left the list no order is current; a list that had no rows starts on its first order.
    qint64 currentId() const { return currentId_; }
    void setCurrentId(qint64 id);
    // 1-based row of the order with this id in the rows; 0 when it is not listed.
    int rowOf(qint64 id) const;
    // Moves the rows' cursor to the order with this id; false when it is not listed.
    bool moveTo(qint64 id);
    // The ids of the rows, in list order.
    QList<qint64> ids() const;
    // Whether the rows the list holds have this column (an older file lacks some).
    bool hasField(const QString& field) const { return rows_.hasField(field); }
    // A listed order's field as the rows hold it; a null QVariant when the order is not listed.
    QVariant valueOf(qint64 id, const QString& field) const;
    // The order the listed row belongs to, by the merge as stored, whatever the list's sort: the
    // row itself unless it is a further line of a merged order (gid 2 or 3); then the listed row of
    // its tid that is no further line, the one with orderno 1 first. 0 when the row or that head
    // is not listed.
    qint64 headOf(qint64 id) const;
    // The same over rows of the list's shape, by 1-based row; 0 when the head is not among them.
    static int headRow(const vt::db::Dataset& rows, int recNo);
    // Whether a stored gid marks a further line of a merged order.
    static bool isFurtherLine(const QVariant& gid) { return gid.toInt() >= 2; }
    // The ticked orders (gid 1 as the rows hold it), by key, in list order.
    QList<qint64> tickedIds() const;
    // The fields of the listed orders with these ids as the rows hold them, one list per id in
    // the order asked (a null QVariant for a field the rows lack); an id not listed gets an
    // empty list. One pass over the rows.
    QList<QVariantList> valuesOf(const QList<qint64>& ids, const QStringList& fields) const;
    // Writes values to the listed order's row and, by its key, to the database (the rows' cursor
    // is left on it). False when the order is not listed; throws DbError, and then the row keeps
    // its former values.
    bool writeValues(qint64 id, const QList<QPair<QString, QVariant>>& values);
    // Shows values the caller already wrote to the order by its key in the order's row, as if
    // read back (the rows' cursor stays), and signals valuesShown for the grid's copy when the
    // order is listed. False when it is not, or its row is being edited (the rows then keep their
    // values); the database is not written.
    bool showValues(qint64 id, const QList<QPair<QString, QVariant>>& values);

    // Reads off the window's thread. startRead() reads the statement on a connection of its own
    // to the file at path and replaces a read under way, which is let go; once its rows are read
    // (or the statement failed) readLanded() is signalled on the list's thread, for the newest
    // read only. Returns the read's number.
    int startRead(const QString& path, const QString& statement, const vt::db::Params& params);
    // The number of the newest read; a landing of another number is stale.
    int readRun() const { return run_; }
    // The read under way, nullptr when none.
    const OrderListLoad* readUnderWay() const { return load_.get(); }
    // After its landing: the read's rows replace the list's (as replaceRows does), or its failure
    // is returned and the rows stay. The read is let go either way.
    std::optional<vt::db::DbError> takeRead(const vt::db::Params& params);
    // The read under way is let go: it ends and frees what it holds off the window's thread, and a
    // landing of it is stale.
    void dropRead();
    // dropRead(), and waits for every read let go (at quitting).
    void stopReads();

signals:
    void conditionChanged();
    // The rows were replaced; currentId() already names the order current among them, and a
    // change of it follows as currentChanged.
    void rowsReplaced();
    void currentChanged(qint64 id);
    void readLanded(int run);
    // Values written to the order by its key are shown in its row (showValues).
    void valuesShown(qint64 id, const QList<QPair<QString, QVariant>>& values);

private:
    template <typename F> void change(F f);
    // After the rows changed: the current order kept by its key, the signals.
    void rowsChanged(bool hadRows);

    ListCondition condition_;
    QString shownCondition_, shownSort_;
    vt::db::Dataset rows_;
    vt::db::Params rowsParams_;
    qint64 currentId_ = 0;
    // Receives the reads' landings; outlives the reads, whose workers post to it.
    std::unique_ptr<QObject> notifier_ = std::make_unique<QObject>();
    std::unique_ptr<OrderListLoad> load_;                // the read under way
    std::vector<std::unique_ptr<OrderListLoad>> spent_;  // reads let go, freeing what they hold
    int run_ = 0;
};

} // namespace vt::orderlist
