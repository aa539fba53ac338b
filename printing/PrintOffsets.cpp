/*
 * Turns typed centimetre offsets into stored integers and back into text, and writes an order's
 * print marks into shou. Both readers of typed text go through offsetToStored, so they accept the
 * same input. The marks can be written directly by row id, or through the overload that first
 * checks the order's shape inside a transaction and then calls the direct one.
 */
#include "printing/PrintOffsets.h"
#include "platform/db/Database.h"
#include "platform/text/Clock.h"

#include <QStringList>

#include <QRegularExpression>

namespace vt::printing {

int offsetToStored(const QString& centimetres, bool* ok)
{
    // A comma (also the full-width one) is taken as the decimal mark, as sellers often type it.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d*)(?:[.,，](\\d*))?\\s*$"));
    const QRegularExpressionMatch m = number.match(centimetres);
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    // Blank text or a lone sign matches the pattern, so the digits are tested apart. Callers must
    // read ok, since 0 is also a valid offset.
    if (!m.hasMatch() || (whole.isEmpty() && fraction.isEmpty()) || whole.size() > 5) {
        if (ok)
            *ok = false;
        return 0;
    }
    // "1,5" gives 10000 + 5000 = 15000. Five whole digits reach at most 999999999, which fits an
    // int.
    const qint64 value = whole.toLongLong() * 10000 + fraction.left(4).leftJustified(4, u'0').toLongLong();
    if (ok)
        *ok = true;
    return int(m.captured(1) == QLatin1String("-") ? -value : value);
}

double offsetCentimetres(const QString& text, bool* ok)
{
    return offsetToStored(text, ok) / 10000.0;
}

// Two decimals lose detail: 1234 shows as "0.12", which reads back as 1200.
QString storedOffsetText(int stored) { return QString::number(stored * 0.0001, 'f', 2); }

QString invalidNumberMessage(const QString& text)
{
    return QStringLiteral("打印偏移“%1”不是有效的数字，请输入以厘米为单位的数字（最多五位整数），例如 0.15、-0.2 或 1,5。")
        .arg(text);
}

void writePrintMarks(vt::db::Connection& c, qint64 rowId, PrintedDocument doc)
{
    const vt::db::Params id{{QStringLiteral(":id"), rowId}};
    const QVariant tid = c.scalar(QStringLiteral("select tid from shou where id=:id"), id);
    const int rows = c.scalar(QStringLiteral("select ordercount from shou where id=:id"), id).toInt();
    const int outb = c.scalar(QStringLiteral("select outb from shou where id=:id"), id).toInt();
    if (rows >= 2)
        c.exec(vt::store::orderMarkStatement(doc), {{QStringLiteral(":tid"), tid}});
    const vt::db::Params values = vt::store::rowMarkValues(doc, outb, vt::db::toOleDate(vt::text::Clock::now()));
    QStringList sets;
    vt::db::Params params = id;
    for (int i = 0; i < values.size(); ++i) {
        sets << QStringLiteral("%1=:v%2").arg(values[i].first).arg(i);
        params.append({QStringLiteral(":v%1").arg(i), values[i].second});
    }
    c.exec(QStringLiteral("update shou set ") + sets.join(u',') + QStringLiteral(" where id=:id"), params);
}

void writePrintMarks(vt::db::Connection& c, const vt::store::OrderTarget& asRead, PrintedDocument doc)
{
    // Inside a caller's transaction nothing is committed or rolled back here; the rethrow leaves
    // that to the caller.
    const bool own = !c.inTransaction();
    if (own)
        c.begin();
    try {
        vt::store::OrderShape::requireSame(c, asRead);
        writePrintMarks(c, asRead.id, doc);
        if (own)
            c.commit();
    } catch (...) {
        if (own) {
            // A failing rollback is swallowed so that the first error is the one rethrown.
            try {
                c.rollback();
            } catch (const vt::db::DbError&) {
            }
        }
        throw;
    }
}

} // namespace vt::printing
