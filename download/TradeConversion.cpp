#include "download/TradeConversion.h"

#include "orderlist/Relay.h"
#include "platform/db/Statement.h"
#include "platform/net/HttpClient.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"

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

const QString kWait = QStringLiteral("等待发货");
const QString kCod = QStringLiteral("货到付款");

// Column names, made once.
#define VT_COL(var, text) const QString var = QStringLiteral(text)
VT_COL(cTid, "tid");
VT_COL(cOrderNo, "订单号");
VT_COL(cOid, "oid");
VT_COL(cOrderno, "orderno");
VT_COL(cOrdercount, "ordercount");
VT_COL(cGid, "gid");
VT_COL(cOdlb, "odlb");
VT_COL(cStatu, "statu");
VT_COL(cRefund, "退款");
VT_COL(cType, "type");
VT_COL(cChannel, "channel");
VT_COL(cTradeFrom, "trade_from");
VT_COL(cCreatime, "creatime");
VT_COL(cPaytime, "paytime");
VT_COL(cPayTime, "pay_time");
VT_COL(cPrintime, "printime");
VT_COL(cNick, "昵称");
VT_COL(cBuyerNick, "buyer_nick");
VT_COL(cName, "姓名");
VT_COL(cGroupName, "name");
VT_COL(cProvince, "省");
VT_COL(cCity, "城市");
VT_COL(cDistrict, "区");
VT_COL(cTown, "town");
VT_COL(cStreet, "详细地址");
VT_COL(cAddress, "地址");
VT_COL(cMobile, "手机");
VT_COL(cLandline, "固话");
VT_COL(cPhone, "电话");
VT_COL(cBuyerMessage, "买家留言");
VT_COL(cSellerMemo, "卖家备注");
VT_COL(cMessage, "message");
VT_COL(cFlag, "旗帜");
VT_COL(cShop, "店铺");
VT_COL(cTitle, "品名");
VT_COL(cProps, "规格");
VT_COL(cProperties, "properties");
VT_COL(cItemCode, "商家编码");
VT_COL(cNumIid, "num_iid");
VT_COL(cPic, "pic");
VT_COL(cPrice, "单价");
VT_COL(cQty, "数量");
VT_COL(cTotalQty, "总数量");
VT_COL(cContents, "内件信息");
VT_COL(cPaid, "付款总额");
VT_COL(cPostage, "运费");
VT_COL(cInsurance, "运费险");
VT_COL(cOther, "其它");
VT_COL(cCollect, "代收金额");
VT_COL(cCodFlag, "cod");
#undef VT_COL

// Leading and trailing blanks and control characters removed.
QString trimmed(const QString& s)
{
    return vt::orderlist::trimBoth(s);
}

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
const QString* const kReadBack[] = {&cPaid, &cType, &cCreatime, &cLandline, &cMobile,
                                    &cName, &cCity, &cDistrict, &cStreet, &cProvince};
constexpr int kReadBackCount = int(std::size(kReadBack));

// Columns are always passed as the constants above, so they are told apart by address.
int readBackIndex(const QString& c)
{
    for (int i = 0; i < kReadBackCount; ++i)
        if (&c == kReadBack[i])
            return i;
    return -1;
}

using ReadBack = std::array<QVariant, kReadBackCount>;

// A row being written: the values to store, in the order first set, and what the row holds now
// (for read-backs).
struct Row {
    qint64 id = 0; // 0 = new row
    std::vector<std::pair<const QString*, QVariant>> set;
    ReadBack cur;

    // Room for every column a line writes: the list never moves while it is filled.
    Row() { set.reserve(48); }

    void put(const QString& c, const QVariant& v)
    {
        bool found = false;
        for (auto& e : set)
            if (e.first == &c) {
                e.second = v;
                found = true;
                break;
            }
        if (!found)
            set.emplace_back(&c, v);
        const int i = readBackIndex(c);
        if (i >= 0)
            cur[i] = v;
    }
    QString text(const QString& c) const
    {
        const int i = readBackIndex(c);
        return i < 0 ? QString() : cur[i].toString();
    }
    double number(const QString& c) const
    {
        const int i = readBackIndex(c);
        return i < 0 ? 0.0 : cur[i].toDouble();
    }
};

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
};

struct Details {
    bool message = false;
    QString messageText;
    bool memo = false;
    QString memoText;
};

struct DetailFailure {};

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

