#include "editing/Merge.h"

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/text/Trim.h"

#include <QVector>
#include <algorithm>
#include <numeric>
#include <vector>

namespace vt::editing {

namespace {

const QString kProgressHead = QStringLiteral("正在检查相同收件人地址订单... ");

// A value placed as SQLite orders it: NULL, then numbers, then texts (bytes of the UTF-8, with
// ASCII letters folded for NOCASE columns), then blobs.
struct SortValue {
    int kind = 0; // 0 NULL, 1 number, 2 text, 3 blob
    double number = 0;
    QByteArray bytes;
};

QByteArray folded(const QString& s)
{
    QByteArray b = s.toUtf8();
    for (char& c : b)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return b;
}

SortValue sortValue(const QVariant& v, bool nocase)
{
    SortValue out;
    switch (v.typeId()) {
    case QMetaType::UnknownType: break;
    case QMetaType::LongLong:
    case QMetaType::Double: out.kind = 1; out.number = v.toDouble(); break;
    case QMetaType::QByteArray: out.kind = 3; out.bytes = v.toByteArray(); break;
    default: out.kind = 2; out.bytes = nocase ? folded(v.toString()) : v.toString().toUtf8(); break;
    }
    return out;
}

int compare(const SortValue& a, const SortValue& b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1)
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    return a.bytes < b.bytes ? -1 : b.bytes < a.bytes ? 1 : 0;
}

// One candidate row of the grouping scan. The texts a group's head gathers are read for the
// rows of groups alone (GroupTexts): held for every candidate, the buyer messages and seller
// notes of a large list would take several times its file's size.
struct Row {
    qint64 id = 0;
    QByteArray foldedKey[5];          // name, 手机, 固话, 详细地址, 店铺, as the NOCASE collation compares them
    SortValue refund, orderno, title; // 退款, orderno, 品名
    QString tid;
    bool refunded = false;
    qint64 quantity = 0;
    double amounts[5] = {}; // 付款总额, 运费, 运费险, 其它, 代收金额
    int gid = 0;
    int ordercount = 0;
};

// The texts of one row of a group.
struct RowTexts {
    QString name, message, memo, nick, payTime; // name, 买家留言, 卖家备注, buyer_nick, pay_time
};

class GroupTexts {
public:
    explicit GroupTexts(vt::db::Connection& c)
        : st_(c, QStringLiteral("select name,买家留言,卖家备注,buyer_nick,pay_time from shou where id=:id")),
          id_(st_.parameterIndex(QStringLiteral(":id")))
    {
    }
    RowTexts read(qint64 id)
    {
        RowTexts t;
        st_.reset();
        st_.bind(id_, id);
        if (st_.next()) {
            t.name = st_.asString(0);
            t.message = st_.asString(1);
            t.memo = st_.asString(2);
            t.nick = st_.asString(3);
            t.payTime = st_.asString(4);
        }
        st_.reset();
        return t;
    }

private:
    vt::db::Statement st_;
    int id_;
};

} // namespace

bool mergeGate(const MergeSnapshot& s)
{
    return s.pending && s.autoMerge
        && (s.status == QStringLiteral("等待发货") || s.status == QStringLiteral("货到付款"));
}

int MergeRecipientOrders(vt::db::Connection& c, const MergeSnapshot& s, const Progress& progress)
{
    if (!mergeGate(s))
        return 0;
    vt::db::Transaction tx(c);
    const int n = WriteMergedOrders(c, s, progress);
    tx.commit();
    return n;
}

void MergeAndContentsRun(vt::db::Connection& c, const MergeSnapshot& m, const ContentsSnapshot& s,
                         const Progress& mergeProgress, const Progress& contentsProgress, QString& failed)
{
    failed = mergeGate(m) ? QStringLiteral("合并订单失败！") : QStringLiteral("生成内件信息失败！");
    vt::db::Transaction tx(c);
    WriteMergedOrders(c, m, mergeProgress);
    failed = QStringLiteral("生成内件信息失败！");
    WriteContentsText(c, s, contentsProgress);
    tx.commit();
}

