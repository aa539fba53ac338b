#include "transfer/PlatformReport.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "store/OrderRows.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "transfer/Spreadsheet.h"

#include <QHash>
#include <QSet>
#include <map>
#include <optional>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <array>
#include <unordered_map>
#include <vector>

namespace vt::transfer {

namespace {

const QByteArray& orderHeader()
{
    static const QByteArray h = vt::text::toGbk(QStringLiteral("\"订单编号\",\"买家会员名\""));
    return h;
}
const QByteArray& itemHeader()
{
    static const QByteArray h = vt::text::toGbk(QStringLiteral("\"订单编号\",\"标题\""));
    return h;
}
const QByteArray& editedOrderHeader()
{
    static const QByteArray h = vt::text::toGbk(QStringLiteral("订单编号,买家会员名"));
    return h;
}
const QByteArray& editedItemHeader()
{
    static const QByteArray h = vt::text::toGbk(QStringLiteral("订单编号,标题"));
    return h;
}

QString nullToEmpty(const QString& s)
{
    return s == QLatin1String("null") ? QString() : s;
}

QString replaceFirst(QString s, const QString& what, const QString& with)
{
    const int i = s.indexOf(what);
    if (i >= 0)
        s.replace(i, what.size(), with);
    return s;
}

// Trimmed: every leading and trailing character of code 32 or below removed.
QString trimmed(const QString& s)
{
    int b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Splits off the text before the first blank; the rest is the text after it.
QString takePiece(QStringView& rest)
{
    const qsizetype i = rest.indexOf(u' ');
    if (i < 0)
        return {};
    const QString piece = rest.left(i).toString();
    rest = rest.mid(i + 1);
    return piece;
}

// Lines of a text, up to the most records a report may hold: a list reserved for them never
// grows.
qsizetype lineCount(const QByteArray& text)
{
    qsizetype n = 1;
    const char* p = text.constData();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
        ++n;
        ++p;
    }
    return qMin(n, qsizetype(kMaxSheetRows) + 2);
}

// Characters of GBK or GB18030 bytes: ASCII bytes one each, other bytes two to a character (a
// four-byte character counts as two, never as more).
qsizetype gbkChars(const char* data, qsizetype size)
{
    qsizetype wide = 0;
    for (qsizetype i = 0; i < size; ++i)
        wide += static_cast<unsigned char>(data[i]) >= 0x80;
    return size - wide / 2;
}

bool checkFieldCount(int line, qsizetype fields, qsizetype header, qsizetype needed, QString* error)
{
    if (fields != header || fields < needed) {
        *error = QStringLiteral("第%1行有%2列，与表头的%3列不符，文件不完整或已被修改！").arg(line).arg(fields).arg(header);
        return false;
    }
    return true;
}

// A field's bytes as text: ASCII directly, anything else through the GBK decoder.
QString fieldText(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return vt::text::fromGbk(QByteArrayView(data, size));
    return QString::fromLatin1(data, size);
}

// Walks the records of a GBK CSV text (see readCsv) and decodes a field only when asked: the
// readers need about half of a report's fields. Quote, comma, CR and LF never occur inside a
// GBK or GB18030 character, so the bytes are split as they stand.
class CsvCursor {
public:
    explicit CsvCursor(const QByteArray& gbk) : d_(gbk.constData()), n_(gbk.size()) {}

