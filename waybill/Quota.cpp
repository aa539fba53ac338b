/*
 * Reads the quota and branch fields out of e-waybill account replies by searching for key text and
 * cutting at fixed distances, with no JSON parser. Replies are turned into GBK bytes first, so
 * offsets count bytes, and each value is turned back when it is cut out. The account reading and
 * the later branch choice share one routine that reads a branch from a start position; they differ
 * in how they find that position. The e-order helpers at the end work on their own and keep no
 * state.
 */
#include "waybill/Quota.h"

#include "platform/text/Gbk.h"

#include <QByteArray>

namespace vt::waybill {

namespace {

QString keyName(const char* snake, const char* camel, bool relay)
{
    return QString::fromLatin1(relay ? snake : camel);
}

// Value of a key at its first match from `from` on: key position + key length + 3, to `end`.
std::optional<QString> valueAfter(const QByteArray& text, const QString& key, qsizetype from, char end = '"',
                                  int offset = -1)
{
    // The default skip is the key plus three characters: in "detail":"X" the match starts at d, 6
    // + 3 passes the closing quote, colon and opening quote, and lands on X. Only a missing key
    // gives nullopt; a reply that ends early gives an empty or shortened text.
    const QByteArray k = key.toLatin1();
    const qsizetype at = text.indexOf(k, from);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + (offset < 0 ? k.size() + 3 : offset);
    if (start > text.size())
        return QString();
    qsizetype stop = text.indexOf(end, start);
    if (stop < 0)
        stop = text.size();
    return vt::text::fromGbk(text.mid(start, stop - start));
}

QString quantityAt(const QByteArray& text, qsizetype from, bool relay)
{
    // "quantity" with its quotes: relay value right after the colon, gateway after an opening quote.
    const auto q = relay ? valueAfter(text, QStringLiteral("\"quantity\""), from, ',', 11)
                         : valueAfter(text, QStringLiteral("\"quantity\""), from, '"', 12);
    return q.value_or(QString());
}

AccountBranch branchFrom(const QByteArray& text, qsizetype from, bool relay)
{
    // Each lookup starts again at the same position, so the order of the keys after it does not
    // matter. Code, detail, carrier and province stay optional so that a caller can tell an absent
    // key from an empty value.
    AccountBranch b;
    b.quantity = quantityAt(text, from, relay);
    b.code = valueAfter(text, keyName("branch_code", "branchCode", relay), from);
    b.detail = valueAfter(text, QStringLiteral("detail"), from);
    b.name = valueAfter(text, keyName("branch_name", "branchName", relay), from).value_or(QString());
    b.district = valueAfter(text, QStringLiteral("district"), from).value_or(QString());
    b.city = valueAfter(text, QStringLiteral("city"), from).value_or(QString());
    b.town = valueAfter(text, QStringLiteral("town"), from).value_or(QString());
    b.carrier = valueAfter(text, keyName("cp_code", "cpCode", relay), from);
    b.province = valueAfter(text, QStringLiteral("province"), from);
    return b;
}

} // namespace

AccountReading readAccount(const QString& reply, bool relay)
{
    AccountReading r;
    const QByteArray text = vt::text::toGbk(reply);
    r.hasQuantity = text.contains("\"quantity\"");
    // The branch list is still empty here, so callers must test hasQuantity before they index it
    // with chosen.
    if (!r.hasQuantity)
        return r;
    const QString nameKey = keyName("branch_name", "branchName", relay);
    // This entry, read from the start of the reply, stands when there is no branch name or fewer
    // than two branch codes.
    r.branches.append(branchFrom(text, 0, relay));
    r.hasBranchName = text.contains(nameKey.toLatin1());
    if (!r.hasBranchName)
        return r;
    // Every branch opens with its code; each is read from its own code on, so the values stored
    // for a branch are its own, whatever branch comes before it.
    const QByteArray codeKey = keyName("branch_code", "branchCode", relay).toLatin1();
    QList<qsizetype> starts;
    for (qsizetype at = text.indexOf(codeKey); at >= 0; at = text.indexOf(codeKey, at + 1))
        starts.append(at);
    if (starts.size() < 2)
        return r;
    r.branches.clear();
    for (qsizetype at : starts) {
        r.branches.append(branchFrom(text, at, relay));
        // Moves on only while the branch chosen so far has exactly "0". With quantities 0, 0, 35,
        // 0 chosen goes 0, 1, 2 and stays at 2; with zeros throughout it ends on the last branch.
        if (r.branches.size() > 1 && r.branches[r.chosen].quantity.trimmed() == QLatin1String("0"))
            r.chosen = int(r.branches.size()) - 1;
    }
    return r;
}

std::optional<AccountBranch> chosenBranch(const QString& reply, bool relay, int index, const QString& name)
{
    const QByteArray text = vt::text::toGbk(reply);
    qsizetype p = -1;
    if (relay) {
        const qsizetype at = name.isEmpty() ? -1 : text.indexOf(vt::text::toGbk(name));
        if (at >= 0)
            p = at - 60;
    } else if (index >= 0) {
        // At the chosen branch's own code: the index-th "branchCode" of the reply.
        p = -1;
        for (int i = 0; i <= index; ++i) {
            p = text.indexOf("branchCode", p + 1);
            if (p < 0)
                break;
        }
    }
    // The relay needs the name at least 61 bytes into the reply, as stepping back 60 must leave a
    // position above 0. A gateway position of 0 is valid.
    if (relay ? p <= 0 : p < 0)
        return std::nullopt;
    AccountBranch b = branchFrom(text, p, relay);
    b.name = name;
    return b;
}

QString eorderQuota(const QString& reply)
{
    QString s = reply;
    s.remove(QLatin1Char(' '));
    if (!s.contains(QLatin1String("\"Success\":true")))
        return QStringLiteral("未知");
    const qsizetype at = s.indexOf(QLatin1String("AvailableNum"));
    if (at < 0)
        return QStringLiteral("未知");
    // 14 is the 12 letters of AvailableNum plus its closing quote and colon. From
    // "AvailableNum":"120"} without a later comma the rest "120"} is taken, and stripping quotes
    // and brace leaves 120.
    const qsizetype start = at + 14;
    const qsizetype comma = s.indexOf(QLatin1Char(','), start);
    QString v = comma > start ? s.mid(start, comma - start) : s.mid(start);
    v.remove(QLatin1Char('"'));
    v.remove(QLatin1Char('}'));
    return v.isEmpty() ? QStringLiteral("未知") : v;
}

std::optional<QString> eorderShipper(const QString& carrierName, const QString& templateCode)
{
    static const QStringList unlimited = {
        QStringLiteral("顺丰"), QStringLiteral("快捷"), QStringLiteral("宅急送"), QStringLiteral("EMS"),
        QStringLiteral("邮政"), QStringLiteral("邮政包裹"), QStringLiteral("EMS包裹"), QStringLiteral("跨越"),
        QStringLiteral("远成"), QStringLiteral("九曳"), QStringLiteral("如风达")};
    if (unlimited.contains(carrierName))
        return std::nullopt;
    if (carrierName == QStringLiteral("韵达")) return QStringLiteral("YD");
    if (carrierName == QStringLiteral("安能")) return QStringLiteral("ANE");
    if (carrierName == QStringLiteral("天天")) return QStringLiteral("HHTT");
    if (carrierName == QStringLiteral("德邦")) return QStringLiteral("DBL");
    return templateCode;
}

} // namespace vt::waybill
