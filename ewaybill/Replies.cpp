/*
 * Pulls the waybill number and sorting data out of service replies, words failures for the user
 * and picks a postcode for an address. The reply parsers do not parse JSON: they search for a
 * name, skip a fixed number of bytes to its value and read up to a terminator, so they work on GBK
 * bytes and convert only the value found. The relay and gateway parser counts on escaped quotes,
 * whereas the e-order parsers need the form that cleanEOrderReply leaves. A number is stored only
 * if plausibleNumber accepts it.
 */
#include "ewaybill/Replies.h"

#include "platform/text/Gbk.h"

namespace vt::ewaybill {

namespace {

// The text from pos up to (not including) the next terminator; empty when none follows.
QString valueAt(const QByteArray& s, qsizetype pos, char terminator)
{
    // Callers add fixed offsets to a match, so in a short reply pos can lie beyond the end.
    if (pos < 0 || pos > s.size())
        return QString();
    const qsizetype end = s.indexOf(terminator, pos);
    if (end < 0)
        return QString();
    return vt::text::fromGbk(s.mid(pos, end - pos));
}

QString removeAll(QString s, const QString& what)
{
    s.remove(what);
    return s;
}

} // namespace

QString unreadableReplyMessage(const QString& reply)
{
    const QString t = reply.trimmed();
    if (t.isEmpty())
        return QStringLiteral("单号获取失败！服务没有返回内容。");
    if (t.contains(QLatin1String("<html"), Qt::CaseInsensitive) || t.startsWith(QLatin1Char('<')))
        return QStringLiteral("单号获取失败！服务返回了错误页面。");
    // A reply that names a number field yet ends up here gave no usable number, so showing its raw
    // text would not help.
    if (t.contains(QLatin1String("waybillCode")) || t.contains(QLatin1String("LogisticCode")))
        return QStringLiteral("单号获取失败！服务返回的单号无效。");
    return t.left(500);
}

bool plausibleNumber(const QString& number)
{
    // At least one digit is required besides the allowed letters and hyphens: "SF123" passes,
    // while "null" does not.
    if (number.isEmpty() || number.size() > 40)
        return false;
    bool digit = false;
    for (const QChar c : number) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-'))
            return false;
    }
    return digit;
}

ReplyFields parseRelayGatewayReply(const QByteArray& s)
{
    ReplyFields r;
    const char bs = '\\';
    qsizetype p = s.indexOf("consoli");
    if (p >= 0) {
        // In `consolidation\":{\"code\":\"` the name takes 13 bytes and `\":{\"` six, so the first
        // key starts at 19; its four letters and `\":\"` put the value at 28. Code and name may
        // come in either order.
        const QByteArray first = s.mid(p + 19, 4);
        if (first == "code" || first == "name") {
            const QString v = valueAt(s, p + 28, bs);
            // The length must be counted in GBK bytes, as two Chinese characters take four. After
            // the value, `\",\"` (5), the key (4) and `\":\"` (5) make 14, which also puts the
            // second key at q - 9.
            const qsizetype q = p + 28 + vt::text::toGbk(v).size() + 14;
            const QByteArray second = s.mid(q - 9, 4);
            if (first == "code") {
                r.hubCode = v;
                if (second == "name")
                    r.hub = valueAt(s, q, bs);
            } else {
                r.hub = v;
                if (second == "code")
                    r.hubCode = valueAt(s, q, bs);
            }
        }
    }
    p = s.indexOf("sortation");
    if (p >= 0) {
        // 24 is "sortation" (9), `\":{\"` (6), "name" (4) and `\":\"` (5), so the name has to be
        // the first member.
        r.sortCode = valueAt(s, p + 24, bs);
        const qsizetype rc = s.indexOf("routeCode");
        if (rc >= 0)
            r.sortCodeId = valueAt(s, rc + 14, bs);
    }
    // The escaped quote in the search keeps out longer names that merely end in waybillCode. It
    // adds two bytes to the offset: 2 + 11 + 5 = 18.
    const qsizetype w = s.indexOf("\\\"waybillCode");
    if (w >= 0) {
        const QString n = valueAt(s, w + 18, bs);
        if (plausibleNumber(n))
            r.number = n;
    }
    return r;
}

