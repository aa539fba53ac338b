/*
 * Turns the trades of a parsed JSON page into rows of the table shou, one row per order line,
 * updating rows stored by an earlier download where they match. storeTrades opens a page and walks
 * down through the JSON objects; an array it meets there is taken as a trade list. For each trade
 * the converter may first ask the relay for message and memo texts, then fills a head row from the
 * trade's members and writes the lines. Row holds the pending column values, Work the values later
 * rows repeat, StoredRow what the table already has. Writes share one transaction with a savepoint
 * per page, so a failing page can be undone alone; when batched, the caller has to end with
 * commit().
 */
#include "download/TradeConversion.h"

#include "orderlist/Relay.h"
#include "platform/db/Statement.h"
#include "platform/net/HttpClient.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trim.h"
#include "store/OrderRows.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <QElapsedTimer>
#include <json/json.h>
#include <string_view>
#include <vector>

namespace vt::download {

namespace {

// The member named `key` of v, or null; Json::Value::find takes the bounds of the key.
template <std::size_t N>
const Json::Value* findMember(const Json::Value& v, const char (&key)[N])
{
    // N counts the closing zero of the literal, which is not part of the key: "tid" has N = 4, so
    // the end passed is key + 3.
    return v.find(key, key + N - 1);
}

// These two are compared with the status choice of the settings; kWait is also the text stored for
// either choice, see statuText.
const QString kWait = QStringLiteral("等待发货");
const QString kCod = QStringLiteral("货到付款");

using vt::store::OrderColumn;
using enum vt::store::OrderColumn;

// True for a value that can be read as one text or number. Null, arrays and objects are not
// scalar, so a member that arrives as null is skipped and its column keeps what is stored.
bool isScalar(const Json::Value& v)
{
    switch (v.type()) {
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
        return true;
    default:
        return false;
    }
}

// Columns whose current value the conversion reads back while it writes a trade.
constexpr OrderColumn kReadBack[] = {Total, Type, Created, Landline, Mobile, Name, City, District, Street, Province};
// The order of kReadBack is also the order of the selected columns from the fifth on. A column
// added here has to be added at the same place in storedColumns() and in the statement built by
// stored(), or values land under the wrong column.
constexpr int kReadBackCount = int(std::size(kReadBack));

// Place of each column in kReadBack, -1 for the others.
constexpr std::array<qint8, vt::store::kOrderColumnCount> kReadBackIndex = [] {
    // Filled with -1 first because value initialisation gives 0, which is a real place: Total has
    // index 0, Type 1, and so on up to Province with 9.
    std::array<qint8, vt::store::kOrderColumnCount> at{};
    at.fill(-1);
    for (int i = 0; i < kReadBackCount; ++i)
        at[size_t(kReadBack[i])] = qint8(i);
    return at;
}();

using ReadBack = std::array<QVariant, kReadBackCount>;

// A row being written: its id (0 = new row), the values to store, and what the row holds now
// (for read-backs).
struct Row {
    qint64 id = 0;
    vt::store::OrderRow set;
    ReadBack cur;

    // Room for every column a line writes.
    Row() { set.values.reserve(48); }

    // Besides queueing the value for the database, this refreshes the read-back copy, so text()
    // and number() return the newest value: the one of this download if it was put, else the one
    // stored before.
    template <class V>
    void put(OrderColumn c, const V& v)
    {
        if (const int i = kReadBackIndex[size_t(c)]; i >= 0)
            cur[i] = QVariant::fromValue(v);
        set.put(c, vt::store::OrderValue(v));
    }
    // Gives an empty text for a column outside kReadBack, even right after a put of that column.
    // Code that needs to read another column back must first add it there.
    QString text(OrderColumn c) const
    {
        const int i = kReadBackIndex[size_t(c)];
        return i < 0 ? QString() : cur[i].toString();
    }
    double number(OrderColumn c) const
    {
        const int i = kReadBackIndex[size_t(c)];
        return i < 0 ? 0.0 : cur[i].toDouble();
    }
};

// One row of shou as it was before this trade was written. `used` marks a row already claimed by
// the head or by a line, so that no two lines of the trade write to the same row.
struct StoredRow {
    qint64 id = 0;
    qint64 orderno = 0;
    QString oid;
    ReadBack values;
    bool used = false;
};

// Values held from member to member while one trade is converted.
struct Work {
    QString orderNo, nick, name, province, city, district, town, street, mobile, landline, phone,
        whole, created, paid, type, status;
    // Starts at 0 for each trade, since Work is made anew in writeTrade.
    double fees = 0.0;                  // cod_fee and order_tax_fee of this download
    const Json::Value* lines = nullptr; // the trade's line list
};

// Texts fetched from the relay for one trade. The flags tell a text that was found, even an empty
// one, from one that was not asked for or not in the reply; in the latter case the column is not
// written.
struct Details {
    bool message = false;
    QString messageText;
    bool memo = false;
    QString memoText;
};

// Thrown by fetchOnce when the relay cannot be reached and caught in convertList, which turns it
// into the result DetailFailed. It does not pass through the error path of storeTrades, so the
// page is not rolled back for it.
struct DetailFailure {};

// NO_REFUND and CLOSED are known codes with an empty text, so writing them clears a refund mark
// stored earlier. For an unknown code *known is false and applyLine leaves the stored mark alone.
QString refundText(const QString& code, bool* known)
{
    *known = true;
    if (code == QLatin1String("NO_REFUND") || code == QLatin1String("CLOSED"))
        return QString();
    if (code == QLatin1String("WAIT_SELLER_AGREE"))
        return QStringLiteral("已申请");
    if (code == QLatin1String("WAIT_BUYER_RETURN_GOODS"))
        return QStringLiteral("已同意");
    if (code == QLatin1String("WAIT_SELLER_CONFIRM_GOODS"))
        return QStringLiteral("已退货");
    if (code == QLatin1String("SELLER_REFUSE_BUYER"))
        return QStringLiteral("已拒绝");
    if (code == QLatin1String("SUCCESS"))
        return QStringLiteral("已退款");
    *known = false;
    return QString();
}

} // namespace

// Cuts the value out by position instead of parsing the reply: it begins after the key and the
// three characters ":" that follow it, and ends at the first "} of the reply. In
// {"buyer_message":"hi"} the key is at 2 and 13 long, so the value starts at 2 + 13 + 3 = 18, ends
// before 20 and reads hi. Without the key or the end mark, *found stays false and the result is
// empty.
QString detailValue(const QString& reply, const QString& key, bool* found)
{
    *found = false;
    const qsizetype k = reply.indexOf(key);
    const qsizetype end = reply.indexOf(QLatin1String("\"}"));
    if (k < 0 || end < 0)
        return QString();
    const qsizetype start = k + key.size() + 3;
    // The first "} may stand before the key, when an earlier object closes there; then there is
    // nothing to cut. An end equal to start is an empty value and counts as found.
    if (end < start)
        return QString();
    // Usual JSON escapes of the value are undone; the cut at the first "} stays.
    const QString raw = reply.mid(start, end - start);
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // An ordinary character is copied, and so is a backslash that ends the text, having
        // nothing after it to escape.
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar e = raw[++i];
        switch (e.unicode()) {
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'u': {
            bool ok = false;
            const ushort u = raw.mid(i + 1, 4).toUShort(&ok, 16);
            // At this point i is on the u and the four digits are i + 1 to i + 4, so the last of
            // them must lie inside the text. An escape that is cut short or not hexadecimal is
            // kept as written, backslash included.
            if (ok && i + 4 < raw.size()) {
                out += QChar(u);
                i += 4;
            } else {
                out += QLatin1Char('\\');
                out += e;
            }
            break;
        }
        default: out += e; // \" \\ \/
        }
    }
    *found = true;
    return out;
}

