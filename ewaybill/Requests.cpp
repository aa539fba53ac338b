// Requests are long concatenations: built in one allocation each.
#define QT_USE_QSTRINGBUILDER
#include "ewaybill/Requests.h"

#include "platform/text/Gbk.h"

namespace vt::ewaybill {

namespace {

QChar quoteOf(const RequestContext& c)
{
    return c.route == Route::EOrder && c.builder != Builder::Library ? QLatin1Char('\'') : QLatin1Char('"');
}

// True when neither the whole-text rules nor the escaping below change the value.
bool plainValue(const RequestContext& c, const QString& raw, QChar q)
{
    for (const QChar ch : raw) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || ch == q || u == u'%' || u == u'&' || u == u'\\' || (u == u'+' && c.route != Route::Relay))
            return false;
    }
    return true;
}

// A value inside the route's quotes: whole-text rules, then escaping for that quote.
QString esc(const RequestContext& c, const QString& raw)
{
    const QChar q = quoteOf(c);
    if (plainValue(c, raw, q))
        return q + raw + q;
    QString v = raw;
    // The main program's e-order transport turns CR LF into ";" before sending; do it here so
    // the escaping below does not hide the pair from it.
    if (c.route == Route::EOrder && c.builder != Builder::Library)
        v.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
    v = wholeTextRules(c.route, v);
    QString out;
    out.reserve(v.size() + 2);
    for (const QChar ch : v) {
        if (ch == q) {
            out += QLatin1Char('\\');
            out += ch;
        } else if (ch.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    return q + out + q;
}

// A bare number: kept when it is one, else sent as a quoted text so the request stays well formed.
QString bare(const RequestContext& c, const QString& raw)
{
    // -?[0-9]+(\.[0-9]+)?
    const auto digits = [&](qsizetype i) {
        const qsizetype from = i;
        while (i < raw.size() && raw[i] >= u'0' && raw[i] <= u'9')
            ++i;
        return i > from ? i : qsizetype(-1);
    };
    qsizetype i = digits(raw.startsWith(u'-') ? 1 : 0);
    if (i > 0 && i < raw.size() && raw[i] == u'.')
        i = digits(i + 1);
    return i == raw.size() ? raw : esc(c, raw);
}

QString key(const RequestContext& c, const char* name)
{
    const QChar q = quoteOf(c);
    return q + QLatin1String(name) + q + QLatin1Char(':');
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
    if (it->typeId() == QMetaType::Double) {
        const double d = it->toDouble();
        return QString::number(d, 'g', 15);
    }
    if (it->typeId() == QMetaType::Bool)
        return it->toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return it->toString();
}

QString cutBytes(const QString& text, int n) { return vt::text::gbkLeft(text, n); }

QString contentsValue(const QString& contents, QChar quote)
{
    QString v = contents;
    v.replace(QLatin1Char('&'), QStringLiteral("＆"));
    v.replace(QLatin1Char('%'), QStringLiteral("％"));
    v.remove(quote);
    return cutBytes(v, 128);
}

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

QString senderHead(const RequestContext& c, const Row& s, const Row& t)
{
    auto f = [&](const char* n) { return field(s, QString::fromUtf8(n)); };
    if (c.route == Route::EOrder) {
        const bool batchOrLib = c.builder == Builder::ProgramBatch || c.builder == Builder::Library;
        const QString tel = cutBytes(batchOrLib ? f("固话") : f("电话"), 20);
        return QLatin1Char('{') + key(c, "ShipperCode") + esc(c, f("快递")) + QLatin1Char(',')
            + key(c, "CustomerName") + esc(c, field(t, "typtext1")) + QLatin1Char(',')
            + key(c, "CustomerPwd") + esc(c, field(t, "typtext2")) + QLatin1Char(',')
            + key(c, "MonthCode") + esc(c, field(t, "typtext2")) + QLatin1Char(',')
            + key(c, "SendSite") + esc(c, field(t, "typtext3")) + QLatin1Char(',')
            + key(c, "ExpType") + QStringLiteral("1,") + key(c, "IsNotice") + QStringLiteral("1,")
            + key(c, "Sender") + QLatin1Char('{')
            + key(c, "ExpAreaName") + esc(c, f("区县")) + QLatin1Char(',')
            + key(c, "ProvinceName") + esc(c, f("省")) + QLatin1Char(',')
            + key(c, "CityName") + esc(c, f("城市")) + QLatin1Char(',')
            + key(c, "Address") + esc(c, f("详址")) + QLatin1Char(',')
            + key(c, "Mobile") + esc(c, f("手机")) + QLatin1Char(',')
            + key(c, "Tel") + esc(c, tel) + QLatin1Char(',')
            + key(c, "Name") + esc(c, f("姓名")) + QLatin1Char(',')
            + key(c, "PostCode") + esc(c, f("邮编")) + QStringLiteral("},");
    }
    const bool gw = c.route == Route::Gateway;
    const QString url = QStringLiteral("http://") + c.cloudPrintHost
        + QStringLiteral("/cloudprint/template/getStandardTemplate.json?template_id=301");
    return QLatin1Char('{') + key(c, gw ? "cpCode" : "cp_code") + esc(c, f("快递")) + QLatin1Char(',')
        + key(c, "sender") + QLatin1Char('{') + key(c, "address") + QLatin1Char('{')
        + key(c, "district") + esc(c, f("区县")) + QLatin1Char(',')
        + key(c, "province") + esc(c, f("省")) + QLatin1Char(',')
        + key(c, "town") + esc(c, f("街道")) + QLatin1Char(',')
        + key(c, "city") + esc(c, f("城市")) + QLatin1Char(',')
        + key(c, "detail") + esc(c, f("详址")) + QStringLiteral("},")
        + key(c, "phone") + esc(c, cutBytes(f("电话"), 20)) + QLatin1Char(',')
        + key(c, "name") + esc(c, f("姓名")) + QStringLiteral("},")
        + key(c, gw ? "tradeOrderInfoDtos" : "trade_order_info_dtos") + QStringLiteral("[{")
        + key(c, gw ? "templateUrl" : "template_url") + esc(c, url) + QLatin1Char(',')
        + key(c, gw ? "userId" : "user_id") + bare(c, f("seller_id")) + QLatin1Char(',')
        + key(c, gw ? "objectId" : "object_id") + esc(c, QStringLiteral("1")) + QLatin1Char(',');
}

QString orderPart(const RequestContext& c, const Row& o, const Row& s)
{
    auto f = [&](const char* n) { return field(o, QString::fromUtf8(n)); };
    const QChar q = quoteOf(c);
    const bool lib = c.builder == Builder::Library;
    const QString district = f("国家").isEmpty() ? f("区") : f("国家");
    const QString contents = contentsValue(f("内件信息"), q);
    const QString detail = removeChar(f("详细地址"), q);
    const QString phone = cutBytes(f("电话"), 20);
    if (c.route == Route::EOrder) {
        const QString carrier = field(s, QStringLiteral("快递"));
        const QString orderCode = lib
            ? QString(cutBytes(carrier, 1) + f("订单号") + f("付款方式"))
            : QString(cutBytes(carrier, 3) + cutBytes(field(s, QStringLiteral("电话")), 11) + f("订单号") + f("付款方式"));
        return key(c, "PayType") + (f("type") == QLatin1String("d2") ? QStringLiteral("2,") : QStringLiteral("1,"))
            + key(c, "OrderCode") + esc(c, orderCode) + QLatin1Char(',')
            + key(c, "Receiver") + QLatin1Char('{')
            + key(c, "Tel") + esc(c, phone) + QLatin1Char(',')
            + key(c, "Name") + esc(c, f("姓名")) + QLatin1Char(',')
            + key(c, "ExpAreaName") + esc(c, district) + QLatin1Char(',')
            + key(c, "ProvinceName") + esc(c, f("省")) + QLatin1Char(',')
            + key(c, "CityName") + esc(c, f("城市")) + QLatin1Char(',')
            + key(c, "Address") + esc(c, detail)
            + (c.builder == Builder::Parcels ? QString() : QString(QLatin1Char(',') + key(c, "PostCode") + esc(c, f("邮编"))))
            + QStringLiteral("},")
            + key(c, "Commodity") + QStringLiteral("[{") + key(c, "GoodsName") + esc(c, contents) + QStringLiteral("}],")
            + key(c, "Quantity") + bare(c, f("总数量")) + QLatin1Char(',')
            + key(c, "IsReturnPrintTemplate") + QStringLiteral("0}");
    }
    const bool gw = c.route == Route::Gateway;
    QString out;
    if (o.value(QStringLiteral("cod")).toBool())
        out += key(c, gw ? "logisticsServices" : "logistics_services") + QLatin1Char('{') + key(c, "SVC-COD")
            + QLatin1Char('{') + key(c, "value") + esc(c, f("代收金额")) + QStringLiteral("}},");
    const QString pkg = f("付款方式").isEmpty() ? QStringLiteral("1") : f("付款方式");
    out += key(c, gw ? "orderInfo" : "order_info") + QLatin1Char('{')
        + key(c, gw ? "orderChannelsType" : "order_channels_type") + esc(c, f("channel")) + QLatin1Char(',')
        + key(c, gw ? "tradeOrderList" : "trade_order_list") + QLatin1Char('[') + esc(c, f("订单号")) + QStringLiteral("]},")
        + key(c, gw ? "packageInfo" : "package_info") + QLatin1Char('{') + key(c, "id") + esc(c, pkg) + QLatin1Char(',')
        + key(c, "items") + QStringLiteral("[{") + key(c, "count") + bare(c, f("总数量")) + QLatin1Char(',')
        + key(c, "name") + esc(c, contents) + QStringLiteral("}]},")
        + key(c, "recipient") + QLatin1Char('{') + key(c, "phone") + esc(c, phone) + QLatin1Char(',')
        + key(c, "name") + esc(c, f("姓名")) + QLatin1Char(',') + key(c, "address") + QLatin1Char('{');
    if (lib)
        out += key(c, "district") + esc(c, f("区")) + QLatin1Char(',') + key(c, "province") + esc(c, f("省"))
            + QLatin1Char(',') + key(c, "city") + esc(c, f("城市")) + QLatin1Char(',') + key(c, "detail")
            + esc(c, f("详细地址"));
    else
        out += key(c, "district") + esc(c, district) + QLatin1Char(',') + key(c, "province") + esc(c, f("省"))
            + QLatin1Char(',') + key(c, "city") + esc(c, f("城市")) + QLatin1Char(',') + key(c, "town")
            + esc(c, f("town")) + QLatin1Char(',') + key(c, "detail") + esc(c, detail);
    out += QStringLiteral("}}}]}");
    return out;
}

QString buildRequest(const RequestContext& c, const Row& order, const Row& sender, const Row& templ)
{
    return senderHead(c, sender, templ) + orderPart(c, order, sender);
}

} // namespace vt::ewaybill
