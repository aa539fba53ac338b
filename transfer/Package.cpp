/*
 * Writes and reads the text of an order package and stores its records as rows of shou.
 * PackageReader parses from a growing buffer: advance() adds lines until parse() can tell where
 * the record ends, checks the bounds, and hands out positions that next() or nextNumber() copy.
 * PackageStore builds its insert and update from the one column table, picks the row for each
 * record and writes it in a transaction opened with the store. The calls run in order: prefetch()
 * if wanted, add() per record, then commit().
 */
#include "transfer/Package.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "transfer/FixedFormat.h"
#include "transfer/Spreadsheet.h"
#include "transfer/StoredRows.h"

#include <QHash>

namespace vt::transfer {

namespace {

// The columns a record writes and what each takes: a fixed text (the statement holds it), or
// the parameter bound to the record's values (several columns may share one).
struct Written {
    const char* column;
    int param;             // 0: fixed
    const char* fixed;     // SQL literal when param is 0
};
// Parameters: 1 order number, 2 to 15 fields 2 to 15, 16 the time, 17 手机, 18 固话, 19 省,
// 20 城市, 21 区, 22 town, 23 详细地址.
constexpr int kTimeParam = 16;
// Highest parameter that kWritten uses; the update's row id takes the number after it, 24, so a
// new parameter has to raise this too.
constexpr int kParams = 23;
const Written kWritten[] = {
    {"订单号", 1, nullptr}, {"tid", 1, nullptr}, {"gid", 0, "0"}, {"orderno", 0, "1"}, {"ordercount", 0, "1"},
    {"channel", 0, "'OTHERS'"}, {"statu", 0, "'等待发货'"}, {"creatime", kTimeParam, nullptr},
    {"pay_time", kTimeParam, nullptr}, {"paytime", kTimeParam, nullptr}, {"姓名", 2, nullptr}, {"电话", 3, nullptr},
    {"地址", 4, nullptr}, {"内件信息", 5, nullptr}, {"快递", 6, nullptr}, {"快递单号", 7, nullptr},
    {"目的地", 8, nullptr}, {"目的地编码", 9, nullptr}, {"集包地", 10, nullptr}, {"集包地编码", 11, nullptr},
    {"收件网点", 12, nullptr}, {"sendname", 13, nullptr}, {"sendphone", 14, nullptr}, {"saddr", 15, nullptr},
    {"name", 2, nullptr}, {"收件网点编码", 0, "'1'"}, {"手机", 17, nullptr}, {"固话", 18, nullptr}, {"省", 19, nullptr},
    {"城市", 20, nullptr}, {"区", 21, nullptr}, {"town", 22, nullptr}, {"详细地址", 23, nullptr},
};

// Binds a record's values to the parameters of a statement written from kWritten.
void bindRecord(vt::db::Statement& st, const QStringList& r, const QString& now)
{
    // Value i goes to parameter i + 1, so the order number at index 0 is ?1 and field 15 is ?15; a
    // missing value is bound as an empty text.
    for (int i = 0; i < kPackageFields; ++i)
        st.bind(i + 1, r.value(i));
    st.bind(kTimeParam, now);
    // Index 2 is field 3, the telephone, and index 3 is field 4, the address; both are also stored
    // whole through ?3 and ?4.
    const PackagePhones phones = splitPackagePhone(r.value(2));
    const FixedAddress a = splitMarkedAddress(r.value(3));
    st.bind(17, phones.mobile);
    st.bind(18, phones.landline);
    st.bind(19, a.province);
    st.bind(20, a.city);
    st.bind(21, a.district);
    st.bind(22, a.town);
    // 详细地址 is not left empty: the town stands in for a missing street, and a full-width blank for
    // both.
    st.bind(23, !a.street.isEmpty() ? a.street : !a.town.isEmpty() ? a.town : QStringLiteral("　"));
}

} // namespace

QString packagePassword(const QString& programFolder)
{
    // The folder is joined to the file name as it stands, so it must end with its separator.
    return vt::text::IniFile(programFolder + "vsxut.dba").readString("package", "password", "7149");
}

QString packageRecord(const QStringList& values)
{
    QString out;
    for (int i = 0; i < kPackageFields; ++i) {
        QString v = values.value(i);
        // A plain comma inside a value would end the field early on reading and shift all later
        // ones by one place.
        v.replace(u',', QStringLiteral("，"));
        out += v + u',';
    }
    return out + QStringLiteral("\r\n");
}

// The whole text is split in memory. A text "A,B,C" gives one record of A, B and 13 empty values:
// C has no comma after it and is dropped.
QList<QStringList> readPackageText(const QString& text)
{
    QList<QStringList> records;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype comma = text.indexOf(u',', pos);
        if (comma < 0)
            break;
        QStringList r;
        r.reserve(kPackageFields);
        r << text.mid(pos, comma - pos);
        pos = comma + 1;
        qsizetype start15 = -1;
        bool complete = true;
        for (int i = 1; i < kPackageFields; ++i) {
            if (i == kPackageFields - 1)
                start15 = pos;
            // Once one comma is missing the search stops for the rest of the record, which is
            // filled up to 15 values.
            comma = complete ? text.indexOf(u',', pos) : -1;
            if (comma < 0) {
                complete = false;
                r << QString();
                continue;
            }
            r << text.mid(pos, comma - pos);
            pos = comma + 1;
        }
        records << r;
        if (!complete)
            break;
        // The search starts at field 15 and not after its comma. If that comma is missing, field
        // 15 runs over the line end up to the next record's first comma, yet the next record still
        // starts right after the CR LF.
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), start15);
        if (end < 0)
            break;
        pos = end + 2;
    }
    return records;
}

