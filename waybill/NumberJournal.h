#pragma once
// The numbers of a running batch. Each number is appended to a journal file beside the order
// database the moment it arrives (a killed program keeps what reached the file), and a worker
// thread with its own connection writes the numbers into their orders by key, as many as have
// arrived in one transaction, so the batch never waits for the disk. A journal that a killed
// program left is written into the orders before the next batch and at the next start.
#include "waybill/NumberStore.h"

#include <QFile>
#include <QList>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vt::waybill {

class NumberJournal {
public:
    // This machine's journal of the database file at databasePath.
    static QString journalPath(const QString& databasePath);
    // Writes the numbers a killed program left into their orders (orders that hold a number keep
    // it) and removes the journal. Throws DbError when they cannot be written; the journal stays.
    static void recover(vt::db::Connection& c);

    // Opens the journal and the worker's connection. Throws DbError when either cannot be opened.
    explicit NumberJournal(const QString& databasePath);
    ~NumberJournal();
    NumberJournal(const NumberJournal&) = delete;
    NumberJournal& operator=(const NumberJournal&) = delete;

    // Appends the number to the journal and hands it to the worker. Throws DbError when the
    // journal cannot be written.
    void add(qint64 orderId, const ObtainedNumber& n);
    // Waits until every number added is in its order and ends the worker. Throws DbError when
    // some could not be written; they stay in the journal for the next start.
    void finish();

private:
    struct Entry {
        qint64 id;
        ObtainedNumber n;
    };
    void run();

    QString databasePath_;
    QFile file_;
    std::mutex m_;
    std::condition_variable cv_;
    QList<Entry> queue_;
    bool stopping_ = false;
    QString failure_;
    std::unique_ptr<std::thread> worker_;
};

} // namespace vt::waybill
