/*
 * Reads comma-separated orders from GBK text and stores them as rows of the table shou.
 * readFixedFormat passes the lines in order to one FixedFormatReader, which learns the layout from
 * the heading and turns order lines into column and value pairs; a one-column address goes through
 * splitMarkedAddress. storeFixedOrders then feeds a FixedOrderStore, which adds 国家 and inserts
 * within one transaction. A rejected line fails the whole file, and a stop during storing returns
 * before the commit.
 */
#include "transfer/FixedFormat.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/DateText.h"
#include "platform/text/Gbk.h"
#include "platform/text/Municipality.h"
#include "platform/text/Trim.h"

#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <map>

namespace vt::transfer {

namespace {

// Index just past the first occurrence of marker in w, or -1.
qsizetype upTo(QStringView w, QStringView marker)
{
    const qsizetype i = w.indexOf(marker);
    return i < 0 ? -1 : i + marker.size();
}

// The first of the markers whose text up to it holds none of the others.
bool takeMarked(QString& w, std::initializer_list<QStringView> markers, QString* piece)
{
    // The effect is to cut at the earliest marker, whatever the list order: in 义乌市开发区 the text up
    // to 区 also holds 市, so 区 is passed over and 义乌市 is taken. piece stays unchanged when no
    // marker is found.
    for (QStringView m : markers) {
        const qsizetype end = upTo(w, m);
        if (end < 0)
            continue;
        const QStringView head = QStringView(w).left(end);
        bool clean = true;
        for (QStringView other : markers)
            if (other != m && head.contains(other))
                clean = false;
        if (clean) {
            *piece = head.toString();
            w = vt::text::trimControls(w.mid(end));
            return true;
        }
    }
    return false;
}

} // namespace

FixedAddress splitMarkedAddress(const QString& address)
{
    FixedAddress a;
    QString w = address;
    // The markers are tried in this order, not by position, so 省 wins over an earlier 市. 浙江省杭州市
    // gives 浙江省 and leaves 杭州市.
    for (QStringView m : {u"省", u"自治区", u"市"}) {
        const qsizetype end = upTo(w, m);
        if (end >= 0) {
            a.province = w.left(end);
            w = vt::text::trimControls(w.mid(end));
            break;
        }
    }
    // The city ends at 自治州 if the rest holds it, otherwise at 市. If 盟 comes earlier, as in
    // 锡林郭勒盟锡林浩特市, the cut moves back to 盟.
    qsizetype end = upTo(w, w.contains(u"自治州") ? u"自治州" : u"市");
    if (end < 0 || QStringView(w).left(end).contains(u"盟"))
        end = upTo(w, u"盟");
    bool byRegion = false;
    // A 市 that follows 地区 or 县 is not the city's end: 阿克苏地区库车市 is cut at 地区. With 县 but no 地区, end
    // becomes -1 and the county is left for the district step.
    if (end < 0 || QStringView(w).left(end).contains(u"地区") || QStringView(w).left(end).contains(u"县")) {
        end = upTo(w, u"地区");
        byRegion = true;
    }
    const QStringView province = a.province;
    // A municipality is its own city. A repeated name, as in 北京市北京市朝阳区, is dropped, or the
    // district step would take it.
    if (vt::text::isMunicipality(a.province)) {
        a.city = a.province;
        if (end >= 0 && QStringView(w).left(end) == province)
            w = w.mid(end);
    } else if (!byRegion) {
        a.city = w.left(end);
        w = vt::text::trimControls(w.mid(end));
    } else if (end >= 0) {
        a.city = w.left(end);
        w = vt::text::trimControls(w.mid(end));
    }
    takeMarked(w, {u"县", u"区", u"市", u"旗"}, &a.district);
    if (!takeMarked(w, {u"镇", u"乡", u"街道"}, &a.town))
        a.town.clear();
    a.street = w;
    return a;
}

QString importedOrderId(const QDateTime& now, int running, qint64 ticks)
{
    // The local clock reading is relabelled as UTC, so the seconds count local time. running 7
    // becomes 007 and 1234 becomes 234; ticks ending in 05 add just 5, so the last part has one or
    // two digits.
    const QDateTime wall(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
    const QString n = (QStringLiteral("00") + QString::number(running)).right(3);
    const QString k = QString::number(QString::number(ticks).right(2).toInt());
    return QString::number(wall.toSecsSinceEpoch()) + n + k;
}

FixedFormatReader::FixedFormatReader(bool txtName, std::function<QString(int)> makeId, const QDateTime& now)
    : txtName_(txtName), makeId_(std::move(makeId)), stamp_(vt::text::dateTimeText(now))
{
}

// Returns true with isOrder false for a skipped line, and false with error set for one that stops
// the import. order is written only after the field count and lengths have been checked.
bool FixedFormatReader::line(QString line, int lineNo, FixedOrder* order, bool* isOrder, QString* error)
{
    *isOrder = false;
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (txtName_)
        line.replace(QStringLiteral("，"), QStringLiteral(","));
    // Only the first line passed in can be the heading. There 单价 means three price fields, and a
    // missing 省 means a one-column address. A first line without 人 or 姓名 near its start is read
    // like the others.
    if (first_) {
        first_ = false;
        const QString start = vt::text::gbkLeft(line, 10);
        if (start.contains(QStringLiteral("人")) || start.contains(QStringLiteral("姓名"))) {
            priceBlock_ = line.contains(QStringLiteral("单价"));
            oneColumn_ = !line.contains(QStringLiteral("省"));
            return true;
        }
    }
    const bool priceBlock = priceBlock_;
    const bool oneColumn = oneColumn_;
    const QString& stamp = stamp_;
    const qsizetype comma = line.indexOf(u',');
    // Lines with no comma or an empty name are skipped without an error, blank lines among them.
    if (comma <= 0)
        return true;
    const QStringList f = line.split(u',');
    // Fields: name, telephone, [second telephone], address (1 or 4), goods, props, quantity,
    // [price block], then the remark after the next separator.
    const bool second = f.size() > 2 && (f[2].startsWith(u'1') || f[2].startsWith(u'0'));
    // Ranges from 6 fields (one telephone, one address column, no prices) to 13 with everything.
    // The check keeps the f[i++] reads below in range.
    const qsizetype needed = 2 + (second ? 1 : 0) + (oneColumn ? 1 : 4) + 3 + (priceBlock ? 3 : 0);
    if (f.size() < needed) {
        *error = QStringLiteral("第%1行只有%2列，少于需要的%3列，文件没有导入！").arg(lineNo).arg(f.size()).arg(needed);
        return false;
    }
    for (const QString& field : f)
        if (field.size() > kMaxFieldChars) {
            *error = fieldLimitMessage(lineNo);
            return false;
        }
    FixedOrder& o = *order;
    o = FixedOrder();
    o.line = lineNo;
    auto set = [&o](const QString& col, const QVariant& v) {
        for (auto& p : o.values)
            if (p.first == col) {
                p.second = v;
                return;
            }
        o.values.append({col, v});
    };
    const QString id = makeId_(++counter_);
    set(QStringLiteral("订单号"), id);
    set(QStringLiteral("tid"), id);
    set(QStringLiteral("gid"), 0);
    set(QStringLiteral("orderno"), 1);
    set(QStringLiteral("ordercount"), 1);
    set(QStringLiteral("channel"), QStringLiteral("OTHERS"));
    set(QStringLiteral("statu"), QStringLiteral("等待发货"));
    set(QStringLiteral("creatime"), stamp);
    set(QStringLiteral("pay_time"), stamp);
    set(QStringLiteral("paytime"), stamp);
    set(QStringLiteral("姓名"), f[0]);
    set(QStringLiteral("name"), f[0]);
    int i = 1;

    // Telephones.
    QString t = vt::text::trimControls(f[i++]);
    QString phone = t, mobile, landline;
    // "0571 138" splits at the space: 138 begins with 1 and goes to mobile, 0571 to landline.
    // phone keeps the whole field.
    if (const qsizetype sp = t.indexOf(u' '); sp >= 0) {
        const QString after = t.mid(sp + 1);
        (after.startsWith(u'1') ? mobile : landline) = after;
        t = t.left(sp);
    }
    (t.startsWith(u'1') ? mobile : landline) = t;
    // The second number is joined to any of its kind already found, and phone is rebuilt with the
    // landline first.
    if (second) {
        const QString s = f[i++];
        if (s.startsWith(u'1'))
            mobile = vt::text::trimLeadingControls(mobile + u' ' + s);
        else
            landline = vt::text::trimLeadingControls(landline + u' ' + s);
        phone = landline + u' ' + mobile;
    }
    set(QStringLiteral("电话"), phone);
    set(QStringLiteral("手机"), QString(mobile).remove(u'\''));
    set(QStringLiteral("固话"), QString(landline).remove(u'\''));

    // Address.
    FixedAddress a;
    QString full;
    if (oneColumn) {
        full = f[i++];
        a = splitMarkedAddress(full);
        set(QStringLiteral("town"), a.town);
    } else {
        a.province = f[i++];
        a.city = vt::text::trimControls(f[i++]);
        a.district = f[i++];
        a.street = f[i++];
        static const QString municipalities = QStringLiteral("北京市天津市上海市重庆市");
        if (a.province.isEmpty() && !a.city.isEmpty() && municipalities.contains(a.city))
            full = a.city + a.district + a.street;
        else
            full = a.province + a.city + a.district + a.street;
        // Filled in only after full is built, which would otherwise name the city twice.
        if (a.province.isEmpty() && !a.city.isEmpty() && municipalities.contains(a.city))
            a.province = a.city;
    }
    set(QStringLiteral("地址"), full);
    set(QStringLiteral("省"), a.province);
    set(QStringLiteral("城市"), a.city);
    set(QStringLiteral("区"), a.district);

    // Goods.
    set(QStringLiteral("品名"), f[i++]);
    set(QStringLiteral("内件信息"), QStringLiteral("-"));
    set(QStringLiteral("规格"), f[i]);
    set(QStringLiteral("properties"), f[i++]);
    const QString q = f[i++];
    set(QStringLiteral("数量"), vt::text::trimControls(q).isEmpty() ? QVariant(1) : QVariant(q));
    set(QStringLiteral("总数量"), vt::text::trimControls(q).isEmpty() ? QVariant(1) : QVariant(q));
    if (priceBlock) {
        // Declarators are evaluated left to right, so u, p and d take three fields in order. Blank
        // ones set no column, and a d of exactly "0" is treated like a blank.
        const QString u = f[i++], p = f[i++], d = f[i++];
        if (!vt::text::trimControls(u).isEmpty())
            set(QStringLiteral("单价"), u);
        if (!vt::text::trimControls(p).isEmpty())
            set(QStringLiteral("付款总额"), p);
        if (!vt::text::trimControls(d).isEmpty() && d != QStringLiteral("0")) {
            set(QStringLiteral("代收金额"), d);
            set(QStringLiteral("cod"), true);
            set(QStringLiteral("type"), QStringLiteral("cod"));
        }
    }
    // A remark that itself holds commas was split too, so the remaining fields are joined again.
    if (i < f.size())
        set(QStringLiteral("卖家备注"), f.mid(i).join(u','));

    QString street = a.street.replace(u'\'', u'"');
    // 详细地址 is not left empty: the town stands in for a missing street, and a full-width space when
    // both are missing.
    if (street.isEmpty())
        street = a.town.isEmpty() ? QStringLiteral("　") : a.town;
    set(QStringLiteral("详细地址"), street);
    o.city = a.city;
    o.district = a.district;
    *isOrder = true;
    return true;
}

QString fieldLimitMessage(int lineNo)
{
    return QStringLiteral("第%1行有一项超过%2个字，真实的订单不会有这么长的内容，文件可能已损坏，没有订单被导入！")
        .arg(lineNo)
        .arg(kMaxFieldChars);
}

bool readFixedFormat(const QByteArray& gbk, bool txtName, const std::function<QString(int)>& makeId,
                     const QDateTime& now, QList<FixedOrder>* orders, QString* error)
{
    // All or nothing: a rejected line empties the list again. Line numbers start at 1 and count
    // the heading and skipped lines too.
    orders->clear();
    FixedFormatReader reader(txtName, makeId, now);
    const QStringList lines = vt::text::fromGbk(gbk).split(u'\n');
    FixedOrder o;
    bool isOrder = false;
    for (qsizetype li = 0; li < lines.size(); ++li) {
        if (!reader.line(lines[li], int(li + 1), &o, &isOrder, error)) {
            orders->clear();
            return false;
        }
        if (isOrder)
            orders->append(o);
    }
    return true;
}

// Members are destroyed in reverse order, so the prepared statements go before the transaction
// they ran in.
struct FixedOrderStore::Impl {
    explicit Impl(vt::db::Connection& c)
        : conn(c), cache(c), tx(c),
          regions(c, QStringLiteral("select 地区 from code where 城市=?1 order by rowid"), vt::db::Statement::Dialect::Native)
    {
        for (const QString& col : c.columns(QStringLiteral("shou")))
            have.insert(col.toLower());
    }
    vt::db::Connection& conn;
    // Appending passes over the pages once: the default cache keeps memory to a batch of rows.
    vt::db::DefaultPageCache cache;
    vt::db::Transaction tx;
    vt::db::Statement regions;
    std::map<QString, vt::db::Statement> inserts;
    QSet<QString> have;
};

FixedOrderStore::FixedOrderStore(vt::db::Connection& conn) : d_(std::make_unique<Impl>(conn)) {}

FixedOrderStore::~FixedOrderStore() = default;

void FixedOrderStore::add(const FixedOrder& o)
{
    using vt::db::Statement;
    // 国家 from the region table: a district that the city's rows name by its first two
    // characters but not whole gives those two characters; no district, or none named,
    // gives the district of the city's second row (or of its only row).
    QStringList districts;
    d_->regions.bind(1, o.city);
    while (d_->regions.next())
        districts << d_->regions.asString(0);
    QVariant country;
    bool matched = false;
    for (const QString& d : districts)
        if (o.district.contains(vt::text::gbkLeft(d, 4))) {
            matched = true;
            break;
        }
    if (matched && !o.district.isEmpty()) {
        if (!districts.contains(o.district))
            country = vt::text::gbkLeft(o.district, 4);
    } else {
        // A city without region rows gives an empty string here, which is still a valid variant,
        // so 国家 stays among the values.
        country = districts.size() > 1 ? districts[1] : districts.value(0);
    }
    QList<QPair<QString, QVariant>> values = o.values;
    if (country.isValid())
        values.append({QStringLiteral("国家"), country});
    const QSet<QString>& have = d_->have;
    values.removeIf([&have](const QPair<QString, QVariant>& p) { return !have.contains(p.first.toLower()); });
    QStringList cols, params;
    for (qsizetype i = 0; i < values.size(); ++i) {
        cols << values[i].first;
        params << QStringLiteral("?%1").arg(i + 1);
    }
    const QString sql = QStringLiteral("insert into shou (%1) values (%2)").arg(cols.join(u','), params.join(u','));
    // The SQL text is the key, so orders with the same columns share one prepared statement, while
    // one without a remark, say, gets its own.
    auto it = d_->inserts.find(sql);
    if (it == d_->inserts.end())
        it = d_->inserts.emplace(sql, Statement(d_->conn, sql, Statement::Dialect::Native)).first;
    for (qsizetype i = 0; i < values.size(); ++i)
        it->second.bind(int(i + 1), values[i].second);
    it->second.exec();
}

void FixedOrderStore::commit()
{
    // The statements are released before the commit, so none of them is still open on the
    // connection. add() cannot follow, as regions is gone.
    d_->inserts.clear();
    d_->regions = vt::db::Statement();
    d_->tx.commit();
}

bool storeFixedOrders(vt::db::Connection& conn, const QList<FixedOrder>& orders,
                      const std::function<bool(const QString&)>& progress)
{
    FixedOrderStore store(conn);
    int count = 0;
    for (const FixedOrder& o : orders) {
        // progress is called before each order, with a count from 1; a false answer leaves the
        // function before commit() is reached.
        if (progress && !progress(QStringLiteral("已导入订单数量：") + QString::number(++count)))
            return false;
        store.add(o);
    }
    store.commit();
    return true;
}

} // namespace vt::transfer