int WriteMergedOrders(vt::db::Connection& c, const MergeSnapshot& s, const Progress& progress)
{
    if (!mergeGate(s))
        return 0;
    if (progress)
        progress(kProgressHead);

    // Every candidate row at once, grouped by the merge key; inside a group refunded lines
    // first, then the old numbering and the title. A NULL name, landline or street is the empty
    // text (a trade without a landline leaves 固话 NULL, an order typed in stores ''): both sort
    // and compare alike. Rows without a mobile number are not counted. The rows are ordered
    // here, as "order by ifnull(name,'') collate nocase, .. ifnull(店铺,'') collate nocase,
    // 退款 desc, orderno, 品名" orders them (text columns compare NOCASE), which the database's
    // sorter does several times slower.
    vt::db::Statement scan(c, QStringLiteral(
                 "select id,tid,name,手机,固话,详细地址,店铺,退款,数量,付款总额,运费,运费险,其它,代收金额,"
                 "gid,ordercount,orderno,品名 from shou")
             + whereClause(s.timeClause, s.mergePrinted ? QStringLiteral("statu='等待发货' and 手机 is not null")
                                                        : QStringLiteral("statu='等待发货' and 快单打印=false and 手机 is not null")));
    std::vector<Row> rows(1); // 1-based
    while (scan.next()) {
        Row r;
        r.id = scan.asInteger(0);
        r.tid = scan.asString(1);
        for (int k = 0; k < 5; ++k)
            r.foldedKey[k] = folded(scan.asString(2 + k));
        r.refund = sortValue(scan.value(7), true);
        r.orderno = sortValue(scan.value(16), false);
        r.title = sortValue(scan.value(17), true);
        r.refunded = !scan.asString(7).isEmpty();
        r.quantity = scan.asInteger(8);
        for (int k = 0; k < 5; ++k)
            r.amounts[k] = scan.asFloat(9 + k);
        r.gid = int(scan.asInteger(14));
        r.ordercount = int(scan.asInteger(15));
        rows.push_back(std::move(r));
    }
    // Positions are sorted, then the rows moved once into that order.
    std::vector<int> order(rows.size() - 1);
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [&rows](int x, int y) {
        const Row& a = rows[size_t(x)];
        const Row& b = rows[size_t(y)];
        for (int k = 0; k < 5; ++k)
            if (const int c = a.foldedKey[k].compare(b.foldedKey[k]); c != 0)
                return c < 0;
        if (const int c = compare(b.refund, a.refund); c != 0)
            return c < 0;
        if (const int c = compare(a.orderno, b.orderno); c != 0)
            return c < 0;
        return compare(a.title, b.title) < 0;
    });
    {
        std::vector<Row> sorted(1);
        sorted.reserve(rows.size());
        for (int i : order)
            sorted.push_back(std::move(rows[size_t(i)]));
        rows.swap(sorted);
    }
    const int n = int(rows.size()) - 1;

    // Group boundaries: [start, end) ranges of two or more rows.
    QVector<QPair<int, int>> groups;
    for (int r = 1; r <= n;) {
        int e = r + 1;
        while (e <= n) {
            bool same = true;
            for (int k = 0; k < 5 && same; ++k)
                same = rows[r].foldedKey[k] == rows[e].foldedKey[k];
            if (!same)
                break;
            ++e;
        }
        if (e - r > 1)
            groups.append({r, e});
        r = e;
    }

    // The head shows the grouping name, unless that is empty.
    const QString headSql = QStringLiteral(
        "update shou set ordercount=:n,orderno=1,gid=0,refound=:rf,内件信息='-',快单打印=false,总数量=:q,"
        "付款总额=:a0,运费=:a1,运费险=:a2,其它=:a3,代收金额=:a4,买家留言=:msg,卖家备注=:memo,昵称=:nick,"
        "姓名=ifnull(nullif(:name,''),姓名) where id=:id");
    const QString restSql = QStringLiteral(
        "update shou set tid=:tid,ordercount=:n,orderno=:no,pay_time=:pt,gid=3,refound=:rf,昵称='',姓名='已合并',"
        "地址='',电话='',买家留言='',卖家备注='',付款总额=0,总数量=0,运费=0,运费险=0,其它=0,代收金额=0,"
        "内件信息='-',快单打印=false where id=:id");
    vt::db::Statement head(c, headSql), rest(c, restSql);
    GroupTexts groupTexts(c);
    std::vector<RowTexts> texts;
    const int hN = head.parameterIndex(":n"), hRf = head.parameterIndex(":rf"), hQ = head.parameterIndex(":q"),
              hMsg = head.parameterIndex(":msg"), hMemo = head.parameterIndex(":memo"),
              hNick = head.parameterIndex(":nick"), hName = head.parameterIndex(":name"), hId = head.parameterIndex(":id");
    int hA[5];
    for (int k = 0; k < 5; ++k)
        hA[k] = head.parameterIndex(QStringLiteral(":a%1").arg(k));
    const int rTid = rest.parameterIndex(":tid"), rN = rest.parameterIndex(":n"), rNo = rest.parameterIndex(":no"),
              rPt = rest.parameterIndex(":pt"), rRf = rest.parameterIndex(":rf"), rId = rest.parameterIndex(":id");

    int lastP = -1;
    for (int g = 0; g < groups.size(); ++g) {
        if (progress) {
            const int p = progressPercent(g, int(groups.size()));
            if (p != lastP)
                progress(kProgressHead + QString::number(p) + u'%');
            lastP = p;
        }
        const int first = groups[g].first, end = groups[g].second, count = end - first;
        texts.clear();
        for (int r = first; r < end; ++r)
            texts.push_back(groupTexts.read(rows[r].id));
        const auto textsOf = [&](int r) -> const RowTexts& { return texts[size_t(r - first)]; };
        qint64 quantity = 0;
        double sums[5] = {};
        QString messages, memos;
        // The head's own nick starts the list, also when the head is refunded.
        QString nicks = textsOf(first).nick;
        bool anyRefunded = false, allRefunded = true;
        for (int r = first; r < end; ++r) {
            const Row& row = rows[r];
            const bool refunded = row.refunded;
            anyRefunded = anyRefunded || refunded;
            allRefunded = allRefunded && refunded;
            // The head of an earlier merge carries the sums and texts of its lines (its further
            // rows hold none): they count also when that head is a refunded line.
            bool earlierHead = false;
            if (refunded && row.gid == 0 && row.ordercount > 1) {
                for (int o = first; o < end && !earlierHead; ++o)
                    earlierHead = o != r && rows[o].tid == row.tid;
            }
            if (refunded && !earlierHead)
                continue;
            if (!refunded)
                quantity += row.quantity;
            for (int k = 0; k < 5; ++k)
                sums[k] += row.amounts[k];
            messages += textsOf(r).message + u' ';
            memos += textsOf(r).memo + u' ';
            if (!refunded && r > first && !nicks.contains(textsOf(r).nick))
                nicks += QStringLiteral("\r\n") + textsOf(r).nick;
        }
        const int refound = allRefunded ? 2 : anyRefunded ? 1 : 0;

        const QString& tid = rows[first].tid;
        const QString& payTime = textsOf(first).payTime;
        head.bind(hN, count).bind(hRf, refound).bind(hQ, quantity);
        for (int k = 0; k < 5; ++k)
            head.bind(hA[k], sums[k]);
        head.bind(hMsg, fitColumn(vt::text::trimControls(messages)))
            .bind(hMemo, fitColumn(vt::text::trimControls(memos)))
            .bind(hNick, fitColumn(nicks))
            .bind(hName, textsOf(first).name)
            .bind(hId, rows[first].id);
        head.exec();
        for (int r = first + 1; r < end; ++r) {
            rest.bind(rTid, tid).bind(rN, count).bind(rNo, r - first + 1).bind(rPt, payTime).bind(rRf, refound);
            rest.bind(rId, rows[r].id);
            rest.exec();
        }
    }
    return int(groups.size());
}

} // namespace vt::editing