QList<QStringList> readPackage(const QByteArray& gbk)
{
    return readPackageText(vt::text::fromGbk(gbk));
}

QString packageFieldLimitMessage(int record)
{
    return QStringLiteral("第%1条订单有一项超过%2个字，真实的订单不会有这么长的内容，文件可能已损坏，没有订单被导入！")
        .arg(record)
        .arg(kMaxFieldChars);
}

QString packageRecordLimitMessage()
{
    return QStringLiteral("文件超过%1条订单，超出了可导入的范围，没有订单被导入！").arg(kMaxSheetRows);
}

PackageReader::PackageReader(const QString& path) : lines_(path) {}

// The record at pos_ as readPackageText splits it: Done (complete, *next after its CR LF), Last
// (the text ends within or right after it), More (more text is needed to tell), None (no
// record: no comma is left).
PackageReader::Parse PackageReader::parse(Spans* spans, qsizetype* next) const
{
    // Each call starts again at pos_ and changes no reader state, so a record answered with More
    // is simply parsed anew when the buffer has grown.
    spans->found = 0;
    qsizetype pos = pos_;
    qsizetype start15 = -1;
    for (int i = 0; i < kPackageFields; ++i) {
        if (i == kPackageFields - 1)
            start15 = pos;
        const qsizetype comma = buf_.indexOf(u',', pos);
        if (comma < 0) {
            // A missing comma proves nothing while lines may still follow; once end_ is set, More
            // is no longer returned and the loop in advance() comes to an end.
            if (!end_)
                return Parse::More;
            return i == 0 ? Parse::None : Parse::Last;
        }
        spans->from[spans->found] = pos;
        spans->to[spans->found++] = comma;
        pos = comma + 1;
    }
    const qsizetype end = buf_.indexOf(QStringLiteral("\r\n"), start15);
    if (end < 0 && !end_)
        return Parse::More;
    if (end < 0)
        return Parse::Last;
    *next = end + 2;
    return Parse::Done;
}

