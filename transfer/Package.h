#pragma once
// The courier order package: the text file bookmd.det (GBK, 15 values per record, each followed
// by ",", a record ending with CR LF) packed into a password-protected archive.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vt::db {
class Connection;
class Dataset;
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

// Stores the records into shou, each as a one-row order with channel OTHERS and status
// 等待发货. An order number found in the open order list edits that row (the first match), one
// found only elsewhere in shou edits the first such row, any other is appended to the list (or
// inserted when no list is open). Runs in one transaction, the list read again first, so rows
// another connection removed since it was shown are stored anew; false with *error on failure,
// the list then showing the table as it is.
bool importPackage(vt::db::Connection& conn, vt::db::Dataset* list, const QList<QStringList>& records,
                   const QDateTime& now, QString* error);

} // namespace vt::transfer