// Holds the connection's transaction state, the kept statements and the conversion itself. The
// public methods of TradeConverter are thin wrappers that pass on to it and turn database errors
// into ConversionError.
struct TradeConverter::Impl {
    using Statement = vt::db::Statement;
    static constexpr auto kNative = Statement::Dialect::Native;

    TradeConverter* q;
    vt::db::Connection& conn;
    ConversionSettings s;
    // Set by storeTrades for each page; str() decodes texts that are not plain ASCII by it, as
    // UTF-8 or as GBK.
    bool utf8 = false;
    vt::store::OrderRowWriter writer;
    const bool waitChoice; // status 等待发货 chosen
    const bool printTime;  // the status chosen stores the creation time as printime
    static constexpr int kTempStoreMemory = 2;
    int tempStore = 0;
    std::unique_ptr<Statement> findStmt;
    std::unique_ptr<Statement> releaseStmt;

    Impl(TradeConverter* q_, vt::db::Connection& c, const ConversionSettings& st)
        : q(q_), conn(c), s(st), writer(c), waitChoice(st.statusChoice == kWait),
          printTime(!(waitChoice || st.statusChoice == kCod))
    {
        // A page's savepoint copies every stored page it changes to a sub-journal; held in
        // memory, that costs no file writes. The connection's own setting comes back at the end.
        try {
            Statement h(conn, QStringLiteral("PRAGMA temp_store"), kNative);
            if (h.next())
                tempStore = int(h.asInteger(0));
            // The read is finished before the setting is changed, so that no open statement stands
            // in its way.
            h.reset();
            if (tempStore != kTempStoreMemory)
                conn.execNative(QStringLiteral("PRAGMA temp_store=MEMORY"));
        } catch (const vt::db::DbError&) {
            tempStore = kTempStoreMemory; // left as it is
        }
    }
    ~Impl()
    {
        if (tempStore == kTempStoreMemory)
            return;
        try {
            conn.execNative(QStringLiteral("PRAGMA temp_store=%1").arg(tempStore));
        } catch (const vt::db::DbError&) {
        }
    }

    // ---- database ----

    // Rows go into one transaction; a page runs under a savepoint in it, so that a page that
    // fails leaves the pages before it. Unless batched, every page is committed as it ends.
    bool inBatch = false;
    // True between startPage and endPage, whether or not a transaction is open yet. begin() reads
    // it to know that a transaction opened in the middle of a page needs the page's savepoint as
    // well.
    bool pageOpen = false;
    bool batched = false;
    QElapsedTimer openedAt;

