#include "transfer/StoredRows.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"

#include <QSet>
#include <algorithm>
#include <optional>

namespace vt::transfer {

QString noCaseKey(const QString& s)
{
    const auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    if (std::none_of(s.cbegin(), s.cend(), upper))
        return s;
    QString k = s;
    for (QChar& c : k)
        if (upper(c))
            c = QChar(c.unicode() + 32);
    return k;
}

namespace {

// The stored rows between the least and the greatest key, in the column's order; false when
// there are more than enough of them.
template <typename Note>
bool rangeRows(vt::db::Connection& conn, const QString& column, const QStringList& keys, Note note)
{
    using vt::db::Statement;
    QByteArray least = keys.first().toUtf8(), greatest = least;
    for (const QString& k : keys) {
        const QByteArray u = k.toUtf8();
        least = qMin(least, u);
        greatest = qMax(greatest, u);
    }
    const qsizetype enough = 4 * keys.size() + 1000;
    Statement range(conn, QStringLiteral("select id,%1 from shou where %1 between ?1 and ?2 limit ?3").arg(column),
                    Statement::Dialect::Native);
    range.bind(1, QString::fromUtf8(least)).bind(2, QString::fromUtf8(greatest)).bind(3, enough + 1);
    QList<QPair<qint64, QString>> found;
    while (range.next() && found.size() <= enough)
        found.append({range.asInteger(0), range.asString(1)});
    range.reset();
    if (found.size() > enough)
        return false;
    for (const auto& f : found)
        note(f.first, f.second);
    return true;
}

// The stored rows of the keys, looked up in groups of 500.
template <typename Note>
void groupRows(vt::db::Connection& conn, const QString& column, const QStringList& keys, Note note)
{
    using vt::db::Statement;
    constexpr qsizetype kChunk = 500;
    const auto prepare = [&](qsizetype n) {
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < n; ++i)
            marks += QStringLiteral(",?");
        return Statement(conn, QStringLiteral("select id,%1 from shou where %1 in (%2)").arg(column, marks),
                         Statement::Dialect::Native);
    };
    std::optional<Statement> whole;
    for (qsizetype from = 0; from < keys.size(); from += kChunk) {
        const qsizetype n = qMin(kChunk, keys.size() - from);
        std::optional<Statement> part;
        Statement& st = n == kChunk ? (whole ? *whole : whole.emplace(prepare(n))) : part.emplace(prepare(n));
        for (qsizetype i = 0; i < n; ++i)
            st.bind(int(i + 1), keys[from + i]);
        while (st.next())
            note(st.asInteger(0), st.asString(1));
        st.reset();
    }
}

} // namespace

QList<StoredRow> storedRows(vt::db::Connection& conn, const QString& column, const QStringList& keys)
{
    QList<StoredRow> rows;
    QStringList wanted;
    QSet<QString> seen;
    wanted.reserve(keys.size());
    seen.reserve(keys.size());
    for (const QString& k : keys) {
        QString key = noCaseKey(k);
        if (!seen.contains(key)) {
            seen.insert(key);
            wanted << std::move(key);
        }
    }
    if (wanted.isEmpty())
        return rows;
    const auto note = [&](qint64 id, const QString& value) {
        QString key = noCaseKey(value);
        if (seen.contains(key))
            rows.append({id, std::move(key)});
    };
    // The keys of one file lie close together (order numbers grow with time), so the stored rows
    // between the least and the greatest key are few; only when there are many of them are the
    // keys looked up in groups.
    if (!rangeRows(conn, column, wanted, note))
        groupRows(conn, column, wanted, note);
    std::sort(rows.begin(), rows.end(), [](const StoredRow& a, const StoredRow& b) { return a.id < b.id; });
    return rows;
}

} // namespace vt::transfer
