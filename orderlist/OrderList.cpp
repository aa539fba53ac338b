/*
 * Keeps the list's condition, its rows and the current order, and runs reads in the background.
 * The condition setters work on a copy and signal only a real difference; they do not read rows.
 * Rows arrive through startRead(), the readLanded signal and takeRead(), or directly through
 * readHere() and requery(), and each way ends in rowsChanged(), which settles the current order
 * before signalling. run_ numbers the reads, so the late landing of a replaced one is ignored.
 * Dataset rows count from 1 here, and 0 means not listed.
 */
#include "orderlist/OrderList.h"

#include <QHash>

namespace vt::orderlist {

// Sets the filter in two forms that must stay in step: fieldFilter_ has the values written into
// the text, listFilter_ keeps parameter names and needs params_ with it. The head is made before
// the statement, which is built on it.
void ListCondition::setFieldFilter(const FieldFilter& f)
{
    fieldFilter_ = QStringLiteral(" and ") + inlinedCondition(f);
    listFilter_ = QStringLiteral(" and ") + f.condition;
    params_ = f.params;
    head_ = (f.wholeOrder ? wholeOrderHead() : rowHead()) + time_ + status_;
    statement_ = vt::orderlist::listStatement(head_, listFilter_, tab_);
}

void ListCondition::clearFieldFilter()
{
    fieldFilter_.clear();
    listFilter_.clear();
    params_.clear();
    head_ = rowHead() + time_ + status_;
    statement_ = head_ + tab_;
}

void ListCondition::rebuildStatement()
{
    // The form is read from the old head before it is overwritten, so a whole-order list stays
    // one. params_ needs no change because listFilter_ does not change.
    head_ = (isWholeOrderHead(head_) ? wholeOrderHead() : rowHead()) + time_ + status_;
    statement_ = vt::orderlist::listStatement(head_, listFilter_, tab_);
}

OrderList::OrderList(QObject* parent) : QObject(parent) {}

OrderList::~OrderList() { stopReads(); }

int OrderList::startRead(const QString& path, const QString& statement, const vt::db::Params& params)
{
    // Raises run_ before it is copied, so the new read gets a fresh number. If read 4 is under
    // way, this one becomes 5, and a landing that still carries 4 fails the comparison below.
    dropRead();
    const int run = run_;
    QObject* notifier = notifier_.get();
    // The callback only posts to the notifier; run_ and load_ are looked at in the queued call, on
    // the notifier's thread, and not on the worker.
    load_ = std::make_unique<OrderListLoad>(path, statement, params, [this, notifier, run] {
        QMetaObject::invokeMethod(notifier, [this, run] {
            if (run == run_ && load_ && load_->done())
                emit readLanded(run);
        }, Qt::QueuedConnection);
    });
    return run;
}

// An empty result has two meanings: the rows were replaced, or there was no finished read to take.
// Calling it on readLanded rules out the second.
std::optional<vt::db::DbError> OrderList::takeRead(const vt::db::Params& params)
{
    std::optional<vt::db::DbError> error;
    if (!load_ || !load_->done())
        return error;
    // Copied out first, because the load is released further down.
    error = load_->error();
    // The list's former rows go to the worker, which frees them.
    if (!error)
        replaceRows(load_->rows(), params);
    dropRead();
    return error;
}

void OrderList::dropRead()
{
    ++run_;
    // Only finished reads are destroyed here. One still running stays in spent_, so the caller
    // does not have to wait for it.
    std::erase_if(spent_, [](const auto& l) { return l->finished(); });
    if (load_) {
        load_->release();
        // The move leaves load_ null, so readUnderWay() reports no read.
        spent_.push_back(std::move(load_));
    }
}

void OrderList::stopReads()
{
    dropRead();
    // Destroying the reads still held is what waits for them, which is why this is kept for
    // quitting.
    spent_.clear();
}

// The change is made on a copy so that setCondition() can compare old with new; a setter or
// rebuild that gives the same condition signals nothing.
template <typename F> void OrderList::change(F f)
{
    ListCondition c = condition_;
    f(c);
    setCondition(c);
}

void OrderList::setCondition(const ListCondition& c)
{
    if (c == condition_)
        return;
    condition_ = c;
    emit conditionChanged();
}

void OrderList::setTime(const QString& clause) { change([&](ListCondition& c) { c.setTime(clause); }); }
void OrderList::setStatus(const QString& clause) { change([&](ListCondition& c) { c.setStatus(clause); }); }
void OrderList::setTab(const QString& clause) { change([&](ListCondition& c) { c.setTab(clause); }); }
void OrderList::setSort(const QString& clause) { change([&](ListCondition& c) { c.setSort(clause); }); }

// A plain record: it is not compared with the rows and signals nothing, so the caller must keep it
// in step with them.
void OrderList::setShown(const QString& condition, const QString& sort)
{
    shownCondition_ = condition;
    shownSort_ = sort;
}
void OrderList::setTimeOrder(int order) { change([&](ListCondition& c) { c.setTimeOrder(order); }); }
void OrderList::setFieldFilter(const FieldFilter& f) { change([&](ListCondition& c) { c.setFieldFilter(f); }); }
void OrderList::clearFieldFilter() { change([](ListCondition& c) { c.clearFieldFilter(); }); }
void OrderList::rebuildStatement() { change([](ListCondition& c) { c.rebuildStatement(); }); }

void OrderList::replaceRows(vt::db::Dataset& fresh, const vt::db::Params& params)
{
    // Taken before the swap, since afterwards rows_ already holds the new rows and fresh the
    // former ones.
    const bool hadRows = rows_.active() && rows_.recordCount() > 0;
    rows_.swapRows(fresh);
    rowsParams_ = params;
    rowsChanged(hadRows);
}

void OrderList::readHere(const QString& statement, const vt::db::Params& params)
{
    const bool hadRows = rows_.active() && rows_.recordCount() > 0;
    // The former statement's parameters are cleared first, so none of them is carried over to the
    // new one.
    rows_.close();
    rows_.clearParams();
    for (const auto& p : params)
        rows_.setParam(p.first, p.second);
    rows_.setSql(statement);
    rowsParams_ = params;
    // If this throws, rowsChanged() is not reached: there is no signal and the current order
    // stays, while rowsParams_ already holds the new parameters.
    rows_.open();
    rowsChanged(hadRows);
}

void OrderList::requery()
{
    const bool hadRows = rows_.active() && rows_.recordCount() > 0;
    rows_.requery();
    rowsChanged(hadRows);
}

// Leaves the current order alone and signals nothing, as no rows have been read yet.
void OrderList::setStatement(const QString& statement)
{
    rows_.close();
    rows_.clearParams();
    for (const auto& p : condition_.params())
        rows_.setParam(p.first, p.second);
    rowsParams_ = condition_.params();
    rows_.setSql(statement);
}

void OrderList::rowsChanged(bool hadRows)
{
    // With order 7 current, 7 is kept if it is still listed, else the result is 0 and not a
    // neighbour. The first row is taken only when no order was current and the list had no rows
    // before; a list that had rows but no current order stays without one.
    qint64 current = 0;
    if (currentId_ != 0 && rowOf(currentId_) > 0)
        current = currentId_;
    else if (currentId_ == 0 && !hadRows && rows_.active() && rows_.recordCount() > 0)
        current = rows_.valueAt(1, rows_.fieldIndex(QStringLiteral("id"))).toLongLong();
    // The rows and the current order are in step when the rows' replacement is signalled.
    const bool moved = current != currentId_;
    currentId_ = current;
    emit rowsReplaced();
    if (moved)
        emit currentChanged(current);
}

// The id is taken as given, without a check that it is listed; the next change of the rows resets
// it to 0 if it is not.
void OrderList::setCurrentId(qint64 id)
{
    if (id == currentId_)
        return;
    currentId_ = id;
    emit currentChanged(id);
}

int OrderList::rowOf(qint64 id) const
{
    if (id <= 0 || !rows_.active())
        return 0;
    const int field = rows_.fieldIndex(QStringLiteral("id"));
    if (field < 0)
        return 0;
    // A scan from the top that leaves the cursor where it is. The first match wins if an id occurs
    // twice.
    for (int r = 1, n = rows_.recordCount(); r <= n; ++r)
        if (rows_.valueAt(r, field).toLongLong() == id)
            return r;
    return 0;
}

bool OrderList::moveTo(qint64 id)
{
    const int r = rowOf(id);
    return r > 0 && rows_.moveTo(r);
}

QList<qint64> OrderList::ids() const
{
    QList<qint64> out;
    if (!rows_.active())
        return out;
    const int field = rows_.fieldIndex(QStringLiteral("id"));
    if (field < 0)
        return out;
    out.reserve(rows_.recordCount());
    for (int r = 1, n = rows_.recordCount(); r <= n; ++r)
        out.append(rows_.valueAt(r, field).toLongLong());
    return out;
}

QVariant OrderList::valueOf(qint64 id, const QString& field) const
{
    const int r = rowOf(id);
    const int f = r > 0 ? rows_.fieldIndex(field) : -1;
    return f >= 0 ? rows_.valueAt(r, f) : QVariant();
}

int OrderList::headRow(const vt::db::Dataset& rows, int recNo)
{
    if (!rows.active() || recNo < 1 || recNo > rows.recordCount())
        return 0;
    const int gid = rows.fieldIndex(QStringLiteral("gid"));
    const int tid = rows.fieldIndex(QStringLiteral("tid"));
    const int no = rows.fieldIndex(QStringLiteral("orderno"));
    // Without a gid column no row can be told to be a further line, so the row counts as its own
    // head.
    if (gid < 0 || !isFurtherLine(rows.valueAt(recNo, gid)))
        return recNo;
    if (tid < 0)
        return 0;
    // The merge as stored: its rows share the head's tid; the head is the one that is no further
    // line, wherever the sort listed it.
    const QString order = rows.valueAt(recNo, tid).toString();
    // Say rows 1 to 3 share a tid, with gid 2, 0, 1 and orderno 3, 2, 1. Asked for row 1, the scan
    // skips it, remembers row 2 and returns row 3 for its orderno 1; without an orderno column it
    // returns row 2.
    int head = 0;
    for (int r = 1, n = rows.recordCount(); r <= n; ++r) {
        if (isFurtherLine(rows.valueAt(r, gid)) || rows.valueAt(r, tid).toString() != order)
            continue;
        if (no >= 0 && rows.valueAt(r, no).toInt() == 1)
            return r;
        if (head == 0)
            head = r;
    }
    return head;
}

qint64 OrderList::headOf(qint64 id) const
{
    // An unlisted id gives row 0, which headRow() answers with 0. When a head is found the id
    // column exists, because rowOf() needed it.
    const int r = headRow(rows_, rowOf(id));
    return r > 0 ? rows_.valueAt(r, rows_.fieldIndex(QStringLiteral("id"))).toLongLong() : 0;
}

QList<qint64> OrderList::tickedIds() const
{
    QList<qint64> out;
    if (!rows_.active())
        return out;
    const int gid = rows_.fieldIndex(QStringLiteral("gid")), key = rows_.fieldIndex(QStringLiteral("id"));
    if (gid < 0 || key < 0)
        return out;
    // Only gid 1 counts; the further lines of a merged order hold 2 or more and are not listed,
    // even under a ticked head.
    for (int r = 1, n = rows_.recordCount(); r <= n; ++r)
        if (rows_.valueAt(r, gid).toInt() == 1)
            out.append(rows_.valueAt(r, key).toLongLong());
    return out;
}

QList<QVariantList> OrderList::valuesOf(const QList<qint64>& ids, const QStringList& fields) const
{
    QList<QVariantList> out(ids.size());
    const int key = rows_.active() ? rows_.fieldIndex(QStringLiteral("id")) : -1;
    if (key < 0)
        return out;
    // For a repeated id the last position wins: ids 5, 8, 5 map 5 to 2 and 8 to 1. The pass fills
    // those two, and the closing loop copies entry 2 to entry 0.
    QHash<qint64, int> asked;
    for (int i = 0; i < ids.size(); ++i)
        asked.insert(ids[i], i);
    QList<int> columns;
    for (const QString& f : fields)
        columns << rows_.fieldIndex(f);
    for (int r = 1, n = rows_.recordCount(); r <= n; ++r) {
        const auto it = asked.constFind(rows_.valueAt(r, key).toLongLong());
        // An entry already filled is skipped, so the first of several rows with the same id
        // supplies the values.
        if (it == asked.cend() || !out[*it].isEmpty())
            continue;
        QVariantList& values = out[*it];
        for (int c : columns)
            values << (c >= 0 ? rows_.valueAt(r, c) : QVariant());
    }
    // An id asked twice gets its values each time.
    for (int i = 0; i < ids.size(); ++i)
        if (out[i].isEmpty() && !fields.isEmpty())
            out[i] = out[asked.value(ids[i])];
    return out;
}

bool OrderList::writeValues(qint64 id, const QList<QPair<QString, QVariant>>& values)
{
    if (!moveTo(id))
        return false;
    try {
        // Works on the row moveTo() has just made current. On failure the edit is cancelled before
        // the error goes on, so the rows are not left in editing state. Unlike showValues(),
        // nothing is signalled.
        rows_.edit();
        for (const auto& [field, value] : values)
            rows_.setValue(field, value);
        rows_.post();
    } catch (const vt::db::DbError&) {
        rows_.cancel();
        throw;
    }
    return true;
}

bool OrderList::showValues(qint64 id, const QList<QPair<QString, QVariant>>& values)
{
    const int r = rowOf(id);
    if (r < 1)
        return false;
    // Showing the values means moving the cursor, so it is not tried while a row is being edited.
    bool shown = !rows_.editing();
    if (shown) {
        const int keep = rows_.recNo();
        rows_.moveTo(r);
        try {
            rows_.refreshRow(values);
        } catch (const vt::db::DbError&) {
            shown = false;
        }
        rows_.moveTo(keep);
    }
    // Signalled even when the row could not be refreshed: the caller has already written the
    // values, so the grid's copy should still take them. The return value tells only about the
    // rows.
    emit valuesShown(id, values);
    return shown;
}

} // namespace vt::orderlist
