#pragma once
// The courier order package: the text file bookmd.det (GBK, 15 values per record, each followed
// by ",", a record ending with CR LF) packed into a password-protected archive.
#include "transfer/ImportText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace vt::db {
class Connection;
}

namespace vt::transfer {

// Values per record.
constexpr int kPackageFields = 15;
// Name of the text file inside a package.
inline constexpr const char* kPackageMember = "bookmd.det";

// The package password: vsxut.dba [package] password, default "7149".
QString packagePassword(const QString& programFolder);

// One record as written: every "," inside a value becomes "，"; each value is followed by ","
// and the record by CR LF. values holds 15 texts (missing ones are written empty).
QString packageRecord(const QStringList& values);

// Splits the text of bookmd.det into records of 15 values. Fields 1 to 15 end at the next ","
// (line breaks inside them survive); a field without a further "," is empty, as are all after
// it; a record ends at the first CR LF from the start of its field 15, and without one it is
// the last.
QList<QStringList> readPackageText(const QString& text);
QList<QStringList> readPackage(const QByteArray& gbk);

// The bounds of a package, named in the messages: the longest value (as a line of 普通订单 may
// hold) and the most records (as a file may hold rows).
QString packageFieldLimitMessage(int record);
QString packageRecordLimitMessage();

// Reads bookmd.det record by record as readPackageText splits it, decoding as the other imports
// do and holding one record at a time. Refuses a file past the size or line bound of the other
// imports, a value longer than kMaxFieldChars and more than kMaxSheetRows records.
class PackageReader {
public:
    enum class Result { Record, End, Unreadable, Refused };
    explicit PackageReader(const QString& path);
    Result next(QStringList* record, QString* error);
    // As next(), bounds and all, handing out only the record's order number (its first value):
    // the check pass before a package is stored needs no more.
    Result nextNumber(QString* number, QString* error);
    int records() const { return count_; }

private:
    // Where the values of a record lie in buf_; values past `found` are empty.
    struct Spans {
        qsizetype from[kPackageFields];
        qsizetype to[kPackageFields];
        int found = 0;
    };
    enum class Parse { Done, More, Last, None };
    Parse parse(Spans* spans, qsizetype* next) const;
    // The spans of the next record, valid until the following call.
    Result advance(Spans* spans, QString* error);

    ImportLineReader lines_;
    QString buf_;
    qsizetype pos_ = 0;
    bool end_ = false;
    bool done_ = false;
    bool started_ = false;
    int count_ = 0;
};

// The mobile number and the landline of a telephone text ("mobile landline" or either alone).
struct PackagePhones {
    QString mobile, landline;
};
PackagePhones splitPackagePhone(const QString& phone);

// Stores records into shou, each as a one-row order with channel OTHERS and status 等待发货,
// 手机 and 固话 from its telephone and 省/城市/区 from its address. An order number stored in
// rows of the shown order list (listIds) edits the first such row, one stored only elsewhere
// edits its first row, any other is inserted; all in one transaction, committed by commit()
// (destroyed without it, nothing stays stored). add() throws DbError.
class PackageStore {
public:
    PackageStore(vt::db::Connection& conn, QSet<qint64> listIds, const QDateTime& now);
    ~PackageStore();
    // Looks up the stored rows of all these order numbers at once (the numbers a package holds,
    // gathered while it was checked); add() then finds them without a statement of its own.
    void prefetch(const QStringList& orderNumbers);
    void add(const QStringList& record);
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace vt::transfer