    // The next record that is not an empty line; false at the end of the text, when it ends
    // inside quotes, or when a record goes past the bounds of every text import: a record longer
    // than a line may be, a value longer than a field may be, more records than a file may hold
    // rows besides its header (error() then says so).
    bool next()
    {
        while (i_ < n_ && error_.isEmpty()) {
            line_ = nextLine_;
            fields_.clear();
            const qsizetype start = i_;
            if (!readRecord())
                return false;
            const bool emptyLine = fields_.size() == 1 && fields_[0].size == 0 && fields_[0].tailSize == 0;
            if (emptyLine)
                continue;
            if (i_ - start > kMaxLineChars && gbkChars(d_ + start, i_ - start) > kMaxLineChars) {
                error_ = lineLimitMessage(line_);
                return false;
            }
            for (const Span& s : fields_)
                if (s.size + s.tailSize > kMaxFieldChars
                    && gbkChars(d_ + s.start, s.size) + gbkChars(d_ + s.tail, s.tailSize) > kMaxFieldChars) {
                    error_ = fieldLimitMessage(line_);
                    return false;
                }
            if (++records_ > kMaxSheetRows + 1) {
                error_ = rowLimitMessage();
                return false;
            }
            return true;
        }
        return false;
    }
    const QString& error() const { return error_; }
    int line() const { return line_; }
    qsizetype size() const { return qsizetype(fields_.size()); }
    QString field(qsizetype f) const
    {
        const Span& s = fields_[size_t(f)];
        if (!s.doubled && s.tailSize == 0)
            return fieldText(d_ + s.start, s.size);
        QByteArray raw = QByteArray(d_ + s.start, s.size);
        if (s.doubled)
            raw.replace("\"\"", "\"");
        raw.append(d_ + s.tail, s.tailSize);
        return fieldText(raw.constData(), raw.size());
    }

private:
    // A field: its bytes (inside the quotes for a quoted one, where doubled quotes stand for
    // one) and the bytes after the closing quote, which belong to it as they stand.
    struct Span {
        qsizetype start = 0, size = 0, tail = 0, tailSize = 0;
        bool doubled = false;
    };

    static bool endsField(char c) { return c == ',' || c == '\n' || c == '\r'; }

