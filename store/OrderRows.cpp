/*
 * Writes rows built in memory to shou through cached prepared statements. run() finds which
 * columns repeat their twin's text, looks up or prepares the statement for that pair of column set
 * and shared set, binds the values and executes it. The enum, the name array and the bits of both
 * sets follow one index order.
 */
#include "store/OrderRows.h"

#include <QStringList>
#include <iterator>

namespace vt::store {

namespace {

// Indexed by OrderColumn: a name must stand at its enumerator's position, or values go to another
// column.
const char16_t* const kColumnNames[kOrderColumnCount] = {
    u"statu", u"printime", u"outb", u"快递单号", u"快递", u"卖家备注", u"oid", u"订单号", u"tid", u"gid", u"orderno",
    u"ordercount", u"channel", u"昵称", u"buyer_nick", u"姓名", u"name", u"地址", u"省", u"城市", u"区", u"town",
    u"详细地址", u"固话", u"手机", u"电话", u"creatime", u"pay_time", u"paytime", u"品名", u"内件信息", u"店铺",
    u"invoice_name", u"trade_from", u"规格", u"properties", u"odlb", u"运费", u"付款总额", u"买家留言", u"总数量",
    u"数量", u"message", u"单价", u"商家编码", u"退款", u"type", u"num_iid", u"pic", u"旗帜", u"运费险", u"其它",
    u"代收金额", u"cod"};
static_assert(std::size(kColumnNames) == size_t(kOrderColumnCount));

using C = OrderColumn;
// Columns that mostly hold the same value as another: such a pair shares one parameter.
constexpr std::pair<C, C> kSameValue[] = {{C::BuyerNick, C::Nick},         {C::NameLatin, C::Name},
                                          {C::PayTimeShort, C::PayTime},   {C::Properties, C::Props},
                                          {C::TotalQuantity, C::Quantity}, {C::OrderNo, C::Tid},
                                          {C::Oid, C::Tid}};

// Returns the bits of columns whose text equals their twin's in this row. Both must be present and
// be texts; equal numbers or two NULLs are bound separately. With 昵称 and buyer_nick both "A", bit
// 14 (BuyerNick) is set.
quint64 sharedColumns(const OrderRow& r)
{
    quint64 shared = 0;
    for (const auto& [column, source] : kSameValue) {
        if (!r.has(column) || !r.has(source))
            continue;
        const OrderValue& a = r.value(column);
        const OrderValue& b = r.value(source);
        if (a.kind == OrderValue::Text && b.kind == OrderValue::Text && a.text == b.text)
            shared |= OrderRow::bit(column);
    }
    return shared;
}

} // namespace

QString orderColumnName(OrderColumn c)
{
    return QString::fromUtf16(kColumnNames[size_t(c)]);
}

QString OrderValue::toString() const
{
    switch (kind) {
    case Text: return text;
    case Number: return QString::number(number);
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3".
    case Real: return QString::number(real, 'g', 15);
    case Time: return time->toString(Qt::ISODate);
    default: return {};
    }
}

qint64 OrderValue::toLongLong() const
{
    switch (kind) {
    case Number: return number;
    // The fraction is cut off, so 2.9 gives 2; a text that is no whole number gives 0 below.
    case Real: return qint64(real);
    case Text: return text.toLongLong();
    default: return 0;
    }
}

const OrderValue& OrderRow::value(OrderColumn c) const
{
    static const OrderValue none;
    // `at` holds no meaningful place for a column outside the set, so has() must be asked first.
    // The static empty value lets a reference be returned for an absent column.
    return has(c) ? values[at[size_t(c)]].second : none;
}

void OrderRow::merge(const OrderRow& other)
{
    if (!set) {
        *this = other;
        return;
    }
    for (const auto& e : other.values)
        put(e.first, e.second);
}

// Numbers the parameters in column order, skipping shared ones. For an update of tid, 昵称 and
// buyer_nick with the last one shared, tid is ?1, both nicks are ?2 and the id is ?3.
OrderRowWriter::Prepared OrderRowWriter::prepare(quint64 set, quint64 shared, bool update)
{
    Prepared p{vt::db::Statement(), {}, shared, 0};
    int n = 0;
    for (int c = 0; c < kOrderColumnCount; ++c)
        if ((set & (quint64(1) << c)) && !(shared & (quint64(1) << c)))
            p.param[size_t(c)] = ++n;
    // No source in kSameValue is itself a shared column, so its number is already set here.
    // OrderNo and Oid may both take Tid's.
    for (const auto& [column, source] : kSameValue)
        if (shared & OrderRow::bit(column))
            p.param[size_t(column)] = p.param[size_t(source)];
    p.idParam = n + 1;
    QStringList cols, values;
    for (int c = 0; c < kOrderColumnCount; ++c)
        if (set & (quint64(1) << c)) {
            const QString name = u'"' + QString::fromUtf16(kColumnNames[c]) + u'"';
            const QString param = QStringLiteral("?%1").arg(p.param[size_t(c)]);
            if (update)
                cols << name + u'=' + param;
            else {
                cols << name;
                values << param;
            }
        }
    QString sql;
    if (update)
        sql = QStringLiteral("update shou set %1 where id=?%2").arg(cols.join(u',')).arg(p.idParam);
    else if (cols.isEmpty())
        sql = QStringLiteral("insert into shou default values");
    else
        sql = QStringLiteral("insert into shou (%1) values (%2)").arg(cols.join(u','), values.join(u','));
    p.st = vt::db::Statement(c_, sql, vt::db::Statement::Dialect::Native);
    return p;
}

// An id of 0 means insert; any other id means update of that row.
qint64 OrderRowWriter::run(const OrderRow& r, qint64 id)
{
    // An update without columns would have an empty set list, which is not valid SQL.
    if (id && !r.set)
        return id;
    const quint64 shared = sharedColumns(r);
    // The key holds just the two sets, so inserts and updates need separate maps.
    auto& cache = id ? updates_ : inserts_;
    auto it = cache.find({r.set, shared});
    if (it == cache.end())
        it = cache.emplace(std::make_pair(r.set, shared), prepare(r.set, shared, id != 0)).first;
    Prepared& p = it->second;
    // The row has exactly the columns of the key, so each parameter is bound anew, NULL included,
    // and no value of an earlier row remains.
    for (const auto& e : r.values) {
        if (shared & OrderRow::bit(e.first))
            continue;
        const int index = p.param[size_t(e.first)];
        const OrderValue& value = e.second;
        switch (value.kind) {
        case OrderValue::Text: p.st.bind(index, value.text); break;
        case OrderValue::Number: p.st.bind(index, value.number); break;
        case OrderValue::Real: p.st.bind(index, value.real); break;
        // The constructor gives the kind Time to valid date-times alone, so the optional is filled
        // here.
        case OrderValue::Time: p.st.bind(index, *value.time); break;
        case OrderValue::Null: p.st.bind(index, nullptr); break;
        }
    }
    if (id)
        p.st.bind(p.idParam, id);
    p.st.exec();
    return id ? id : p.st.lastInsertId();
}

} // namespace vt::store
