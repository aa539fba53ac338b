// Requests are long concatenations: built in one allocation each.
#define QT_USE_QSTRINGBUILDER
#include "ewaybill/Requests.h"

#include "platform/text/Gbk.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vt::ewaybill {

namespace {

// A key as sent: quote, name, quote, colon. Joins the request without a string of its own.
struct Key {
    QChar q;
    QLatin1StringView name;
};

// A value as sent: the text in the route's quotes (none for a bare number). A value that needs
// no change is the row's own text, not a copy.
struct Quoted {
    // Because the null check decides both the reserved size and the written characters, a bare
    // number and an empty quoted text stay distinct: 12 goes out as two characters, "" as two
    // quotes.
    QChar q; // null: no quotes
    QString v;
};

} // namespace

} // namespace vt::ewaybill

// Lets a Key take part in a string-builder concatenation. The builder first adds up size() over
// all the parts, allocates once, then has each appendTo write at the moving pointer, so size() and
// appendTo must agree exactly or the text is written past its buffer or left with unset
// characters.
template <>
struct QConcatenable<vt::ewaybill::Key> : private QAbstractConcatenable {
    using type = vt::ewaybill::Key;
    using ConvertTo = QString;
    enum { ExactSize = true };
    // Three more than the name for two quotes and the colon: ShipperCode has 11 letters and takes
    // 14 characters.
    static qsizetype size(const type& k) { return k.name.size() + 3; }
    static void appendTo(const type& k, QChar*& out)
    {
        *out++ = k.q;
        // appendLatin1To takes the pointer by value and leaves it where it was, so it has to be
        // moved on by hand before the closing quote.
        appendLatin1To(k.name, out);
        out += k.name.size();
        *out++ = k.q;
        *out++ = QLatin1Char(':');
    }
};

template <>
struct QConcatenable<vt::ewaybill::Quoted> : private QAbstractConcatenable {
    using type = vt::ewaybill::Quoted;
    using ConvertTo = QString;
    enum { ExactSize = true };
    // Uses the same null-quote test as appendTo below; change both together.
    static qsizetype size(const type& t) { return t.v.size() + (t.q.isNull() ? 0 : 2); }
    static void appendTo(const type& t, QChar*& out)
    {
        if (!t.q.isNull())
            *out++ = t.q;
        std::copy(t.v.cbegin(), t.v.cend(), out);
        out += t.v.size();
        if (!t.q.isNull())
            *out++ = t.q;
    }
};

namespace vt::ewaybill {

namespace {

// The one place that picks the quote. Keys, values, the contents text and the detail address all
// take it from here, which keeps a request in a single quoting style: an e-order request from
// ProgramBatch uses single quotes, one from Library double quotes.
QChar quoteOf(const RequestContext& c)
{
    return c.route == Route::EOrder && c.builder != Builder::Library ? QLatin1Char('\'') : QLatin1Char('"');
}

// True when neither the whole-text rules nor the escaping below change the value.
bool plainValue(const RequestContext& c, const QString& raw, QChar q)
{
    // This list must cover every character that wholeTextRules or the loop in esc would change,
    // since a value passing here is sent untouched. "+" counts only off the relay route, where it
    // is dropped; CR and LF fall under the control characters.
    for (const QChar ch : raw) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || ch == q || u == u'%' || u == u'&' || u == u'\\' || (u == u'+' && c.route != Route::Relay))
            return false;
    }
    return true;
}

