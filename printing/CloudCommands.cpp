/*
 * Builds the JSON commands for the print component and picks single values out of its replies.
 * Commands are assembled as bytes through Obj, since QJsonObject would sort the keys; plain text
 * goes through quoted, ready-made JSON through raw. Replies are not parsed: valueStart finds a key
 * and steps a fixed distance to its value, which works only while no blanks stand between the two.
 * Nothing is kept between calls, and a missing key shows as an empty or zero result.
 */
#include "printing/CloudCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace vt::printing {

namespace {

// A JSON string literal (quotes included) for the text, escaped by Qt's JSON writer.
QByteArray quoted(const QString& s)
{
    // QJsonDocument takes only an array or an object at its top, so the text is wrapped in an
    // array and the two brackets are cut off again: ["a"] becomes "a".
    const QByteArray a = QJsonDocument(QJsonArray{QJsonValue(s)}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// An object written member by member in the order of the calls.
class Obj {
public:
    Obj& str(const char* key, const QString& v) { return raw(key, quoted(v)); }
    // Key and value are written as they stand, so `json` must already be valid JSON and the key
    // must need no escaping.
    Obj& raw(const char* key, const QByteArray& json)
    {
        // A size above 1 means that a member already follows the opening brace.
        text_ += text_.size() > 1 ? "," : "";
        text_ += '"';
        text_ += key;
        text_ += "\":";
        text_ += json;
        return *this;
    }
    Obj& obj(const char* key, const Obj& o) { return raw(key, o.json()); }
    QByteArray json() const { return text_ + '}'; }
private:
    QByteArray text_ = "{";
};

QByteArray bool_(bool b) { return b ? "true" : "false"; }

// One parcel's entry: the standard label first, the custom area second. The entries of a job
// differ only in `number`, and members without a value are still sent, as empty strings.
QByteArray document(const CloudPrintJob& job, const QString& number)
{
    const CloudOrder& o = job.order;
    // An order's own sender phone replaces both shop numbers: it goes into mobile, and phone is
    // left empty. The sender's name is chosen independently of it.
    const bool ownPhone = !o.sendPhone.isEmpty();
    const QString codText = o.cod > 0 ? generalNumber(o.cod) : QString();
    const Obj data = Obj()
        .obj("recipient", Obj()
            .obj("address", Obj().str("city", o.city).str("detail", o.detail).str("district", o.district)
                                .str("province", o.province).str("town", o.town))
            .str("mobile", o.mobile).str("name", o.name).str("phone", o.phone))
        .obj("routingInfo", Obj()
            .obj("consolidation", Obj().str("name", o.consolidationName).str("code", o.consolidationCode))
            .obj("origin", Obj().str("name", QString()).str("code", QString()))
            .obj("sortation", Obj().str("name", o.sortationName))
            .str("routeCode", o.routeCode))
        .obj("sender", Obj()
            .obj("address", Obj().str("detail", job.shop.address))
            .str("mobile", ownPhone ? o.sendPhone : job.shop.mobile)
            .str("name", o.sendName.isEmpty() ? job.shop.name : o.sendName)
            .str("phone", ownPhone ? QString() : job.shop.phone))
        .obj("shippingOption", Obj()
            .obj("services", Obj().obj("SVC-COD", Obj().str("value", codText)))
            .str("title", QString()))
        .str("waybillCode", number);
    const Obj standard = Obj()
        .obj("data", data)
        .str("signature", QString())
        .str("templateURL", QStringLiteral("http://") + job.cloudHost
                                + QStringLiteral("/cloudprint/template/getStandardTemplate.json?template_id=")
                                + job.standardTemplateId);
    const Obj custom = Obj()
        .str("templateURL", QStringLiteral("http://") + job.cloudHost + QStringLiteral("/template/customArea/")
                                + job.customAreaId)
        .str("signature", QString())
        .obj("data", Obj().str("sn_item", o.contents).str("sn_buyer", o.buyerNick).str("sn_shop", QString())
                         .str("sn_url", QString()).str("sn_bmem", o.sellerMemo).str("sn_tid", QString())
                         .str("sn_memo", o.buyerMessage));
    return Obj()
        .str("documentID", number)
        .raw("contents", "[" + standard.json() + "," + custom.json() + "]")
        .json();
}

// The text after the key's first occurrence at the given distance from the key's start; -1
// when the key is missing or the distance runs past the end.
qsizetype valueStart(const QByteArray& text, const char* key, int distance, qsizetype from = 0)
{
    const qsizetype p = text.indexOf(key, from);
    // The result can equal the text's size, so a caller that reads a character there has to check
    // first.
    if (p < 0 || p + distance > text.size())
        return -1;
    return p + distance;
}

} // namespace

QString generalNumber(double v)
{
    // Fifteen digits hide binary remainders: 3 * 0.1 gives 0.3, not 0.30000000000000004.
    QString s = QString::number(v, 'g', 15);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

// The result has at least one entry, which prewcn relies on when it takes the last. "A1 A2" gives
// A1 and A2 for 2 parcels but stays one entry for 1; two blanks in a row leave an empty number
// between them.
QStringList documentNumbers(const QString& numberText, int parcels)
{
    if (parcels < 2)
        return {numberText};
    return numberText.split(QLatin1Char(' '));
}

QByteArray printCommand(const CloudPrintJob& job)
{
    QByteArray docs = "[";
    for (qsizetype i = 0; i < job.numbers.size(); ++i) {
        if (i > 0)
            docs += ',';
        docs += document(job, job.numbers[i]);
    }
    docs += ']';
    const bool preview = job.printer.isEmpty();
    const Obj task = Obj()
        .str("taskID", job.taskId)
        .raw("preview", bool_(preview))
        .str("printer", job.printer)
        .raw("notifyMode", "[\"print\"]")
        .str("previewType", QStringLiteral("image"))
        .raw("documents", docs);
    return Obj()
        .str("cmd", QStringLiteral("print"))
        .str("requestID", QStringLiteral("1"))
        .str("version", QStringLiteral("1.0"))
        .obj("task", task)
        .json();
}

QByteArray getPrinterConfigCommand(const QString& printer)
{
    return Obj()
        .str("cmd", QStringLiteral("getPrinterConfig"))
        .str("requestID", QStringLiteral("123458976"))
        .str("version", QStringLiteral("1.0"))
        .str("printer", printer)
        .json();
}

QByteArray setPrinterConfigCommand(PrinterConfigForm form, const QString& printer, bool logo, double horizontalMm,
                                   double verticalMm)
{
    // `Full` meets both conditions below; `WithoutLogo` ignores `logo`, and `LogoOnly` ignores the
    // offsets and sends no paper size.
    Obj p;
    p.str("name", printer);
    if (form != PrinterConfigForm::WithoutLogo)
        p.raw("needTopLogo", bool_(logo)).raw("needBottomLogo", bool_(logo));
    if (form != PrinterConfigForm::LogoOnly)
        p.raw("horizontalOffset", generalNumber(horizontalMm).toLatin1())
         .raw("verticalOffset", generalNumber(verticalMm).toLatin1())
         .obj("paperSize", Obj().raw("width", "100").raw("height", "180"));
    return Obj()
        .str("cmd", QStringLiteral("setPrinterConfig"))
        .str("requestID", QStringLiteral("123458976"))
        .str("version", QStringLiteral("1.0"))
        .obj("printer", p)
        .json();
}

PrinterConfigReply readPrinterConfigReply(const QByteArray& gbk)
{
    PrinterConfigReply r;
    const qsizetype n = gbk.size();
    // "failed" must be followed by exactly two characters, such as a quote and a brace.
    if (n >= 8 && gbk.mid(n - 8, 6) == "failed") {
        r.failed = true;
        return r;
    }
    // Each distance is the key's length plus its closing quote and the colon: 14 + 2 and 11 + 2.
    for (const auto& [key, distance] : {std::pair{"needBottomLogo", 16}, std::pair{"needTopLogo", 13}}) {
        const qsizetype v = valueStart(gbk, key, distance);
        if (v >= 0 && v < n && gbk[v] == 't')
            ++r.logoCount;
    }
    qsizetype from = 0;
    const qsizetype h = valueStart(gbk, "horizontalOffset", 18);
    if (h >= 0) {
        qsizetype end = gbk.indexOf(',', h);
        if (end < 0)
            end = gbk.indexOf('}', h);
        if (end < 0)
            end = n;
        r.horizontal = QString::fromLatin1(gbk.mid(h, end - h));
        // The vertical key is searched from here on; one standing before the horizontal value
        // would not be found.
        from = h;
    }
    const qsizetype v = valueStart(gbk, "verticalOffset", 16, from);
    if (v >= 0) {
        const qsizetype comma = gbk.indexOf(',', v);
        const qsizetype brace = gbk.indexOf('}', v);
        // The earlier of comma and brace ends the number: in 15},"x":1 the brace wins and 15
        // remains.
        qsizetype end = comma >= 0 && (brace < 0 || comma < brace) ? comma : brace;
        if (end < 0)
            end = n;
        r.vertical = QString::fromLatin1(gbk.mid(v, end - v));
    }
    return r;
}

bool isRenderedNotice(const QByteArray& gbk)
{
    const qsizetype n = gbk.size();
    return n >= 10 && gbk.mid(n - 10, 8) == "rendered";
}

QByteArray previewPicture(const QByteArray& gbk)
{
    // Sixteen spans the key's 12 letters and the quote, colon, bracket and quote after them, so
    // the first entry of a list is read.
    const qsizetype start = valueStart(gbk, "previewImage", 16);
    if (start < 0)
        return {};
    const qsizetype jpg = gbk.indexOf(".jpg");
    // Also true when ".jpg" is missing, as -1 is below any start.
    if (jpg < start)
        return {};
    return gbk.mid(start, jpg + 4 - start);
}

QByteArray noticeTaskId(const QByteArray& gbk)
{
    const qsizetype v = valueStart(gbk, "\"taskID\":\"", 10);
    if (v < 0)
        return {};
    const qsizetype end = gbk.indexOf('"', v);
    return end < 0 ? QByteArray() : gbk.mid(v, end - v);
}

QList<QByteArray> noticeDocumentIds(const QByteArray& gbk)
{
    QList<QByteArray> ids;
    qsizetype from = 0;
    for (;;) {
        const qsizetype v = valueStart(gbk, "\"documentID\":\"", 14, from);
        if (v < 0)
            break;
        const qsizetype end = gbk.indexOf('"', v);
        if (end < 0)
            break;
        ids << gbk.mid(v, end - v);
        // Going on from the closing quote takes the search past the id just read. Repeated ids are
        // kept.
        from = end;
    }
    return ids;
}

} // namespace vt::printing