QByteArray cleanEOrderReply(const QByteArray& gbk)
{
    QByteArray s = gbk;
    // `\"LogisticCode\" : \"` becomes `"LogisticCode":"`, the shape the e-order offsets count on:
    // name length plus three. Blanks inside values go too.
    s.replace(' ', QByteArray());
    s.replace('\\', QByteArray());
    return s;
}

// The number after "LogisticCode", when the reply holds a plausible one.
static bool readLogisticCode(const QByteArray& s, ReplyFields* r)
{
    const qsizetype p = s.indexOf("LogisticCode");
    if (p < 0)
        return false;
    const QString n = valueAt(s, p + 15, '"');
    if (!plausibleNumber(n))
        return false;
    r->number = n;
    return true;
}

ReplyFields parseEOrderReply(const QByteArray& s, const Row& order, const QString& carrier, int districtIndex,
                             Builder builder)
{
    ReplyFields r;
    const char dq = '"';
    qsizetype p = 0;
    // Without a plausible number the remaining fields are not read, so a failed reply leaves no
    // sorting data behind.
    if (!readLogisticCode(s, &r))
        return r;
    auto f = [&](const char* c) { return field(order, QString::fromUtf8(c)); };
    // For China Post the sorting texts are composed from the order's own address; only the number
    // comes from the reply.
    if (isChinaPost(carrier)) {
        // The index gets two digits: 7 gives "07", and 12 gives "012", cut to "12". It is added to
        // a district only, not to the city used in its place.
        QString idx = QStringLiteral("0") + QString::number(districtIndex);
        if (idx.size() > 2)
            idx = idx.mid(1, 2);
        r.sortCode = f("区").isEmpty() ? f("城市") : f("区") + idx;
        QString prov = f("省");
        // "广西壮族自治区" shrinks to "广西"; with the city "南宁市" the hub becomes "广西-南宁".
        for (const char* w : {"省", "市", "自治区", "维吾尔", "壮族"})
            prov = removeAll(prov, QString::fromUtf8(w));
        r.hub = removeAll(prov + QLatin1Char('-') + f("城市"), QStringLiteral("市"));
        return r;
    }
    QString d;
    if ((p = s.indexOf("MarkDestination")) >= 0)
        d += valueAt(s, p + 18, dq);
    if ((p = s.indexOf("DestinatioName")) >= 0) {
        const QString v = valueAt(s, p + 17, dq);
        // For UC the name is the hub, unless the library built the request; a PackageName further
        // down still replaces it.
        if (builder != Builder::Library && carrier == QLatin1String("UC"))
            r.hub = v;
        else
            d += v;
    }
    if ((p = s.indexOf("DestinatioCode")) >= 0)
        d += valueAt(s, p + 17, dq);
    if (carrier == QLatin1String("YTO")) {
        r.sortCode = QString();
        r.sortCodeId = d;
    } else {
        // Cuts at the first blank or hyphen followed by a digit or capital letter and drops that
        // separator: "上海-A1" gives "上海" and "A1". Without such a place the code is set to an empty
        // text.
        int cut = -1;
        for (int i = 0; i + 1 < d.size(); ++i) {
            const QChar a = d.at(i), b = d.at(i + 1);
            if ((a == QLatin1Char(' ') || a == QLatin1Char('-'))
                && ((b >= QLatin1Char('0') && b <= QLatin1Char('9')) || (b >= QLatin1Char('A') && b <= QLatin1Char('Z')))) {
                cut = i;
                break;
            }
        }
        r.sortCode = cut < 0 ? d : d.left(cut);
        r.sortCodeId = cut < 0 ? QString() : d.mid(cut + 1);
    }
    if ((p = s.indexOf("PackageCode")) >= 0)
        r.hubCode = valueAt(s, p + 14, dq);
    if ((p = s.indexOf("PackageName")) >= 0)
        r.hub = valueAt(s, p + 14, dq);
    return r;
}

