#pragma once
// The numbers of a running batch. Each number is appended to a journal file beside the order
// database the moment it arrives, by one write() on a descriptor opened once for appending (a
// killed program keeps what the kernel was handed), and a worker
// thread with its own connection writes the numbers into their orders by key, those that arrived
// within a tenth of a second in one transaction, so the batch never waits for the disk. Each number is written on its own order
// independently: an order deleted or numbered elsewhere meanwhile keeps the others' numbers out
// of nothing. A number that cannot be stored is kept, with its order's trade number, in a text
// file in the program folder. A journal that a killed program left is written into the orders
// before the next batch and at the next start.
#include "waybill/NumberStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vt::waybill {

// One number on its way to its order: the order's key and trade number, the number the order
// held when the request was built, and what the service issued.
struct JournalEntry {
    qint64 id = 0;
    QString tid;
    QString expected;
    ObtainedNumber n;
    // The order's shape when the request was built; the number lands only while it holds (an id
    // of 0: the number alone is checked, as for a journal a killed program left).
    vt::orderlist::OrderTarget shape = {};
};

// A number that did not reach its order: the order is gone, or holds another number.
struct UnstoredNumber {
    JournalEntry entry;
    StoreResult result;
};

struct JournalReport {
    int stored = 0;                  // numbers now in their orders
    QList<UnstoredNumber> unstored;  // issued, not stored, kept in the file of unstored numbers
    QList<JournalEntry> pending;     // not yet written (the database failed); kept in the journal
    QString failure;                 // the database's text when something is pending
};

class NumberJournal {
public:
    // This machine's journal of the database file at databasePath.
    static QString journalPath(const QString& databasePath);
    // The text file of issued numbers that could not be stored, in the program folder.
    static QString unstoredPath(const QString& programFolder);
    // Appends the numbers to the text file (time, trade number, number, courier, why). Returns
    // false when the file cannot be written.
    static bool keepUnstored(const QString& file, const QList<UnstoredNumber>& numbers);
    // Appends the lines (each naming an issued number, its order and its courier), the time
    // before each, to the text file. Returns false when the file cannot be written.
    static bool keepLines(const QString& file, const QStringList& lines);
    // One line for the seller naming the order, the number and why it was not stored.
    static QString describe(const UnstoredNumber& u);
    // A number the service issued for `whose` (an order, or one parcel of it) after the seller
    // stopped the wait for it: kept in the file, never stored on the order. Returns what the
    // seller is told: the number, its order, and whether the file holds it.
    static QString keepLate(const QString& file, const QString& whose, const QString& number, const QString& courier);

    // Writes the numbers a killed program left into their orders (each only where the order
    // still holds what it held when the number was asked for), keeps those that could not be
    // stored in unstoredFile (when given) and removes the journal. Throws DbError when they
    // cannot be written; the journal stays.
    static JournalReport recover(vt::db::Connection& c, const QString& unstoredFile = {});

    // Opens the journal and starts the worker. Throws DbError when the journal cannot be opened.
    explicit NumberJournal(const QString& databasePath, const QString& unstoredFile = {});
    ~NumberJournal();
    NumberJournal(const NumberJournal&) = delete;
    NumberJournal& operator=(const NumberJournal&) = delete;

    // Appends the number to the journal and hands it to the worker. Throws DbError when the
    // journal cannot be written.
    void add(const JournalEntry& e);
    void add(qint64 orderId, const ObtainedNumber& n) { add({orderId, {}, {}, n}); }
    // Waits until every number added is written (or found unstorable) and ends the worker.
    // Numbers the database refused stay in the journal for the next start.
    JournalReport finish();

private:
    void run();

    QString databasePath_;
    QString unstoredFile_;
    QString journal_;
    int fd_ = -1;
    // The line being written and the UTF-8 of one of its values; reused from number to number.
    QByteArray line_, utf8_;
    std::mutex m_;
    std::condition_variable cv_;
    QList<JournalEntry> queue_;
    bool stopping_ = false;
    JournalReport report_;
    std::unique_ptr<std::thread> worker_;
    bool finished_ = false;
};

} // namespace vt::waybill