    bool readRecord()
    {
        for (;;) {
            Span s;
            const qsizetype start = i_;
            if (i_ + 1 < n_ && d_[i_] == '=' && d_[i_ + 1] == '"')
                ++i_;
            if (i_ < n_ && d_[i_] == '"') {
                const int openLine = nextLine_;
                s.start = ++i_;
                for (;;) {
                    if (i_ >= n_) {
                        error_ = QStringLiteral("文件在第%1行的引号内结束，文件不完整！").arg(openLine);
                        return false;
                    }
                    const char c = d_[i_];
                    if (c == '"') {
                        if (i_ + 1 < n_ && d_[i_ + 1] == '"') {
                            s.doubled = true;
                            i_ += 2;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n')
                        ++nextLine_;
                    ++i_;
                }
                s.size = i_ - s.start;
                s.tail = ++i_;
                while (i_ < n_ && !endsField(d_[i_]))
                    ++i_;
                s.tailSize = i_ - s.tail;
            } else {
                i_ = start;
                s.start = start;
                while (i_ < n_ && !endsField(d_[i_]))
                    ++i_;
                s.size = i_ - start;
            }
            fields_.push_back(s);
            if (i_ >= n_)
                return true;
            if (d_[i_] == ',') {
                ++i_;
                continue;
            }
            if (d_[i_] == '\r')
                ++i_;
            if (i_ < n_ && d_[i_] == '\n')
                ++i_;
            ++nextLine_;
            return true;
        }
    }

    const char* d_;
    qsizetype n_;
    qsizetype i_ = 0;
    int line_ = 1, nextLine_ = 1;
    int records_ = 0;
    std::vector<Span> fields_;
    QString error_;
};

} // namespace

bool readCsv(const QByteArray& gbk, QList<CsvRecord>* records, QString* error)
{
    records->clear();
    CsvCursor csv(gbk);
    while (csv.next()) {
        CsvRecord rec;
        rec.line = csv.line();
        rec.fields.reserve(csv.size());
        for (qsizetype f = 0; f < csv.size(); ++f)
            rec.fields << csv.field(f);
        records->append(std::move(rec));
    }
    if (!csv.error().isEmpty()) {
        records->clear();
        *error = csv.error();
        return false;
    }
    return true;
}

ReportKind reportKind(const QByteArray& text)
{
    if (text.startsWith(orderHeader()))
        return ReportKind::OrderReport;
    if (text.startsWith(itemHeader()))
        return ReportKind::ItemReport;
    if (text.startsWith(editedOrderHeader()))
        return ReportKind::EditedOrderReport;
    if (text.startsWith(editedItemHeader()))
        return ReportKind::EditedItemReport;
    return ReportKind::Other;
}

QString checkPlatformReports(QByteArray& orderText, QByteArray& itemText, const QString& orderName,
                             const QString& itemName)
{
    const QString notOrder = orderName + QStringLiteral("不是一个订单报表文件！");
    if (orderText.size() < 6)
        return QStringLiteral("订单报表文件打开失败,请输入正确的文件名或关闭已打开的Excel！");
    const ReportKind first = reportKind(orderText);
    if (first == ReportKind::EditedOrderReport)
        return orderName + QStringLiteral("是淘宝订单不允许编辑，请导出后直接导入或选其它订单导入！");
    if (first != ReportKind::OrderReport && first != ReportKind::ItemReport)
        return notOrder;
    if (itemText.size() < 6) {
        if (!itemName.isEmpty())
            return QStringLiteral("宝贝报表文件打开失败,请输入正确的文件名或关闭已打开的Excel！");
        return first == ReportKind::ItemReport ? notOrder : QString();
    }
    const ReportKind second = reportKind(itemText);
    if (second == ReportKind::ItemReport)
        return first == ReportKind::ItemReport ? notOrder : QString();
    if (second == ReportKind::OrderReport && first == ReportKind::ItemReport) {
        std::swap(orderText, itemText);
        return {};
    }
    if (second == ReportKind::EditedItemReport)
        return itemName + QStringLiteral("是淘宝订单不允许编辑，请导出后直接导入！");
    return itemName + QStringLiteral("不是一个宝贝报表文件！");
}

AddressParts splitAddress(const QString& address)
{
    AddressParts a;
    a.full = address;
    QStringView rest = address;
    a.province = takePiece(rest);
    a.city = takePiece(rest);
    a.district = takePiece(rest);
    a.street = rest.size() == address.size() ? address : rest.toString();
    for (QStringView mark : {u"街道", u"镇", u"乡"}) {
        const qsizetype i = rest.indexOf(mark);
        if (i >= 0) {
            a.town = rest.left(i + mark.size()).toString();
            break;
        }
    }
    return a;
}

AddressParts splitReplacementAddress(const QString& address)
{
    AddressParts a;
    a.full = replaceFirst(address, QStringLiteral("   "), QString());
    QStringView rest = a.full;
    a.province = takePiece(rest);
    a.city = takePiece(rest);
    a.district = takePiece(rest);
    const qsizetype blank = rest.indexOf(u' ');
    a.town = blank < 0 ? QString() : rest.left(blank).toString();
    a.street = replaceFirst(rest.toString(), QStringLiteral(" "), QString());
    return a;
}

QString reportStatus(const QString& status)
{
    if (status == QStringLiteral("买家已付款，等待卖家发货") || status == QStringLiteral("卖家部分发货"))
        return QStringLiteral("等待发货");
    if (status == QStringLiteral("卖家已发货，等待买家确认"))
        return QStringLiteral("已发货");
    if (status == QStringLiteral("等待买家付款"))
        return QStringLiteral("待付款");
    return replaceFirst(status, QStringLiteral("交易"), QStringLiteral("已"));
}

QString itemKey(const QString& orderNo, int k)
{
    const qsizetype len = orderNo.size();
    if (len < 5 || len - 4 > 18)
        return {};
    const QString prefix = orderNo.left(len - 4);
    qint64 v = 0;
    for (QChar c : prefix) {
        if (c < u'0' || c > u'9')
            return {};
        v = v * 10 + (c.unicode() - u'0');
    }
    return QString::number(v + k) + orderNo.right(4);
}

namespace {

// A record's fault is told only when the text is whole: a text that ends inside quotes is
// reported as such, as it is before any record is looked at.
bool recordFault(CsvCursor& csv, const QString& fault, QString* error)
{
    while (csv.next()) {
    }
    *error = csv.error().isEmpty() ? fault : csv.error();
    return false;
}

// The header record, or the message for an empty or unfinished text.
bool readHeader(CsvCursor& csv, const QString& empty, QString* error)
{
    if (csv.next())
        return true;
    *error = csv.error().isEmpty() ? empty : csv.error();
    return false;
}

} // namespace

bool readOrderReport(const QByteArray& gbk, QList<OrderRecord>* records, QString* error)
{
    records->clear();
    CsvCursor csv(gbk);
    if (!readHeader(csv, QStringLiteral("订单报表文件是空的！"), error))
        return false;
    const qsizetype header = csv.size();
    // Reports of some versions carry two more columns after the buyer's payment account; the
    // freight column then stands two places further on.
    const QString freightTitle = QStringLiteral("买家应付邮费");
    const int shift = (header > 6 && csv.field(6) == freightTitle && csv.field(4) != freightTitle) ? 2 : 0;
    records->reserve(lineCount(gbk));
    while (csv.next()) {
        const int line = csv.line();
        QString fault;
        if (!checkFieldCount(line, csv.size(), header, 39 + shift, &fault))
            return recordFault(csv, fault, error);
        auto at = [&](int pos) -> QString {
            const int idx = (pos >= 4 ? pos + shift : pos) - 1;
            return idx < csv.size() ? csv.field(idx) : QString();
        };
        OrderRecord o;
        o.line = line;
        o.tid = at(1);
        if (o.tid.isEmpty())
            return recordFault(csv, QStringLiteral("第%1行没有订单编号！").arg(line), error);
        o.nick = at(2);
        o.freight = at(5);
        o.total = at(7);
        o.statu = reportStatus(at(11));
        o.message = nullToEmpty(at(12));
        o.name = at(13);
        o.address = splitAddress(at(14));
        o.landline = nullToEmpty(replaceFirst(at(16), QStringLiteral("'"), QString()));
        o.mobile = nullToEmpty(replaceFirst(at(17), QStringLiteral("'"), QString()));
        o.phone = trimmed(o.mobile + u' ' + o.landline);
        o.created = at(18);
        const QString paid = at(19);
        o.payTime = paid.isEmpty() ? o.created : paid;
        o.title = at(20);
        if (const int comma = o.title.indexOf(QStringLiteral("，")); comma >= 0)
            o.title = o.title.left(comma);
        bool ok = false;
        const QString kinds = at(21);
        o.itemCount = trimmed(kinds).toInt(&ok, 10);
        if (!ok)
            return recordFault(csv, QStringLiteral("第%1行的宝贝种类“%2”不是整数！").arg(line).arg(kinds), error);
        if (o.itemCount < 1)
            o.itemCount = 1;
        if (o.itemCount > 1 && itemKey(o.tid, 1).isEmpty())
            return recordFault(csv, QStringLiteral("第%1行的订单编号“%2”不是平台的订单编号！").arg(line).arg(o.tid), error);
        o.logisticsNo = replaceFirst(at(22), QStringLiteral("No:"), QString());
        o.carrier = vt::text::gbkLeft(nullToEmpty(at(23)), 4);
        const QString note = at(24);
        o.sellerNote = note == QStringLiteral("'null") ? QString() : note;
        o.quantity = at(25);
        o.shop = at(27);
        o.invoice = at(31);
        o.tradeFrom = at(32).isEmpty() ? QStringLiteral("pc") : QStringLiteral("wap");
        QString props = at(39);
        if (const int bar = props.indexOf(u'|'); bar >= 0)
            props = props.mid(bar + 1);
        o.props = nullToEmpty(props);
        const QString replacement = at(40);
        if (!replacement.isEmpty() && replacement != QStringLiteral("null"))
            o.address = splitReplacementAddress(replacement);
        if (o.address.street.isEmpty())
            o.address.street = o.address.town.isEmpty() ? QStringLiteral("　") : o.address.town;
        records->append(std::move(o));
    }
    if (!csv.error().isEmpty()) {
        records->clear();
        *error = csv.error();
        return false;
    }
    return true;
}

bool readItemReport(const QByteArray& gbk, QList<ItemRecord>* records, QString* error)
{
    records->clear();
    CsvCursor csv(gbk);
    if (!readHeader(csv, QStringLiteral("宝贝报表文件是空的！"), error))
        return false;
    const qsizetype header = csv.size();
    records->reserve(lineCount(gbk));
    while (csv.next()) {
        QString fault;
        if (!checkFieldCount(csv.line(), csv.size(), header, 9, &fault))
            return recordFault(csv, fault, error);
        ItemRecord it;
        it.line = csv.line();
        it.tid = csv.field(0);
        it.price = csv.field(2);
        it.quantity = csv.field(3);
        it.code = nullToEmpty(csv.field(4));
        QString joined = csv.field(5) + u' ' + csv.field(6);
        QString props = trimmed(joined.replace(QStringLiteral("null"), QString()));
        it.props = props.replace(QStringLiteral("："), QStringLiteral(":"));
        it.closed = csv.field(8) == QStringLiteral("交易关闭");
        records->append(std::move(it));
    }
    if (!csv.error().isEmpty()) {
        records->clear();
        *error = csv.error();
        return false;
    }
    return true;
}

namespace {

using Col = vt::store::OrderColumn;
using enum vt::store::OrderColumn;
using Value = vt::store::OrderValue;
using Row = vt::store::OrderRow;
using RowWriter = vt::store::OrderRowWriter;
// odlb 1: one row per item of the order.
constexpr Col SeveralItems = Odlb;

Value timeValue(const QString& text)
{
    QDateTime t = vt::text::parseDateTimeText(text);
    for (const char* f : {"yyyy/M/d H:mm:ss", "yyyy/M/d H:mm", "yyyy-M-d H:mm"}) {
        if (t.isValid())
            break;
        t = QDateTime::fromString(text, QString::fromLatin1(f));
    }
    return t.isValid() ? Value(t) : Value();
}

// Text columns compare case-insensitively for ASCII (as the stored rows are looked up).
QString noCaseKey(const QString& s)
{
    const auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    if (std::none_of(s.cbegin(), s.cend(), upper))
        return s;
    QString k = s;
    for (QChar& c : k)
        if (upper(c))
            c = QChar(c.unicode() + 32);
    return k;
}

// A row merged into another order: its tid is not its own order number, or it heads several rows.
bool mergedRow(const QString& tid, const QString& orderNo, qint64 orderCount)
{
    return tid != orderNo || orderCount > 1;
}

// The row a record goes to: a stored one (id) or a new one of this import (index).
struct Target {
    qint64 id = 0;
    int index = -1;
    bool merged = false;
    bool several = false; // odlb 1: one row per item of the order
    QString props;        // 规格
    bool found() const { return id || index >= 0; }
};

// Reads a target from a statement selecting id,tid,订单号,ordercount,规格,odlb.
Target storedTarget(vt::db::Statement& st)
{
    Target t;
    t.id = st.asInteger(0);
    t.merged = mergedRow(st.asString(1), st.asString(2), st.asInteger(3));
    t.props = st.asString(4);
    t.several = st.asInteger(5) == 1;
    return t;
}

// What an order record gives each of its rows.
struct OrderFacts {
    QString title;
    bool printed = false, done = false;
    Value printime;
};

OrderFacts orderFacts(const OrderRecord& o, const ReportStoreOptions& options)
{
    OrderFacts f;
    f.title = o.title;
    const QString s = options.shortNames.value(f.title);
    if (!s.isEmpty())
        f.title = s;
    f.printed = o.statu != QStringLiteral("等待发货") && o.statu != QStringLiteral("待付款");
    f.done = o.statu == QStringLiteral("已成功") || o.statu == QStringLiteral("已发货");
    f.printime = f.printed ? timeValue(o.created) : Value();
    return f;
}

// The values of row k of an order: those every row takes, and unless the row found for it is
// merged into another order, the order's own.
void orderRow(Row& v, const OrderRecord& o, const OrderFacts& f, int k, const QString& oid, bool exists, bool merged,
              const QString& channel)
{
    v.clear();
    v.put(Statu, o.statu);
    if (f.printed)
        v.put(Printime, f.printime);
    if (f.done)
        v.put(Outb, 1);
    if (!o.logisticsNo.isEmpty() || !exists)
        v.put(LogisticsNo, o.logisticsNo);
    if (!o.carrier.isEmpty() || !exists)
        v.put(Carrier, o.carrier);
    if (k == 1)
        v.put(SellerNote, o.sellerNote);
    if (merged)
        return;
    v.put(Oid, oid);
    v.put(OrderNo, o.tid);
    v.put(Tid, o.tid);
    v.put(Gid, 0);
    v.put(OrderLine, k);
    v.put(OrderCount, 1);
    v.put(Channel, channel);
    v.put(Nick, o.nick);
    v.put(BuyerNick, o.nick);
    v.put(Name, o.name);
    v.put(NameLatin, o.name);
    v.put(Address, o.address.full);
    v.put(Province, o.address.province);
    v.put(City, o.address.city);
    v.put(District, o.address.district);
    v.put(Town, o.address.town);
    v.put(Street, o.address.street);
    v.put(Landline, o.landline);
    v.put(Mobile, o.mobile);
    v.put(Phone, o.phone);
    v.put(Created, o.created);
    v.put(PayTime, o.payTime);
    v.put(PayTimeShort, o.payTime);
    v.put(Title, f.title);
    v.put(Contents, QStringLiteral("-"));
    v.put(Shop, o.shop);
    v.put(Invoice, o.invoice);
    v.put(TradeFrom, o.tradeFrom);
    v.put(Props, o.props);
    v.put(Properties, o.props);
    if (o.itemCount > 1)
        v.put(SeveralItems, 1);
    if (k == 1) {
        v.put(Freight, o.freight);
        v.put(Total, o.total);
        v.put(Message, o.message);
        v.put(TotalQuantity, o.quantity);
        v.put(Quantity, o.quantity);
        if (!o.message.isEmpty())
            v.put(HasMessage, true);
    }
}

// A new row of this import, kept as the record it comes from and what later records changed
// in it, until it is inserted.
struct FreshRow {
    int order = 0;
    int k = 1;
    QString oid;
    Row changes;
};

// The first stored row (lowest id) of each key of a text column, looked up for many keys with a
// few statements. Keys are compared as the column compares them (ASCII case ignored).
void findStoredIds(vt::db::Connection& conn, const QString& column, const QStringList& keys, QHash<QString, qint64>* ids)
{
    using vt::db::Statement;
    QStringList wanted;
    QSet<QString> seen;
    wanted.reserve(keys.size());
    seen.reserve(keys.size());
    for (const QString& k : keys) {
        const QString key = noCaseKey(k);
        if (!ids->contains(key) && !seen.contains(key)) {
            seen.insert(key);
            wanted << key;
        }
    }
    if (wanted.isEmpty())
        return;
    const auto note = [&](qint64 id, const QString& value) {
        const QString key = noCaseKey(value);
        if (!seen.contains(key))
            return;
        const auto it = ids->constFind(key);
        if (it == ids->constEnd() || id < *it)
            ids->insert(key, id);
    };
    // The keys of one import lie close together (order numbers grow with time), so the stored
    // rows between the least and the greatest key, in the column's order, are few; only when
    // there are many of them are the keys looked up one by one.
    QByteArray least = wanted.first().toUtf8(), greatest = least;
    for (const QString& k : wanted) {
        const QByteArray u = k.toUtf8();
        least = qMin(least, u);
        greatest = qMax(greatest, u);
    }
    const qsizetype enough = 4 * wanted.size() + 1000;
    {
        Statement range(conn, QStringLiteral("select id,%1 from shou where %1 between ?1 and ?2 limit ?3").arg(column),
                        Statement::Dialect::Native);
        range.bind(1, QString::fromUtf8(least)).bind(2, QString::fromUtf8(greatest)).bind(3, enough + 1);
        QList<QPair<qint64, QString>> found;
        while (range.next() && found.size() <= enough)
            found.append({range.asInteger(0), range.asString(1)});
        range.reset();
        if (found.size() <= enough) {
            for (const auto& f : found)
                note(f.first, f.second);
            return;
        }
    }
    constexpr qsizetype kChunk = 500;
    const auto prepare = [&](qsizetype n) {
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < n; ++i)
            marks += QStringLiteral(",?");
        return Statement(conn, QStringLiteral("select id,%1 from shou where %1 in (%2)").arg(column, marks),
                         Statement::Dialect::Native);
    };
    std::optional<Statement> whole;
    for (qsizetype from = 0; from < wanted.size(); from += kChunk) {
        const qsizetype n = qMin(kChunk, wanted.size() - from);
        std::optional<Statement> part;
        Statement& st = n == kChunk ? (whole ? *whole : whole.emplace(prepare(n))) : part.emplace(prepare(n));
        for (qsizetype i = 0; i < n; ++i)
            st.bind(int(i + 1), wanted[from + i]);
        while (st.next())
            note(st.asInteger(0), st.asString(1));
        st.reset();
    }
}

} // namespace

ReportStoreResult storePlatformReports(vt::db::Connection& conn, const QList<OrderRecord>& orders,
                                       const QList<ItemRecord>& items, const ReportStoreOptions& options)
{
    using vt::db::Statement;
    ReportStoreResult result;
    // SQLite's default page cache: the connection's large one suits sorting the order list, but
    // here it would hold every page written until the commit.
    const vt::db::DefaultPageCache cache(conn);
    vt::db::Transaction tx(conn);
    // Rows are found by their oid; older order files lack the index.
    conn.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS shou_oid ON shou (oid)"));
    RowWriter writer(conn);
    Statement rowById(conn, QStringLiteral("select id,tid,订单号,ordercount,规格,odlb from shou where id=?1"),
                      Statement::Dialect::Native);
    const auto progress = [&](const QString& prefix, int n) {
        if (options.progress && !options.progress(prefix + QString::number(n))) {
            result.stopped = true;
            return false;
        }
        return true;
    };

    // New rows are inserted after the item rows have been applied to them, in the order they
    // were met, so each is written once; stored rows are updated in place. A stored row always
    // precedes a new one in id order, so lookups try the table first.
    std::vector<OrderFacts> facts;
    facts.reserve(size_t(orders.size()));
    std::vector<FreshRow> fresh;
    fresh.reserve(size_t(orders.size()));
    QHash<QString, int> freshByOid, freshByOrderNo;
    // The first stored row of each oid and order number. Stored rows are never deleted here and
    // keep their oid, so the oids are looked up once before the orders; order numbers may change
    // with the orders and are looked up after them.
    QHash<QString, qint64> storedByOid, storedByOrderNo;
    freshByOid.reserve(orders.size());
    freshByOrderNo.reserve(orders.size());
    {
        QStringList oids;
        oids.reserve(orders.size());
        for (const OrderRecord& o : orders)
            for (int k = 1; k <= o.itemCount; ++k)
                oids << (o.itemCount > 1 ? itemKey(o.tid, k) : o.tid);
        findStoredIds(conn, QStringLiteral("oid"), oids, &storedByOid);
    }
    Row v, whole;
    // The current values of a new row.
    const auto freshValues = [&](const FreshRow& f, Row& out) {
        const OrderRecord& o = orders[f.order];
        orderRow(out, o, facts[size_t(f.order)], f.k, f.oid, false, false, options.channel);
        out.merge(f.changes);
    };
    const auto find = [&](const QHash<QString, qint64>& storedByKey, const QHash<QString, int>& freshByKey,
                          const QString& key) {
        Target t;
        if (const qint64 id = storedByKey.value(noCaseKey(key))) {
            rowById.bind(1, id);
            if (rowById.next())
                t = storedTarget(rowById);
            rowById.reset();
        }
        if (!t.id) {
            const int index = freshByKey.value(noCaseKey(key), -1);
            if (index >= 0) {
                const FreshRow& f = fresh[size_t(index)];
                const OrderRecord& o = orders[f.order];
                const auto current = [&f](Col c, const Value& given) -> const Value& {
                    return f.changes.has(c) ? f.changes.value(c) : given;
                };
                t.index = index;
                t.merged = mergedRow(current(Tid, o.tid).toString(), current(OrderNo, o.tid).toString(),
                                     current(OrderCount, 1).toLongLong());
                t.props = current(Props, o.props).toString();
                t.several = current(SeveralItems, o.itemCount > 1 ? 1 : 0).toLongLong() == 1;
            }
        }
        return t;
    };
    const auto apply = [&](const Target& t, const Row& values) {
        if (t.id)
            writer.update(t.id, values);
        else
            fresh[size_t(t.index)].changes.merge(values);
    };

    int count = 0;
    for (qsizetype n = 0; n < orders.size(); ++n) {
        const OrderRecord& o = orders[n];
        if (!progress(QStringLiteral("已导入订单数量："), ++count))
            return result;
        facts.push_back(orderFacts(o, options));
        for (int k = 1; k <= o.itemCount; ++k) {
            const QString oid = o.itemCount > 1 ? itemKey(o.tid, k) : o.tid;
            const Target target = find(storedByOid, freshByOid, oid);
            if (target.found()) {
                orderRow(v, o, facts.back(), k, oid, true, target.merged, options.channel);
                apply(target, v);
            } else {
                freshByOid.insert(noCaseKey(oid), int(fresh.size()));
                fresh.push_back(FreshRow{int(n), k, oid, Row()});
            }
        }
        ++result.ordersStored;
        result.lastPayTime = o.payTime;
    }

    // The item rows find their order by its number: the first new row of each number.
    for (size_t i = 0; i < fresh.size(); ++i) {
        const Row& changes = fresh[i].changes;
        const QString number = changes.has(OrderNo) ? changes.value(OrderNo).toString() : orders[fresh[i].order].tid;
        const QString key = noCaseKey(number);
        if (!freshByOrderNo.contains(key))
            freshByOrderNo.insert(key, int(i));
    }

    {
        // The order of each item row, and the oids of the item rows of orders with one row per
        // item, which are found by oid.
        QStringList numbers, oids;
        numbers.reserve(items.size());
        for (const ItemRecord& it : items)
            numbers << it.tid;
        findStoredIds(conn, QStringLiteral("订单号"), numbers, &storedByOrderNo);
        QString last;
        int index = 0;
        for (const ItemRecord& it : items) {
            index = it.tid == last ? index + 1 : 1;
            last = it.tid;
            if (find(storedByOrderNo, freshByOrderNo, it.tid).several)
                oids << itemKey(it.tid, index);
        }
        findStoredIds(conn, QStringLiteral("oid"), oids, &storedByOid);
    }

    count = 0;
    QString lastTid;
    int itemIndex = 0;
    for (const ItemRecord& it : items) {
        if (!progress(QStringLiteral("已导入宝贝数量："), ++count))
            return result;
        itemIndex = it.tid == lastTid ? itemIndex + 1 : 1;
        lastTid = it.tid;
        Target target = find(storedByOrderNo, freshByOrderNo, it.tid);
        if (target.found() && target.several)
            target = find(storedByOid, freshByOid, itemKey(it.tid, itemIndex));
        if (!target.found()) {
            ++result.itemsSkipped;
            continue;
        }
        v.clear();
        v.put(Price, it.price);
        v.put(Code, it.code);
        if (!target.merged) {
            v.put(Quantity, it.quantity);
            v.put(TotalQuantity, it.quantity);
        }
        QString props = target.props;
        const bool assign = props.isEmpty();
        if (assign)
            props = it.props;
        for (const QString& w : options.propsFilterWords)
            if (!w.isEmpty())
                props.remove(w);
        v.put(Props, props);
        if (assign)
            v.put(Properties, props);
        if (it.closed)
            v.put(Refund, QStringLiteral("已退款"));
        apply(target, v);
        ++result.itemsApplied;
    }

    for (const FreshRow& f : fresh) {
        freshValues(f, whole);
        writer.insert(whole);
    }
    tx.commit();
    return result;
}

} // namespace vt::transfer
