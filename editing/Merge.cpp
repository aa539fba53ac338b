#include "editing/Merge.h"

#include "platform/db/Database.h"
#include "editing/Rows.h"
#include "platform/db/Statement.h"

#include <QVector>

namespace vt::editing {

namespace {

const QString kProgressHead = QStringLiteral("正在检查相同收件人地址订单... ");

struct Row {
    qint64 id = 0;
    QString tid;
    QString payTime;
    QString buyerNick;
    QString message;
    QString memo;
    bool refunded = false;
    qint64 quantity = 0;
    double amounts[5] = {}; // 付款总额, 运费, 运费险, 其它, 代收金额
};

// The database compares text keys case-insensitively for ASCII (COLLATE NOCASE).
bool asciiEqual(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        QChar x = a.at(i), y = b.at(i);
        if (x == y)
            continue;
        if (x.unicode() < 128 && y.unicode() < 128 && x.toLower() == y.toLower())
            continue;
        return false;
    }
    return true;
}

// Leading and trailing blanks and control characters removed.
QString trimControls(const QString& s)
{
    int b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

const char* const kAmountColumns[5] = {"付款总额", "运费", "运费险", "其它", "代收金额"};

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
    if (progress)
        progress(kProgressHead);

    vt::db::Transaction tx(c);
    // Every candidate row at once, grouped by the merge key; inside a group refunded lines
    // first, then the old numbering and the title. A NULL name, landline or street never
    // matches (the key compares as text) and rows without a mobile number are not counted.
    const Rows q = Rows::read(c, QStringLiteral(
                 "select id,tid,name,手机,固话,详细地址,店铺,退款,数量,付款总额,运费,运费险,其它,代收金额,"
                 "买家留言,卖家备注,buyer_nick,pay_time,gid,ordercount from shou where ")
             + s.timeClause
             + (s.mergePrinted ? QStringLiteral(" and statu='等待发货'") : QStringLiteral(" and statu='等待发货' and 快单打印=false"))
             + QStringLiteral(" and name is not null and 手机 is not null and 固话 is not null and 详细地址 is not null"
                              " order by name,手机,固话,详细地址,店铺,退款 desc,orderno,品名"));
    const int n = q.recordCount();
    const int fId = q.fieldIndex("id"), fTid = q.fieldIndex("tid"), fPay = q.fieldIndex("pay_time"),
              fNick = q.fieldIndex("buyer_nick"), fMsg = q.fieldIndex("买家留言"), fMemo = q.fieldIndex("卖家备注"),
              fRefund = q.fieldIndex("退款"), fQty = q.fieldIndex("数量"), fName = q.fieldIndex("name"),
              fGid = q.fieldIndex("gid"), fCount = q.fieldIndex("ordercount");
    const int fKey[5] = {fName, q.fieldIndex("手机"), q.fieldIndex("固话"), q.fieldIndex("详细地址"), q.fieldIndex("店铺")};
    int fAmount[5];
    for (int k = 0; k < 5; ++k)
        fAmount[k] = q.fieldIndex(QString::fromUtf8(kAmountColumns[k]));

    // Group boundaries: [start, end) ranges of two or more rows.
    QVector<QPair<int, int>> groups;
    for (int r = 1; r <= n;) {
        int e = r + 1;
        while (e <= n) {
            bool same = true;
            for (int k = 0; k < 5 && same; ++k)
                same = asciiEqual(q.valueAt(r, fKey[k]).toString(), q.valueAt(e, fKey[k]).toString());
            if (!same)
                break;
            ++e;
        }
        if (e - r > 1)
            groups.append({r, e});
        r = e;
    }

    const QString headSql = QStringLiteral(
        "update shou set ordercount=:n,orderno=1,gid=0,refound=:rf,内件信息='-',快单打印=false,总数量=:q,"
        "付款总额=:a0,运费=:a1,运费险=:a2,其它=:a3,代收金额=:a4,买家留言=:msg,卖家备注=:memo,昵称=:nick,"
        "姓名=:name where id=:id");
    const QString restSql = QStringLiteral(
        "update shou set tid=:tid,ordercount=:n,orderno=:no,pay_time=:pt,gid=3,refound=:rf,昵称='',姓名='已合并',"
        "地址='',电话='',买家留言='',卖家备注='',付款总额=0,总数量=0,运费=0,运费险=0,其它=0,代收金额=0,"
        "内件信息='-',快单打印=false where id=:id");
    vt::db::Statement head(c, headSql), rest(c, restSql);

    int lastP = -1;
    for (int g = 0; g < groups.size(); ++g) {
        if (progress) {
            const int p = progressPercent(g, int(groups.size()));
            if (p != lastP)
                progress(kProgressHead + QString::number(p) + u'%');
            lastP = p;
        }
        const int first = groups[g].first, end = groups[g].second, count = end - first;
        qint64 quantity = 0;
        double sums[5] = {};
        QString messages, memos;
        // The head's own nick starts the list, also when the head is refunded.
        QString nicks = q.valueAt(first, fNick).toString();
        bool anyRefunded = false, allRefunded = true;
        for (int r = first; r < end; ++r) {
            const bool refunded = !q.valueAt(r, fRefund).toString().isEmpty();
            anyRefunded = anyRefunded || refunded;
            allRefunded = allRefunded && refunded;
            // The head of an earlier merge carries the sums and texts of its lines (its further
            // rows hold none): they count also when that head is a refunded line.
            bool earlierHead = false;
            if (refunded && q.valueAt(r, fGid).toInt() == 0 && q.valueAt(r, fCount).toInt() > 1) {
                const QString tid = q.valueAt(r, fTid).toString();
                for (int o = first; o < end && !earlierHead; ++o)
                    earlierHead = o != r && q.valueAt(o, fTid).toString() == tid;
            }
            if (refunded && !earlierHead)
                continue;
            if (!refunded)
                quantity += q.valueAt(r, fQty).toLongLong();
            for (int k = 0; k < 5; ++k)
                sums[k] += q.valueAt(r, fAmount[k]).toDouble();
            messages += q.valueAt(r, fMsg).toString() + u' ';
            memos += q.valueAt(r, fMemo).toString() + u' ';
            const QString nick = q.valueAt(r, fNick).toString();
            if (!refunded && r > first && !nicks.contains(nick))
                nicks += QStringLiteral("\r\n") + nick;
        }
        const int refound = allRefunded ? 2 : anyRefunded ? 1 : 0;

        const QString tid = q.valueAt(first, fTid).toString();
        const QString payTime = q.valueAt(first, fPay).toString();
        head.bind(":n", count).bind(":rf", refound).bind(":q", quantity);
        for (int k = 0; k < 5; ++k)
            head.bind(QStringLiteral(":a%1").arg(k), sums[k]);
        head.bind(":msg", fitColumn(trimControls(messages)))
            .bind(":memo", fitColumn(trimControls(memos)))
            .bind(":nick", fitColumn(nicks))
            .bind(":name", q.valueAt(first, fName).toString())
            .bind(":id", q.valueAt(first, fId).toLongLong());
        head.exec();
        for (int r = first + 1; r < end; ++r) {
            rest.bind(":tid", tid).bind(":n", count).bind(":no", r - first + 1).bind(":pt", payTime).bind(":rf", refound);
            rest.bind(":id", q.valueAt(r, fId).toLongLong());
            rest.exec();
        }
    }
    tx.commit();
    return int(groups.size());
}

} // namespace vt::editing
