/*
 * Builds the texts and GBK bodies that cancel, update and check the reach of waybills, and turns
 * the replies into plain values. Outgoing values are escaped by the place they land in: jsonValue
 * inside JSON strings, formValue in form fields, entryValue in list entries. The body builders
 * then take the composed part as it stands, so updateRelayBody expects the result of updateText,
 * reachBody the joined results of reachEntry, and reachaBody the result of carrierList. Yes-or-no
 * replies are judged by text search, while the update reply is parsed strictly because its values
 * are to be stored.
 */
#include "ewaybill/Maintenance.h"

#include "ewaybill/JsonText.h"

#include "platform/text/Gbk.h"
#include <QRegularExpression>
#include <QStringDecoder>
#include <json/json.h>
#include <memory>
#include <stdexcept>

namespace vt::ewaybill {

namespace {

// The member named `key` of v itself, or null; Json::Value::find takes the bounds of the key.
template <std::size_t N>
const Json::Value* ownMember(const Json::Value& v, const char (&key)[N])
{
    // N counts the closing zero byte, so "name" gives N = 5 and an end at key + 4. jsoncpp allows
    // find only on an object or null, so callers test isObject first.
    return v.find(key, key + N - 1);
}

// A JSON string value: the update's text rules first ("%" and "&" full-width, "?" and "\"
// removed), then quotes and control characters escaped so no value ends its string early.
QString jsonValue(const QString& raw)
{
    QString v = raw;
    v.replace(QLatin1Char('%'), QStringLiteral("％"));
    v.replace(QLatin1Char('&'), QStringLiteral("＆"));
    v.remove(QLatin1Char('?'));
    // Backslashes must go before the loop below adds its own; afterwards the ones left in the text
    // are those of the escapes.
    v.remove(QLatin1Char('\\'));
    QString out;
    out.reserve(v.size());
    for (const QChar ch : v) {
        if (ch == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (ch.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

// A bare number stays bare; anything else goes as a string so the text stays valid JSON.
QString jsonNumber(const QString& raw)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (number.match(raw).hasMatch())
        return raw;
    // "12" and "-1.50" stay bare, while "1e3" and ".5" are quoted and an empty text becomes "".
    return QLatin1Char('"') + jsonValue(raw) + QLatin1Char('"');
}

QString compact(QString s)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return s.remove(blanks);
}

} // namespace

QString formValue(const QString& v)
{
    QString s = v;
    s.replace(QLatin1Char('&'), QStringLiteral("＆"));
    s.replace(QLatin1Char('%'), QStringLiteral("％"));
    return s;
}

QString entryValue(const QString& v)
{
    // A reachability list separates its fields with "," and its records with ";", so either one
    // inside a town name would shift what follows.
    QString s = formValue(v);
    s.replace(QLatin1Char(','), QStringLiteral("，"));
    s.replace(QLatin1Char(';'), QStringLiteral("；"));
    return s;
}

QStringList waybillNumbers(const QString& text)
{
    return text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QByteArray cancelRelayBody(const QString& sess, const QString& cpCode, const QString& number)
{
    return vt::text::toGbk(QStringLiteral("sess=") + formValue(sess) + QStringLiteral("&cp=") + formValue(cpCode)
                           + QStringLiteral("&outid=") + formValue(number));
}

QString discardContent(const QString& cpCode, const QString& number)
{
    return QStringLiteral("{\"cpCode\":\"") + jsonValue(cpCode) + QStringLiteral("\",\"waybillCode\":\"")
        + jsonValue(number) + QStringLiteral("\"}");
}

bool cancelConfirmed(const QString& reply)
{
    // Blanks go first so that `"cancel_result" : true` still matches a key searched together with
    // its colon.
    const QString s = compact(reply);
    // Only the start decides: `{"error_response"` has "error" within its first ten characters
    // `{"error_re`, whereas the word further in does not refuse the reply.
    if (s.left(10).contains(QLatin1String("error"), Qt::CaseInsensitive))
        return false;
    for (const char* key : {"\"cancel_result\":", "\"discardResult\":"}) {
        const qsizetype p = s.indexOf(QLatin1String(key));
        if (p < 0)
            continue;
        // The first occurrence of a key is the one judged. A value other than true, bare or
        // quoted, moves on to the next key, and a reply that proves nothing counts as not
        // confirmed.
        const QString v = s.mid(p + qsizetype(qstrlen(key)));
        if (v.startsWith(QLatin1String("true")) || v.startsWith(QLatin1String("\"true\"")))
            return true;
    }
    return false;
}

QString updateText(Route route, const Row& o, const Row& s, const QString& cpCode)
{
    auto f = [&](const char* n) { return field(o, QString::fromUtf8(n)); };
    const bool gw = route == Route::Gateway;
    QString contents;
    // The two routes cut at different moments. The gateway text is cut raw and widened later by
    // jsonValue; the relay text is widened first, so its limit of 128 applies to the text with the
    // full-width signs already in it.
    if (gw) {
        contents = cutBytes(f("内件信息"), 100);
    } else {
        contents = f("内件信息");
        contents.replace(QLatin1Char('&'), QStringLiteral("＆"));
        contents.replace(QLatin1Char('%'), QStringLiteral("％"));
        contents = cutBytes(contents, 128);
    }
    // A filled 国家 takes the place of 区 as the district.
    const QString district = f("国家").isEmpty() ? f("区") : f("国家");
    QString t = QStringLiteral("{\"") + (gw ? QStringLiteral("cpCode") : QStringLiteral("cp_code")) + QStringLiteral("\":\"")
        + jsonValue(cpCode) + QStringLiteral("\",\"sender\":{\"phone\":\"")
        + jsonValue(cutBytes(field(s, QStringLiteral("电话")), 20)) + QStringLiteral("\",\"name\":\"")
        + jsonValue(field(s, QStringLiteral("姓名"))) + QStringLiteral("\"},");
    // The optional block ends in its own comma, and so does the sender before it, so the text
    // stays well formed with or without it.
    if (o.value(QStringLiteral("cod")).toBool())
        t += (gw ? QStringLiteral("\"logisticsServices\"") : QStringLiteral("\"logistics_services\""))
            + QStringLiteral(":{\"SVC-COD\":{\"value\":\"") + jsonValue(f("代收金额")) + QStringLiteral("\"}},");
    // A count of "3" goes out as 3, and "3箱" as "3箱" in quotes.
    t += (gw ? QStringLiteral("\"packageInfo\"") : QStringLiteral("\"package_info\""))
        + QStringLiteral(":{\"items\":[{\"count\":") + jsonNumber(f("总数量")) + QStringLiteral(",\"name\":\"")
        + jsonValue(contents) + QStringLiteral("\"}]},\"recipient\":{\"address\": {\"district\":\"") + jsonValue(district)
        + QStringLiteral("\",\"province\":\"") + jsonValue(f("省")) + QStringLiteral("\",\"city\":\"")
        + jsonValue(f("城市")) + QStringLiteral("\",\"detail\":\"") + jsonValue(f("详细地址"))
        + QStringLiteral("\"},\"phone\":\"") + jsonValue(cutBytes(f("电话"), 20)) + QStringLiteral("\",\"name\":\"")
        + jsonValue(f("姓名")) + (gw ? QStringLiteral("\"},\"waybillCode\":\"") : QStringLiteral("\"},\"waybill_code\":\""))
        + jsonValue(f("快递单号")) + QStringLiteral("\"}");
    return t;
}

QByteArray updateRelayBody(const QString& sess, const QString& text)
{
    // Only sess is widened here; jsonValue has already dealt with "&" and "%" in the values of the
    // text, and a text from another source must come prepared the same way.
    return vt::text::toGbk(QStringLiteral("sess=") + formValue(sess) + QStringLiteral("&argu=") + text);
}

bool updateRefused(const QString& reply, bool falseFails)
{
    // Ten bytes of GBK, so a Chinese character uses up two of them. Case counts here, unlike in
    // cancelConfirmed.
    const QByteArray head = vt::text::toGbk(reply.trimmed()).left(10);
    // An empty reply contains neither word and would otherwise pass as accepted.
    if (reply.trimmed().isEmpty())
        return true;
    return head.contains("error") || (falseFails && head.contains("false"));
}

namespace {

// A JSON text as the services send it: one value, nothing after it, nesting bounded.
std::optional<Json::Value> parseJson(const QString& text)
{
    return parseJsonText(text.toUtf8());
}

// The first member named `name` in v or below it (members before the values they hold).
const Json::Value* findMember(const Json::Value& v, const char* name, int depth = 0)
{
    if (depth > 64)
        return nullptr;
    if (v.isObject()) {
        // A member of v itself wins over a deeper one. Among the children, jsoncpp walks an object
        // in sorted key order, not in the order of the text.
        if (const Json::Value* m = v.find(name, name + qstrlen(name)))
            return m;
    }
    if (v.isObject() || v.isArray())
        for (const Json::Value& child : v)
            if (const Json::Value* m = findMember(child, name, depth + 1))
                return m;
    return nullptr;
}

// A code as a text: a JSON string, or a whole number written without quotes.
std::optional<QString> codeText(const Json::Value* v)
{
    if (!v)
        return std::nullopt;
    if (v->isString())
        return QString::fromStdString(v->asString());
    if (v->isIntegral())
        return QString::fromStdString(v->asString());
    // A fraction, a truth value, null, an object or an array gives no code.
    return std::nullopt;
}

} // namespace

std::optional<UpdateColumns> updateReplyColumns(const QByteArray& gbkReply)
{
    // Bytes that are no GBK text say nothing the program could store.
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    // The decoder converts when its result becomes a QString, so hasError() has a meaning only
    // after this line.
    const QString text = gbk.decode(gbkReply);
    if (gbk.hasError())
        return std::nullopt;
    const std::optional<Json::Value> reply = parseJson(text.trimmed());
    if (!reply)
        return std::nullopt;
    const Json::Value* print = findMember(*reply, "print_data");
    if (!print)
        print = findMember(*reply, "printData");
    // Escaped JSON in a string, as the relay sends it; a gateway may send the object itself.
    std::optional<Json::Value> data;
    // The string holds JSON of its own and needs a second parse; if that fails, data stays empty
    // and the reply is refused below.
    if (print && print->isString())
        data = parseJson(QString::fromStdString(print->asString()));
    else if (print && print->isObject())
        data = *print;
    if (!data || !data->isObject())
        return std::nullopt;
    UpdateColumns c;
    // Without a sortation the order has no sorting text now and keeps its sorting code; a
    // sortation is read only whole.
    if (const Json::Value* sortation = findMember(*data, "sortation")) {
        // The name must be the sortation's own member, since a "name" found deeper could belong to
        // something else.
        const std::optional<QString> sortName = sortation->isObject() ? codeText(ownMember(*sortation, "name")) : std::nullopt;
        if (!sortName)
            return std::nullopt;
        c.sortCode = *sortName;
        // The route code is searched in the whole print data. Without one the column gets an empty
        // text, which differs from an unset optional: empty clears, unset keeps.
        c.sortCodeId = codeText(findMember(*data, "routeCode")).value_or(QString());
    }
    // A missing or malformed consolidation leaves both hub columns unset but does not refuse the
    // reply, as a malformed sortation does.
    if (const Json::Value* hub = findMember(*data, "consolidation"); hub && hub->isObject()) {
        c.hubCode = codeText(ownMember(*hub, "code"));
        c.hub = codeText(ownMember(*hub, "name"));
    }
    return c;
}

QString reachEntry(const QString& city, const QString& district, const QString& town, const QString& tid)
{
    // City "A", district "B", town "C" and tid "7" give "ABC,7,;". The closing ";" lets entries be
    // joined without a separator.
    return entryValue(city) + entryValue(district) + entryValue(town) + QLatin1Char(',') + entryValue(tid)
        + QStringLiteral(",;");
}

QByteArray reachBody(const QString& carrierId, const QString& entries)
{
    return vt::text::toGbk(QStringLiteral("prid=") + formValue(carrierId) + QStringLiteral("&sn=") + entries);
}

std::optional<QStringList> unreachableTids(const QString& reply)
{
    QStringList tids;
    const QString s = reply.trimmed();
    // Each round reads one quoted text and the comma after it: `'12', 'a''b'` gives 12 and a'b.
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipBlanks = [&] {
        while (i < n && s.at(i).isSpace())
            ++i;
    };
    skipBlanks();
    while (i < n) {
        if (s.at(i) != QLatin1Char('\''))
            return std::nullopt;
        ++i;
        QString v;
        bool closed = false;
        while (i < n) {
            if (s.at(i) == QLatin1Char('\'')) {
                // Two quotes in a row are SQL's way to write one inside a text, so they do not
                // close it.
                if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                    v += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            v += s.at(i++);
        }
        // An unclosed quote means a cut reply; a partial list would make the missing tids look
        // reachable.
        if (!closed)
            return std::nullopt;
        tids << v;
        skipBlanks();
        if (i == n)
            break;
        if (s.at(i) != QLatin1Char(','))
            return std::nullopt;
        ++i;
        skipBlanks();
        // A comma promises another text, so a reply ending in one is refused as well.
        if (i == n)
            return std::nullopt;
    }
    return tids;
}

QString carrierList(const QStringList& commonIds, const QStringList& otherIds)
{
    QString list;
    for (const QString& id : commonIds)
        list += entryValue(id) + QStringLiteral(",1,;");
    // This copy holds the common entries alone, so other ids are not compared with one another.
    // The test looks for a substring: with "YTO" common, an other id "to" is left out, and so is
    // an empty one.
    const QString common = list;
    for (const QString& id : otherIds)
        if (!common.contains(entryValue(id), Qt::CaseInsensitive))
            list += entryValue(id) + QStringLiteral(",0,;");
    return list;
}

QByteArray reachaBody(const QString& address, const QString& carriers)
{
    return vt::text::toGbk(QStringLiteral("adr=") + formValue(address) + QStringLiteral("&sn=") + carriers);
}

QList<ReachRecord> reachRecords(const QString& reply)
{
    QList<ReachRecord> out;
    for (const QString& rec : reply.trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = rec.split(QLatin1Char(','));
        // "YTO,1," splits into three pieces, the last one empty, and is kept; "YTO,1" has two and
        // is skipped.
        if (f.size() < 3)
            continue;
        out.append({f.at(0).trimmed(), f.at(1) == QLatin1String("1")});
    }
    return out;
}

} // namespace vt::ewaybill