QString detailValue(const QString& reply, const QString& key, bool* found)
{
    *found = false;
    const qsizetype k = reply.indexOf(key);
    const qsizetype end = reply.indexOf(QLatin1String("\"}"));
    if (k < 0 || end < 0)
        return QString();
    const qsizetype start = k + key.size() + 3;
    if (end < start)
        return QString();
    // Usual JSON escapes of the value are undone; the cut at the first "} stays.
    const QString raw = reply.mid(start, end - start);
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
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

struct TradeConverter::Impl {
    using Statement = vt::db::Statement;
    static constexpr auto kNative = Statement::Dialect::Native;

    TradeConverter* q;
    vt::db::Connection& conn;
    ConversionSettings s;
    bool utf8 = false;
    QHash<QByteArray, Statement*> cache;
    QByteArray keyBuffer;
    std::unique_ptr<Statement> findStmt;
    std::unique_ptr<Statement> releaseStmt;

    Impl(TradeConverter* q_, vt::db::Connection& c, const ConversionSettings& st)
        : q(q_), conn(c), s(st)
    {
    }
    ~Impl()
    {
        qDeleteAll(cache);
    }

    // ---- database ----

    // Rows go into one transaction; a page runs under a savepoint in it, so that a page that
    // fails leaves the pages before it. Unless batched, every page is committed as it ends.
    bool inBatch = false;
    bool pageOpen = false;
    bool batched = false;
    QElapsedTimer openedAt;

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
    void commit()
    {
        if (!inBatch)
            return;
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
    void startPage()
    {
        pageOpen = true;
        if (inBatch)
            conn.execNative(QStringLiteral("SAVEPOINT vt_page"));
    }
    void endPage(bool keep)
    {
        pageOpen = false;
        if (inBatch && !conn.inTransaction())
            inBatch = false; // the database ended the transaction itself
        if (inBatch) {
            if (keep) {
                conn.execNative(QStringLiteral("RELEASE vt_page"));
            } else {
                try {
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
        if (!batched)
            commit();
    }

    Statement& statement(const QByteArray& key, const std::function<QString()>& sql)
    {
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return **it;
        auto* st = new Statement(conn, sql(), kNative);
        cache.insert(key, st);
        return *st;
    }

    void post(Row& r)
    {
        if (r.set.empty() && r.id != 0)
            return;
        // One statement per column list (in order), found by the columns' addresses.
        QByteArray& key = keyBuffer;
        key.clear();
        key += r.id == 0 ? 'I' : 'U';
        for (const auto& e : r.set)
            key.append(reinterpret_cast<const char*>(&e.first), sizeof(e.first));
        Statement& st = statement(key, [&] {
            QStringList quoted;
            for (const auto& e : r.set)
                quoted << QLatin1Char('"') + *e.first + QLatin1Char('"');
            if (r.id == 0) {
                QStringList marks;
                for (qsizetype i = 0; i < quoted.size(); ++i)
                    marks << QStringLiteral("?");
                return quoted.isEmpty() ? QStringLiteral("INSERT INTO shou DEFAULT VALUES")
                                        : QStringLiteral("INSERT INTO shou (%1) VALUES (%2)").arg(quoted.join(','), marks.join(','));
            }
            QStringList sets;
            for (const QString& c : quoted)
                sets << c + QStringLiteral("=?");
            return QStringLiteral("UPDATE shou SET %1 WHERE id=?").arg(sets.join(','));
        });
        int i = 1;
        for (const auto& e : r.set)
            st.bind(i++, e.second);
        if (r.id != 0)
            st.bind(i, r.id);
        st.exec();
        if (r.id == 0)
            r.id = st.lastInsertId();
        r.set.clear();
    }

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
    bool pageRowsValid = false;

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
            const Json::Value* tid = trade.find("tid", "tid" + 3);
            if (!tid || !isScalar(*tid))
                continue;
            const QString n = str(*tid);
            if (!n.isEmpty() && !seen.contains(n)) {
                seen.insert(n);
                numbers << n;
            }
        }
        constexpr qsizetype kChunk = 200;
        for (qsizetype from = 0; from < numbers.size(); from += kChunk) {
            const qsizetype n = qMin(kChunk, numbers.size() - from);
            QString marks = QStringLiteral("?");
            for (qsizetype k = 1; k < n; ++k)
                marks += QStringLiteral(",?");
            Statement h(conn, QStringLiteral("SELECT %1 FROM shou WHERE \"订单号\" IN (%2) ORDER BY id").arg(storedColumns(), marks),
                        kNative);
            for (qsizetype k = 0; k < n; ++k)
                h.bind(int(k + 1), numbers[from + k]);
            while (h.next()) {
                const QString no = h.asString(1);
                if (seen.contains(no)) // the column compares ASCII case-blind
                    pageRows[no].push_back(storedRow(h));
            }
        }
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
        QString province = head.text(cProvince);
        const QString city = head.text(cCity);
        if (!city.isEmpty()) {
            const qsizetype at = province.indexOf(city);
            if (at >= 0)
                province.remove(at, city.size());
        }
        const QString phone = head.text(cLandline) + QLatin1Char(' ') + head.text(cMobile);
        releaseStmt->bind(1, head.text(cName))
            .bind(2, phone.trimmed())
            .bind(3, province + city + head.text(cDistrict) + head.text(cStreet))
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
        case Json::realValue: return QString::number(v.asDouble(), 'g', 15);
        case Json::booleanValue: return v.asBool() ? QStringLiteral("true") : QStringLiteral("false");
        default: return QString();
        }
    }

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
            if (b != e && *b != '+' && *b != ' ') {
                double d = 0.0;
                const auto [end, ec] = std::from_chars(b, e, d);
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

    Details details(const Json::Value& trade, const QString& orderNo)
    {
        Details d;
        const Json::Value* m = trade.find("has_buyer_message", "has_buyer_message" + 17);
        if (m && isScalar(*m) && truth(*m)) {
            const QString r = vt::orderlist::trimLeft(fetchOnce(QStringLiteral("orderfull.jsp"), orderNo));
            d.messageText = detailValue(r, QStringLiteral("buyer_message"), &d.message);
        }
        const Json::Value* f = trade.find("seller_flag", "seller_flag" + 11);
        if (f && isScalar(*f) && number(*f, "seller_flag") >= 1) {
            const QString r = vt::orderlist::trimLeft(fetchOnce(QStringLiteral("orderfu.jsp"), orderNo));
            d.memoText = detailValue(r, QStringLiteral("seller_memo"), &d.memo);
        }
        return d;
    }

    static bool needsAnyDetails(const Json::Value& list)
    {
        for (Json::ArrayIndex i = 0; i < list.size(); ++i)
            if (list[i].isObject() && needsDetails(list[i]))
                return true;
        return false;
    }

    static bool needsDetails(const Json::Value& trade)
    {
        const Json::Value* m = trade.find("has_buyer_message", "has_buyer_message" + 17);
        const Json::Value* f = trade.find("seller_flag", "seller_flag" + 11);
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

    void rebuildPhone(Row& head, Work& w)
    {
        w.phone = trimmed(head.text(cLandline) + QLatin1Char(' ') + head.text(cMobile));
        head.put(cPhone, w.phone);
    }

    void cleanStreet(Row& head, Work& w)
    {
        const int townBytes = vt::text::gbkLength(w.town);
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
        head.put(cStreet, w.street);
        w.whole = w.province + w.city + w.district + w.street;
        head.put(cAddress, w.whole);
    }

    QString statuText(const Work& w) const
    {
        if (w.status == QLatin1String("TRADE_CLOSED"))
            return QStringLiteral("已关闭");
        return (s.statusChoice == kWait || s.statusChoice == kCod) ? kWait : s.statusChoice;
    }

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
                r.put(cProps, pkg + sku);
                r.put(cProperties, pkg + sku);
            } else if (n == "num") {
                const qint64 num = qint64(std::llround(number(v, "num")));
                r.put(cQty, num);
                r.put(cTotalQty, num);
            } else if (n == "num_iid") {
                r.put(cNumIid, str(v));
            } else if (n == "oid") {
                r.put(cOid, str(v));
            } else if (n == "outer_iid") {
                r.put(cItemCode, str(v));
            } else if (n == "outer_sku_id") {
                const QString t = str(v);
                if (!t.isEmpty())
                    r.put(cItemCode, t);
            } else if (n == "pic_path") {
                r.put(cPic, str(v));
            } else if (n == "price") {
                r.put(cPrice, number(v, "price"));
                if (k >= 2) {
                    r.put(cPayTime, w.paid);
                    r.put(cCreatime, w.created);
                    r.put(cType, w.type);
                }
            } else if (n == "refund_status") {
                bool known = false;
                const QString t = refundText(str(v), &known);
                if (known)
                    r.put(cRefund, t);
            } else if (n == "seller_type") {
                r.put(cChannel, str(v) == QLatin1String("C") ? QStringLiteral("TB") : QStringLiteral("TM"));
            } else if (n == "sku_properties_name") {
                sku = str(v);
                if (!pkg.isEmpty())
                    pkg += QLatin1Char(' ');
                r.put(cProps, pkg + sku);
                r.put(cProperties, pkg + sku);
            } else if (n == "title") {
                r.put(cTitle, str(v));
                r.put(cContents, QStringLiteral("-"));
                r.put(cStatu, statuText(w));
            }
        }
    }

    void writeTrade(const Json::Value& trade, const QString& orderNo, const Details& det)
    {
        std::vector<StoredRow> rows = stored(orderNo);
        Row head;
        StoredRow* headRow = nullptr;
        for (StoredRow& r : rows)
            if (r.orderno == 1) {
                headRow = &r;
                break;
            }
        if (!headRow && !rows.empty())
            headRow = &rows.front();
        if (headRow) {
            headRow->used = true;
            head.id = headRow->id;
            head.cur = headRow->values;
        }

        Work w;
        double fees = 0.0;
        const Json::Value* lines = nullptr;
        const bool waitChoice = s.statusChoice == kWait;
        const bool printTime = !(waitChoice || s.statusChoice == kCod);

        for (auto it = trade.begin(); it != trade.end(); ++it) {
            const Json::Value& v = *it;
            const std::string name = it.name();
            const std::string_view n(name);
            if (v.isObject()) {
                // The value of its first member is the trade's line list.
                if (v.size() > 0 && v.begin()->isArray())
                    lines = &*v.begin();
                continue;
            }
            if (!isScalar(v))
                continue;
            if (n == "buyer_nick") {
                w.nick = str(v);
                head.put(cNick, w.nick);
                head.put(cBuyerNick, w.nick);
            } else if (n == "cod_fee" || n == "order_tax_fee") {
                // The fees of this download only: a re-download does not add them again.
                fees += number(v, name.c_str());
                head.put(cOther, fees);
            } else if (n == "created") {
                w.created = str(v);
                head.put(cCreatime, w.created);
                if (printTime) {
                    const QDateTime t = vt::text::parseDateTimeText(w.created);
                    if (t.isValid())
                        head.put(cPrintime, t);
                }
            } else if (n == "has_buyer_message") {
                const bool b = truth(v);
                head.put(cMessage, b);
                if (b && det.message)
                    head.put(cBuyerMessage, det.messageText);
            } else if (n == "pay_time") {
                w.paid = str(v);
                head.put(cPayTime, w.paid);
                head.put(cPaytime, w.paid);
            } else if (n == "payment") {
                head.put(cPaid, number(v, "payment"));
            } else if (n == "post_fee") {
                head.put(cPostage, number(v, "post_fee"));
            } else if (n == "receiver_address") {
                w.street = str(v);
                head.put(cStreet, w.street);
            } else if (n == "receiver_city") {
                w.city = str(v);
                head.put(cCity, w.city);
            } else if (n == "receiver_district") {
                w.district = str(v);
                head.put(cDistrict, w.district);
            } else if (n == "receiver_mobile") {
                w.mobile = str(v);
                head.put(cMobile, w.mobile);
                rebuildPhone(head, w);
            } else if (n == "receiver_name") {
                w.name = str(v);
                head.put(cName, w.name);
                head.put(cGroupName, w.name);
            } else if (n == "receiver_phone") {
                w.landline = str(v);
                head.put(cLandline, w.landline);
                rebuildPhone(head, w);
            } else if (n == "receiver_state") {
                w.province = str(v);
                head.put(cProvince, w.province);
                w.whole = w.province + w.city + w.district + w.street;
                head.put(cAddress, w.whole);
            } else if (n == "receiver_town") {
                w.town = str(v);
                head.put(cTown, w.town);
                cleanStreet(head, w);
            } else if (n == "seller_flag") {
                const int flag = int(std::llround(number(v, "seller_flag")));
                head.put(cFlag, flag);
                if (flag >= 1 && det.memo)
                    head.put(cSellerMemo, det.memoText);
            } else if (n == "status") {
                w.status = str(v);
                if (w.status == QLatin1String("TRADE_CLOSED") && waitChoice)
                    releaseMerge(head, orderNo);
            } else if (n == "tid") {
                w.orderNo = str(v);
                head.put(cTid, w.orderNo);
                head.put(cOrderNo, w.orderNo);
                head.put(cShop, s.shopName);
            } else if (n == "trade_from") {
                head.put(cTradeFrom, str(v));
            } else if (n == "type") {
                w.type = str(v);
                head.put(cType, w.type);
                if (head.text(cType) == QLatin1String("cod")) {
                    head.put(cCodFlag, true);
                    head.put(cCollect, head.number(cPaid));
                    w.paid = head.text(cCreatime);
                    head.put(cPayTime, w.paid);
                    head.put(cPaytime, w.paid);
                }
            } else if (n == "yfx_fee") {
                head.put(cInsurance, number(v, "yfx_fee"));
            }
        }

        const int count = lines ? int(lines->size()) : 0;
        double refundTotal = 0.0;
        if (count >= 2) {
            for (int i = 0; i < count; ++i) {
                const Json::Value& line = (*lines)[i];
                if (!line.isObject())
                    continue;
                const Json::Value* rs = line.find("refund_status", "refund_status" + 13);
                const QString code = rs && isScalar(*rs) ? str(*rs) : QString();
                if (code.isEmpty() || code == QLatin1String("NO_REFUND") || code == QLatin1String("CLOSED"))
                    continue;
                const Json::Value* tf = line.find("total_fee", "total_fee" + 9);
                if (tf && isScalar(*tf))
                    refundTotal += number(*tf, "total_fee");
            }
        }
        const int odlb = refundTotal > 0 ? 2 : (s.autoMerge ? 1 : 2);

        head.put(cGid, 0);
        head.put(cOrderno, 1);
        head.put(cOrdercount, 1);
        if (refundTotal > 0) {
            const double paid = head.number(cPaid) - refundTotal;
            head.put(cPaid, paid);
            if (head.text(cType) == QLatin1String("cod")) {
                head.put(cCodFlag, true);
                head.put(cCollect, paid);
            }
        }

        Row further;
        Row* current = &head;
        for (int k = 1; k <= count; ++k) {
            const Json::Value& line = (*lines)[k - 1];
            if (k >= 2) {
                if (k == 2) {
                    head.put(cOrderNo, orderNo);
                    head.put(cShop, s.shopName);
                    head.put(cOdlb, odlb);
                }
                post(*current);
                progress();
                further = Row();
                further.id = matchRow(rows, line, k);
                further.put(cOrderno, k);
                further.put(cOrdercount, 1);
                further.put(cTid, orderNo);
                further.put(cMobile, w.mobile);
                further.put(cStreet, w.street);
                further.put(cProvince, w.province);
                further.put(cBuyerNick, w.nick);
                further.put(cPaytime, w.paid);
                further.put(cName, w.name);
                further.put(cGroupName, w.name);
                further.put(cLandline, w.landline);
                further.put(cPhone, w.phone);
                further.put(cNick, w.nick);
                further.put(cAddress, w.whole);
                further.put(cOrderNo, orderNo);
                further.put(cShop, s.shopName);
                further.put(cCity, w.city);
                further.put(cDistrict, w.district);
                further.put(cTown, w.town);
                further.put(cGid, 0);
                further.put(cOdlb, odlb);
                current = &further;
            }
            applyLine(*current, line, k, w);
        }
        post(*current);
        // Stored rows that match no line of the trade now (a line gone from it, a line split by
        // quantity, a row without an oid) stay as they are: they may carry print marks or a
        // waybill number.
    }

    static QString lineOid(const Json::Value& line)
    {
        if (!line.isObject())
            return QString();
        const Json::Value* o = line.find("oid", "oid" + 3);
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
        if (!list.empty() && !needsAnyDetails(list)) {
            begin();
            readPageRows(list);
        }
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& trade = list[i];
            if (!trade.isObject())
                continue;
            const Json::Value* tid = trade.find("tid", "tid" + 3);
            if (!tid || !isScalar(*tid))
                continue;
            const QString orderNo = str(*tid);
            if (orderNo.isEmpty())
                continue;
            Details det;
            if (needsDetails(trade)) {
                // No write lock is held while the relay is asked.
                commit();
                try {
                    det = details(trade, orderNo);
                } catch (const DetailFailure&) {
                    return TradeConverter::Result::DetailFailed;
                }
            }
            begin();
            progress();
            writeTrade(trade, orderNo, det);
        }
        return TradeConverter::Result::Done;
    }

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
    fetch_ = [base](const QString& endpoint, const QString& body) -> QString {
        return vt::orderlist::RelayPost(base, endpoint, body);
    };
}

TradeConverter::~TradeConverter() = default;

TradeConverter::Result TradeConverter::storeTrades(const Json::Value& root, bool pageWasUtf8)
{
    d_->utf8 = pageWasUtf8;
    try {
        d_->startPage();
        const Result r = d_->walk(root);
        d_->endPage(true);
        return r;
    } catch (const ConversionError&) {
        d_->endPage(false);
        throw;
    } catch (const vt::db::DbError& e) {
        d_->endPage(false);
        throw ConversionError(e.message(), true);
    }
}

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

qint64 TradeConverter::pendingMs() const
{
    return d_->inBatch ? d_->openedAt.elapsed() : -1;
}

} // namespace vt::download
