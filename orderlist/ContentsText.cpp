/*
 * Builds the contents text of order rows and writes it back to the table. WriteContentsText reads
 * the marked rows, prepares each title and property text, has contentsTexts join the lines order
 * by order, and then updates the rows by id. The joining relies on an order's rows standing next
 * to each other, which the sort clause has to provide. The helpers for options, filtering, cutting
 * and clauses keep no state, so they can be used apart from the pass.
 */
#include "orderlist/ContentsText.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"

#include "platform/text/IniFile.h"
#include "orderlist/Settings.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace vt::orderlist {

namespace {

const QString kProgressHead = QStringLiteral("正在生成内件信息... ");

QString joinerText(const ContentsOptions& o)
{
    // Without the multi option the pieces are separated by a space, whatever joiner says.
    if (!o.multi)
        return QStringLiteral(" ");
    switch (o.joiner) {
    case 0: return QStringLiteral("\r\n");
    case 1: return QStringLiteral("；");
    default: return QString();
    }
}

// Appends the piece a line adds to its order's text.
void appendPiece(QString& t, const ContentsLine& l, const ContentsOptions& o, const QString& joiner)
{
    // A refunded line of a larger order adds nothing, not even a joiner; a refunded line that is
    // the whole order still gets its text.
    if (l.ordercount >= 2 && l.refunded)
        return;
    if (o.numbered && l.ordercount > 1) {
        t += u'(';
        t += QString::number(l.orderno);
        t += u')';
    }
    if (o.title)
        t += l.title;
    if (o.props) {
        t += u' ';
        t += l.props;
    }
    if (o.code) {
        t += u' ';
        t += l.code;
    }
    if (o.quantity) {
        t += u" *";
        t += l.quantity;
    }
    if (l.orderno < l.ordercount)
        t += joiner;
}

} // namespace

ContentsOptions readContentsOptions(const vt::text::IniFile& ini)
{
    const QString s = QStringLiteral("secna");
    auto ticked = [&](const char* key, const char* def) {
        // Only the exact text "1" counts as ticked; other values read as off.
        return ini.readString(s, QString::fromLatin1(key), QString::fromLatin1(def)) == QStringLiteral("1");
    };
    ContentsOptions o;
    o.title = ticked("item1", "1");
    o.props = ticked("item2", "1");
    o.code = ticked("item3", "0");
    o.quantity = ticked("item4", "1");
    o.numbered = ticked("item5", "0");
    o.multi = ticked("item6", "1");
    o.joiner = ini.readInteger(s, QStringLiteral("item7"), 0);
    o.shortNames = ticked("item8", "0");
    o.filterWords = readList(ini, QStringLiteral("secl2"));
    return o;
}

// Scans the goods for one line; the hashes in WriteContentsText give the same first match without
// a scan per row.
QString shortTitle(const ContentsLine& line, const QList<GoodsItem>& goods)
{
    const bool byTitle = line.numIid.isEmpty();
    for (const GoodsItem& g : goods) {
        if (byTitle ? g.title == line.title : g.zid == line.numIid)
            return g.shortName;
    }
    return line.title;
}

QString filteredProps(const QString& props, const QStringList& words)
{
    // Without filter words the text is returned as it is, full-width colons included.
    if (words.isEmpty())
        return props;
    QString s = props;
    s.replace(u'：', u':');
    // The words are removed one after another, so a later word is matched against what the earlier
    // ones left. With the word "颜色:", the text "颜色：红" becomes "红".
    for (const QString& w : words) {
        if (!w.isEmpty())
            s.remove(w, Qt::CaseSensitive);
    }
    return s;
}

QString fitColumn(const QString& text, int width)
{
    // A text has at least as many UTF-16 units as characters, so one this short in units fits
    // without counting.
    if (text.size() <= width)
        return text;
    int chars = 0;
    int i = 0;
    while (i < text.size() && chars < width) {
        // A surrogate pair is two units but one character, so i moves by 2 while chars grows by 1.
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        ++chars;
    }
    if (i >= text.size())
        return text;
    // A CR whose LF did not fit goes too.
    if (i > 0 && text.at(i - 1) == u'\r' && text.at(i) == u'\n')
        --i;
    // For width 3, "ab\r\n" stops at i = 3, between CR and LF; i then drops to 2 and "ab" is
    // returned.
    return text.left(i);
}

QStringList contentsTexts(const QList<ContentsLine>& lines, const ContentsOptions& options)
{
    QStringList out;
    out.reserve(lines.size());
    const QString joiner = joinerText(options);
    // One buffer for every order's text; each text is copied out at its own size.
    QString buffer;
    buffer.reserve(512);
    int start = 0;
    while (start < lines.size()) {
        // A run: one row with gid below 2 (or a row whose order head is not in the selection),
        // then the further rows of the same order.
        int end = start + 1;
        // Rows with gid 0, 2, 2 and one tid form a run of three. A row with gid 2 whose tid
        // differs from the run's starts a run of its own, and so does a further row separated from
        // its order by another one.
        while (end < lines.size() && lines[end].gid >= 2 && lines[end].tid == lines[start].tid)
            ++end;
        buffer.resize(0);
        for (int i = start; i < end; ++i)
            appendPiece(buffer, lines[i], options, joiner);
        // Copies the characters out, so the result does not share the buffer that the next run
        // overwrites.
        const QString text = fitColumn(QString(buffer.constData(), buffer.size()));
        for (int i = start; i < end; ++i)
            out << text;
        // Only the first row is replaced by its title and "等"; the other rows of the run keep the
        // joined text.
        if (end - start > 1 && options.multi && options.joiner == 2)
            out[start] = fitColumn(lines[start].title + QStringLiteral("等"));
        start = end;
    }
    return out;
}

