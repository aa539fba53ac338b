#include "editing/OrderEntry.h"

#include "orderlist/OrderTargets.h"
#include "platform/db/Statement.h"
#include "platform/text/Gbk.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>

namespace vt::editing {

QString MakeOrderId(const QDateTime& at, qint64 tickMs)
{
    return QString::number(at.toSecsSinceEpoch()) + QStringLiteral("%1").arg(tickMs % 100000, 5, 10, QLatin1Char('0'));
}

qint64 tickCount()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString generalNumber(double v)
{
    return QString::number(v, 'g', 15);
}

std::optional<double> numberOf(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<qint64> integerOf(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> orderTotal(const QList<EntryItem>& items, const QString& discount, const QString& freight)
{
    const auto d = numberOf(discount), f = numberOf(freight);
    if (!d || !f)
        return std::nullopt;
    double sum = 0;
    for (const EntryItem& i : items)
        sum += i.price * double(i.quantity);
    return *f + sum * *d * 0.01;
}

bool mobileAccepted(const QString& mobile)
{
    if (mobile.isEmpty())
        return true;
    if (!mobile.startsWith(u'1'))
        return false;
    // Privacy numbers with their extension (18612345678-1234, 13800138000转1234), and several
    // numbers as recognition joins them (13800138000,13900139000).
    static const QRegularExpression withExtension(
        QStringLiteral("^1[0-9]{10}(?:[-转,#][0-9]{1,6})?(?:,1[0-9]{10}(?:[-转#][0-9]{1,6})?)*$"));
    if (withExtension.match(mobile).hasMatch())
        return true;
    QString compact = mobile;
    compact.remove(u' ');
    return compact.size() == 11 || mobile.contains(u'/') || mobile.contains(u' ');
}

QString cityKey(const QString& city)
{
    const QString two = vt::text::gbkLeft(city, 4);
    if (two == QStringLiteral("张家") || two == QStringLiteral("阿拉"))
        return vt::text::gbkLeft(city, 6);
    return two;
}

QString tableDistrict(const QStringList& tableDistricts, const QString& district)
{
    if (district.isEmpty())
        return {};
    if (tableDistricts.contains(district))
        return district;
    QStringList hits;
    for (const QString& d : tableDistricts) {
        const QString head = vt::text::gbkLeft(d, 4);
        if (!head.isEmpty() && district.contains(head) && !hits.contains(d))
            hits << d;
    }
    return hits.size() == 1 ? hits.first() : QString();
}

QStringList districtsOfCity(vt::db::Connection& c, const QString& city)
{
    QStringList out;
    const QString key = cityKey(city);
    if (key.isEmpty())
        return out;
    vt::db::Statement q(c, QStringLiteral("select 地区 from code where 城市 like :k"));
    q.bind(":k", key + u'%');
    while (q.next())
        out << q.asString(0);
    return out;
}

namespace {

using Values = QList<QPair<QString, QVariant>>;

void insertRow(vt::db::Connection& c, const Values& v, QList<qint64>& ids)
{
    QStringList cols, params;
    vt::db::Params bound;
    for (int i = 0; i < v.size(); ++i) {
        cols << QStringLiteral("[%1]").arg(v[i].first);
        params << QStringLiteral(":p%1").arg(i);
        bound.append({params.last(), v[i].second});
    }
    c.exec(QStringLiteral("insert into shou (%1) values (%2)").arg(cols.join(u','), params.join(u',')), bound);
    ids << c.lastInsertId();
}

QString withoutApostrophes(QString s)
{
    return s.remove(u'\'');
}

} // namespace

namespace {

// The columns of row n (0-based) of the order as written from the form; 付款方式 and the
// in-place rules are the writer's.
Values rowValues(const EntryOrder& o, int n)
{
    const int count = int(o.items.size());
    const EntryItem& item = o.items[n];
    const bool head = n == 0;
    const QString mobile = withoutApostrophes(o.mobile.trimmed());
    const QString phone = withoutApostrophes(o.phone.trimmed());
    QString detail = o.town + o.address;
    detail.replace(u'"', QChar(0x301E));
    const QString address = o.province + (o.city == o.province ? QString() : o.city) + o.district + o.town + o.address;
    const std::optional<double> received = numberOf(o.received);
    const bool receivedEmpty = o.received.isEmpty();
    qint64 totalQuantity = 0;
    for (const EntryItem& i : o.items)
        totalQuantity += i.quantity;

    Values v = {
        {"tid", o.tid}, {"订单号", o.orderNumber}, {"creatime", o.created}, {"pay_time", o.created},
        {"paytime", o.created}, {"statu", QStringLiteral("等待发货")}, {"channel", QStringLiteral("OTHERS")},
        {"gid", head ? 0 : 3}, {"ordercount", count}, {"orderno", n + 1},
        {"buyer_nick", o.buyer}, {"省", o.province}, {"城市", o.city}, {"区", o.district},
        {"国家", o.TableDistrict},
        {"昵称", head ? o.buyer : QString()}, {"姓名", head ? o.recipient : QString()},
        // Every line carries the recipient the merge groups by, so the lines of one order
        // stay one order's lines and never join another recipient's order.
        {"name", o.recipient},
        {"电话", head ? (phone + u' ' + mobile).trimmed() : QString()},
        {"保价金额", head ? numberOf(o.insured).value_or(0) : 0.0},
        {"卖家备注", head ? o.remark : QString()},
        {"手机", mobile}, {"固话", phone}, {"地址", head ? address : QString()},
        {"town", o.town}, {"详细地址", detail},
        {"品名", item.title}, {"规格", item.props}, {"properties", item.props}, {"商家编码", item.code},
        {"sendname", o.senderName.trimmed()}, {"sendphone", o.senderPhone.trimmed()},
        {"内件信息", QStringLiteral("-")},
        {"运费", head ? numberOf(o.freight).value_or(0) : 0.0},
    };
    if (count == 1) {
        const auto q = integerOf(o.quantityText);
        v.append({"数量", q.value_or(1)});
        v.append({"总数量", q ? totalQuantity : 1});
        if (!o.priceText.isEmpty())
            v.append({"单价", numberOf(o.priceText).value_or(0)});
    } else {
        v.append({"数量", item.quantity});
        v.append({"总数量", head ? totalQuantity : 0});
        v.append({"单价", item.price});
    }
    if (head && received)
        v.append({"付款总额", *received});
    else if (!head && !receivedEmpty)
        v.append({"付款总额", 0.0});
    if (o.cashOnDelivery) {
        if (!head)
            v << Values{{"代收金额", 0.0}, {"type", QStringLiteral("fixed")}, {"cod", false}};
        else if (received)
            v << Values{{"代收金额", *received}, {"type", QStringLiteral("cod")}, {"cod", true}};
    } else {
        v << Values{{"代收金额", 0.0}, {"cod", false},
                    {"type", head && o.freightCollect ? QStringLiteral("d2") : QStringLiteral("fixed")}};
    }
    if (head && !o.paySequence.isEmpty())
        v.append({"付款方式", o.paySequence.toLongLong()});
    return v;
}

// The order that names a refusal.
vt::orderlist::OrderTarget named(qint64 id, const QString& tid)
{
    vt::orderlist::OrderTarget t;
    t.id = id;
    t.tid = tid;
    return t;
}

// The values row `id` had as the form was filled, when the filled order held it.
std::optional<Values> filledValues(const EntryOrder* filled, const QString& id)
{
    if (!filled || id.isEmpty())
        return std::nullopt;
    for (int k = 0; k < filled->items.size(); ++k)
        if (filled->items[k].id == id)
            return rowValues(*filled, k);
    return std::nullopt;
}

// The order's fields the form changed since it was filled.
QSet<QString> changedFields(const EntryOrder& filled, const EntryOrder& o)
{
    QSet<QString> changed;
    const auto note = [&changed](bool differs, const char* field) {
        if (differs)
            changed.insert(QString::fromLatin1(field));
    };
    note(filled.buyer != o.buyer, "buyer");
    note(filled.recipient != o.recipient, "recipient");
    note(filled.mobile.trimmed() != o.mobile.trimmed(), "mobile");
    note(filled.phone.trimmed() != o.phone.trimmed(), "phone");
    note(filled.province != o.province, "province");
    note(filled.city != o.city, "city");
    note(filled.district != o.district, "district");
    note(filled.town != o.town, "town");
    note(filled.address != o.address, "address");
    note(filled.remark != o.remark, "remark");
    note(filled.senderName.trimmed() != o.senderName.trimmed() || filled.senderPhone.trimmed() != o.senderPhone.trimmed(),
         "sender");
    note(filled.freight != o.freight, "freight");
    note(filled.insured != o.insured, "insured");
    note(filled.received != o.received, "received");
    note(filled.cashOnDelivery != o.cashOnDelivery, "cod");
    note(filled.freightCollect != o.freightCollect, "collect");
    note(filled.paySequence != o.paySequence, "paySequence");
    return changed;
}

// The fields of the form a column is written from: a column whose field the seller changed is
// written on every line (the lines' empty 姓名 after a new recipient), one whose fields stayed is
// written only where its value moved (a line that became a head).
const QHash<QString, QStringList>& columnFields()
{
    static const QHash<QString, QStringList> fields = {
        {"昵称", {"buyer"}}, {"buyer_nick", {"buyer"}}, {"姓名", {"recipient"}}, {"name", {"recipient"}},
        {"电话", {"mobile", "phone"}}, {"手机", {"mobile"}}, {"固话", {"phone"}}, {"省", {"province"}},
        {"城市", {"city"}}, {"区", {"district"}}, {"国家", {"city", "district"}}, {"town", {"town"}},
        {"地址", {"province", "city", "district", "town", "address"}}, {"详细地址", {"town", "address"}},
        {"保价金额", {"insured"}}, {"卖家备注", {"remark"}}, {"运费", {"freight"}}, {"sendname", {"sender"}},
        {"sendphone", {"sender"}}, {"付款总额", {"received"}}, {"代收金额", {"received", "cod"}},
        {"type", {"cod", "collect"}}, {"cod", {"cod"}}, {"付款方式", {"paySequence"}},
    };
    return fields;
}

} // namespace

QList<qint64> writeOrder(vt::db::Connection& c, const EntryOrder& o, const EntryOrder* filled)
{
    const int count = int(o.items.size());
    QList<qint64> ids;
    // Inside a caller's transaction the rows join it.
    std::optional<vt::db::Transaction> t;
    if (!c.inTransaction())
        t.emplace(c);
    if (o.wholeOrder) {
        // The order is written as the window read it: a line it does not hold (merged into the
        // order meanwhile) would keep its old recipient under this order.
        QSet<qint64> held;
        for (const EntryItem& item : o.items)
            if (const auto id = integerOf(item.id))
                held.insert(*id);
        vt::db::Statement stored(c, QStringLiteral("select id from shou where tid=:t"));
        stored.bind(":t", o.tid);
        while (stored.next())
            if (!held.contains(stored.asInteger(0)))
                throw vt::orderlist::OrderRefused(vt::orderlist::OrderTargets::refusal(
                    named(stored.asInteger(0), o.tid), vt::orderlist::OrderTargets::State::Changed));
    }
    const QSet<QString> editedFields = filled ? changedFields(*filled, o) : QSet<QString>();
    for (int n = 0; n < count; ++n) {
        const EntryItem& item = o.items[n];
        const Values v = rowValues(o, n);
        // A line of the stored order (same id and tid) is edited in place and keeps its number,
        // times, status and channel; a line without an id is appended to the order.
        const auto id = integerOf(item.id);
        // A line read from a stored order that is no longer there (another machine deleted it, or a
        // merge gave it to another order) is not stored again as a new order: nothing is written.
        if (id && c.scalar(QStringLiteral("select count(*) from shou where id=:id and (tid=:t or tid=:f)"),
                           {{":id", *id}, {":t", o.tid}, {":f", o.fromTid.isEmpty() ? o.tid : o.fromTid}})
                          .toLongLong() == 0)
            throw vt::orderlist::OrderRefused(vt::orderlist::OrderTargets::refusal(
                named(*id, o.tid), vt::orderlist::OrderTargets::State::Gone));
        if (id) {
            static const QStringList kept = {"订单号", "creatime", "pay_time", "paytime", "statu", "channel"};
            // The order's shape and its contents mark are written whole; of the other columns only
            // those the form changed since it was filled, so a column the seller left alone keeps
            // what the row holds.
            static const QStringList shape = {"tid", "gid", "ordercount", "orderno", "内件信息"};
            const std::optional<Values> before = filledValues(filled, item.id);
            QStringList sets;
            vt::db::Params bound{{":id", *id}};
            for (int i = 0; i < v.size(); ++i) {
                const QString& column = v[i].first;
                if (kept.contains(column))
                    continue;
                if (before && !shape.contains(column)) {
                    const QStringList sources = columnFields().value(column);
                    const bool edited = std::any_of(sources.cbegin(), sources.cend(),
                                                    [&](const QString& f) { return editedFields.contains(f); });
                    // The district as the region table names it follows the city and district alone.
                    const bool moved = column != QLatin1String("国家")
                        && std::none_of(before->cbegin(), before->cend(),
                                        [&](const auto& b) { return b.first == column && b.second == v[i].second; });
                    if (!edited && !moved)
                        continue;
                }
                sets << QStringLiteral("[%1]=:p%2").arg(v[i].first).arg(i);
                bound.append({QStringLiteral(":p%1").arg(i), v[i].second});
            }
            c.exec(QStringLiteral("update shou set %1 where id=:id").arg(sets.join(u',')), bound);
            ids << *id;
        } else {
            insertRow(c, v, ids);
        }
    }
    if (t)
        t->commit();
    return ids;
}

} // namespace vt::editing