ReplyFields parseParcelRelayGatewayReply(const QByteArray& gbk)
{
    ReplyFields r = parseRelayGatewayReply(gbk);
    if (r.sortCodeId) {
        // The parcel form keeps both parts in one text, "X" and "12-3" becoming "X 12-3", and
        // leaves the separate code unset.
        r.sortCode = r.sortCode.value_or(QString()) + QLatin1Char(' ') + *r.sortCodeId;
        r.sortCodeId.reset();
    }
    return r;
}

std::optional<QString> destinationCode(const QString& sortText)
{
    QByteArray s = vt::text::toGbk(sortText);
    auto separator = [](char c) { return c == ' ' || c == '-'; };
    auto qualifies = [](const QByteArray& v) { return (v >= "0" && v <= "9") || (v >= "A" && v <= "Z"); };
    // Drops the text up to and including its first separator (the last character not counted).
    auto dropFirstPiece = [&] {
        qsizetype i = 0;
        while (i < s.size() - 1 && !separator(s.at(i)))
            ++i;
        s = i < s.size() - 1 ? s.mid(i + 1) : QByteArray();
    };
    std::optional<QString> code;
    dropFirstPiece();
    qsizetype i = 0;
    while (i < s.size() && !separator(s.at(i)))
        ++i;
    // A second piece of one or two bytes settles the result: "上海-A1-B2" gives "A1", and cutting s
    // here leaves nothing for the step below. With a longer one, as in "上海-X12-B2", the third
    // piece "B2" is taken.
    if (i < 3) {
        s = s.left(i);
        if (qualifies(s))
            code = vt::text::fromGbk(s);
    }
    dropFirstPiece();
    // Starting at 1 keeps the piece's first character even if it is a separator; left() copes with
    // an empty s.
    i = 1;
    while (i < s.size() && !separator(s.at(i)))
        ++i;
    s = s.left(i);
    if (qualifies(s))
        code = vt::text::fromGbk(s);
    return code;
}

ReplyFields parseParcelEOrderReply(const QByteArray& s, const QString& carrier)
{
    ReplyFields r;
    const char dq = '"';
    qsizetype p = 0;
    if (!readLogisticCode(s, &r))
        return r;
    QString sort;
    if ((p = s.indexOf("MarkDestination")) >= 0)
        sort += valueAt(s, p + 18, dq);
    if ((p = s.indexOf("DestinatioName")) >= 0) {
        const QString v = valueAt(s, p + 17, dq);
        if (carrier == QLatin1String("UC"))
            r.hub = v;
        else
            sort += v;
    }
    if ((p = s.indexOf("DestinatioCode")) >= 0)
        sort += valueAt(s, p + 17, dq);
    // Unlike parseEOrderReply, the joined text is kept whole, and the code is an extra reading of
    // it that may stay unset.
    r.sortCode = sort;
    r.sortCodeId = destinationCode(sort);
    if ((p = s.indexOf("PackageCode")) >= 0)
        r.hubCode = valueAt(s, p + 14, dq);
    if ((p = s.indexOf("PackageName")) >= 0)
        r.hub = valueAt(s, p + 14, dq);
    return r;
}

