#include "transfer/PlatformReport.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"
#include "store/OrderRows.h"
#include "transfer/FixedFormat.h"
#include "transfer/ImportText.h"
#include "transfer/Spreadsheet.h"
#include "transfer/StoredRows.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <map>
#include <optional>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <array>
#include <string>
#include <string_view>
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

// Whether the bytes are all ASCII, tested eight at a time.
bool isAscii(const char* data, qsizetype size)
{
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, data + i, 8);
        high |= w;
    }
    for (; i < size; ++i)
        high |= static_cast<unsigned char>(data[i]);
    return (high & 0x8080808080808080ULL) == 0;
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
    if (!isAscii(data, size))
        return vt::text::fromGbk(QByteArrayView(data, size));
    return QString::fromLatin1(data, size);
}

// Walks the records of a GBK CSV text (see readCsv) and decodes a field only when asked: the
// readers need about half of a report's fields. Quote, comma, CR and LF never occur inside a
// GBK or GB18030 character, so the bytes are split as they stand. The text is a whole one in
// memory or a file read chunk by chunk, holding only the bytes from the current record on.
class CsvCursor {
public:
    explicit CsvCursor(const QByteArray& gbk) : buf_(gbk), atEnd_(true) { take(); }
    // A GBK file is checked here, record by record, as its fields are decoded.
    explicit CsvCursor(ImportByteReader& file) : file_(&file) { file.deferGbkCheck(); }