    // Does nothing while a transaction is open, so it can be called before each trade. The
    // transaction starts with the first trade to be written, not with the page, so a page without
    // trades opens none. openedAt restarts with each transaction and feeds pendingMs().
    void begin()
    {
        if (!inBatch) {
            conn.begin();
            inBatch = true;
            openedAt.start();
            if (pageOpen)
                conn.execNative(QStringLiteral("SAVEPOINT vt_page"));
        }
    }
    // Committing also ends an open page savepoint. What was written up to here is then final: if
    // the same page fails later, only its writes after the next begin() are undone.
    void commit()
    {
        if (!inBatch)
            return;
        // Cleared before the commit is tried, because after a failure the rollback below ends the
        // transaction too. Either way the next begin() has to open a new one.
        inBatch = false;
        try {
            conn.commit();
        } catch (const vt::db::DbError&) {
            try {
                conn.rollback();
            } catch (const vt::db::DbError&) {
            }
            throw;
        }
    }
    // With a transaction left open by an earlier batched page the savepoint is set at once;
    // otherwise begin() sets it when the transaction opens.
    void startPage()
    {
        pageOpen = true;
        if (inBatch)
            conn.execNative(QStringLiteral("SAVEPOINT vt_page"));
    }
    // Closes the page, keeping or undoing its writes. The savepoint is gone afterwards in either
    // case, so the next page can set its own under the same name.
    void endPage(bool keep)
    {
        pageOpen = false;
        // SQLite rolls back by itself after some errors, such as a full disk. The savepoint is
        // then gone too, and releasing it would only raise a second error.
        if (inBatch && !conn.inTransaction())
            inBatch = false; // the database ended the transaction itself
        if (inBatch) {
            if (keep) {
                conn.execNative(QStringLiteral("RELEASE vt_page"));
            } else {
                try {
                    // ROLLBACK TO undoes the writes but leaves the savepoint standing, which is
                    // why RELEASE has to follow.
                    conn.execNative(QStringLiteral("ROLLBACK TO vt_page"));
                    conn.execNative(QStringLiteral("RELEASE vt_page"));
                } catch (const vt::db::DbError&) {
                    // The page cannot be undone alone: the pages held with it go too.
                    inBatch = false;
                    try {
                        conn.rollback();
                    } catch (const vt::db::DbError&) {
                    }
                    return;
                }
            }
        }
        // Also reached after a page was undone: the transaction is then ended with whatever is
        // left in it, such as earlier pages held while batching was still on.
        if (!batched)
            commit();
    }

    // Inserts a new row or updates a stored one. The id of an insert is kept in the row, so a
    // later post of the same Row updates it. Only the queued values are cleared; the read-back
    // values stay usable.
    void post(Row& r)
    {
        // A stored row without changes needs no statement. A new row is inserted even when nothing
        // was put into it.
        if (r.set.empty() && r.id != 0)
            return;
        if (r.id == 0)
            r.id = writer.insert(r.set);
        else
            writer.update(r.id, r.set);
        r.set.clear();
    }

    // storedRow() reads these columns by number: 0 id, 2 orderno, 3 oid, and from 4 on the columns
    // of kReadBack in their order. Column 1, the order number, is checked by the callers before
    // they take the row.
    static QString storedColumns()
    {
        return QStringLiteral("id,\"订单号\",orderno,oid,\"付款总额\",type,creatime,\"固话\",\"手机\",\"姓名\",\"城市\",\"区\","
                              "\"详细地址\",\"省\"");
    }

    static StoredRow storedRow(Statement& h)
    {
        StoredRow r;
        r.id = h.asInteger(0);
        r.orderno = h.asInteger(2);
        r.oid = h.asString(3);
        for (int i = 0; i < kReadBackCount; ++i)
            r.values[i] = h.value(4 + i);
        return r;
    }

    // The stored rows of a page's order numbers, read with a few statements before its trades
    // are written. An order number is taken from here once, before anything of this page wrote
    // its rows; after a step that may change rows of other orders (a merge released, the write
    // lock let go for a detail request) the rows are read one order at a time again.
    QHash<QString, std::vector<StoredRow>> pageRows;
    // Says whether pageRows may still be trusted to match the table. It is set only after the
    // whole read has succeeded, and releaseMerge clears it because its update can reach orders of
    // the same page.
    bool pageRowsValid = false;

    // The statement reading the stored rows of n order numbers; kept while n stays the same.
    std::unique_ptr<Statement> pageRowsStmt;
    // Number of placeholders in the kept statement, which must equal the count of numbers bound to
    // it.
    qsizetype pageRowsStmtSize = 0;

    Statement& pageRowsStatement(qsizetype n)
    {
        if (!pageRowsStmt || pageRowsStmtSize != n) {
            QString marks = QStringLiteral("?");
            for (qsizetype k = 1; k < n; ++k)
                marks += QStringLiteral(",?");
            pageRowsStmt = std::make_unique<Statement>(
                conn, QStringLiteral("SELECT %1 FROM shou WHERE \"订单号\" IN (%2) ORDER BY id").arg(storedColumns(), marks),
                kNative);
            pageRowsStmtSize = n;
        }
        return *pageRowsStmt;
    }