PackageReader::Result PackageReader::advance(Spans* spans, QString* error)
{
    // A record holds at most 15 values of the longest length and what lies between them.
    constexpr qsizetype kMaxRecordChars = qsizetype(kPackageFields) * (kMaxFieldChars + 1) + kMaxLineChars;
    spans->found = 0;
    if (done_)
        return Result::End;
    // The text before the record is dropped only now: the spans handed out last pointed into it.
    if (pos_ > 64 * 1024) {
        // Cutting the front moves the remaining text, so it waits until more than 64K characters
        // are used up instead of being done for each record.
        buf_.remove(0, pos_);
        pos_ = 0;
    }
    for (;;) {
        qsizetype after = 0;
        const Parse p = parse(spans, &after);
        if (p == Parse::More) {
            // Without this bound a file lacking commas or a CR LF would be gathered in memory to
            // its end. The message names the record being read, which count_ does not yet include.
            if (buf_.size() - pos_ > kMaxRecordChars) {
                *error = packageFieldLimitMessage(count_ + 1);
                return Result::Refused;
            }
            QString line;
            switch (lines_.next(&line, error)) {
            case ImportLineReader::Result::Line:
                started_ = true;
                buf_ += line;
                // The line break is put back because parse() looks for CR LF and values may hold
                // line breaks.
                buf_ += u'\n';
                continue;
            case ImportLineReader::Result::End:
                end_ = true;
                continue;
            case ImportLineReader::Result::Unreadable:
                // A file too short to hold a record holds none.
                if (started_)
                    return Result::Unreadable;
                end_ = true;
                continue;
            case ImportLineReader::Result::Refused:
                return Result::Refused;
            }
        }
        if (p == Parse::None) {
            done_ = true;
            spans->found = 0;
            return Result::End;
        }
        // The record bound above lets one long value pass when the others are short, so each value
        // is measured as well.
        for (int i = 0; i < spans->found; ++i)
            if (spans->to[i] - spans->from[i] > kMaxFieldChars) {
                *error = packageFieldLimitMessage(count_ + 1);
                return Result::Refused;
            }
        if (++count_ > kMaxSheetRows) {
            *error = packageRecordLimitMessage();
            return Result::Refused;
        }
        // After the last record pos_ stays and done_ ends the next call. Otherwise pos_ moves on
        // but buf_ is left alone, which keeps the spans valid for the caller.
        if (p == Parse::Last)
            done_ = true;
        else
            pos_ = after;
        return Result::Record;
    }
}

PackageReader::Result PackageReader::next(QStringList* record, QString* error)
{
    record->clear();
    Spans spans;
    const Result r = advance(&spans, error);
    if (r != Result::Record)
        return r;
    record->reserve(kPackageFields);
    for (int i = 0; i < spans.found; ++i)
        *record << buf_.mid(spans.from[i], spans.to[i] - spans.from[i]);
    // A last record cut short is padded to 15 values, as readPackageText does.
    while (record->size() < kPackageFields)
        *record << QString();
    return r;
}

// Going through advance() makes this pass count and refuse exactly as next() does, without copying
// the other 14 values.
PackageReader::Result PackageReader::nextNumber(QString* number, QString* error)
{
    number->clear();
    Spans spans;
    const Result r = advance(&spans, error);
    if (r == Result::Record && spans.found > 0)
        *number = buf_.mid(spans.from[0], spans.to[0] - spans.from[0]);
    return r;
}

// The first piece starting with 1 is the mobile number; all others, a second such piece included,
// are joined by blanks as the landline. "0571-1234 139 158" gives mobile 139 and landline
// "0571-1234 158".
PackagePhones splitPackagePhone(const QString& phone)
{
    PackagePhones p;
    for (QStringView piece : QStringView(phone).tokenize(u' ', Qt::SkipEmptyParts)) {
        if (p.mobile.isEmpty() && piece.startsWith(u'1')) {
            p.mobile = piece.toString();
        } else {
            if (!p.landline.isEmpty())
                p.landline += u' ';
            p.landline += piece;
        }
    }
    return p;
}