    // The next record that is not an empty line; false at the end of the text, when it ends
    // inside quotes, or when a record goes past the bounds of every text import: a record longer
    // than a line may be, a value longer than a field may be, more records than a file may hold
    // rows besides its header (error() then says so), or when the file is refused.
    bool next()
    {
        while (error_.isEmpty()) {
            if (i_ >= n_) {
                if (!more())
                    return false;
                continue;
            }
            line_ = nextLine_;
            fields_.clear();
            const qsizetype start = i_;
            const Read r = readRecord();
            if (r == Read::Fault)
                return checkRest(start);
            if (r == Read::Short) {
                // The record goes on past the bytes at hand: read on and take it again, unless
                // it is already longer than a line may be.
                if (n_ - start > 2 * qsizetype(kMaxLineChars) + 2) {
                    skipLongRecord(start);
                    return false;
                }
                i_ = start;
                nextLine_ = line_;
                if (!more())
                    return false;
                continue;
            }
            const bool emptyLine = fields_.size() == 1 && fields_[0].size == 0 && fields_[0].tailSize == 0;
            if (emptyLine)
                continue;
            decoded_ = file_ && file_->gbkUnchecked();
            if (decoded_ && !decodeWide()) {
                file_->refuseEncoding();
                error_ = file_->refusal();
                return false;
            }
            if (i_ - start > kMaxLineChars && gbkChars(d_ + start, i_ - start) > kMaxLineChars) {
                error_ = lineLimitMessage(line_);
                return checkRest(i_);
            }
            for (const Span& s : fields_)
                if (s.size + s.tailSize > kMaxFieldChars
                    && gbkChars(d_ + s.start, s.size) + gbkChars(d_ + s.tail, s.tailSize) > kMaxFieldChars) {
                    error_ = fieldLimitMessage(line_);
                    return checkRest(i_);
                }
            if (++records_ > kMaxSheetRows + 1) {
                error_ = rowLimitMessage();
                return checkRest(i_);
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
        if (s.known)
            return *s.known;
        if (s.wideSize >= 0)
            return wide_.mid(s.wideFrom, s.wideSize);
        if (!s.doubled && s.tailSize == 0)
            return decoded_ ? asciiText(size_t(f), s) : fieldText(d_ + s.start, s.size);
        QByteArray raw = QByteArray(d_ + s.start, s.size);
        if (s.doubled)
            raw.replace("\"\"", "\"");
        raw.append(d_ + s.tail, s.tailSize);
        return fieldText(raw.constData(), raw.size());
    }

    // Whether the field holds the text, told without making a string of it where it can be.
    bool fieldIs(qsizetype f, QStringView text) const
    {
        const Span& s = fields_[size_t(f)];
        if (s.known)
            return *s.known == text;
        if (s.wideSize >= 0)
            return QStringView(wide_).sliced(s.wideFrom, s.wideSize) == text;
        if (!s.doubled && s.tailSize == 0 && (decoded_ || isAscii(d_ + s.start, s.size)))
            return QLatin1StringView(d_ + s.start, s.size) == text;
        return field(f) == text;
    }

private:
    // A field: its bytes (inside the quotes for a quoted one, where doubled quotes stand for
    // one) and the bytes after the closing quote, which belong to it as they stand.
    struct Span {
        qsizetype start = 0, size = 0, tail = 0, tailSize = 0;
        bool doubled = false;
        qsizetype wideFrom = 0, wideSize = -1; // in wide_, for a field decoded with its record
        const QString* known = nullptr;        // the text of bytes met before in its column
    };
    // The texts met in a column, by their bytes: statuses, shops, titles, amounts and item
    // properties repeat down a report, and bytes that decoded once without fault decode the
    // same again.
    // A column with many different values (names, addresses) is no longer kept.
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
    };
    struct KnownTexts {
        std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> texts;
        bool varied = false;
    };
    static constexpr qsizetype kKnownBytes = 64;
    static constexpr size_t kKnownPerColumn = 64;
    static bool keepable(const Span& s) { return !s.doubled && s.tailSize == 0 && s.size <= kKnownBytes; }

    // An ASCII field of a record decoded with its record, the text shared with the same bytes
    // met before in its column.
    QString asciiText(size_t f, const Span& s) const
    {
        const std::string_view bytes(d_ + s.start, size_t(s.size));
        if (bytes.empty() || !keepable(s) || known_[f].varied)
            return QString::fromLatin1(bytes.data(), s.size);
        KnownTexts& column = known_[f];
        if (const auto k = column.texts.find(bytes); k != column.texts.end())
            return k->second;
        QString text = QString::fromLatin1(bytes.data(), s.size);
        if (column.texts.size() >= kKnownPerColumn) {
            column.varied = true;
            column.texts.clear();
        } else {
            column.texts.emplace(std::string(bytes), text);
        }
        return text;
    }
    // A whole record; one that may go on past the bytes at hand; or the text ends in quotes.
    enum class Read { Record, Short, Fault };

    static bool endsField(char c) { return c == ',' || c == '\n' || c == '\r'; }

    void take()
    {
        d_ = buf_.constData();
        n_ = buf_.size();
    }

    // Drops the bytes before the current position and reads the next chunk; false at the end of
    // the file (or of a whole text) and when the file is refused (error() then says so).
    bool more()
    {
        if (atEnd_)
            return false;
        buf_.remove(0, i_);
        i_ = 0;
        QByteArray chunk;
        switch (file_->next(&chunk)) {
        case ImportByteReader::Result::Bytes:
            buf_.append(chunk);
            break;
        case ImportByteReader::Result::End:
            atEnd_ = true;
            break;
        case ImportByteReader::Result::Refused:
            error_ = file_->refusal();
            atEnd_ = true;
            take();
            return false;
        }
        take();
        return true;
    }

    Read readRecord()
    {
        for (;;) {
            Span s;
            const qsizetype start = i_;
            if (!atEnd_ && i_ + 1 >= n_)
                return Read::Short;
            if (i_ + 1 < n_ && d_[i_] == '=' && d_[i_ + 1] == '"')
                ++i_;
            if (i_ < n_ && d_[i_] == '"') {
                const int openLine = nextLine_;
                s.start = ++i_;
                for (;;) {
                    if (i_ >= n_) {
                        if (!atEnd_)
                            return Read::Short;
                        error_ = quoteEndMessage(openLine);
                        return Read::Fault;
                    }
                    const char c = d_[i_];
                    if (c == '"') {
                        if (!atEnd_ && i_ + 1 >= n_)
                            return Read::Short;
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
                return atEnd_ ? Read::Record : Read::Short;
            if (d_[i_] == ',') {
                ++i_;
                continue;
            }
            if (d_[i_] == '\r')
                ++i_;
            if (i_ >= n_ && !atEnd_)
                return Read::Short; // an LF may follow
            if (i_ < n_ && d_[i_] == '\n')
                ++i_;
            ++nextLine_;
            return Read::Record;
        }
    }

    // The bytes of a field, doubled quotes taken as one.
    void appendBytes(QByteArray& out, const Span& s) const
    {
        if (s.doubled)
            out.append(QByteArray(d_ + s.start, s.size).replace("\"\"", "\""));
        else
            out.append(d_ + s.start, s.size);
        out.append(d_ + s.tail, s.tailSize);
    }

    // Decodes the fields of the record that hold other bytes than ASCII, in one pass over them
    // joined by zero bytes (which no field of a read file holds); false when they are no GBK.
    bool decodeWide()
    {
        joined_.resize(0); // keeps its room for the next record
        if (known_.size() < fields_.size())
            known_.resize(fields_.size());
        for (size_t f = 0; f < fields_.size(); ++f) {
            Span& s = fields_[f];
            s.wideSize = -1;
            s.known = nullptr;
            if (isAscii(d_ + s.start, s.size) && isAscii(d_ + s.tail, s.tailSize))
                continue;
            if (keepable(s) && !known_[f].varied) {
                const auto& texts = known_[f].texts;
                if (const auto k = texts.find(std::string_view(d_ + s.start, size_t(s.size))); k != texts.end()) {
                    s.known = &k->second;
                    continue;
                }
            }
            if (!joined_.isEmpty())
                joined_.append('\0');
            s.wideSize = 0;
            appendBytes(joined_, s);
        }
        if (joined_.isEmpty())
            return true;
        wideDecoder_.resetState();
        wide_ = wideDecoder_.decode(joined_);
        if (wideDecoder_.hasError()
            || (wide_.contains(QChar::ReplacementCharacter) && joined_.indexOf("\x84\x31\xA4\x37") < 0))
            return false;
        qsizetype at = 0;
        for (size_t f = 0; f < fields_.size(); ++f) {
            Span& s = fields_[f];
            if (s.wideSize < 0)
                continue;
            qsizetype end = wide_.indexOf(QChar(0), at);
            if (end < 0)
                end = wide_.size();
            s.wideFrom = at;
            s.wideSize = end - at;
            at = end + 1;
            KnownTexts& column = known_[f];
            if (!keepable(s) || column.varied)
                continue;
            if (column.texts.size() >= kKnownPerColumn) {
                column.varied = true;
                column.texts.clear();
                continue;
            }
            QString text = wide_.mid(s.wideFrom, s.wideSize);
            // A replacement character is told against the bytes of its whole record.
            if (!text.contains(QChar::ReplacementCharacter))
                column.texts.emplace(std::string(d_ + s.start, size_t(s.size)), std::move(text));
        }
        return true;
    }

    // Before a fault is told, the bytes of the file not yet decoded from `from` on are checked:
    // a file in another encoding is refused as such wherever the fault lies. `from` starts a
    // record, unless the bytes before it in the text at hand were checked just before
    // (`goesOn`). Returns false.
    bool checkRest(qsizetype from, bool goesOn = false)
    {
        if (file_ && !file_->check(QByteArrayView(d_ + from, n_ - from), !goesOn))
            error_ = file_->refusal();
        return false;
    }

    static QString quoteEndMessage(int line)
    {
        return QStringLiteral("文件在第%1行的引号内结束，文件不完整！").arg(line);
    }

    // The rest of a record too long for a line, read on without holding it: the line bound
    // refuses it, unless the text ends inside its quotes, which is told as for any record.
    void skipLongRecord(qsizetype start)
    {
        enum State { FieldStart, AfterEquals, Quoted, QuoteInQuoted, Plain, AfterCr } st = FieldStart;
        int line = line_, openLine = line_;
        qsizetype i = start;
        bool goesOn = false; // the bytes before start were checked
        for (;;) {
            while (i < n_) {
                const char c = d_[i];
                switch (st) {
                case FieldStart:
                    if (c == '=') {
                        st = AfterEquals;
                        ++i;
                    } else if (c == '"') {
                        st = Quoted;
                        openLine = line;
                        ++i;
                    } else {
                        st = Plain;
                    }
                    break;
                case AfterEquals:
                    if (c == '"') {
                        st = Quoted;
                        openLine = line;
                        ++i;
                    } else {
                        st = Plain;
                    }
                    break;
                case Quoted:
                    if (c == '"')
                        st = QuoteInQuoted;
                    else if (c == '\n')
                        ++line;
                    ++i;
                    break;
                case QuoteInQuoted:
                    if (c == '"') {
                        st = Quoted;
                        ++i;
                    } else {
                        st = Plain;
                    }
                    break;
                case Plain:
                    if (c == ',') {
                        st = FieldStart;
                    } else if (c == '\n') {
                        error_ = lineLimitMessage(line_);
                        checkRest(start, goesOn);
                        return;
                    } else if (c == '\r') {
                        st = AfterCr;
                    }
                    ++i;
                    break;
                case AfterCr:
                    error_ = lineLimitMessage(line_);
                    checkRest(start, goesOn);
                    return;
                }
            }
            if (file_ && !file_->check(QByteArrayView(d_ + start, n_ - start), !goesOn)) {
                error_ = file_->refusal();
                return;
            }
            i_ = n_;
            if (!more())
                break;
            i = start = 0;
            goesOn = true;
        }
        if (error_.isEmpty())
            error_ = st == Quoted ? quoteEndMessage(openLine) : lineLimitMessage(line_);
    }

    ImportByteReader* file_ = nullptr;
    QStringDecoder wideDecoder_{"GB18030", QStringConverter::Flag::Stateless};
    QByteArray joined_;
    QString wide_;
    QByteArray buf_;
    bool atEnd_ = false;
    const char* d_ = nullptr;
    qsizetype n_ = 0;
    qsizetype i_ = 0;
    int line_ = 1, nextLine_ = 1;
    int records_ = 0;
    bool decoded_ = false; // the record's fields of other bytes than ASCII are in wide_
    std::vector<Span> fields_;
    mutable std::vector<KnownTexts> known_; // by column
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

namespace {

bool readOrders(CsvCursor& csv, qsizetype expected, QList<OrderRecord>* records, QString* error)
{
    records->clear();
    if (!readHeader(csv, QStringLiteral("订单报表文件是空的！"), error))
        return false;
    const qsizetype header = csv.size();
    // Reports of some versions carry two more columns after the buyer's payment account; the
    // freight column then stands two places further on.
    const QString freightTitle = QStringLiteral("买家应付邮费");
    const int shift = (header > 6 && csv.field(6) == freightTitle && csv.field(4) != freightTitle) ? 2 : 0;
    records->reserve(expected);
    while (csv.next()) {
        const int line = csv.line();
        QString fault;
        if (!checkFieldCount(line, csv.size(), header, 39 + shift, &fault))
            return recordFault(csv, fault, error);
        auto at = [&](int pos) -> QString {
            const int idx = (pos >= 4 ? pos + shift : pos) - 1;
            return idx < csv.size() ? csv.field(idx) : QString();
        };
        // Whether the field at pos holds the text: the "null" and empty fields, most of a
        // report, are told without a string made of them.
        auto is = [&](int pos, QStringView text) {
            const int idx = (pos >= 4 ? pos + shift : pos) - 1;
            return idx < csv.size() ? csv.fieldIs(idx, text) : text.isEmpty();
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
        o.message = is(12, u"null") ? QString() : at(12);
        o.name = at(13);
        o.address = splitAddress(at(14));
        if (!is(16, u"null"))
            o.landline = nullToEmpty(replaceFirst(at(16), QStringLiteral("'"), QString()));
        if (!is(17, u"null"))
            o.mobile = nullToEmpty(replaceFirst(at(17), QStringLiteral("'"), QString()));
        o.phone = vt::text::trimControls(o.mobile + u' ' + o.landline);
        o.created = at(18);
        const QString paid = at(19);
        o.payTime = paid.isEmpty() ? o.created : paid;
        o.title = at(20);
        if (const int comma = o.title.indexOf(QStringLiteral("，")); comma >= 0)
            o.title = o.title.left(comma);
        bool ok = false;
        const QString kinds = at(21);
        o.itemCount = vt::text::trimControls(kinds).toInt(&ok, 10);
        if (!ok)
            return recordFault(csv, QStringLiteral("第%1行的宝贝种类“%2”不是整数！").arg(line).arg(kinds), error);
        if (o.itemCount < 1)
            o.itemCount = 1;
        if (o.itemCount > 1 && itemKey(o.tid, 1).isEmpty())
            return recordFault(csv, QStringLiteral("第%1行的订单编号“%2”不是平台的订单编号！").arg(line).arg(o.tid), error);
        o.logisticsNo = replaceFirst(at(22), QStringLiteral("No:"), QString());
        if (!is(23, u"null"))
            o.carrier = vt::text::gbkLeft(at(23), 4);
        if (!is(24, u"'null"))
            o.sellerNote = at(24);
        o.quantity = at(25);
        o.shop = at(27);
        o.invoice = at(31);
        o.tradeFrom = is(32, u"") ? QStringLiteral("pc") : QStringLiteral("wap");
        if (!is(39, u"null")) {
            QString props = at(39);
            if (const int bar = props.indexOf(u'|'); bar >= 0)
                props = props.mid(bar + 1);
            o.props = nullToEmpty(props);
        }
        if (!is(40, u"") && !is(40, u"null"))
            o.address = splitReplacementAddress(at(40));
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

bool readItems(CsvCursor& csv, qsizetype expected, QList<ItemRecord>* records, QString* error)
{
    records->clear();
    if (!readHeader(csv, QStringLiteral("宝贝报表文件是空的！"), error))
        return false;
    const qsizetype header = csv.size();
    records->reserve(expected);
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
        QString props = vt::text::trimControls(joined.replace(QStringLiteral("null"), QString()));
        it.props = props.replace(QStringLiteral("："), QStringLiteral(":"));
        it.closed = csv.fieldIs(8, u"交易关闭");
        records->append(std::move(it));
    }
    if (!csv.error().isEmpty()) {
        records->clear();
        *error = csv.error();
        return false;
    }
    return true;
}

} // namespace

bool readOrderReport(const QByteArray& gbk, QList<OrderRecord>* records, QString* error)
{
    CsvCursor csv(gbk);
    return readOrders(csv, lineCount(gbk), records, error);
}

bool readOrderReport(ImportByteReader& file, QList<OrderRecord>* records, QString* error)
{
    CsvCursor csv(file);
    return readOrders(csv, 0, records, error);
}

bool readItemReport(const QByteArray& gbk, QList<ItemRecord>* records, QString* error)
{
    CsvCursor csv(gbk);
    return readItems(csv, lineCount(gbk), records, error);
}

bool readItemReport(ImportByteReader& file, QList<ItemRecord>* records, QString* error)
{
    CsvCursor csv(file);
    return readItems(csv, 0, records, error);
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
    vt::store::putRecipient(v, {.nick = o.nick, .name = o.name, .address = o.address.full,
                                .province = o.address.province, .city = o.address.city,
                                .district = o.address.district, .town = o.address.town,
                                .street = o.address.street, .landline = o.landline, .mobile = o.mobile,
                                .phone = o.phone});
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

// The first stored row (lowest id) of each key of a text column not yet in ids.
void findStoredIds(vt::db::Connection& conn, const QString& column, const QStringList& keys, QHash<QString, qint64>* ids)
{
    QStringList wanted;
    wanted.reserve(keys.size());
    for (const QString& k : keys)
        if (!ids->contains(noCaseKey(k)))
            wanted << k;
    for (const StoredRow& r : storedRows(conn, column, wanted))
        if (!ids->contains(r.key))
            ids->insert(r.key, r.id);
}

// One run of storePlatformReports, in its steps. New rows are inserted after the item rows have
// been applied to them, in the order they were met, so each is written once; stored rows are
// updated in place. A stored row always precedes a new one in id order, so lookups try the
// table first.
class ReportStore {
public:
    ReportStore(vt::db::Connection& conn, const QList<OrderRecord>& orders, const QList<ItemRecord>& items,
                const ReportStoreOptions& options)
        : conn_(conn), orders_(orders), items_(items), options_(options), writer_(conn),
          rowById_(conn, QStringLiteral("select id,tid,订单号,ordercount,规格,odlb from shou where id=?1"),
                   vt::db::Statement::Dialect::Native)
    {
        facts_.reserve(size_t(orders.size()));
        fresh_.reserve(size_t(orders.size()));
        freshByOid_.reserve(orders.size());
        freshByOrderNo_.reserve(orders.size());
    }

    // The first stored row of each oid of the orders. Stored rows are never deleted here and keep
    // their oid, so the oids are looked up once before the orders.
    void findOrderRows()
    {
        QStringList oids;
        oids.reserve(orders_.size());
        for (const OrderRecord& o : orders_)
            for (int k = 1; k <= o.itemCount; ++k)
                oids << oidOf(o, k);
        findStoredIds(conn_, QStringLiteral("oid"), oids, &storedByOid_);
    }

    // Each order's rows: a stored or earlier new row of the same oid is updated, else a new row
    // is noted. False when the progress asked to stop.
    bool orderPass()
    {
        ImportedCount = 0;
        for (qsizetype n = 0; n < orders_.size(); ++n) {
            const OrderRecord& o = orders_[n];
            if (!progress(QStringLiteral("已导入订单数量：")))
                return false;
            facts_.push_back(orderFacts(o, options_));
            for (int k = 1; k <= o.itemCount; ++k) {
                const QString oid = oidOf(o, k);
                const Target target = find(storedByOid_, freshByOid_, oid);
                if (target.found()) {
                    orderRow(v_, o, facts_.back(), k, oid, true, target.merged, options_.channel);
                    apply(target, v_);
                } else {
                    freshByOid_.insert(noCaseKey(oid), int(fresh_.size()));
                    fresh_.push_back(FreshRow{int(n), k, oid, Row()});
                }
            }
            ++result.ordersStored;
            result.lastPayTime = o.payTime;
        }
        return true;
    }

    // The rows the item rows go to: the first new row and the first stored row of each order
    // number (order numbers may change with the orders, so they are looked up after them), and
    // the stored rows of the item oids of orders with one row per item.
    void findItemRows()
    {
        for (size_t i = 0; i < fresh_.size(); ++i) {
            const Row& changes = fresh_[i].changes;
            const QString number = changes.has(OrderNo) ? changes.value(OrderNo).toString() : orders_[fresh_[i].order].tid;
            const QString key = noCaseKey(number);
            if (!freshByOrderNo_.contains(key))
                freshByOrderNo_.insert(key, int(i));
        }
        QStringList numbers, oids;
        numbers.reserve(items_.size());
        for (const ItemRecord& it : items_)
            numbers << it.tid;
        findStoredIds(conn_, QStringLiteral("订单号"), numbers, &storedByOrderNo_);
        QString last;
        int index = 0;
        for (const ItemRecord& it : items_) {
            index = it.tid == last ? index + 1 : 1;
            last = it.tid;
            if (find(storedByOrderNo_, freshByOrderNo_, it.tid).several)
                oids << itemKey(it.tid, index);
        }
        findStoredIds(conn_, QStringLiteral("oid"), oids, &storedByOid_);
    }

    // Each item row's price, code, quantity, 规格 and refund mark on its order's row.
    // False when the progress asked to stop.
    bool itemPass()
    {
        ImportedCount = 0;
        QString lastTid;
        int itemIndex = 0;
        for (const ItemRecord& it : items_) {
            if (!progress(QStringLiteral("已导入宝贝数量：")))
                return false;
            itemIndex = it.tid == lastTid ? itemIndex + 1 : 1;
            lastTid = it.tid;
            Target target = find(storedByOrderNo_, freshByOrderNo_, it.tid);
            if (target.found() && target.several)
                target = find(storedByOid_, freshByOid_, itemKey(it.tid, itemIndex));
            if (!target.found()) {
                ++result.itemsSkipped;
                continue;
            }
            itemRow(v_, it, target);
            apply(target, v_);
            ++result.itemsApplied;
        }
        return true;
    }

    void insertNewRows()
    {
        for (const FreshRow& f : fresh_) {
            orderRow(v_, orders_[f.order], facts_[size_t(f.order)], f.k, f.oid, false, false, options_.channel);
            v_.merge(f.changes);
            writer_.insert(v_);
        }
    }

    ReportStoreResult result;
    // Records of the current pass handled so far.
    int ImportedCount = 0;

private:
    static QString oidOf(const OrderRecord& o, int k) { return o.itemCount > 1 ? itemKey(o.tid, k) : o.tid; }

    // One more record of the pass: the count after its prefix goes to the progress.
    bool progress(const QString& countPrefix)
    {
        ++ImportedCount;
        if (options_.progress && !options_.progress(countPrefix + QString::number(ImportedCount))) {
            result.stopped = true;
            return false;
        }
        return true;
    }

    // The row of a key: the stored one, else the new one with its values as they stand now.
    Target find(const QHash<QString, qint64>& storedByKey, const QHash<QString, int>& freshByKey, const QString& key)
    {
        Target t;
        if (const qint64 id = storedByKey.value(noCaseKey(key))) {
            rowById_.bind(1, id);
            if (rowById_.next())
                t = storedTarget(rowById_);
            rowById_.reset();
        }
        if (t.id)
            return t;
        const int index = freshByKey.value(noCaseKey(key), -1);
        if (index < 0)
            return t;
        const FreshRow& f = fresh_[size_t(index)];
        const OrderRecord& o = orders_[f.order];
        const auto current = [&f](Col c, const Value& given) -> const Value& {
            return f.changes.has(c) ? f.changes.value(c) : given;
        };
        t.index = index;
        t.merged = mergedRow(current(Tid, o.tid).toString(), current(OrderNo, o.tid).toString(),
                             current(OrderCount, 1).toLongLong());
        t.props = current(Props, o.props).toString();
        t.several = current(SeveralItems, o.itemCount > 1 ? 1 : 0).toLongLong() == 1;
        return t;
    }

    void apply(const Target& t, const Row& values)
    {
        if (t.id)
            writer_.update(t.id, values);
        else
            fresh_[size_t(t.index)].changes.merge(values);
    }

    // The values an item row gives the row it goes to.
    void itemRow(Row& v, const ItemRecord& it, const Target& target) const
    {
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
        for (const QString& w : options_.propsFilterWords)
            if (!w.isEmpty())
                props.remove(w);
        v.put(Props, props);
        if (assign)
            v.put(Properties, props);
        if (it.closed)
            v.put(Refund, QStringLiteral("已退款"));
    }

    vt::db::Connection& conn_;
    const QList<OrderRecord>& orders_;
    const QList<ItemRecord>& items_;
    const ReportStoreOptions& options_;
    RowWriter writer_;
    vt::db::Statement rowById_;
    std::vector<OrderFacts> facts_;
    std::vector<FreshRow> fresh_;
    QHash<QString, int> freshByOid_, freshByOrderNo_;
    QHash<QString, qint64> storedByOid_, storedByOrderNo_;
    Row v_;
};

} // namespace

ReportStoreResult storePlatformReports(vt::db::Connection& conn, const QList<OrderRecord>& orders,
                                       const QList<ItemRecord>& items, const ReportStoreOptions& options)
{
    // SQLite's default page cache: the connection's large one suits sorting the order list, but
    // here it would hold every page written until the commit.
    const vt::db::DefaultPageCache cache(conn);
    vt::db::Transaction tx(conn);
    // Rows are found by their oid; older order files lack the index.
    conn.execNative(QStringLiteral("CREATE INDEX IF NOT EXISTS shou_oid ON shou (oid)"));
    ReportStore store(conn, orders, items, options);
    store.findOrderRows();
    if (!store.orderPass())
        return store.result;
    store.findItemRows();
    if (!store.itemPass())
        return store.result;
    store.insertNewRows();
    tx.commit();
    return store.result;
}

} // namespace vt::transfer