// Sorts positions instead of lines, so one position still finds both a line and its text.
std::vector<qsizetype> idOrder(const QList<ContentsLine>& lines)
{
    std::vector<qsizetype> order(size_t(lines.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&lines](qsizetype a, qsizetype b) { return lines[a].id < lines[b].id; });
    return order;
}

int progressPercent(int i, int n)
{
    // n must be at least 1. For n = 4, rows 0 to 3 give 1, 26, 51 and 76; i = n would give 101 and
    // is capped at 100.
    const float s = 100.0f / float(n);
    const int p = int(float(i) * s + 1.0f);
    return p > 100 ? 100 : p;
}

// The result starts with a space so it can directly follow a table name: "a=1" and "b=2" give "
// where a=1 and b=2", and two blank parts give an empty string.
QString whereClause(const QString& timeClause, const QString& conditions)
{
    const QString time = timeClause.trimmed();
    const QString rest = conditions.trimmed();
    if (time.isEmpty())
        return rest.isEmpty() ? QString() : QStringLiteral(" where ") + rest;
    return QStringLiteral(" where ") + time + (rest.isEmpty() ? QString() : QStringLiteral(" and ") + rest);
}

int ContentsText(vt::db::Connection& c, const ContentsSnapshot& s, const Progress& progress)
{
    vt::db::Transaction tx(c);
    const int n = WriteContentsText(c, s, progress);
    // An exception in the pass skips this commit.
    tx.commit();
    return n;
}

int WriteContentsText(vt::db::Connection& c, const ContentsSnapshot& s, const Progress& progress)
{
    vt::db::Statement q(c, QStringLiteral("select id,tid,gid,ordercount,orderno,品名,规格,商家编码,数量,num_iid,退款 from shou")
                               + whereClause(s.timeClause, QStringLiteral("内件信息='-'")) + s.sortClause);
    // Short names by item id and by title: the first goods row of each wins.
    QHash<QString, QString> byId, byTitle;
    if (s.options.shortNames) {
        // Walked backwards because insert replaces an existing key, so the first goods row is
        // inserted last and stays.
        for (auto g = s.goods.crbegin(); g != s.goods.crend(); ++g) {
            byId.insert(g->zid, g->shortName);
            byTitle.insert(g->title, g->shortName);
        }
    }
    QList<ContentsLine> lines;
    // All rows are read before the first update, since the updates change the very column this
    // select filters on.
    while (q.next()) {
        ContentsLine l;
        l.id = q.asInteger(0);
        l.tid = q.asString(1);
        l.gid = int(q.asInteger(2));
        l.ordercount = int(q.asInteger(3));
        l.orderno = int(q.asInteger(4));
        l.title = q.asString(5);
        l.props = filteredProps(q.asString(6), s.options.filterWords);
        l.code = q.asString(7);
        l.quantity = q.asString(8);
        l.numIid = q.asString(9);
        l.refunded = !q.asString(10).isEmpty();
        if (s.options.shortNames) {
            const QHash<QString, QString>& index = l.numIid.isEmpty() ? byTitle : byId;
            const auto found = index.constFind(l.numIid.isEmpty() ? l.title : l.numIid);
            if (found != index.constEnd())
                l.title = *found;
        }
        lines << std::move(l);
    }
    const int n = int(lines.size());

    const QStringList texts = contentsTexts(lines, s.options);
    vt::db::Statement update(c, QStringLiteral("update shou set 品名=?1,规格=?2,内件信息=?3 where id=?4"));
    // No percentage equals -1, so the first row is always reported.
    int lastP = -1;
    // Written in id order, which walks the table's pages once.
    const std::vector<qsizetype> order = idOrder(lines);
    for (int i = 0; i < n; ++i) {
        if (progress) {
            const int p = progressPercent(i, n);
            if (p != lastP)
                progress(kProgressHead + QString::number(p) + u'%');
            lastP = p;
        }
        const qsizetype k = order[size_t(i)];
        const ContentsLine& l = lines[k];
        // The joined text was built from the uncut title and properties; here each is cut to its
        // own column.
        update.bind(1, fitColumn(l.title)).bind(2, fitColumn(l.props)).bind(3, texts[k]).bind(4, l.id);
        update.exec();
    }
    // Reported even when no row was found, and before the caller's transaction commits.
    if (progress)
        progress(kProgressHead + QStringLiteral("100%"));
    return n;
}

} // namespace vt::orderlist