// The member order matters: members are destroyed in reverse, so the statements go before the
// transaction, and the transaction before the page cache setting. The connection is held by
// reference and must outlive the store.
struct PackageStore::Impl {
    Impl(vt::db::Connection& c, QSet<qint64> ids, const QDateTime& now)
        : conn(c), cache(c), tx(c), listIds(std::move(ids)), stamp(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
          find(c, QStringLiteral("select id from shou where 订单号=?1 order by id"))
    {
        QStringList names, values, sets;
        // One pass builds both statements, so they write the same columns. creatime becomes
        // "creatime"=?16 in the update, while gid becomes "gid"=0 and needs no binding.
        for (const Written& w : kWritten) {
            const QString value = w.param ? QStringLiteral("?%1").arg(w.param) : QString::fromUtf8(w.fixed);
            names << QStringLiteral("\"%1\"").arg(QString::fromUtf8(w.column));
            values << value;
            sets << names.last() + u'=' + value;
        }
        idIndex = kParams + 1;
        insert = vt::db::Statement(c, QStringLiteral("insert into shou (%1) values (%2)").arg(names.join(u','), values.join(u',')),
                                   vt::db::Statement::Dialect::Native);
        update = vt::db::Statement(c, QStringLiteral("update shou set %1 where id=?%2").arg(sets.join(u',')).arg(idIndex),
                                   vt::db::Statement::Dialect::Native);
    }
    vt::db::Connection& conn;
    // Writing passes over the pages once: the default cache keeps memory to a batch of rows.
    vt::db::DefaultPageCache cache;
    vt::db::Transaction tx;
    QSet<qint64> listIds;
    // Taken once, so all rows of a run carry the same time.
    QString stamp;
    vt::db::Statement find, insert, update;
    int idIndex = 0;
    // The stored rows of each order number of the package, in id order, and the rows written
    // since; used once prefetch() ran.
    bool prefetched = false;
    // Looked up by noCaseKey of the order number, so numbers differing only in case share an
    // entry.
    QHash<QString, QList<qint64>> rows;
};

PackageStore::PackageStore(vt::db::Connection& conn, QSet<qint64> listIds, const QDateTime& now)
    : d_(std::make_unique<Impl>(conn, std::move(listIds), now))
{
}

// Defined here because the unique_ptr can delete Impl only where its type is complete.
PackageStore::~PackageStore() = default;

// Must be given every order number that add() will see: from here on add() no longer asks the
// table, and a stored number left out would be inserted a second time. A further call replaces the
// earlier result.
void PackageStore::prefetch(const QStringList& orderNumbers)
{
    d_->prefetched = true;
    d_->rows.clear();
    for (const StoredRow& r : storedRows(d_->conn, QStringLiteral("订单号"), orderNumbers))
        d_->rows[r.key].append(r.id);
}

void PackageStore::add(const QStringList& record)
{
    // The order's first row in the shown list, else its first row anywhere.
    qint64 id = 0;
    // Takes rows in id order and returns false to stop. For rows 4, 9 and 12 with 9 and 12 in the
    // list, 4 is noted first, then 9 replaces it and ends the search; with none in the list, 4
    // stays.
    const auto consider = [&](qint64 row) {
        if (!id)
            id = row;
        if (d_->listIds.contains(row)) {
            id = row;
            return false;
        }
        return true;
    };
    if (d_->prefetched) {
        for (qint64 row : d_->rows.value(noCaseKey(record.value(0))))
            if (!consider(row))
                break;
    } else {
        d_->find.bind(1, record.value(0));
        while (d_->find.next())
            if (!consider(d_->find.asInteger(0)))
                break;
        // The loop may have stopped midway; the reset ends the read before the row is written and
        // lets the statement be bound for the next record.
        d_->find.reset();
    }
    vt::db::Statement& st = id ? d_->update : d_->insert;
    bindRecord(st, record, d_->stamp);
    // The insert has no parameter 24, so the id is bound for an update alone.
    if (id)
        st.bind(d_->idIndex, id);
    st.exec();
    // A number occurring twice in the package must find the row just inserted and update it.
    // Without prefetch() the select sees that row by itself.
    if (!id && d_->prefetched)
        d_->rows[noCaseKey(record.value(0))].append(d_->conn.lastInsertId());
}

void PackageStore::commit()
{
    // The statements are released before the transaction ends, so add() cannot be used after this.
    d_->find = vt::db::Statement();
    d_->insert = vt::db::Statement();
    d_->update = vt::db::Statement();
    d_->tx.commit();
}

} // namespace vt::transfer