FailureReaction failureReaction(const Row& order, const QString& reply)
{
    // The order's own gaps are tested before the reply, since they name something the user can fix
    // whatever the service said. The first test that holds wins.
    if (field(order, QStringLiteral("省")).isEmpty())
        return {QStringLiteral("单号获取失败！省份必须输入。"), QString(), FollowUp::ModifyOrder};
    if (field(order, QStringLiteral("详细地址")).isEmpty())
        return {QStringLiteral("单号获取失败！具体地址必须输入。"), QString(), FollowUp::ModifyOrder};
    if (reply.contains(QLatin1String("waybill account not enough")))
        return {QStringLiteral("单号获取失败！请检查可用单号数量。"), QString(), FollowUp::NumberCommand};
    if (reply.contains(QLatin1String("shipping address cannot match any service")))
        return {QStringLiteral("发货地址已更改，请重试！"), QString(), FollowUp::AccountQueryFirst};
    if (reply.contains(QLatin1String("Invalid session")))
        return {QStringLiteral("店铺授权不存在或已过期，请在基础设置中获取授权！"), QString(), FollowUp::None};
    if (reply.contains(QStringLiteral("鉴权失败")))
        return {QStringLiteral("软件非淘电子面单授权失效，请在基础设置中重新获取授权！"), QStringLiteral("提示信息"),
                FollowUp::Authorise};
    return {unreadableReplyMessage(reply), QString(), FollowUp::None};
}

QString libraryFailureMessage(const QString& reply, bool sessEmpty)
{
    if (reply.contains(QLatin1String("invalid-sessionkey")))
        return sessEmpty ? QStringLiteral("首次使用，请到基础设置中获取授权！")
                         : QStringLiteral("店铺授权已失效，请到基础设置中重新获取授权！");
    if (reply.contains(QLatin1String("subscribe service not found")))
        return QStringLiteral("请点右键，在获取电子面单号中查看是否开通此快递电子面单！");
    if (reply.contains(QLatin1String("shipping address cannot match any service"))
        || reply.contains(QLatin1String("cpcode or cpId can not both be null")))
        return QStringLiteral("获取电子面单号失败，请点右键，在获取电子面单号中重试！");
    if (reply.contains(QStringLiteral("余额不足")))
        return QStringLiteral("获取电子面单号失败，请检查可用单号数量！");
    if (reply.contains(QLatin1String("Missing session")))
        return QStringLiteral("获取电子面单号失败，请到基础设置中获取授权或手动录入快递单号！");
    const qsizetype p = reply.indexOf(QLatin1String("sub_msg"));
    if (p >= 0) {
        // The position is looked up again because p counts characters while valueAt needs bytes.
        // The value follows `sub_msg":"`, 7 + 3 = 10 bytes on; an empty one falls through to the
        // general messages.
        const QByteArray g = vt::text::toGbk(reply);
        const qsizetype bp = g.indexOf("sub_msg");
        const QString v = valueAt(g, bp + 10, '"');
        if (!v.isEmpty())
            return v;
    }
    if (reply.contains(QStringLiteral("鉴权失败")))
        return QStringLiteral("软件非淘非淘电子面单授权失效，请在基础设置中重新获取授权或点右键-获取电子面单号重试！");
    return QStringLiteral("获取电子面单号失败,请点右键-获取电子面单号重试！");
}

PostcodeChoice choosePostcode(const QList<PostcodeRow>& rows, const QString& district)
{
    PostcodeChoice c;
    if (rows.isEmpty()) {
        c.postcode = QStringLiteral("100000");
        return c;
    }
    // Four GBK bytes are two Chinese characters, so "朝阳区" matches an area starting with "朝阳". An
    // empty district matches the first row.
    const QByteArray head = vt::text::toGbk(district).left(4);
    int i = 0;
    for (; i < rows.size(); ++i)
        if (vt::text::toGbk(rows[i].area).startsWith(head))
            break;
    // Without a match the index equals the number of rows, and the first row supplies the
    // postcode, as it does for a matching row that has none.
    c.districtIndex = i;
    c.postcode = (i < rows.size() && !rows[i].postcode.isEmpty()) ? rows[i].postcode : rows[0].postcode;
    return c;
}

bool detailHasPostcode(const QString& detail, const QString& postcode)
{
    const QString head = cutBytes(postcode, 3);
    // The short head counts only right after "，" or "(", where other digits are less likely to
    // match by chance. An empty postcode is contained in any text, so the answer is then true.
    return detail.contains(QStringLiteral("，") + head) || detail.contains(QStringLiteral("(") + head)
        || detail.contains(postcode);
}

} // namespace vt::ewaybill