// A value inside the route's quotes: whole-text rules, then escaping for that quote.
Quoted esc(const RequestContext& c, const QString& raw)
{
    const QChar q = quoteOf(c);
    if (plainValue(c, raw, q))
        return {q, raw};
    QString v = raw;
    // The main program's e-order transport turns CR LF into ";" before sending; do it here so
    // the escaping below does not hide the pair from it.
    if (c.route == Route::EOrder && c.builder != Builder::Library)
        v.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
    // Must run before the escaping: it removes every backslash, so afterwards it would strip the
    // ones the loop adds. On the gateway route a+b"c\d first becomes ab"cd and then ab\"cd.
    v = wholeTextRules(c.route, v);
    QString out;
    out.reserve(v.size() + 2);
    for (const QChar ch : v) {
        // Only the quote in use needs a backslash; the other kind passes as it is. No backslash
        // from the value is left at this point, so none can cancel the one added here.
        if (ch == q) {
            out += QLatin1Char('\\');
            out += ch;
        } else if (ch.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    return {q, out};
}

// A bare number: kept when it is one, else sent as a quoted text so the request stays well formed.
Quoted bare(const RequestContext& c, const QString& raw)
{
    // -?[0-9]+(\.[0-9]+)?
    const auto digits = [&](qsizetype i) {
        // Gives the index just after a run of digits starting at i, or -1 when there is no digit
        // there.
        const qsizetype from = i;
        while (i < raw.size() && raw[i] >= u'0' && raw[i] <= u'9')
            ++i;
        return i > from ? i : qsizetype(-1);
    };
    // The text is a number only if the scan ends exactly at its end. For -12.50 the scan starts at
    // 1, stops at 3 on the point, resumes at 4 and ends at 6, the length. 12. gives -1 after the
    // point, an empty text gives -1 at once and 1e3 stops at 1, so these three are sent quoted.
    qsizetype i = digits(raw.startsWith(u'-') ? 1 : 0);
    if (i > 0 && i < raw.size() && raw[i] == u'.')
        i = digits(i + 1);
    return i == raw.size() ? Quoted{QChar(), raw} : esc(c, raw);
}

// The Key only points at the name, so pass string literals or text that outlives the
// concatenation.
Key key(const RequestContext& c, const char* name)
{
    return {quoteOf(c), QLatin1StringView(name)};
}

QString removeChar(QString s, QChar ch)
{
    s.remove(ch);
    return s;
}

} // namespace

QString field(const Row& row, const QString& name)
{
    const auto it = row.constFind(name);
    if (it == row.constEnd() || it->isNull())
        return QString();
    // Fifteen significant digits hide binary rounding and leave no trailing zeros: 3.0 gives 3 and
    // 0.1+0.2 gives 0.3. Whole values of up to 15 digits come out without an exponent, which
    // bare() needs to see them as numbers.
    if (it->typeId() == QMetaType::Double) {
        const double d = it->toDouble();
        return QString::number(d, 'g', 15);
    }
    if (it->typeId() == QMetaType::Bool)
        return it->toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return it->toString();
}

QString cutBytes(const QString& text, int n) { return vt::text::gbkLeft(text, n); }

// The cut comes last because "&" and "%" take one GBK byte and their full-width forms two; cutting
// first could leave more than 128 bytes.
QString contentsValue(const QString& contents, QChar quote)
{
    QString v = contents;
    v.replace(QLatin1Char('&'), QStringLiteral("＆"));
    v.replace(QLatin1Char('%'), QStringLiteral("％"));
    v.remove(quote);
    return cutBytes(v, 128);
}

// Applying it twice gives the same text, as the full-width forms are not matched again. Contents
// already treated by contentsValue can therefore go through esc without harm.
QString wholeTextRules(Route route, const QString& value)
{
    QString v = value;
    if (route != Route::Relay)
        v.remove(QLatin1Char('+'));
    v.replace(QLatin1Char('%'), QStringLiteral("％"));
    v.replace(QLatin1Char('&'), QStringLiteral("＆"));
    v.remove(QLatin1Char('\\'));
    return v;
}

bool isChinaPost(const QString& carrier)
{
    return carrier == QLatin1String("YZPY") || carrier == QLatin1String("YZBK") || carrier == QLatin1String("EMS");
}

// Leaves brackets open on purpose. On the e-order route the outer object stays open; on the other
// two the outer object, the order list and its single entry do. orderPart closes them, so both
// must be called with the same context.
QString senderHead(const RequestContext& c, const Row& s, const Row& t)
{
    // A missing column reads as empty text, so its key is still sent, with an empty value.
    auto f = [&](const QString& n) { return field(s, n); };
    if (c.route == Route::EOrder) {
        const bool batchOrLib = c.builder == Builder::ProgramBatch || c.builder == Builder::Library;
        // Library reads 固话 just as the batch does. The 20-byte cut is made on the raw text, before
        // any escaping lengthens it.
        const QString tel = cutBytes(batchOrLib ? f(u"固话"_s) : f(u"电话"_s), 20);
        return QLatin1Char('{') + key(c, "ShipperCode") + esc(c, f(u"快递"_s)) + QLatin1Char(',')
            + key(c, "CustomerName") + esc(c, field(t, u"typtext1"_s)) + QLatin1Char(',')
            + key(c, "CustomerPwd") + esc(c, field(t, u"typtext2"_s)) + QLatin1Char(',')
            + key(c, "MonthCode") + esc(c, field(t, u"typtext2"_s)) + QLatin1Char(',')
            + key(c, "SendSite") + esc(c, field(t, u"typtext3"_s)) + QLatin1Char(',')
            + key(c, "ExpType") + QStringLiteral("1,") + key(c, "IsNotice") + QStringLiteral("1,")
            + key(c, "Sender") + QLatin1Char('{')
            + key(c, "ExpAreaName") + esc(c, f(u"区县"_s)) + QLatin1Char(',')
            + key(c, "ProvinceName") + esc(c, f(u"省"_s)) + QLatin1Char(',')
            + key(c, "CityName") + esc(c, f(u"城市"_s)) + QLatin1Char(',')
            + key(c, "Address") + esc(c, f(u"详址"_s)) + QLatin1Char(',')
            + key(c, "Mobile") + esc(c, f(u"手机"_s)) + QLatin1Char(',')
            + key(c, "Tel") + esc(c, tel) + QLatin1Char(',')
            + key(c, "Name") + esc(c, f(u"姓名"_s)) + QLatin1Char(',')
            + key(c, "PostCode") + esc(c, f(u"邮编"_s)) + QStringLiteral("},");
    }
    // Relay and gateway share one structure; only the spelling of some keys differs, underscores
    // for relay and inner capitals for gateway.
    const bool gw = c.route == Route::Gateway;
    // The address passes through esc like any value, so a second query parameter joined with "&"
    // would arrive with a full-width sign.
    const QString url = QStringLiteral("http://") + c.cloudPrintHost
        + QStringLiteral("/cloudprint/template/getStandardTemplate.json?template_id=301");
    return QLatin1Char('{') + key(c, gw ? "cpCode" : "cp_code") + esc(c, f(u"快递"_s)) + QLatin1Char(',')
        + key(c, "sender") + QLatin1Char('{') + key(c, "address") + QLatin1Char('{')
        + key(c, "district") + esc(c, f(u"区县"_s)) + QLatin1Char(',')
        + key(c, "province") + esc(c, f(u"省"_s)) + QLatin1Char(',')
        + key(c, "town") + esc(c, f(u"街道"_s)) + QLatin1Char(',')
        + key(c, "city") + esc(c, f(u"城市"_s)) + QLatin1Char(',')
        + key(c, "detail") + esc(c, f(u"详址"_s)) + QStringLiteral("},")
        + key(c, "phone") + esc(c, cutBytes(f(u"电话"_s), 20)) + QLatin1Char(',')
        + key(c, "name") + esc(c, f(u"姓名"_s)) + QStringLiteral("},")
        + key(c, gw ? "tradeOrderInfoDtos" : "trade_order_info_dtos") + QStringLiteral("[{")
        + key(c, gw ? "templateUrl" : "template_url") + esc(c, url) + QLatin1Char(',')
        + key(c, gw ? "userId" : "user_id") + bare(c, f(u"seller_id"_s)) + QLatin1Char(',')
        + key(c, gw ? "objectId" : "object_id") + esc(c, QStringLiteral("1")) + QLatin1Char(',');
}

// Continues the text where senderHead stopped and closes what it left open. The sender row matters
// only on the e-order route, for the order code.
QString orderPart(const RequestContext& c, const Row& o, const Row& s)
{
    auto f = [&](const QString& n) { return field(o, n); };
    const QChar q = quoteOf(c);
    const bool lib = c.builder == Builder::Library;
    const QString country = f(u"国家"_s);
    // A filled 国家 takes the place of the district, except in the Library form for relay and
    // gateway, which reads 区 itself.
    const QString district = country.isEmpty() ? f(u"区"_s) : country;
    const QString contents = contentsValue(f(u"内件信息"_s), q);
    // In the contents and the detail address the route's quote is dropped, while other values such
    // as the name keep it, escaped.
    const QString detail = removeChar(f(u"详细地址"_s), q);
    const QString phone = cutBytes(f(u"电话"_s), 20);
    if (c.route == Route::EOrder) {
        const QString carrier = field(s, QStringLiteral("快递"));
        // With carrier YTO, sender phone 12345678901, order A1 and 付款方式 2, Library gives YA12 and
        // the others YTO12345678901A12. Each branch is turned into a QString because the two
        // concatenations have different builder types, which the conditional could not join.
        const QString orderCode = lib
            ? QString(cutBytes(carrier, 1) + f(u"订单号"_s) + f(u"付款方式"_s))
            : QString(cutBytes(carrier, 3) + cutBytes(field(s, QStringLiteral("电话")), 11) + f(u"订单号"_s) + f(u"付款方式"_s));
        // PostCode brings its own leading comma, so leaving it out for Parcels does not leave a
        // stray comma after Address.
        return key(c, "PayType") + (f(u"type"_s) == QLatin1String("d2") ? QStringLiteral("2,") : QStringLiteral("1,"))
            + key(c, "OrderCode") + esc(c, orderCode) + QLatin1Char(',')
            + key(c, "Receiver") + QLatin1Char('{')
            + key(c, "Tel") + esc(c, phone) + QLatin1Char(',')
            + key(c, "Name") + esc(c, f(u"姓名"_s)) + QLatin1Char(',')
            + key(c, "ExpAreaName") + esc(c, district) + QLatin1Char(',')
            + key(c, "ProvinceName") + esc(c, f(u"省"_s)) + QLatin1Char(',')
            + key(c, "CityName") + esc(c, f(u"城市"_s)) + QLatin1Char(',')
            + key(c, "Address") + esc(c, detail)
            + (c.builder == Builder::Parcels ? QString() : QString(QLatin1Char(',') + key(c, "PostCode") + esc(c, f(u"邮编"_s))))
            + QStringLiteral("},")
            + key(c, "Commodity") + QStringLiteral("[{") + key(c, "GoodsName") + esc(c, contents) + QStringLiteral("}],")
            + key(c, "Quantity") + bare(c, f(u"总数量"_s)) + QLatin1Char(',')
            + key(c, "IsReturnPrintTemplate") + QStringLiteral("0}");
    }
    const bool gw = c.route == Route::Gateway;
    QString out;
    // A missing cod column counts as false. The block ends with a comma, which is fine because the
    // order info always follows.
    if (o.value(QStringLiteral("cod")).toBool())
        out += key(c, gw ? "logisticsServices" : "logistics_services") + QLatin1Char('{') + key(c, "SVC-COD")
            + QLatin1Char('{') + key(c, "value") + esc(c, f(u"代收金额"_s)) + QStringLiteral("}},");
    const QString payment = f(u"付款方式"_s);
    // Here 付款方式 serves as the package id, with 1 standing in when it is empty; the e-order route
    // appends the same column to its order code instead.
    const QString pkg = payment.isEmpty() ? QStringLiteral("1") : payment;
    out += key(c, gw ? "orderInfo" : "order_info") + QLatin1Char('{')
        + key(c, gw ? "orderChannelsType" : "order_channels_type") + esc(c, f(u"channel"_s)) + QLatin1Char(',')
        + key(c, gw ? "tradeOrderList" : "trade_order_list") + QLatin1Char('[') + esc(c, f(u"订单号"_s)) + QStringLiteral("]},")
        + key(c, gw ? "packageInfo" : "package_info") + QLatin1Char('{') + key(c, "id") + esc(c, pkg) + QLatin1Char(',')
        + key(c, "items") + QStringLiteral("[{") + key(c, "count") + bare(c, f(u"总数量"_s)) + QLatin1Char(',')
        + key(c, "name") + esc(c, contents) + QStringLiteral("}]},")
        + key(c, "recipient") + QLatin1Char('{') + key(c, "phone") + esc(c, phone) + QLatin1Char(',')
        + key(c, "name") + esc(c, f(u"姓名"_s)) + QLatin1Char(',') + key(c, "address") + QLatin1Char('{');
    // The Library form sends no town, and its detail address keeps the route's quote, escaped by
    // esc rather than removed.
    if (lib)
        out += key(c, "district") + esc(c, f(u"区"_s)) + QLatin1Char(',') + key(c, "province") + esc(c, f(u"省"_s))
            + QLatin1Char(',') + key(c, "city") + esc(c, f(u"城市"_s)) + QLatin1Char(',') + key(c, "detail")
            + esc(c, f(u"详细地址"_s));
    else
        out += key(c, "district") + esc(c, district) + QLatin1Char(',') + key(c, "province") + esc(c, f(u"省"_s))
            + QLatin1Char(',') + key(c, "city") + esc(c, f(u"城市"_s)) + QLatin1Char(',') + key(c, "town")
            + esc(c, f(u"town"_s)) + QLatin1Char(',') + key(c, "detail") + esc(c, detail);
    // Closes, in order, the address, the recipient, the list entry, the list and the outer object.
    out += QStringLiteral("}}}]}");
    return out;
}

QString buildRequest(const RequestContext& c, const Row& order, const Row& sender, const Row& templ)
{
    return senderHead(c, sender, templ) + orderPart(c, order, sender);
}

} // namespace vt::ewaybill
