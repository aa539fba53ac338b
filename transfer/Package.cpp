#include "transfer/Package.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"
#include "platform/text/IniFile.h"
#include "transfer/FixedFormat.h"
#include "transfer/Spreadsheet.h"

namespace vt::transfer {

namespace {

// shou columns of fields 1 to 15 (field 2 also goes into name).
const char* const kColumns[kPackageFields] = {
    "订单号", "姓名", "电话", "地址", "内件信息", "快递", "快递单号", "目的地", "目的地编码",
    "集包地", "集包地编码", "收件网点", "sendname", "sendphone", "saddr",
};

// The columns a record writes, in the order of rowValues.
QStringList rowColumns()
{
    QStringList c = {QStringLiteral("订单号"), QStringLiteral("tid"), QStringLiteral("gid"), QStringLiteral("orderno"),
                     QStringLiteral("ordercount"), QStringLiteral("channel"), QStringLiteral("statu"),
                     QStringLiteral("creatime"), QStringLiteral("pay_time"), QStringLiteral("paytime")};
    for (int i = 1; i < kPackageFields; ++i)
        c << QString::fromUtf8(kColumns[i]);
    c << QStringLiteral("name") << QStringLiteral("收件网点编码") << QStringLiteral("手机") << QStringLiteral("固话")
      << QStringLiteral("省") << QStringLiteral("城市") << QStringLiteral("区") << QStringLiteral("town")
      << QStringLiteral("详细地址");
    return c;
}

QVariantList rowValues(const QStringList& r, const QString& now)
{
    QVariantList v;
    v << r.value(0) << r.value(0) << 0 << 1 << 1 << QStringLiteral("OTHERS") << QStringLiteral("等待发货") << now << now
      << now;
    for (int i = 1; i < kPackageFields; ++i)
        v << r.value(i);
    const PackagePhones phones = splitPackagePhone(r.value(2));
    const FixedAddress a = splitMarkedAddress(r.value(3));
    QString street = a.street;
    if (street.isEmpty())
        street = a.town.isEmpty() ? QStringLiteral("　") : a.town;
    v << r.value(1) << QStringLiteral("1") << phones.mobile << phones.landline << a.province << a.city << a.district
      << a.town << street;
    return v;
}

} // namespace

QString packagePassword(const QString& programFolder)
{
    return vt::text::IniFile(programFolder + "vsxut.dba").readString("package", "password", "7149");
}

QString packageRecord(const QStringList& values)
{
    QString out;
    for (int i = 0; i < kPackageFields; ++i) {
        QString v = values.value(i);
        v.replace(u',', QStringLiteral("，"));
        out += v + u',';
    }
    return out + QStringLiteral("\r\n");
}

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
PackageReader::Parse PackageReader::parse(QStringList* record, qsizetype* next) const
{
    record->clear();
    qsizetype pos = pos_;
    qsizetype comma = buf_.indexOf(u',', pos);
    if (comma < 0)
        return end_ ? Parse::None : Parse::More;
    *record << buf_.mid(pos, comma - pos);
    pos = comma + 1;
    qsizetype start15 = -1;
    for (int i = 1; i < kPackageFields; ++i) {
        if (i == kPackageFields - 1)
            start15 = pos;
        comma = buf_.indexOf(u',', pos);
        if (comma < 0) {
            if (!end_)
                return Parse::More;
            while (record->size() < kPackageFields)
                *record << QString();
            return Parse::Last;
        }
        *record << buf_.mid(pos, comma - pos);
        pos = comma + 1;
    }
    const qsizetype end = buf_.indexOf(QStringLiteral("\r\n"), start15);
    if (end < 0)
        return end_ ? Parse::Last : Parse::More;
    *next = end + 2;
    return Parse::Done;
}

PackageReader::Result PackageReader::next(QStringList* record, QString* error)
{
    // A record holds at most 15 values of the longest length and what lies between them.
    constexpr qsizetype kMaxRecordChars = qsizetype(kPackageFields) * (kMaxFieldChars + 1) + kMaxLineChars;
    record->clear();
    if (done_)
        return Result::End;
    for (;;) {
        qsizetype after = 0;
        const Parse p = parse(record, &after);
        if (p == Parse::More) {
            if (buf_.size() - pos_ > kMaxRecordChars) {
                *error = packageFieldLimitMessage(count_ + 1);
                return Result::Refused;
            }
            QString line;
            switch (lines_.next(&line, error)) {
            case ImportLineReader::Result::Line:
                started_ = true;
                buf_ += line;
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
            record->clear();
            return Result::End;
        }
        for (const QString& v : *record)
            if (v.size() > kMaxFieldChars) {
                *error = packageFieldLimitMessage(count_ + 1);
                return Result::Refused;
            }
        if (++count_ > kMaxSheetRows) {
            *error = packageRecordLimitMessage();
            return Result::Refused;
        }
        if (p == Parse::Last) {
            done_ = true;
            return Result::Record;
        }
        pos_ = after;
        if (pos_ > 64 * 1024) {
            buf_.remove(0, pos_);
            pos_ = 0;
        }
        return Result::Record;
    }
}

PackagePhones splitPackagePhone(const QString& phone)
{
    PackagePhones p;
    QStringList landlines;
    for (const QString& piece : phone.split(u' ', Qt::SkipEmptyParts)) {
        if (p.mobile.isEmpty() && piece.startsWith(u'1'))
            p.mobile = piece;
        else
            landlines << piece;
    }
    p.landline = landlines.join(u' ');
    return p;
}

struct PackageStore::Impl {
    Impl(vt::db::Connection& c, QSet<qint64> ids, const QDateTime& now)
        : conn(c), cache(c), tx(c), listIds(std::move(ids)), stamp(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
          find(c, QStringLiteral("select id from shou where 订单号=?1 order by id"))
    {
        const QStringList cols = rowColumns();
        QStringList names, marks, sets;
        for (int i = 0; i < cols.size(); ++i) {
            names << QStringLiteral("[%1]").arg(cols[i]);
            marks << QStringLiteral("?%1").arg(i + 1);
            sets << QStringLiteral("[%1]=?%2").arg(cols[i]).arg(i + 1);
        }
        idIndex = int(cols.size()) + 1;
        insert = vt::db::Statement(c, QStringLiteral("insert into shou (%1) values (%2)").arg(names.join(u','), marks.join(u',')));
        update = vt::db::Statement(
            c, QStringLiteral("update shou set %1 where id=?%2").arg(sets.join(u',')).arg(idIndex));
    }
    vt::db::Connection& conn;
    // Writing passes over the pages once: the default cache keeps memory to a batch of rows.
    vt::db::DefaultPageCache cache;
    vt::db::Transaction tx;
    QSet<qint64> listIds;
    QString stamp;
    vt::db::Statement find, insert, update;
    int idIndex = 0;
};

PackageStore::PackageStore(vt::db::Connection& conn, QSet<qint64> listIds, const QDateTime& now)
    : d_(std::make_unique<Impl>(conn, std::move(listIds), now))
{
}

PackageStore::~PackageStore() = default;

void PackageStore::add(const QStringList& record)
{
    // The order's first row in the shown list, else its first row anywhere.
    qint64 id = 0;
    d_->find.bind(1, record.value(0));
    while (d_->find.next()) {
        const qint64 row = d_->find.asInteger(0);
        if (!id)
            id = row;
        if (d_->listIds.contains(row)) {
            id = row;
            break;
        }
    }
    d_->find.reset();
    const QVariantList values = rowValues(record, d_->stamp);
    vt::db::Statement& st = id ? d_->update : d_->insert;
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    if (id)
        st.bind(d_->idIndex, id);
    st.exec();
}

void PackageStore::commit()
{
    d_->find = vt::db::Statement();
    d_->insert = vt::db::Statement();
    d_->update = vt::db::Statement();
    d_->tx.commit();
}

} // namespace vt::transfer