    // Collects the distinct order numbers of the list and reads their rows in groups. It applies
    // the same tests to tid as convertList, so the trades skipped there are not looked up here
    // either.
    void readPageRows(const Json::Value& list)
    {
        pageRows.clear();
        pageRowsValid = false;
        QStringList numbers;
        QSet<QString> seen;
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& trade = list[i];
            if (!trade.isObject())
                continue;
            const Json::Value* tid = findMember(trade, "tid");
            if (!tid || !isScalar(*tid))
                continue;
            const QString n = str(*tid);
            if (!n.isEmpty() && !seen.contains(n)) {
                seen.insert(n);
                numbers << n;
            }
        }
        // Keeps the number of placeholders per statement bounded. With 450 order numbers the
        // groups are 200, 200 and 50: the statement for 200 is prepared once and used twice, then
        // replaced by one for 50.
        constexpr qsizetype kChunk = 200;
        for (qsizetype from = 0; from < numbers.size(); from += kChunk) {
            const qsizetype n = qMin(kChunk, numbers.size() - from);
            Statement& h = pageRowsStatement(n);
            for (qsizetype k = 0; k < n; ++k)
                h.bind(int(k + 1), numbers[from + k]);
            while (h.next()) {
                const QString no = h.asString(1);
                if (seen.contains(no)) // the column compares ASCII case-blind
                    pageRows[no].push_back(storedRow(h));
            }
        }
        // An order number without rows gets an empty entry. stored() can then tell "known to have
        // no rows" from "not read", and new orders cost no query of their own.
        for (const QString& n : numbers)
            if (!pageRows.contains(n))
                pageRows.insert(n, {});
        pageRowsValid = true;
    }

    // Rows whose 订单号 is exactly the order number, in stored order.
    std::vector<StoredRow> stored(const QString& orderNo)
    {
        if (pageRowsValid) {
            const auto it = pageRows.find(orderNo);
            if (it != pageRows.end()) {
                // The rows are moved out and the entry erased, so the copy read before the page
                // was written is used once at most.
                std::vector<StoredRow> rows = std::move(*it);
                // Written from now on: a second trade of this number reads its rows again.
                pageRows.erase(it);
                return rows;
            }
        }
        if (!findStmt)
            findStmt = std::make_unique<Statement>(conn, QStringLiteral(
                "SELECT id,\"订单号\",orderno,oid,\"付款总额\",type,creatime,\"固话\",\"手机\",\"姓名\",\"城市\",\"区\","
                "\"详细地址\",\"省\" FROM shou WHERE \"订单号\"=?1 ORDER BY id"), kNative);
        Statement& h = *findStmt;
        h.bind(1, orderNo);
        std::vector<StoredRow> out;
        while (h.next()) {
            if (h.asString(1) != orderNo) // the column compares ASCII case-blind
                continue;
            out.push_back(storedRow(h));
        }
        return out;
    }

    // Orders an earlier merge put under this closed trade become single orders again.
    void releaseMerge(const Row& head, const QString& orderNo)
    {
        pageRowsValid = false;
        if (!releaseStmt)
            releaseStmt = std::make_unique<Statement>(conn, QStringLiteral(
                "UPDATE shou SET gid=0,orderno=1,ordercount=1,\"昵称\"=buyer_nick,tid=\"订单号\","
                "\"姓名\"=?1,\"电话\"=?2,\"地址\"=?3 WHERE \"订单号\"<>tid AND tid=?4"), kNative);
        QString province = head.text(Province);
        const QString city = head.text(City);
        // Where the province text contains the city, the city is taken out so that the address
        // does not name it twice: with 上海市 as both province and city, the province part becomes
        // empty and the address starts with a single 上海市.
        if (!city.isEmpty()) {
            const qsizetype at = province.indexOf(city);
            if (at >= 0)
                province.remove(at, city.size());
        }
        const QString phone = head.text(Landline) + QLatin1Char(' ') + head.text(Mobile);
        releaseStmt->bind(1, head.text(Name))
            .bind(2, phone.trimmed())
            .bind(3, province + city + head.text(District) + head.text(Street))
            .bind(4, orderNo)
            .exec();
    }

    // ---- values ----

    QString str(const Json::Value& v) const
    {
        switch (v.type()) {
        case Json::stringValue: {
            const char* b = nullptr;
            const char* e = nullptr;
            v.getString(&b, &e);
            const qsizetype n = e - b;
            // ASCII bytes mean the same in UTF-8 and GBK, so texts made only of them, such as
            // codes, numbers and times, skip the decoder.
            bool ascii = true;
            for (const char* p = b; p != e; ++p)
                if (static_cast<unsigned char>(*p) >= 0x80) {
                    ascii = false;
                    break;
                }
            if (ascii)
                return QString::fromLatin1(b, n);
            return utf8 ? QString::fromUtf8(b, n) : vt::text::fromGbk(QByteArray::fromRawData(b, n));
        }
        case Json::intValue: return QString::number(v.asLargestInt());
        case Json::uintValue: return QString::number(v.asLargestUInt());
        // Fifteen significant digits hide the binary rounding of a double: 0.1 becomes 0.1, not
        // 0.10000000000000001.
        case Json::realValue: return QString::number(v.asDouble(), 'g', 15);
        case Json::booleanValue: return v.asBool() ? QStringLiteral("true") : QStringLiteral("false");
        default: return QString();
        }
    }

    // Reads a number that may arrive as a JSON number or as text. Empty text counts as 0, and so
    // do a boolean and null. Other text that is no finite number throws ConversionError with the
    // member's name, which makes storeTrades undo the page.
    double number(const Json::Value& v, const char* member) const
    {
        switch (v.type()) {
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue: return v.asDouble();
        case Json::stringValue: {
            // Plain decimal texts directly from the bytes; anything else as Qt reads it.
            const char* b = nullptr;
            const char* e = nullptr;
            v.getString(&b, &e);
            // std::from_chars accepts neither a leading plus sign nor leading blanks, so such
            // texts go straight to the Qt path, which trims first: " 12.50" is read there as 12.5.
            if (b != e && *b != '+' && *b != ' ') {
                double d = 0.0;
                const auto [end, ec] = std::from_chars(b, e, d);
                // The whole text must have been used: "12.5a" stops at the a, falls through to Qt
                // and is refused there. The test for a finite value is needed because from_chars
                // also reads inf and nan.
                if (ec == std::errc() && end == e && std::isfinite(d))
                    return d;
            }
            const QString t = str(v).trimmed();
            if (t.isEmpty())
                return 0.0;
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (!ok || !std::isfinite(d))
                throw ConversionError(QStringLiteral("%1 is not a number: %2").arg(QLatin1String(member), t));
            return d;
        }
        default: return 0.0;
        }
    }

    // Numbers are true when they are not 0; a text is true only when it reads "true" in any letter
    // case, so the text "1" is false.
    bool truth(const Json::Value& v) const
    {
        switch (v.type()) {
        case Json::booleanValue: return v.asBool();
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue: return v.asDouble() != 0.0;
        case Json::stringValue: return str(v).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        default: return false;
        }
    }

    // ---- detail requests ----

    QString fetchOnce(const QString& endpoint, const QString& orderNo)
    {
        const QString body = QStringLiteral("sess=") + s.session + QStringLiteral("&tid=") + orderNo;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                return q->fetch_(endpoint, body);
            } catch (const vt::net::HttpError&) {
            }
        }
        throw DetailFailure();
    }

    // Up to two requests for one trade, the message and the memo, each made only if the trade
    // announces it. If either cannot be fetched, DetailFailure leaves the trade unwritten.
    Details details(const Json::Value& trade, const QString& orderNo)
    {
        Details d;
        const Json::Value* m = findMember(trade, "has_buyer_message");
        if (m && isScalar(*m) && truth(*m)) {
            const QString r = vt::text::trimLeadingControls(fetchOnce(QStringLiteral("orderfull.jsp"), orderNo));
            d.messageText = detailValue(r, QStringLiteral("buyer_message"), &d.message);
        }
        const Json::Value* f = findMember(trade, "seller_flag");
        if (f && isScalar(*f) && number(*f, "seller_flag") >= 1) {
            const QString r = vt::text::trimLeadingControls(fetchOnce(QStringLiteral("orderfu.jsp"), orderNo));
            d.memoText = detailValue(r, QStringLiteral("seller_memo"), &d.memo);
        }
        return d;
    }

    // Tells convertList whether the list can be handled without a relay request. If not, the lock
    // would be let go between trades and rows read ahead could be out of date.
    static bool needsAnyDetails(const Json::Value& list)
    {
        for (Json::ArrayIndex i = 0; i < list.size(); ++i)
            if (list[i].isObject() && needsDetails(list[i]))
                return true;
        return false;
    }

    // Decides only whether to ask the relay and does not throw on bad text: a seller_flag that is
    // no number counts as 0 here. number() reports it when the member is converted.
    static bool needsDetails(const Json::Value& trade)
    {
        const Json::Value* m = findMember(trade, "has_buyer_message");
        const Json::Value* f = findMember(trade, "seller_flag");
        const bool msg = m && ((m->isBool() && m->asBool()) || (m->isString() && m->asString() == "true")
                               || (m->isNumeric() && m->asDouble() != 0));
        bool memo = false;
        if (f) {
            if (f->isNumeric())
                memo = f->asDouble() >= 1;
            else if (f->isString())
                memo = QString::fromStdString(f->asString()).trimmed().toDouble() >= 1;
        }
        return msg || memo;
    }

    // ---- conversion ----

    void progress()
    {
        ++q->count_;
        if (q->progress_)
            q->progress_(q->count_);
    }

    // Called for the landline and for the mobile number, and reads both back from the row. If only
    // one of them comes with this download, the stored value of the other stays part of the phone
    // text.
    void rebuildPhone(Row& head, Work& w)
    {
        w.phone = vt::text::trimControls(head.text(Landline) + QLatin1Char(' ') + head.text(Mobile));
        head.put(Phone, w.phone);
    }

    // Removes a full address repeated inside the street. Take 浙江省, 杭州市, 西湖区, town 转塘街道 and the
    // street 转塘街道浙江省杭州市西湖区转塘街道1号. The town takes 8 bytes in GBK, and the next 6 bytes are 浙江省,
    // equal to the start of the province. So 浙江省杭州市西湖区转塘街道 is cut out and 转塘街道1号 remains.
    void cleanStreet(Row& head, Work& w)
    {
        const int townBytes = vt::text::gbkLength(w.town);
        // A Chinese character takes two bytes in GBK, so 6 bytes compare three characters, as in
        // 浙江省.
        const QByteArray prov = vt::text::toGbk(w.province).left(6);
        const QByteArray after = vt::text::toGbk(w.street).mid(townBytes, 6);
        if (prov != after)
            return;
        const QString repeated = w.province + w.city + w.district + w.town;
        if (!repeated.isEmpty()) {
            const qsizetype at = w.street.indexOf(repeated);
            if (at >= 0)
                w.street.remove(at, repeated.size());
        }
        head.put(Street, w.street);
        // The joined address was built from the uncut street when receiver_state was read, so it
        // has to be built again. The copy in w is what further rows receive.
        w.whole = w.province + w.city + w.district + w.street;
        head.put(Address, w.whole);
    }

    // A closed trade is stored as closed whatever status was chosen; the two choices kWait and
    // kCod both give kWait, and another choice is stored as it is.
    QString statuText(const Work& w) const
    {
        if (w.status == QLatin1String("TRADE_CLOSED"))
            return QStringLiteral("已关闭");
        return (s.statusChoice == kWait || s.statusChoice == kCod) ? kWait : s.statusChoice;
    }

    // Puts the members of one line into its row. JsonCpp iterates an object in byte order of the
    // names, and the branches build on that: item_meal_name comes before sku_properties_name,
    // outer_iid before outer_sku_id.
    void applyLine(Row& r, const Json::Value& line, int k, const Work& w)
    {
        if (!line.isObject())
            return;
        QString pkg;
        QString sku;
        for (auto it = line.begin(); it != line.end(); ++it) {
            const Json::Value& v = *it;
            if (!isScalar(v))
                continue;
            const std::string name = it.name();
            const std::string_view n(name);
            if (n == "item_meal_name") {
                pkg = str(v);
                if (!sku.isEmpty())
                    sku = QLatin1Char(' ') + sku;
                r.put(Props, pkg + sku);
                r.put(Properties, pkg + sku);
            } else if (n == "num") {
                // Rounded to a whole number, since the count may come as text or with decimals:
                // "2.0" is stored as 2.
                const qint64 num = qint64(std::llround(number(v, "num")));
                r.put(Quantity, num);
                r.put(TotalQuantity, num);
            } else if (n == "num_iid") {
                r.put(NumIid, str(v));
            } else if (n == "oid") {
                r.put(Oid, str(v));
            } else if (n == "outer_iid") {
                r.put(Code, str(v));
            } else if (n == "outer_sku_id") {
                // Comes after outer_iid and replaces its code, but only when it is not empty, so a
                // line without a code of its own keeps the one of the item.
                const QString t = str(v);
                if (!t.isEmpty())
                    r.put(Code, t);
            } else if (n == "pic_path") {
                r.put(Pic, str(v));
            } else if (n == "price") {
                r.put(Price, number(v, "price"));
                // Lines from the second on are rows of their own, which the trade's members did
                // not fill. They get the pay time, creation time and type from w.
                if (k >= 2) {
                    r.put(PayTime, w.paid);
                    r.put(Created, w.created);
                    r.put(Type, w.type);
                }
            } else if (n == "refund_status") {
                bool known = false;
                const QString t = refundText(str(v), &known);
                if (known)
                    r.put(Refund, t);
            } else if (n == "seller_type") {
                r.put(Channel, str(v) == QLatin1String("C") ? QStringLiteral("TB") : QStringLiteral("TM"));
            } else if (n == "sku_properties_name") {
                sku = str(v);
                // Package A with properties B: item_meal_name first stored "A", now pkg becomes "A
                // " and "A B" is stored over it.
                if (!pkg.isEmpty())
                    pkg += QLatin1Char(' ');
                r.put(Props, pkg + sku);
                r.put(Properties, pkg + sku);
            } else if (n == "title") {
                // The status text is written together with the title, so a line without a title
                // leaves the status column of its row as it is.
                r.put(Title, str(v));
                r.put(Contents, QStringLiteral("-"));
                r.put(Statu, statuText(w));
            }
        }
    }

    // The order of the steps matters. The stored rows are read before anything of this trade is
    // written; then the members fill the head row and w completely, because further rows copy from
    // w; then refunds are taken off the total; and only then are rows posted. w.lines points into
    // `trade`, which has to stay alive throughout.
    void writeTrade(const Json::Value& trade, const QString& orderNo, const Details& det)
    {
        std::vector<StoredRow> rows = stored(orderNo);
        Row head;
        takeHeadRow(rows, head);
        Work w;
        for (auto it = trade.begin(); it != trade.end(); ++it)
            applyTradeMember(it.name(), *it, head, w, det, orderNo);
        const int count = w.lines ? int(w.lines->size()) : 0;
        // Refunds are summed only for trades of two or more lines; with a single line the total
        // stays as paid.
        const double refunds = count >= 2 ? refundTotal(*w.lines) : 0.0;
        // With a refund the value is 2 whatever the setting; without one, autoMerge selects 1 and
        // otherwise it is 2.
        const int odlb = refunds > 0 ? 2 : (s.autoMerge ? 1 : 2);
        settleHead(head, refunds);
        writeLines(rows, head, w, count, odlb, orderNo);
        // Stored rows that match no line of the trade now (a line gone from it, a line split by
        // quantity, a row without an oid) stay as they are: they may carry print marks or a
        // waybill number.
    }

    // The stored row the trade's head is written to: its row of orderno 1, else its first row.
    static void takeHeadRow(std::vector<StoredRow>& rows, Row& head)
    {
        StoredRow* headRow = nullptr;
        for (StoredRow& r : rows)
            if (r.orderno == 1) {
                headRow = &r;
                break;
            }
        if (!headRow && !rows.empty())
            headRow = &rows.front();
        if (headRow) {
            // Claims the row, so that matchRow does not hand it to a further line. Without a
            // stored row head.id stays 0 and posting the head inserts it.
            headRow->used = true;
            head.id = headRow->id;
            // Loads the stored values for reading back, so a member absent from this download
            // still counts in the phone, the recipient and the amounts derived from the head.
            head.cur = headRow->values;
        }
    }

    // One member of the trade into the head row, in the trade's member order.
    void applyTradeMember(const std::string& name, const Json::Value& v, Row& head, Work& w, const Details& det,
                          const QString& orderNo)
    {
        // JsonCpp hands the members over in byte order of their names, and several branches rely
        // on it: payment and created come before type, receiver_address, receiver_city and
        // receiver_district before receiver_state, and the receiver members before status. A
        // branch that uses another member's value works only if that name sorts first.
        const std::string_view n(name);
        if (v.isObject()) {
            // The value of its first member is the trade's line list.
            if (v.size() > 0 && v.begin()->isArray())
                w.lines = &*v.begin();
            return;
        }
        if (!isScalar(v))
            return;
        if (n == "buyer_nick") {
            w.nick = str(v);
            head.put(Nick, w.nick);
            head.put(BuyerNick, w.nick);
        } else if (n == "cod_fee" || n == "order_tax_fee") {
            // The fees of this download only: a re-download does not add them again.
            w.fees += number(v, name.c_str());
            // Written at each fee, the last sum standing: a cod_fee of 5 and an order_tax_fee of 3
            // put 5 and then 8.
            head.put(Other, w.fees);
        } else if (n == "created") {
            w.created = str(v);
            head.put(Created, w.created);
            // A creation time that cannot be parsed leaves the stored printime untouched.
            if (printTime) {
                const QDateTime t = vt::text::parseDateTimeText(w.created);
                if (t.isValid())
                    head.put(Printime, t);
            }
        } else if (n == "has_buyer_message") {
            const bool b = truth(v);
            head.put(HasMessage, b);
            // The text is stored only if the relay's reply contained it; otherwise a message from
            // an earlier download stays.
            if (b && det.message)
                head.put(Message, det.messageText);
        } else if (n == "pay_time") {
            w.paid = str(v);
            head.put(PayTime, w.paid);
            head.put(PayTimeShort, w.paid);
        } else if (n == "payment") {
            head.put(Total, number(v, "payment"));
        } else if (n == "post_fee") {
            head.put(Freight, number(v, "post_fee"));
        } else if (n == "receiver_address") {
            w.street = str(v);
            head.put(Street, w.street);
        } else if (n == "receiver_city") {
            w.city = str(v);
            head.put(City, w.city);
        } else if (n == "receiver_district") {
            w.district = str(v);
            head.put(District, w.district);
        } else if (n == "receiver_mobile") {
            w.mobile = str(v);
            head.put(Mobile, w.mobile);
            rebuildPhone(head, w);
        } else if (n == "receiver_name") {
            w.name = str(v);
            head.put(Name, w.name);
            head.put(NameLatin, w.name);
        } else if (n == "receiver_phone") {
            w.landline = str(v);
            head.put(Landline, w.landline);
            rebuildPhone(head, w);
        } else if (n == "receiver_state") {
            w.province = str(v);
            head.put(Province, w.province);
            // Joins the parts from w, so it uses the address, city and district of this download,
            // which have been read by now. cleanStreet may rebuild it at receiver_town.
            w.whole = w.province + w.city + w.district + w.street;
            head.put(Address, w.whole);
        } else if (n == "receiver_town") {
            w.town = str(v);
            head.put(Town, w.town);
            cleanStreet(head, w);
        } else if (n == "seller_flag") {
            const int flag = int(std::llround(number(v, "seller_flag")));
            head.put(Flag, flag);
            if (flag >= 1 && det.memo)
                head.put(SellerNote, det.memoText);
        } else if (n == "status") {
            w.status = str(v);
            // Only for the choice 等待发货. By now the receiver members are in the head row, and
            // releaseMerge copies name, phone and address from there.
            if (w.status == QLatin1String("TRADE_CLOSED") && waitChoice)
                releaseMerge(head, orderNo);
        } else if (n == "tid") {
            w.orderNo = str(v);
            head.put(Tid, w.orderNo);
            head.put(OrderNo, w.orderNo);
            head.put(Shop, s.shopName);
        } else if (n == "trade_from") {
            head.put(TradeFrom, str(v));
        } else if (n == "type") {
            w.type = str(v);
            head.put(Type, w.type);
            // For cash on delivery the amount to collect is the total already read from payment,
            // and the creation time stands in for the pay time. It goes into w.paid too, so
            // further rows get the same time.
            if (head.text(Type) == QLatin1String("cod")) {
                head.put(CodFlag, true);
                head.put(Collect, head.number(Total));
                w.paid = head.text(Created);
                head.put(PayTime, w.paid);
                head.put(PayTimeShort, w.paid);
            }
        } else if (n == "yfx_fee") {
            head.put(Insurance, number(v, "yfx_fee"));
        }
    }

    // The total_fee of the lines with a refund under way or done.
    double refundTotal(const Json::Value& lines) const
    {
        double total = 0.0;
        for (Json::ArrayIndex i = 0; i < lines.size(); ++i) {
            const Json::Value& line = lines[i];
            if (!line.isObject())
                continue;
            const Json::Value* rs = findMember(line, "refund_status");
            const QString code = rs && isScalar(*rs) ? str(*rs) : QString();
            if (code.isEmpty() || code == QLatin1String("NO_REFUND") || code == QLatin1String("CLOSED"))
                continue;
            const Json::Value* tf = findMember(line, "total_fee");
            if (tf && isScalar(*tf))
                total += number(*tf, "total_fee");
        }
        return total;
    }

    // The head is a single order; refunds come off what was paid (and what is collected).
    static void settleHead(Row& head, double refunds)
    {
        head.put(Gid, 0);
        head.put(OrderLine, 1);
        head.put(OrderCount, 1);
        if (refunds > 0) {
            const double paid = head.number(Total) - refunds;
            head.put(Total, paid);
            if (head.text(Type) == QLatin1String("cod")) {
                head.put(CodFlag, true);
                head.put(Collect, paid);
            }
        }
    }

    // The first line goes into the head row, each further line into a row of its own that
    // repeats the head's buyer and address.
    void writeLines(std::vector<StoredRow>& rows, Row& head, const Work& w, int count, int odlb, const QString& orderNo)
    {
        // Reused for each line after the first; `current` points to the row being filled. A row is
        // posted when the next line begins, and the last one after the loop. With three lines the
        // head is posted at k = 2, the second row at k = 3 and the third at the end.
        Row further;
        Row* current = &head;
        for (int k = 1; k <= count; ++k) {
            const Json::Value& line = (*w.lines)[k - 1];
            if (k >= 2) {
                // The head gets Odlb only here, once a second line exists. For a trade of one line
                // the column is not written.
                if (k == 2) {
                    head.put(OrderNo, orderNo);
                    head.put(Shop, s.shopName);
                    head.put(Odlb, odlb);
                }
                post(*current);
                progress();
                // A fresh Row drops the id and the values of the previous line, which would
                // otherwise be overwritten or carried along. The assignment is in place, so the
                // pointer `current` stays valid.
                further = Row();
                further.id = matchRow(rows, line, k);
                startFurtherRow(further, w, k, odlb, orderNo);
                current = &further;
            }
            applyLine(*current, line, k, w);
        }
        // With no lines at all this posts the head alone, so the trade still has its row.
        post(*current);
    }

    // The recipient comes from w, that is from the members of this download, and not from the
    // read-back values of the head. The order number is the one the trade was looked up by.
    void startFurtherRow(Row& r, const Work& w, int k, int odlb, const QString& orderNo) const
    {
        r.put(OrderLine, k);
        r.put(OrderCount, 1);
        r.put(Tid, orderNo);
        r.put(PayTimeShort, w.paid);
        vt::store::putRecipient(r, {.nick = w.nick, .name = w.name, .address = w.whole, .province = w.province,
                                    .city = w.city, .district = w.district, .town = w.town, .street = w.street,
                                    .landline = w.landline, .mobile = w.mobile, .phone = w.phone});
        r.put(OrderNo, orderNo);
        r.put(Shop, s.shopName);
        r.put(Gid, 0);
        r.put(Odlb, odlb);
    }

    // An empty result, for a line that is no object or has no usable oid, makes matchRow go by
    // position alone.
    static QString lineOid(const Json::Value& line)
    {
        if (!line.isObject())
            return QString();
        const Json::Value* o = findMember(line, "oid");
        if (!o)
            return QString();
        // As the oid column receives it.
        switch (o->type()) {
        case Json::stringValue: return QString::fromUtf8(o->asCString());
        case Json::intValue: return QString::number(o->asLargestInt());
        case Json::uintValue: return QString::number(o->asLargestUInt());
        case Json::realValue: return QString::number(o->asDouble(), 'g', 15);
        default: return QString();
        }
    }

    // The stored row of line k: same oid, else same position; 0 when the line is new.
    static qint64 matchRow(std::vector<StoredRow>& rows, const Json::Value& line, int k)
    {
        const QString oid = lineOid(line);
        if (!oid.isEmpty())
            for (StoredRow& r : rows)
                if (!r.used && r.oid == oid) {
                    r.used = true;
                    return r.id;
                }
        for (StoredRow& r : rows)
            if (!r.used && r.orderno == k) {
                r.used = true;
                return r.id;
            }
        return 0;
    }

    TradeConverter::Result convertList(const Json::Value& list)
    {
        // The transaction is opened before the rows are read ahead, so the read and the writes
        // that rely on it belong to the same one.
        if (!list.empty() && !needsAnyDetails(list)) {
            begin();
            readPageRows(list);
        }
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& trade = list[i];
            if (!trade.isObject())
                continue;
            const Json::Value* tid = findMember(trade, "tid");
            if (!tid || !isScalar(*tid))
                continue;
            const QString orderNo = str(*tid);
            if (orderNo.isEmpty())
                continue;
            Details det;
            // The commit here makes earlier trades of the page final, as well as earlier pages
            // held in a batch. If the request then fails, they stay stored and the rest of the
            // list is not converted.
            if (needsDetails(trade)) {
                // No write lock is held while the relay is asked.
                commit();
                try {
                    det = details(trade, orderNo);
                } catch (const DetailFailure&) {
                    return TradeConverter::Result::DetailFailed;
                }
            }
            // Opens a new transaction, with a savepoint for the rest of the page, if none is open;
            // otherwise it does nothing.
            begin();
            progress();
            writeTrade(trade, orderNo, det);
        }
        return TradeConverter::Result::Done;
    }

    // Descends through objects until it meets an array, whatever the names on the way, and hands
    // that to convertList without looking for further arrays inside. The first DetailFailed ends
    // the walk at every level.
    TradeConverter::Result walk(const Json::Value& v)
    {
        if (v.isObject() || v.isNull()) {
            for (auto it = v.begin(); it != v.end(); ++it)
                if (walk(*it) == TradeConverter::Result::DetailFailed)
                    return TradeConverter::Result::DetailFailed;
            return TradeConverter::Result::Done;
        }
        if (v.isArray()) {
            const TradeConverter::Result r = convertList(v);
            pageRows.clear();
            pageRowsValid = false;
            return r;
        }
        return TradeConverter::Result::Done;
    }
};

TradeConverter::TradeConverter(vt::db::Connection& db, const ConversionSettings& settings)
    : d_(std::make_unique<Impl>(this, db, settings))
{
    const QString base = settings.base;
    // The address is captured by value, because the function is kept and called long after the
    // settings passed in may be gone. Detail requests go through this member and not to the relay
    // directly.
    fetch_ = [base](const QString& endpoint, const QString& body) -> QString {
        return vt::orderlist::RelayPost(base, endpoint, body);
    };
}

// Defined here because Impl is complete only in this file, and the unique_ptr needs the complete
// type to delete it.
TradeConverter::~TradeConverter() = default;

TradeConverter::Result TradeConverter::storeTrades(const Json::Value& root, bool PageWasUtf8)
{
    d_->utf8 = PageWasUtf8;
    try {
        d_->startPage();
        // A DetailFailed result is no exception, so the page ends as kept and the trades written
        // before the failed request remain.
        const Result r = d_->walk(root);
        d_->endPage(true);
        return r;
    } catch (const ConversionError&) {
        d_->endPage(false);
        throw;
    } catch (const vt::db::DbError& e) {
        // Also reached when the commit inside endPage(true) fails. That commit has already rolled
        // back and cleared inBatch, so this second call finds no transaction to undo.
        d_->endPage(false);
        // The second argument is true for errors of the database; the ConversionError thrown for a
        // bad number is made without it.
        throw ConversionError(e.message(), true);
    }
}

// Takes effect when the next page ends. Switching batching off does not commit what is held; that
// needs commit() or the end of another page.
void TradeConverter::setBatched(bool on)
{
    d_->batched = on;
}

void TradeConverter::commit()
{
    try {
        d_->commit();
    } catch (const vt::db::DbError& e) {
        throw ConversionError(e.message(), true);
    }
}

// Age in milliseconds of the open transaction, or -1 when nothing is waiting to be committed. It
// counts from the last begin() that opened one, so it starts again after a commit made for a
// detail request.
qint64 TradeConverter::pendingMs() const
{
    return d_->inBatch ? d_->openedAt.elapsed() : -1;
}

} // namespace vt::download
